#pragma once

// In place of the message input where the user cannot write: one pill-shaped action,
// "Mute" or "Unmute" by default, or the host's own label and action (e.g. "Unblock").

#include <QWidget>

#include <functional>
#include <optional>

class ReadOnlyBar final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool muted = false;
        std::function<void(bool)> onMuteChanged;
        std::optional<QString> label;
        std::function<void()> onTap;
    };

    explicit ReadOnlyBar(Options options, QWidget* parent = nullptr);

    QString label() const;
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRectF pill() const;

    Options options_;
    bool pressed_ = false;
};
