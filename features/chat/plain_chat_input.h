#pragma once

// The stand-in message input until the composer takes the bottom area: a plain text field
// that sends on Enter (Shift+Enter breaks the line), with the reply / edit / forward strip
// above it. It keeps no formatting, custom emoji or remembered mentions beyond picks.

#include "features/message_list/chat_input.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QToolButton;

class PlainChatInput final : public QWidget, public ChatInput {
public:
    explicit PlainChatInput(QWidget* parent = nullptr);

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
    QList<Mention> mentions() const override;
    void rememberMention(const Mention& mention) override { remembered_.append(mention); }
    void clearMentions() override { remembered_.clear(); }

    QPlainTextEdit* field() const { return field_; }
    // Sends what the field holds, as Enter does.
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void refreshStrip();
    void restyle();
    void reportHeight();

    Hooks hooks_;
    QLabel* strip_ = nullptr;
    QToolButton* close_ = nullptr;
    QPlainTextEdit* field_ = nullptr;
    MessagePtr reply_;
    MessagePtr editing_;
    QList<ChatMessage> forward_;
    QString setAside_;
    QList<Mention> remembered_;
    bool sending_ = false;
    bool bringBack_ = false;
    double reported_ = -1;
};
