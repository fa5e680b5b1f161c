/*
 * A gtest fixture for tests that talk to a LoopbackHttpServer through a real Client. openSignedIn
 * first opens the store file directly and writes a session for @me:x (device DEV, token tokA), the
 * sync filter built from the same settings, and any extra writes from the caller. It then opens
 * the Client on that file and applies a local update that creates !a:x. Answers should be scripted
 * with server.on before openSignedIn. TearDown disposes the client.
 */
#pragma once

#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store.h"
#include "platform/matrix/sync_loop.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace matrixtest {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace bj = boost::json;

// The own user id, used for the stored session and in the filter key.
inline const QString me = u"@me:x"_s;
inline const QString knownRoom = u"!a:x"_s;

// For example, clientPath("presence/@b:x/status") gives "/_matrix/client/v3/presence/@b:x/status".
inline QString clientPath(const QString& rest) {
    return u"/_matrix/client/v3/"_s + rest;
}
// The path of an m.room.message send to !a:x with the given transaction id.
inline QString sendPath(const QString& txn) {
    return clientPath(u"rooms/!a:x/send/m.room.message/"_s + txn);
}

inline testsupport::ScriptedAnswer jsonAnswer(const char* body, int status = 200) {
    return testsupport::ScriptedAnswer::json(QByteArray(body), status);
}

// The device id DEV2 differs from the DEV stored by openSignedIn.
inline bj::object loginAnswer(const QString& userId, const QString& token) {
    return bj::object{
        {"user_id", json::toValue(userId)}, {"access_token", json::toValue(token)}, {"device_id", "DEV2"}};
}

// A client of the loopback server, signed in as @me:x with its sync filter stored (so no filter
// request) and one room it knows. `prefix` gives each case of a table its own store.
struct LoopbackClientFixture : ::testing::Test {
    testsupport::LoopbackHttpServer server;
    QTemporaryDir dir;
    // Put in front of each file name, so cases of a table do not share a store or outbox.
    QString prefix;
    QString folder;  // of the stores: dir when empty
    std::shared_ptr<matrix::Client> client;

    // Builds the settings from folder, prefix and the server URL, with sync timings of 20 ms, 200
    // ms and 100 ms.
    matrix::ClientSettings settings() const {
        matrix::ClientSettings s;
        const QDir in(folder.isEmpty() ? dir.path() : folder);
        s.storePath = in.filePath(prefix + u"matrix.sqlite"_s);
        s.outboxFolder = in.filePath(prefix + u"outbox"_s);
        s.homeserver = server.url();
        s.sync.minInterval = 20ms;
        s.sync.pollTimeout = 200ms;
        s.sync.maxBackoff = 100ms;
        return s;
    }

    // The inner block writes through its own Store handle, which goes out of scope before
    // Client::open opens the same path. more runs inside the same write, after the filter.
    void openSignedIn(const std::function<void(matrix::StoreWriter&)>& more = {}) {
        {
            auto store = testsupport::runTask(matrix::Store::open(settings().storePath));
            testsupport::runTask(store->saveSession(matrix::Session{me, u"DEV"_s, u"tokA"_s, server.url()}));
            // Stored as {"id": "f1", "filter": …} under "filter:@me:x". It is built from the same
            // sync settings the client gets.
            const bj::value filter = bj::object{{"id", "f1"}, {"filter", matrix::syncFilter(settings().sync)}};
            auto keep = [filter, more](matrix::StoreWriter& w) {
                w.setValue(u"filter:"_s + me, filter);
                if (more) more(w);
            };
            testsupport::runTask(store->write(keep));
        }
        client = testsupport::runTask(matrix::Client::open(settings()));
        // A local update with one m.room.create state event, so !a:x is known.
        testsupport::runTask(client->applyLocalSync(json::parseObject(R"({"rooms": {"join": {"!a:x": {
            "state": {"events": [{"type": "m.room.create", "state_key": "", "sender": "@me:x", "event_id": "$c1",
                                  "content": {}}]}}}}})")
                                                        .value()));
    }

    // Does nothing once client is reset, so a test may close the client itself and TearDown can
    // still call this.
    void closeClient() {
        if (client) testsupport::runTask(client->dispose());
        client.reset();
    }

    void TearDown() override { closeClient(); }
};

}  // namespace matrixtest
