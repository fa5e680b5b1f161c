/*
 * Runs the search inside one chat: opening and closing, the query field with an optional typing
 * delay, the sender filter, and paging through hits fetched from MessageSearchService. Each change
 * of state ends in notify(), so the host redraws from the getters. Moving onto a hit also calls
 * jump(), which hands that hit to the host through onJump. Before each await, a coroutine keeps a
 * copy of the shared alive_ flag and the generation number, and it drops the answer if the
 * controller was destroyed or generation_ moved on meanwhile. counterText turns the resulting
 * state into the text of the bar's counter.
 */
#include "features/chat/chat_search.h"

#include "data/model/chat_error.h"
#include "data/strings/plural_text.h"
#include "data/text/text_cut.h"
#include "platform/async/detach.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

// Trims the name and splits it on runs of whitespace, so "  Anna  Maria " gives "Anna". A blank or
// empty name yields an empty string instead of reading first() of an empty list.
QString SearchSender::shortName() const {
    const QStringList words = name.trimmed().split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : text_cut::cutText(words.first(), 10);
}

ChatSearchController::ChatSearchController(std::shared_ptr<MessageSearchService> service, QString chatId,
                                           FrameClock& clock, bool liveTyping)
    : service_(std::move(service)), chatId_(std::move(chatId)), clock_(clock), liveTyping_(liveTyping) {}

// The shared flag is flipped first, so coroutines still waiting on the service see *alive as false
// when they resume and return before touching members. The pending typing timer is cancelled
// because its callback captures this.
ChatSearchController::~ChatSearchController() {
    *alive_ = false;
    cancelTyping();
}

std::optional<ChatMessage> ChatSearchController::current() const {
    // Both bounds are checked because clearFound sets the index to 0 even when there are no hits;
    // an empty list gives nullopt.
    return index_ >= 0 && index_ < hits_.size() ? std::optional(hits_[index_]) : std::nullopt;
}

void ChatSearchController::notify() {
    if (onChanged) onChanged();
}

void ChatSearchController::jump() {
    if (const auto hit = current(); hit && onJump) onJump(*hit);
}

void ChatSearchController::cancelTyping() {
    // std::exchange zeroes typingTimer_ before the cancel call, so 0 marks that no timer is
    // pending.
    if (typingTimer_) clock_.cancelTimer(std::exchange(typingTimer_, 0));
}

// Drops only the results and keeps the query, field and sender; each caller resets those itself.
void ChatSearchController::clearFound() {
    hits_.clear();
    count_.reset();
    next_.reset();
    index_ = 0;
    searched_ = false;
}

void ChatSearchController::forget() {
    // Bumping generation_ first makes any search or loadMore still in flight discard its answer
    // instead of filling this reset state.
    ++generation_;
    cancelTyping();
    picking_ = false;
    sender_.reset();
    query_.clear();
    field_.clear();
    clearFound();
    busy_ = false;
    listShown_ = false;
}

void ChatSearchController::open() {
    // Reopening starts from a blank state, so an earlier query does not survive.
    forget();
    open_ = true;
    notify();
}

void ChatSearchController::close() {
    // A close on an already closed search returns early so no extra onChanged fires.
    if (!open_) return;
    forget();
    open_ = false;
    notify();
}

// Back steps out one level at a time: a shown hit list is hidden first, then the search closes.
// false means the controller did not use the back press.
bool ChatSearchController::back() {
    if (listShown_) {
        listShown_ = false;
        notify();
        return true;
    }
    if (!open_) return false;
    close();
    return true;
}

void ChatSearchController::setFieldText(const QString& text) {
    // Equal text returns early, so text echoed back from the widget does not restart the delay.
    // While picking a sender, no message search is scheduled.
    if (text == field_) return;
    field_ = text;
    listShown_ = false;
    notify();
    if (!liveTyping_ || picking_) return;
    cancelTyping();
    // The callback reads field_ when it fires, not when it was scheduled, so the search uses the
    // text as it stands after the last keystroke.
    typingTimer_ = clock_.startTimer(kTypingMs, [this] {
        typingTimer_ = 0;
        async::detach(search(field_));
    });
}

void ChatSearchController::submit() {
    if (picking_) return;
    async::detach(search(field_));
}

QCoro::Task<void> ChatSearchController::search(QString text) {
    const auto alive = alive_;
    cancelTyping();
    const QString trimmed = text.trimmed();
    // A fresh generation here makes earlier pending searches and loadMore calls drop their
    // answers.
    const int generation = ++generation_;
    listShown_ = false;
    query_ = trimmed;
    clearFound();
    // An empty query with no sender is never sent, and the bar returns to its unsearched state.
    // With a sender chosen, an empty query still goes to the service with only the sender filter.
    if (trimmed.isEmpty() && !sender_) {
        busy_ = false;
        notify();
        co_return;
    }
    busy_ = true;
    notify();
    auto service = service_;
    const QString chat = chatId_;
    const std::optional<QString> from = senderId();
    try {
        std::optional<QString> first;
        FoundMessages page = co_await service->searchMessages(chat, trimmed, from, first);
        if (!*alive || generation_ != generation) co_return;
        // Pages without a hit are skipped, a few at most.
        for (int tries = 0; page.messages.isEmpty() && page.next && tries < kEmptyPageRetries; ++tries) {
            const std::optional<QString> next = page.next;
            page = co_await service->searchMessages(chat, trimmed, from, next);
            if (!*alive || generation_ != generation) co_return;
        }
        // After the loop, page is either the first page with hits or the last one fetched. With
        // kEmptyPageRetries at 5, that is at most six requests. A run of empty pages leaves hits_
        // empty, while next_ can still be set for later paging.
        hits_ = page.messages;
        count_ = page.count;
        next_ = page.next;
        index_ = 0;
        searched_ = true;
        busy_ = false;
        notify();
        // notify runs before jump so the counter is updated before the host moves to the newest
        // hit at index 0.
        jump();
    } catch (const ChatException& e) {
        // On failure the results cleared above stay cleared; only busy_ is reset before onFailed.
        if (!*alive || generation_ != generation) co_return;
        busy_ = false;
        notify();
        if (onFailed) onFailed(e);
    }
}

QCoro::Task<void> ChatSearchController::loadMore() {
    // Only one load runs at a time: busy_ also blocks this call while search() is still running.
    if (!next_ || busy_) co_return;
    const auto alive = alive_;
    // generation_ is read here, not bumped, so a later search or reset cancels this page, but this
    // page cancels nothing.
    const int generation = generation_;
    busy_ = true;
    notify();
    auto service = service_;
    const QString chat = chatId_;
    const QString query = query_;
    const std::optional<QString> from = senderId();
    const std::optional<QString> next = next_;
    try {
        const FoundMessages page = co_await service->searchMessages(chat, query, from, next);
        if (!*alive || generation_ != generation) co_return;
        // Pages may overlap, so hits already present by id are skipped, using a linear scan for
        // each incoming message.
        for (const auto& m : page.messages) {
            bool known = false;
            for (const auto& h : hits_) known = known || h.id == m.id;
            if (!known) hits_.append(m);
        }
        // A page without a count keeps the earlier total.
        if (page.count) count_ = page.count;
        next_ = page.next;
        busy_ = false;
        notify();
    } catch (const ChatException& e) {
        if (!*alive || generation_ != generation) co_return;
        busy_ = false;
        notify();
        if (onFailed) onFailed(e);
    }
}

QCoro::Task<void> ChatSearchController::older() {
    const auto alive = alive_;
    const int generation = generation_;
    // At the last loaded hit, older first fetches the next page. If nothing new was appended, for
    // example because the page held only duplicates, the index stays where it is.
    if (index_ >= int(hits_.size()) - 1) {
        if (!next_ || busy_) co_return;
        co_await loadMore();
        // A search begun meanwhile owns the hits now; this step was for the one before.
        if (!*alive || generation_ != generation || index_ >= int(hits_.size()) - 1) co_return;
    }
    ++index_;
    notify();
    jump();
}

void ChatSearchController::newer() {
    // Index 0 is the newest hit, so newer moves toward it and stops there.
    if (index_ <= 0) return;
    --index_;
    notify();
    jump();
}

void ChatSearchController::show(int position) {
    // Out-of-range positions are ignored. Picking a row also closes the list.
    if (position < 0 || position >= hits_.size()) return;
    index_ = position;
    listShown_ = false;
    notify();
    jump();
}

void ChatSearchController::toggleList() {
    // The list only opens when total() is above zero; closing is always allowed.
    if (!listShown_ && total() == 0) return;
    listShown_ = !listShown_;
    notify();
}

void ChatSearchController::pickSender() {
    // Does the same reset as forget, but keeps the search open and enters sender picking.
    ++generation_;
    cancelTyping();
    picking_ = true;
    sender_.reset();
    query_.clear();
    clearFound();
    busy_ = false;
    listShown_ = false;
    field_.clear();
    notify();
}

QCoro::Task<void> ChatSearchController::chooseSender(SearchSender sender) {
    // If the field still held text, setFieldText may arm the typing timer. search() cancels it at
    // once, so one search runs, with an empty query and the new sender.
    picking_ = false;
    sender_ = std::move(sender);
    setFieldText({});
    co_await search({});
}

void ChatSearchController::clearCaption() {
    // With a sender chosen, clearing the caption drops the sender and returns to picking. A
    // further clear while picking leaves picking mode.
    if (sender_) {
        pickSender();
    } else if (picking_) {
        picking_ = false;
        notify();
    }
}

namespace chat_search {

// With 12 hits and index 2, the bar reads "3 of 12". While the list is shown it reads "12 results"
// instead. The Russian call passes four forms, and plural_text picks among them.
QString counterText(bool russian, const ChatSearchController& search) {
    if (!search.searched()) return {};
    const int total = search.total();
    if (total == 0) return russian ? u"Нет результатов"_s : u"No results"_s;
    if (search.listShown())
        return russian ? plural_text::counted(UiLanguage::russian, total,
                                              {u" результат"_s, u" результатов"_s, u" результата"_s, u" результатов"_s})
                       : plural_text::counted(UiLanguage::english, total, {u" result"_s, u" results"_s});
    return QString::number(search.index() + 1) + (russian ? u" из "_s : u" of "_s) + QString::number(total);
}

}  // namespace chat_search
