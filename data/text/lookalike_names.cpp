/*
 * Folds a name to a skeleton of plain letters and tells whether it begins with one of a fixed set
 * of guarded forms. normalized lower-cases, applies compatibility decomposition, drops combining
 * marks and every non-letter, then swaps look-alike letters through plainLetters. looksLikeRavlen
 * folds its argument that way and tests prefixes against guardedNormalized, which folds its own
 * list with the same normalized call, so both sides obey one set of rules.
 */
#include "data/text/lookalike_names.h"

#include <QHash>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace telegram {
namespace {

// Letters that stand for a Latin letter without decomposing to it.
const QHash<char32_t, char32_t>& plainLetters() {
    // Function-local static, built once on first use; letters missing from it pass through
    // unchanged because normalized looks them up with value(c, c).
    static const QHash<char32_t, char32_t> table = {
        // Cyrillic
        {0x0430, 'a'},
        {0x0432, 'b'},
        {0x0433, 'r'},
        {0x0435, 'e'},
        {0x0451, 'e'},
        {0x0438, 'u'},
        {0x0439, 'u'},
        {0x043A, 'k'},
        {0x043C, 'm'},
        {0x043D, 'h'},
        {0x043E, 'o'},
        {0x043F, 'n'},
        {0x0440, 'p'},
        {0x0441, 'c'},
        {0x0442, 't'},
        {0x0443, 'y'},
        {0x0445, 'x'},
        {0x0448, 'w'},
        {0x044C, 'b'},
        {0x0456, 'i'},
        {0x0457, 'i'},
        {0x0458, 'j'},
        {0x0455, 's'},
        {0x04BB, 'h'},
        {0x04CF, 'l'},
        {0x0501, 'd'},
        {0x051B, 'q'},
        {0x051D, 'w'},
        // Greek
        {0x03B1, 'a'},
        {0x03B2, 'b'},
        {0x03B3, 'y'},
        {0x03B5, 'e'},
        {0x03B7, 'n'},
        {0x03B9, 'i'},
        {0x03BA, 'k'},
        {0x03BC, 'u'},
        {0x03BD, 'v'},
        {0x03BF, 'o'},
        {0x03C1, 'p'},
        {0x03C4, 't'},
        {0x03C5, 'u'},
        {0x03C7, 'x'},
        // Latin letters with strokes, which have no decomposition
        {0x0142, 'l'},
        {0x00F8, 'o'},
        {0x0111, 'd'},
        {0x0127, 'h'},
        {0x01B6, 'z'},
        {0x0131, 'i'},
        {0x0180, 'b'},
        {0x0268, 'i'},
        {0x024D, 'r'},
        {0x0247, 'e'},
        {0x019A, 'l'},
    };
    return table;
}

const QStringList& guardedNormalized() {
    // The guarded forms go through normalized too, so any change to the folding rules reaches
    // names and forms alike.
    static const QStringList forms = [] {
        QStringList out;
        for (const QString& form : {u"agentravlenai"_s, u"ravlenagent"_s, u"ravlenai"_s, u"ravlen"_s, u"равлен"_s})
            out.append(normalized(form));
        return out;
    }();
    return forms;
}

}  // namespace

QString normalized(const QString& text) {
    // Lower-cased again after decomposition because a compatibility letter with no lower-case
    // mapping of its own, such as a mathematical capital, decomposes to a plain capital.
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    out.reserve(decomposed.size());
    // Works on code points, so a letter outside the BMP is judged whole rather than as two
    // surrogate halves.
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing || QChar::category(c) == QChar::Mark_SpacingCombining ||
            QChar::category(c) == QChar::Mark_Enclosing)
            continue;
        if (!QChar::isLetter(c)) continue;  // digits, blanks, punctuation, symbols, emoji
        // The look-alike swap runs after marks are dropped, so an accented look-alike is first
        // reduced to its base letter.
        const char32_t plain = plainLetters().value(c, c);
        out.append(QString::fromUcs4(&plain, 1));
    }
    return out;
}

bool looksLikeRavlen(const QString& name) {
    const QString folded = normalized(name);
    // A name without letters (digits, emoji, punctuation only) folds to "" and is never flagged.
    if (folded.isEmpty()) return false;
    // Prefix match only: "ravlen_support" folds to "ravlensupport" and matches, while "myravlen"
    // matches none of the forms.
    for (const QString& form : guardedNormalized())
        if (folded.startsWith(form)) return true;
    return false;
}

}  // namespace telegram
