#pragma once

// The server side of the chat list search: the messages found in all chats for the typed
// text, started 300 ms after the trimmed text last changed, page after page by the server's
// token, answers to an outdated text dropped. A failed request stops the paging of that
// text and is kept to be shown, so the user does not take it for "nothing found".

#include "data/model/chat_error.h"
#include "data/model/message_search_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Runs a callback once after a delay; the answer cancels it. Tests give a clock of their own.
using Scheduler = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;
Scheduler timerScheduler(QObject* context);

struct SearchFailure {
    ChatError error = ChatError::unknown;
    std::optional<std::chrono::milliseconds> retryAfter;
    bool operator==(const SearchFailure&) const = default;
};

class FoundMessagesController final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds debounce{300};

    FoundMessagesController(std::shared_ptr<MessageSearchService> service, Scheduler scheduler,
                            QObject* parent = nullptr);
    ~FoundMessagesController() override;

    // A new search for the trimmed text; the empty text ends the search.
    void search(const QString& text);
    // The next page, when there is one and nothing is loading.
    void more();
    void dispose();

    const QString& query() const { return query_; }
    bool loading() const { return loading_; }
    const QList<FoundInChat>& found() const { return found_; }
    const std::optional<QString>& nextBatch() const { return nextBatch_; }
    const std::optional<SearchFailure>& failure() const { return failure_; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> ask(std::optional<QString> token);

    std::shared_ptr<MessageSearchService> service_;
    Scheduler scheduler_;
    QString query_;
    std::function<void()> cancelDebounce_;
    quint64 generation_ = 0;
    std::optional<QString> nextBatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QList<FoundInChat> found_;
    bool loading_ = false;
    std::optional<SearchFailure> failure_;
};
