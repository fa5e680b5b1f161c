#pragma once

// Voice recording from the message input's microphone button. The recorder is reached only
// through the VoiceRecorder interface of the media services; until those exist the input
// gets NoVoiceRecorder, which records nothing and says so. The desktop gesture: hold the
// mouse button on the microphone to record, release over the input bar to send, anywhere
// else to cancel; the bar counts the seconds meanwhile.

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class VoiceStart { started, granted, denied, blocked };

struct VoiceRecording {
    QString path;
    std::chrono::milliseconds duration{0};
    QList<int> waveform;  // 0..1024
    QString mimeType = QStringLiteral("audio/mp4");
};

class VoiceRecorder {
public:
    virtual ~VoiceRecorder() = default;
    virtual QCoro::Task<VoiceStart> start() = 0;
    // None when the platform recorder gave no file.
    virtual QCoro::Task<std::optional<VoiceRecording>> stop() = 0;
    virtual void cancel() = 0;
    virtual void discard(const VoiceRecording& recording) = 0;
    virtual void openSettings() = 0;
};

// Where no recorder exists: nothing is recorded, and a start answers that there is no access.
class NoVoiceRecorder final : public VoiceRecorder {
public:
    QCoro::Task<VoiceStart> start() override { co_return VoiceStart::denied; }
    QCoro::Task<std::optional<VoiceRecording>> stop() override { co_return std::nullopt; }
    void cancel() override {}
    void discard(const VoiceRecording&) override {}
    void openSettings() override {}
};

enum class Recording { idle, starting, running };

// The desktop recording state of one input, free of widgets.
class VoiceRecordingState final : public QObject {
    Q_OBJECT

public:
    // What the user is told; English and Russian chosen by the caller's table.
    enum class Notice { holdToRecord, noMicrophone, noMicrophoneBlocked, recordingFailed, holdMouse };

    explicit VoiceRecordingState(std::shared_ptr<VoiceRecorder> recorder, QObject* parent = nullptr);
    ~VoiceRecordingState() override;

    Recording recording() const { return recording_; }
    bool shown() const { return recording_ != Recording::idle; }
    int seconds() const { return seconds_; }

    // A tap shorter than the hold: only the hint.
    void tap();
    QCoro::Task<void> start();
    // The release: send when released over the bar.
    QCoro::Task<void> end(bool send);
    // The input goes away: whatever runs is dropped.
    void dispose();

    std::function<void(const VoiceRecording&)> onVoice;
    std::function<void(Notice)> onNotice;
    std::function<void()> openSettings() const;

Q_SIGNALS:
    void changed();

private:
    void set(Recording r);
    void notice(Notice n);

    std::shared_ptr<VoiceRecorder> recorder_;
    Recording recording_ = Recording::idle;
    bool stopAsked_ = false;
    int seconds_ = 0;
    QTimer secondsTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace voice_recording {

inline constexpr int holdDelayMs = 150;
inline constexpr std::chrono::milliseconds shortest{1000};

// The notice's text in the language chosen by `russian`.
QString noticeText(VoiceRecordingState::Notice notice, bool russian);

}  // namespace voice_recording
