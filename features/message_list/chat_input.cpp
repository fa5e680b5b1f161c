/*
 * Gives every input the key capture from an event and the default mention insertion.
 */
#include "features/message_list/chat_input.h"

#include <QKeyEvent>

KeyPress KeyPress::of(const QKeyEvent& event) {
    return KeyPress{event.key(), event.modifiers(), event.text(), event.type() == QEvent::KeyRelease};
}

void ChatInput::insertMention(const Mention& mention, int start, int end) {
    const QString now = text();
    // The clamps keep both offsets inside the text and end not before start: with text of length
    // 6, start 3 and end 99 become 3 and 6.
    start = std::clamp(start, 0, int(now.size()));
    end = std::clamp(end, start, int(now.size()));
    const QString put = mention.text + u' ';
    setText(now.left(start) + put + now.mid(end), start + int(put.size()));
    if (!mention.userId.startsWith(mentions::inlineBotPrefix)) rememberMention(mention);
}
