/*
 * Makes the same check as the composer test, but through the page that chat_conversation builds.
 * There the composer is a ComposerChatInput inside a ChatScreen that gets its service from
 * providers. The mention rows come from the room's members as the server reports them, not from
 * the test. So the display name is read from the panel, and the expected body and formatted body
 * are built from it.
 */
#include "data/providers/providers.h"
#include "features/chat/chat_screen.h"
#include "features/chat_compose/chat_conversation.h"
#include "features/chat_compose/composer_chat_input.h"
#include "features/composer/mention_panel.h"
#include "features/composer/message_field.h"
#include "features/composer/message_input.h"
#include "tests/homeserver/service/service_account.h"
#include "tests/widgets/widget_fixture.h"

#include <QTest>

using namespace servicetest;
using testsupport::spinUntil;

namespace {

// Newest first because of dir=b; events that are not messages, such as room creation state, are
// skipped, and it returns nothing when no message is among the 20 events.
std::optional<bj::object> newestMessage(const Caller& caller, const QString& roomId) {
    const auto answer = caller.call("GET", u"/rooms/%1/messages?dir=b&limit=20"_s.arg(roomId));
    if (const auto* chunk = json::readArray(answer, "chunk"))
        for (const auto& e : *chunk)
            if (json::readString(e.as_object(), "type").value == u"m.room.message"_s)
                if (const auto* content = json::readObject(e.as_object(), "content")) return *content;
    return std::nullopt;
}

}  // namespace

// The pane's conversation with its composer: a bold word and a member picked from the
// mention rows, sent with Enter; the server's event carries both.
TEST(ConversationHomeserver, AFormattedMessageWithAMentionTypedInTheConversationReachesTheServer) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"writer"_s);
    const auto anna = testsupport::runTask(server.registerUser(u"anna"_s));
    const Caller me = userCaller(server, account->user);
    const Caller annaCaller = userCaller(server, anna);
    const QString roomId =
        me.createRoom(bj::object{{"name", "Conversation"}, {"invite", bj::array{json::toValue(anna.userId)}}});
    annaCaller.join(roomId);
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    // The no-op deleter leaves the service owned by the account.
    std::shared_ptr<ChatService> service(account->service.get(), [](ChatService*) {});
    prov::Container container(
        {providers::chatServiceProvider.overrideWithValue(service),
         providers::ownUserIdProvider.overrideWithValue(std::optional<QString>(account->user.userId))});
    QWidget root;
    widgettest::place(&root);
    root.resize(560, 640);
    QWidget* page = chat_conversation::make(container, roomId, u"Conversation"_s, &root);
    page->resize(root.size());
    root.show();
    // The test reaches the composer through the page's ChatScreen, not through its own widget.
    ChatScreen* screen = chat_conversation::screenOf(page);
    ASSERT_TRUE(screen);
    // The cast fails, and the test stops, if this page's input is not the composer kind.
    auto* input = dynamic_cast<ComposerChatInput*>(&screen->input());
    ASSERT_TRUE(input);
    MessageField* field = input->input().field();
    field->setFocus();

    QTest::keyClicks(field, u"Hello "_s);
    input->composer().text().setSelection({0, 5});
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
    input->composer().text().setSelection(TextSelection::caret(6));
    // The query is lowercase; the panel must still offer the other member.
    QTest::keyClicks(field, u"@an"_s);
    // The rows come from the room's members as the server tells them.
    ASSERT_TRUE(spinUntil(
        [&] {
            // The panel may not exist until the member list has loaded, so a null panel counts as
            // not ready yet.
            if (!input->panel() || !input->panel()->isVisible()) return false;
            for (const auto& c : input->panel()->candidates())
                if (c.userId == anna.userId) return true;
            return false;
        },
        20s));
    // Exactly one row must match, so Tab below cannot pick the wrong member.
    ASSERT_EQ(input->panel()->candidates().size(), 1);
    const QString name = input->panel()->candidates()[0].name;
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClicks(field, u"see you"_s);
    // The server's display name is used, so the check holds whatever name it gives.
    const QString body = u"Hello "_s + name + u" see you"_s;
    ASSERT_EQ(input->text(), body);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(input->text().isEmpty());

    std::optional<bj::object> content;
    ASSERT_TRUE(spinUntil(
        [&] {
            content = newestMessage(me, roomId);
            return content && json::readString(*content, "body").value == body;
        },
        20s));
    EXPECT_EQ(json::readString(*content, "format").value, u"org.matrix.custom.html"_s);
    EXPECT_EQ(json::readString(*content, "formatted_body").value,
              u"<b>Hello</b> <a href=\"https://matrix.to/#/"_s + anna.userId + u"\">"_s + name + u"</a> see you"_s);
    const auto* mentioned = json::readObject(*content, "m.mentions");
    ASSERT_TRUE(mentioned);
    const auto* ids = json::readArray(*mentioned, "user_ids");
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 1u);
    EXPECT_EQ(json::toQString(ids->at(0).as_string()), anna.userId);
    // The page is deleted explicitly while root still exists.
    delete page;
}
