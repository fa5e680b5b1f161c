#pragma once

// Moves the chat's read marker after what the user has seen, without a receipt per
// scrolled row: at once at the newest end, else 1 s after the last sighting and no later
// than 5 s after the first of a burst. A failed receipt is sent again once, after the next
// quiet second, so a chat does not stay unread on the server while the list stands still.

#include "widgets/frame_clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ReadAdvance {
public:
    using ReadUpTo = std::function<QCoro::Task<void>(QString messageId)>;
    using ReadAll = std::function<QCoro::Task<void>()>;

    static constexpr double kDebounceMs = 1000;
    static constexpr double kMaxWaitMs = 5000;

    ReadAdvance(FrameClock& clock, ReadUpTo readUpTo, ReadAll readAll);
    ~ReadAdvance();
    ReadAdvance(const ReadAdvance&) = delete;
    ReadAdvance& operator=(const ReadAdvance&) = delete;

    // A sighting; with `all` the id is the newest message and the whole chat is read.
    void seen(const QString& messageId, bool all);
    void setWatching(bool watching);
    bool watching() const { return watching_; }
    // Final flush while watched; afterwards nothing happens.
    void dispose();

private:
    struct Request {
        bool all = false;
        QString id;
        bool retry = false;  // already the second try
    };
    void startTimers();
    void stopTimers();
    void send();
    void run(Request request);

    FrameClock& clock_;
    ReadUpTo readUpTo_;
    ReadAll readAll_;
    std::optional<QString> pendingId_;
    bool pendingAll_ = false;
    std::optional<Request> failed_;  // waiting for its one retry
    FrameClock::Id debounce_ = 0;
    FrameClock::Id maxWait_ = 0;
    bool watching_ = true;
    bool disposed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
