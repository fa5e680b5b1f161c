#pragma once

// The WhatsApp account, signed in with a pairing code.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/bridges.h"
#include "data/model/service_topic.h"

#include <QString>

#include <optional>

// Declared by its own header; a caller that passes or reads one includes it.
struct WhatsAppStep;

class WhatsAppAccountService : public ServiceTopic {
public:
    virtual Task<WhatsAppStep> whatsappStart(std::optional<QString> reconnectId = std::nullopt) = 0;  // (W)
    virtual Task<WhatsAppStep> whatsappSubmitPhone(WhatsAppStep step, QString phone) = 0;  // with the code (W)
    virtual Task<void> whatsappCancel(WhatsAppStep step) = 0;                              // (W)
    virtual Task<BridgeStatus> whatsappStatus() = 0;                                       // (W)
    virtual Task<void> whatsappDisconnect(QString loginId) = 0;                            // (W)
    virtual Task<void> whatsappEnsureBridgeDevice() = 0;                                   // (W)
};
