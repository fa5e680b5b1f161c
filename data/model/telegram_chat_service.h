#pragma once

// Telegram polls, mute, new chats, topics and invite links.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The named arguments of TelegramChatService::telegramEditTopic.
struct TelegramTopicEdit {
    std::optional<bool> closed;
    std::optional<QString> title;
};

class TelegramChatService : public ServiceTopic {
public:
    // Nothing for a chat that is not a Telegram chat. (T)
    virtual Task<std::optional<QList<PollResults>>> telegramPollResults(QString chatId, QList<QString> eventIds,
                                                                        std::optional<QString> account) = 0;
    // pollClosed, pollOptions. (T)
    virtual Task<PollResults> telegramVote(QString chatId, QString eventId, QList<QString> options,
                                           std::optional<QString> account) = 0;
    // Mirrors a mute to Telegram; nothing for other chats. (Q)
    virtual Task<void> telegramMuteChat(QString chatId, bool muted, std::optional<QDateTime> until = std::nullopt) = 0;
    virtual Task<TelegramCreated> telegramCreateChat(std::optional<QString> account, QString title,
                                                     TelegramNewChat kind, QList<QString> memberIds,
                                                     QString about) = 0;                          // (T)
    virtual Task<std::optional<QString>> telegramCreateTopic(QString chatId, QString title) = 0;  // the topic id (T)
    virtual Task<void> telegramEditTopic(QString chatId, std::optional<QString> account,
                                         TelegramTopicEdit edit = {}) = 0;  // (T)
    virtual Task<std::optional<TelegramLinkInfo>> telegramCheckLink(QString link,
                                                                    std::optional<QString> account) = 0;  // (T?)
    // telegramLinkGone, telegramTooManyChats. (T)
    virtual Task<TelegramJoin> telegramJoinLink(QString link, std::optional<QString> account) = 0;
    // pollAnonymous for an anonymous poll. (T?)
    virtual Task<std::optional<TelegramVoters>> telegramPollVoters(QString chatId, QString eventId, QString option,
                                                                   int limit, std::optional<QString> offset,
                                                                   std::optional<QString> account) = 0;
};
