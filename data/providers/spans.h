#pragma once

// How long named pieces of work took, cheap enough to stay on in every build: the last
// 512 spans in a fixed ring, and per name a count and a running total. The diagnostics
// ask the ring which work filled a stretch of time in which the interface stalled.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

class Spans {
public:
    using Clock = std::function<qint64()>;  // microseconds of a monotonic clock
    static constexpr int capacity = 512;

    explicit Spans(Clock clock = {});

    qint64 now() const { return clock_(); }

    void add(const QString& name, qint64 start, qint64 duration);
    // Counts the name without recording a span; returns the new count.
    int count(const QString& name);
    // Runs the work synchronously and records its span, also when it throws.
    template <typename F>
    auto run(const QString& name, F&& work) -> std::invoke_result_t<F&> {
        const qint64 start = now();
        struct Close {
            Spans& spans;
            const QString& name;
            qint64 start;
            ~Close() { spans.add(name, start, spans.now() - start); }
        } close{*this, name, start};
        return std::forward<F>(work)();
    }
    // Per name, the time its spans overlap [from, to], largest first.
    QList<QPair<QString, qint64>> during(qint64 from, qint64 to) const;

    int filled() const { return filled_; }
    int nextIndex() const { return next_; }
    const QMap<QString, int>& counts() const { return counts_; }
    const QMap<QString, qint64>& totals() const { return totals_; }

private:
    Clock clock_;
    std::array<QString, capacity> names_;
    std::array<qint64, capacity> starts_{};
    std::array<qint64, capacity> durations_{};
    int next_ = 0;
    int filled_ = 0;
    QMap<QString, int> counts_;
    QMap<QString, qint64> totals_;
};

namespace spans {
// The one instance of the process, made on first use.
Spans& spans();
}  // namespace spans
