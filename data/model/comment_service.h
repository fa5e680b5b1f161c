/*
 * Declares the chat service's operations on the comment threads under Telegram channel posts:
 * paging, sending, marking read and joining a post's comments, fetching counters for several posts
 * at once, and listing or hiding a peer's stories. A post is named by its chat id and event id,
 * and each operation takes an optional bridged account.
 */
#pragma once

// Comments under channel posts.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QList>
#include <QString>

#include <optional>

class CommentService : public ServiceTopic {
public:
    // The optional after and before comment numbers bound which page of the post's comments is
    // returned.
    virtual Task<CommentsPage> telegramComments(QString chatId, QString postEventId, std::optional<QString> account,
                                                std::optional<int> after, std::optional<int> before) = 0;  // (T)
    // commentsJoin, commentsForbidden, commentsSlowMode, commentTooLong, commentsGone. (T)
    virtual Task<TelegramComment> telegramSendComment(QString chatId, QString postEventId,
                                                      std::optional<int> replyToComment, QString text,
                                                      std::optional<CommentUpload> upload,
                                                      std::optional<QString> account) = 0;
    // lastReadComment is the number of the last comment under the post that the user has read.
    virtual Task<void> telegramReadComments(QString chatId, QString postEventId, int lastReadComment,
                                            std::optional<QString> account) = 0;  // (T)
    virtual Task<void> telegramJoinComments(QString chatId, QString postEventId,
                                            std::optional<QString> account) = 0;  // (T)
    // Counters for many posts come back in one call, and the whole list is optional.
    virtual Task<std::optional<QList<PostCounters>>> telegramPostCounters(QString chatId, QList<QString> postEventIds,
                                                                          std::optional<QString> account) = 0;  // (T)
    virtual Task<TelegramStories> telegramHiddenStories(std::optional<QString> account) = 0;                    // (T)
    virtual Task<void> telegramHideStories(qint64 peer, bool hidden, std::optional<QString> account) = 0;       // (T)
};
