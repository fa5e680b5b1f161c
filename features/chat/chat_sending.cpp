// Sending from the chat screen: the composed text with the pending forward, edits, the
// strip's close, taking the reply along, desktop files, scheduling, and messages not sent.

#include "features/chat/chat_screen_state.h"

#include "data/strings/chat_text.h"
#include "data/text/message_markup.h"
#include "platform/async/detach.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QUuid>

using namespace Qt::StringLiterals;

// Declares the chat screen's logging category so this file can log under the same name.
Q_DECLARE_LOGGING_CATEGORY(chatScreenLog)

namespace {

// Keeps every mention of `first` and appends each mention of `then` whose userId is not yet in the
// growing list. Duplicates inside `then` collapse too: first=[A], then=[B, A, B] gives [A, B].
QList<Mention> distinctMentions(QList<Mention> first, const QList<Mention>& then) {
    for (const auto& m : then) {
        bool known = false;
        for (const auto& k : first) known = known || k.userId == m.userId;
        if (!known) first.append(m);
    }
    return first;
}

// The type is chosen from the file name's extension alone, not from the content. The result is the
// MIME name string, which send and sendDesktopFiles test with startsWith.
QString mimeOf(const QString& name) {
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
}

// One operation covers both steps: the text first, then the forward into the same chat. `textSent`
// is set only after the awaited sendText finishes, so the caller can tell whether a failure came
// before or after the text went. An empty text goes straight to the forward. A missing source ends
// after the text.
QCoro::Task<void> sendThenForward(std::shared_ptr<ChatService> service, QString chat, QString text,
                                  std::shared_ptr<const SendTextOptions> options, std::optional<QString> source,
                                  QList<QString> ids, std::shared_ptr<bool> textSent) {
    if (!text.isEmpty()) {
        co_await service->sendText(chat, text, *options);
        *textSent = true;
    }
    if (!source) co_return;
    QList<QString> targets;  // no braced list in a coroutine's awaited call (the compiler refuses it)
    targets.append(chat);
    co_await forwarding::forwardNow(service, *source, ids, targets);
}

}  // namespace

namespace chat_sending {

// Files cut into chunks of at most 10; a chunk of two or more is one album.
QList<std::optional<AlbumMark>> albumMarks(int count) {
    QList<std::optional<AlbumMark>> marks;
    // For 23 files the chunks are 10, 10 and 3, each with a fresh id and indexes 0..size-1. For 21
    // files the last chunk has one file, which gets nullopt and goes as a single message.
    for (int start = 0; start < count; start += 10) {
        const int size = std::min(10, count - start);
        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        for (int i = 0; i < size; ++i)
            marks.append(size >= 2 ? std::optional<AlbumMark>(AlbumMark{id, i, size}) : std::nullopt);
    }
    return marks;
}

}  // namespace chat_sending

// Sends the input's text, or with an edit open replaces that message's text. Reply, quote, styles,
// mentions and emoji are read before setReply/setEditing and the input's clearing would drop them.
void ChatScreenState::send(const QString& text, SendOptions options) {
    if (hideEmojiPanel) hideEmojiPanel();
    // Taken as they are now: the input clears itself right after this call.
    MessagePtr editing = editing_, reply = replyTarget_;
    const auto quote = replyQuote();
    quoteChoice_.reset();
    // Styles only fit when the sent text is the input's trimmed text; text passed in from
    // elsewhere goes without styles.
    const bool own = input_.text().trimmed() == text;
    const auto styles = own ? input_.sentStyles() : QList<StyleRange>{};
    const auto mentions = distinctMentions(input_.mentions(), typedMentions(text));
    const auto emoji = input_.writtenEmoji();
    // A new send clears the input's mentions; an edit leaves them in place.
    if (!editing) input_.clearMentions();
    if (editing || reply) {
        setReply(nullptr);
        setEditing(nullptr);
    }
    auto service = s_.service;
    const QString chat = s_.chatId;
    // The edit sends the markup body and the input's written styles in a detached task, and never
    // touches drafts or forwards.
    if (editing) {
        message_markup::MarkupInput markup;
        markup.emoji = emoji;
        const QString body = message_markup::messageMarkup(text, markup).body;
        const auto written = own ? input_.writtenStyles() : QList<StyleRange>{};
        // An unchanged edit sends nothing (a formatted message has styles the input does not show yet).
        if (body == editing->text && written.isEmpty() && !editing->formattedText) return;
        const QString id = editing->id;
        async::detach(run([=]() { return service->editText(chat, id, body, written); }));
        return;
    }
    // A new message ends the draft: the reply kept for it is forgotten, the pending save is
    // stopped, and the stored draft is cleared.
    draftReplyId_.reset();
    cancelTimer(draftTimer_);
    clearDraftSoon();
    // The chat's pending forward is taken out of the store, so it goes with this send only. The
    // input's forward preview is emptied at once.
    auto forward = s_.forwardDrafts ? s_.forwardDrafts->take(chat) : std::nullopt;
    if (forward) input_.showForward({});
    SendTextOptions o;
    o.styles = styles;
    o.mentions = mentions;
    o.emoji = emoji.values();
    if (reply) o.replyToId = reply->id;
    o.quote = quote;
    o.silent = options.silent;
    o.noPreview = options.noPreview;
    // Detached, so send returns at once; sendAndForward restores the forward itself if the text
    // fails.
    async::detach(sendAndForward(text, o, forward));
}

QCoro::Task<void> ChatScreenState::sendAndForward(QString text, SendTextOptions options,
                                                  std::optional<ForwardDraft> forward) {
    auto alive = alive_;
    auto service = s_.service;
    auto forwards = s_.forwardDrafts;
    const QString chat = s_.chatId;
    // Starts true for an empty text, so a forward sent alone is not put back when it fails. With
    // text, a failure restores the forward only if it came before the text went.
    auto textSent = std::make_shared<bool>(text.isEmpty());
    std::optional<QString> source;
    QList<QString> ids;
    if (forward) {
        source = forward->sourceChatId;
        for (const auto& m : forward->messages) ids.append(m.id);
    }
    // The options are held through a shared pointer to const, so the operation lambda copies only
    // a pointer.
    auto held = std::make_shared<const SendTextOptions>(options);
    const Operation op = [=]() { return sendThenForward(service, chat, text, held, source, ids, textSent); };
    const bool ok = co_await run(op);
    if (ok || *textSent || !forward) co_return;
    // The text did not go: its forward waits for the next send instead of being lost.
    if (forwards && !forwards->state().contains(chat)) forwards->put(chat, *forward);
    // The store is refilled only if nothing newer was put there meanwhile. This does not depend on
    // `alive`, so it happens even after the screen closed. The strip is set only if the screen
    // still lives and shows no forward.
    if (*alive && !forwardDraft_) setForwardDraft(forward);
}

// Closing the strip with only a forward shown drops that forward from the store and the input.
// Otherwise the reply and the edit are cleared and any forward stays.
void ChatScreenState::cancelStrip() {
    if (!replyTarget_ && !editing_ && forwardDraft_) {
        if (s_.forwardDrafts) s_.forwardDrafts->drop(s_.chatId);
        forwardDraft_.reset();
        input_.showForward({});
        changed();
        return;
    }
    setReply(nullptr);
    setEditing(nullptr);
}

// Hands out the reply target's id for sends outside send() and clears the reply. With `sending`, a
// writable chat, no edit and an empty input, the message leaves without text, so the draft holding
// the reply is emptied too. Only a stored draft is overwritten.
std::optional<QString> ChatScreenState::takeReply(bool sending) {
    MessagePtr reply = replyTarget_;
    if (reply) setReply(nullptr);  // the quote stays; it only counts with its own message
    if (sending && canWrite_ && !editing_ && input_.text().trimmed().isEmpty()) {
        draftReplyId_.reset();
        cancelTimer(draftTimer_);
        if (s_.drafts && s_.drafts->of(s_.chatId)) sayDraft(emptyDraft(), true);
    }
    if (!reply) return std::nullopt;
    return reply->id;
}

QCoro::Task<void> ChatScreenState::attach() {
    auto alive = alive_;
    auto files = co_await host_.pickFiles();
    // Nothing happens on an empty pick or if the screen closed while the picker was open.
    if (files.isEmpty() || !*alive) co_return;
    co_await sendDesktopFiles(std::move(files));
}

QCoro::Task<void> ChatScreenState::sendDesktopFiles(QList<DesktopFile> offered, bool asDocuments, bool takeCaption) {
    // Nothing leaves before the user saw it in the send-files box: a paste or a drop may carry
    // files the user did not mean to send.
    auto alive = alive_;
    QString proposed, kept;
    // With takeCaption the input's text moves into the box as the proposed caption. `kept` holds
    // it untrimmed so a cancel can put it back.
    if (takeCaption) {
        kept = input_.text();
        proposed = input_.text().trimmed();
        input_.restore({}, {});
    }
    auto asking = host_.chooseFiles(std::move(offered), asDocuments, proposed);
    const auto choice = co_await std::move(asking);
    if (!*alive) co_return;
    if (!choice) {
        // The text is restored only if the user typed nothing new meanwhile.
        if (takeCaption && input_.text().isEmpty()) input_.restore(kept, {});
        co_return;
    }
    const QList<DesktopFile>& files = choice->files;
    asDocuments = choice->asDocuments;
    QString caption = choice->caption;
    // Without grouping, marks is empty and marks.value(i) gives nullopt for every file.
    const auto marks = choice->group ? chat_sending::albumMarks(int(files.size())) : QList<std::optional<AlbumMark>>{};
    auto reply = takeReply();
    auto service = s_.service;
    const QString chat = s_.chatId;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        OutgoingFile out;
        out.path = f.path;
        out.name = f.name;
        out.mimeType = mimeOf(f.name);
        // A GIF counts as neither image nor video, so it always goes as a file. For example,
        // photo.png goes as an image and notes.pdf as a file. A video keeps asFile false unless
        // the box chose documents.
        const bool image = out.mimeType->startsWith(u"image/"_s) && *out.mimeType != u"image/gif"_s;
        const bool video = out.mimeType->startsWith(u"video/"_s);
        out.asFile = asDocuments || (!image && !video);
        out.caption = caption;
        out.album = marks.value(i);
        const bool asImage = image && !out.asFile;
        const Operation op = [=]() {
            // Only images not sent as documents use sendImage; videos and everything else go
            // through sendFile.
            return asImage ? service->sendImage(chat, out, reply) : service->sendFile(chat, out, reply);
        };
        // Files go one at a time. The caption and reply stay with the first file only, and a
        // closed screen stops the rest.
        co_await run(op);
        if (!*alive) co_return;
        caption.clear();
        reply.reset();
    }
}

// Returns true only when the scheduling call succeeded; then mentions, reply and draft are cleared
// as after a send. The reply is read after the picker closes, so a change made while it was open
// counts.
QCoro::Task<bool> ChatScreenState::schedule(QString text) {
    auto alive = alive_;
    const auto at = co_await host_.pickSchedule(saved());
    if (!at || !*alive) co_return false;
    auto service = s_.service;
    const QString chat = s_.chatId;
    const auto emoji = input_.writtenEmoji().values();
    const auto mentions = distinctMentions(input_.mentions(), typedMentions(text));
    const std::optional<QString> reply = replyTarget_ ? std::optional(replyTarget_->id) : std::nullopt;
    const auto styles = input_.text().trimmed() == text ? input_.sentStyles() : QList<StyleRange>{};
    const ScheduleAt when = *at;
    const Operation op = [=]() { return service->scheduleText(chat, text, when, emoji, mentions, reply, styles); };
    const bool ok = co_await run(op);
    if (!ok || !*alive) co_return false;
    input_.clearMentions();
    setReply(nullptr);
    draftReplyId_.reset();
    cancelTimer(draftTimer_);
    if (s_.drafts && s_.drafts->of(s_.chatId)) sayDraft(emptyDraft(), true);
    co_return true;
}

QCoro::Task<void> ChatScreenState::onNotSent(MessagePtr message) {
    auto alive = alive_;
    auto service = s_.service;
    const QString chat = s_.chatId;
    // A failed message, or one without a local id, is addressed by its server id; any other by its
    // local id.
    const QString id =
        message->status == MessageStatus::failed || message->localId.isEmpty() ? message->id : message->localId;
    if (message->status == MessageStatus::failed) {
        const auto network = summary_ ? std::optional(summary_->network) : std::nullopt;
        // A dismissed question yields no value and does nothing; true retries and false deletes
        // the failed message.
        const auto retry = co_await host_.askRetry(chat_text::bridgeSendFailed(s_.language, network));
        if (!retry || !*alive) co_return;
        const QString failed = message->id;
        const bool again = *retry;
        const Operation op = [=]() {
            return again ? service->retrySend(chat, failed) : service->deleteMessage(chat, failed);
        };
        co_await run(op);
        co_return;
    }
    const Operation op = [=]() { return service->retrySend(chat, id); };
    co_await run(op);
}

// Sends the text as it is with default options, without reply, styles, mentions or draft handling,
// in a detached task.
void ChatScreenState::sendCommand(const QString& text) {
    auto service = s_.service;
    const QString chat = s_.chatId;
    async::detach(run([=]() { return service->sendText(chat, text, {}); }));
}
