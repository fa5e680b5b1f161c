/*
 * Registers a fresh user on the test homeserver, opens a Matrix client whose SQLite store and
 * outbox sit in a temporary directory owned by the returned account, and logs that client in with
 * the user's password, blocking on each step in turn.
 */
#pragma once

#include "platform/matrix/client.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// One fresh user of the test homeserver, signed in on a client with its own store.
struct SignedInAccount {
    // Declared first so it is destroyed last, after the account has released its client.
    QTemporaryDir dir;
    TestUser user;
    std::shared_ptr<matrix::Client> client;
};

inline std::unique_ptr<SignedInAccount> signIn(const Homeserver& server, const QString& prefix) {
    using namespace std::chrono_literals;
    auto account = std::make_unique<SignedInAccount>();
    account->user = runTask(server.registerUser(prefix));
    matrix::ClientSettings settings;
    settings.storePath = account->dir.filePath(QStringLiteral("matrix.sqlite"));
    settings.outboxFolder = account->dir.filePath(QStringLiteral("outbox"));
    settings.homeserver = server.url();
    settings.sync.minInterval = 50ms;
    settings.sync.pollTimeout = 2000ms;
    account->client = runTask(matrix::Client::open(settings));
    runTask(account->client->loginWithPassword(account->user.userId, account->user.password, QStringLiteral("test")),
            20s);
    return account;
}

}  // namespace testsupport
