#pragma once

// The message composer in the chat screen's bottom area: the composer's input bar (strips,
// formatted field, send slot, microphone) over one ComposerController, its mention panel and
// its read-only bar, seen by the chat screen as a ChatInput. The screen keeps the rules
// (sending, drafts, reply targets, keys, mention rows); this only carries them across.

#include "data/model/send_options.h"
#include "features/message_list/chat_input.h"
#include "features/composer/mention_panel.h"
#include "features/composer/read_only_bar.h"
#include "features/composer/voice_recording.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class ComposerController;
class MessageInput;

class ComposerChatInput final : public QWidget, public ChatInput {
public:
    struct Options {
        std::function<void(bool)> typing;          // the chat's typing notice
        std::function<void()> attach;              // the attach button
        std::function<void(QStringList)> files;    // pasted files and pictures
        std::function<void(QString)> showMessage;  // a tap on the reply strip
        std::function<bool()> sendByCtrlEnter;     // none: Enter sends
        std::function<QCoro::Task<std::optional<LinkPreview>>(QString)> linkPreview;
        QString cacheFolder;                      // where pasted pictures wait until sent
        std::shared_ptr<VoiceRecorder> recorder;  // none: no recording
        std::function<void()> emojiClick;         // the desktop emoji button
        std::function<void(bool)> emojiHover;     // the pointer over the emoji button
    };

    explicit ComposerChatInput(Options options, QWidget* parent = nullptr);
    ~ComposerChatInput() override;

    // The screen's actions, once it exists (the input is made before it).
    Options& options() { return options_; }

    void setHooks(Hooks hooks) override { hooks_ = std::move(hooks); }
    QWidget* view() override { return this; }
    QString text() const override;
    InputSelection selection() const override;
    void setText(const QString& text, int caret) override;
    void replaceSelection(const QString& text) override;
    void restore(const QString& text, const QList<StyleRange>& styles) override;
    void focus() override;
    void dropFocus() override;
    bool hasFocus() const override;
    void showReply(MessagePtr target, std::optional<TelegramQuote> quote) override;
    void showEditing(MessagePtr message) override;
    void showForward(const QList<ChatMessage>& messages) override;
    QString draftText() const override;
    QList<StyleRange> draftStyles() const override;
    QList<StyleRange> sentStyles() const override;
    QList<StyleRange> writtenStyles() const override;
    QList<Mention> mentions() const override;
    void rememberMention(const Mention& mention) override;
    void clearMentions() override;
    QHash<QChar, CustomEmoji> writtenEmoji() const override;
    QChar emojiChar(const CustomEmoji& emoji) override;
    void insertMention(const Mention& mention, int start, int end) override;
    QWidget* mentionView() override;
    void showMentionRows(const QList<MentionCandidate>& rows, const QString& query, int selected) override;
    QWidget* barView() override;
    void setBar(const QString& label, const QString& key, std::function<void()> tap) override;
    void setFieldButton(const QString& tooltip, const QString& key, std::function<void()> tap) override;
    void setSchedule(const QString& label, std::function<QCoro::Task<bool>(QString text)> schedule) override;

    ComposerController& composer() { return *composer_; }
    MessageInput& input() { return *input_; }
    MentionPanel* panel() const { return panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send(const QString& text, SendOptions options);
    void fit();

    Options options_;
    Hooks hooks_;
    ComposerController* composer_ = nullptr;
    MessageInput* input_ = nullptr;
    QPointer<MentionPanel> panel_;
    QPointer<QWidget> barHolder_;
    QPointer<ReadOnlyBar> bar_;
    QString barLabel_;
    std::function<void()> barTap_;
    int listener_ = -1;
    double reported_ = -1;
};
