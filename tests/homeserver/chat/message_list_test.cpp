/*
 * Checks that a MessageListView on a live homeserver puts another user's new message in the first
 * shown row, right above the input, and then marks the whole chat read. RecordingTimeline wraps
 * the account's timeline service and forwards every call unchanged. It records a full read as
 * "all" and a read up to an event as that event id, so the test can tell which kind of read the
 * view asked for. Reads recorded while the empty room first shows are cleared before the other
 * user sends.
 */
#include "features/message_list/message_list_view.h"
#include "tests/homeserver/service/service_account.h"
#include "tests/widgets/widget_fixture.h"

using namespace servicetest;
using testsupport::spinUntil;

namespace {

// The account's timeline, recording the read receipts the list asks for.
class RecordingTimeline final : public TimelineService {
public:
    // Holds a reference only; the account's service must outlive this wrapper, which it does here
    // because the account lives to the end of the test.
    explicit RecordingTimeline(TimelineService& inner) : inner_(inner) {}
    // Public so the test can read and clear it; entries follow the order of the calls.
    QStringList reads;

    Stream<QList<ChatMessage>> watchMessages(QString chatId) override { return inner_.watchMessages(chatId); }
    Task<OlderMessages> loadOlder(QString chatId) override { return inner_.loadOlder(chatId); }
    Task<void> markRead(QString chatId) override {
        reads.append(u"all"_s);
        return inner_.markRead(chatId);
    }
    Task<void> markReadUpTo(QString chatId, QString eventId) override {
        reads.append(eventId);
        return inner_.markReadUpTo(chatId, eventId);
    }
    Task<QList<Person>> readers(QString chatId, QString eventId) override { return inner_.readers(chatId, eventId); }
    Task<void> setTyping(QString chatId, bool typing) override { return inner_.setTyping(chatId, typing); }
    Task<std::optional<UnreadStart>> unreadStart(QString chatId) override { return inner_.unreadStart(chatId); }

private:
    TimelineService& inner_;
};

}  // namespace

TEST(MessageListHomeserver, AnotherUsersMessageArrivesAtTheBottomAndIsRead) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"reader"_s);
    const auto other = testsupport::runTask(server.registerUser(u"writer"_s));
    const Caller me{server.url(), account->client->accessToken(), {}};
    const Caller them = userCaller(server, other);
    const QString roomId =
        me.createRoom(bj::object{{"name", "List"}, {"invite", bj::array{json::toValue(other.userId)}}});
    ASSERT_TRUE(account->waitForRoom(roomId, matrix::Membership::join));
    them.join(roomId);

    QWidget root;
    widgettest::place(&root);
    auto timeline = std::make_shared<RecordingTimeline>(*account->service);
    MessageListView view(roomId, timeline, &root);
    root.resize(480, 640);
    view.resize(480, 640);
    root.show();
    // The predicate is always false, so this just runs the event loop for 500ms and lets the list
    // settle before the recorded reads are cleared.
    spinUntil([] { return false; }, 500ms);  // the empty room is shown first
    timeline->reads.clear();

    them.send(roomId, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "hello from the other side"}});
    ASSERT_TRUE(spinUntil(
        [&] {
            // The test takes the first shown item as the newest, which is the row at the bottom.
            const auto& shown = view.state().shown();
            return !shown.isEmpty() && shown.first().isMessage() &&
                   shown.first().message->text == u"hello from the other side";
        },
        20s));
    // At the bottom: the newest row stands on the line above the input, and the chat is read.
    ASSERT_TRUE(spinUntil(
        [&] { return view.state().rowBoxOf(chat_items::keyOf(view.state().shown().first())).has_value(); }, 5s));
    const auto row = *view.state().rowBoxOf(chat_items::keyOf(view.state().shown().first()));
    // The row's bottom edge must be within one pixel of the view height minus the bottom inset;
    // for example, in this 640px view with an inset of 60 the row would end at about 580.
    EXPECT_NEAR(row.top + row.height, view.height() - view.state().bottomInset(), 1);
    EXPECT_TRUE(view.state().atBottom());
    // An "all" entry means markRead was used rather than markReadUpTo.
    EXPECT_TRUE(spinUntil([&] { return timeline->reads.contains(u"all"_s); }, 5s));
}
