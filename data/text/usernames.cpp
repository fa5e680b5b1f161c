/*
 * Normalises typed usernames, tells directory queries from other text, and checks proposed
 * usernames against the directory rules. The checks run in a fixed order and report only the first
 * rule broken.
 */
#include "data/text/usernames.h"

using namespace Qt::StringLiterals;

namespace identity {

QString normalizeUsername(const QString& text) {
    QString s = text.trimmed();
    if (s.startsWith(u'@')) s.remove(0, 1);
    return s.toLower();
}

bool isDirectoryQuery(const QString& text) {
    const QString s = text.trimmed();
    if (s.startsWith(u'@')) return true;
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

std::optional<UsernameProblem> usernameProblem(const QString& username) {
    // Underscores are checked before anything else, so "_" and "" give different answers. "_"
    // reports underscore, while "" passes every earlier test, has an empty loop, and ends as
    // tooShort. Upper-case letters fail as characters, so callers normalise first.
    if (username.startsWith(u'_') || username.endsWith(u'_') || username.contains(u"__"_s))
        return UsernameProblem::underscore;
    if (!username.isEmpty() && username[0] >= u'0' && username[0] <= u'9') return UsernameProblem::startsWithDigit;
    for (QChar c : username) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!ok) return UsernameProblem::characters;
    }
    if (username.size() < 5) return UsernameProblem::tooShort;
    if (username.size() > 32) return UsernameProblem::tooLong;
    return std::nullopt;
}

}  // namespace identity
