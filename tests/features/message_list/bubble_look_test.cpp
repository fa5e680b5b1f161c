/*
 * Renders the message list into PNG files under the build directory's shots folder, once in a
 * light pass and once in a dark pass, and checks a few facts about what is drawn. Each test seeds
 * a fake chat service with a room's messages and makes loadOlder report the end, so no older page
 * is asked for. It then builds a MessageListView on a manual frame clock, sizes and shows it, and
 * pumps the clock before grabbing. Time advances only when the test pumps the clock, so each image
 * depends only on the pumped milliseconds. The checks cover custom emoji that animate only while
 * motion is allowed, a column of choice circles that opens and closes, and the card an empty saved
 * chat shows.
 */
#include "tests/features/bubbles/bubble_mix.h"
#include "features/message_list/message_list_view.h"
#include "theme/theme_scope.h"
#include "widgets/power_saving_scope.h"
#include "tests/support/fake_chat_service.h"
#include "tests/widgets/widget_fixture.h"

#include <QDir>

#include <tuple>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Forty mixed history messages are grouped into bubbles. The only checks are that the view is
// visible and that each image saves.
TEST(MessageBubbles, LookInBothThemes) {
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<testsupport::FakeChatService>();
        ManualFrameClock clock;
        QWidget root;
        widgettest::place(&root, dark);
        service->seed(u"watchMessages"_s, u"!g:x"_s, bubblemix::history(40));
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        MessageListView view(u"!g:x"_s, service, &root, &clock);
        view.bubbles().setGroup(true);
        root.resize(560, 900);
        view.resize(560, 900);
        root.show();
        // The first 100 ms of pumping lets the first layout settle before the visibility check.
        clock.pump(100);
        ASSERT_TRUE(view.state().visible());
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        const QImage shot = view.grab().toImage();
        EXPECT_TRUE(shot.save(folder + (dark ? u"/bubbles-dark.png"_s : u"/bubbles-light.png"_s)));
    }
}

// The seeded room has two messages: one from another sender with one custom emoji, and one of the
// user's own with two of them and an emoji character.
TEST(MessageBubbles, CustomEmojiRowsPlayOnlyWhileMotionIsAllowed) {
    // A square that slides from the left edge to the right one over ten frames at 30 a second.
    const QByteArray sliding =
        R"({"v":"5.7.4","fr":30,"ip":0,"op":10,"w":10,"h":10,"layers":[{"ty":4,"ind":1,"ip":0,"op":10,"st":0,)"
        R"("ks":{"o":{"a":0,"k":100},"p":{"a":1,"k":[{"t":0,"s":[2,5,0],"e":[8,5,0],"i":{"x":[1],"y":[1]},)"
        R"("o":{"x":[0],"y":[0]}},{"t":10}]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},)"
        R"("r":{"a":0,"k":0}},"shapes":[{"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[4,4]},"r":{"a":0,"k":0}},)"
        R"({"ty":"fl","c":{"a":0,"k":[1,0.6,0,1]},"o":{"a":0,"k":100}}]}]})";
    const QString emoji = u"<img data-mx-emoticon src=\"mxc://s/slide\" alt=\":slide:\">"_s;
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<testsupport::FakeChatService>();
        ManualFrameClock clock;
        QWidget root;
        widgettest::place(&root, dark);
        QList<ChatMessage> messages;
        for (const auto& [id, html, mine] :
             {std::tuple{u"$one"_s, emoji, false}, {u"$three"_s, emoji + emoji + u"\U0001F44D"_s, true}}) {
            ChatMessage m;
            m.id = id;
            m.senderId = mine ? u"@me:x"_s : u"@anna:x"_s;
            m.isMine = mine;
            m.text = u":slide:"_s;
            m.formattedText = html;
            m.time = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
            // Prepending reverses the loop order, so "$three" is first in the seeded list.
            messages.prepend(m);
        }
        service->seed(u"watchMessages"_s, u"!g:x"_s, messages);
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        // Cached already: a packed file and its unpacked animation beside it.
        auto cache = std::make_shared<ByteCache>(byte_cache::kStickerBudget);
        // Both cache keys are filled, and the fetch callback below always yields nothing. Whatever
        // animation is drawn can therefore only come from these cached entries.
        cache->put(u"media:mxc://s/slide"_s, QByteArray("\x1f\x8b\x08\x00", 4));
        cache->put(u"lottie-media:mxc://s/slide"_s, sliding);
        auto files = std::make_shared<CustomEmojiFiles>(
            [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }, cache);
        MessageListView view(u"!g:x"_s, service, &root, &clock);
        view.setEmojiFiles(files);
        root.resize(560, 500);
        view.resize(560, 500);
        root.show();
        clock.pump(100);
        ASSERT_TRUE(view.state().visible());
        // Each shot advances the clock by ms before grabbing, so successive shots differ only by
        // pumped time.
        const auto shot = [&](double ms) {
            clock.pump(ms);
            return view.grab().toImage();
        };
        const QImage a = shot(0);
        // At 30 frames a second, 150 ms is 4.5 frames into the 10-frame slide, so the square sits
        // in a visibly different place than at 0.
        const QImage b = shot(150);
        EXPECT_NE(a, b);  // the emoji moved on
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        EXPECT_TRUE(
            b.save(folder + (dark ? u"/bubbles-custom-emoji-dark.png"_s : u"/bubbles-custom-emoji-light.png"_s)));
        // After this power-saving setting is applied, the first grab becomes the reference, and a
        // grab 150 ms later must be identical.
        PowerSavingScope::of(&root)->setSwitches({true, true, false});
        const QImage still = shot(50);
        EXPECT_EQ(shot(150), still);
    }
}

// While choosing, each bubble row has its circle in a column at the leading edge: filled in
// the accent for a chosen row, a ring otherwise; the column closes again after the choice.
TEST(MessageBubbles, ChoosingOpensTheCircleColumn) {
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<testsupport::FakeChatService>();
        ManualFrameClock clock;
        QWidget root;
        widgettest::place(&root, dark);
        auto history = bubblemix::history(6);
        service->seed(u"watchMessages"_s, u"!g:x"_s, history);
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        MessageListView view(u"!g:x"_s, service, &root, &clock);
        root.resize(480, 700);
        view.resize(480, 700);
        root.show();
        clock.pump(100);
        ASSERT_TRUE(view.state().visible());
        const QColor accent = RavlenThemeContext::colors(&view).accent;
        // Counts the pixels that exactly equal the accent colour in columns 8 to 28, the band
        // where the leading circle column is drawn. Rings and an empty column add nothing.
        const auto circlesAt = [&](const QImage& shot) {
            int accentPixels = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 8; x < 29; ++x) accentPixels += shot.pixelColor(x, y) == accent;
            return accentPixels;
        };
        EXPECT_EQ(circlesAt(view.grab().toImage()), 0);
        view.setChosen({history.first().id});
        // 400 ms lets the column finish opening before the grab.
        clock.pump(400);
        const QImage chosen = view.grab().toImage();
        EXPECT_GT(circlesAt(chosen), 100);  // the one filled circle
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        EXPECT_TRUE(chosen.save(folder + (dark ? u"/choosing-dark.png"_s : u"/choosing-light.png"_s)));
        // An empty choice must close the column again, leaving no accent pixels in the band.
        view.setChosen({});
        clock.pump(400);
        EXPECT_EQ(circlesAt(view.grab().toImage()), 0);
    }
}

// With no messages and setSavedChat(true), the view draws a card. The test requires it to be wider
// than 260, narrower than the 480-pixel view and taller than 150.
TEST(MessageBubbles, AnEmptySavedChatShowsItsCard) {
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<testsupport::FakeChatService>();
        ManualFrameClock clock;
        QWidget root;
        widgettest::place(&root, dark);
        service->seed(u"watchMessages"_s, u"!s:x"_s, QList<ChatMessage>{});
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        MessageListView view(u"!s:x"_s, service, &root, &clock);
        view.setSavedChat(true);
        root.resize(480, 700);
        view.resize(480, 700);
        root.show();
        clock.pump(100);
        const QRectF card = view.savedCardBox();
        EXPECT_GT(card.width(), 260);
        EXPECT_LT(card.width(), 480);
        EXPECT_GT(card.height(), 150);
        const QImage shot = view.grab().toImage();
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + (dark ? u"/saved-empty-dark.png"_s : u"/saved-empty-light.png"_s)));
    }
}
