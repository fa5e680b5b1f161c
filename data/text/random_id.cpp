/*
 * Makes 128-bit random ids as hex text from the system's secure generator.
 */
#include "data/text/random_id.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace random_id {

QString newHexId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace random_id
