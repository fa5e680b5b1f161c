#include "data/model/telegram_rights.h"

#include <boost/json/value.hpp>

#include <array>

namespace telegram_rights {

const char* adminRightKey(TelegramAdminRight right) {
    static constexpr std::array<const char*, 12> keys{"change_info", "post",   "edit",      "delete",
                                                      "ban",         "invite", "pin",       "stories",
                                                      "calls",       "topics", "anonymous", "promote"};
    return keys[static_cast<std::size_t>(right)];
}

const char* memberRightKey(TelegramMemberRight right) {
    static constexpr std::array<const char*, 9> keys{"send",   "media", "stickers",    "polls", "links",
                                                     "invite", "pin",   "change_info", "topics"};
    return keys[static_cast<std::size_t>(right)];
}

}  // namespace telegram_rights

namespace {
constexpr int adminRightCount = 12;
}

TelegramAdminRights::TelegramAdminRights(std::initializer_list<TelegramAdminRight> rights) {
    for (auto r : rights) bits_ |= bit(r);
}

TelegramAdminRights TelegramAdminRights::withRight(TelegramAdminRight right, bool on) const {
    TelegramAdminRights next = *this;
    next.bits_ = on ? (bits_ | bit(right)) : (bits_ & ~bit(right));
    return next;
}

boost::json::object TelegramAdminRights::toJson() const {
    boost::json::object out;
    for (int i = 0; i < adminRightCount; ++i) {
        const auto right = static_cast<TelegramAdminRight>(i);
        if (has(right)) out[telegram_rights::adminRightKey(right)] = true;
    }
    return out;
}

std::optional<TelegramAdminRights> TelegramAdminRights::tryParse(const boost::json::value& value) {
    const auto* object = value.if_object();
    if (!object) return std::nullopt;
    TelegramAdminRights rights;
    for (int i = 0; i < adminRightCount; ++i) {
        const auto right = static_cast<TelegramAdminRight>(i);
        const auto* v = object->if_contains(telegram_rights::adminRightKey(right));
        if (v && v->is_bool() && v->get_bool()) rights = rights.withRight(right, true);
    }
    return rights;
}

TelegramMemberRights::TelegramMemberRights(std::initializer_list<TelegramMemberRight> rights) {
    for (auto r : rights) bits_ |= bit(r);
}

TelegramMemberRights TelegramMemberRights::withRight(TelegramMemberRight right, bool on) const {
    TelegramMemberRights next = *this;
    next.bits_ = on ? (bits_ | bit(right)) : (bits_ & ~bit(right));
    return next;
}
