#pragma once

// The Instagram account, signed in with the cookies of a web sign-in.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/bridges.h"
#include "data/model/service_topic.h"

#include <QString>

#include <memory>
#include <optional>

// Declared by their own headers; a caller that passes or reads one includes its header.
class InstagramProxy;
struct InstagramStep;
struct InstagramWebSession;

class InstagramAccountService : public ServiceTopic {
public:
    virtual Task<InstagramStep> instagramStart(std::optional<QString> loginId) = 0;                    // (I)
    virtual Task<InstagramStep> instagramSubmit(InstagramStep step, InstagramWebSession session) = 0;  // (I)
    virtual Task<void> instagramCancel(InstagramStep step) = 0;                                        // (I)
    virtual Task<BridgeStatus> instagramStatus() = 0;                                                  // (I)
    virtual Task<void> instagramDisconnect(QString loginId) = 0;                                       // (I)
    virtual Task<void> instagramEnsureBridgeDevice() = 0;                                              // (I)
    // Starts the local proxy of the sign-in browser; socket failures become ChatException. (-)
    virtual Task<std::shared_ptr<InstagramProxy>> instagramProxy() = 0;
    // Asks the bridge to fetch the reel an image stands for. (I)
    virtual Task<void> loadInstagramVideo(QString eventId) = 0;
};
