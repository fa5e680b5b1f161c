/*
 * Types into a MessageComposer that uses the account's service for both sending and drafts, then
 * checks the m.room.message event the server stored. The text is built by keystrokes: "Hello "
 * typed, made bold by selecting it and pressing Ctrl+B, then a mention opened with "@An", picked
 * with Tab, and more text typed before Enter. The test sets the mention candidates by hand.
 * lastMessage reads the room's history back through the client API so the plain body, the HTML
 * body and m.mentions can be compared.
 */
#include "features/composer/mention_panel.h"
#include "features/composer/message_composer.h"
#include "features/composer/message_field.h"
#include "features/composer/message_input.h"
#include "tests/homeserver/service/service_account.h"
#include "tests/widgets/widget_fixture.h"

#include <QTest>

using namespace servicetest;
using testsupport::spinUntil;

namespace {

// The content of the newest m.room.message of the room, as the server keeps it.
std::optional<bj::object> lastMessage(const Caller& caller, const QString& roomId) {
    // With dir=b the server answers newest first, so the first m.room.message in the chunk is the
    // newest; room creation events also come back in the chunk and are skipped by the type check.
    const auto answer = caller.call("GET", u"/rooms/%1/messages?dir=b&limit=20"_s.arg(roomId));
    if (const auto* chunk = json::readArray(answer, "chunk"))
        for (const auto& e : *chunk)
            if (json::readString(e.as_object(), "type").value == u"m.room.message"_s)
                if (const auto* content = json::readObject(e.as_object(), "content")) return *content;
    // Empty when no chunk came back or none of the 20 events is a message.
    return std::nullopt;
}

}  // namespace

// Typed into the composer: a bold word and a mention picked from the panel; the server's
// event carries the plain body, the formatted body with the pill and the mentioned user.
TEST(ComposerHomeserver, AFormattedMessageWithAMentionReachesTheServer) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"writer"_s);
    const auto anna = testsupport::runTask(server.registerUser(u"anna"_s));
    const Caller me = userCaller(server, account->user);
    const Caller annaCaller = userCaller(server, anna);
    const QString roomId =
        me.createRoom(bj::object{{"name", "Composer"}, {"invite", bj::array{json::toValue(anna.userId)}}});
    annaCaller.join(roomId);
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));

    QWidget root;
    widgettest::place(&root);
    root.resize(520, 200);
    ComposerServices services;
    services.sending = account->service.get();
    services.drafts = account->service.get();
    MessageComposer composer(roomId, services, &root);
    composer.setGeometry(0, 0, 520, 200);
    root.show();
    composer.setMentionCandidates({MentionCandidate{anna.userId, u"Anna"_s, std::nullopt}}, true);

    MessageField* field = composer.input()->field();
    QTest::keyClicks(field, u"Hello "_s);
    // The selection covers 0 to 5, which is "Hello" without its trailing space, so only the word
    // becomes bold.
    composer.composer().text().setSelection({0, 5});
    QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
    // The caret at 6 sits after "Hello ", so the mention query is typed after the bold word.
    composer.composer().text().setSelection(TextSelection::caret(6));
    QTest::keyClicks(field, u"@An"_s);
    ASSERT_TRUE(composer.mentionPanel()->isVisible());
    ASSERT_EQ(composer.mentionPanel()->candidates().size(), 1);
    // Tab takes the single candidate and replaces "@An" with the display name; the expected text
    // below shows that a space follows the pill.
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClicks(field, u"see you"_s);
    ASSERT_EQ(composer.composer().text().text(), u"Hello Anna see you"_s);
    QTest::keyClick(field, Qt::Key_Return);
    // Enter sends the message and empties the composer.
    EXPECT_TRUE(composer.composer().text().text().isEmpty());

    std::optional<bj::object> content;
    // The result of the wait is not asserted here; the checks below report what was actually
    // found.
    spinUntil(
        [&] {
            content = lastMessage(me, roomId);
            return content && json::readString(*content, "body").value == u"Hello Anna see you"_s;
        },
        20s);
    ASSERT_TRUE(content);
    EXPECT_EQ(json::readString(*content, "body").value, u"Hello Anna see you"_s);
    EXPECT_EQ(json::readString(*content, "format").value, u"org.matrix.custom.html"_s);
    EXPECT_EQ(json::readString(*content, "formatted_body").value,
              u"<b>Hello</b> <a href=\"https://matrix.to/#/"_s + anna.userId + u"\">Anna</a> see you"_s);
    const auto* mentioned = json::readObject(*content, "m.mentions");
    ASSERT_TRUE(mentioned);
    const auto* ids = json::readArray(*mentioned, "user_ids");
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 1u);
    EXPECT_EQ(json::toQString(ids->at(0).as_string()), anna.userId);
}
