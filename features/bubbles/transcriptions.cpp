/*
 * Keeps a transcript state for each message id and fills it by polling an injected request until
 * the answer is final. It also works out the spinner's arc along a rounded-rectangle edge. toggle
 * either flips `open` on an existing entry or inserts an open, pending entry and awaits poll. poll
 * repeats step_, put and wait_ until an answer is done or kMaxRequests is reached. Every change
 * goes through put, which swaps in a whole new map. The shared alive_ flag, cleared in the
 * destructor, lets a suspended coroutine see that the object is gone before it touches state
 * again.
 */
#include "features/bubbles/transcriptions.h"

#include "data/model/chat_error.h"
#include "data/strings/error_text.h"

#include <qcoro/qcorotimer.h>

#include <cmath>

using namespace Qt::StringLiterals;

Transcriptions::Transcriptions(Step step, Wait wait) : Notifier({}), step_(std::move(step)), wait_(std::move(wait)) {
    // With no Wait given, the delay is a real timer sleep; a caller can pass its own Wait to
    // replace it.
    if (!wait_) wait_ = [](std::chrono::milliseconds ms) -> QCoro::Task<void> { co_await QCoro::sleepFor(ms); };
}

// Coroutines keep their own copy of alive_, so they can still read this flag after the object is
// destroyed.
Transcriptions::~Transcriptions() {
    *alive_ = false;
}

// Copies the current map, inserts or replaces the id's entry, and hands the copy to setState; the
// map is never changed in place.
void Transcriptions::put(const QString& id, TranscriptState s) {
    auto next = state();
    next.insert(id, std::move(s));
    setState(std::move(next));
}

QCoro::Task<void> Transcriptions::toggle(QString chatId, QString messageId) {
    // An existing entry is only flipped: open closes it and keeps the text; a closed, done entry
    // reopens. A closed, pending entry does nothing, and poll keeps it closed because it rereads
    // `open`.
    if (const auto it = state().constFind(messageId); it != state().constEnd()) {
        const TranscriptState s = *it;
        if (s.open) co_return put(messageId, s.copyWith(false));
        if (s.done) co_return put(messageId, s.copyWith(true));
        if (s.pending) co_return;  // closed while it still runs: the loop goes on
    }
    // Open, pending, no text yet, not done.
    put(messageId, TranscriptState{true, true, {}, false});
    // Copied before the first suspension so that code resuming after destruction can still check
    // it.
    const auto alive = alive_;
    // A failed transcription leaves no state: the next tap asks again.
    const auto forget = [this, alive, messageId] {
        if (!*alive) return;
        auto next = state();
        next.remove(messageId);
        setState(std::move(next));
    };
    // Every failure removes the entry first. A ChatException passes through unchanged; other
    // exceptions become transcriptionFailed, with what() added when it is a std::exception.
    try {
        co_await poll(chatId, messageId);
    } catch (const ChatException&) {
        forget();
        throw;
    } catch (const std::exception& e) {
        forget();
        throw ChatException(ChatError::transcriptionFailed, u"transcribe: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        forget();
        throw ChatException(ChatError::transcriptionFailed, u"transcribe: unknown failure"_s);
    }
}

QCoro::Task<void> Transcriptions::poll(QString chatId, QString messageId) {
    const auto alive = alive_;
    // Counting starts at 1, so with 240 requests and 1500 ms between them the loop gives up after
    // 239 waits, about 358.5 s plus request time.
    for (int request = 1;; ++request) {
        const Transcription answer = co_await step_(chatId, messageId);
        if (!*alive) co_return;
        // An open or close made meanwhile survives the update.
        const bool open = state().contains(messageId) ? state().value(messageId).open : true;
        // A final answer clears pending and sets done; the loop ends.
        if (answer.done) co_return put(messageId, TranscriptState{open, false, answer.text, true});
        put(messageId, TranscriptState{open, true, answer.text, false});
        // The last partial text is stored before the throw; toggle's handler then removes the
        // entry.
        if (request == kMaxRequests) throw ChatException(ChatError::transcriptionFailed, u"transcribe: no end"_s);
        co_await wait_(kInterval);
        if (!*alive) co_return;
    }
}

namespace transcriptions {

// The default step always fails, so every toggle ends in transcriptionFailed unless the provider
// is replaced. The co_return makes the lambda a coroutine, so the throw surfaces when the task is
// awaited rather than when the lambda is called.
const prov::Provider<Transcriptions::Step> transcriptionStepProvider{
    "transcriptionStepProvider", [](prov::Ref) -> Transcriptions::Step {
        return [](QString, QString) -> QCoro::Task<Transcription> {
            throw ChatException(ChatError::transcriptionFailed, u"transcribe: no transcription here"_s);
            co_return Transcription{};
        };
    }};

const prov::NotifierProvider<Transcriptions> transcriptionsProvider{
    "transcriptionsProvider",
    [](prov::Ref ref) { return std::make_shared<Transcriptions>(ref.read(transcriptionStepProvider)); }};

// A null failure skips the rethrow and gives the generic transcriptionFailed text, as does any
// non-ChatException.
QString failureText(std::exception_ptr failure, bool russian) {
    const UiLanguage language = russian ? UiLanguage::russian : UiLanguage::english;
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const ChatException& e) {
        return error_text::chatErrorText(language, e.error(), e.retryAfter());
    } catch (...) {}
    return error_text::chatErrorText(language, ChatError::transcriptionFailed);
}

}  // namespace transcriptions

namespace transcript_spinner {

// Worked point: at t = 0.5, x = 0.15 + 0.075 + 0.125 = 0.35 and y = 0.375 + 0.125 = 0.5, so
// ease(0.35) ≈ 0.5. Sixty halvings of [0,1] leave an interval of 2⁻⁶⁰ around t.
double ease(double u) {
    if (u <= 0) return 0;
    if (u >= 1) return 1;
    // x(t) = 3(1−t)²t·0.4 + 3(1−t)t²·0.2 + t³ is increasing: bisect for t, then y(t).
    const auto bez = [](double t, double a, double b) {
        const double s = 1 - t;
        return 3 * s * s * t * a + 3 * s * t * t * b + t * t * t;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bez(mid, 0.4, 0.2) < u ? lo : hi) = mid;
    }
    return bez((lo + hi) / 2, 0.0, 1.0);
}

// Head and tail drift 1520° over x = 0..5400. Each of four steps, 1350 apart, adds an eased 250°
// over 667 units, with the tail 667 behind. At x = 0 head is 0 and tail −20; at 5400 head is 2520
// (7 turns) and tail 2500. The arc therefore ends where it began.
Segment segments(double x) {
    double head = 1520 * x / 5400, tail = 1520 * x / 5400 - 20;
    for (int i = 0; i < 4; ++i) {
        head += 250 * ease((x - 1350 * i) / 667);
        tail += 250 * ease((x - 1350 * i - 667) / 667);
    }
    return {tail, head};
}

// Negative sweeps make each corner arc run clockwise on screen; closeSubpath draws the last
// stretch back to the top centre.
QPainterPath edge(QRectF area, double r) {
    QPainterPath p;
    const double cx = area.center().x();
    p.moveTo(cx, area.top());
    p.lineTo(area.right() - r, area.top());
    p.arcTo(QRectF(area.right() - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
    p.lineTo(area.right(), area.bottom() - r);
    p.arcTo(QRectF(area.right() - 2 * r, area.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    p.lineTo(area.left() + r, area.bottom());
    p.arcTo(QRectF(area.left(), area.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    p.lineTo(area.left(), area.top() + r);
    p.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
    p.closeSubpath();
    return p;
}

namespace {

QPainterPath piece(const QPainterPath& track, double from, double to) {
    const double length = track.length();
    QPainterPath out;
    // About one sample per unit of length, never fewer than 2 steps; the sub-path is drawn as a
    // polyline of these points.
    const int steps = std::max(2, int(std::ceil((to - from) / 1.0)));
    for (int i = 0; i <= steps; ++i) {
        const double at = from + (to - from) * i / steps;
        // Clamping keeps the samples on the track even when rounding pushes `at` past its ends.
        const QPointF point = track.pointAtPercent(track.percentAtLength(std::clamp(at, 0.0, length)));
        if (i == 0) out.moveTo(point);
        else out.lineTo(point);
    }
    return out;
}

}  // namespace

QList<QPainterPath> pieces(QRectF box, double radius, double time) {
    // Inset by 0.75 on each side, and the radius is capped at half the shorter side so the corner
    // arcs never overlap.
    const QRectF area = box.adjusted(0.75, 0.75, -0.75, -0.75);
    const double r = std::min(radius, std::min(area.width(), area.height()) / 2);
    const QPainterPath track = edge(area, r);
    const double length = track.length();
    const Segment s = segments(time * 5400);
    // The drawn arc is never shorter than 40°.
    const double sweep = std::max(40.0, s.head - s.tail);
    // Maps any angle into 0..360, negatives included: −20 gives 340.
    const auto wrap = [](double d) { return std::fmod(std::fmod(d, 360) + 360, 360); };
    const double start = wrap(s.tail) / 360 * length, end = wrap(s.tail + sweep) / 360 * length;
    // When wrapping puts the end before the start, for example tail 340 and sweep 40 (end 20), the
    // arc is split at the track's start into two pieces.
    if (start <= end) return {piece(track, start, end)};
    return {piece(track, start, length), piece(track, 0, end)};
}

}  // namespace transcript_spinner
