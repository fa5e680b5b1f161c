/*
 * Checks the composer's text rules without drawing the composer. It covers format keys and the
 * format menu on MentionTextController, the link dialog flow with its dialog swapped for a stub,
 * and turning a message's formatted body back into editable text. It also covers enter keys and
 * send requests, reply and link strips, typing notices, pasted files in a private cache folder,
 * and when pasted file URLs win over pasted text. Each test builds its own models, so no state
 * passes between them.
 */
#include "features/composer/composer_controller.h"
#include "features/composer/editable_text.h"
#include "features/composer/format_menu.h"
#include "features/composer/input_rules.h"
#include "l10n/localization_scope.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A style range over [a, b) of the text. url is set only for links.
StyleRange range(StyleKind kind, int a, int b, std::optional<QString> url = std::nullopt) {
    return {kind, a, b, url};
}

}  // namespace

TEST(FormatShortcuts, KeysByShiftAndSelection) {
    struct Case {
        const char* name;
        int key;
        bool shift;
        TextSelection selection;
        bool handled;
        QList<StyleRange> styles;
    };
    // A key with the wrong Shift, or a selection of zero length, is not consumed. The field's own
    // handling, such as Ctrl+X cut, keeps the key.
    const Case cases[] = {
        {"Ctrl+B bolds", Qt::Key_B, false, {0, 3}, true, {range(StyleKind::bold, 0, 3)}},
        {"Ctrl+B with nothing selected is not consumed", Qt::Key_B, false, {2, 2}, false, {}},
        {"Ctrl+Shift+B is nothing", Qt::Key_B, true, {0, 3}, false, {}},
        {"Ctrl+Shift+X strikes", Qt::Key_X, true, {0, 3}, true, {range(StyleKind::strike, 0, 3)}},
        {"Ctrl+X without Shift is the field's cut", Qt::Key_X, false, {0, 3}, false, {}},
        {"Ctrl+E is mono", Qt::Key_E, false, {0, 3}, true, {range(StyleKind::mono, 0, 3)}},
        {"Ctrl+Shift+P is a spoiler", Qt::Key_P, true, {1, 2}, true, {range(StyleKind::spoiler, 1, 2)}},
    };
    for (const auto& c : cases) {
        MentionTextController model;
        model.setStyled(u"abcdef"_s, {});
        model.setSelection(c.selection);
        bool linked = false;
        // The link callback must not fire for any of these keys, only for Ctrl+K below.
        EXPECT_EQ(format_menu::formatByKey(
                      model, c.key, [&linked] { linked = true; }, c.shift),
                  c.handled)
            << c.name;
        EXPECT_EQ(model.styles(), c.styles) << c.name;
        EXPECT_FALSE(linked) << c.name;
    }
    // Ctrl+Shift+N inside a quote block removes the whole block.
    MentionTextController model;
    model.setStyled(u"one\ntwo"_s, {range(StyleKind::quote, 0, 7), range(StyleKind::bold, 0, 3)});
    model.setSelection({4, 5});
    // The caret range 4–5 lies inside the quote over 0–7, so the whole quote is removed and the
    // bold on 0–3 stays.
    EXPECT_TRUE(format_menu::formatByKey(model, Qt::Key_N, {}, true));
    EXPECT_EQ(model.styles(), QList<StyleRange>{range(StyleKind::bold, 0, 3)});
    bool linked = false;
    model.setSelection({0, 3});
    EXPECT_TRUE(format_menu::formatByKey(
        model, Qt::Key_K, [&linked] { linked = true; }, false));
    // Ctrl+K on a selection hands off to the link callback.
    EXPECT_TRUE(linked);
}

TEST(FormatMenu, ItemsOnlyForASelectionAndTheyAddWithoutToggling) {
    const auto table = l10n::tableFor(AppLanguage::ru);
    MentionTextController model;
    model.setStyled(u"hello"_s, {range(StyleKind::bold, 0, 5)});
    // A collapsed selection at 2 gets no items.
    EXPECT_TRUE(format_menu::formatMenuItems(model, {}, *table, {}, {2, 2}).isEmpty());
    int hidden = 0;
    const auto items = format_menu::formatMenuItems(model, [&hidden] { ++hidden; }, *table, {}, {0, 5});
    QStringList labels;
    for (const auto& item : items) labels << item.label;
    // Nine items with the Russian labels, in this order, for a selected range.
    EXPECT_EQ(labels, (QStringList{u"Цитата"_s, u"Спойлер"_s, u"Жирный"_s, u"Курсив"_s, u"Моно"_s, u"Зачёркнутый"_s,
                                   u"Подчёркнутый"_s, u"Добавить ссылку"_s, u"Обычный"_s}));
    // items[2] is bold. Applying it to text that is already bold leaves a single bold range
    // instead of clearing it, and running the item calls the passed callback once.
    items[2].action();  // Bold on bold text stays bold
    EXPECT_EQ(model.styles(), QList<StyleRange>{range(StyleKind::bold, 0, 5)});
    EXPECT_EQ(hidden, 1);
}

TEST(LinkFlow, TypedAddressesAndTheDialog) {
    struct Case {
        QString typed;
        std::optional<QString> address;
    };
    const Case cases[] = {
        {u"  "_s, std::nullopt},
        {u"http://"_s, std::nullopt},  // only the prefilled scheme
        {u"https://"_s, std::nullopt},
        {u"example.org"_s, u"http://example.org"_s},
        {u" https://a.org/x "_s, u"https://a.org/x"_s},
        {u"ftp://a.org"_s, std::nullopt},
        {u"mailto:me@a.org"_s, u"mailto:me@a.org"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(format_menu::linkAddressTyped(c.typed), c.address) << c.typed.toStdString();

    QStringList offered;
    std::optional<QString> answer = u"b.org"_s;
    // Swaps the dialog for a stub that records the initial text it was given and returns answer.
    format_menu::showLinkDialog() = [&](QWidget*, QString initial) -> QCoro::Task<std::optional<QString>> {
        offered << initial;
        co_return answer;
    };
    ComposerController composer;
    composer.text().setStyled(u"see this link"_s, {range(StyleKind::link, 4, 8, u"https://a.org"_s)});
    testsupport::runTask(format_menu::makeSelectionLink(nullptr, &composer, {4, 8}));
    EXPECT_EQ(composer.text().styles(), QList<StyleRange>{range(StyleKind::link, 4, 8, u"http://b.org"_s)});
    testsupport::runTask(format_menu::makeSelectionLink(nullptr, &composer, {0, 8}));  // more than the link
    answer = std::nullopt;                                                             // cancelled
    testsupport::runTask(format_menu::makeSelectionLink(nullptr, &composer, {9, 13}));
    EXPECT_EQ(offered, (QStringList{u"https://a.org"_s, u"http://"_s, u"http://"_s}));
    // After the three dialogs, with the last one cancelled, one style range remains.
    EXPECT_EQ(composer.text().styles().size(), 1);
}

TEST(EditableText, BodiesBackToTextRangesEmojiAndMentions) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> html;
        QList<StyleRange> styles;
    };
    // A body is ignored when its text differs from the message text. A link whose words are its
    // own address adds no style. Adjacent bold runs merge, and a code block counts as mono.
    const Case cases[] = {
        {"no body", u"plain"_s, std::nullopt, {}},
        {"bold head", u"hello"_s, u"<b>he</b>llo"_s, {range(StyleKind::bold, 0, 2)}},
        {"two quoted lines and one after",
         u"a\nb\nc"_s,
         u"<blockquote>a<br>b</blockquote>c"_s,
         {range(StyleKind::quote, 0, 3)}},
        {"a bare address stays plain", u"https://a.org"_s, u"<a href=\"https://a.org\">https://a.org</a>"_s, {}},
        {"a link under other words",
         u"see site"_s,
         u"see <a href=\"https://a.org/x\">site</a>"_s,
         {range(StyleKind::link, 4, 8, u"https://a.org/x"_s)}},
        {"a body of another text", u"plain"_s, u"<b>other</b>"_s, {}},
        {"split bold merges", u"abcd"_s, u"<b>ab</b><b>cd</b>"_s, {range(StyleKind::bold, 0, 4)}},
        {"code block as mono", u"x\ncode"_s, u"x<pre><code>code</code></pre>"_s, {range(StyleKind::mono, 2, 6)}},
    };
    for (const auto& c : cases) {
        ChatMessage m;
        m.text = c.text;
        m.formattedText = c.html;
        const auto e = message_input::editableTextOf(m);
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.styles, c.styles) << c.name;
    }

    // What the composer edits keeps the custom emoji and the mention the body carries.
    ChatMessage m;
    m.text = u"hi Anna 🐱 ok"_s;
    m.formattedText = u"hi <a href=\"https://matrix.to/#/@anna:x\">Anna</a> <img data-mx-emoticon "
                      u"src=\"mxc://x/cat\" alt=\"🐱\" title=\"🐱\" height=\"32\" width=\"32\"> <b>ok</b>"_s;
    MentionTextController model;
    const auto e =
        message_input::editableTextOf(m, [&model](const CustomEmoji& emoji) { return model.emojiChar(emoji); });
    // The model maps the custom emoji to the single character U+E000, which the emojiAt checks
    // below confirm.
    const QChar cat(0xE000);
    EXPECT_EQ(e.text, m.text);
    EXPECT_EQ(e.styles, QList<StyleRange>{range(StyleKind::bold, 11, 13)});
    EXPECT_EQ(e.fieldText, u"hi Anna "_s + cat + u" ok"_s);
    // 🐱 takes two UTF-16 units in the text but one in the field. "ok" at 11–13 in the text
    // therefore sits at 10–12 in the field.
    EXPECT_EQ(e.fieldStyles, QList<StyleRange>{range(StyleKind::bold, 10, 12)});
    EXPECT_EQ(e.mentions, QList<Mention>{(Mention{u"Anna"_s, u"@anna:x"_s})});
    ASSERT_TRUE(model.emojiAt(cat));
    EXPECT_EQ(model.emojiAt(cat)->mxc, u"mxc://x/cat"_s);
    // Loaded into the composer, the written form equals the message again: nothing to save.
    model.setStyled(e.fieldText, e.fieldStyles);
    EXPECT_EQ(model.written(), m.text);
    EXPECT_EQ(model.writtenStyles(), e.styles);
}

TEST(InputRules, EnterKeysButtonsAndSends) {
    using input_rules::enterAction;
    struct Key {
        bool ctrl, shift, byCtrl;
        EnterAction action;
    };
    // Without byCtrl, Enter sends when Ctrl and Shift are both up or both down. With byCtrl, it
    // sends exactly when Ctrl is held.
    const Key keys[] = {
        {false, false, false, EnterAction::submit}, {true, false, false, EnterAction::newLine},
        {false, true, false, EnterAction::newLine}, {true, true, false, EnterAction::submit},
        {false, false, true, EnterAction::newLine}, {true, false, true, EnterAction::submit},
        {false, true, true, EnterAction::newLine},  {true, true, true, EnterAction::submit},
    };
    for (const auto& k : keys)
        EXPECT_EQ(enterAction(k.ctrl, k.shift, k.byCtrl), k.action) << k.ctrl << k.shift << k.byCtrl;

    ComposeTarget none;
    ComposeTarget forwarding;
    forwarding.forwarding.append(ChatMessage{});
    // An empty draft with no target cannot send, a pending forward alone can, and the recording
    // case cannot.
    EXPECT_FALSE(input_rules::canSend(false, none, false));
    EXPECT_TRUE(input_rules::canSend(false, forwarding, false));
    EXPECT_FALSE(input_rules::canSend(true, none, true));  // recording
    // Up edits the last message only when the text is exactly empty and nothing is forwarded.
    EXPECT_TRUE(input_rules::editsLastOnUp(u""_s, none));
    EXPECT_FALSE(input_rules::editsLastOnUp(u" "_s, none));  // one space is not empty
    EXPECT_FALSE(input_rules::editsLastOnUp(u""_s, forwarding));

    struct Send {
        const char* name;
        QString text;
        bool forwarding, dismissed, takesOptions, silent;
        std::optional<SendRequest> request;
    };
    // Text is trimmed, and blank text sends only with forwards. Options are attached only when the
    // host takes them and one of silent or dismissed is set, as SendOptions{silent, dismissed}.
    const Send sends[] = {
        {"white space only", u" \n "_s, false, false, true, false, std::nullopt},
        {"empty with forwards", u""_s, true, false, true, false, SendRequest{u""_s, std::nullopt}},
        {"trimmed", u"  hi \n"_s, false, false, true, false, SendRequest{u"hi"_s, std::nullopt}},
        {"silent", u"hi"_s, false, false, true, true, SendRequest{u"hi"_s, SendOptions{true, false}}},
        {"dismissed link", u"hi"_s, false, true, true, true, SendRequest{u"hi"_s, SendOptions{true, true}}},
        {"host without options", u"hi"_s, false, true, false, true, SendRequest{u"hi"_s, std::nullopt}},
    };
    for (const auto& s : sends)
        EXPECT_EQ(input_rules::sendRequest(s.text, s.forwarding, s.dismissed, s.takesOptions, s.silent), s.request)
            << s.name;

    // A written draft offers three menu keys in this order, and whitespace alone offers none.
    EXPECT_EQ(input_rules::sendMenuKeys(u"hi"_s, false, true, false, true, true),
              (QStringList{u"translate-draft"_s, u"send-schedule"_s, u"send-silent"_s}));
    EXPECT_TRUE(input_rules::sendMenuKeys(u" "_s, false, true, false, true, true).isEmpty());
    // The stickers tab shows the smile icon and the gif tab shows gif. With the first two flags
    // set it shows the keyboard whatever the tab.
    EXPECT_EQ(input_rules::emojiButtonState(false, false, ComposerTab::stickers, false, true), EmojiButtonState::smile);
    EXPECT_EQ(input_rules::emojiButtonState(false, false, ComposerTab::gif, false, true), EmojiButtonState::gif);
    EXPECT_EQ(input_rules::emojiButtonState(true, true, ComposerTab::gif, false, true), EmojiButtonState::keyboard);
}

TEST(InputRules, StripsOfReplyEditForwardAndLink) {
    ChatMessage reply;
    reply.id = u"$r"_s;
    reply.senderId = u"@anna:x"_s;
    reply.senderName = u"Anna"_s;
    reply.text = u"photo caption"_s;
    ComposeTarget target;
    target.replyTo = reply;
    // The quote's newline and run of spaces collapse to one space in the strip text.
    target.replyQuote = TelegramQuote{u"two\n  lines"_s, std::nullopt};
    auto strip = input_rules::stripOf(UiLanguage::english, target, true);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->title, u"Reply to quote by Anna"_s);
    EXPECT_EQ(strip->text, u"two lines"_s);
    target.editing = reply;
    // An edit takes the strip over the reply that is also set.
    EXPECT_EQ(input_rules::stripOf(UiLanguage::russian, target, true)->title, u"Редактирование"_s);
    EXPECT_FALSE(input_rules::stripOf(UiLanguage::english, ComposeTarget{}, true));

    LinkFollower links;
    // The outer optional reports a change of the first link and the inner one carries that link.
    // The same first link in new text reports no change.
    EXPECT_EQ(links.follow(u"see https://a.org/x"_s, false),
              std::optional<std::optional<QString>>(u"https://a.org/x"_s));
    EXPECT_EQ(links.follow(u"see https://a.org/x !"_s, false), std::nullopt);  // the same first link
    links.dismiss();
    EXPECT_TRUE(links.linkDismissed());
    EXPECT_FALSE(input_rules::linkStripOf(links.link(), links.preview(), links.dismissed(), false));
    // Text without a link clears the dismissal, so the same link coming back is offered again.
    links.follow(u"see"_s, false);  // the link went: the dismissal is forgotten
    links.follow(u"see https://a.org/x"_s, false);
    EXPECT_FALSE(links.linkDismissed());
    // A preview for a URL other than the current link is dropped.
    links.previewArrived(u"https://other.org"_s, LinkPreview{u"https://other.org"_s});  // stale
    EXPECT_FALSE(links.preview());
    LinkPreview preview{u"https://a.org/x"_s, u"Site"_s, u"Title"_s};
    links.previewArrived(u"https://a.org/x"_s, preview);
    const auto linkStrip = input_rules::linkStripOf(links.link(), links.preview(), links.dismissed(), false);
    ASSERT_TRUE(linkStrip);
    EXPECT_EQ(linkStrip->title, u"Site"_s);
    EXPECT_EQ(linkStrip->text, u"Title"_s);
    // No link strip is shown while editing, even with a matching preview.
    EXPECT_FALSE(input_rules::linkStripOf(links.link(), links.preview(), links.dismissed(), true));  // editing
}

TEST(InputRules, TypingIsAnnouncedEveryTwentySeconds) {
    TypingNotice typing;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'000'000);
    QList<bool> said;
    for (int s = 0; s <= 45; ++s)
        if (const auto a = typing.changed(u"typing"_s, start.addSecs(s))) said << *a;
    if (const auto a = typing.changed(u"  "_s, start.addSecs(46))) said << *a;
    // Blank and empty text together give a single false, which stops the typing notice.
    if (const auto a = typing.changed(u""_s, start.addSecs(47))) said << *a;
    EXPECT_EQ(said, (QList<bool>{true, true, true, false}));
}

TEST(InputRules, PastedPicturesArePrivateAndGoAfterSending) {
    QTemporaryDir cache;
    PastedFiles files(cache.path());
    // The name comes from the number given, and the file goes in a "pasted" folder under the cache
    // path.
    const auto path = files.writeImage(QByteArray("\x89PNG..", 6), 1234);
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), u"image-1234.png"_s);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), cache.path() + u"/pasted"_s);
    EXPECT_EQ(QFile::permissions(files.folder()) & 0x0077, QFile::Permissions());  // no group or other access
    EXPECT_EQ(QFile::permissions(files.folder()) & QFile::ReadOwner, QFile::ReadOwner);
    // Empty bytes write nothing.
    EXPECT_FALSE(files.writeImage({}, 1));
    QFile outside(cache.filePath(u"keep.txt"_s));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // A file outside its folder is refused even though it exists.
    EXPECT_FALSE(files.remove(outside.fileName()));  // only its own files
    EXPECT_TRUE(files.remove(*path));
    EXPECT_FALSE(QFile::exists(*path));
}

TEST(InputRules, PastedFilesGiveWayToTextCopiedWithThem) {
    const QList<QUrl> file{QUrl::fromLocalFile(u"/home/u/secret.pdf"_s)};
    struct Case {
        const char* why;
        QList<QUrl> urls;
        std::optional<QString> text;
        QStringList files;
    };
    // File URLs win when there is no text, or when the text only names those files as paths or
    // file URLs. Other text drops the files, and remote URLs never count as files.
    const Case cases[] = {
        {"files alone", file, std::nullopt, {u"/home/u/secret.pdf"_s}},
        {"a file manager's copy names the files", file, u"/home/u/secret.pdf\n"_s, {u"/home/u/secret.pdf"_s}},
        {"as addresses too", file, u"file:///home/u/secret.pdf"_s, {u"/home/u/secret.pdf"_s}},
        {"a page's text with a file slipped in", file, u"Great recipe, try it!"_s, {}},
        {"remote addresses are no files", {QUrl(u"https://a.org/x.pdf"_s)}, std::nullopt, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(input_rules::pastedFiles(c.urls, c.text), c.files) << c.why;
}
