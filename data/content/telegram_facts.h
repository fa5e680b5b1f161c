#pragma once

// The few readings of the Telegram bridge's content that the core of the chat service needs:
// ghost ids of Telegram users, the contact book's names, sponsored messages, quiet service
// lines, the bridge's functional members and the delivery reports of own messages.

#include "data/stores/telegram_contacts.h"

#include <QSet>
#include <QString>

#include <boost/json.hpp>

#include <optional>

// Whether the bridge got an own message through to the other network.
enum class TelegramDelivery { delivered, pending, failed };

namespace telegram_contacts {

// The Telegram user id of a Telegram user ghost ("@telegram=_123:domain" -> "123"); none for
// channel ghosts and every other id.
std::optional<QString> telegramUserOfGhost(const QString& userId);
// The book's name of a Telegram user, in the given login's contacts, or in any login's when
// none is given.
std::optional<QString> nameIn(const TelegramContactBook& book, const QString& telegramUser,
                              const std::optional<QString>& login);

}  // namespace telegram_contacts

namespace telegram_sponsored {

// "fi.mau.telegram.sponsored" is a map.
bool isTelegramSponsored(const boost::json::object& content);

}  // namespace telegram_sponsored

namespace telegram {

// The event a send-status report is about: m.relates_to of rel_type m.reference.
std::optional<QString> sendStatusTarget(const boost::json::object& content);
// The delivery state a send-status report gives; none for an unknown status.
std::optional<TelegramDelivery> deliveryOf(const boost::json::object& content);
// A service line of com.ravlen.tg_service of a kind that is never announced.
bool telegramQuietLine(const boost::json::object& content);
// The "service_members" of io.element.functional_members content.
QSet<QString> functionalMembers(const boost::json::object* content);
// The Telegram chat id of a portal id: "chat:<n>" gives "-<n>", "channel:<n>[:<topic>]" "-100<n>".
std::optional<QString> telegramChatIdOf(const QString& portalId);

}  // namespace telegram
