/*
 * Pairs two messenger sides in one process, each holding its own handlers per channel and a
 * pointer to its peer. A send queues the delivery on a shared context object; on the event loop
 * the peer's handler for the channel gets the message with a BinaryReply, whose answer is queued
 * back again before the sender's callback runs. BinaryReply's shared state lets only the first
 * answer through and answers nullopt when the last copy goes unanswered.
 */
#include "platform/engine/messenger.h"

#include <QMetaObject>
#include <QtDebug>

namespace engine {

struct BinaryReply::State {
    Deliver deliver;
    bool answered = false;

    // Runs when the last copy of the reply goes away; if nobody answered, the waiting side still
    // hears nullopt.
    ~State() {
        if (!answered && deliver) deliver(std::nullopt);
    }
};

BinaryReply::BinaryReply(Deliver deliver) : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
}

bool BinaryReply::send(std::optional<QByteArray> bytes) const {
    if (!state_ || state_->answered) {
        qWarning("engine: a channel message was answered twice; the later answer is dropped");
        return false;
    }
    // The flag is set before the callback runs, so an answer sent from inside that callback is
    // refused as a second one.
    state_->answered = true;
    if (auto deliver = std::move(state_->deliver)) deliver(std::move(bytes));
    return true;
}

bool BinaryReply::isAnswered() const {
    // A default-constructed reply has no state and counts as answered, so nothing can be sent
    // through it.
    return !state_ || state_->answered;
}

class InProcessMessenger::Side final : public BinaryMessenger {
public:
    Side(QObject* context) : context_(context) {}

    void send(const QString& channel, QByteArray message, ReplyHandler onReply) override {
        QPointer<QObject> context = context_;
        Side* peer = peer_;
        QMetaObject::invokeMethod(
            context_,
            [context, peer, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
                // The answer goes back through the event loop too, so a handler that answers
                // at once still never runs the caller's code inside its own frame.
                BinaryReply reply([context, onReply = std::move(onReply)](std::optional<QByteArray> bytes) mutable {
                    // No answer is wanted for an event with an empty onReply, and none is queued
                    // once the context has gone.
                    if (!onReply || !context) return;
                    QMetaObject::invokeMethod(
                        context,
                        [onReply = std::move(onReply), bytes = std::move(bytes)]() mutable {
                            onReply(std::move(bytes));
                        },
                        Qt::QueuedConnection);
                });
                // The peer's handler is looked up when the message arrives, not when it was sent,
                // so a handler set or removed in between decides.
                const auto handler = peer->handlers_.value(channel);
                if (!handler) {
                    reply.send(std::nullopt);
                    return;
                }
                // The handler may keep a copy of reply and answer later; once every copy is gone
                // unanswered, the state's destructor answers nullopt.
                handler(std::move(message), reply);
            },
            Qt::QueuedConnection);
    }

    void setHandler(const QString& channel, Handler handler) override {
        if (handler) handlers_.insert(channel, std::move(handler));
        else handlers_.remove(channel);
    }

    Side* peer_ = nullptr;

private:
    QObject* context_;
    QHash<QString, Handler> handlers_;
};

InProcessMessenger::InProcessMessenger()
    : context_(std::make_unique<QObject>()), host_(std::make_unique<Side>(context_.get())),
      guest_(std::make_unique<Side>(context_.get())) {
    // Each side's sends reach the other's handlers: host to guest and guest to host.
    host_->peer_ = guest_.get();
    guest_->peer_ = host_.get();
}

InProcessMessenger::~InProcessMessenger() = default;

BinaryMessenger& InProcessMessenger::host() {
    return *host_;
}
BinaryMessenger& InProcessMessenger::guest() {
    return *guest_;
}

}  // namespace engine
