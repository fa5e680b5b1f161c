#pragma once

#include "data/model/chat_enums.h"

#include <QList>
#include <QString>
#include <boost/json/fwd.hpp>
#include <optional>
#include <utility>

// One row of the fixed bridge table. Ids are built from the deployment's server domain.
struct Bridge {
    ChatNetwork network;
    QString title;
    QString botUser;
    QString stateKey;    // state key of the bridge's m.bridge event in each portal
    QString protocolId;  // protocol.id of that event
    QString ghostPrefix;
    QString ghostPattern;  // unanchored; matched against the whole middle of a ghost id

    QString ghostOf(const QString& remoteId) const;
    bool isGhost(const QString& userId) const;
};

// The facts of a room that a bridge is trusted to own.
struct BridgeRoom {
    ChatNetwork network;
    QString portalId;                 // empty when the bridge gave none
    std::optional<QString> receiver;  // the user's remote account this portal belongs to
    bool isDm = false;

    bool operator==(const BridgeRoom&) const = default;

    const Bridge& bridge() const;
    std::optional<QString> dmPartner() const;
    std::optional<std::pair<qint64, qint64>> forumKey() const;  // (channel id, topic id)
    std::optional<qint64> topicId() const;
    bool isSaved() const;
    std::optional<QString> ownGhost() const;
};

enum class BridgeLoginState { connected, connecting, offline, phoneOffline, confirm, ended, error };

struct BridgeLogin {
    QString id;  // never empty
    QString name;
    QString phone;
    QString username;
    std::optional<QString> avatar;  // mxc:// only
    BridgeLoginState state = BridgeLoginState::connecting;

    bool operator==(const BridgeLogin&) const = default;
};

struct BridgeStatus {
    bool connected = false;  // the bridge knows the user
    bool doublePuppet = false;
    std::optional<BridgeLogin> primary;
    QList<BridgeLogin> others;
    bool canExport = false;

    bool operator==(const BridgeStatus&) const = default;

    static BridgeStatus notConnected() { return {}; }
    QList<BridgeLogin> logins() const;
    std::optional<BridgeLogin> loginOf(const std::optional<QString>& loginId) const;
    std::optional<BridgeLogin> loginFor(const std::optional<QString>& loginId) const;
};

namespace bridges {

// The three rows in search order: Telegram, WhatsApp, Instagram.
const QList<Bridge>& table();
const Bridge* bridgeOf(ChatNetwork network);
const Bridge* bridgeOfBot(const QString& userId);
const Bridge* bridgeOfGhost(const QString& userId);
bool isBridgeGhost(const QString& userId);

// A room counts as bridged only when the bridge bot both created it and wrote its m.bridge state.
std::optional<BridgeRoom> trustedBridgeRoom(const Bridge& bridge, const boost::json::object* bridgeContent,
                                            const QString& bridgeSender, const QString& roomCreator);

std::pair<std::optional<BridgeLogin>, QList<BridgeLogin>>
orderedLogins(const QList<std::optional<BridgeLogin>>& logins);
BridgeLoginState bridgeLoginState(const std::optional<QString>& stateEvent, const std::optional<QString>& errorCode);

// The server part WhatsApp uses for phone-number accounts.
inline constexpr auto whatsappPhoneServer = "s.whatsapp.net";

}  // namespace bridges
