#pragma once

// Sign-in, sign-out and the connection of the chat service.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/chat_enums.h"
#include "data/model/service_topic.h"

#include <QString>

class SessionService : public ServiceTopic {
public:
    // Loads the stored session and starts the client without waiting for its first
    // sync; clears a signed-out client's files; sends again what an earlier run left
    // unsent; starts the watches of incoming messages and gone chats. Once at start-up. (-)
    virtual Task<void> init() = 0;
    // Stops every timer, subscription and stream; closes the clients. (-)
    virtual Task<void> dispose() = 0;
    virtual Stream<bool> loggedIn() = 0;                      // current state, then changes (-)
    virtual Stream<ConnectionStatus> connectionStatus() = 0;  // current status, then changes (-)
    // Signs in under the device name of this platform (device_name::ownDeviceName); a refused token fails
    // with signInRejected. (G, signing in)
    virtual Task<void> loginWithToken(QString token) = 0;
    // Removes the push registration, signs out (failures ignored), clears the store and local files. (Q)
    virtual Task<void> logout() = 0;
    // As logout, signing out every device; falls back to this device alone. (Q)
    virtual Task<void> logoutEverywhere() = 0;
    virtual void setNetworkAvailable(bool available) = 0;  // (-)
    // Tries the connection again at once rather than after the wait that follows a failure;
    // a connection that works or is being made is left alone. (-)
    virtual void retryConnectionNow() {}
};
