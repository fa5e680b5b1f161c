#pragma once

// The state of one message composer shared by the input, the chat screen and the panels:
// the text model, whether the panel stands in place of the keyboard, the short wait for the
// keyboard after the panel closes, the text set aside while a message is edited, and the
// edits the panels make (insert, custom emoji, mention, backspace).

#include "features/composer/mention_text.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ComposerController final : public QObject {
    Q_OBJECT

public:
    static constexpr int keyboardWaitMs = 400;

    explicit ComposerController(QObject* parent = nullptr);
    ~ComposerController() override;

    MentionTextController& text() { return text_; }
    const MentionTextController& text() const { return text_; }

    bool panelOpen() const { return panelOpen_; }
    bool waiting() const { return waiting_; }
    bool searching() const { return searching_; }

    void openPanel();
    void closePanel(bool keyboard);
    void keyboardArrived();
    void setSearching(bool on);

    void setAside();
    void bringBack();
    bool hasAside() const { return aside_.has_value() && !aside_->text.isEmpty(); }
    void restore(const QString& text, const QList<StyleRange>& styles = {});

    void insert(const QString& string);
    void insertEmoji(const CustomEmoji& emoji);
    void mention(const Mention& mention, int start, int end);
    void backspace();
    void clearMentions() { text_.forgetMentions(); }

    QList<std::pair<QChar, CustomEmoji>> customEmoji() const { return text_.customEmoji(); }
    QList<Mention> mentions() const { return text_.mentions(); }
    QList<StyleRange> sentStyles() const { return text_.sentStyles(); }
    QString written() const { return text_.written(); }
    QString draftText() const { return aside_ ? aside_->text : text_.text(); }
    QList<StyleRange> draftStyles() const { return aside_ ? asideStyles_ : text_.styles(); }

    // Installed by the message input while it lives: runs after every edit made here.
    std::function<void(const QString&)> onChanged;
    // Installed by the field: true asks for the focus, false gives it up.
    std::function<void(bool)> onFocus;

Q_SIGNALS:
    // Panel, keyboard and search changes; text changes are heard on the text model.
    void changed();

private:
    void stopWaiting();
    void setEdited(EditingValue value);
    void requestFocus(bool on);

    MentionTextController text_;
    bool panelOpen_ = false;
    bool waiting_ = false;
    bool searching_ = false;
    QTimer keyboardTimer_;
    std::optional<EditingValue> aside_;
    QList<StyleRange> asideStyles_;
};
