#pragma once

// The message composer a chat screen places at its bottom: the mention panel above the
// message input, one ComposerController, and the send path. Texts go through the chat
// service's sending topic with their styles, mentions, custom emoji and reply target;
// edits keep the mentions and custom emoji of the message; drafts go through the drafts
// topic; typing, voice messages and pasted or dropped files through their topics.

#include "data/model/draft_service.h"
#include "data/model/history_service.h"
#include "data/model/media_service.h"
#include "data/model/sending_service.h"
#include "data/model/timeline_service.h"
#include "features/composer/composer_controller.h"
#include "features/composer/input_rules.h"
#include "features/composer/voice_recording.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MentionPanel;
class MessageInput;

struct ComposerServices {
    SendingService* sending = nullptr;        // required
    DraftService* drafts = nullptr;           // none: no drafts
    TimelineService* timeline = nullptr;      // typing notices
    HistoryService* history = nullptr;        // link previews of the typed link
    MediaService* media = nullptr;            // voice messages and files
    std::shared_ptr<VoiceRecorder> recorder;  // none: NoVoiceRecorder
    QString cacheFolder;                      // where pasted pictures wait until sent
    std::function<bool()> sendByCtrlEnter;
};

class MessageComposer final : public QWidget {
    Q_OBJECT

public:
    static constexpr int draftDelayMs = 700;

    MessageComposer(QString chatId, ComposerServices services, QWidget* parent = nullptr);
    ~MessageComposer() override;

    // The message the next one answers (and the quoted part of it), or none.
    void setReplyTarget(std::optional<ChatMessage> message, std::optional<TelegramQuote> quote = std::nullopt);
    // Edits one of the user's own messages; the draft is set aside meanwhile.
    void startEdit(const ChatMessage& message);
    void endEdit();
    void setForwarding(QList<ChatMessage> messages);
    // The people the mention panel offers; `group` adds the everyone row.
    void setMentionCandidates(QList<MentionCandidate> members, bool group);
    void focusInput();
    // Files dropped on the chat or pasted: sent as documents or as media.
    void sendFiles(const QStringList& paths, bool asDocuments);

    // Hooks of the chat screen: Up in an empty field, Escape, the attach button, a tap on a strip.
    std::function<void()> onEditLast;
    std::function<void()> onEscape;
    std::function<void()> onAttach;
    std::function<void(const QString&)> onShowMessage;

    const QString& chatId() const { return chatId_; }
    ComposerController& composer() { return *composer_; }
    MessageInput* input() const { return input_; }
    MentionPanel* mentionPanel() const { return panel_; }
    const ComposeTarget& target() const;
    // The texts the user was told, newest last (for tests and automation).
    const QStringList& said() const { return said_; }

    // The key map of the mention panel while it shows; true when handled.
    bool suggestionKey(QKeyEvent* e);
    void pickMention(const MentionCandidate& candidate);
    void send(const QString& text, SendOptions options = {});

Q_SIGNALS:
    void heightChanged(int height);

private:
    void say(const QString& text, std::optional<std::pair<QString, std::function<void()>>> action = std::nullopt);
    void onText();
    void updatePanel();
    void saveDraft();
    void putDraft(const ChatDraft& draft);
    QList<CustomEmoji> emojiInOrder() const;
    QCoro::Task<void> sendTextNow(QString text, SendTextOptions options, QString fieldText,
                                  QList<StyleRange> fieldStyles);
    QCoro::Task<void> editNow(QString eventId, QString text, QList<StyleRange> styles, EditTextOptions options);
    QCoro::Task<void> sendVoice(VoiceRecording recording, std::optional<QString> replyTo);
    QCoro::Task<void> sendFile(QString path, bool asDocument, std::optional<QString> replyTo);
    void showFailure(std::exception_ptr failure);
    void typing(bool on);

    QString chatId_;
    ComposerServices services_;
    ComposerController* composer_ = nullptr;
    MessageInput* input_ = nullptr;
    MentionPanel* panel_ = nullptr;
    QList<MentionCandidate> members_;
    bool group_ = false;
    std::optional<MentionQuery> query_;
    std::optional<int> dismissedAt_;
    int selected_ = 0;
    QList<MentionCandidate> rows_;
    QTimer draftTimer_;
    std::optional<ChatDraft> lastSaved_;
    async::Subscription drafts_;
    bool draftTaken_ = false;
    int listener_ = -1;
    QStringList said_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
