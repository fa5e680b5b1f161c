/*
 * Carries out the chat-list actions (pin, mute, archive with undo, delete, read, unread, clear
 * history, folder membership, showing in All) for an ActionHost that supplies the language,
 * snacks, limit notices and questions. Each action usually ends the host's selection, filters the
 * chosen chats down to those the action changes, checks limits, then runs either one service call
 * per chat through each() or one folders-document change through once(). Every coroutine copies
 * alive_ before its first await and touches the host after a resume only while that flag is set
 * and host_.mounted() holds. over() wires an instance to the container's chat service, settings
 * and folder-change providers.
 */
#include "features/chat_list/chat_actions.h"

#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "data/strings/error_text.h"
#include "features/chat_list/chat_selection.h"
#include "platform/async/detach.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace chat_actions {

// Wraps text in NUL characters so markedPieces can find it again; pieces at odd indexes of the
// split are the bold ones, e.g. bold("Work") + " x" gives "\0Work\0 x", which splits to "",
// "Work", " x".
QString bold(const QString& text) {
    return QChar(0) + text + QChar(0);
}

QStringList markedPieces(const QString& text) {
    return text.split(QChar(0));
}

// Builds the folder toast with bold pieces. Names are stripped of NUL first so a title holding one
// cannot shift the marking. One chat is named by its title; several are counted with chatsCount,
// e.g. 3 chats added in English gives bold("3 chats") + " added to " + bold(folder name). The
// Russian texts end with a period; the English ones do not.
QString folderToast(UiLanguage language, const QList<ChatSummary>& chats, const ChatFolder& folder, bool added,
                    const std::function<QString(qint64)>& chatsCount) {
    const bool ru = language == UiLanguage::russian;
    const auto clean = [](QString s) { return s.remove(QChar(0)); };
    const QString f = bold(clean(folder_text::folderName(ru, folder)));
    if (chats.size() == 1) {
        const auto& c = chats.first();
        const QString t = bold(clean(chat_text::chatTitle(language, c)));
        // Only a direct chat flagged neither isSaved nor isTelegramSaved reads as "Chat with
        // <title>".
        const bool person = c.isDirect && !c.isSaved && !c.isTelegramSaved;
        if (added) {
            if (ru) return (person ? u"Чат с "_s : u"Чат "_s) + t + u" добавлен в "_s + f + u"."_s;
            return (person ? u"Chat with "_s : QString()) + t + u" added to "_s + f;
        }
        if (ru) return (person ? u"Чат с "_s : u"Чат "_s) + t + u" исключён из "_s + f + u"."_s;
        return (person ? u"Chat with "_s : QString()) + t + u" removed from "_s + f;
    }
    const QString n = bold(chatsCount(chats.size()));
    if (added) return ru ? QString(n + u" добавлены в "_s + f + u"."_s) : QString(n + u" added to "_s + f);
    return ru ? QString(n + u" исключены из "_s + f + u"."_s) : QString(n + u" removed from "_s + f);
}

}  // namespace chat_actions

// Muting and folder writes come in as functions rather than being reached here; over() supplies
// the real ones.
ChatActions::ChatActions(std::shared_ptr<ChatService> service, ActionHost& host, Muter mute, FolderChange changeFolders)
    : service_(std::move(service)), host_(host), mute_(std::move(mute)), changeFolders_(std::move(changeFolders)) {}

// The language is read from the host on each call, so a language change applies to the next text.
QString ChatActions::pick(const char* english, const char* russian) const {
    return ui_language::choose(host_.language(), QString::fromUtf8(english), QString::fromUtf8(russian));
}

// done holds the titles of chats finished before the failure and count the number of chats tried.
// For example, with three chats failing on the second, the snack ends with "\nDone: <first
// title>"; a single chat gets only the error text.
void ChatActions::showFailure(const ChatException& e, const QStringList& done, int count) {
    QString text = error_text::chatErrorText(host_.language(), e.error(), e.retryAfter());
    // Of several chats the user sees which ones the action changed before it stopped.
    if (count > 1) {
        text += u'\n' + (done.isEmpty() ? pick("No chat was changed.", "Ни один чат не изменён.")
                                        : pick("Done: ", "Выполнено: ") + done.join(u", "_s));
    }
    host_.snack(text, u"chat-error"_s);
}

// Runs call for the chats one after another, never in parallel. It stops at the first
// ChatException and returns false; other exceptions pass through. It also returns false once alive
// is cleared after a call. An empty list returns true.
QCoro::Task<bool> ChatActions::each(QList<ChatSummary> chats,
                                    const std::function<QCoro::Task<void>(const ChatSummary&)>& call) {
    const auto alive = alive_;
    QStringList done;
    for (const auto& chat : chats) {
        try {
            co_await call(chat);
        } catch (const ChatException& e) {
            // The failure is shown only if the object and the host are both still there to show
            // it.
            if (*alive && host_.mounted()) showFailure(e, done, int(chats.size()));
            co_return false;
        }
        if (!*alive) co_return false;
        done << chat_text::chatTitle(host_.language(), chat);
    }
    co_return true;
}

// Runs one call for the whole batch, such as one folders-document change. Its failure is shown
// with count 1, so no "Done" line appears. The result is false when the object is gone, even after
// success.
QCoro::Task<bool> ChatActions::once(QList<ChatSummary> chats, const std::function<QCoro::Task<void>()>& call) {
    const auto alive = alive_;
    try {
        co_await call();
    } catch (const ChatException& e) {
        if (*alive && host_.mounted()) showFailure(e, {}, 1);
        co_return false;
    }
    co_return *alive;
}

// The host's questions are called before they are awaited, in statements of their own: this
// compiler destroys a temporary argument inside an awaited call twice once the call suspends.

QCoro::Task<void> ChatActions::pinChats(QList<ChatSummary> chats, Where where) {
    const auto alive = alive_;
    host_.endSelection();
    const ChatListPlace& place = where.place;
    // Pins of this folder cannot be changed here, so the user is only told so.
    if (place.telegramFolder) {
        QCoro::Task<void> saying = host_.sayLimit(
            pick("This folder's pinned chats are changed in Telegram", "Закреплённые чаты этой папки меняются в Telegram"));
        co_await std::move(saying);
        co_return;
    }
    // In plain All only chats of the ravlen network can be pinned. The notice names the network of
    // the first other chat found. All non-ravlen chats are then dropped, and the rest are still
    // pinned.
    if (place.isPlainAll()) {
        const auto bridged = std::find_if(chats.begin(), chats.end(),
                                          [](const ChatSummary& c) { return c.network != ChatNetwork::ravlen; });
        if (bridged != chats.end()) {
            const QString name = bridged->network == ChatNetwork::whatsapp    ? u"WhatsApp"_s
                                 : bridged->network == ChatNetwork::instagram ? u"Instagram"_s
                                                                              : u"Telegram"_s;
            QCoro::Task<void> saying =
                host_.sayLimit(host_.language() == UiLanguage::russian
                                   ? u"Чаты "_s + name + u" закрепляются во вкладке "_s + name
                                   : name + u" chats are pinned in the "_s + name + u" tab"_s);
            co_await std::move(saying);
            if (!*alive) co_return;
            chats.erase(std::remove_if(chats.begin(), chats.end(),
                                       [](const ChatSummary& c) { return c.network != ChatNetwork::ravlen; }),
                        chats.end());
            if (chats.isEmpty()) co_return;
        }
    }
    // If any chosen chat is unpinned here, the action pins just those. Only when every chosen chat
    // is already pinned does it unpin all of them. For example, A pinned and B not pins B alone.
    QList<ChatSummary> toPin;
    for (const auto& c : chats)
        if (!place.pins(c)) toPin << c;
    const bool pinning = !toPin.isEmpty();
    if (pinning) {
        bool over = false;
        // With sections, only sections receiving at least one new pin are checked: new pins in the
        // section plus its current pins must not exceed maxShownPins.
        if (place.sections) {
            for (const auto& section : where.sections) {
                int n = 0;
                for (const auto& c : toPin)
                    if (std::any_of(section.chats.begin(), section.chats.end(),
                                    [&](const ChatSummary& s) { return s.id == c.id; }))
                        ++n;
                if (n >= 1 && n + section.pinned.size() > chat_folders::maxShownPins) over = true;
            }
        } else {
            over = where.pinnedInTab + toPin.size() > chat_folders::maxShownPins;
        }
        if (over) {
            QCoro::Task<void> saying = host_.sayLimit(
                pick("Sorry, you can't pin any more chats to the top.", "У Вас закреплено максимальное число чатов."));
            co_await std::move(saying);
            co_return;
        }
    }
    // Each new pin goes on top: pinning the last chosen first leaves the first one on top.
    QList<ChatSummary> work = pinning ? toPin : chats;
    if (pinning) std::reverse(work.begin(), work.end());
    // A user folder keeps its pins in the folders document. The change reads the folder from the
    // document it is applied to, falling back to the snapshot, so other edits made meanwhile
    // survive.
    if (place.isUserFolder()) {
        const ChatFolder folder = *place.folder;
        QStringList ids;
        for (const auto& c : work) ids << c.id;
        const FolderChanges::Change change = [folder, ids, pinning](const ChatFolders& current) {
            ChatFolder f = current.folder(folder.id).value_or(folder);
            for (const auto& id : ids) f = pinning ? chat_folders::pin(f, id) : chat_folders::unpin(f, id);
            return current.withFolder(f);
        };
        const std::function<QCoro::Task<void>()> write = [this, change]() { return changeFolders_(change); };
        co_await once(work, write);
        co_return;
    }
    // Elsewhere each chat is pinned or unpinned on the service, in the reversed order when
    // pinning.
    const auto service = service_;
    const std::function<QCoro::Task<void>(const ChatSummary&)> pin = [service, pinning](const ChatSummary& c) {
        return service->setPinned(c.id, pinning);
    };
    co_await each(work, pin);
}

QCoro::Task<void> ChatActions::muteChats(QList<ChatSummary> chats, bool ask) {
    const auto alive = alive_;
    host_.endSelection();
    // One muted chat among the chosen turns the whole action into unmuting; otherwise the default
    // is muting forever.
    const bool unmuting = std::any_of(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.isMuted; });
    MuteChoice choice{unmuting ? MuteChoice::Kind::unmute : MuteChoice::Kind::forever};
    // Only a single chat being muted asks for a choice. A dismissed question cancels the action.
    if (ask && !unmuting && chats.size() == 1) {
        const auto asked = co_await host_.askMute();
        if (!*alive || !asked || !host_.mounted()) co_return;
        choice = *asked;
    }
    // Only chats whose state changes are written: the muted ones when unmuting, the unmuted ones
    // when muting.
    QList<ChatSummary> work;
    for (const auto& c : chats)
        if (c.isMuted == unmuting) work << c;
    const auto mute = mute_;
    const std::function<QCoro::Task<void>(const ChatSummary&)> muteOne = [mute, choice](const ChatSummary& c) {
        return mute(c.id, c.isDirect, choice);
    };
    const bool ok = co_await each(work, muteOne);
    if (!ok || !*alive || !host_.mounted()) co_return;
    QString text;
    switch (choice.kind) {
    case MuteChoice::Kind::forever: text = pick("Notifications muted", "Уведомления выключены."); break;
    case MuteChoice::Kind::unmute: text = pick("Notifications unmuted", "Уведомления включены."); break;
    case MuteChoice::Kind::period: {
        // Whole days read as days only from 24 hours up: 48 hours gives "2 days", 36 gives "36
        // hours", 12 gives "12 hours".
        const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(choice.period).count();
        const QString period = hours % 24 == 0 && hours >= 24 ? pick("%1 days", "%1 дн.").arg(hours / 24)
                                                              : pick("%1 hours", "%1 ч.").arg(hours);
        text = host_.language() == UiLanguage::russian ? QString(u"Уведомления выключены на "_s + period + u"."_s)
                                                       : QString(u"Notifications muted for "_s + period);
        break;
    }
    }
    host_.snack(text, u"mute-bulletin"_s);
}

QCoro::Task<void> ChatActions::archiveChats(QList<ChatSummary> chats, ChatListPlace place) {
    host_.endSelection();
    // Inside the archive everything chosen is unarchived. Elsewhere any low-priority chat among
    // the chosen also turns the action into unarchiving.
    const bool unarchiving =
        place.archive || std::any_of(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.isLowPriority; });
    QList<ChatSummary> work;
    for (const auto& c : chats)
        if (unarchiving ? c.isLowPriority || place.archive : chat_selection::canArchive(c)) work << c;
    co_await setArchived(work, !unarchiving);
}

// An empty list succeeds without a snack. Only archiving offers Undo, and the snack appears only
// after every chat was archived.
QCoro::Task<bool> ChatActions::setArchived(QList<ChatSummary> chats, bool archive) {
    if (chats.isEmpty()) co_return true;
    const auto alive = alive_;
    const auto service = service_;
    const std::function<QCoro::Task<void>(const ChatSummary&)> write = [service, archive](const ChatSummary& c) {
        return service->setArchived(c.id, archive);
    };
    const bool ok = co_await each(chats, write);
    if (!ok) co_return false;
    if (archive && *alive && host_.mounted()) {
        host_.snack(chats.size() == 1 ? pick("Chat archived.", "Чат в архиве.")
                                      : pick("Chats archived.", "Чаты в архиве."),
                    u"archived-toast"_s, pick("Undo", "Отмена").toUpper(),
                    [this, chats] { async::detach(undoArchive(chats)); });
    }
    co_return true;
}

QCoro::Task<void> ChatActions::undoArchive(QList<ChatSummary> chats) {
    const auto service = service_;
    // Unarchive in order, then give back the pins archiving took, the first chat on top. A
    // failure is shown like any other: the user must not believe the chats came back.
    const std::function<QCoro::Task<void>(const ChatSummary&)> unarchive = [service](const ChatSummary& c) {
        return service->setArchived(c.id, false);
    };
    // Pins are given back only if every chat came out of the archive.
    const bool back = co_await each(chats, unarchive);
    if (!back) co_return;
    QList<ChatSummary> pinned;
    // Walking backwards repins the last chat first. For example, A and B both pinned are repinned
    // B then A, leaving A on top.
    for (auto it = chats.rbegin(); it != chats.rend(); ++it)
        if (it->isPinned) pinned << *it;
    const std::function<QCoro::Task<void>(const ChatSummary&)> repin = [service](const ChatSummary& c) {
        return service->setPinned(c.id, true);
    };
    co_await each(pinned, repin);
}

// Returns true only when the user agreed and every chat was deleted. An empty list, a refusal or a
// vanished host gives false.
QCoro::Task<bool> ChatActions::deleteChats(QList<ChatSummary> chats) {
    if (chats.isEmpty()) co_return false;
    const auto alive = alive_;
    bool yes = false;
    if (chats.size() == 1) {
        const auto& c = chats.first();
        // A single direct chat is deleted; a single group is left.
        QCoro::Task<bool> asking = host_.confirm(c.isDirect ? pick("Delete", "Удалить") : pick("Leave", "Выйти"),
                                                 c.isDirect ? pick("Delete this chat?", "Удалить этот чат?")
                                                            : pick("Leave this group?", "Выйти из этой группы?"),
                                                 u"delete-chat-confirm"_s, true);
        yes = co_await std::move(asking);
    } else {
        QCoro::Task<bool> asking = host_.confirm(
            pick("Delete", "Удалить"),
            pick("Delete ", "Удалить ") + QString::number(chats.size()) + u"\n"_s +
                pick("Are you sure you want to delete selected chats?", "Вы точно хотите удалить выбранные чаты?"),
            u"delete-chat-confirm"_s, true);
        yes = co_await std::move(asking);
    }
    if (!*alive || !yes || !host_.mounted()) co_return false;
    // The selection ends only after the user agrees, so a refusal keeps the chosen chats.
    host_.endSelection();
    const auto service = service_;
    const std::function<QCoro::Task<void>(const ChatSummary&)> remove =
        [service](const ChatSummary& c) -> QCoro::Task<void> {
        // Chats of the ravlen network and non-direct chats go through deleteChat. Direct chats of
        // other networks use deleteTelegramChat.
        if (c.network == ChatNetwork::ravlen || !c.isDirect) return service->deleteChat(c.id);
        return service->deleteTelegramChat(c.id, false);
    };
    co_return co_await each(chats, remove);
}

QCoro::Task<void> ChatActions::readChats(QList<ChatSummary> chats) {
    host_.endSelection();
    QList<ChatSummary> work;
    for (const auto& c : chats)
        if (chat_folders::isUnread(c)) work << c;
    const auto service = service_;
    const std::function<QCoro::Task<void>(const ChatSummary&)> read = [service](const ChatSummary& c) {
        return service->markRead(c.id);
    };
    co_await each(work, read);
}

QCoro::Task<void> ChatActions::unreadChats(QList<ChatSummary> chats) {
    host_.endSelection();
    QList<ChatSummary> work;
    for (const auto& c : chats)
        if (!chat_folders::isUnread(c) && !c.forumId) work << c;
    const auto service = service_;
    const std::function<QCoro::Task<void>(const ChatSummary&)> markUnread = [service](const ChatSummary& c) {
        return service->markUnread(c.id, true);
    };
    co_await each(work, markUnread);
}

// The selection ends only after confirmation, so cancelling keeps it.
QCoro::Task<void> ChatActions::clearChats(QList<ChatSummary> chats) {
    const auto alive = alive_;
    QCoro::Task<bool> asking = host_.confirm(pick("Clear history", "Очистить историю"),
                                             pick("Are you sure you want to clear the history of the chosen chats?",
                                                  "Вы точно хотите очистить историю выбранных чатов?"),
                                             u"clear-history-confirm"_s, true);
    const bool yes = co_await std::move(asking);
    if (!*alive || !yes || !host_.mounted()) co_return;
    host_.endSelection();
    const auto service = service_;
    // Counts the chats whose clearHistory reported true. The snack appears only if at least one
    // was cleared and no call failed.
    auto cleared = std::make_shared<int>(0);
    const std::function<QCoro::Task<void>(const ChatSummary&)> clear =
        [service, cleared](const ChatSummary& c) -> QCoro::Task<void> {
        if (co_await service->clearHistory(c.id, false)) ++*cleared;
    };
    const bool ok = co_await each(chats, clear);
    if (ok && *cleared > 0 && *alive && host_.mounted())
        host_.snack(pick("History cleared", "История очищена"), u"history-cleared"_s);
}

void ChatActions::sayFolder(const QList<ChatSummary>& chats, const ChatFolder& folder, bool added) {
    const auto count = [this](qint64 n) -> QString {
        // "1 chat", "5 chats"; the Russian forms by the plural rule.
        if (host_.language() == UiLanguage::russian) {
            // Russian plural forms: 1 and 21 take "чат"; 2–4, 22 and 34 take "чата"; 5, 11–14 and
            // 25 take "чатов", since 12 has m100 in 12–14.
            const qint64 m10 = n % 10, m100 = n % 100;
            const char* form = m10 == 1 && m100 != 11                             ? " чат"
                               : m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14) ? " чата"
                                                                                  : " чатов";
            return QString::number(n) + QString::fromUtf8(form);
        }
        return QString::number(n) + (n == 1 ? u" chat"_s : u" chats"_s);
    };
    host_.snack(chat_actions::folderToast(host_.language(), chats, folder, added, count), u"folder-toast"_s);
}

// The folder is re-read through currentFolders when that is set. If every chosen chat is already
// in the folder, the action removes them instead.
QCoro::Task<void> ChatActions::addToFolder(QList<ChatSummary> chats, ChatFolder folder) {
    host_.endSelection();
    const ChatFolder current = currentFolders ? currentFolders().folder(folder.id).value_or(folder) : folder;
    QStringList ids;
    for (const auto& c : chats) ids << c.id;
    if (std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return current.chats.contains(id); })) {
        co_await removeFromFolder(chats, current);
        co_return;
    }
    // Counts the folder's chats plus only the chosen ids it lacks. For example, a folder one below
    // maxChats plus two new ids goes over the limit and nothing is written.
    int total = int(current.chats.size());
    for (const auto& id : ids)
        if (!current.chats.contains(id)) ++total;
    if (total > ChatFolder::maxChats) {
        QCoro::Task<void> saying =
            host_.sayLimit(pick("A folder can hold up to 200 chats.", "В папке может быть не больше 200 чатов."));
        co_await std::move(saying);
        co_return;
    }
    const auto alive = alive_;
    // The change adds to the folder as it stands in the document at write time, falling back to
    // the snapshot.
    const std::function<QCoro::Task<void>()> write = [this, current, ids]() {
        return changeFolders_([current, ids](const ChatFolders& document) {
            return document.withFolder(document.folder(current.id).value_or(current).addChats(ids));
        });
    };
    const bool ok = co_await once(chats, write);
    if (ok && *alive && host_.mounted()) sayFolder(chats, current, true);
}

QCoro::Task<void> ChatActions::removeFromFolder(QList<ChatSummary> chats, ChatFolder folder) {
    host_.endSelection();
    QStringList ids;
    for (const auto& c : chats) ids << c.id;
    // The limit is on the excluded list: current exclusions plus the ids not yet excluded.
    int total = int(folder.excludedChats.size());
    for (const auto& id : ids)
        if (!folder.excludedChats.contains(id)) ++total;
    if (total > ChatFolder::maxExcludedChats) {
        QCoro::Task<void> saying = host_.sayLimit(
            pick("You can't exclude more than 200 chats from a folder.", "Из папки нельзя исключить больше 200 чатов."));
        co_await std::move(saying);
        co_return;
    }
    const auto alive = alive_;
    const std::function<QCoro::Task<void>()> write = [this, folder, ids]() {
        return changeFolders_([folder, ids](const ChatFolders& document) {
            return document.withFolder(document.folder(folder.id).value_or(folder).removeChats(ids));
        });
    };
    const bool ok = co_await once(chats, write);
    if (ok && *alive && host_.mounted()) sayFolder(chats, folder, false);
}

// Only showing checks the limit; hiding always writes. One document change covers all the ids.
QCoro::Task<void> ChatActions::showOnMain(QList<ChatSummary> chats, bool show, ChatFolders folders) {
    host_.endSelection();
    QStringList ids;
    for (const auto& c : chats) ids << c.id;
    if (show) {
        // The list keeps only its first 200 ids: more would be cut while the toast says added.
        int total = int(folders.mainChats.size());
        for (const auto& id : ids)
            if (!folders.mainChats.contains(id)) ++total;
        if (total > ChatFolders::maxMainChats) {
            QCoro::Task<void> saying = host_.sayLimit(pick("You can show up to 200 chats of other networks in All.",
                                                           "Во «Все» можно показать не больше 200 чатов других сетей."));
            co_await std::move(saying);
            co_return;
        }
    }
    const auto alive = alive_;
    const std::function<QCoro::Task<void>()> write = [this, ids, show]() {
        return changeFolders_([ids, show](const ChatFolders& document) { return document.withMainChats(ids, show); });
    };
    const bool ok = co_await once(chats, write);
    if (ok && *alive && host_.mounted())
        host_.snack(show ? pick("Chat added to All", "Чат добавлен во «Все»")
                         : pick("Chat removed from All", "Чат убран из «Все»"),
                    u"main-toast"_s);
}

// Starts the swipe's action without awaiting it and returns true. Archive, unarchive and none
// return false and are left to the caller.
bool ChatActions::startSwipe(chat_selection::RowSwipe swipe, const ChatSummary& chat, Where where) {
    using chat_selection::RowSwipe;
    switch (swipe) {
    case RowSwipe::pin:
    case RowSwipe::unpin: async::detach(pinChats({chat}, std::move(where))); return true;
    case RowSwipe::read: async::detach(readChats({chat})); return true;
    case RowSwipe::unread: async::detach(unreadChats({chat})); return true;
    case RowSwipe::mute:
    // A swipe mutes forever without asking.
    case RowSwipe::unmute: async::detach(muteChats({chat}, false)); return true;
    case RowSwipe::del: async::detach(deleteChats({chat})); return true;
    case RowSwipe::archive:
    case RowSwipe::unarchive:
    case RowSwipe::none: return false;
    }
    return false;
}

// The folder-change notifier is held weakly, so a change after it is gone does nothing and
// succeeds. The settings notifier is held strongly.
std::unique_ptr<ChatActions> ChatActions::over(prov::Container& container, ActionHost& host) {
    std::weak_ptr<FolderChanges> changes = container.notifier(providers::folderChangesProvider);
    auto settings = container.notifier(app_settings::settingsProvider);
    return std::make_unique<ChatActions>(
        container.read(providers::chatServiceProvider), host,
        [settings](QString chatId, bool direct, MuteChoice choice) -> QCoro::Task<void> {
            // A timed choice goes to muteChatFor. Otherwise setChatMuted is told whether to mute
            // forever or unmute.
            if (choice.kind == MuteChoice::Kind::period) return settings->muteChatFor(chatId, choice.period, true);
            return settings->setChatMuted(chatId, direct, choice.kind == MuteChoice::Kind::forever);
        },
        [changes](FolderChanges::Change change) -> QCoro::Task<void> {
            if (auto c = changes.lock()) co_await c->change(std::move(change));
        });
}
