#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace engine {

// The answer to one message: bytes, or nullopt for "nobody serves this".
// Copies share one state; only the first answer counts, and a reply dropped
// unanswered answers not-implemented so that no caller waits for ever.
class BinaryReply {
public:
    using Deliver = std::function<void(std::optional<QByteArray>)>;

    BinaryReply() = default;
    explicit BinaryReply(Deliver deliver);

    // False when an answer was already given (the later one is dropped).
    bool send(std::optional<QByteArray> bytes) const;
    bool isAnswered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// One side of a messenger. Handlers and sends are per channel name; a message
// sent from one side reaches the handler that the other side set for the channel.
// Both sides of one messenger are used on the thread of the event loop.
class BinaryMessenger {
public:
    using Handler = std::function<void(QByteArray message, BinaryReply reply)>;
    using ReplyHandler = std::function<void(std::optional<QByteArray>)>;

    virtual ~BinaryMessenger() = default;

    // Delivery and the answer are both asynchronous: nothing runs inside this call.
    // An empty onReply makes the message an event whose answer is not wanted.
    virtual void send(const QString& channel, QByteArray message, ReplyHandler onReply) = 0;
    // An empty handler stops serving the channel.
    virtual void setHandler(const QString& channel, Handler handler) = 0;
};

// The messenger between the program and the application library, both in one process.
class InProcessMessenger {
public:
    InProcessMessenger();
    ~InProcessMessenger();
    InProcessMessenger(const InProcessMessenger&) = delete;
    InProcessMessenger& operator=(const InProcessMessenger&) = delete;

    BinaryMessenger& host();   // the program's side
    BinaryMessenger& guest();  // the application library's side

private:
    class Side;
    std::unique_ptr<QObject> context_;  // queued deliveries die with the messenger
    std::unique_ptr<Side> host_;
    std::unique_ptr<Side> guest_;
};

}  // namespace engine
