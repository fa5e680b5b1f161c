#pragma once

// Bot commands and buttons, polls, comment uploads and other actions on messages.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QList>
#include <QString>

#include <optional>

class MessageActionService : public ServiceTopic {
public:
    // Where an account is passed for a chat, the account that manages the chat is resolved first.

    virtual Task<std::optional<QList<ChatBot>>> telegramCommands(QString chatId,
                                                                 std::optional<QString> account) = 0;  // (T?)
    // Sends the button's row and column; botTimeout, botButtonGone. (T)
    virtual Task<BotCallbackAnswer> telegramBotCallback(QString chatId, QString eventId, TelegramButton button,
                                                        std::optional<QString> account) = 0;
    virtual Task<void> telegramCreatePoll(QString chatId, NewPoll poll, std::optional<QString> account,
                                          std::optional<QString> replyToId) = 0;  // (T)
    // The comment's reactions after the change; reactionNotAllowed. (T)
    virtual Task<QList<Reaction>> telegramReactComment(QString chatId, QString postEventId, int commentId,
                                                       QString reaction, std::optional<QString> account) = 0;
    // The upload's reference; fileTooLarge, serverFull; nothing when stopped. (G)
    virtual Task<std::optional<QString>> telegramUploadCommentFile(OutgoingFile file, QString chatId,
                                                                   ProgressCallback onProgress = {}) = 0;
    // Nothing for a comment upload still in progress. (Q)
    virtual Task<std::optional<VideoStream>> videoStream(QString chatId, QString eventId) = 0;
    // A comment upload id is ignored. (-)
    virtual Task<void> cancelDownload(QString eventId) = 0;
    // For a comment upload in progress, cancels the upload instead. (-)
    virtual Task<void> deleteMessage(QString chatId, QString eventId) = 0;
    // Built as in a timeline; nothing when not found or not a message. (Q)
    virtual Task<std::optional<ChatMessage>> messageById(QString chatId, QString eventId) = 0;
};
