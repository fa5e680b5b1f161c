// One chat-list pass over 5,000 joined rooms after a sync that changed one room (budget: 2 ms).
// The rooms are built once through the client; each iteration applies a one-room local sync
// (not timed) and times the pass that follows it.
#include "data/matrix/chat_list.h"
#include "data/matrix/core.h"
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace bj = boost::json;
using namespace Qt::StringLiterals;

namespace {

// The same user is written into every room's join and into the stored session, so the client
// counts each room as joined by its own user.
const QString ownUser = u"@me:bench.test"_s;

// Only event 0 carries room state (both joins and the name); later calls add one timeline message
// and an unread count of event % 3 (event 4 gives 1). The event id combines room and event, so
// each call is a new message.
bj::object roomUpdate(int r, int event) {
    const QString other = u"@u%1:bench.test"_s.arg(r);
    bj::array state{
        bj::object{{"type", "m.room.member"},
                   {"state_key", json::toValue(ownUser)},
                   {"sender", json::toValue(ownUser)},
                   {"event_id", json::toValue(u"$me%1"_s.arg(r))},
                   {"content", {{"membership", "join"}}}},
        bj::object{{"type", "m.room.member"},
                   {"state_key", json::toValue(other)},
                   {"sender", json::toValue(other)},
                   {"event_id", json::toValue(u"$o%1"_s.arg(r))},
                   {"content", {{"membership", "join"}, {"displayname", "Someone"}}}},
        bj::object{{"type", "m.room.name"},
                   {"state_key", ""},
                   {"sender", json::toValue(other)},
                   {"event_id", json::toValue(u"$n%1"_s.arg(r))},
                   {"content", {{"name", json::toValue(u"Room %1"_s.arg(r))}}}},
    };
    bj::array timeline{bj::object{{"type", "m.room.message"},
                                  {"sender", json::toValue(other)},
                                  {"event_id", json::toValue(u"$e%1_%2"_s.arg(r).arg(event))},
                                  {"origin_server_ts", 1700000000000 + event},
                                  {"content", {{"msgtype", "m.text"}, {"body", "hello there"}}}}};
    bj::object room{{"timeline", {{"events", std::move(timeline)}}},
                    {"unread_notifications", {{"notification_count", event % 3}}},
                    {"summary", {{"m.joined_member_count", 2}}}};
    if (event == 0) room["state"] = bj::object{{"events", std::move(state)}};
    return room;
}

// Builds a sync over the half-open range [from, to); for example, syncOf(7, 8, e) changes room 7
// alone.
bj::object syncOf(int from, int to, int event) {
    bj::object join;
    for (int r = from; r < to; ++r) join[json::fromQString(u"!room%1:bench.test"_s.arg(r))] = roomUpdate(r, event);
    return bj::object{{"rooms", {{"join", std::move(join)}}}};
}

void BM_ChatListPassAfterOneRoomChanged(benchmark::State& state) {
    const int rooms = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"matrix.sqlite"_s);
    {
        auto store = testsupport::runTask(matrix::Store::open(path));
        testsupport::runTask(store->saveSession(
            matrix::Session{ownUser, u"DEV"_s, u"token"_s, QUrl(u"http://127.0.0.1:1"_s), std::nullopt}));
    }
    matrix::ClientSettings settings;
    settings.storePath = path;
    settings.outboxFolder = dir.filePath(u"outbox"_s);
    settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
    // Long time limits cover opening the client and the first sync that creates all 5,000 rooms.
    auto client = testsupport::runTask(matrix::Client::open(settings), std::chrono::seconds(120));
    testsupport::runTask(client->applyLocalSync(syncOf(0, rooms, 0)), std::chrono::seconds(300));
    auto core = Core::create(Core::Setup{
        client, dir.filePath(u"cache"_s), ClientInfo::current(), dir.filePath(u"cache/media"_s), nullptr, {}});
    auto list = std::make_shared<ChatList>(core);
    // An untimed first pass, so every timed pass follows an earlier one, as on a running list.
    list->chatsNow();
    // Starts at 1 so the per-iteration syncs never resend room state.
    int event = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Cycles through the rooms: event 1 changes room 1, and event 5000 changes room 0.
        const int r = event % rooms;
        testsupport::runTask(client->applyLocalSync(syncOf(r, r + 1, event++)));
        state.ResumeTiming();
        auto pass = list->chatsNow();
        benchmark::DoNotOptimize(pass);
    }
    // Disposed while the temporary folder still exists.
    testsupport::runTask(client->dispose());
}

}  // namespace

BENCHMARK(BM_ChatListPassAfterOneRoomChanged)->Unit(benchmark::kMicrosecond)->Arg(5000);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
