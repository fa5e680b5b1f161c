// Deleting, editing, moving and sending at once what is scheduled (see scheduled.h).

#include "data/matrix/scheduled.h"

#include "data/matrix/unbuilt_topics.h"
#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

// The callers read M_NOT_FOUND from the delayed-events calls as the delay id no longer being
// scheduled.
bool notFound(const matrix::MatrixError& e) {
    return e.errcode() == u"M_NOT_FOUND"_s;
}

// Every "no longer scheduled" outcome becomes ChatError::scheduledGone, carrying the server's
// message when there is one and the default text otherwise.
ChatException gone(const QString& message = QStringLiteral("not scheduled")) {
    return ChatException(ChatError::scheduledGone, message);
}

}  // namespace

// Cancels the ids one by one inside the chat guard. A missing id counts as done, but any other
// error stops the loop, so earlier ids stay cancelled and later ones are untouched.
QCoro::Task<void> Scheduled::deleteScheduled(QString chatId, QList<QString> ids) {
    if (isTelegramPortal(chatId))
        return matrix_chat_service::notBuiltYet<void>(u"deleteScheduled in a Telegram chat"_s);
    auto core = core_;
    auto work = [core, ids]() -> QCoro::Task<void> {
        for (const auto& id : ids) {
            try {
                co_await matrix::delayed_events::cancel(core->client, id);
            } catch (const matrix::MatrixError& e) {
                if (!notFound(e)) throw;  // already sent or cancelled: gone as asked
            }
        }
    };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

// Unlike deletion, a missing id is an error here, because the asked-for send can no longer happen.
// Ids before a failing one have already been sent.
QCoro::Task<void> Scheduled::sendScheduledNow(QString chatId, QList<QString> ids) {
    if (isTelegramPortal(chatId))
        return matrix_chat_service::notBuiltYet<void>(u"sendScheduledNow in a Telegram chat"_s);
    auto core = core_;
    auto work = [core, ids]() -> QCoro::Task<void> {
        for (const auto& id : ids) {
            try {
                co_await matrix::delayed_events::sendNow(core->client, id);
            } catch (const matrix::MatrixError& e) {
                if (notFound(e)) throw gone(e.message());
                throw;
            }
        }
    };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

// Starts from a copy of the old content, so msgtype and any other fields carry over. Example: old
// {msgtype m.file, body "a.pdf"} with an empty caption gives filename and body "a.pdf"; with
// caption "hi" the body is "hi" and the filename stays "a.pdf". For m.text the body is the new
// text even when it is empty.
bj::object Scheduled::editedContent(const bj::object& old, const MessageMarkup& markup) {
    const bool text = json::readString(old, "msgtype").value == u"m.text"_s;
    // The name is the existing filename, else the old body, else empty.
    const QString name = json::readString(old, "filename").value.value_or(json::readString(old, "body").valueOr({}));
    bj::object content = old;
    if (!text) content["filename"] = json::toValue(name);
    content["body"] = json::toValue(markup.body.isEmpty() && !text ? name : markup.body);
    // Without html the old format fields are removed, so a stale formatted_body cannot outlive the
    // new body.
    if (markup.html) {
        content["format"] = json::toValue(message_markup::htmlFormat);
        content["formatted_body"] = json::toValue(*markup.html);
    } else {
        content.erase("format");
        content.erase("formatted_body");
    }
    return content;
}

QCoro::Task<void> Scheduled::editScheduledText(QString chatId, QString id, QString text) {
    if (isTelegramPortal(chatId))
        return matrix_chat_service::notBuiltYet<void>(u"editScheduledText in a Telegram chat"_s);
    const MessageMarkup markup = message_markup::messageMarkup(text);
    ContentChange change = [markup](const bj::object& old) { return editedContent(old, markup); };
    return replaceDelayed(std::move(chatId), std::move(id), std::move(change), std::nullopt);
}

QCoro::Task<void> Scheduled::rescheduleMessage(QString chatId, QString id, QDateTime time) {
    if (isTelegramPortal(chatId))
        return matrix_chat_service::notBuiltYet<void>(u"rescheduleMessage in a Telegram chat"_s);
    // An empty ContentChange keeps the old content; only the send time moves.
    return replaceDelayed(std::move(chatId), std::move(id), {}, std::move(time));
}

QCoro::Task<void> Scheduled::replaceDelayed(QString chatId, QString delayId, ContentChange change,
                                            std::optional<QDateTime> time) {
    // The lambda holds self so the object outlives the guarded task.
    auto self = shared_from_this();
    auto work = [self, chatId, delayId, change, time] { return self->replaceIn(chatId, delayId, change, time); };
    return core_->guard(std::move(work), chat_guard::Options{chatId});
}

QCoro::Task<void> Scheduled::replaceIn(QString chatId, QString delayId, ContentChange change,
                                       std::optional<QDateTime> time) {
    auto keep = shared_from_this();
    const auto room = ownRoom(chatId);
    if (!room) throw gone();
    // The old content and send time come from the server's listing; a delay id that is not listed
    // counts as gone.
    auto listing = delayedOf(chatId);
    const auto events = co_await std::move(listing);
    const auto old =
        std::find_if(events.begin(), events.end(), [&](const matrix::DelayedEvent& e) { return e.delayId == delayId; });
    if (old == events.end()) throw gone();
    bj::object content = change ? change(old->content) : old->content;
    // Without a new time the replacement keeps the old send time, read back as UTC milliseconds.
    const QDateTime at = time ? *time : QDateTime::fromMSecsSinceEpoch(old->sendAtMs(), Qt::UTC);
    // The replacement is scheduled before the old event is cancelled, so no moment passes with
    // neither of them scheduled.
    auto scheduling = delay(room, std::move(content), at);
    const QString replacement = co_await std::move(scheduling);
    std::exception_ptr failure;
    try {
        co_await matrix::delayed_events::cancel(core_->client, delayId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // The old one may still go (or went already): the replacement is taken back, so exactly one
    // message stays scheduled or was sent, and the failure is told.
    try {
        co_await matrix::delayed_events::cancel(core_->client, replacement);
    } catch (...) {}
    try {
        std::rethrow_exception(failure);
    } catch (const matrix::MatrixError& e) {
        if (notFound(e)) throw gone(e.message());
        throw;
    }
}
