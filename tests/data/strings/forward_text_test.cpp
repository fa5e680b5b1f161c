/*
 * Tests the texts shown when forwarding messages, in English and Russian and often in both the
 * desktop and the narrow layout. Covered are the notice after forwarding, the list of distinct
 * senders, one-line previews, and the kind shared by a selection. Also covered are the title, text
 * and status lines of the forward strip and of the target rows. The group, direct and saved
 * helpers build ChatSummary values, and message and ofKind build ChatMessage values. A chat's id
 * is its title with ! in front, so two chats with the same title are identical.
 */
#include "data/model/bridges.h"
#include "data/model/deployment.h"
#include "data/strings/forward_text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr UiLanguage en = UiLanguage::english;
constexpr UiLanguage ru = UiLanguage::russian;

// members defaults to 0, which the row status shows as a plain group.
ChatSummary group(const QString& title, int members = 0) {
    ChatSummary c;
    c.id = u"!"_s + title;
    c.title = title;
    c.memberCount = members;
    return c;
}

ChatSummary direct(const QString& title, ChatNetwork network = ChatNetwork::ravlen) {
    ChatSummary c = group(title);
    c.isDirect = true;
    c.network = network;
    return c;
}

// Built on direct, so a saved chat is also a direct chat on the own network.
ChatSummary saved() {
    ChatSummary c = direct(u"me"_s);
    c.isSaved = true;
    return c;
}

ChatMessage message(const QString& senderId, const QString& senderName, MessageKind kind = MessageKind::text,
                    const QString& text = u"hi"_s) {
    ChatMessage m;
    m.senderId = senderId;
    m.senderName = senderName;
    m.kind = kind;
    m.text = text;
    return m;
}

// Every message has the same sender and an empty text, so only the kind and the count vary.
QList<ChatMessage> ofKind(MessageKind kind, int n) {
    QList<ChatMessage> out;
    for (int i = 0; i < n; ++i) out.append(message(u"@anna:x"_s, u"Anna Petrova"_s, kind, QString()));
    return out;
}

}  // namespace

TEST(ForwardTextNotice, TargetsCountsAndLayouts) {
    // count is the number of messages forwarded, and desktop selects the layout. Saved chats are
    // named Saved Messages, and a single target is named. Two targets are named on desktop and
    // counted otherwise. Three or more targets, and zero, are always counted. Russian changes the
    // preposition by chat type and layout and picks its form from the last digits of count.
    const ChatSummary anna = direct(u"Anna"_s);
    const ChatSummary team = group(u"Team"_s);
    ChatSummary tgSaved = direct(u"x"_s, ChatNetwork::telegram);
    tgSaved.isTelegramSaved = true;
    struct Case {
        QList<ChatSummary> targets;
        int count;
        bool desktop;
        QString english;
        QString russian;
    };
    const QList<Case> cases = {
        {{saved()}, 1, true, u"Message forwarded to Saved Messages."_s, u"Сообщение переслано в Избранное."_s},
        {{tgSaved}, 3, false, u"Messages forwarded to Saved Messages."_s, u"Сообщения пересланы в Избранное."_s},
        {{anna}, 1, true, u"Message forwarded to Anna."_s, u"Сообщение переслано в чат Anna."_s},
        {{anna}, 2, false, u"Messages forwarded to Anna."_s, u"Сообщения пересланы Anna."_s},
        {{team}, 5, false, u"Messages forwarded to Team."_s, u"Сообщения пересланы в Team."_s},
        // 21 takes the Russian one-form.
        {{team}, 21, false, u"Messages forwarded to Team."_s, u"Сообщение переслано в Team."_s},
        {{team}, 21, true, u"Messages forwarded to Team."_s, u"Сообщение переслано в чат Team."_s},
        {{anna, team}, 1, true, u"Message forwarded to Anna and Team."_s, u"Сообщение переслано в чаты Anna и Team."_s},
        {{anna, team},
         4,
         true,
         u"Messages forwarded to Anna and Team."_s,
         u"Сообщения пересланы в чаты Anna и Team."_s},
        {{anna, team}, 1, false, u"Message forwarded to 2 chats."_s, u"Сообщение переслано в 2 чата."_s},
        {{anna, team, saved()}, 2, true, u"Messages forwarded to 3 chats."_s, u"Сообщения пересланы в 3 чата."_s},
        {QList<ChatSummary>(5, team), 2, false, u"Messages forwarded to 5 chats."_s,
         u"Сообщения пересланы в 5 чатов."_s},
        {QList<ChatSummary>(21, team), 1, true, u"Message forwarded to 21 chats."_s,
         u"Сообщение переслано в 21 чат."_s},
        {{}, 1, true, u"Message forwarded to 0 chats."_s, u"Сообщение переслано в 0 чатов."_s},
        {{}, 2, false, u"Messages forwarded to 0 chats."_s, u"Сообщения пересланы в 0 чатов."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        EXPECT_EQ(forward_text::forwardedNotice(en, c.targets, c.count, c.desktop), c.english);
        EXPECT_EQ(forward_text::forwardedNotice(ru, c.targets, c.count, c.desktop), c.russian);
    }
}

TEST(ForwardTextSenders, DistinctInOrderWithFirstNames) {
    const QString ghost = bridges::bridgeOf(ChatNetwork::whatsapp)->ghostOf(u"4915112345"_s);
    // Boris appears twice under two names, and only the first name given for an id is kept, so
    // senders are unique by id in first-seen order. The WhatsApp ghost gets a network suffix in
    // the full list but not in the first-name list, and full names keep their spacing.
    const QList<ChatMessage> messages = {
        message(u"@b:x"_s, u"  Boris  Ivanov "_s),
        message(u"@a:x"_s, u"Anna"_s),
        message(u"@b:x"_s, u"Other"_s),
        message(ghost, u"Ravlen"_s),
        message(u"@c:x"_s, u"   "_s),
    };
    const auto [full, first] = forward_text::senders(en, messages);
    EXPECT_EQ(full, (QStringList{u"  Boris  Ivanov "_s, u"Anna"_s, u"Ravlen · WhatsApp"_s, u"   "_s}));
    // A blank name has no first word and stays whole.
    EXPECT_EQ(first, (QStringList{u"Boris"_s, u"Anna"_s, u"Ravlen"_s, u"   "_s}));
    // A no-break space separates words too.
    EXPECT_EQ(forward_text::senders(en, {message(u"@d:x"_s, u"Olga\u00A0Smirnova"_s)}).second, QStringList{u"Olga"_s});
}

TEST(ForwardTextPreview, JoinsLinesAndTrims) {
    struct Case {
        QString text;
        QString expected;
    };
    // Line breaks and the blanks around them collapse into a single space, including the no-break
    // and em spaces in the last case. The ends are trimmed, while runs of spaces inside a line
    // stay.
    const QList<Case> cases = {
        {u"one\ntwo"_s, u"one two"_s},
        {u"  one \t\n\n  two\n"_s, u"one two"_s},
        {u"keep  inner  blanks"_s, u"keep  inner  blanks"_s},
        {u"a\u00A0\n\u2003b"_s, u"a b"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(forward_text::preview(en, message(u"@a:x"_s, u"Anna"_s, MessageKind::text, c.text)), c.expected);
    }
}

TEST(ForwardTextCommonKind, SharedOrAbsent) {
    // An empty list has no shared kind, and one message of another kind is enough to lose it.
    EXPECT_EQ(forward_text::commonKind({}), std::nullopt);
    EXPECT_EQ(forward_text::commonKind(ofKind(MessageKind::gif, 3)), MessageKind::gif);
    auto mixed = ofKind(MessageKind::image, 2);
    mixed.append(message(u"@a:x"_s, u"Anna"_s, MessageKind::video));
    EXPECT_EQ(forward_text::commonKind(mixed), std::nullopt);
}

TEST(ForwardTextStripTitle, DesktopNamesSenders) {
    const ChatMessage a = message(u"@a:x"_s, u"Anna Petrova"_s);
    const ChatMessage b = message(u"@b:x"_s, u"Boris Ivanov"_s);
    const ChatMessage c = message(u"@c:x"_s, u"Clara"_s);
    // many holds Anna, Boris and 20 one-off senders, 22 distinct in all, so the title reads Anna
    // and 21 others.
    QList<ChatMessage> many = {a, b};
    for (int i = 0; i < 20; ++i) many.append(message(u"@p"_s + QString::number(i) + u":x"_s, u"P"_s));
    struct Case {
        QList<ChatMessage> messages;
        QString english;
        QString russian;
    };
    // On desktop, one sender shows the full name and two show both first names. Three or more show
    // the first sender's first name and the number of the rest; Russian words 2 and 21
    // differently.
    const QList<Case> cases = {
        {{a, a, a}, u"Anna Petrova"_s, u"Anna Petrova"_s},
        {{a, b, a}, u"Anna and Boris"_s, u"Anna и Boris"_s},
        {{a, b, c}, u"Anna and 2 others"_s, u"Anna и 2 других"_s},
        {many, u"Anna and 21 others"_s, u"Anna и ещё 21"_s},
    };
    for (const Case& x : cases) {
        SCOPED_TRACE(x.english.toStdString());
        EXPECT_EQ(forward_text::forwardStripTitle(en, x.messages, true), x.english);
        EXPECT_EQ(forward_text::forwardStripTitle(ru, x.messages, true), x.russian);
    }
}

TEST(ForwardTextStripTitle, NarrowByCommonKind) {
    struct Case {
        MessageKind kind;
        int n;
        QString english;
        QString russian;
    };
    // On the narrow layout the title counts by the shared kind. English leaves the number out for
    // a single item of most kinds, while Russian always shows it. One GIF is titled GIF, several
    // GIFs count as files, and encrypted counts as a message.
    const QList<Case> cases = {
        {MessageKind::image, 1, u"Forward photo"_s, u"Переслать 1 фото"_s},
        {MessageKind::image, 5, u"Forward 5 photos"_s, u"Переслать 5 фото"_s},
        {MessageKind::video, 2, u"Forward 2 videos"_s, u"Переслать 2 видео"_s},
        {MessageKind::audio, 1, u"Forward audio file"_s, u"Переслать 1 аудиофайл"_s},
        {MessageKind::audio, 3, u"Forward 3 audio files"_s, u"Переслать 3 аудиофайла"_s},
        {MessageKind::voice, 5, u"Forward 5 voice messages"_s, u"Переслать 5 аудиосообщений"_s},
        {MessageKind::roundVideo, 1, u"Forward video message"_s, u"Переслать 1 видеосообщение"_s},
        {MessageKind::sticker, 22, u"Forward 22 stickers"_s, u"Переслать 22 стикера"_s},
        {MessageKind::location, 1, u"Forward location"_s, u"Переслать 1 геопозицию"_s},
        {MessageKind::location, 11, u"Forward 11 locations"_s, u"Переслать 11 геопозиций"_s},
        {MessageKind::gif, 1, u"GIF"_s, u"GIF"_s},
        {MessageKind::gif, 2, u"Forward 2 files"_s, u"Переслать 2 файла"_s},
        {MessageKind::file, 1, u"Forward file"_s, u"Переслать 1 файл"_s},
        {MessageKind::text, 21, u"Forward 21 messages"_s, u"Переслать 21 сообщение"_s},
        {MessageKind::encrypted, 1, u"Forward message"_s, u"Переслать 1 сообщение"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        EXPECT_EQ(forward_text::forwardStripTitle(en, ofKind(c.kind, c.n), false), c.english);
        EXPECT_EQ(forward_text::forwardStripTitle(ru, ofKind(c.kind, c.n), false), c.russian);
    }
    // A selection of mixed kinds falls back to counting messages.
    auto mixed = ofKind(MessageKind::image, 2);
    mixed.append(message(u"@a:x"_s, u"Anna"_s, MessageKind::gif));
    EXPECT_EQ(forward_text::forwardStripTitle(en, mixed, false), u"Forward 3 messages"_s);
    EXPECT_EQ(forward_text::forwardStripTitle(ru, mixed, false), u"Переслать 3 сообщения"_s);
}

TEST(ForwardTextStripText, DesktopPreviewOrCount) {
    const ChatMessage a = message(u"@a:x"_s, u"Anna"_s, MessageKind::text, u"line one\n line two"_s);
    // On desktop, one message shows its preview with the line break joined into a space; several
    // show a count with Russian plural forms, so 21 takes the one form.
    EXPECT_EQ(forward_text::forwardStripText(en, {a}, true), u"line one line two"_s);
    struct Case {
        int n;
        QString english;
        QString russian;
    };
    for (const Case& c : QList<Case>{{2, u"2 forwarded messages"_s, u"2 пересланных сообщения"_s},
                                     {5, u"5 forwarded messages"_s, u"5 пересланных сообщений"_s},
                                     {21, u"21 forwarded messages"_s, u"21 пересланное сообщение"_s}}) {
        const QList<ChatMessage> messages(c.n, a);
        EXPECT_EQ(forward_text::forwardStripText(en, messages, true), c.english);
        EXPECT_EQ(forward_text::forwardStripText(ru, messages, true), c.russian);
    }
}

TEST(ForwardTextStripText, NarrowNameAndTextOrSenders) {
    const ChatMessage a = message(u"@a:x"_s, u"Anna Petrova"_s, MessageKind::text, u"see\nyou"_s);
    const ChatMessage b = message(u"@b:x"_s, u"Boris Ivanov"_s, MessageKind::image, QString());
    const ChatMessage c = message(u"@c:x"_s, u"Clara"_s);
    const ChatMessage d = message(u"@d:x"_s, u"Dan"_s);
    ChatMessage other = a;
    other.kind = MessageKind::other;
    ChatMessage empty = a;
    empty.text.clear();
    struct Case {
        QList<ChatMessage> messages;
        QString english;
        QString russian;
    };
    // With one sender, a message with text shows the full name and the preview, kind other
    // included, while a message with no text gives From and the full name. With several distinct
    // senders, two are listed by first name in first-seen order, and three or more give the first
    // one and the number of the rest.
    const QList<Case> cases = {
        {{a}, u"Anna Petrova: see you"_s, u"Anna Petrova: see you"_s},
        {{other}, u"Anna Petrova: see you"_s, u"Anna Petrova: see you"_s},
        {{empty}, u"From Anna Petrova"_s, u"От Anna Petrova"_s},
        {{b}, u"From Boris Ivanov"_s, u"От Boris Ivanov"_s},
        {{a, a}, u"From Anna Petrova"_s, u"От Anna Petrova"_s},
        {{a, b, a}, u"From Anna, Boris"_s, u"От Anna, Boris"_s},
        {{a, b, c}, u"From Anna and 2 others"_s, u"От Anna и ещё 2"_s},
        {{b, a}, u"From Boris, Anna"_s, u"От Boris, Anna"_s},
        {{c, a, b, d}, u"From Clara and 3 others"_s, u"От Clara и ещё 3"_s},
    };
    for (const Case& x : cases) {
        SCOPED_TRACE(x.english.toStdString());
        EXPECT_EQ(forward_text::forwardStripText(en, x.messages, false), x.english);
        EXPECT_EQ(forward_text::forwardStripText(ru, x.messages, false), x.russian);
    }
}

TEST(ForwardTextStripText, NarrowLongTextIsCutWithoutEllipsis) {
    const QString emoji = u"\U0001F600"_s;
    struct Case {
        QString text;
        QString shown;
    };
    // Text is cut to 150 UTF-16 units with no ellipsis. After 149 z's the emoji pair would take
    // units 150 and 151, so it is dropped. After 148 z's it ends exactly on unit 150 and stays.
    const QList<Case> cases = {
        {QString(200, u'x'), QString(150, u'x')},
        {QString(150, u'y'), QString(150, u'y')},
        // A pair across the limit is dropped whole, not split.
        {QString(149, u'z') + emoji + u"tail"_s, QString(149, u'z')},
        {QString(148, u'z') + emoji + u"tail"_s, QString(148, u'z') + emoji},
    };
    for (const Case& c : cases) {
        const ChatMessage m = message(u"@a:x"_s, u"Anna"_s, MessageKind::text, c.text);
        EXPECT_EQ(forward_text::forwardStripText(en, {m}, false), u"Anna: "_s + c.shown);
    }
}

TEST(ForwardTextRowStatus, FirstRuleThatApplies) {
    // Agent and official partner ids end in the current deployment's server domain; with it, they
    // read as the agent and service rows below.
    const QString domain = deployment::current().serverDomain;
    const QDateTime now = QDateTime::currentDateTime();
    const UserPresence online{true, std::nullopt};
    ChatSummary agent = direct(u"Agent"_s);
    agent.partnerId = u"@ravlen=agent:"_s + domain;
    ChatSummary official = direct(u"Ravlen"_s);
    official.partnerId = u"@ravlen=bot:"_s + domain;
    ChatSummary forum = group(u"Forum"_s, 12);
    forum.isForum = true;
    ChatSummary bridgedGroup = group(u"TG"_s, 12);
    bridgedGroup.network = ChatNetwork::telegram;
    ChatSummary savedAgent = agent;
    savedAgent.isSaved = true;
    struct Case {
        const char* label;
        ChatSummary chat;
        std::optional<UserPresence> presence;
        QString english;
        QString russian;
        bool online;
    };
    // The rules apply in order and the first match wins: saved, agent, official account, then
    // presence for a direct chat, then the member count for a group. Online needs an own-network
    // partner with an online presence; any other direct chat reads as last seen recently. A zero
    // count, a forum or a bridged group reads as group, and only the online row sets the bool.
    const QList<Case> cases = {
        {"saved", saved(), online, u"Forward here to save"_s, u"Сохранить на память"_s, false},
        {"saved wins", savedAgent, std::nullopt, u"Forward here to save"_s, u"Сохранить на память"_s, false},
        {"agent", agent, online, u"AI agent"_s, u"ИИ-агент"_s, false},
        {"official", official, online, u"service notifications"_s, u"служебные уведомления"_s, false},
        {"online", direct(u"Anna"_s), online, u"online"_s, u"в сети"_s, true},
        {"unknown", direct(u"Anna"_s), std::nullopt, u"last seen recently"_s, u"был(а) недавно"_s, false},
        {"bridged", direct(u"Anna"_s, ChatNetwork::telegram), online, u"last seen recently"_s, u"был(а) недавно"_s,
         false},
        {"one member", group(u"G"_s, 1), online, u"1 member"_s, u"1 участник"_s, false},
        {"members", group(u"G"_s, 3), std::nullopt, u"3 members"_s, u"3 участника"_s, false},
        {"many members", group(u"G"_s, 25), std::nullopt, u"25 members"_s, u"25 участников"_s, false},
        {"no members", group(u"G"_s, 0), std::nullopt, u"group"_s, u"группа"_s, false},
        {"forum", forum, std::nullopt, u"group"_s, u"группа"_s, false},
        {"bridged group", bridgedGroup, std::nullopt, u"group"_s, u"группа"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(forward_text::forwardRowStatus(en, c.chat, now, c.presence), std::make_pair(c.english, c.online));
        EXPECT_EQ(forward_text::forwardRowStatus(ru, c.chat, now, c.presence), std::make_pair(c.russian, c.online));
    }
}
