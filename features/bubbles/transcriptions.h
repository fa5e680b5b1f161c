#pragma once

// Voice messages and round videos as text: the transcript state of every message for the
// life of the application, the polling of the server until its answer is final, and the
// geometry of the spinner that runs around the transcription button's edge.

#include "data/model/transcription.h"
#include "platform/providers/provider.h"

#include <QMap>
#include <QPainterPath>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

struct TranscriptState {
    bool open = false;     // unfolded under the message
    bool pending = false;  // a transcription is running
    QString text;          // the text so far
    bool done = false;     // the final answer has arrived

    bool operator==(const TranscriptState&) const = default;
    // Shown once open and with words or the final answer.
    bool shown() const { return open && (done || !text.isEmpty()); }
    TranscriptState copyWith(bool nextOpen) const {
        TranscriptState s = *this;
        s.open = nextOpen;
        return s;
    }
};

// Message id to its transcript state; every change replaces the map.
class Transcriptions final : public prov::Notifier<QMap<QString, TranscriptState>> {
public:
    // One request of the transcription of a message; fails with ChatException.
    using Step = std::function<QCoro::Task<Transcription>(QString chatId, QString messageId)>;
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    static constexpr int kMaxRequests = 240;
    static constexpr std::chrono::milliseconds kInterval{1500};

    explicit Transcriptions(Step step, Wait wait = {});
    ~Transcriptions();

    // Opens or closes the transcript; the first open starts the polling, which this
    // completes with. Fails with ChatException, the message's entry removed.
    QCoro::Task<void> toggle(QString chatId, QString messageId);
    TranscriptState of(const QString& messageId) const { return state().value(messageId); }

private:
    void put(const QString& id, TranscriptState s);
    QCoro::Task<void> poll(QString chatId, QString messageId);

    Step step_;
    Wait wait_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace transcriptions {

// The request the service makes for a message; by default none can be made.
extern const prov::Provider<Transcriptions::Step> transcriptionStepProvider;
extern const prov::NotifierProvider<Transcriptions> transcriptionsProvider;

// The snackbar text of a failed toggle.
QString failureText(std::exception_ptr failure, bool russian);

}  // namespace transcriptions

namespace transcript_spinner {

struct Segment {
    double tail = 0, head = 0;  // degrees
    bool operator==(const Segment&) const = default;
};

// The cubic ease through (0,0), (0.4,0), (0.2,1), (1,1) of u clamped to 0..1.
double ease(double u);
// Tail and head at phase x = time · 5400.
Segment segments(double x);
// The track: from the middle of the top edge clockwise round a rounded rectangle.
QPainterPath edge(QRectF area, double radius);
// The pieces to stroke at time 0..1 in a box with corners of `radius`: one, or two when
// the arc crosses the track's start.
QList<QPainterPath> pieces(QRectF box, double radius, double time);

}  // namespace transcript_spinner
