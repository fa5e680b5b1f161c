#pragma once

// The search inside one open chat: the query typed, the hits the server found (newest
// first, page by page), the current hit, the sender filter, and whether the hits show as a
// list. Free of widgets; the chat screen hosts it, shows its header and bar and jumps to the
// hits it hands over. A generation number drops answers that come after the search moved on.

#include "data/model/message_search_service.h"
#include "widgets/frame_clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct SearchSender {
    QString userId;
    QString name;
    // The first word of the name, at most 10 UTF-16 units (a surrogate pair kept whole).
    QString shortName() const;
    bool operator==(const SearchSender&) const = default;
};

class ChatSearchController {
public:
    static constexpr double kTypingMs = 900;
    static constexpr int kEmptyPageRetries = 5;

    ChatSearchController(std::shared_ptr<MessageSearchService> service, QString chatId, FrameClock& clock,
                         bool liveTyping);
    ~ChatSearchController();
    ChatSearchController(const ChatSearchController&) = delete;
    ChatSearchController& operator=(const ChatSearchController&) = delete;

    std::function<void(const ChatMessage&)> onJump;
    std::function<void(const ChatException&)> onFailed;
    std::function<void()> onChanged;

    bool isOpen() const { return open_; }
    bool picking() const { return picking_; }
    const std::optional<SearchSender>& sender() const { return sender_; }
    const QString& fieldText() const { return field_; }
    const QString& query() const { return query_; }
    const QList<ChatMessage>& hits() const { return hits_; }
    int index() const { return index_; }
    bool searched() const { return searched_; }
    bool busy() const { return busy_; }
    bool listShown() const { return listShown_; }
    const std::optional<QString>& nextToken() const { return next_; }
    std::optional<ChatMessage> current() const;
    bool canOlder() const { return index_ < int(hits_.size()) - 1 || next_.has_value(); }
    int total() const { return std::max(count_.value_or(0), int(hits_.size())); }

    void open();
    void close();
    bool back();
    // The query field changed (typing, paste, clearing).
    void setFieldText(const QString& text);
    // Enter in the query field: ignored while picking a sender.
    void submit();
    QCoro::Task<void> search(QString text);
    QCoro::Task<void> loadMore();
    QCoro::Task<void> older();
    void newer();
    void show(int position);
    void toggleList();
    void pickSender();
    QCoro::Task<void> chooseSender(SearchSender sender);
    void clearCaption();

private:
    void notify();
    void jump();
    void forget();
    void clearFound();
    void cancelTyping();
    std::optional<QString> senderId() const { return sender_ ? std::optional(sender_->userId) : std::nullopt; }

    std::shared_ptr<MessageSearchService> service_;
    QString chatId_;
    FrameClock& clock_;
    bool liveTyping_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool open_ = false;
    bool picking_ = false;
    std::optional<SearchSender> sender_;
    QString field_;
    QString query_;
    QList<ChatMessage> hits_;
    std::optional<int> count_;
    std::optional<QString> next_;
    int index_ = 0;
    bool searched_ = false;
    bool busy_ = false;
    bool listShown_ = false;
    int generation_ = 0;
    FrameClock::Id typingTimer_ = 0;
};

namespace chat_search {

// The counter of the search bar: empty before a search, "No results", the count while the
// list shows, else "3 of 12".
QString counterText(bool russian, const ChatSearchController& search);
// The text in pieces, lit where the query's matched word stands (each place it recurs).
QList<std::pair<QString, bool>> litPieces(const QString& text, const QString& query);

}  // namespace chat_search
