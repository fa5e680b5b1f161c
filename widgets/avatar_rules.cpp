/*
 * Derives the placeholder letters and the colour index from names and ids, and gives
 * NotificationAvatar a text form and a hash.
 */
#include "widgets/avatar_rules.h"

#include "data/text/text_cut.h"

#include <QHashFunctions>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace avatar {

QString initialsOf(const QString& name) {
    QString rest = name;
    rest.remove(u'@').remove(u'!').remove(u'#');
    static const QRegularExpression separators(u"[\\s:._-]+"_s, QRegularExpression::UseUnicodePropertiesOption);
    const QStringList pieces = rest.split(separators, Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return u"?"_s;
    QString letters;
    // The '@' check uses the untouched name: "John Smith" gives "JS", but "@alice.smith" gives
    // "AL".
    if (pieces.size() >= 2 && !name.startsWith(u'@'))
        letters = text_cut::firstCharacters(pieces[0]) + text_cut::firstCharacters(pieces[1]);
    else letters = text_cut::firstCharacters(pieces[0], 2);
    return letters.toUpper();
}

int avatarColorIndex(const QString& id) {
    quint64 h = 0;  // wide enough for h·31 before the cut to 31 bits
    // For "ab": h = 97, then 97·31 + 98 = 3105, and 3105 mod 7 gives index 4.
    for (const QChar unit : id) h = (h * 31u + unit.unicode()) & 0x7FFFFFFFu;
    return int(h % 7u);
}

}  // namespace avatar

QString NotificationAvatar::toString() const {
    if (saved) return u"saved"_s;
    return id + u'|' + name + u'|' + picture.value_or(u"null"_s);
}

size_t qHash(const NotificationAvatar& a, size_t seed) {
    // has_value is hashed too, so no picture and an empty picture hash differently.
    return qHashMulti(seed, a.saved, a.id, a.name, a.picture.value_or(QString()), a.picture.has_value(),
                      int(a.network));
}
