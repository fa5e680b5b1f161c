// Reply targets, writing into the field, and the screen's keys: the input's keys (the
// suggestion rows first, then Ctrl+Up/Down, Ctrl+O, Page Up/Down and plain Up/Down), the
// list's keys, and the one ordered Escape chain.

#include "features/chat/chat_screen_state.h"

#include "features/chat/message_menu_actions.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace chat_keys {

// Tells whether Up or Down would move the caret to another line of the text rather than leave the
// field. It does this by looking for a newline before the caret (Up) or after it (Down). For
// example, with "a\nb" and the caret at 3, Up finds the newline in "a\nb" and returns true, while
// Down searches "" and returns false, so the list scrolls instead.
bool caretMovesLine(const QString& text, InputSelection selection, bool up) {
    // A selection with a negative end counts as a caret at the end of the text.
    const int caret = selection.valid() ? selection.end : int(text.size());
    return up ? text.left(caret).contains(u'\n') : text.mid(caret).contains(u'\n');
}

}  // namespace chat_keys

std::optional<TelegramQuote> ChatScreenState::replyQuote() const {
    // The stored quote counts only while its message id matches the current reply target. A quote
    // kept for some other message is ignored, not cleared.
    if (quoteChoice_ && replyTarget_ && quoteChoice_->first == replyTarget_->id) return quoteChoice_->second;
    return std::nullopt;
}

void ChatScreenState::setReply(MessagePtr message, std::optional<TelegramQuote> quote) {
    // A quote passed with a message is kept under that message's id. Without a quote, any earlier
    // choice stays, so callers that want a plain reply reset quoteChoice_ first.
    if (message && quote) quoteChoice_ = std::make_pair(message->id, *quote);
    // Setting the same target again with no quote does nothing. Passing a quote always redraws, so
    // a new quote on the same message still shows.
    if (replyTarget_ == message && !quote) return;
    replyTarget_ = std::move(message);
    input_.showReply(replyTarget_, replyQuote());
    changed();
}

void ChatScreenState::setEditing(MessagePtr message) {
    // An unchanged target skips both the input update and changed().
    if (editing_ == message) return;
    editing_ = std::move(message);
    input_.showEditing(editing_);
    changed();
}

void ChatScreenState::replyChosen() {
    // Acts only when exactly one message is chosen. The list is read before endSelection() clears
    // the choice, and it can be empty when the chosen id is not among the loaded messages.
    if (chosen_.size() != 1) return;
    const auto list = chosenMessages();
    endSelection();
    leaveSearch();
    if (list.isEmpty()) return;
    setEditing(nullptr);
    setReply(list.first());
    input_.focus();
}

void ChatScreenState::editChosen() {
    if (chosen_.size() != 1) return;
    const auto list = chosenMessages();
    endSelection();
    leaveSearch();
    if (list.isEmpty()) return;
    // The reply is cleared before editing starts, so the two modes are never shown together;
    // replyChosen does the same in the other order.
    setReply(nullptr);
    setEditing(list.first());
    input_.focus();
}

void ChatScreenState::swipeReply(MessagePtr message) {
    // quoteChoice_ is not reset here, so a quote chosen earlier for this same message comes back
    // with the reply.
    leaveSearch();
    setEditing(nullptr);
    setReply(std::move(message));
    input_.focus();
}

void ChatScreenState::editLast() {
    // Does nothing when no message is found to edit.
    if (auto m = message_menu::lastEditable(messages_)) {
        setReply(nullptr);
        setEditing(m);
    }
}

bool ChatScreenState::replyStep(bool up) {
    // Returns false when editing or in a forum chat, so the key is left to others. Candidates are
    // delivered, non-line messages in messages_ order, which is newest first: Up goes to a higher
    // index, and first() is the newest.
    if (editing_ || (summary_ && summary_->isForum)) return false;
    QList<MessagePtr> candidates;
    for (const auto& m : messages_)
        if (!m->isLine && (m->status == MessageStatus::sent || m->status == MessageStatus::read)) candidates.append(m);
    if (candidates.isEmpty()) return false;
    MessagePtr next;
    if (!replyTarget_) {
        // With no reply target, only Up starts the walk, at the newest candidate.
        if (!up) return false;
        next = candidates.first();
    } else {
        qsizetype at = -1;
        // The last match wins. A target that is not among the candidates, such as an undelivered
        // one, gives false.
        for (qsizetype i = 0; i < candidates.size(); ++i)
            if (candidates[i]->id == replyTarget_->id) at = i;
        if (at < 0) return false;
        const qsizetype to = up ? at + 1 : at - 1;
        // Down from the newest candidate clears the reply. For example, with candidates [c0, c1,
        // c2] and target c0, to is -1.
        if (to < 0) {
            quoteChoice_.reset();
            setReply(nullptr);
            return true;
        }
        if (to >= candidates.size()) return true;  // older than the loaded history: stays
        next = candidates[to];
    }
    // Scrolls the list to the new target without waiting, so the key is handled at once.
    async::detach(listController_.showMessage(next->id));
    leaveSearch();
    // Stepping always gives a plain reply, without a quote.
    quoteChoice_.reset();
    setEditing(nullptr);
    setReply(next);
    return true;
}

QCoro::Task<void> ChatScreenState::cancelEditAsked(MessagePtr message) {
    auto alive = alive_;
    ConfirmAsk ask;
    ask.action = tr(u"Yes"_s, u"Да"_s);
    ask.question = tr(u"Cancel editing?"_s, u"Отменить редактирование?"_s);
    ask.key = u"cancel-edit"_s;
    const bool yes = co_await host_.confirm(ask);
    // After the dialog, the state may be gone, the answer may be no, or editing may have ended or
    // moved to another message. Any of these leaves things as they are.
    if (!yes || !*alive || !editing_ || editing_->id != message->id) co_return;
    setEditing(nullptr);
    input_.focus();
}

void ChatScreenState::writeInField(const QString& text) {
    // The whole text is replaced, so mention ranges recorded for the old text are dropped. The
    // caret goes to the end.
    input_.clearMentions();
    input_.setText(text, int(text.size()));
    input_.focus();
}

void ChatScreenState::typeIntoField(const QString& text) {
    input_.replaceSelection(text);
    input_.focus();
}

void ChatScreenState::insertEmoji(const QString& emoji) {
    // Unlike typeIntoField, this does not move focus to the field.
    input_.replaceSelection(emoji);
}

// ---- keys -------------------------------------------------------------------------------

bool ChatScreenState::mentionKeys(const KeyPress& key) {
    // The custom-emoji strip of the composer comes first; it handles its own keys there.
    return suggestionKeys(key) || fieldKeys(key);
}

bool ChatScreenState::suggestionKeys(const KeyPress& key) {
    // Key releases pass through. Every other key is handled only while the mention panel is shown,
    // which guarantees rows is not empty.
    if (key.release) return false;
    const auto rows = mentionRows();
    if (!mentionPanelShown()) return false;
    const int highlighted = mentionIndex();
    if (key.key == Qt::Key_Up || key.key == Qt::Key_Down) {
        // Moves clamp without wrapping. For example, with 3 rows and row 0 highlighted, Up gives
        // clamp(-1, 0, 2) = 0.
        mentionIndex_ = std::clamp(highlighted + (key.key == Qt::Key_Up ? -1 : 1), 0, int(rows.size()) - 1);
        changed();
        return true;
    }
    if (key.enter() || key.key == Qt::Key_Tab) {
        pickMention(rows[highlighted]);
        return true;
    }
    if (key.key == Qt::Key_Escape) {
        // Remembers where this "@" query starts, so the panel stays hidden until a query starts
        // somewhere else.
        dismissedMention_ = mentionQuery_->start;
        changed();
        return true;
    }
    return false;
}

bool ChatScreenState::fieldKeys(const KeyPress& key) {
    const bool vertical = key.key == Qt::Key_Up || key.key == Qt::Key_Down;
    const bool up = key.key == Qt::Key_Up;
    // Ctrl+Up/Down steps the reply target; when replyStep declines, the key is unhandled.
    if (key.ctrl() && !key.shift() && vertical) return replyStep(up);
    if (key.ctrl() && !key.shift() && key.key == Qt::Key_O) {
        async::detach(attach());
        return true;
    }
    // Page keys always scroll the list, whatever the text and caret are.
    if (!key.ctrl() && (key.key == Qt::Key_PageUp || key.key == Qt::Key_PageDown)) {
        listController_.scrollPage(key.key == Qt::Key_PageUp);
        return true;
    }
    // From here on, only plain Up and Down are considered.
    if (key.ctrl() || key.shift() || key.alt() || !vertical) return false;
    const QString text = input_.text();
    if (text.isEmpty()) {
        // Up in an empty field edits the newest own message (the input's own key).
        if (up && !replyTarget_ && !editing_) return false;
    } else {
        const auto sel = input_.selection();
        // With a real selection, the key stays with the input.
        if (sel.valid() && !sel.collapsed()) return false;
        if (chat_keys::caretMovesLine(text, sel, up)) return false;
    }
    // Reached when the caret cannot move to another line, or in an empty field that has a reply or
    // edit open. Each press scrolls the list by 60 in that direction.
    listController_.scrollBy(up ? -60 : 60);
    return true;
}

bool ChatScreenState::onListKey(const KeyPress& key) {
    if (key.key == Qt::Key_PageUp || key.key == Qt::Key_PageDown) {
        listController_.scrollPage(key.key == Qt::Key_PageUp);
        return true;
    }
    if (key.key == Qt::Key_Escape) {
        // The chain may close the pane, and the screen with this state and its input goes with it.
        auto alive = alive_;
        escape();
        // After Escape ends a selection, focus is not pulled back to the field.
        if (*alive && !selecting()) input_.focus();
        return true;
    }
    if (selecting()) {
        if (key.ctrl() && key.key == Qt::Key_C) {
            copyChosen();
            return true;
        }
        if (key.key == Qt::Key_Delete || key.key == Qt::Key_Backspace) {
            async::detach(deleteChosen());
            return true;
        }
    }
    // Printable text typed while the list has focus goes into the field. Control characters below
    // 32 and DEL (127) are refused.
    if (key.text.isEmpty() || key.text.front().unicode() < 32 || key.text.front().unicode() == 127) return false;
    // Modifier shortcuts are never typed as text.
    if (key.ctrl() || key.alt() || key.meta()) return false;
    typeIntoField(key.text);
    return true;
}

void ChatScreenState::setListSelection(std::function<bool()> hasText, std::function<void()> clear) {
    // These are the list view's hooks for its own text selection, used by escape(). Either one may
    // be empty and is checked before it is called.
    listSelectionHasText_ = std::move(hasText);
    clearListSelection_ = std::move(clear);
}

void ChatScreenState::escape() {
    // Each Escape undoes one thing, in this order: desktop search, message selection, list text
    // selection, editing, then the reply, forward draft or pane.
    if (s_.desktop && searching()) {
        closeSearch();
        return;
    }
    if (selecting()) {
        endSelection();
        return;
    }
    if (listSelectionHasText_ && listSelectionHasText_()) {
        if (clearListSelection_) clearListSelection_();
        return;
    }
    if (editing_) {
        // On desktop, text that differs from the original (ignoring surrounding whitespace) asks
        // before editing is dropped. Otherwise editing ends at once.
        if (s_.desktop && input_.text().trimmed() != editing_->text.trimmed()) async::detach(cancelEditAsked(editing_));
        else setEditing(nullptr);
        return;
    }
    const bool empty = input_.text().isEmpty();
    // A reply is cleared only when the field is empty. With text in the field, Escape closes an
    // active pane instead and keeps the reply.
    if (!replyTarget_ || !empty) {
        if (empty && forwardDraft_) {
            // Dropping the draft also removes it from the store, so it does not come back when the
            // chat is reopened.
            if (s_.forwardDrafts) s_.forwardDrafts->drop(s_.chatId);
            forwardDraft_.reset();
            input_.showForward({});
            changed();
            return;
        }
        if (host_.paneActive()) host_.closePane();
        return;
    }
    setReply(nullptr);
}
