#pragma once

// The small bars of the chat page on the desktop look: the pinned bar, the selection
// header and bar, the read-only bar that stands in for the input, the floating snack bar
// and the mention rows above the input. Each paints itself and calls back on taps.

#include "data/model/models.h"
#include "data/text/mentions.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class PinnedBarView final : public QWidget {
public:
    explicit PinnedBarView(QWidget* parent = nullptr);
    void show(const QList<ChatMessage>& pins, int index, bool busy);
    std::function<void()> onTap;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QList<ChatMessage> pins_;
    int index_ = 0;
    bool busy_ = false;
};

class SelectionHeaderBar final : public QWidget {
public:
    struct Offer {
        int count = 0;
        bool copy = false, forward = false, edit = false;
    };
    explicit SelectionHeaderBar(QWidget* parent = nullptr);
    void show(Offer offer);
    const Offer& offer() const { return offer_; }
    QString countText() const;
    std::function<void()> onClose, onCopy, onForward, onDelete, onEdit;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    struct Button {
        QString label;
        std::function<void()>* action;
    };
    QList<Button> buttons() const;
    Offer offer_;
};

class SelectionBarView final : public QWidget {
public:
    explicit SelectionBarView(QWidget* parent = nullptr);
    void setReplyOffered(bool offered);
    std::function<void()> onReply, onForward;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool reply_ = false;
};

// Stands for the input where the user cannot write: "Unblock", "Mute" / "Unmute".
class ReadOnlyBarView final : public QWidget {
public:
    explicit ReadOnlyBarView(QWidget* parent = nullptr);
    void setText(const QString& text);
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QString text_;
};

class SnackBarView final : public QWidget {
public:
    explicit SnackBarView(QWidget* parent = nullptr);
    // A bar for `ms`; with an action, `closed` hears whether it closed through it.
    void showBar(const QString& text, std::optional<QString> detail, int ms, std::optional<QString> action,
                 std::function<void(bool)> closed);
    void hideBar();
    QString text() const { return text_; }
    bool shown() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void close(bool byAction);
    QRectF actionRect() const;

    QString text_;
    std::optional<QString> detail_;
    std::optional<QString> action_;
    std::function<void(bool)> closed_;
    QTimer timer_;
};

class MentionPanelView final : public QWidget {
public:
    explicit MentionPanelView(QWidget* parent = nullptr);
    void show(QList<MentionCandidate> rows, int highlighted);
    std::function<void(const MentionCandidate&)> onPick;
    static constexpr int kRow = 40;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QList<MentionCandidate> rows_;
    int highlighted_ = 0;
};
