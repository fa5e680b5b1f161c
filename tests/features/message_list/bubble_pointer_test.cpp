/*
 * Drives MessageListView with synthetic mouse events to check what clicks, drags and hovers on
 * message bubbles do, and saves screenshots of the drawn parts. The Taps fixture feeds the view
 * through hooks instead of a chat service and appends one line per hook call to log, so each test
 * compares log with the lines it expects. Its confirm and opens fields set what the confirm and
 * open hooks answer. find scans the view pixel by pixel through bubbleAt to reach a point on a
 * given message, and mouse and click send events there. Spoiler reveals are kept in the shared
 * SpoilerReveals store, and power-saving switches control whether animations advance.
 */
#include "features/message_list/message_list_view.h"
#include "tests/features/message_list/list_fixture.h"
#include "widgets/power_saving_scope.h"
#include "tests/widgets/widget_fixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace listtest;

namespace {

// Builds a message through listtest's msg at the given minute. mine picks the user's own sender
// and flag, and html, when set, becomes the formatted text.
ChatMessage message(const QString& id, int minute, const QString& text, std::optional<QString> html = {},
                    bool mine = false) {
    ChatMessage m = *msg(id, minute, mine ? u"@me:x"_s : u"@bob:x"_s, mine);
    m.text = text;
    m.formattedText = std::move(html);
    return m;
}

// A list fed by its owner, with every tap recorded.
struct Taps {
    ManualFrameClock clock;
    QWidget root;
    std::unique_ptr<MessageListView> view;
    QStringList log;
    // The answer confirmLink gives. When it is false, the link is asked about but not opened.
    bool confirm = true;
    // The value openLink returns. When it is false, the view reports failure through showSnack.
    bool opens = true;
    // The same shared pointers handed to the view, in newest-first order, so messages[1] is the
    // second message passed in.
    QList<MessagePtr> messages;

    // Hooks are filled before the view is made, because they are moved into its constructor.
    // setUnreadStart with nullopt leaves no unread marker.
    explicit Taps(QList<ChatMessage> newestFirst, bool dark = false) {
        widgettest::place(&root, dark);
        MessageListHooks hooks;
        hooks.loadOlder = []() -> QCoro::Task<OlderMessages> { co_return OlderMessages::end; };
        hooks.onTap = [this](MessagePtr m) { log << u"tap "_s + m->id; };
        hooks.taps.onReaction = [this](MessagePtr m, QString key) { log << u"react "_s + m->id + u' ' + key; };
        hooks.taps.onHashtag = [this](QString tag) { log << u"hashtag "_s + tag; };
        hooks.taps.openLink = [this](const QUrl& url) {
            log << u"open "_s + url.toString();
            return opens;
        };
        hooks.taps.confirmLink = [this](QString link) -> QCoro::Task<bool> {
            log << u"ask "_s + link;
            co_return confirm;
        };
        hooks.taps.showSnack = [this](QString text) { log << u"snack "_s + text; };
        view = std::make_unique<MessageListView>(u"!r:x"_s, std::move(hooks), &root, &clock);
        root.resize(480, 640);
        view->resize(480, 640);
        root.show();
        for (const auto& m : newestFirst) messages << std::make_shared<const ChatMessage>(m);
        view->setMessages(messages, chat_items::buildChatItems(messages));
        view->setUnreadStart(std::nullopt, false, false);
        clock.pump(100);
        view->grab();  // lays the rows out
    }

    // The first point over a message where `test` holds.
    std::optional<QPointF> find(const QString& id, const std::function<bool(const BubbleAt&, QPointF)>& test) {
        for (double y = 0; y < view->height(); y += 1)
            for (double x = 0; x < view->width(); x += 1) {
                const auto at = view->bubbleAt(QPointF(x, y));
                if (at && at->message->id == id && test(*at, QPointF(x, y) - QPointF(0, at->top))) return QPointF(x, y);
            }
        return std::nullopt;
    }
    std::optional<QPointF> linkPoint(const QString& id) {
        return find(id,
                    [&](const BubbleAt& at, QPointF row) { return bool(at.bubble->linkAt(row, view->width(), true)); });
    }
    // Release reports no buttons held. Press reports the button as both changed and held. Move
    // reports no changed button while the given button is held.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QCoreApplication::sendEvent(view.get(), &e);
    }
    // Press and release land on one point with no move between them, which the view treats as a
    // click rather than a drag.
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, at, button, mods);
        mouse(QEvent::MouseButtonRelease, at, button, mods);
    }
};

}  // namespace

// In these cases, an address shown as its own text opens directly, while a link under other words
// asks first and opens only if confirmed. Control-click skips the question, but the middle button
// still asks. A failed open adds a snack. A hashtag link reaches onHashtag with its visible text
// "#news".
TEST(BubblePointer, ClicksOnLinksDoTheNarrowestThing) {
    struct Case {
        QString html;
        bool confirm, opens;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        QStringList log;
    };
    const Case cases[] = {
        // An address shown as itself opens at once.
        {u"see https://a.org/x now"_s, true, true, Qt::LeftButton, {}, {u"open https://a.org/x"_s}},
        // One under other words asks first, with the whole address.
        {u"<a href=\"https://b.org/long/path\">docs</a>"_s,
         true,
         true,
         Qt::LeftButton,
         {},
         {u"ask https://b.org/long/path"_s, u"open https://b.org/long/path"_s}},
        {u"<a href=\"https://b.org/long/path\">docs</a>"_s,
         false,
         true,
         Qt::LeftButton,
         {},
         {u"ask https://b.org/long/path"_s}},
        {u"<a href=\"https://b.org/p\">docs</a>"_s,
         true,
         true,
         Qt::LeftButton,
         Qt::ControlModifier,
         {u"open https://b.org/p"_s}},
        {u"<a href=\"https://b.org/p\">docs</a>"_s,
         true,
         true,
         Qt::MiddleButton,
         {},
         {u"ask https://b.org/p"_s, u"open https://b.org/p"_s}},
        {u"see https://a.org/x now"_s,
         true,
         false,
         Qt::LeftButton,
         {},
         {u"open https://a.org/x"_s, u"snack Could not open the link"_s}},
        {u"<a href=\"ravlen-hashtag:news\">#news</a>"_s, true, true, Qt::LeftButton, {}, {u"hashtag #news"_s}},
    };
    for (const auto& c : cases) {
        Taps taps({message(u"$a"_s, 1, u"plain"_s, c.html)});
        taps.confirm = c.confirm;
        taps.opens = c.opens;
        const auto at = taps.linkPoint(u"$a"_s);
        ASSERT_TRUE(at) << c.html.toStdString();
        // Hovering shows a hidden address, and only that.
        taps.mouse(QEvent::MouseMove, *at, Qt::NoButton);
        // This check fits only these case strings: a "docs" anchor is the only kind whose address
        // is hidden.
        const bool hidden = c.html.contains(u">docs<"_s);  // a web address under other words
        EXPECT_EQ(taps.view->toolTip().isEmpty(), !hidden) << c.html.toStdString();
        taps.click(*at, c.button, c.mods);
        EXPECT_EQ(taps.log, c.log) << c.html.toStdString();
    }
}

// The list is newest first, so messages[1] is the spoiler message "$s".
TEST(BubblePointer, RevealsSpoilersTogglesReactionsAndTapsTheRest) {
    ChatMessage reacted = message(u"$r"_s, 2, u"with a reaction"_s);
    reacted.reactions = {Reaction{u"\U0001F44D"_s, 2, false, {}}};
    Taps taps({reacted, message(u"$s"_s, 1, u"a secret"_s, u"a <span data-mx-spoiler>secret word</span>"_s)});

    const auto chip = taps.find(
        u"$r"_s, [&](const BubbleAt& at, QPointF row) { return bool(at.bubble->reactionAt(row, taps.view->width())); });
    ASSERT_TRUE(chip);
    // A click on the reaction chip reports the reaction key and not a tap on the bubble.
    taps.click(*chip);
    EXPECT_EQ(taps.log, QStringList{u"react $r \U0001F44D"_s});

    const auto cover = taps.find(
        u"$s"_s, [&](const BubbleAt& at, QPointF row) { return at.bubble->spoilerAt(row, taps.view->width()); });
    ASSERT_TRUE(cover);
    EXPECT_FALSE(taps.view->pointer().paintState(*taps.messages[1]).spoilersRevealed);
    taps.click(*cover);
    // The wipe grows from the tap; the spoiler is remembered only once it has uncovered all.
    taps.clock.pump(100);
    const auto wipe = taps.view->pointer().paintState(*taps.messages[1]).wipe;
    ASSERT_TRUE(wipe);
    EXPECT_GT(wipe->second, 0);
    EXPECT_FALSE(SpoilerReveals::shared().contains(u"$s"_s));
    taps.click(*cover);  // ignored while the wipe runs
    EXPECT_EQ(taps.log.size(), 1);
    // The added 600 ms brings the total to 700 ms, enough for the wipe to finish. Only then is the
    // reveal stored and the wipe cleared.
    taps.clock.pump(600);
    EXPECT_TRUE(SpoilerReveals::shared().contains(u"$s"_s));
    EXPECT_TRUE(taps.view->pointer().paintState(*taps.messages[1]).spoilersRevealed);
    EXPECT_FALSE(taps.view->pointer().paintState(*taps.messages[1]).wipe);
    EXPECT_EQ(taps.log.size(), 1);  // the reveal is not a tap on the bubble
    taps.click(*cover);             // revealed: the text is plain now
    EXPECT_EQ(taps.log.last(), u"tap $s"_s);

    // While messages are chosen every click toggles the row.
    taps.view->setChosen({u"$r"_s});
    taps.click(*chip);
    EXPECT_EQ(taps.log.last(), u"tap $r"_s);
}

// In "alpha beta gamma", offset 6 is the start of "beta" and offset 10 is its end. A drag between
// them must select (6, 10) and copy exactly "beta".
TEST(BubblePointer, DragSelectsTextAndCopiesIt) {
    Taps taps({message(u"$t"_s, 1, u"alpha beta gamma"_s)});
    const auto start = taps.find(u"$t"_s, [&](const BubbleAt& at, QPointF row) {
        const auto* text = at.bubble->text();
        const QPointF local = at.bubble->toText(row, taps.view->width());
        return text && text->overText(local) && text->nearestOffset(local) == 6;
    });
    const auto end = taps.find(u"$t"_s, [&](const BubbleAt& at, QPointF row) {
        const auto* text = at.bubble->text();
        const QPointF local = at.bubble->toText(row, taps.view->width());
        return text && text->overText(local) && text->nearestOffset(local) == 10;
    });
    ASSERT_TRUE(start && end);
    taps.mouse(QEvent::MouseButtonPress, *start);
    QMouseEvent move(QEvent::MouseMove, *end, taps.view->mapToGlobal(*end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(taps.view.get(), &move);
    taps.mouse(QEvent::MouseButtonRelease, *end);
    EXPECT_TRUE(taps.log.isEmpty());  // a drag is not a tap
    EXPECT_EQ(taps.view->pointer().selection(), std::make_pair(6, 10));
    EXPECT_TRUE(taps.view->pointer().copySelection());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"beta"_s);
    // The click at start clears the selection. The log is not checked after it.
    taps.click(*start);  // a click elsewhere drops the selection
    EXPECT_EQ(taps.view->pointer().selection(), std::nullopt);
}

// Draws a filled circle and encodes it as PNG bytes, which serve as the custom emoji picture.
TEST(BubblePointer, LooksInBothThemes) {
    QImage smile(48, 48, QImage::Format_ARGB32);
    smile.fill(Qt::transparent);
    {
        QPainter p(&smile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xFFC83D));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 44, 44));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    smile.save(&buffer, "PNG");
    for (const bool dark : {false, true}) {
        // "$shown" is revealed in the shared store before each pass, so it draws uncovered while
        // "$hidden" stays covered.
        SpoilerReveals::shared().reveal(u"$shown"_s);
        const QString spoiler = u"the answer is <span data-mx-spoiler>forty two, of course</span>!"_s;
        const QString emoji = u"nice <img data-mx-emoticon src=\"mxc://s/smile\" alt=\"🙂\"> and "
                              u"<img data-mx-emoticon src=\"mxc://s/gone\" alt=\"🐱\"> here"_s;
        Taps taps({message(u"$own"_s, 6, u"my own words to select"_s, std::nullopt, true),
                   message(u"$sel"_s, 5, u"select some of these words"_s), message(u"$emoji"_s, 4, u"x"_s, emoji),
                   message(u"$shown"_s, 3, u"x"_s, spoiler), message(u"$hidden"_s, 2, u"x"_s, spoiler)},
                  dark);
        taps.view->setEmojiFiles(std::make_shared<CustomEmojiFiles>(
            [png](QString address) -> QCoro::Task<std::optional<QByteArray>> {
                // The "gone" address yields nothing, so one emoji draws its picture and the other
                // has none.
                if (address.endsWith(u"gone")) co_return std::nullopt;
                co_return png;
            },
            std::make_shared<ByteCache>(1 << 20)));
        taps.view->grab();  // starts the emoji reads, which answer at once
        // Drags from offset 3 to offset 15 in the given message and requires that message to own
        // the selection afterwards.
        const auto select = [&](const QString& id) {
            const auto from = taps.find(id, [&](const BubbleAt& at, QPointF row) {
                const auto* text = at.bubble->text();
                const QPointF local = at.bubble->toText(row, taps.view->width());
                return text && text->overText(local) && text->nearestOffset(local) == 3;
            });
            const auto to = taps.find(id, [&](const BubbleAt& at, QPointF row) {
                const auto* text = at.bubble->text();
                const QPointF local = at.bubble->toText(row, taps.view->width());
                return text && text->overText(local) && text->nearestOffset(local) == 15;
            });
            ASSERT_TRUE(from && to);
            taps.mouse(QEvent::MouseButtonPress, *from);
            QMouseEvent move(QEvent::MouseMove, *to, taps.view->mapToGlobal(*to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(taps.view.get(), &move);
            taps.mouse(QEvent::MouseButtonRelease, *to);
            EXPECT_EQ(taps.view->pointer().selectedId(), id);
        };
        select(u"$sel"_s);
        taps.clock.pump(700);  // the dust moves on
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        const QImage shot = taps.view->grab().toImage();
        EXPECT_TRUE(shot.save(folder + (dark ? u"/bubble-parts-dark.png"_s : u"/bubble-parts-light.png"_s)));
        select(u"$own"_s);  // own bubbles select in their own text colour
        // Crops a 480 by 80 strip starting at y 520 of the grabbed view for the own-selection
        // image.
        const QImage own = taps.view->grab().toImage().copy(0, 520, 480, 80);
        EXPECT_TRUE(
            own.save(folder + (dark ? u"/bubble-own-selection-dark.png"_s : u"/bubble-own-selection-light.png"_s)));
    }
}

// dustTime is the spoiler's animation time for the one covered message.
TEST(BubblePointer, DustMovesOnlyWhileSpoilerAnimationsAreAllowed) {
    Taps taps({message(u"$d"_s, 1, u"x"_s, u"<span data-mx-spoiler>covered words</span>"_s)});
    const auto timeNow = [&] { return taps.view->pointer().paintState(*taps.messages[0]).dustTime; };
    taps.view->grab();
    taps.clock.pump(500);
    const double moving = timeNow();
    // After 500 ms with motion allowed, the dust time has passed 0.3.
    EXPECT_GT(moving, 0.3);
    // Under this switch setting the dust time must not change across 500 ms.
    PowerSavingScope::of(&taps.root)->setSwitches({true, false, true});
    taps.view->grab();
    taps.clock.pump(500);
    EXPECT_DOUBLE_EQ(timeNow(), moving);  // stands still, still drawn
    // With every switch on again, the next 500 ms must add more than 0.3 to the frozen value.
    PowerSavingScope::of(&taps.root)->setSwitches({true, true, true});
    taps.view->grab();
    taps.clock.pump(500);
    EXPECT_GT(timeNow(), moving + 0.3);  // and goes on from where it stood
}
