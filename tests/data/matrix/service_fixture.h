/*
 * Helpers for Matrix service tests: builders for events and room snapshots, and CoreFixture.
 * Before each test, CoreFixture saves a session into a new store, opens a client over it and
 * creates a Core, and it disposes the client afterwards. fresh swaps in a new store and client
 * within one test, and apply feeds sync JSON to the client as a local update.
 */
#pragma once

// A Matrix chat service core over a client with a stored session and no server (an address
// nothing answers on), fed with local sync updates.

#include "data/matrix/core.h"
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace servicetest {

using namespace Qt::StringLiterals;
namespace bj = boost::json;

inline const QString me = u"@me:ravlen.test"_s;

inline matrix::EventPtr event(const char* json, const QString& roomId = u"!r:ravlen.test"_s) {
    return matrix::Event::fromJson(json::parseObject(json).value(), roomId);
}

inline matrix::EventPtr stateEvent(const QString& type, const QString& stateKey, const QString& sender,
                                   bj::object content) {
    // Shared by every call in the test program, so each state event gets a distinct id: $s1, $s2
    // and on.
    static int counter = 0;
    bj::object e{{"type", json::toValue(type)},
                 {"state_key", json::toValue(stateKey)},
                 {"sender", json::toValue(sender)},
                 {"content", std::move(content)},
                 {"event_id", json::toValue(u"$s"_s + QString::number(++counter))}};
    return matrix::Event::fromJson(std::move(e), u"!r:ravlen.test"_s);
}

// A room snapshot of the given state events.
inline matrix::RoomSnapshot roomOf(const QList<matrix::EventPtr>& state, const QString& roomId = u"!r:ravlen.test"_s) {
    matrix::RoomSnapshot room;
    room.roomId = roomId;
    for (const auto& e : state) {
        // Member events are keyed by their state key and the others by type and state key. Every
        // event passed in must carry a state key, since it is dereferenced.
        if (e->type == u"m.room.member"_s) room.members.insert(*e->stateKey, e);
        else room.state.insert(matrix::StateKey{e->type, *e->stateKey}, e);
    }
    return room;
}

struct CoreFixture : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<Core> core;

    void SetUp() override {
        const QString path = dir.filePath(u"matrix.sqlite"_s);
        {
            auto store = testsupport::runTask(matrix::Store::open(path));
            testsupport::runTask(store->saveSession(
                matrix::Session{me, u"DEV"_s, u"token"_s, QUrl(u"http://127.0.0.1:1"_s), std::nullopt}));
        }
        matrix::ClientSettings settings;
        settings.storePath = path;
        settings.outboxFolder = dir.filePath(u"cache/outbox"_s);
        // Port 1 on the loopback address, where nothing answers.
        settings.homeserver = QUrl(u"http://127.0.0.1:1"_s);
        auto client = testsupport::runTask(matrix::Client::open(settings));
        core = Core::create(Core::Setup{
            client, dir.filePath(u"cache"_s), ClientInfo::current(), dir.filePath(u"cache/media"_s), nullptr, {}});
    }
    void TearDown() override {
        // Skipped when no core was created.
        if (core) testsupport::runTask(core->client->dispose());
    }

    // A new client over an empty store, for the next case of a table.
    void fresh() {
        // The old client is disposed before its core is dropped and its files are deleted. The
        // folder is then made again at the same path, so SetUp writes a new store there.
        TearDown();
        core.reset();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        SetUp();
    }

    void apply(const char* syncJson) {
        testsupport::runTask(core->client->applyLocalSync(json::parseObject(syncJson).value()));
    }
    void apply(bj::object sync) { testsupport::runTask(core->client->applyLocalSync(std::move(sync))); }
};

}  // namespace servicetest
