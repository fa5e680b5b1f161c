/*
 * Planning helpers for list motion, plus the `RowShifts` bookkeeping. `arrivingRows` and
 * `leavingRows` decide whether a change is small and one-sided enough to animate. `withGhosts`
 * interleaves leaving rows into the new order. The curve functions map progress in 0–1 to slide
 * offsets, flight positions and opacity. `RowShifts` keeps open gaps whose shift is extent times a
 * live fraction, summed per segment by `before` and for lower gaps by `lower`.
 */
#include "features/message_list/row_motion.h"

#include "widgets/curves.h"

#include <algorithm>

namespace chat_motion {

// `t` is clamped, so progress outside 0–1 holds the curve at its ends.
double motionCurve(double t) {
    return curves::cubic(0.19919472913616398, 0.010644531250000006, 0.27920937042459737, 0.91025390625,
                         std::clamp(t, 0.0, 1.0));
}

QSet<QString> arrivingRows(const QList<QString>& newKeys, bool allowed, const QList<QString>& oldKeys, bool motion,
                           bool ready) {
    if (!motion || !ready || !allowed || oldKeys.isEmpty()) return {};
    const QSet<QString> old(oldKeys.begin(), oldKeys.end());
    QSet<QString> out;
    for (const auto& k : newKeys) {
        // The scan stops at the first known key, so only a run of new keys at the head of
        // `newKeys` counts as arriving.
        if (old.contains(k)) break;
        out.insert(k);
        // A fifth new key cancels all animation: 5 arrivals give an empty set, not 4.
        if (out.size() > 4) return {};
    }
    if (out.isEmpty()) return {};
    const QSet<QString> now(newKeys.begin(), newKeys.end());
    // If any old key is missing from `newKeys`, rows also left, and then nothing animates.
    for (const auto& k : oldKeys)
        if (!now.contains(k)) return {};
    return out;
}

QSet<QString> leavingRows(const QList<QString>& newKeys, const QList<QString>& oldKeys, bool motion, bool ready) {
    if (!motion || !ready || newKeys.isEmpty()) return {};
    const QSet<QString> now(newKeys.begin(), newKeys.end());
    QSet<QString> out;
    for (const auto& k : oldKeys)
        if (!now.contains(k)) out.insert(k);
    // Five or more leaving rows animate none; 1 to 4 pass.
    if (out.isEmpty() || out.size() >= 5) return {};
    const QSet<QString> old(oldKeys.begin(), oldKeys.end());
    // If any new key is absent from `oldKeys`, rows also arrived, and nothing animates.
    for (const auto& k : newKeys)
        if (!old.contains(k)) return {};
    return out;
}

QList<Shown> withGhosts(const QList<QString>& previous, const QList<QString>& next, const QSet<QString>& ghosts) {
    QList<Shown> out;
    QHash<QString, int> at;
    // `at` maps each new key to its index. A ghost still present in `next` is not leaving, so it
    // is dropped from `live`.
    for (int i = 0; i < next.size(); ++i) at.insert(next[i], i);
    QSet<QString> live;
    for (const auto& g : ghosts)
        if (!at.contains(g)) live.insert(g);
    if (live.isEmpty()) {
        for (int i = 0; i < next.size(); ++i) out.append({true, i});
        return out;
    }
    // Each vanished live key is held until the next surviving key; then the new rows before that
    // key, the held ghosts and the key itself are emitted in that order. Example: previous
    // [A,B,C], next [A,C], ghosts {B} gives next 0, previous 1, next 1.
    int a = 0;
    QList<int> held;
    for (int i = 0; i < previous.size(); ++i) {
        const auto q = at.find(previous[i]);
        if (q == at.end()) {
            if (live.contains(previous[i])) held.append(i);
            continue;
        }
        // A survivor whose new index lies behind `a` has moved. It was already emitted by an
        // earlier fill, so it is skipped here.
        if (*q < a) continue;
        for (int k = a; k < *q; ++k) out.append({true, k});
        for (int h : held) out.append({false, h});
        held.clear();
        out.append({true, *q});
        a = *q + 1;
    }
    for (int k = a; k < next.size(); ++k) out.append({true, k});
    // Ghosts after the last survivor go at the very end.
    for (int h : held) out.append({false, h});
    return out;
}

double batchSlide(double enterHeight, double startShift, double t) {
    // The sum is clamped before scaling. Example: 200 + 100 becomes 250, and a negative sum
    // becomes 0; the result is then scaled by 1 − curve(t).
    return std::clamp(enterHeight + startShift, 0.0, 250.0) * (1 - motionCurve(t));
}

bool fliesFromField(bool desktopLook, int lineCount, double listHeight, double travel) {
    // `abs` makes the direction irrelevant; a travel equal to the list height or more does not
    // fly.
    if (desktopLook || lineCount > 10) return false;
    return std::abs(travel) < listHeight;
}

double flightAcross(double x) {
    // Two eases are composed: `easeOutQuint` is applied first, then `easeOut`, on x clamped to
    // 0–1.
    return curves::easeOut(curves::easeOutQuint(std::clamp(x, 0.0, 1.0)));
}

double flightAlpha(double x) {
    // Opacity rises linearly over the first 0.4 of progress: x = 0.2 gives 0.5, and any x past 0.4
    // gives 1.
    return x > 0.4 ? 1 : std::clamp(x / 0.4, 0.0, 1.0);
}

}  // namespace chat_motion

int RowShifts::open(QString key, int segment, double extent, std::function<double()> fraction, bool lower) {
    Gap gap;
    gap.id = nextId_++;
    gap.key = std::move(key);
    gap.segment = segment;
    // A very tall row does not slide far upward; shrinking is not limited.
    gap.extent = std::min(extent, 250.0);
    gap.fraction = std::move(fraction);
    gap.lower = lower;
    gaps_.append(std::move(gap));
    // The returned id is what `close` takes. Ids start at 1 and only increase.
    return gaps_.last().id;
}

void RowShifts::close(int id) {
    // An unknown or already closed id removes nothing.
    gaps_.removeIf([id](const Gap& g) { return g.id == id; });
}

double RowShifts::before(int segment, int place, const std::function<int(const QString&)>& placeOf) const {
    double sum = 0;
    for (const auto& g : gaps_) {
        if (g.segment != segment) continue;
        // `shift()` calls `fraction` on every sum, so the totals follow the running animation
        // without any update call.
        const int p = placeOf(g.key);
        // A key that is not laid out (−1) adds nothing. The comparison is strict, so a gap at
        // exactly `place` is left out of that row's own sum.
        if (p >= 0 && p < place) sum += g.shift();
    }
    return sum;
}

double RowShifts::lower() const {
    double sum = 0;
    for (const auto& g : gaps_)
        if (g.lower) sum += g.shift();
    return sum;
}
