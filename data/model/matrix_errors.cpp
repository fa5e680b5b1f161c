/*
 * Maps Matrix error codes to failure kinds and turns typed or received text into cache keys,
 * saveable file names and user ids. safeFileName strips the path and replaces forbidden
 * characters, then hands the result to fitted, which shortens it to a byte limit while keeping one
 * or two trailing suffixes found by extensionStart and suffixStart. The functions keep no state
 * and may be called in any order.
 */
#include "data/model/matrix_errors.h"

#include <QList>
#include <QStringView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace matrix_errors {
namespace {

// The limit counts UTF-8 bytes, not QChars, so 100 Cyrillic letters (two bytes each) already fill
// it.
constexpr qsizetype maxFileNameBytes = 200;

qsizetype utf8Length(QStringView text) {
    qsizetype bytes = 0;
    // Counts per code point, so a surrogate pair counts as one 4-byte character rather than two
    // units.
    for (char32_t c : text.toUcs4()) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    return bytes;
}

bool isExtensionChar(QChar c) {
    return c.isLetter() || c.category() == QChar::Number_DecimalDigit;
}

// Start of a ".xxx" suffix of 1 to 8 letters or digits ending at `end`, or -1.
qsizetype suffixStart(const QString& name, qsizetype end) {
    qsizetype i = end;
    while (i > 0 && end - i < 8 && isExtensionChar(name[i - 1])) --i;
    // For "a.tar.gz" with end 8, the run stops at index 6 and the dot at 5 is returned; an empty
    // run, a run reaching the start, or no dot before it gives -1.
    if (i == end || i == 0 || name[i - 1] != u'.') return -1;
    return i - 1;
}

// The start of the extension: one or two suffixes, never starting the name.
qsizetype extensionStart(const QString& name) {
    const qsizetype first = suffixStart(name, name.size());
    // first <= 0 covers both no suffix and a name that is all suffix, such as ".bashrc", which is
    // then kept whole as its base.
    if (first <= 0) return name.size();
    const qsizetype second = suffixStart(name, first);
    // A second suffix counts only when something precedes it: "a.tar.gz" gives 1, but ".tar.gz"
    // gives 4 and keeps only ".gz".
    return second > 0 ? second : first;
}

QString fitted(const QString& name) {
    if (utf8Length(name) <= maxFileNameBytes) return name;
    const qsizetype extStart = extensionStart(name);
    const QString extension = name.mid(extStart);
    // Each extension character is a single QChar, so the extension is short and room stays
    // positive.
    const qsizetype room = maxFileNameBytes - utf8Length(extension);
    QString base;
    qsizetype used = 0;
    for (char32_t c : QStringView(name).left(extStart).toUcs4()) {
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (used + size > room) break;  // a code point that does not fit whole is left out
        base.append(QString::fromUcs4(&c, 1));
        used += size;
    }
    while (!base.isEmpty() && base.back().isSpace()) base.chop(1);
    // For a 250-byte ASCII "xxx….pdf", room is 196, the base keeps 196 bytes and the result is
    // exactly 200.
    return base + extension;
}

}  // namespace

ChatError mapMatrixErrcode(const QString& errcode, bool signingIn) {
    if (errcode == u"M_FORBIDDEN"_s || errcode == u"M_UNAUTHORIZED"_s)
        return signingIn ? ChatError::signInRejected : ChatError::notAllowed;
    if (errcode == u"M_NOT_FOUND"_s) return ChatError::userNotFound;
    if (errcode == u"M_LIMIT_EXCEEDED"_s) return ChatError::rateLimited;
    if (errcode == u"M_TOO_LARGE"_s) return ChatError::fileTooLarge;
    return ChatError::unknown;
}

bool mayMeanNotInRoom(const QString& errcode) {
    return errcode == u"M_FORBIDDEN"_s || errcode == u"M_NOT_FOUND"_s || errcode == u"M_UNKNOWN"_s;
}

QString mediaCacheKey(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        const bool keep =
            (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'-';
        // Kept characters are all ASCII, so the char16_t cast loses nothing; a character outside
        // the BMP becomes one '_', not two.
        result.append(keep ? QChar(char16_t(c)) : QChar(u'_'));
    }
    return result;
}

QString safeFileName(const QString& name) {
    // With neither separator lastIndexOf gives -1, so cut + 1 is 0 and the whole name is kept;
    // "a\\b/c.txt" gives "c.txt".
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString result = name.mid(cut + 1).trimmed();
    for (auto& c : result) {
        if (c.unicode() < 32 || QStringView(u"<>:\"|?*").contains(c)) c = u'_';
    }
    // Checked after replacement, so a name such as "dir/" that leaves nothing becomes "file".
    if (result.isEmpty() || result == u"."_s || result == u".."_s) return u"file"_s;
    return fitted(result);
}

QString toUserId(const QString& typed, const QString& serverDomain) {
    const QString trimmed = typed.trimmed();
    // A leading '@' keeps the text as typed, case included; a local name is lower-cased, so " Foo
    // " on domain "srv" gives "@foo:srv".
    if (trimmed.startsWith(u'@')) return trimmed;
    return u'@' + trimmed.toLower() + u':' + serverDomain;
}

}  // namespace matrix_errors
