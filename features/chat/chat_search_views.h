#pragma once

// The in-chat search on the desktop look: the header with the query field in place of the
// chat header, the bar with the counter and tools in place of the input, and the hits as a
// list over the messages. Each shows the controller's state and calls back into it.

#include "features/chat/chat_search.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>

class QLineEdit;

class ChatSearchHeaderView final : public QWidget {
public:
    ChatSearchHeaderView(ChatSearchController& search, QWidget* parent = nullptr);
    void setBusy(bool busy);
    void refresh();
    void focusField();
    QLineEdit* field() const { return field_; }
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString caption() const;
    QRectF trailing() const;
    bool clearShown() const;
    void layOut();

    ChatSearchController& search_;
    QLineEdit* field_ = nullptr;
    bool busy_ = false;
    bool syncing_ = false;
};

class ChatSearchBarView final : public QWidget {
public:
    ChatSearchBarView(ChatSearchController& search, QWidget* parent = nullptr);
    // The "Filter by user" tool is offered only with an action.
    void setActions(std::function<void()> jumpToDate, std::function<void()> filterByUser);
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    struct Tool {
        QString key, icon, tip;
        QRectF box;
        bool enabled = true;
        std::function<void()> action;
    };
    QList<Tool> tools() const;

    ChatSearchController& search_;
    std::function<void()> jumpToDate_;
    std::function<void()> filterByUser_;
};

class ChatSearchListView final : public QScrollArea {
public:
    static constexpr int kRow = 70;
    ChatSearchListView(ChatSearchController& search, QWidget* parent = nullptr);
    // The hits again; the page near the end is asked for.
    void refresh(const QDateTime& now, bool russian);

private:
    ChatSearchController& search_;
    QWidget* rows_ = nullptr;
    QList<QString> shown_;
    QString shownQuery_;
};
