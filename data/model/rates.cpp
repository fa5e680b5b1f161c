/*
 * Maps each rate range to the word that names it in requests.
 */
#include "data/model/rates.h"

using namespace Qt::StringLiterals;

namespace rates {

QString rateRangeName(RateRange range) {
    switch (range) {
    case RateRange::day: return u"day"_s;
    case RateRange::week: return u"week"_s;
    case RateRange::month: return u"month"_s;
    case RateRange::year: return u"year"_s;
    case RateRange::all: return u"all"_s;
    }
    // Reached only by a value outside the enumerators; gives empty.
    return {};
}

}  // namespace rates
