/*
 * Keeps one input's voice recording as a state machine, idle, starting, running, driven by the
 * start and end coroutines over a VoiceRecorder. A one-second timer counts seconds while running,
 * and changed() is emitted on each state change and each tick. Results leave through two
 * callbacks: onNotice for what the user is told and onVoice for a finished recording. The shared
 * alive_ flag and the copies of it and of the recorder held across awaits let a coroutine that
 * resumes after dispose() stop without using the state further.
 */
#include "features/composer/voice_recording.h"

using namespace Qt::StringLiterals;

// A null recorder is replaced by NoVoiceRecorder, so recorder_ is never null.
VoiceRecordingState::VoiceRecordingState(std::shared_ptr<VoiceRecorder> recorder, QObject* parent)
    : QObject(parent), recorder_(recorder ? std::move(recorder) : std::make_shared<NoVoiceRecorder>()) {
    secondsTimer_.setInterval(1000);
    // Counts whole seconds since running; only start() resets it to 0.
    connect(&secondsTimer_, &QTimer::timeout, this, [this] {
        ++seconds_;
        Q_EMIT changed();
    });
}

VoiceRecordingState::~VoiceRecordingState() {
    dispose();
}

void VoiceRecordingState::set(Recording r) {
    if (r == recording_) return;
    recording_ = r;
    Q_EMIT changed();
}

void VoiceRecordingState::notice(Notice n) {
    if (onNotice) onNotice(n);
}

// The function holds its own copy of the shared recorder, so it still works after this state is
// gone.
std::function<void()> VoiceRecordingState::openSettings() const {
    return [recorder = recorder_] { recorder->openSettings(); };
}

void VoiceRecordingState::tap() {
    notice(Notice::holdMouse);
}

QCoro::Task<void> VoiceRecordingState::start() {
    // A second start while starting or running does nothing; stopAsked_ is cleared so an earlier
    // release cannot end this recording.
    if (recording_ != Recording::idle) co_return;
    stopAsked_ = false;
    seconds_ = 0;
    set(Recording::starting);
    // Copied before the await because this object may be destroyed before the coroutine resumes.
    const auto alive = alive_;
    const auto recorder = recorder_;
    VoiceStart answer = VoiceStart::denied;
    try {
        answer = co_await recorder->start();
    } catch (...) {
        answer = VoiceStart::denied;  // any failure counts as no access
    }
    if (!*alive) {
        // Disposed during the await: a recorder that did start is cancelled so it stops recording;
        // nothing else is touched.
        if (answer == VoiceStart::started) recorder->cancel();
        co_return;
    }
    if (answer == VoiceStart::started) {
        // end() came while starting: the started recording is cancelled at once and nothing is
        // sent.
        if (stopAsked_) {
            set(Recording::idle);
            recorder->cancel();
            co_return;
        }
        set(Recording::running);
        secondsTimer_.start();
        co_return;
    }
    set(Recording::idle);
    // granted is access given without a recording started, so the user is told to hold again;
    // denied and any other answer say there is no microphone access.
    switch (answer) {
    case VoiceStart::granted: notice(Notice::holdToRecord); break;
    case VoiceStart::blocked: notice(Notice::noMicrophoneBlocked); break;
    default: notice(Notice::noMicrophone); break;
    }
}

QCoro::Task<void> VoiceRecordingState::end(bool send) {
    // A release while starting only records the request; start() acts on it after its await.
    if (recording_ == Recording::starting) {
        stopAsked_ = true;
        co_return;
    }
    if (recording_ != Recording::running) co_return;
    secondsTimer_.stop();
    set(Recording::idle);
    const auto recorder = recorder_;
    if (!send) {
        recorder->cancel();
        co_return;
    }
    const auto alive = alive_;
    std::optional<VoiceRecording> made;
    bool failed = false;
    try {
        made = co_await recorder->stop();
    } catch (...) {
        failed = true;
    }
    if (!*alive) co_return;
    // A recording that failed or came back empty is said, not dropped in silence.
    if (failed || !made) {
        notice(Notice::recordingFailed);
        co_return;
    }
    // Under 1000 ms, e.g. 800 ms, the file is discarded without a notice.
    if (made->duration < voice_recording::shortest) {
        recorder->discard(*made);
        co_return;
    }
    if (onVoice) onVoice(*made);
}

void VoiceRecordingState::dispose() {
    // Runs once: the destructor after an explicit dispose() does nothing; the recorder is
    // cancelled only when starting or running, and recording_ is set directly so changed() is not
    // emitted.
    if (!*alive_) return;
    *alive_ = false;
    secondsTimer_.stop();
    if (recording_ != Recording::idle) recorder_->cancel();
    recording_ = Recording::idle;
}

namespace voice_recording {

QString noticeText(VoiceRecordingState::Notice notice, bool russian) {
    using N = VoiceRecordingState::Notice;
    const auto tr = [russian](const char16_t* en, const char16_t* ru) {
        return russian ? QString::fromUtf16(ru) : QString::fromUtf16(en);
    };
    switch (notice) {
    case N::holdToRecord:
        return tr(u"Hold to record a voice message", u"Удерживайте, чтобы записать голосовое сообщение");
    case N::noMicrophone:
    // Both microphone notices share one text.
    case N::noMicrophoneBlocked: return tr(u"No access to the microphone", u"Нет доступа к микрофону");
    case N::recordingFailed:
        return tr(u"The voice message could not be recorded", u"Не удалось записать голосовое сообщение");
    case N::holdMouse:
        return tr(u"Please hold the mouse button pressed to record a voice message.",
                  u"Чтобы записать голосовое сообщение, удерживайте кнопку мыши.");
    }
    return {};
}

}  // namespace voice_recording
