#include "platform/desktop/desktop_entry.h"

using namespace Qt::StringLiterals;

namespace desktop_entry {

namespace {

// Inside a double-quoted Exec argument these four take a backslash.
QString quotedArgument(const QString& argument) {
    QString out = u"\""_s;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
        out += c;
    }
    return out + u'"';
}

// The key-file level: a backslash is written twice; a percent sign would start a field code.
QString keyFileValue(const QString& exec) {
    QString out;
    for (const QChar c : exec) {
        if (c == u'\\') out += u"\\\\"_s;
        else if (c == u'%') out += u"%%"_s;
        else out += c;
    }
    return out;
}

}  // namespace

std::optional<QString> execValue(const QString& programPath, const QString& rest) {
    if (programPath.isEmpty()) return std::nullopt;
    for (const QChar c : programPath)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    return keyFileValue(quotedArgument(programPath)) + u' ' + rest;
}

}  // namespace desktop_entry
