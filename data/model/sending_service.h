#pragma once

// What the user sends and changes in a chat's messages.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_records.h"
#include "data/model/service_topic.h"
#include "data/model/telegram_records.h"
#include "data/text/custom_emoji.h"
#include "data/text/mentions.h"
#include "data/text/text_styles.h"

#include <QList>
#include <QString>

#include <optional>

// The named arguments of SendingService::sendText.
struct SendTextOptions {
    QList<StyleRange> styles;
    QList<Mention> mentions;
    QList<CustomEmoji> emoji;  // the custom emoji of the text
    std::optional<QString> replyToId;
    std::optional<TelegramQuote> quote;  // sent only in Telegram chats and with a reply target
    bool silent = false;                 // adds com.ravlen.silent
    bool noPreview = false;              // adds com.ravlen.no_preview
};

// The named arguments of SendingService::editText: what the edited text keeps of its
// mentions and custom emoji (the emoji in the order their characters first stand in it).
struct EditTextOptions {
    QList<Mention> mentions;
    QList<CustomEmoji> emoji;
};

class SendingService : public ServiceTopic {
public:
    // Shows at once as a local echo, sent as message markup in the chat's queue order;
    // chatGone for a chat that is not known, so a composer keeps its text. (G+)
    virtual Task<void> sendText(QString chatId, QString text, SendTextOptions options = {}) = 0;
    virtual Task<void> editText(QString chatId, QString eventId, QString text, QList<StyleRange> styles,
                                EditTextOptions options = {}) = 0;  // (G+)
    // Hides the message for the user only. (G+)
    virtual Task<void> hideMessage(QString chatId, QString eventId) = 0;
    // Removes the user's reaction with the key, or adds it after those giving way;
    // network when the reaction could not be sent. (G+)
    virtual Task<void> toggleReaction(QString chatId, QString eventId, QString key) = 0;
    virtual Task<void> retrySend(QString chatId, QString localId) = 0;              // (G+)
    virtual Task<void> sendAgentCommand(QString chatId, AgentCommand command) = 0;  // (G+)
    // Copies the shown content with the forward mark into the target's queue; chatGone
    // when either chat is unknown (so a caller never takes it as sent); unknown when the
    // message is missing or not a message or sticker. (G)
    virtual Task<void> forwardMessage(QString sourceChatId, QString messageId, QString targetChatId) = 0;
};
