#pragma once

// The sounds of calls on the desktop: ringing for an incoming call and the ringback, busy and
// end tones of an outgoing one. The tones are generated once as small WAV files in a cache
// folder and played by the program through the window channel ("playSound", "stopSound").

#include "features/desktop/window_call.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace call_tones {

// One sounding piece and the silence after it.
struct Segment {
    int frequency = 0;        // Hz
    int secondFrequency = 0;  // Hz, 0 for none
    int soundMs = 0;
    int silenceMs = 0;
    bool operator==(const Segment&) const = default;
};

inline constexpr int kSampleRate = 8000;

// The segments of "ringback", "busy", "end" and "ringtone"; empty for another name.
QList<Segment> segmentsOf(const QString& tone);

// The samples of the segments: sines (two mixed at half amplitude each) at 12000, with a
// 40-sample linear ramp in and out of every sound, then the silence.
QList<qint16> samplesOf(const QList<Segment>& segments);

// A mono 16-bit 8000 Hz PCM WAV file of the segments: the 44-byte header, then the samples.
QByteArray toneWav(const QList<Segment>& segments);

}  // namespace call_tones

// The tones a call asks for; stop ends whatever is playing.
enum class CallTone { ringback, busy, end, stop };

// Plays one sound at a time; a new sound replaces the one playing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual QCoro::Task<void> play(QString path, bool loop) = 0;
    virtual QCoro::Task<void> stop() = 0;
};

// The program's player over the window channel. An error answer of the program is ignored;
// a channel that nobody answers is passed on (WindowCallUnavailable).
class RunnerSoundPlayer final : public SoundPlayer {
public:
    explicit RunnerSoundPlayer(WindowCall call) : call_(std::move(call)) {}

    QCoro::Task<void> play(QString path, bool loop) override;
    QCoro::Task<void> stop() override;

private:
    WindowCall call_;
};

class CallTones {
public:
    struct Options {
        std::shared_ptr<SoundPlayer> player;
        QString tonesFolder;                            // created on first use
        std::optional<QString> ringtone;                // the system's ringtone file, if there is one
        std::function<QCoro::Task<void>()> beforeRing;  // shows the window
    };
    explicit CallTones(Options options) : options_(std::move(options)) {}

    // Runs beforeRing, then loops the ringtone (the generated one when the system's is missing).
    QCoro::Task<void> ring();
    QCoro::Task<void> stopRinging();
    QCoro::Task<void> tone(CallTone tone);

    // The tone's file, written first when missing; a file once written is reused. Throws
    // std::runtime_error when the folder or the file cannot be written.
    QString toneFile(const QString& name) const;

private:
    Options options_;
};
