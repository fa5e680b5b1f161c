#pragma once

// The rights of Telegram groups, shared by the Telegram bridge data and the user's own
// groups: administrator rights, the rights every member has, and the user's own rights.

#include <boost/json/fwd.hpp>

#include <QHashFunctions>

#include <cstdint>
#include <initializer_list>
#include <optional>

// In declaration order; each travels in JSON under its key ("change_info", "post", ...).
// `deleteMessages` is the right "delete" (a C++ keyword).
enum class TelegramAdminRight {
    changeInfo,
    post,
    edit,
    deleteMessages,
    ban,
    invite,
    pin,
    stories,
    calls,
    topics,
    anonymous,
    promote
};

enum class TelegramMemberRight { send, media, stickers, polls, links, invite, pin, changeInfo, topics };

namespace telegram_rights {

const char* adminRightKey(TelegramAdminRight right);  // "change_info", "delete", ...
const char* memberRightKey(TelegramMemberRight right);

}  // namespace telegram_rights

// An immutable set of administrator rights; equal when the same rights are held.
class TelegramAdminRights {
public:
    TelegramAdminRights() = default;
    TelegramAdminRights(std::initializer_list<TelegramAdminRight> rights);

    bool has(TelegramAdminRight right) const { return (bits_ & bit(right)) != 0; }
    bool isEmpty() const { return bits_ == 0; }
    TelegramAdminRights withRight(TelegramAdminRight right, bool on) const;

    // {"key": true} for each right held, in declaration order.
    boost::json::object toJson() const;
    // Nothing for a value that is no object; a right is held only when its key is exactly true.
    [[nodiscard]] static std::optional<TelegramAdminRights> tryParse(const boost::json::value& value);

    bool operator==(const TelegramAdminRights&) const = default;
    friend size_t qHash(const TelegramAdminRights& rights, size_t seed = 0) { return qHash(rights.bits_, seed); }

private:
    static std::uint32_t bit(TelegramAdminRight right) { return 1u << static_cast<int>(right); }
    std::uint32_t bits_ = 0;
};

// An immutable set of member rights.
class TelegramMemberRights {
public:
    TelegramMemberRights() = default;
    TelegramMemberRights(std::initializer_list<TelegramMemberRight> rights);

    bool can(TelegramMemberRight right) const { return (bits_ & bit(right)) != 0; }
    TelegramMemberRights withRight(TelegramMemberRight right, bool on) const;

    bool operator==(const TelegramMemberRights&) const = default;

private:
    static std::uint32_t bit(TelegramMemberRight right) { return 1u << static_cast<int>(right); }
    std::uint32_t bits_ = 0;
};

// The user's own rights in a chat. `deleteMessages` is the right to delete messages.
struct TelegramChatRights {
    bool pin = false;
    bool invite = false;
    bool changeInfo = false;
    bool ban = false;
    bool deleteMessages = false;
    bool promote = false;
    bool topics = false;
    bool createTopics = false;
    bool send = false;
    bool media = false;
    bool polls = false;
    bool inviteLink = false;

    bool operator==(const TelegramChatRights&) const = default;
};
