/*
 * Drives a ChatScreen against a live test homeserver through its real input field. It sends a
 * message, replies to it by swipe, edits it, and checks that each lands exactly once under a
 * server event id. The screen finds the account's chat service and own user id in a provider
 * container. The helpers read the screen's message state or type into its input field. The steps
 * depend on each other: the reply and the edit both target the first message, and the draft check
 * reopens a screen on the same container after deleting the old one.
 */
#include "data/providers/providers.h"
#include "features/chat/chat_screen.h"
#include "features/chat/plain_chat_input.h"
#include "tests/homeserver/service/service_account.h"
#include "tests/widgets/widget_fixture.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace servicetest;
using testsupport::spinUntil;

namespace {

// The messages of the screen with exactly this text.
QList<MessagePtr> withText(ChatScreen& screen, const QString& text) {
    // Every match is returned, so the caller can use the size to tell a duplicated message from a
    // single one.
    QList<MessagePtr> out;
    for (const auto& m : screen.state().messages())
        if (m->text == text) out.append(m);
    return out;
}

// True only for exactly one message with the text, whose id has the '$' prefix of a Matrix event
// id and whose status is sent or read; an echo shown beside its server copy makes this false.
bool onceSent(ChatScreen& screen, const QString& text) {
    const auto found = withText(screen, text);
    return found.size() == 1 && found[0]->id.startsWith(u'$') &&
           (found[0]->status == MessageStatus::sent || found[0]->status == MessageStatus::read);
}

void typeAndSend(ChatScreen& screen, const QString& text) {
    auto* field = screen.findChild<QPlainTextEdit*>(u"input-field"_s);
    // An ASSERT inside a void helper returns only from the helper, so the test itself carries on
    // after a missing field.
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

TEST(ChatScreenHomeserver, TextReplyAndEditEchoAtOnceLandOnceAndTheDraftOutlivesTheScreen) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"writer"_s);
    const Caller me{server.url(), account->client->accessToken(), {}};
    const QString roomId = me.createRoom(bj::object{{"name", "Screen"}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    // The no-op deleter leaves ownership with the account, so the container never deletes the
    // service.
    std::shared_ptr<ChatService> service(account->service.get(), [](ChatService*) {});
    // The drafts are kept per signed-in user; the service does not tell who that is.
    prov::Container container(
        {providers::chatServiceProvider.overrideWithValue(service),
         providers::ownUserIdProvider.overrideWithValue(std::optional<QString>(account->user.userId))});
    QWidget root;
    widgettest::place(&root);
    root.resize(480, 640);
    root.show();
    // Each call builds a fresh screen parented to root and sized to it; the caller deletes it, and
    // that is how the draft is checked to outlive a screen.
    auto open = [&] {
        auto* screen = new ChatScreen(roomId, container, &root);
        screen->resize(root.size());
        screen->show();
        return screen;
    };

    auto* screen = open();
    typeAndSend(*screen, u"first words"_s);
    // The local echo shows before the server has answered.
    EXPECT_TRUE(spinUntil([&] { return !withText(*screen, u"first words"_s).isEmpty(); }, 2s));
    // The server round trip gets 20s, while the local echo above got only 2s.
    ASSERT_TRUE(spinUntil([&] { return onceSent(*screen, u"first words"_s); }, 20s));
    const MessagePtr first = withText(*screen, u"first words"_s).first();

    screen->state().swipeReply(first);
    typeAndSend(*screen, u"an answer"_s);
    EXPECT_TRUE(spinUntil([&] { return !withText(*screen, u"an answer"_s).isEmpty(); }, 2s));
    ASSERT_TRUE(spinUntil([&] { return onceSent(*screen, u"an answer"_s); }, 20s));
    const auto reply = withText(*screen, u"an answer"_s).first();
    ASSERT_TRUE(reply->replyPreview);
    EXPECT_EQ(reply->replyPreview->eventId, first->id);
    // Sending the reply must clear the reply target set by swipeReply.
    EXPECT_FALSE(screen->state().replyTarget());

    screen->state().setEditing(first);
    auto* field = screen->findChild<QPlainTextEdit*>(u"input-field"_s);
    // Selecting everything first makes the typed text replace the old text instead of being
    // appended to it.
    field->selectAll();
    typeAndSend(*screen, u"first words, edited"_s);
    ASSERT_TRUE(spinUntil([&] { return onceSent(*screen, u"first words, edited"_s); }, 20s));
    EXPECT_TRUE(withText(*screen, u"first words"_s).isEmpty());
    // The edit keeps the original event id, so the message changes in place.
    EXPECT_EQ(withText(*screen, u"first words, edited"_s).first()->id, first->id);
    EXPECT_TRUE(withText(*screen, u"first words, edited"_s).first()->edited);
    EXPECT_EQ(withText(*screen, u"an answer"_s).size(), 1);
    EXPECT_TRUE(spinUntil([&] { return screen->state().messages().size() == 2; }, 5s))
        << "the edit is no message of its own";

    // A draft typed and left is there again when the chat opens again.
    QTest::keyClicks(field, u"to be continued"_s);
    delete screen;
    screen = open();
    ASSERT_TRUE(spinUntil([&] { return screen->input().text() == u"to be continued"_s; }, 5s));
    // On the reopened screen the reply still shows once, with a server id.
    EXPECT_TRUE(spinUntil([&] { return onceSent(*screen, u"an answer"_s); }, 5s));
    delete screen;
}
