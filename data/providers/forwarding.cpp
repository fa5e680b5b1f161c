/*
 * Keeps forward drafts per target chat and performs forwarding. forwardNow starts one coroutine
 * per target, all sharing a Run that counts how many are still running and resolves a promise at
 * zero. forwardTargets, forwardSearch and forwardTopics compute which chats are offered for
 * forwarding.
 */
#include "data/providers/forwarding.h"

#include "data/model/folder_tabs.h"
#include "data/providers/providers.h"
#include "platform/async/promise.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

// Replaces any draft already waiting for that target and returns the published map.
QMap<QString, ForwardDraft> ForwardDrafts::put(const QString& targetChatId, ForwardDraft draft) {
    auto next = state();
    next.insert(targetChatId, std::move(draft));
    setState(next);
    return next;
}

std::optional<ForwardDraft> ForwardDrafts::take(const QString& targetChatId) {
    // A missing target returns nothing and publishes nothing.
    if (!state().contains(targetChatId)) return std::nullopt;
    auto next = state();
    auto draft = next.take(targetChatId);
    setState(std::move(next));
    return draft;
}

void ForwardDrafts::drop(const QString& targetChatId) {
    if (disposed_ || !state().contains(targetChatId)) return;
    auto next = state();
    next.remove(targetChatId);
    setState(std::move(next));
}

namespace forwarding {
namespace {

// What the targets of one forwarding share while they run.
struct Run {
    // Targets not yet ended; the one that brings it to zero resolves allDone.
    int running = 0;
    std::exception_ptr firstFailure;
    async::Promise<void> allDone;
};

QCoro::Task<void> forwardInto(std::shared_ptr<SendingService> service, QString sourceChatId, QList<QString> messageIds,
                              QString targetChatId, QString comment, std::shared_ptr<Run> run) {
    // A failure stops this target's remaining sends, and only the first failure across all targets
    // is kept.
    try {
        if (!comment.isEmpty()) co_await service->sendText(targetChatId, comment, SendTextOptions{});
        for (const auto& id : messageIds) co_await service->forwardMessage(sourceChatId, id, targetChatId);
    } catch (...) {
        if (!run->firstFailure) run->firstFailure = std::current_exception();
    }
    // Reached on success and on failure alike, since the catch swallows, so the count always
    // falls.
    if (--run->running == 0) run->allDone.resolve();
}

bool writable(const ChatSummary& chat, const QSet<QString>& writableForums) {
    // A forum is writable when any chat whose forumId equals its id can send.
    return chat.isForum ? writableForums.contains(chat.id) : chat.canSend;
}

ChatSummary savedPlaceholder() {
    // The placeholder's id stays empty.
    ChatSummary saved;
    saved.isSaved = true;
    saved.canSend = true;
    saved.canReact = true;
    saved.network = ChatNetwork::ravlen;
    return saved;
}

}  // namespace

const prov::NotifierProvider<ForwardDrafts> forwardDraftsProvider{
    "forwardDraftsProvider", [](prov::Ref ref) {
        ref.watch(providers::loggedInProvider.select(providers::signedIn));
        auto drafts = std::make_shared<ForwardDrafts>();
        std::weak_ptr<ForwardDrafts> weak = drafts;
        // A weak pointer is used so the handler does not keep the drafts alive; once disposed,
        // drop does nothing.
        ref.onDispose([weak] {
            if (auto d = weak.lock()) d->dispose();
        });
        return drafts;
    }};

QCoro::Task<void> forwardNow(std::shared_ptr<SendingService> service, QString sourceChatId, QList<QString> messageIds,
                             QList<QString> targetChatIds, QString comment) {
    // With no targets nothing would ever resolve allDone, so the function returns here.
    if (targetChatIds.isEmpty()) co_return;
    const QString trimmed = comment.trimmed();
    auto run = std::make_shared<Run>();
    run->running = int(targetChatIds.size());
    // The coroutines run side by side without being awaited one by one; the shared Run keeps the
    // count alive.
    for (const auto& target : targetChatIds) forwardInto(service, sourceChatId, messageIds, target, trimmed, run);
    co_await run->allDone;
    if (run->firstFailure) std::rethrow_exception(run->firstFailure);
}

QList<ChatSummary> forwardTargets(const QList<ChatSummary>& chats, const ChatFolders& folders, const QString& tab) {
    QSet<QString> writableForums;
    for (const auto& chat : chats)
        if (chat.forumId && chat.canSend) writableForums.insert(*chat.forumId);

    QList<ChatSummary> targets;
    // "all" and a folder id that folders does not hold both take the branch below.
    const auto folder = tab == u"all" ? std::nullopt : folders.folder(tab);
    if (folder) {
        const auto tabChats = chat_folders::folderTab(chats, *folder);
        for (const auto& chat : tabChats.pinned + tabChats.others)
            if (writable(chat, writableForums)) targets.append(chat);
        return targets;
    }
    auto everyNetwork = folders;
    // Every network is forced onto the main tab, so chats are offered whatever the user's
    // settings.
    everyNetwork.showTelegramOnMain = everyNetwork.showWhatsAppOnMain = everyNetwork.showInstagramOnMain = true;
    const auto main = chat_folders::mainTab(chats, everyNetwork);
    const auto archive = chat_folders::archiveTab(chats, true);
    const auto saved = std::find_if(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.isSaved; });
    // The saved chat is put first here and skipped below, so it appears only once.
    targets.append(saved != chats.end() ? *saved : savedPlaceholder());
    for (const auto& chat : main.pinned + main.others + archive.pinned + archive.others)
        if (!chat.isSaved && writable(chat, writableForums)) targets.append(chat);
    return targets;
}

QList<ChatSummary> forwardSearch(const QList<ChatSummary>& targets, const QString& query,
                                 const std::function<QString(const ChatSummary&)>& titleOf) {
    const QString needle = query.trimmed().toLower();
    // An empty or blank query returns every target.
    if (needle.isEmpty()) return targets;
    QList<ChatSummary> found;
    for (const auto& target : targets)
        if (titleOf(target).toLower().contains(needle)) found.append(target);
    return found;
}

QList<ChatSummary> forwardTopics(const QList<ChatSummary>& chats, const QString& forumId) {
    QList<ChatSummary> topics;
    for (const auto& chat : chats)
        if (chat.forumId == forumId && chat.canSend) topics.append(chat);
    // Pinned topics come first. When both are dated, the newer comes first, and dated topics go
    // before undated ones. The stable sort keeps the input order of ties.
    std::stable_sort(topics.begin(), topics.end(), [](const ChatSummary& a, const ChatSummary& b) {
        if (a.isPinned != b.isPinned) return a.isPinned;
        const auto da = a.sortDate();
        const auto db = b.sortDate();
        if (da && db) return *da > *db;
        return da.has_value() && !db.has_value();
    });
    return topics;
}

}  // namespace forwarding
