#pragma once

// The rules of directory usernames and which typed texts are directory queries.

#include <QString>

#include <optional>

// What is wrong with a proposed username, in the order the rules are tried.
enum class UsernameProblem { tooShort, tooLong, startsWithDigit, underscore, characters };

namespace identity {

// Trimmed, without one leading "@", lower-cased.
QString normalizeUsername(const QString& text);
// Starts with "@" or is made of digits only (after trimming).
bool isDirectoryQuery(const QString& text);
// The first problem of a username given without "@"; nothing when it is acceptable.
std::optional<UsernameProblem> usernameProblem(const QString& username);

}  // namespace identity
