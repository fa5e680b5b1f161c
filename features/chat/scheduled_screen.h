#pragma once

// The scheduled messages of one chat ("Reminders" in the saved-messages chat): own bubbles
// under day headers, each with send now, reschedule, edit and delete. The rules and the
// one-at-a-time running of the actions are plain C++; the page paints the rows.

#include "data/content/scheduled.h"
#include "data/model/chat_service.h"
#include "data/model/models.h"
#include "data/strings/ui_language.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace scheduled_screen {

QString scheduledHeader(UiLanguage language, const std::optional<QDateTime>& time, const QDateTime& now);
ChatMessage scheduledBubble(const ScheduledMessage& message, const std::optional<QString>& ownUserId,
                            const QDateTime& now);

// Day headers and bubbles in the order given, a header wherever the day's text changes.
struct Row {
    std::optional<QString> header;
    std::optional<ScheduledMessage> message;
};
QList<Row> rowsOf(UiLanguage language, const QList<ScheduledMessage>& messages, const QDateTime& now);

}  // namespace scheduled_screen

// One action at a time: a second one while the first runs is ignored; afterwards, failed
// or not, the busy flag is cleared and the list read again.
class ScheduledActions {
public:
    using Operation = std::function<QCoro::Task<void>()>;
    ScheduledActions(std::function<void(const ChatException&)> showError, std::function<void()> reload)
        : showError_(std::move(showError)), reload_(std::move(reload)) {}

    bool busy() const { return busy_; }
    // False when ignored because another action runs.
    QCoro::Task<bool> run(Operation operation);

private:
    std::function<void(const ChatException&)> showError_;
    std::function<void()> reload_;
    bool busy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~ScheduledActions() { *alive_ = false; }
};

class ScheduledScreen final : public QWidget {
public:
    ScheduledScreen(QString chatId, std::shared_ptr<ChatService> service, bool reminders,
                    std::function<QDateTime()> now, std::optional<QString> ownUserId, QWidget* parent = nullptr);
    ~ScheduledScreen() override;

    QString title() const;
    const QList<scheduled_screen::Row>& rows() const { return rows_; }
    bool loading() const { return loading_; }
    ScheduledActions& actions() { return actions_; }
    void reload();
    QCoro::Task<void> act(ScheduledMessage message, ScheduledAction action);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QCoro::Task<void> load();
    UiLanguage language() const;

    QString chatId_;
    std::shared_ptr<ChatService> service_;
    bool reminders_;
    std::function<QDateTime()> now_;
    std::optional<QString> ownUserId_;
    QList<ScheduledMessage> messages_;
    QList<scheduled_screen::Row> rows_;
    bool loading_ = true;
    QString snack_;
    ScheduledActions actions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
