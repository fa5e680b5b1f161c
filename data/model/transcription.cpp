#include "data/model/transcription.h"

using namespace Qt::StringLiterals;

QString Transcription::toString() const {
    return u"Transcription(done: "_s + (done ? u"true"_s : u"false"_s) + u", "_s + QString::number(text.size()) +
           u" chars)"_s;
}
