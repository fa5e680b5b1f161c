#pragma once

// The message input of a conversation, desktop look: above the row the strip of what the
// next message replies to, edits or forwards, and the strip of the text's first link; the
// row holds the attach cell, the text field (the recording indicator over it while a voice
// message is recorded), the emoji cell and the send or microphone cell. It owns no message
// data: it works on a ComposerController and hands every decision to its host's callbacks.

#include "features/composer/composer_controller.h"
#include "features/composer/input_rules.h"
#include "features/composer/voice_recording.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ComposeStrip;
class EmojiButtonIcon;
class IconCell;
class InputNote;
class MessageField;
class MicButton;
class QHBoxLayout;
class QMimeData;
class QVBoxLayout;
class RecordingIndicator;

struct MessageInputConfig {
    std::function<void(const QString&)> onSend;  // required
    std::function<void(const QString&, SendOptions)> onSendWithOptions;
    std::function<void()> onCancelStrip;
    std::function<void(const QString&)> onShowMessage;
    std::function<void()> onAttach;
    std::function<void(const VoiceRecording&)> onVoice;
    std::function<void(bool)> onTyping;
    std::function<void()> onEditLast;
    std::function<void()> onEscape;
    std::function<bool(QKeyEvent*)> onSuggestionKey;
    std::function<void(const QStringList&)> onPasteFiles;
    std::function<void()> onEmojiClick;      // the desktop emoji button, instead of the composer's panel
    std::function<void(bool)> onEmojiHover;  // the pointer entered (true) or left the emoji button
    bool linkPreviews = false;
    std::function<QCoro::Task<std::optional<LinkPreview>>(QString)> fetchLinkPreview;
    std::function<bool()> sendByCtrlEnter = [] { return false; };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    QString cacheFolder;  // pasted pictures go into its "pasted" folder
    std::shared_ptr<VoiceRecorder> recorder;
    // Shows a note to the user (the host's snack bar); the input's own note when absent.
    std::function<void(const QString&, std::optional<std::pair<QString, std::function<void()>>>)> onSay;
};

// The microphone cell: a press held 150 ms records; a shorter one is a tap.
class MicButton final : public QWidget {
    Q_OBJECT

public:
    explicit MicButton(QWidget* parent = nullptr);
    void setHeld(bool held);
    bool held() const { return held_; }
    QSize sizeHint() const override;

    std::function<void()> onTap;
    std::function<void()> onHoldStart;
    std::function<void(QPoint)> onRelease;  // global position

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTimer hold_;
    bool pressed_ = false;
    bool holding_ = false;
    bool held_ = false;
};

class MessageInput final : public QWidget {
    Q_OBJECT

public:
    MessageInput(ComposerController* composer, MessageInputConfig config, QWidget* parent = nullptr);
    ~MessageInput() override;

    // What the next message replies to, edits or forwards; starting and ending an edit
    // sets the draft aside and brings it back.
    void setTarget(ComposeTarget target);
    const ComposeTarget& target() const { return target_; }

    void send(bool silent = false);
    void submit();
    void newLine();
    // Files, then a picture, then plain text of the data.
    void paste(const QMimeData* data);
    bool onDesktopKey(QKeyEvent* e);
    void sendMenu();
    void say(const QString& text, std::optional<std::pair<QString, std::function<void()>>> action = std::nullopt);
    // The clock button at the end of the field, shown while the field is empty; an empty key
    // removes it.
    void setFieldButton(const QString& tooltip, const QString& key, std::function<void()> tap);
    IconCell* fieldButton() const { return fieldButton_; }
    // The send menu's "send-schedule" entry; true when the text was scheduled (the field then
    // clears). An empty label removes it.
    void setSchedule(const QString& label, std::function<QCoro::Task<bool>(QString text)> schedule);

    // The emoji section is docked beside the chat: the emoji button takes the accent colour
    // and hovering it no longer opens the floating panel.
    void setEmojiSectionOpen(bool open);
    bool emojiSectionOpen() const { return emojiSectionOpen_; }

    bool canSend() const;
    bool hasText() const { return hasText_; }
    ComposerController* composer() const { return composer_; }
    MessageField* field() const { return field_; }
    IconCell* attachButton() const { return attach_; }
    IconCell* emojiButton() const { return emoji_; }
    EmojiButtonIcon* emojiIcon() const { return emojiIcon_; }
    IconCell* sendButton() const { return send_; }
    MicButton* micButton() const { return mic_; }
    ComposeStrip* strip() const { return strip_; }
    ComposeStrip* linkStrip() const { return linkStrip_; }
    RecordingIndicator* indicator() const { return indicator_; }
    InputNote* note() const { return note_; }
    VoiceRecordingState& recording() { return *recording_; }
    const LinkFollower& links() const { return links_; }
    PastedFiles& pastedFiles() { return pasted_; }
    // Whether a point (global) lies over the input bar: releasing the microphone there sends.
    bool insideBar(QPoint global) const;

Q_SIGNALS:
    void heightChanged(int height);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void textChanged();
    void onChanged(const QString& text);
    void stopTyping();
    void rebuild();
    void rebuildStrips();
    void followLink();
    QCoro::Task<void> fetchPreview(QString link);
    void sayNotice(VoiceRecordingState::Notice notice);

    QPointer<ComposerController> composer_;
    MessageInputConfig config_;
    ComposeTarget target_;
    std::optional<QString> editingId_;
    bool hasText_ = false;
    bool emojiSectionOpen_ = false;
    TypingNotice typing_;
    LinkFollower links_;
    QTimer linkTimer_;
    PastedFiles pasted_;
    std::unique_ptr<VoiceRecordingState> recording_;
    int listener_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    ComposeStrip* strip_ = nullptr;
    ComposeStrip* linkStrip_ = nullptr;
    IconCell* attach_ = nullptr;
    IconCell* emoji_ = nullptr;
    EmojiButtonIcon* emojiIcon_ = nullptr;
    IconCell* send_ = nullptr;
    MicButton* mic_ = nullptr;
    MessageField* field_ = nullptr;
    RecordingIndicator* indicator_ = nullptr;
    InputNote* note_ = nullptr;
    QWidget* fieldArea_ = nullptr;
    QWidget* attachCell_ = nullptr;
    IconCell* fieldButton_ = nullptr;
    std::function<void()> fieldTap_;
    QString scheduleLabel_;
    std::function<QCoro::Task<bool>(QString text)> schedule_;
};
