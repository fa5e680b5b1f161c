/*
 * Finds a search hit in a message for highlighting and cuts a one-line snippet around it.
 * searchHighlightIn scores each word start by how many query characters match there, ignoring
 * case, and widens the best score to its whole word; searchSnippet places its window by that
 * start.
 */
#include "data/text/message_search.h"

#include <algorithm>

namespace message_search {
namespace {

// Separators are space, line feed and ASCII punctuation; tabs and non-ASCII characters count as
// word characters.
bool isSeparator(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\n' || (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) ||
           (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

}  // namespace

std::optional<std::pair<int, int>> searchHighlightIn(const QString& text, const QString& query) {
    const QString q = query.trimmed();
    if (q.isEmpty() || text.isEmpty()) return std::nullopt;
    int best = -1;
    int bestLength = 0;
    for (int start = 0; start < text.size(); ++start) {
        // Only word starts are tried: offset 0 or just after a separator.
        if (start > 0 && !isSeparator(text[start - 1])) continue;
        int n = 0;
        while (n < q.size() && start + n < text.size() && text[start + n].toLower() == q[n].toLower()) ++n;
        // Strictly greater, so ties go to the earliest start. Example: query "cat" in "cab cat"
        // scores 2 at 0 and 3 at 4, so [4, 7) wins.
        if (n > bestLength) {
            best = start;
            bestLength = n;
        }
    }
    // Still -1 when no word start matches even the first query character.
    if (best < 0) return std::nullopt;
    int end = best + bestLength;
    while (end < text.size() && !isSeparator(text[end])) ++end;
    return std::make_pair(best, end);
}

QString searchSnippet(const QString& text, const QString& query) {
    QString line = text;
    line.replace(u'\n', u' ');
    if (line.size() <= 120) return line;
    const auto range = searchHighlightIn(line, query);
    const int match = range ? range->first : 0;
    const int start = match > 12 ? match - 12 : 0;
    // With the hit at 50, start is 38 and end 170, a 132-unit window; with the hit at 12 or
    // earlier the window runs from 0 to 2 * match + 108.
    const int end = std::min<int>(line.size(), 2 * match - start + 108);
    QString snippet = line.mid(start, end - start);
    if (start > 0) snippet.prepend(QChar(0x2026));
    return snippet;
}

}  // namespace message_search
