#pragma once

#include "platform/async/stream.h"
#include "platform/matrix/event.h"
#include "platform/matrix/sync_update.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace matrix {

class Client;

// One user's presence as last heard, from a sync or the server's answer.
struct PresenceRecord {
    QString userId;
    QString presence;                      // "online", "unavailable", "offline"
    std::optional<qint64> lastActiveAtMs;  // ms since the epoch, from last_active_ago when heard
    bool currentlyActive = false;
    QString statusMsg;

    bool isOnline() const { return presence == u"online"; }
    bool operator==(const PresenceRecord&) const = default;
};
// Reads m.presence content (or a /presence answer) heard at `nowMs`; none without "presence".
std::optional<PresenceRecord> presenceFromContent(const QString& userId, const bj::object& content, qint64 nowMs);

// The presence of one client's contacts: records from every sync, a stream of changes, a read
// from the server and the own presence. Follows the client weakly.
class PresenceTracker {
public:
    explicit PresenceTracker(std::shared_ptr<Client> client);
    ~PresenceTracker();

    std::optional<PresenceRecord> current(const QString& userId) const;
    async::Stream<PresenceRecord> changes() const;  // each record that differs from the one kept

    // Asks the server; the answer is kept (and announced when it changed). Failures pass.
    [[nodiscard]] QCoro::Task<PresenceRecord> fetch(QString userId);
    // Sets the own presence at the server ("online", "unavailable", "offline").
    [[nodiscard]] QCoro::Task<void> setOwn(QString presence, std::optional<QString> statusMsg = std::nullopt);

    // Records from one update (what a sync would do); for tests and local updates.
    void take(const SyncUpdate& update);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The presence every later sync of the client reports ("" = the server's default, online).
void setSyncPresence(Client& client, const QString& presence);

}  // namespace matrix
