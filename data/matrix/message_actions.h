#pragma once

// Acting on one message of a chat: toggling the user's reactions, hiding a message for the user
// (a list in the room's account data that every device honours), deleting it for everybody or
// withdrawing it while it is still being prepared or sent, and sending a failed one again.

#include "data/matrix/core.h"
#include "data/matrix/media.h"
#include "data/matrix/timeline.h"
#include "platform/async/serial_chain.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class MessageActions : public std::enable_shared_from_this<MessageActions> {
public:
    MessageActions(std::shared_ptr<Core> core, std::shared_ptr<Media> media, std::shared_ptr<Timelines> timelines);

    QCoro::Task<void> toggleReaction(QString chatId, QString messageId, QString key);
    QCoro::Task<void> hideMessage(QString chatId, QString messageId);
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId);
    QCoro::Task<void> retrySend(QString chatId, QString messageId);

    static constexpr int hiddenLimit = 2000;
    static inline const QString hiddenType = QStringLiteral("com.ravlen.hidden_messages");

private:
    QCoro::Task<void> writeHidden(QString chatId, QString messageId);

    std::shared_ptr<Core> core_;
    std::shared_ptr<Media> media_;
    std::shared_ptr<Timelines> timelines_;  // the echoes of texts being sent
    // Hides run one after another, so a quick second hide reads the list the first one wrote.
    async::SerialChain hides_;
};
