#pragma once

// The row above a Telegram folder's chats when the folder names chats the list lacks: it
// tells how many are missing and asks the bridge to bring them in, then refreshes the
// account's folder data while the bridge works (after 8, 20 and 45 s), so that the chats
// and the count update by themselves.

#include "data/model/telegram_account_service.h"
#include "features/chat_list/found_messages.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The row's state, free of widgets; timers come from the scheduler.
class TelegramPullState {
public:
    struct Links {
        std::shared_ptr<TelegramAccountService> service;
        std::function<void()> refreshNow;  // the account's Telegram folders, loaded now
        std::function<void(const ChatException&)> showError;
        std::function<void()> changed;
        Scheduler scheduler;
    };
    static constexpr std::chrono::seconds refreshes[] = {std::chrono::seconds(8), std::chrono::seconds(20),
                                                         std::chrono::seconds(45)};
    static constexpr std::chrono::seconds waitingShown{50};

    explicit TelegramPullState(Links links) : links_(std::move(links)) {}
    ~TelegramPullState();

    // The row the owner shows; another folder or account starts afresh.
    void setTarget(const QString& folderId, int missing, const std::optional<QString>& account);
    const QString& folderId() const { return folderId_; }
    int missing() const { return missing_; }
    bool busy() const { return busy_; }
    bool onTheirWay() const { return onTheirWay_; }
    int pendingTimers() const { return int(timers_.size()); }

    // Nothing while a pull runs.
    QCoro::Task<void> pull();

private:
    void cancelTimers();
    void after(std::chrono::milliseconds delay, std::function<void()> run);
    void changed() {
        if (links_.changed) links_.changed();
    }

    Links links_;
    QString folderId_;
    int missing_ = 0;
    std::optional<QString> account_;
    bool busy_ = false;
    bool onTheirWay_ = false;
    quint64 generation_ = 0;  // a new target makes older answers and timers void
    std::vector<std::function<void()>> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The row itself (key "telegram-pull-row"): the text and the "Bring in" button.
class TelegramPullRow final : public QWidget {
public:
    TelegramPullRow(TelegramPullState::Links links, QWidget* parent = nullptr);

    TelegramPullState& state() { return state_; }
    QPushButton* button() const { return button_; }
    QString text() const;
    void setTarget(const QString& folderId, int missing, const std::optional<QString>& account);
    QSize sizeHint() const override;

    static constexpr double rowHeight = 40;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void refreshLook();

    TelegramPullState state_;
    QPushButton* button_;
};
