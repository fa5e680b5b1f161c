/*
 * Gives GoogleTest readable printers for the text records, so a failed expectation shows each
 * string quoted and each record through its own toString.
 */
#pragma once

// Readable failure messages for the text records.

#include "data/text/mentions.h"
#include "data/text/text_styles.h"

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const StyleRange& r, std::ostream* os) {
    *os << r.toString().toStdString();
}
inline void PrintTo(const Mention& m, std::ostream* os) {
    *os << m.toString().toStdString();
}
inline void PrintTo(const MentionQuery& q, std::ostream* os) {
    *os << q.toString().toStdString();
}
inline void PrintTo(const MentionSpan& s, std::ostream* os) {
    *os << s.start << ".." << s.end << " " << s.mention.toString().toStdString();
}
// Prints the text quoted, then every style range inside brackets, each range followed by a space,
// so an empty style list prints as the quoted text then " []".
inline void PrintTo(const StyledText& t, std::ostream* os) {
    *os << '"' << t.text.toStdString() << "\" [";
    for (const auto& r : t.styles) *os << r.toString().toStdString() << ' ';
    *os << ']';
}
