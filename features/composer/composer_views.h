#pragma once

// The small painted views of the message input: an icon cell, the one-line strip above the
// field (reply, edit, forward, link), the desktop recording indicator and the note that
// tells the user what happened (the input's snack bar).

#include "features/composer/input_rules.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <functional>

// A square cell with a material icon; `accent` paints it in the accent colour.
class IconCell final : public QAbstractButton {
    Q_OBJECT

public:
    IconCell(QString icon, QSize size, QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    const QString& iconName() const { return icon_; }
    void setAccent(bool accent);
    bool accent() const { return accent_; }
    void setMirrored(bool mirrored);
    void setIconSize(double size);
    QSize sizeHint() const override { return size_; }

    std::function<void()> onSecondary;  // secondary click
    std::function<void(bool)> onHover;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QString icon_;
    QSize size_;
    double iconSize_ = 24;
    bool accent_ = false;
    bool mirrored_ = false;
};

class ComposeStrip final : public QWidget {
    Q_OBJECT

public:
    ComposeStrip(ComposeStripModel model, std::function<void()> onTap, std::function<void()> onClose,
                 QWidget* parent = nullptr);

    const ComposeStripModel& model() const { return model_; }
    IconCell* closeButton() const { return close_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QRect wordsRect() const;

    ComposeStripModel model_;
    std::function<void()> onTap_;
    IconCell* close_ = nullptr;
};

// Over the field while a desktop recording runs: the dot, the time and how to cancel.
class RecordingIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit RecordingIndicator(QWidget* parent = nullptr);
    void setSeconds(int seconds);
    int seconds() const { return seconds_; }
    QString elapsedText() const;
    QString hintText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int seconds_ = 0;
};

// A short note above the input, replacing the one on screen; an optional action.
class InputNote final : public QWidget {
    Q_OBJECT

public:
    explicit InputNote(QWidget* parent = nullptr);
    void say(const QString& text, std::optional<std::pair<QString, std::function<void()>>> action = std::nullopt);
    const QString& text() const { return text_; }
    QString actionLabel() const { return action_ ? action_->first : QString(); }
    void runAction();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QString text_;
    std::optional<std::pair<QString, std::function<void()>>> action_;
    QTimer hide_;
};

namespace composer_views {

QString formatDuration(int seconds);  // "m:ss", from an hour "h:mm:ss"

}  // namespace composer_views
