#pragma once

// Forwarding chosen messages of one chat into other chats: the targets offered per
// tab, their search, the topics of a forum, forwarding at once to several chats with
// a comment, and forward drafts (messages waiting in a chat to go with the next send).

#include "data/model/chat_folders.h"
#include "data/model/models.h"
#include "data/model/sending_service.h"
#include "platform/providers/provider.h"

#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Messages waiting to be forwarded into one chat, in the order chosen.
struct ForwardDraft {
    QString sourceChatId;
    QList<ChatMessage> messages;
};

// At most one draft per target chat. Every change is a new map.
class ForwardDrafts final : public prov::Notifier<QMap<QString, ForwardDraft>> {
public:
    ForwardDrafts() : Notifier({}) {}

    QMap<QString, ForwardDraft> put(const QString& targetChatId, ForwardDraft draft);
    std::optional<ForwardDraft> take(const QString& targetChatId);
    // Does nothing once the provider has been disposed.
    void drop(const QString& targetChatId);

    void dispose() { disposed_ = true; }

private:
    bool disposed_ = false;
};

namespace forwarding {

// Dropped at each sign-in and sign-out.
extern const prov::NotifierProvider<ForwardDrafts> forwardDraftsProvider;

// Into every target at once: the trimmed comment first (when not empty), then the
// messages in order. A failure stops its own target only; once all have ended, the
// first failure is passed on.
QCoro::Task<void> forwardNow(std::shared_ptr<SendingService> service, QString sourceChatId, QList<QString> messageIds,
                             QList<QString> targetChatIds, QString comment = {});

// The chats offered as targets in a tab ("all", or a folder id): in "all" the
// saved-messages chat first (a placeholder with an empty id when there is none).
QList<ChatSummary> forwardTargets(const QList<ChatSummary>& chats, const ChatFolders& folders,
                                  const QString& tab = QStringLiteral("all"));

// The targets whose shown title contains the trimmed query, case folded; all for an empty query.
QList<ChatSummary> forwardSearch(const QList<ChatSummary>& targets, const QString& query,
                                 const std::function<QString(const ChatSummary&)>& titleOf);

// The writable topics of a forum: pinned first, then newer first, undated last.
QList<ChatSummary> forwardTopics(const QList<ChatSummary>& chats, const QString& forumId);

}  // namespace forwarding
