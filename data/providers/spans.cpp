/*
 * Records timed spans in a fixed ring whose oldest slot is overwritten first. Per-name counts and
 * totals are never evicted. during() reports which names filled a time window. The default clock
 * counts monotonic microseconds from one process-wide timer.
 */
#include "data/providers/spans.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

qint64 monotonicMicros() {
    // Started on its first call, so default-clock times count from the first use of that clock in
    // the process.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.nsecsElapsed() / 1000;
}

}  // namespace

Spans::Spans(Clock clock) : clock_(clock ? std::move(clock) : Clock(monotonicMicros)) {}

void Spans::add(const QString& name, qint64 start, qint64 duration) {
    counts_[name] += 1;
    totals_[name] += duration;
    names_[next_] = name;
    starts_[next_] = start;
    durations_[next_] = duration;
    // Example: after 513 adds, next_ is 1 and slot 0 holds the 513th span, while filled_ stays at
    // 512.
    next_ = (next_ + 1) % capacity;
    filled_ = std::min(filled_ + 1, capacity);
}

int Spans::count(const QString& name) {
    // Shares counts_ with add(), so counted names and recorded spans add to one tally per name.
    return counts_[name] += 1;
}

QList<QPair<QString, qint64>> Spans::during(qint64 from, qint64 to) const {
    QMap<QString, qint64> sums;
    for (int i = 0; i < filled_; ++i) {
        // Example: a span from 10 to 30 and a window from 20 to 50 give min(30,50) − max(20,10) =
        // 10. Spans wholly outside the window give zero or less and are skipped.
        const qint64 overlap = std::min(starts_[i] + durations_[i], to) - std::max(from, starts_[i]);
        if (overlap > 0) sums[names_[i]] += overlap;
    }
    QList<QPair<QString, qint64>> out;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) out.append({it.key(), it.value()});
    // stable_sort keeps QMap's name order among names with equal sums.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

namespace spans {

Spans& spans() {
    static Spans instance;
    return instance;
}

}  // namespace spans
