// Choosing messages and the message menu's actions: copy, reply, edit, forward, pin and
// unpin, delete (asking how), the attachment's file (save, show in folder, save as, copy
// image), quote, favourite stickers, retry, and the reactions of the double click and the menu.

#include "features/chat/chat_screen_state.h"

#include "data/strings/forward_text.h"
#include "features/chat/message_menu_actions.h"
#include "platform/async/detach.h"

#include <QFileInfo>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> downloadInto(std::shared_ptr<ChatService> service, QString chat, QString id,
                               std::shared_ptr<QString> path) {
    *path = co_await service->downloadAttachment(chat, id);
}

bool delivered(const ChatMessage& m) {
    return m.status == MessageStatus::sent || m.status == MessageStatus::read;
}

// The attachment's own name, else the downloaded file's.
QString attachmentName(const MessagePtr& message, const QString& path) {
    const QString name = message->attachment ? message->attachment->name : QString();
    return name.isEmpty() ? QFileInfo(path).fileName() : name;
}

}  // namespace

void ChatScreenState::toggleSelect(const MessagePtr& message) {
    // changed() fires only when the toggle actually changed the choice.
    if (chosen_.toggle(*message)) changed();
}

void ChatScreenState::endSelection() {
    if (chosen_.clear()) changed();
}

QList<MessagePtr> ChatScreenState::chosenMessages() const {
    // Only chosen ids that are still among the loaded messages are returned, in messages_ order.
    return chosen_.chosenIn(messages_);
}

bool ChatScreenState::canCopyChosen() const {
    for (const auto& m : chosenMessages())
        if (!m->text.isEmpty()) return true;
    return false;
}

bool ChatScreenState::canForwardChosen() const {
    for (const auto& m : chosenMessages())
        if (delivered(*m)) return true;
    return false;
}

bool ChatScreenState::canEditChosen() const {
    // Editing is offered only for a single delivered text message of one's own, and only when the
    // user can write.
    if (chosen_.size() != 1 || !canWrite_) return false;
    const auto list = chosenMessages();
    return list.size() == 1 && list[0]->isMine && list[0]->kind == MessageKind::text && delivered(*list[0]);
}

void ChatScreenState::copyChosen() {
    QList<MessagePtr> list;
    for (const auto& m : chosenMessages())
        if (!m->text.isEmpty()) list.append(m);
    if (list.isEmpty()) return;
    QString text;
    // One message is copied as bare text. Several become blocks headed "sender, [dd.MM.yyyy
    // HH:mm]" in local time, separated by a blank line; own or unnamed senders are shown as "You".
    if (list.size() == 1) {
        text = list[0]->text;
    } else {
        QStringList blocks;
        for (const auto& m : list) {
            const QString sender = m->isMine || m->senderName.isEmpty() ? tr(u"You"_s, u"Вы"_s) : m->senderName;
            blocks.append(sender + u", ["_s + m->time.toLocalTime().toString(u"dd.MM.yyyy HH:mm"_s) + u"]\n"_s +
                          m->text);
        }
        text = blocks.join(u"\n\n"_s);
    }
    host_.copy(text);
    endSelection();
}

QCoro::Task<void> ChatScreenState::deleteChosen() {
    auto alive = alive_;
    co_await deleteMessages(chosenMessages());
    // The selection is ended only if the state outlived the deletion.
    if (*alive) endSelection();
}

QCoro::Task<void> ChatScreenState::forwardChosen() {
    // The list is taken before the selection ends, and the selection ends before the forward
    // picker opens.
    const auto list = chosenMessages();
    endSelection();
    co_await forwardMessages(list);
}

void ChatScreenState::onDragSelect(const QList<MessagePtr>& messages, bool select) {
    // An empty list ends the drag gesture and forgets the snapshot taken when it started.
    if (messages.isEmpty()) {
        dragChosen_.reset();
        return;
    }
    // Each update rebuilds the choice from the start-of-drag snapshot, so a message dragged over
    // and then away goes back to its earlier state.
    if (!dragChosen_) dragChosen_ = chosen_.ids();
    MessageChoice next;
    for (const auto& id : *dragChosen_) {
        // A stub message carrying only the id is enough to restore the snapshot into the new
        // choice.
        ChatMessage m;
        m.id = id;
        next.toggle(m);
    }
    for (const auto& m : messages) {
        if (m->isLine) continue;
        if (select != next.contains(m->id)) next.toggle(*m);
    }
    chosen_ = next;
    changed();
}

QCoro::Task<void> ChatScreenState::deleteMessages(QList<MessagePtr> messages) {
    if (messages.isEmpty()) co_return;
    auto alive = alive_;
    QList<MessagePtr> done;
    for (const auto& m : messages)
        if (delivered(*m)) done.append(m);
    const bool isSaved = saved();
    bool allMine = true;
    for (const auto& m : done) allMine = allMine && m->isMine;
    // "For everyone" is offered only when some chosen messages are delivered, the chat is not
    // Saved, and either all delivered ones are one's own or the chat allows removing others'
    // messages.
    const bool offer = !done.isEmpty() && !isSaved && (allMine || (summary_ && summary_->canRedact));
    std::optional<QString> partner;
    if (summary_ && summary_->isDirect && !isSaved)
        partner = summary_->title.trimmed().section(QRegularExpression(u"\\s+"_s), 0, 0);
    const auto answer = co_await host_.askDelete(int(messages.size()), offer, partner);
    // An empty answer means the dialog was cancelled.
    if (!answer || !*alive) co_return;
    const bool forEveryone = isSaved || *answer;
    auto service = s_.service;
    const QString chat = s_.chatId;
    for (const auto& m : messages) {
        if (!*alive) co_return;
        const QString id = m->id;
        // Undelivered messages are always deleted, never hidden. For example, with two delivered
        // messages and one pending, answering "only for me" hides the two and deletes the pending
        // one.
        const bool hide = !forEveryone && delivered(*m);
        const Operation op = [=]() { return hide ? service->hideMessage(chat, id) : service->deleteMessage(chat, id); };
        const bool ok = co_await run(op);
        // Stops at the first operation that fails, leaving the remaining messages as they are.
        if (!ok) co_return;
    }
}

QCoro::Task<void> ChatScreenState::forwardMessages(QList<MessagePtr> messages) {
    if (messages.isEmpty()) co_return;
    auto alive = alive_;
    const auto choice = co_await host_.pickForward();
    if (!choice || choice->chats.isEmpty() || !*alive) co_return;
    QList<QString> ids;
    for (const auto& m : messages) ids.append(m->id);
    // Without "send now", a draft is stored for the first chosen chat only. It is shown in the
    // field when that chat is this one; otherwise that chat is opened and picks up its stored
    // draft.
    if (!choice->sendNow) {
        const ChatSummary target = choice->chats.first();
        ForwardDraft draft;
        draft.sourceChatId = s_.chatId;
        for (const auto& m : messages) draft.messages.append(*m);
        if (s_.forwardDrafts) s_.forwardDrafts->put(target.id, draft);
        if (target.id == s_.chatId) {
            setForwardDraft(draft);
            input_.focus();
        } else {
            host_.openChat(target.id, target.title);
        }
        co_return;
    }
    QList<QString> targets;
    for (const auto& c : choice->chats) targets.append(c.id);
    auto service = s_.service;
    const QString chat = s_.chatId;
    const QString comment = choice->comment;
    // Sending now forwards the messages to every chosen chat at once, with the optional comment.
    // The notice is shown only after success.
    const Operation op = [=]() { return forwarding::forwardNow(service, chat, ids, targets, comment); };
    const bool ok = co_await run(op);
    if (!ok || !*alive) co_return;
    host_.hideSnack();
    host_.showSnack(forward_text::forwardedNotice(s_.language, choice->chats, int(messages.size()), s_.desktop));
}

QCoro::Task<void> ChatScreenState::react(MessagePtr message, QString key) {
    // Nothing happens when reactions are not allowed. Otherwise the key is toggled, so a second
    // reaction with the same key removes it.
    if (!reactionsAllowed()) co_return;
    auto service = s_.service;
    const QString chat = s_.chatId, id = message->id;
    const Operation op = [=]() { return service->toggleReaction(chat, id, key); };
    co_await run(op);
}

void ChatScreenState::doubleClick(MessagePtr message) {
    // Failed messages ignore double clicks. Otherwise the setting chooses between the quick
    // reaction and a reply.
    if (message->status == MessageStatus::error || message->status == MessageStatus::failed) return;
    if (s_.doubleClickReaction) {
        async::detach(react(message, s_.quickReaction));
        return;
    }
    leaveSearch();
    setEditing(nullptr);
    setReply(message);
    input_.focus();
}

QCoro::Task<std::optional<QString>> ChatScreenState::downloaded(MessagePtr message) {
    auto alive = alive_;
    auto service = s_.service;
    const QString chat = s_.chatId, id = message->id;
    auto got = std::make_shared<QString>();
    const Operation op = [service, chat, id, got]() { return downloadInto(service, chat, id, got); };
    // The id stays in downloading_ while the download runs, so menuFacts can offer cancelling. If
    // the state is gone, the set is not touched.
    downloading_.insert(id);
    const bool ok = co_await run(op);
    if (!*alive) co_return std::nullopt;
    downloading_.remove(id);
    // An empty path counts as a failed download.
    if (!ok || got->isEmpty()) co_return std::nullopt;
    co_return *got;
}

QCoro::Task<message_menu::MenuFacts> ChatScreenState::menuFacts(MessagePtr message, MenuPlace place) {
    auto alive = alive_;
    message_menu::MenuFacts f;
    f.canPost = canWrite_;
    f.canPin = pinned_.canPin;
    for (const auto& p : pins()) f.pinned = f.pinned || p.id == message->id;
    f.canQuote = summary_ && summary_->network == ChatNetwork::telegram;
    f.copySelected = !place.selectedText.isEmpty();
    f.downloading = downloading_.contains(message->id);
    // The chosen-messages menu is used only when the clicked message belongs to the current
    // choice. An empty choice never counts as all delivered.
    if (selecting() && chosen_.contains(message->id)) {
        message_menu::ChosenMenu c;
        c.someText = canCopyChosen();
        const auto list = chosenMessages();
        c.allDelivered = !list.isEmpty();
        for (const auto& m : list) c.allDelivered = c.allDelivered && delivered(*m);
        f.chosen = c;
    }
    // The favourite state is read from the shelf only for stickers that name a pack.
    if (message->sticker && !message->sticker->pack.isEmpty()) {
        auto service = s_.service;
        try {
            QCoro::Task<StickerShelf> reading = service->stickerShelf();
            const StickerShelf shelf = co_await reading;
            if (*alive) f.stickerFavorite = shelf.isFavorite(*message->sticker);
        } catch (const ChatException&) {
            // Unknown: neither favourites entry is offered.
        }
    }
    co_return f;
}

QCoro::Task<void> ChatScreenState::favoriteSticker(MessagePtr message, bool add) {
    if (!message->sticker) co_return;
    auto alive = alive_;
    auto service = s_.service;
    const StickerRef ref = *message->sticker;
    try {
        std::optional<Sticker> sticker;
        // Adding needs the full sticker from its pack. If it is not found, this throws
        // stickerPackUnavailable, which is caught below and shown as an error.
        if (add) {
            QCoro::Task<StickerPackState> asking = service->stickerPack(ref.pack);
            const StickerPackState pack = co_await asking;
            if (const auto* ready = std::get_if<StickerPackReady>(&pack))
                for (const auto& st : ready->pack.stickers)
                    if (st.id == ref.id) {
                        sticker = st;
                        break;
                    }
            if (!sticker) throw ChatException(ChatError::stickerPackUnavailable, u"stickers: no such sticker"_s);
        }
        QCoro::Task<StickerShelf> reading = service->stickerShelf();
        const StickerShelf shelf = co_await reading;
        const StickerShelf next = add ? shelf.withFavorite(*sticker) : shelf.withoutFavorite(ref);
        // Full: the new favourite pushed the oldest out.
        const bool replaced = add && !shelf.isFavorite(ref) && next.favorites.size() == shelf.favorites.size();
        QCoro::Task<void> saving = service->saveStickerShelf(next);
        co_await saving;
        if (!*alive) co_return;
        host_.stickersChanged();
        host_.hideSnack();
        host_.showSnack(!add      ? tr(u"Sticker removed from Favorites."_s, u"Стикер удалён из избранного."_s)
                        : replaced ? tr(u"An older sticker was replaced with this one."_s,
                                        u"Этот стикер заменил более старый."_s)
                                   : tr(u"Sticker added to Favorites."_s, u"Стикер добавлен в избранное."_s));
    } catch (const ChatException& e) {
        if (*alive) showError(e);
    }
}

QCoro::Task<void> ChatScreenState::quote(MessagePtr message, QString selected) {
    auto alive = alive_;
    std::optional<TelegramQuote> picked;
    // Text selected in the message is used as the quote directly. Its offset is set only when the
    // text occurs in the message, at the first occurrence; otherwise the user picks a quote.
    if (!selected.trimmed().isEmpty()) {
        TelegramQuote q;
        q.text = selected;
        if (const qsizetype at = message->text.indexOf(selected); at >= 0) q.offset = int(at);
        picked = q;
    } else {
        picked = co_await host_.pickQuote(message->text);
    }
    if (!picked || !*alive) co_return;
    leaveSearch();
    setEditing(nullptr);
    setReply(message, *picked);
    input_.focus();
}

QCoro::Task<void> ChatScreenState::act(MessagePtr message, MessageAction action, MenuPlace place) {
    auto alive = alive_;
    switch (action) {
    case MessageAction::reply:
        leaveSearch();
        // The menu's reply is always plain, so an earlier quote choice is dropped.
        quoteChoice_.reset();
        setEditing(nullptr);
        setReply(message);
        input_.focus();
        break;
    // Copy, forward and delete act on the whole album of the message.
    case MessageAction::copy: host_.copy(message_menu::copyText(message, albumOf(message))); break;
    case MessageAction::forward: co_await forwardMessages(albumOf(message)); break;
    case MessageAction::pin: co_await pin(message); break;
    case MessageAction::unpin: unpinWithUndo(message->id); break;
    case MessageAction::edit:
        leaveSearch();
        setReply(nullptr);
        setEditing(message);
        input_.focus();
        break;
    case MessageAction::delete_: co_await deleteMessages(albumOf(message)); break;
    case MessageAction::save: {
        const auto path = co_await downloaded(message);
        if (!path) co_return;
        // The MIME type comes from the attachment if it has one, then from the file extension, and
        // finally falls back to application/octet-stream.
        QString type =
            message->attachment && message->attachment->mimeType ? *message->attachment->mimeType : QString();
        if (type.isEmpty()) type = QMimeDatabase().mimeTypeForFile(*path, QMimeDatabase::MatchExtension).name();
        if (type.isEmpty()) type = u"application/octet-stream"_s;
        const bool kept = co_await host_.keepFile(*path, type, attachmentName(message, *path));
        if (!*alive) co_return;
        host_.hideSnack();
        host_.showSnack(message_menu::savedNoticeText(message_menu::savedNotice(type, kept),
                                                      s_.language == UiLanguage::russian, s_.desktop));
        break;
    }
    case MessageAction::showInFolder: {
        const auto path = co_await downloaded(message);
        if (path) co_await host_.showInFolder(*path, attachmentName(message, *path));
        break;
    }
    case MessageAction::saveAs: {
        const auto path = co_await downloaded(message);
        if (path) co_await host_.saveFileAs(*path, attachmentName(message, *path));
        break;
    }
    case MessageAction::copyImage: {
        const auto path = co_await downloaded(message);
        if (path) co_await host_.copyImage(*path);
        break;
    }
    case MessageAction::cancelDownload: {
        auto service = s_.service;
        const QString id = message->id;
        const Operation op = [service, id]() { return service->cancelDownload(id); };
        co_await run(op);
        break;
    }
    case MessageAction::retry: {
        auto service = s_.service;
        const QString chat = s_.chatId;
        // A failed message, or one without a local id, is retried by its id; any other is retried
        // by its local id.
        const QString id =
            message->status == MessageStatus::failed || message->localId.isEmpty() ? message->id : message->localId;
        const Operation op = [service, chat, id]() { return service->retrySend(chat, id); };
        co_await run(op);
        break;
    }
    case MessageAction::quote: co_await quote(message, place.selectedText); break;
    case MessageAction::faveSticker: co_await favoriteSticker(message, true); break;
    case MessageAction::unfaveSticker: co_await favoriteSticker(message, false); break;
    case MessageAction::copySelected:
        if (!place.selectedText.isEmpty()) host_.copy(place.selectedText);
        break;
    case MessageAction::copyPhone: host_.copy(message->contact ? message->contact->phone : QString()); break;
    case MessageAction::select: toggleSelect(message); break;
    case MessageAction::copyLink: break;  // the link under the pointer needs the formatted text view
    case MessageAction::copyFilename: host_.copy(message->attachment ? message->attachment->name : QString()); break;
    case MessageAction::copyChosen: copyChosen(); break;
    case MessageAction::forwardChosen: co_await forwardChosen(); break;
    case MessageAction::deleteChosen: co_await deleteChosen(); break;
    case MessageAction::clearChosen: endSelection(); break;
    case MessageAction::translate: {
        if (message->text.isEmpty()) break;
        // The target language follows the UI: Russian or else English.
        const QString target = s_.language == UiLanguage::russian ? u"ru"_s : u"en"_s;
        const auto languages = s_.languages;
        const QString chat = s_.chatId;
        const bool mine = message->isMine;
        // Another's message in another language tells the chat's language, for translating drafts.
        const std::function<void(const Translation&)> onAnswer = [=](const Translation& t) {
            if (languages && !mine && t.from && !t.from->isEmpty() && *t.from != target)
                languages->found(chat, *t.from);
        };
        const QString text = message->text;
        co_await host_.showTranslation(text, target, onAnswer);
        break;
    }
    }
}
