/*
 * Checks how service events become one-line texts in English and Russian, and how call titles,
 * video-chat invitations, message previews and chat-list last-message lines are worded. Each test
 * builds TelegramService or LastMessage values with the local helpers and passes them to chat_text
 * functions. It then compares each result against a table row that holds one English and one
 * Russian expectation. Only the media test pins the local zone, and it does so before building a
 * scheduled start time whose clock text it checks.
 */
#include "data/strings/chat_text.h"
#include "tests/data/local_zone.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto en = UiLanguage::english;
constexpr auto ru = UiLanguage::russian;
using K = TelegramServiceKind;

// Only kind and network are set, and every other field keeps its default, so each case states just
// the fields under test. The network defaults to telegram, which is why that network's name
// appears in most expected texts.
TelegramService service(K kind, ChatNetwork network = ChatNetwork::telegram) {
    TelegramService s;
    s.kind = kind;
    s.network = network;
    return s;
}

// Every person shares the same user id and differs only in display name, so the expected texts
// show that the wording uses the name.
ServicePerson person(const char16_t* name) {
    return {u"@x:ravlen.test"_s, QString::fromUtf16(name)};
}

QString line(UiLanguage language, const TelegramService& s, bool mine = false, bool isShort = false) {
    return chat_text::telegramServiceText(language, s, mine, u"Sender"_s, {.isShort = isShort}).value_or(u"<none>"_s);
}

}  // namespace

// Rows without an actor fall back to the "Sender" name, and mine=true turns that sender into
// "You". Several targets are joined with ", ", as in "Ann, Cid".
TEST(ServiceLines, ActorsSubjectsAndTheUser) {
    auto joinedMe = service(K::joined);
    joinedMe.actor = person(u"Bob");
    joinedMe.targets = {person(u"Me")};
    joinedMe.targetIsMe = true;
    auto added = service(K::added);
    added.actor = person(u"Bob");
    added.targets = {person(u"Ann"), person(u"Cid")};
    // addedMe is copied from added and then gets new targets, so the actor Bob carries over and
    // only the target wording changes to "you".
    auto addedMe = added;
    addedMe.targets = {person(u"Me")};
    addedMe.targetIsMe = true;
    auto pinnedByActor = service(K::pinned);
    pinnedByActor.actor = person(u"Me");
    pinnedByActor.actorIsMe = true;
    pinnedByActor.text = u"123456789012345678901"_s;  // 21 code points
    // pinned20 is one character shorter, bracketing the cut-off. The 21-character text shows its
    // first 20 characters plus "...", while the 20-character text is quoted whole.
    auto pinned20 = pinnedByActor;
    pinned20.text = u"12345678901234567890"_s;
    // A count of 1 gives the wording without a number, and 5 adds "5 times". In Russian, the
    // count-5 row changes to a sentence with the group as subject. The count-22 row takes "раза"
    // because 22 falls in the few form.
    auto boost1 = service(K::boost);
    boost1.count = 1;
    auto boost5 = service(K::boost);
    boost5.count = 5;
    auto boostMe = boost5;
    boostMe.count = 22;
    boostMe.actorIsMe = true;
    boostMe.actor = person(u"Me");

    struct Case {
        TelegramService s;
        bool mine;
        const char16_t* english;
        const char16_t* russian;
    };
    // With no text set, titleChanged still ends in "changed to " with its trailing space, so the
    // empty title is appended as it is.
    const Case cases[] = {
        {joinedMe, false, u"You joined this group", u"Вы вступили в группу"},  // the target decides, not the actor
        {service(K::joined), false, u"Sender joined the group", u"Sender теперь в группе"},
        {added, false, u"Bob added Ann, Cid", u"Bob добавил(а) Ann, Cid"},
        {addedMe, false, u"Bob added you", u"Bob добавил(а) Вас"},
        {service(K::added), true, u"You added Sender", u"Вы добавили Sender"},
        {pinnedByActor, false, u"Me pinned \"12345678901234567890...\"", u"Me закрепил(а) «12345678901234567890...»"},
        {pinned20, false, u"Me pinned \"12345678901234567890\"", u"Me закрепил(а) «12345678901234567890»"},
        {service(K::pinned), true, u"You pinned a message", u"Вы закрепили сообщение"},
        {service(K::pinned), false, u"Sender pinned a message", u"Sender закрепил(а) сообщение"},
        {boost1, false, u"Sender boosted the group", u"Sender проголосовал(а) за группу"},
        {boost5, false, u"Sender boosted the group 5 times", u"Группа получила 5 голосов от: Sender"},
        {boostMe, false, u"You boosted the group 22 times", u"Вы проголосовали за группу 22 раза"},
        {service(K::titleChanged), false, u"Channel name changed to ", u"Название канала изменено на "},
    };
    // The kind is printed as an integer on failure, so a failing row can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(line(en, c.s, c.mine), QString::fromUtf16(c.english)) << int(c.s.kind);
        EXPECT_EQ(line(ru, c.s, c.mine), QString::fromUtf16(c.russian)) << int(c.s.kind);
    }
}

// isShort drops the actor. For topicCreated it also switches from the generic "Topic was created"
// to a line that names the topic from text. The closed field is optional: true reads as closed,
// false reads as reopened, and an empty value with text set reads as a rename to that text.
TEST(ServiceLines, ShortAndLongForms) {
    auto created = service(K::topicCreated);
    created.text = u"News"_s;
    auto closed = service(K::topicEdited);
    closed.actor = person(u"Bob");
    closed.closed = true;
    auto reopened = closed;
    reopened.closed = false;
    auto renamed = closed;
    // Resetting closed leaves it empty rather than false, which selects the rename wording instead
    // of the reopened one.
    renamed.closed.reset();
    renamed.text = u"Talk"_s;
    struct Case {
        TelegramService s;
        bool isShort;
        const char16_t* english;
        const char16_t* russian;
    };
    const Case cases[] = {
        {created, false, u"Topic was created", u"Тема создана"},
        {created, true, u"News was created", u"Тема News создана"},
        {closed, false, u"Bob closed topic", u"Bob закрыл(а) тему"},
        {closed, true, u"Topic closed", u"Тема закрыта"},
        {reopened, true, u"Topic reopened", u"Тема снова активна"},
        {renamed, false, u"Bob renamed topic to Talk", u"Bob переименовал(а) тему в Talk"},
        {renamed, true, u"Topic renamed", u"Тема переименована"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line(en, c.s, false, c.isShort), QString::fromUtf16(c.english));
        EXPECT_EQ(line(ru, c.s, false, c.isShort), QString::fromUtf16(c.russian));
    }
}

TEST(ServiceLines, NetworksAndMedia) {
    // Pinning the zone makes the scheduled start time, built as local time further down, print as
    // 18:30.
    testsupport::LocalZone zone("Europe/Berlin");
    // The network decides the service named in "Vote in …", and the quiz flag turns "Poll"/"Vote"
    // into "Quiz"/"Answer".
    auto waPoll = service(K::poll, ChatNetwork::whatsapp);
    waPoll.text = u"Lunch?"_s;
    auto quiz = service(K::poll);
    quiz.text = u"Capital?"_s;
    quiz.quiz = true;
    // The two failed-media records differ only in network. The WhatsApp row appends the caption on
    // a new line, while the Telegram row leaves it out.
    auto waFailed = service(K::mediaFailed, ChatNetwork::whatsapp);
    waFailed.text = u"caption"_s;
    auto tgFailed = service(K::mediaFailed);
    tgFailed.text = u"caption"_s;
    // For groupCreated, the channel flag gives "Channel created", a set text gives "Group created"
    // without an actor, and neither gives "Sender created the group".
    auto channelCreated = service(K::groupCreated);
    channelCreated.channel = true;
    auto groupCreated = service(K::groupCreated);
    groupCreated.text = u"Team"_s;
    auto viewOnceVoice = service(K::viewOnce);
    viewOnceVoice.media = TelegramMedia::voice;
    auto igCall = service(K::call, ChatNetwork::instagram);
    auto call = service(K::call);
    call.outgoing = true;
    // 125 seconds prints as "2 minutes"; the 5 leftover seconds do not appear.
    call.duration = 125s;
    auto timer = service(K::autoDelete);
    // Ten days, or 240 hours, reads as "1 week 3 days". With mine=true the line starts with "You
    // set".
    timer.duration = 24h * 10;
    // With no duration set, the channel timer reads as auto-delete being switched off.
    auto channelTimer = service(K::autoDelete);
    channelTimer.channel = true;
    auto scheduled = service(K::videoChatScheduled);
    // This QDateTime has no time spec, so it is local time in the pinned zone.
    scheduled.startTime = QDateTime(QDate(2024, 5, 9), QTime(18, 30));
    auto ended = service(K::videoChatEnded);
    // With 2 hours the end line names the sender and duration. The row without a duration falls
    // back to the plain "Video Chat" title.
    ended.duration = 2h;
    // The counts pick singular or plural per noun (1 photo, 3 videos). An album with no counts is
    // just "Album".
    auto album = service(K::album);
    album.imageCount = 1;
    album.videoCount = 3;

    struct Case {
        TelegramService s;
        bool mine;
        const char16_t* english;
        const char16_t* russian;
    };
    const Case cases[] = {
        {waPoll, false, u"Poll: Lunch?\nVote in WhatsApp.", u"Опрос: Lunch?\nГолосовать можно в WhatsApp."},
        {quiz, false, u"Quiz: Capital?\nAnswer in Telegram.", u"Викторина: Capital?\nОтвечать можно в Telegram."},
        {waFailed, false, u"The file could not be loaded. Open it in WhatsApp.\ncaption",
         u"Не удалось загрузить файл. Откройте его в WhatsApp.\ncaption"},
        {tgFailed, false, u"The file could not be loaded. Open it in Telegram.",
         u"Не удалось загрузить файл. Откройте его в Telegram."},
        {channelCreated, false, u"Channel created", u"Канал создан"},
        {groupCreated, false, u"Group created", u"Группа создана"},
        {service(K::groupCreated), false, u"Sender created the group", u"Sender создал(а) группу"},
        {viewOnceVoice, false, u"View-once voice message. Open it in Telegram.",
         u"Одноразовое голосовое сообщение. Откройте его в Telegram."},
        {igCall, false, u"Instagram call", u"Звонок в Instagram"},
        {call, false, u"Outgoing Call (2 minutes)", u"Исходящий звонок (2 мин.)"},
        {timer, true, u"You set messages to auto-delete in 1 week 3 days",
         u"Вы включили автоудаление сообщений через 1 нед. 3 дня"},
        {channelTimer, false, u"Messages in this channel will no longer be automatically deleted",
         u"Сообщения в этом канале больше не будут автоматически удаляться"},
        {scheduled, false, u"Video chat scheduled for 9 May, 18:30", u"Видеочат запланирован на 9 мая, 18:30"},
        {ended, false, u"Sender ended the video chat (2 hours)", u"Sender завершил(а) видеочат (2 часа)"},
        {service(K::videoChatEnded), false, u"Video Chat", u"Видеочат"},
        {service(K::videoChat, ChatNetwork::whatsapp), false, u"Group call", u"Групповой звонок"},
        {service(K::unsupported, ChatNetwork::instagram), false, u"This message can only be viewed in Instagram.",
         u"Это сообщение можно посмотреть только в Instagram."},
        {album, false, u"Album: 1 photo, 3 videos", u"Альбом: 1 фото, 3 видео"},
        {service(K::album), false, u"Album", u"Альбом"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line(en, c.s, c.mine), QString::fromUtf16(c.english)) << int(c.s.kind);
        EXPECT_EQ(line(ru, c.s, c.mine), QString::fromUtf16(c.russian)) << int(c.s.kind);
    }
}

// This loop casts every integer from 0 through K::invite's value to a kind and tries each on two
// networks.
TEST(ServiceLines, EveryKindHasALine) {
    for (int k = 0; k <= int(K::invite); ++k)
        for (auto network : {ChatNetwork::telegram, ChatNetwork::whatsapp})
            EXPECT_FALSE(line(en, service(K(k), network)).isEmpty()) << k;
}

// Direction and end reason pick the title: outgoing+missed is "Cancelled", outgoing hangup is
// "Outgoing", incoming missed is "Missed", busy is "Declined", and no end is "Incoming". English
// adds "Video" for video calls, but among these rows Russian names video only in the declined one.
TEST(CallTexts, TitlesByDirectionAndEnd) {
    struct Case {
        bool outgoing;
        std::optional<TelegramCallEnd> end;
        bool video;
        const char16_t* english;
        const char16_t* russian;
    };
    const Case cases[] = {
        {true, TelegramCallEnd::missed, true, u"Cancelled Video Call", u"Отменённый звонок"},
        {true, TelegramCallEnd::hangup, false, u"Outgoing Call", u"Исходящий звонок"},
        {false, TelegramCallEnd::missed, false, u"Missed Call", u"Пропущенный звонок"},
        {false, TelegramCallEnd::busy, true, u"Declined Video Call", u"Отклонённый видеозвонок"},
        {false, TelegramCallEnd::busy, false, u"Declined Call", u"Отклонённый звонок"},
        {false, std::nullopt, true, u"Incoming Video Call", u"Входящий звонок"},
    };
    for (const auto& c : cases) {
        auto s = service(K::call);
        s.outgoing = c.outgoing;
        s.callEnd = c.end;
        s.video = c.video;
        EXPECT_EQ(chat_text::callTitle(en, s), QString::fromUtf16(c.english));
        EXPECT_EQ(chat_text::callTitle(ru, s), QString::fromUtf16(c.russian));
    }
}

// The fourth argument is the actor's name. With nobody invited the text falls back to "Video
// Chat". mine=true makes the actor "You", and invitedIsMe replaces the invitee names with "you".
TEST(CallTexts, Invitations) {
    auto s = service(K::videoChatInvited);
    EXPECT_EQ(chat_text::invitedText(en, s, false, u"Bob"_s), u"Video Chat"_s);
    s.invited = {person(u"Ann"), person(u"Cid")};
    EXPECT_EQ(chat_text::invitedText(en, s, true, u"Me"_s), u"You invited Ann, Cid to the video chat"_s);
    EXPECT_EQ(chat_text::invitedText(ru, s, false, u"Bob"_s), u"Bob пригласил(а) Ann, Cid в видеочат"_s);
    s.invited = {person(u"Me")};
    s.invitedIsMe = true;
    EXPECT_EQ(chat_text::invitedText(en, s, false, u"Bob"_s), u"Bob invited you to the video chat"_s);
}

// Text passes through unchanged, newline included, and image ignores the text. "other" uses the
// text unless it is empty. A sticker's emoji is trimmed and put before the label, and a
// whitespace-only sticker text gives just the label.
TEST(MessagePreviews, ByKind) {
    struct Case {
        MessageKind kind;
        const char16_t* text;
        const char16_t* english;
        const char16_t* russian;
    };
    const Case cases[] = {
        {MessageKind::text, u"hi\nthere", u"hi\nthere", u"hi\nthere"},
        {MessageKind::image, u"x", u"Photo", u"Фото"},
        {MessageKind::other, u"", u"Message", u"Сообщение"},
        {MessageKind::other, u"odd", u"odd", u"odd"},
        {MessageKind::sticker, u" 😀 ", u"😀 Sticker", u"😀 Стикер"},
        {MessageKind::sticker, u"  ", u"Sticker", u"Стикер"},
        {MessageKind::gif, u"", u"GIF", u"GIF"},
        {MessageKind::roundVideo, u"", u"Video message", u"Видеосообщение"},
        {MessageKind::location, u"", u"Location", u"Геопозиция"},
        {MessageKind::telegramService, u"", u"This message can only be viewed in Telegram.",
         u"Это сообщение можно посмотреть только в Telegram."},  // no record: unsupported on Telegram
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chat_text::messagePreview(en, c.kind, QString::fromUtf16(c.text)), QString::fromUtf16(c.english));
        EXPECT_EQ(chat_text::messagePreview(ru, c.kind, QString::fromUtf16(c.text)), QString::fromUtf16(c.russian));
    }
}

// A Line holds the text, a flag and a prefix. The flag is true in the photo and service rows and
// false for typed text. Whitespace runs, including \r\n and tabs, collapse to one space and the
// ends are trimmed. The sender prefix uses only the first word of the trimmed name, so "  Anna
// Maria " becomes "Anna: ".
TEST(LastMessageLines, LinePrefixAndTopic) {
    auto withLast = [](LastMessage last, bool direct = false) {
        ChatSummary c;
        c.id = u"!c:x"_s;
        c.isDirect = direct;
        c.lastMessage = std::move(last);
        return c;
    };
    LastMessage multi;
    multi.senderName = u"  Anna Maria "_s;
    multi.text = u"first  \r\n \n\t second\nthird "_s;
    LastMessage mine = multi;
    mine.isMine = true;
    LastMessage photo;
    photo.kind = MessageKind::image;
    photo.senderName = u"Bob"_s;
    LastMessage serviceLine;
    serviceLine.kind = MessageKind::telegramService;
    serviceLine.senderName = u"Bob"_s;
    serviceLine.telegramService = service(K::topicEdited);
    serviceLine.telegramService->closed = true;
    // A general topic shows its localized name rather than the one passed ("ignored"). Other
    // topics insert their name between the sender and the colon, joined by "▸".
    LastMessage inGeneral = photo.inTopic(u"ignored"_s, true);
    LastMessage inTopic = mine.inTopic(u"Plans"_s, false);

    using Line = chat_text::LastMessageLine;
    struct Case {
        ChatSummary chat;
        Line english;
        Line russian;
    };
    // A chat with no last message gives an empty Line. Direct chats and service lines get no
    // prefix, and own messages get "You: ".
    const Case cases[] = {
        {ChatSummary{}, {}, {}},
        {withLast(multi), {u"first second third"_s, false, u"Anna: "_s}, {u"first second third"_s, false, u"Anna: "_s}},
        {withLast(multi, true), {u"first second third"_s, false, u""_s}, {u"first second third"_s, false, u""_s}},
        {withLast(mine), {u"first second third"_s, false, u"You: "_s}, {u"first second third"_s, false, u"Вы: "_s}},
        {withLast(photo), {u"Photo"_s, true, u"Bob: "_s}, {u"Фото"_s, true, u"Bob: "_s}},
        {withLast(serviceLine), {u"Topic closed"_s, true, u""_s}, {u"Тема закрыта"_s, true, u""_s}},
        {withLast(inGeneral), {u"Photo"_s, true, u"Bob ▸ General: "_s}, {u"Фото"_s, true, u"Bob ▸ Общее: "_s}},
        {withLast(inTopic),
         {u"first second third"_s, false, u"You ▸ Plans: "_s},
         {u"first second third"_s, false, u"Вы ▸ Plans: "_s}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chat_text::lastMessageLine(en, c.chat), c.english) << c.english.line.toStdString();
        EXPECT_EQ(chat_text::lastMessageLine(ru, c.chat), c.russian) << c.russian.line.toStdString();
    }
    // A saved chat drops even the "You: " prefix of an own message.
    auto saved = withLast(mine);
    saved.isSaved = true;
    EXPECT_EQ(chat_text::lastMessageLine(en, saved).prefix, u""_s);
}
