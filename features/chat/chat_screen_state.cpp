/*
 * Holds one open chat's rules apart from any widget. The constructor wires the read-receipt,
 * pin-watch and search helpers and the input's hooks into this object. `start` runs once, after
 * the page's first values, and `dispose` runs once, also from the destructor. The page pushes
 * values through the setters, and each change reaches the host through `changed`, which goes quiet
 * after `dispose`. Coroutines copy the shared `alive_` flag before each await and touch `this`
 * afterwards only while it still holds true, which the destructor makes false.
 */
#include "features/chat/chat_screen_state.h"

#include "data/strings/error_text.h"
#include "platform/async/detach.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(chatScreenLog, "ravlen.chat.screen")

namespace {

// A detached step of the screen: its failures are logged, never left to end the program.
QCoro::Task<void> logged(QCoro::Task<void> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qCWarning(chatScreenLog) << what << "failed:" << e.what();
    } catch (...) {
        // Exceptions not derived from std::exception carry no text, so only the step's name is
        // logged.
        qCWarning(chatScreenLog) << what << "failed";
    }
}

// `run` takes an Operation returning Task<void>, so the id found is handed back through `found`,
// which the caller also holds and reads after `run` succeeds.
QCoro::Task<void> lookUpSince(std::shared_ptr<ChatService> service, QString chat, QDateTime time,
                              std::shared_ptr<std::optional<QString>> found) {
    *found = co_await service->messageSince(chat, time);
}

}  // namespace

// `s_` is declared before `clock_`, `input_` and `host_`, so the moved setup is in place when they
// are bound; the setup's clock, input and host must be non-null.
ChatScreenState::ChatScreenState(ChatScreenSetup setup)
    : s_(std::move(setup)), clock_(*s_.clock), input_(*s_.input), host_(*s_.host) {
    // The service and chat id are copied into the receipt callbacks, so those callbacks never
    // reach through `this`.
    auto service = s_.service;
    const QString id = s_.chatId;
    reading_ = std::make_unique<ReadAdvance>(
        clock_, [service, id](QString eventId) { return service->markReadUpTo(id, eventId); },
        [service, id]() { return service->markRead(id); });
    pinWatch_ = std::make_unique<PinWatch>(clock_, [this] { showError(ChatException(ChatError::notAllowed)); });
    search_ = std::make_unique<ChatSearchController>(s_.service, s_.chatId, clock_, s_.desktop);
    // Search hits are detached; `jumpToFound` keeps the search busy while the list moves.
    search_->onJump = [this](const ChatMessage& m) { async::detach(jumpToFound(m)); };
    search_->onFailed = [this](const ChatException& e) { showError(e); };
    search_->onChanged = [this] { changed(); };
    ChatInput::Hooks hooks;
    hooks.send = [this](QString text, SendOptions options) { send(text, options); };
    hooks.changed = [this] { onComposerText(); };
    // On a non-desktop look the key is reported as unhandled without calling `mentionKeys`.
    hooks.keys = [this](const KeyPress& k) { return s_.desktop && mentionKeys(k); };
    hooks.escape = [this] { escape(); };
    hooks.editLast = [this] { editLast(); };
    hooks.cancelStrip = [this] { cancelStrip(); };
    hooks.height = s_.inputHeight;
    hooks.pickMention = [this](const MentionCandidate& c) { pickMention(c); };
    input_.setHooks(std::move(hooks));
}

ChatScreenState::~ChatScreenState() {
    // `dispose` runs while the flag is still true, so pending continuations see the state as gone
    // only after the draft is saved.
    dispose();
    *alive_ = false;
}

void ChatScreenState::start() {
    if (started_) return;
    started_ = true;
    // Both flags come from whether the jump store holds an entry for this chat; with no jump store
    // both are false.
    openedAtJump_ = jumpPending_ = s_.jumps && s_.jumps->state().contains(s_.chatId);
    async::detach(logged(askUnread(), "unread start"));
    const QString id = s_.chatId;
    // Only this chat's id closes the screen; stream errors are dropped.
    goneSub_ = s_.service->goneChats().listen(
        [this, id](const QString& gone) {
            if (gone == id) onGone();
        },
        [](std::exception_ptr) {});
    if (auto draft = s_.drafts ? s_.drafts->of(s_.chatId) : std::nullopt) putDraft(draft);
    // `takeJump` first waits for the unread answer, so `askUnread` detached just above does not
    // move the list to the end.
    if (openedAtJump_) async::detach(logged(takeJump(), "pending jump"));
}

void ChatScreenState::dispose() {
    // Idempotent, so the destructor's call after an explicit `dispose` does nothing.
    if (disposed_) return;
    disposed_ = true;
    // The other pin paths check `pinWatch_` for null, so they stop touching it once it is reset.
    pinWatch_.reset();
    goneSub_ = {};
    reading_->dispose();
    // On the desktop a pending forward outlives leaving the chat.
    if (!s_.desktop && s_.forwardDrafts) {
        auto drafts = s_.forwardDrafts;
        const QString id = s_.chatId;
        // The lambda holds copies of the store and id because the state may be destroyed before
        // the frame ends.
        clock_.afterFrame([drafts, id] { drafts->drop(id); });
    }
    // Cancelled so neither draft timer fires into a disposed state.
    cancelTimer(draftTimer_);
    cancelTimer(clearDraftTimer_);
    // A pending clear after a send is not lost: the field saved now is what the send left.
    if (canWrite_ && s_.drafts) s_.drafts->save(s_.chatId, fieldDraft(), true);
}

void ChatScreenState::changed() {
    if (!disposed_) host_.changed();
}

void ChatScreenState::cancelTimer(FrameClock::Id& id) {
    // Zero means no timer; the id is reset so later checks see none.
    if (id) clock_.cancelTimer(id);
    id = 0;
}

// ---- values the page watches ----------------------------------------------------------

void ChatScreenState::setSummary(std::optional<ChatSummary> summary) {
    summary_ = std::move(summary);
    recomputeCanWrite();
    changed();
}

void ChatScreenState::setMessages(QList<MessagePtr> newestFirst) {
    messages_ = std::move(newestFirst);
    messagesLoaded_ = true;
    messagesFailed_ = false;
    // The generation grows for every list, even an equal one, so the cached items are rebuilt and
    // `readEnd` may read again.
    ++messagesGeneration_;
    if (draftReplyId_) findDraftReply();
    // While the list is scrolled to the end, each new list marks its newest message read.
    if (atEnd_) readEnd();
    changed();
}

void ChatScreenState::setMessagesFailed() {
    // The earlier messages stay; only the failure flag changes.
    messagesFailed_ = true;
    changed();
}

ChatItems ChatScreenState::itemsOf() {
    // Items are rebuilt lazily: `itemsGeneration_` starts at -1, so the first call builds; two
    // `setMessages` calls followed by one `itemsOf` build once.
    if (itemsGeneration_ != messagesGeneration_ || !items_) {
        itemsGeneration_ = messagesGeneration_;
        items_ = chat_items::buildChatItems(messages_);
    }
    return items_;
}

void ChatScreenState::setPinned(PinnedMessages pinned) {
    pinned_ = std::move(pinned);
    // `pinWatch_` is null after `dispose`.
    if (pinWatch_) pinWatch_->seen(pinned_);
    pinState_.onPinned(pinned_);
    changed();
}

void ChatScreenState::setDetails(std::optional<ChatDetails> details) {
    details_ = std::move(details);
    changed();
}

void ChatScreenState::setPeople(QList<Person> people) {
    // People only feed the mention and sender rows, which are computed when asked, so no change is
    // announced.
    people_ = std::move(people);
}

void ChatScreenState::setBlocked(QSet<QString> blocked) {
    blockedUsers_ = std::move(blocked);
    recomputeCanWrite();
    changed();
}

bool ChatScreenState::blocked() const {
    // True only for a direct chat whose partner id is known and is in the blocked set.
    return summary_ && summary_->isDirect && summary_->partnerId && blockedUsers_.contains(*summary_->partnerId);
}

void ChatScreenState::recomputeCanWrite() {
    // No bot bar yet: the bot facts of Telegram chats are not known to the screen.
    canWrite_ = !blocked() && (!summary_ || summary_->canSend);
}

void ChatScreenState::setForwardDraft(std::optional<ForwardDraft> draft) {
    // A new forward differs when there was none, or its source chat or message count changed;
    // clearing the draft (none) never counts as different.
    const bool differs = draft && (!forwardDraft_ || forwardDraft_->sourceChatId != draft->sourceChatId ||
                                   forwardDraft_->messages.size() != draft->messages.size());
    forwardDraft_ = std::move(draft);
    // The input is told every time, with an empty list when no forward is pending.
    input_.showForward(forwardDraft_ ? forwardDraft_->messages : QList<ChatMessage>{});
    // A new forward takes the strip: a reply or an edit in it gives way.
    if (differs && (replyTarget_ || editing_)) {
        setReply(nullptr);
        setEditing(nullptr);
    }
    changed();
}

std::optional<QString> ChatScreenState::unreadFrom() const {
    if (!unreadStart_) return std::nullopt;
    return unreadStart_->eventId;
}

MessagePtr ChatScreenState::messageWithId(const QString& id) const {
    // A linear scan of the newest-first list; null when the id is not loaded.
    for (const auto& m : messages_)
        if (m->id == id) return m;
    return nullptr;
}

// ---- the guard --------------------------------------------------------------------------

void ChatScreenState::showError(const ChatException& e) {
    if (disposed_) return;
    std::optional<QString> detail;
    // Only unknown errors with a non-empty message get a detail, cut to its first line:
    // "timeout\nstack" gives "timeout".
    if (e.error() == ChatError::unknown && e.message() && !e.message()->isEmpty())
        detail = e.message()->section(u'\n', 0, 0);
    host_.showSnack(error_text::chatErrorText(s_.language, e.error(), e.retryAfter()), detail);
}

void ChatScreenState::onGone() {
    // `goneShown_` makes the screen close once, however many times the chat is reported gone.
    if (goneShown_ || disposed_) return;
    goneShown_ = true;
    leaving_ = true;
    host_.closeGone(error_text::chatErrorText(s_.language, ChatError::chatGone));
}

QCoro::Task<bool> ChatScreenState::run(Operation operation) {
    // The flag is copied before the await because `this` may be destroyed meanwhile.
    auto alive = alive_;
    try {
        co_await operation();
        co_return true;
    } catch (const ChatException& e) {
        if (!*alive) co_return false;
        if (e.error() == ChatError::chatGone) onGone();
        else showError(e);
        co_return false;
    }
}

void ChatScreenState::withUndo(const QString& text, std::function<QCoro::Task<void>()> action,
                               std::function<void()> undo, std::optional<QString> detail) {
    // The current snack is hidden before the undo bar replaces it.
    host_.hideSnack();
    auto alive = alive_;
    host_.showUndo(text, std::move(detail), [this, alive, action, undo](bool undone) {
        if (undone) {
            if (*alive) {
                undo();
                changed();
            }
            return;
        }
        // The action runs even when the screen has closed meanwhile.
        async::detach(logged(
            [](ChatScreenState* self, std::shared_ptr<bool> alive, std::function<QCoro::Task<void>()> action,
               std::function<void()> undo) -> QCoro::Task<void> {
                // A failed action reverts the local change with `undo` and shows the error, but
                // only while the state is alive.
                try {
                    co_await action();
                } catch (const ChatException& e) {
                    if (!*alive) co_return;
                    undo();
                    self->changed();
                    self->showError(e);
                }
            }(this, alive, action, undo),
            "undo action"));
    });
}

// ---- reading ---------------------------------------------------------------------------

void ChatScreenState::setWatching(bool watching) {
    if (!disposed_) reading_->setWatching(watching);
}

void ChatScreenState::onReading(MessagePtr message, bool atEnd) {
    atEnd_ = atEnd;
    // At the end the newest message is read; otherwise the message reported is marked seen, not as
    // the end.
    if (atEnd) readEnd();
    else if (message) reading_->seen(message->id, false);
}

void ChatScreenState::readEnd() {
    // One read per list: with generation 3 already read, a second at-end report does nothing until
    // `setMessages` raises it to 4. An empty list sends an empty id.
    if (!messagesLoaded_ || disposed_ || readEndGeneration_ == messagesGeneration_) return;
    readEndGeneration_ = messagesGeneration_;
    reading_->seen(messages_.isEmpty() ? QString() : messages_.first()->id, true);
}

QCoro::Task<void> ChatScreenState::askUnread() {
    auto alive = alive_;
    std::optional<UnreadStart> start;
    try {
        start = co_await s_.service->unreadStart(s_.chatId);
    } catch (...) {
        // Without an answer the list must still open: nothing counts as unread.
        qCWarning(chatScreenLog) << "unread start unknown";
    }
    if (!*alive) co_return;
    // A failed ask leaves `start` empty, so nothing counts as unread.
    unreadStart_ = start;
    unreadKnown_ = true;
    unreadAsked_ = true;
    // The callback is moved out so it runs once; it resumes a `takeJump` waiting for this answer.
    if (auto then = std::move(onUnreadAsked_)) then();
    // With nothing unread and no jump, the list opens at its end and the newest message is read.
    if (!start && !openedAtJump_) {
        atEnd_ = true;
        readEnd();
    }
    changed();
}

// ---- jumps -------------------------------------------------------------------------------

void ChatScreenState::onJumpArrived() {
    if (!disposed_ && s_.jumps && s_.jumps->state().contains(s_.chatId)) {
        jumpPending_ = true;
        async::detach(logged(takeJump(), "pending jump"));
    }
}

QCoro::Task<void> ChatScreenState::takeJump() {
    auto alive = alive_;
    // Yields once to the clock before any jump work begins.
    co_await clock_.sleep(0);
    if (!*alive) co_return;
    // The jump waits for the unread answer, resolved through `onUnreadAsked_` in `askUnread`.
    if (!unreadAsked_) {
        async::Promise<void> asked;
        onUnreadAsked_ = [asked]() mutable { asked.resolve(); };
        co_await asked;
        if (!*alive) co_return;
    }
    // The guard clears `jumpPending_` on every exit, including early returns and exceptions, only
    // while the state is alive.
    struct PendingEnds {
        ChatScreenState* self;
        std::shared_ptr<bool> alive;
        ~PendingEnds() {
            if (*alive && self->jumpPending_) {
                self->jumpPending_ = false;
                self->changed();
            }
        }
    } ends{this, alive};
    // `take` consumes the entry; with none, the guard just clears the pending flag.
    const auto id = s_.jumps ? s_.jumps->take(s_.chatId) : std::nullopt;
    if (!id) co_return;
    // Up to 10 tries, each after a frame ends, stopping at the first one `showMessage` reports as
    // shown.
    for (int attempt = 0; attempt < 10; ++attempt) {
        co_await clock_.endOfFrame();
        if (!*alive) co_return;
        if (co_await listController_.showMessage(*id)) co_return;
        if (!*alive) co_return;
    }
}

QCoro::Task<void> ChatScreenState::jumpToDate() {
    auto alive = alive_;
    const auto day = co_await host_.pickDate(s_.now().date());
    if (!day || !*alive) co_return;
    auto found = std::make_shared<std::optional<QString>>();
    const QString chat = s_.chatId;
    auto service = s_.service;
    // The chosen day's local midnight is the start of the search.
    const QDateTime time(*day, QTime(0, 0));
    const Operation op = [service, chat, time, found]() { return lookUpSince(service, chat, time, found); };
    const bool ok = co_await run(op);
    if (!ok || !*alive) co_return;
    const auto id = *found;
    if (!id) {
        host_.hideSnack();
        host_.showSnack(tr(u"No messages for this day"_s, u"Нет сообщений за этот день"_s));
        co_return;
    }
    // `dateJumps_` counts jumps in flight; `searchBusy` stays true while it is above zero.
    ++dateJumps_;
    changed();
    try {
        co_await listController_.showMessage(*id, false);
    } catch (...) {
        qCWarning(chatScreenLog) << "date jump failed";
    }
    if (!*alive) co_return;
    --dateJumps_;
    changed();
}

// ---- pins ------------------------------------------------------------------------------

bool ChatScreenState::pinnedBarShown() const {
    const auto shown = pins();
    // The bar is hidden when the user hid the first pin shown.
    return !shown.isEmpty() && hiddenPin_ != shown.first().id;
}

QCoro::Task<void> ChatScreenState::onPinnedTap() {
    const auto shown = pins();
    if (shown.isEmpty()) co_return;
    const ChatMessage target = shown[pinIndex()];
    // `pinJumping_` is set only for a pin not yet in the loaded list.
    const bool loaded = messageWithId(target.id) != nullptr;
    pinState_.tapBar(pinned_);
    pinJumping_ = !loaded;
    changed();
    auto alive = alive_;
    try {
        co_await listController_.showMessage(target.id);
    } catch (...) {
        qCWarning(chatScreenLog) << "pin jump failed";
    }
    // Cleared only if nothing cleared it during the jump.
    if (*alive && pinJumping_) {
        pinJumping_ = false;
        changed();
    }
}

void ChatScreenState::onNewestVisible(std::optional<QDateTime> time) {
    if (pinState_.onNewestVisible(pinned_, std::move(time))) changed();
}

void ChatScreenState::onUserScroll(bool towardOlder) {
    if (pinState_.onUserScroll(towardOlder)) changed();
}

void ChatScreenState::watchPin(const QString& messageId, bool wanted) {
    if (summary_ && summary_->network == ChatNetwork::telegram && pinWatch_)
        pinWatch_->asked(messageId, pinned_, wanted);
}

QCoro::Task<void> ChatScreenState::pin(MessagePtr message) {
    // Without a summary the chat is treated as one-to-one.
    const bool oneToOne = !summary_ || summary_->isDirect || summary_->isSaved || summary_->isTelegramSaved;
    ConfirmAsk ask;
    ask.action = tr(u"Pin"_s, u"Закрепить"_s);
    // The group case leaves the switch and takes the last text.
    ask.detail = [&] {
        switch (pinState_.pinQuestion(pinned_, *message, oneToOne)) {
        case PinState::Question::older:
            return tr(u"Do you want to pin an older message while leaving a more recent one pinned?"_s,
                      u"Закрепить более старое сообщение, сохранив закреплённым более новое?"_s);
        case PinState::Question::oneToOne:
            return tr(u"Do you want to pin this message to the top of the chat?"_s,
                      u"Закрепить это сообщение в чате?"_s);
        case PinState::Question::group: break;
        }
        return tr(u"Pin this message in the group?"_s, u"Закрепить сообщение в группе?"_s);
    }();
    ask.question = tr(u"Pin message"_s, u"Закрепить сообщение"_s);
    ask.key = u"pin-confirm"_s;
    auto alive = alive_;
    // A refused confirmation or a closed screen ends the pin here.
    if (!co_await host_.confirm(ask) || !*alive) co_return;
    auto service = s_.service;
    const QString chat = s_.chatId, id = message->id;
    const Operation op = [=]() { return service->setMessagePinned(chat, id, true); };
    const bool ok = co_await run(op);
    if (!ok || !*alive) co_return;
    // Watched only after the server call succeeded.
    watchPin(id, true);
    host_.hideSnack();
    host_.showSnack(tr(u"Message pinned."_s, u"Сообщение закреплено."_s), std::nullopt, 1500);
}

void ChatScreenState::unpinWithUndo(const QString& messageId) {
    // The pin disappears at once; `withUndo` reverts it on Undo or when the server call fails.
    pinState_.unpinLocally(messageId);
    changed();
    auto service = s_.service;
    const QString chat = s_.chatId;
    auto alive = alive_;
    withUndo(
        tr(u"Message unpinned."_s, u"Сообщение откреплено."_s),
        [this, alive, service, chat, messageId]() -> QCoro::Task<void> {
            co_await service->setMessagePinned(chat, messageId, false);
            // `this` is touched only while the state is alive, since the action may finish after
            // the screen closed.
            if (*alive) watchPin(messageId, false);
        },
        [this, messageId] { pinState_.revertUnpin(messageId); });
}

// ---- search hosting ------------------------------------------------------------------

void ChatScreenState::openSearch() {
    // An open search only regains the focus.
    if (search_->isOpen()) {
        if (focusSearch) focusSearch();
        return;
    }
    if (hideEmojiPanel) hideEmojiPanel();
    search_->open();
    if (focusSearch) focusSearch();
}

void ChatScreenState::closeSearch() {
    search_->close();
    // Only `closeSearch` returns the focus to the input on the desktop; `leaveSearch` does not.
    if (s_.desktop) input_.focus();
}

void ChatScreenState::leaveSearch() {
    search_->close();
}

QCoro::Task<void> ChatScreenState::jumpToFound(ChatMessage message) {
    auto alive = alive_;
    // Shares the date-jump counter, so the search shows busy while the list moves.
    ++dateJumps_;
    changed();
    try {
        co_await listController_.showMessage(message.id);
    } catch (...) {
        qCWarning(chatScreenLog) << "search jump failed";
    }
    if (!*alive) co_return;
    --dateJumps_;
    changed();
}

void ChatScreenState::pickSearchSender() {
    search_->pickSender();
    if (focusSearch) focusSearch();
}

QList<MentionCandidate> ChatScreenState::searchSenderRows() const {
    // No rows unless the search is open, is picking a sender, and the chat is a group that is not
    // a saved-messages chat.
    if (!search_->isOpen() || !search_->picking() || !senderSearchApplies()) return {};
    return chat_mentions::searchSenderRows(details_, search_->fieldText().trimmed(), people_);
}

void ChatScreenState::chooseSearchSender(const MentionCandidate& row) {
    async::detach(search_->chooseSender(SearchSender{row.userId, row.name}));
    if (focusSearch) focusSearch();
}
