#pragma once

// The highlight of a search hit in a message text and the one-line snippet that search
// results show.

#include <QString>

#include <optional>
#include <utility>

namespace message_search {

// [start, end) of the word that best matches the query from its start, or nothing.
std::optional<std::pair<int, int>> searchHighlightIn(const QString& text, const QString& query);
// The text on one line, cut to about 120 characters around the hit.
QString searchSnippet(const QString& text, const QString& query);

}  // namespace message_search
