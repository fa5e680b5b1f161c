/*
 * Builds the fixed table of bridge rows (Telegram, WhatsApp, Instagram) from the deployment's
 * server domain, and answers questions about bridged users, rooms and logins from it. Each row
 * derives its bot id, state key and ghost prefix from the domain. isGhost then recognises ghost
 * user ids by prefix, domain suffix and an anchored pattern. BridgeRoom reads a portal id into a
 * DM partner ghost or a forum (channel, topic) key, and trustedBridgeRoom builds one only from
 * m.bridge content sent by the bot that created the room. The login helpers order a bridge's
 * logins and map its reported state.
 */
#include "data/model/bridges.h"

#include "data/model/deployment.h"
#include "platform/json/json.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Read on every call, so ghost ids follow the domain currently installed; with domain D the suffix
// is ":D".
QString domainSuffix() {
    return u':' + deployment::current().serverDomain;
}

// True only for a non-empty run of ASCII digits; signs, spaces and other Unicode digits are
// refused.
bool asciiDigits(QStringView s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The rows depend on the domain, which is installed at start-up; rebuilt when it changes.
struct Table {
    // The domain the rows were built from; compared on each access to detect a change.
    QString domain;
    QList<Bridge> rows;
};

// Returns the one shared table, building it on first use and rebuilding it whenever the server
// domain differs from the one it was built for.
Table& cachedTable() {
    static Table table;
    const QString& domain = deployment::current().serverDomain;
    if (table.rows.isEmpty() || table.domain != domain) {
        table.domain = domain;
        // With local "telegram" and domain D a row gets bot "@telegram=bot:D", state key
        // "D/telegram" and ghost prefix "@telegram=_". The protocol id is passed separately
        // because it can differ from local, as "instagramgo" shows.
        const auto row = [&](ChatNetwork n, QString title, QString local, QString protocol, QString pattern) {
            return Bridge{n,
                          std::move(title),
                          u'@' + local + u"=bot:"_s + domain,
                          domain + u'/' + local,
                          std::move(protocol),
                          u'@' + local + u"=_"_s,
                          std::move(pattern)};
        };
        // Row order is the search order for bridgeOf, bridgeOfBot and bridgeOfGhost: the first
        // matching row wins.
        table.rows = {
            row(ChatNetwork::telegram, u"Telegram"_s, u"telegram"_s, u"telegram"_s, u"(channel-)?[0-9]+"_s),
            row(ChatNetwork::whatsapp, u"WhatsApp"_s, u"whatsapp"_s, u"whatsapp"_s, u"(lid-|bot-)?[0-9]+"_s),
            row(ChatNetwork::instagram, u"Instagram"_s, u"instagram"_s, u"instagramgo"_s, u"[0-9]+"_s),
        };
    }
    return table;
}

}  // namespace

// For example, the WhatsApp row with remote id "lid-123" gives "@whatsapp=_lid-123" followed by
// ':' and the domain.
QString Bridge::ghostOf(const QString& remoteId) const {
    return ghostPrefix + remoteId + domainSuffix();
}

// Accepts an id only if it has this row's ghost prefix, ends in the current domain suffix, and the
// part between them matches ghostPattern in full.
bool Bridge::isGhost(const QString& userId) const {
    const QString suffix = domainSuffix();
    if (!userId.startsWith(ghostPrefix) || !userId.endsWith(suffix)) return false;
    // Guards the case where prefix and suffix overlap inside a short id, which would make the
    // middle length negative.
    if (userId.size() < ghostPrefix.size() + suffix.size()) return false;
    const QStringView middle =
        QStringView(userId).mid(ghostPrefix.size(), userId.size() - ghostPrefix.size() - suffix.size());
    // Compiled once per pattern: this runs for every member of every room in a list pass.
    static QHash<QString, QRegularExpression> compiled;
    // Shared by every row and keyed by pattern text, so it holds one compiled expression per
    // distinct pattern.
    auto it = compiled.find(ghostPattern);
    if (it == compiled.end())
        it = compiled.insert(ghostPattern, QRegularExpression(u"\\A(?:"_s + ghostPattern + u")\\z"_s));
    return it->match(middle.toString()).hasMatch();
}

// The network must have a table row, so this is only for the three bridged networks, not ravlen.
const Bridge& BridgeRoom::bridge() const {
    return *bridges::bridgeOf(network);
}

// Derives the ghost of the other side of a one-to-one portal from the portal id alone; other
// portal forms and Instagram give nothing.
std::optional<QString> BridgeRoom::dmPartner() const {
    switch (network) {
    case ChatNetwork::telegram: {
        // Telegram: "user:42" gives the ghost for "42"; the remainder must be non-empty and
        // convert to a 64-bit integer.
        if (!portalId.startsWith(u"user:"_s)) return std::nullopt;
        const QString rest = portalId.mid(5);
        bool ok = false;
        rest.toLongLong(&ok);
        if (rest.isEmpty() || !ok) return std::nullopt;
        return bridge().ghostOf(rest);
    }
    case ChatNetwork::whatsapp: {
        // WhatsApp: the id is local@server with a non-empty, digit-only local part. "123@lid"
        // gives the ghost for "lid-123", "123@" plus whatsappPhoneServer gives the ghost for
        // "123", and any other server gives nothing.
        const qsizetype at = portalId.indexOf(u'@');
        if (at < 1) return std::nullopt;
        const QStringView local = QStringView(portalId).left(at);
        const QStringView server = QStringView(portalId).mid(at + 1);
        if (!asciiDigits(local)) return std::nullopt;
        if (server == u"lid") return bridge().ghostOf(u"lid-"_s + local);
        if (server == QLatin1StringView(bridges::whatsappPhoneServer)) return bridge().ghostOf(local.toString());
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Telegram channel portals only: "channel:123" gives (123, 0) and "channel:123:-5" gives (123,
// -5); user and other portals give nothing.
std::optional<std::pair<qint64, qint64>> BridgeRoom::forumKey() const {
    if (network != ChatNetwork::telegram) return std::nullopt;
    static const QRegularExpression channelPortal(u"\\Achannel:([0-9]+)(?::(-?[0-9]+))?\\z"_s);
    const auto match = channelPortal.match(portalId);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 channel = match.captured(1).toLongLong(&ok);
    if (!ok) return std::nullopt;  // a channel number past 64 bits is no forum
    qint64 topic = 0;
    if (match.hasCaptured(2)) {
        // A topic past 64 bits reads as topic 0 rather than failing the whole key.
        topic = match.captured(2).toLongLong(&ok);
        if (!ok) topic = 0;
    }
    return std::pair{channel, topic};
}

// Nothing exactly when forumKey gives nothing; a channel without a topic gives 0.
std::optional<qint64> BridgeRoom::topicId() const {
    if (const auto key = forumKey()) return key->second;
    return std::nullopt;
}

// A Telegram portal "user:<receiver>" is the chat of the user's own account with itself; this
// needs a receiver.
bool BridgeRoom::isSaved() const {
    return network == ChatNetwork::telegram && receiver && portalId == u"user:"_s + *receiver;
}

// The ghost for the user's own remote account, built from the receiver; nothing without one.
std::optional<QString> BridgeRoom::ownGhost() const {
    if (!receiver) return std::nullopt;
    return bridge().ghostOf(*receiver);
}

// Primary first, then the others in stored order.
QList<BridgeLogin> BridgeStatus::logins() const {
    QList<BridgeLogin> all;
    if (primary) all.append(*primary);
    all.append(others);
    return all;
}

// Exact match on id across primary and others; nothing for no id or no match.
std::optional<BridgeLogin> BridgeStatus::loginOf(const std::optional<QString>& loginId) const {
    if (!loginId) return std::nullopt;
    for (const auto& login : logins())
        if (login.id == *loginId) return login;
    return std::nullopt;
}

// Falls back to the primary only when it is the sole login, so with one login any id, or none,
// resolves to it. With several logins an unknown id gives nothing.
std::optional<BridgeLogin> BridgeStatus::loginFor(const std::optional<QString>& loginId) const {
    if (auto found = loginOf(loginId)) return found;
    if (others.isEmpty()) return primary;
    return std::nullopt;
}

namespace bridges {

const QList<Bridge>& table() {
    return cachedTable().rows;
}

const Bridge* bridgeOf(ChatNetwork network) {
    for (const auto& row : table())
        if (row.network == network) return &row;
    return nullptr;
}

const Bridge* bridgeOfBot(const QString& userId) {
    for (const auto& row : table())
        if (row.botUser == userId) return &row;
    return nullptr;
}

const Bridge* bridgeOfGhost(const QString& userId) {
    for (const auto& row : table())
        if (row.isGhost(userId)) return &row;
    return nullptr;
}

bool isBridgeGhost(const QString& userId) {
    return bridgeOfGhost(userId) != nullptr;
}

// Rejects the room unless the bot both sent the m.bridge state and created the room, and the
// content's protocol.id is this bridge's; a missing protocol object also rejects it.
std::optional<BridgeRoom> trustedBridgeRoom(const Bridge& bridge, const boost::json::object* content,
                                            const QString& bridgeSender, const QString& roomCreator) {
    if (bridgeSender != bridge.botUser || roomCreator != bridge.botUser) return std::nullopt;
    if (!content) return std::nullopt;
    const auto* protocol = json::readObject(*content, "protocol");
    if (!protocol || json::readString(*protocol, "id").value != bridge.protocolId) return std::nullopt;
    BridgeRoom room{bridge.network, {}, std::nullopt, false};
    if (const auto* channel = json::readObject(*content, "channel")) {
        // A missing channel object or id leaves the portal id empty; an empty receiver string
        // counts as none.
        room.portalId = json::readString(*channel, "id").valueOr({});
        if (auto receiver = json::readString(*channel, "fi.mau.receiver"); receiver.ok() && !receiver.value->isEmpty())
            room.receiver = receiver.value;
    }
    // Only the exact value "dm" marks a DM.
    room.isDm = json::readString(*content, "com.beeper.room_type").value == u"dm"_s;
    return room;
}

std::pair<std::optional<BridgeLogin>, QList<BridgeLogin>>
orderedLogins(const QList<std::optional<BridgeLogin>>& logins) {
    // Missing entries are dropped and the rest are sorted by id in UTF-16 code-unit order;
    // stable_sort keeps equal ids in input order. Ids "b", "A", "a" come out "A", "a", "b", and
    // "A" becomes primary.
    QList<BridgeLogin> present;
    for (const auto& login : logins)
        if (login) present.append(*login);
    // Code unit order, as the bridge's ids are compared.
    std::stable_sort(present.begin(), present.end(),
                     [](const BridgeLogin& a, const BridgeLogin& b) { return QStringView(a.id).compare(b.id) < 0; });
    // No logins: no primary and an empty list.
    if (present.isEmpty()) return {std::nullopt, {}};
    const BridgeLogin first = present.takeFirst();
    return {first, present};
}

// A known error code decides first, so "wa-phone-offline" wins over CONNECTED. Unknown codes fall
// through to the state event, and an unknown or missing state reads as connecting.
BridgeLoginState bridgeLoginState(const std::optional<QString>& stateEvent, const std::optional<QString>& errorCode) {
    if (errorCode) {
        const QString& e = *errorCode;
        if (e == u"wa-phone-offline") return BridgeLoginState::phoneOffline;
        if (e == u"ig-challenge-required" || e == u"fb-checkpoint-required" || e == u"ig-consent-required")
            return BridgeLoginState::confirm;
        if (e == u"ig-account-suspended" || e == u"meta-not-logged-in" || e == u"meta-redirected-to-login" ||
            e == u"meta-cookie-removed")
            return BridgeLoginState::ended;
    }
    if (stateEvent) {
        const QString& s = *stateEvent;
        if (s == u"CONNECTED" || s == u"BACKFILLING") return BridgeLoginState::connected;
        if (s == u"TRANSIENT_DISCONNECT" || s == u"BRIDGE_UNREACHABLE") return BridgeLoginState::offline;
        if (s == u"BAD_CREDENTIALS" || s == u"LOGGED_OUT") return BridgeLoginState::ended;
        if (s == u"UNKNOWN_ERROR") return BridgeLoginState::error;
    }
    return BridgeLoginState::connecting;
}

}  // namespace bridges
