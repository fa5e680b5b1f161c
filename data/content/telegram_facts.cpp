/*
 * Reads Telegram bridge facts out of ghost user ids, portal ids and event content. Each function
 * is a pure lookup with no shared state. When the input lacks the expected shape, each returns
 * none, false or an empty set. telegramUserOfGhost yields the user id that nameIn looks up in the
 * contact book; the other functions each read one content key through the json helpers.
 */
#include "data/content/telegram_facts.h"

#include "data/model/bridges.h"
#include "platform/json/json.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace telegram_contacts {

std::optional<QString> telegramUserOfGhost(const QString& userId) {
    const Bridge* bridge = bridges::bridgeOf(ChatNetwork::telegram);
    if (!bridge || !bridge->isGhost(userId)) return std::nullopt;
    // The user id lies between the bridge's ghost prefix and the last colon. For the header's
    // example "@telegram=_123:domain" with the 11-character prefix "@telegram=_", the colon is at
    // 14 and mid(11, 3) gives "123".
    const qsizetype colon = userId.lastIndexOf(u':');
    const QString middle = userId.mid(bridge->ghostPrefix.size(), colon - bridge->ghostPrefix.size());
    // Channels speak through ghosts too; only users have contact-book names.
    if (middle.isEmpty() || middle.startsWith(u"channel-"_s)) return std::nullopt;
    return middle;
}

std::optional<QString> nameIn(const TelegramContactBook& book, const QString& telegramUser,
                              const std::optional<QString>& login) {
    // With a login, only that account's contacts count. An unknown account or a blank name gives
    // none, without falling back to other logins.
    if (login) {
        const auto account = book.accounts.constFind(*login);
        if (account == book.accounts.constEnd()) return std::nullopt;
        const auto name = account->constFind(telegramUser);
        if (name == account->constEnd() || name->trimmed().isEmpty()) return std::nullopt;
        return name->trimmed();
    }
    // Without a login, accounts are tried in the container's iteration order, and the first
    // non-blank name wins. Names come back trimmed.
    for (const auto& contacts : book.accounts) {
        const auto name = contacts.constFind(telegramUser);
        if (name != contacts.constEnd() && !name->trimmed().isEmpty()) return name->trimmed();
    }
    return std::nullopt;
}

}  // namespace telegram_contacts

namespace telegram_sponsored {

bool isTelegramSponsored(const boost::json::object& content) {
    // Only whether an object sits under the key matters; none of its fields are read.
    return json::readObject(content, "fi.mau.telegram.sponsored") != nullptr;
}

}  // namespace telegram_sponsored

namespace telegram {

std::optional<QString> telegramChatIdOf(const QString& portalId) {
    // Digit runs are capped at 20. "chat:42" gives "-42", and "channel:1234:5" gives "-1001234",
    // because the optional topic suffix is matched but dropped.
    static const QRegularExpression chat(u"^chat:(\\d{1,20})$"_s);
    static const QRegularExpression channel(u"^channel:(\\d{1,20})(:-?\\d+)?$"_s);
    if (auto m = chat.match(portalId); m.hasMatch()) return u"-"_s + m.captured(1);
    if (auto m = channel.match(portalId); m.hasMatch()) return u"-100"_s + m.captured(1);
    return std::nullopt;
}

std::optional<QString> sendStatusTarget(const boost::json::object& content) {
    const auto* relation = json::readObject(content, "m.relates_to");
    // Only an m.reference relation names the reported event; any other rel_type, or no relation,
    // gives none.
    if (!relation || json::readString(*relation, "rel_type").value != u"m.reference"_s) return std::nullopt;
    auto target = json::readString(*relation, "event_id").value;
    // An empty event id is treated like a missing one.
    if (!target || target->isEmpty()) return std::nullopt;
    return target;
}

std::optional<TelegramDelivery> deliveryOf(const boost::json::object& content) {
    // Statuses are matched exactly and case-sensitively. Both failure kinds collapse into failed,
    // and any other string gives none.
    const auto status = json::readString(content, "status").value;
    if (!status) return std::nullopt;
    if (*status == u"SUCCESS"_s) return TelegramDelivery::delivered;
    if (*status == u"PENDING"_s) return TelegramDelivery::pending;
    if (*status == u"FAIL_RETRIABLE"_s || *status == u"FAIL_PERMANENT"_s) return TelegramDelivery::failed;
    return std::nullopt;
}

bool telegramQuietLine(const boost::json::object& content) {
    static const QSet<QString> quiet = {
        u"joined"_s,        u"joined_by_link"_s, u"joined_by_request"_s,
        u"added"_s,         u"left"_s,           u"removed"_s,
        u"title"_s,         u"photo"_s,          u"photo_removed"_s,
        u"pinned"_s,        u"created"_s,        u"migrated"_s,
        u"topic_created"_s, u"topic_edited"_s,   u"ttl"_s,
        u"boost"_s,
    };
    // Content without the service object, or with a kind outside the set, is not quiet.
    const auto* service = json::readObject(content, "com.ravlen.tg_service");
    if (!service) return false;
    const auto kind = json::readString(*service, "kind").value;
    return kind && quiet.contains(*kind);
}

QSet<QString> functionalMembers(const boost::json::object* content) {
    QSet<QString> members;
    // Null content gives an empty set. Non-string items are skipped, and repeated ids collapse
    // into one entry.
    if (!content) return members;
    const auto* list = json::readArray(*content, "service_members");
    if (!list) return members;
    for (const auto& item : *list)
        if (item.is_string()) members.insert(json::toQString(item.get_string()));
    return members;
}

}  // namespace telegram
