// The chat list over the Matrix chat service of a signed-in user of the test homeserver.
#include "data/providers/providers.h"
#include "features/chat_list/chat_list_view.h"
#include "l10n/localization_scope.h"
#include "tests/homeserver/service/service_account.h"
#include "theme/theme_data.h"
#include "theme/theme_scope.h"

using namespace servicetest;
using testsupport::spinUntil;

namespace {

// The chat ids of the list's rows, top first, with their unread counts.
QList<std::pair<QString, int>> listed(const ChatListView& view) {
    QList<std::pair<QString, int>> out;
    for (const auto& row : view.canvas()->rows())
        if (row.kind == ListRow::Kind::chat) out << std::pair(row.chat->id, row.chat->unreadCount);
    return out;
}

}  // namespace

TEST(ChatListHomeserver, AMessageFromAnotherUserMovesItsChatToTheTopWithItsUnreadCount) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    auto account = signedInService(server, u"lister"_s);
    const Caller me = userCaller(server, account->user);
    const auto otherUser = testsupport::runTask(server.registerUser(u"writer"_s));
    const Caller other = userCaller(server, otherUser);
    const QString myId = account->user.userId;

    const QString first = other.createRoom(bj::object{{"name", "First"}, {"invite", bj::array{json::toValue(myId)}}});
    const QString second = other.createRoom(bj::object{{"name", "Second"}, {"invite", bj::array{json::toValue(myId)}}});
    me.join(first);
    me.join(second);
    other.send(first, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "one"}});
    other.send(second, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "two"}});

    prov::Container container({
        providers::chatServiceProvider.overrideWithValue(
            std::shared_ptr<ChatService>(account->service.get(), [](ChatService*) {})),
    });
    QWidget root;
    ThemeScope::of(&root)->setTheme(theme::lightTheme(true));
    LocalizationScope::of(&root)->setTable(l10n::tableFor(AppLanguage::en));
    root.resize(380, 640);
    auto* view = new ChatListView(container, {.windowKeys = false}, &root);
    view->resize(root.size());
    root.show();

    // The account may hold chats of its own (saved messages, the service chat); the two rooms
    // are looked at among them.
    const auto top = [&] { return listed(*view).value(0); };
    const auto place = [&](const QString& id) {
        const auto rows = listed(*view);
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].first == id) return i;
        return -1;
    };
    ASSERT_TRUE(spinUntil([&] { return place(first) >= 0 && place(second) >= 0 && place(second) < place(first); }, 30s))
        << listed(*view).size();

    // Two more messages into the first chat: it goes on top with three unread.
    other.send(first, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "three"}});
    other.send(first, u"m.room.message"_s, bj::object{{"msgtype", "m.text"}, {"body", "four"}});
    ASSERT_TRUE(spinUntil([&] { return top() == std::pair(first, 3); }, 30s))
        << top().first.toStdString() << ' ' << top().second;
    EXPECT_EQ(listed(*view).value(place(second)), std::pair(second, 1));
    // The tile shows the count.
    EXPECT_EQ(view->canvas()->rows()[0].chat->unreadCount, 3);
    delete view;
}
