#pragma once

// Invite links of the user's own groups: "https://<chat host>/j/<token>", or the app's own
// link "com.ravlen.chat://join?token=<token>".

#include <QString>
#include <optional>

namespace own_group {

// The invite link of a token on the maker's chat host. Never fails.
QString groupLinkOf(const QString& token);

// The invite token a link carries (22 letters, digits, "_" or "-"), or nothing. Never fails.
std::optional<QString> groupLinkToken(const QString& address);

}  // namespace own_group
