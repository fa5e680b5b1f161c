/*
 * Cuts and samples UTF-16 text without splitting a surrogate pair, and replaces lone surrogates
 * with U+FFFD, one unit for one, so offsets into the text stay valid.
 */
#include "data/text/text_cut.h"

namespace text_cut {

QString cutText(const QString& text, int limit) {
    if (limit < 1) return QString();
    if (limit >= text.size()) return text;
    int at = limit;
    // Backs off one unit when the cut would fall inside a pair: "a" followed by a pair is three
    // units, and a cut at 2 gives "a".
    if (text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate()) --at;
    return text.left(at);
}

QString firstCharacters(const QString& text, int count) {
    int units = 0;
    for (int taken = 0; taken < count && units < text.size(); ++taken) {
        const bool pair =
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    if (units == 0) return QString();
    return drawable(text.left(units));
}

QString drawable(const QString& text) {
    QString out;
    // The copy is built only once a lone surrogate is met, and it starts with the units before it;
    // without one the text itself is returned.
    bool replaced = false;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            if (replaced) out.append(text.mid(i, 2));
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            if (!replaced) {
                out = text.left(i);
                replaced = true;
            }
            out.append(QChar(QChar::ReplacementCharacter));
            continue;
        }
        if (replaced) out.append(c);
    }
    return replaced ? out : text;
}

}  // namespace text_cut
