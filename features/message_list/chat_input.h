#pragma once

// What the chat screen needs of the message input in its bottom area: the text with its
// caret, focus, the reply / edit / forward strip, the parts a draft is made of, and the
// actions the input hands back (send, keys, Escape, Up in an empty field). The composer
// implements it; until then PlainChatInput stands in. Every method works without a window.

#include "data/model/models.h"
#include "data/model/send_options.h"
#include "data/model/telegram_records.h"
#include "data/text/custom_emoji.h"
#include "data/text/mentions.h"
#include "data/text/text_styles.h"
#include "features/bubbles/chat_items.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QKeyEvent;
class QWidget;

// One key as the handlers see it, taken from the event at the moment it came.
struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool release = false;

    bool ctrl() const { return modifiers & Qt::ControlModifier; }
    bool shift() const { return modifiers & Qt::ShiftModifier; }
    bool alt() const { return modifiers & Qt::AltModifier; }
    bool meta() const { return modifiers & Qt::MetaModifier; }
    bool enter() const { return key == Qt::Key_Return || key == Qt::Key_Enter; }
    static KeyPress of(const QKeyEvent& event);
};

// UTF-16 offsets; a negative end means no valid selection.
struct InputSelection {
    int start = -1;
    int end = -1;
    bool valid() const { return start >= 0 && end >= 0; }
    bool collapsed() const { return valid() && start == end; }
};

class ChatInput {
public:
    struct Hooks {
        std::function<void(QString text, SendOptions options)> send;  // the text trimmed; the input clears itself
        std::function<void()> changed;                                // text or selection
        std::function<void()> focusChanged;
        std::function<bool(const KeyPress&)> keys;  // asked first for key-down and repeat; true: handled
        std::function<void()> escape;
        std::function<void()> editLast;                            // Up in an empty field without any strip
        std::function<void()> cancelStrip;                         // the strip's close button
        std::function<void(double)> height;                        // the measured height, after layout
        std::function<void(const MentionCandidate&)> pickMention;  // a row of the input's own mention panel
    };

    virtual ~ChatInput() = default;
    virtual void setHooks(Hooks hooks) = 0;
    virtual QWidget* view() = 0;  // none off a window

    virtual QString text() const = 0;
    virtual InputSelection selection() const = 0;
    // Exactly this text, the caret at `caret`.
    virtual void setText(const QString& text, int caret) = 0;
    // Replaces the selection, or appends at the end without a valid one; the caret follows.
    virtual void replaceSelection(const QString& text) = 0;
    // Drops any set-aside text and shows this one.
    virtual void restore(const QString& text, const QList<StyleRange>& styles) = 0;
    virtual void focus() = 0;
    virtual void dropFocus() = 0;
    virtual bool hasFocus() const = 0;

    virtual void showReply(MessagePtr target, std::optional<TelegramQuote> quote) = 0;
    // Sets the text aside and loads the message for editing; none ends editing and brings the
    // set-aside text back.
    virtual void showEditing(MessagePtr message) = 0;
    virtual void showForward(const QList<ChatMessage>& messages) = 0;

    // The set-aside text while editing, else the current one.
    virtual QString draftText() const = 0;
    virtual QList<StyleRange> draftStyles() const { return {}; }
    // Styles of the trimmed text, as sent; with custom emoji characters remapped, as written.
    virtual QList<StyleRange> sentStyles() const { return {}; }
    virtual QList<StyleRange> writtenStyles() const { return sentStyles(); }
    // Remembered mentions still present in the text.
    virtual QList<Mention> mentions() const { return {}; }
    virtual void rememberMention(const Mention&) {}
    virtual void clearMentions() {}
    virtual QHash<QChar, CustomEmoji> writtenEmoji() const { return {}; }
    virtual QChar emojiChar(const CustomEmoji&) { return QChar(0xE000); }

    // Replaces [start, end) by the mention's text and a blank, remembers it (not pseudo-bots)
    // and puts the caret after the blank.
    virtual void insertMention(const Mention& mention, int start, int end);

    // An input with its own mention panel shows the rows there (a child of the page, placed
    // by it above the bottom area, as high as its size hint); none: the page's rows.
    virtual QWidget* mentionView() { return nullptr; }
    virtual void showMentionRows(const QList<MentionCandidate>&, const QString& /*query*/, int /*selected*/) {}
    // An input with its own bar for where the user cannot write: the bar (a child of the page,
    // placed by it at the bottom) and what it shows; none: the page's bar.
    virtual QWidget* barView() { return nullptr; }
    virtual void setBar(const QString& /*label*/, const QString& /*key*/, std::function<void()> /*tap*/) {}
    // The button inside the text field (the scheduled messages), shown while the field is
    // empty; an empty key removes it.
    virtual void setFieldButton(const QString& /*tooltip*/, const QString& /*key*/, std::function<void()> /*tap*/) {}
    // The send menu's entry that schedules the text for later; true when it was scheduled, and
    // the input then clears itself. An empty label removes the entry.
    virtual void setSchedule(const QString& /*label*/, std::function<QCoro::Task<bool>(QString text)> /*schedule*/) {}
};
