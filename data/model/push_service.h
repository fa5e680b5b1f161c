#pragma once

// The push registration of this device.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_topic.h"

#include <QString>

class PushService : public ServiceTopic {
public:
    // `replace` removes an existing registration of the key first; signInRejected
    // when nobody is signed in. (G)
    virtual Task<void> registerPusher(QString pushKey, bool replace, QString language) = 0;
    virtual Task<void> unregisterPusher(QString pushKey) = 0;  // (G)
};
