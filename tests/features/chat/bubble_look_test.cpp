/*
 * Draws a MessageListView over FakeChatService seeded with 40 messages from bubblemix::history, as
 * a group chat, first in light and then in dark theme, and saves a screenshot of each. The frame
 * clock is pumped 100 ms so layout settles before the grab.
 */
#include "bubble_mix.h"
#include "features/chat/message_list_view.h"
#include "tests/support/fake_chat_service.h"
#include "tests/widgets/widget_fixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MessageBubbles, LookInBothThemes) {
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<testsupport::FakeChatService>();
        ManualFrameClock clock;
        QWidget root;
        widgettest::place(&root, dark);
        service->seed(u"watchMessages"_s, u"!g:x"_s, bubblemix::history(40));
        // Answering end stops the view from asking for older pages.
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        MessageListView view(u"!g:x"_s, service, &root, &clock);
        view.bubbles().setGroup(true);
        root.resize(560, 900);
        view.resize(560, 900);
        root.show();
        clock.pump(100);
        ASSERT_TRUE(view.state().visible());
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        const QImage shot = view.grab().toImage();
        EXPECT_TRUE(shot.save(folder + (dark ? u"/bubbles-dark.png"_s : u"/bubbles-light.png"_s)));
    }
}
