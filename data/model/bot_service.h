#pragma once

// Bot chats and inline bots.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Where BotService::telegramStartBot starts the bot: in the chat when given, else by username.
struct TelegramBotTarget {
    std::optional<QString> chatId;
    std::optional<QString> username;
};

class BotService : public ServiceTopic {
public:
    virtual Task<TelegramBotStart> telegramOpenBot(QString username, std::optional<QString> account) = 0;  // (T)
    virtual Task<TelegramBotStart> telegramStartBot(std::optional<QString> account, QString startText,
                                                    TelegramBotTarget target = {}) = 0;       // (T)
    virtual Task<void> telegramBlockBot(QString chatId, std::optional<QString> account) = 0;  // (T)
    // `botPeer` is the number or the number as text; nothing for a non-bot and on failure. (Q)
    virtual Task<std::optional<QByteArray>> telegramBotPhoto(QString botPeer, std::optional<QString> account) = 0;
    virtual Task<BotUrlAuth> telegramBotUrlAuth(QString chatId, QString eventId, TelegramButton button,
                                                std::optional<QString> account, bool confirm,
                                                bool writeAccess) = 0;  // (T)
    virtual Task<std::optional<QUrl>> telegramBotPlainUrl(QString chatId, QString eventId, TelegramButton button,
                                                          std::optional<QString> account) = 0;  // (T)
    // telegramNotABot, botNotInline. (T)
    virtual Task<InlineResults> telegramInlineQuery(QString chatId, QString botUsername, QString query,
                                                    std::optional<QString> account, QString offset) = 0;
    // inlineGone. (T)
    virtual Task<void> telegramInlineSend(QString chatId, QString queryId, QString resultId,
                                          std::optional<QString> account, std::optional<QString> replyToId) = 0;
    // Cached on disk; nothing for an empty id, a name over 200 characters, and on failure. (Q)
    virtual Task<std::optional<QByteArray>> telegramInlineThumb(QString queryId, QString resultId,
                                                                std::optional<QString> account) = 0;
    // Shares the user's phone number with the bot. (T)
    virtual Task<void> telegramShareContact(QString chatId, std::optional<QString> account) = 0;
};
