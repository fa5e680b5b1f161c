// Drafts and reply continuity: keeping the field 700 ms after the last change (at once when
// the program goes to the background or the screen closes), clearing the stored draft
// 350 ms after a send, putting a stored draft back with its reply, and taking a draft that
// another device wrote while the field still shows the previous one.

#include "features/chat/chat_screen_state.h"

#include "data/strings/error_text.h"
#include "platform/async/detach.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The query after a leading "@gif", or none.
std::optional<QString> gifInlineQuery(const QString& text) {
    // Matches only a bare "@gif" or "@gif" followed by whitespace; "@gifs" does not match. Leading
    // whitespace is stripped first. For example, "  @gif  cats" gives "cats", while a bare "@gif"
    // gives an empty query rather than none. DotMatchesEverything lets the query run across line
    // breaks.
    static const QRegularExpression pattern(u"^@gif(?:\\s+(.*))?$"_s, QRegularExpression::DotMatchesEverythingOption);
    QString left = text;
    while (!left.isEmpty() && left.front().isSpace()) left.remove(0, 1);
    const auto m = pattern.match(left);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).trimmed();
}

}  // namespace

ChatDraft ChatScreenState::fieldDraft() const {
    std::optional<QString> replyId;
    // No reply is stored while editing. An explicitly chosen reply target wins over a reply id
    // still waiting from a restored draft.
    if (!editing_) replyId = replyTarget_ ? std::optional(replyTarget_->id) : draftReplyId_;
    return drafts::draftOfField(input_.writtenEmoji(), input_.mentions(), replyId, input_.draftStyles(),
                                input_.draftText(), s_.now());
}

ChatDraft ChatScreenState::emptyDraft() const {
    ChatDraft d;
    d.time = s_.now();
    return d;
}

void ChatScreenState::sayDraft(const ChatDraft& draft, bool publishNow) {
    // Runs any pending clear first, so a scheduled empty draft cannot land after this save.
    clearDraftNow();
    if (!s_.drafts) return;
    // onDraft returns early while this is set, so the echo of this save is not taken as a draft
    // from elsewhere. The Reset guard clears the flag even if save throws.
    savingDraft_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{savingDraft_};
    s_.drafts->save(s_.chatId, draft, publishNow);
}

void ChatScreenState::keepDraft(bool publishNow) {
    cancelTimer(draftTimer_);
    if (canWrite_ && !disposed_) sayDraft(fieldDraft(), publishNow);
}

void ChatScreenState::clearDraftSoon() {
    cancelTimer(clearDraftTimer_);
    clearDraftTimer_ = clock_.startTimer(kClearDraftMs, [this] { clearDraftNow(); });
}

void ChatScreenState::clearDraftNow() {
    if (!clearDraftTimer_) return;
    cancelTimer(clearDraftTimer_);
    sayDraft(emptyDraft(), true);
}

void ChatScreenState::onComposerText() {
    if (disposed_) return;
    cancelTimer(draftTimer_);
    // Every change restarts the timer. The callback zeroes the id before keepDraft, so keepDraft
    // cancels a timer that has already fired.
    draftTimer_ = clock_.startTimer(kKeepDraftMs, [this] {
        draftTimer_ = 0;
        keepDraft(false);
    });
    const QString text = input_.text();
    const auto sel = input_.selection();
    // The mention query is looked up only when the selection is collapsed, with the caret at its
    // end.
    const std::optional<int> caret = sel.collapsed() ? std::optional(sel.end) : std::nullopt;
    const auto mention = caret ? mentions::mentionQueryOf(text, *caret) : std::nullopt;
    const auto gif = gifInlineQuery(text);
    if (mention == mentionQuery_ && gif == gifQuery_) return;
    const int oldStart = mentionQuery_ ? mentionQuery_->start : -1;
    const int newStart = mention ? mention->start : -1;
    // A query at a new start resets the highlight and dismissal. Typing more at the same start
    // keeps them.
    if (oldStart != newStart) {
        mentionIndex_ = 0;
        dismissedMention_.reset();
    }
    mentionQuery_ = mention;
    gifQuery_ = gif;
    changed();
}

void ChatScreenState::putDraft(const std::optional<ChatDraft>& draft) {
    input_.clearMentions();
    setReply(nullptr);
    draftReplyId_ = draft ? draft->replyTo : std::nullopt;
    if (!draft) {
        input_.restore({}, {});
        return;
    }
    for (const auto& m : draft->mentions) input_.rememberMention(m);
    const StyledText field = drafts::fieldOf(*draft, [this](const CustomEmoji& e) { return input_.emojiChar(e); });
    input_.restore(field.text, field.styles);
    findDraftReply();
}

void ChatScreenState::findDraftReply() {
    // Waits for loaded messages. A reply found locally is used at once; otherwise each id is
    // requested from the service only once.
    if (!draftReplyId_ || !messagesLoaded_) return;
    const QString id = *draftReplyId_;
    if (auto found = messageWithId(id)) {
        draftReplyId_.reset();
        if (!replyTarget_ && !editing_) setReply(found);
        return;
    }
    if (draftReplyAsked_ == id) return;
    draftReplyAsked_ = id;
    async::detach(askDraftReply(id));
}

QCoro::Task<void> ChatScreenState::askDraftReply(QString id) {
    auto alive = alive_;
    std::optional<ChatMessage> found;
    try {
        found = co_await s_.service->messageById(s_.chatId, id);
    } catch (...) {
        co_return;  // the reply id stays with the draft
    }
    // The request result is dropped if the screen is gone or the draft's reply id has changed
    // while waiting.
    if (!found || !*alive || draftReplyId_ != id) co_return;
    draftReplyId_.reset();
    if (!replyTarget_ && !editing_) setReply(std::make_shared<const ChatMessage>(*found));
}

// For example, the field shows the previous draft "hi" and another device stores "hello": the
// field differs from next and shows previous, so "hello" is put in. Had the user typed "hix",
// showsPrevious would be false and the field would be kept.
void ChatScreenState::onDraft(const std::optional<ChatDraft>& previous, const std::optional<ChatDraft>& next) {
    if (savingDraft_ || editing_ || disposed_) return;
    const ChatDraft field = fieldDraft();
    const bool fieldEmpty = field.text.isEmpty() && !field.replyTo;
    const bool differs = next ? !field.sameAs(*next) : !fieldEmpty;
    const bool showsPrevious = previous ? field.sameAs(*previous) : fieldEmpty;
    // A draft from elsewhere never overwrites what the user typed here.
    if (differs && showsPrevious) {
        putDraft(next);
        changed();
    }
}

// Only ChatException is caught, and its error is shown only while the screen is still alive.
QCoro::Task<std::optional<QString>> ChatScreenState::translateDraft(QString text, QString language) {
    auto alive = alive_;
    try {
        const auto t = co_await s_.service->translate(std::move(text), std::move(language));
        co_return t.text;
    } catch (const ChatException& e) {
        if (*alive) showError(e);
        co_return std::nullopt;
    }
}
