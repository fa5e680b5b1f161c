#pragma once

// The rows of settings-like pages, all on one layout (SettingsRowFrame): 50 high, 60 with a
// subtitle; a 21 gap without a leading view, else 18 + a 28 slot + 18; the text column;
// with a trailing view 12 of gap and the view; then the trailing gap. The kinds: the value
// row, the one-of-many choice, the switch row and the multi-line information row.

#include "widgets/text_layout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LongPress;
class RavlenSwitch;

class SettingsRowFrame : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QString title;
        std::optional<QString> subtitle;
        QWidget* leading = nullptr;   // taken over by the row
        QWidget* trailing = nullptr;  // taken over by the row
        double trailingGap = 0;
        std::function<void()> onTap;
        std::optional<QColor> titleColor;
        int titleMaxLines = 1;  // information rows allow more
        int subtitleMaxLines = 1;
        bool growing = false;  // information rows grow with their lines
    };

    explicit SettingsRowFrame(Options options, QWidget* parent = nullptr);

    // Rounds the hover fill's corners where the row meets its card's corners.
    void setCardCorners(bool top, bool bottom);
    QRectF textColumn() const;
    const TextBlock& titleBlock() const { return title_; }
    QWidget* leading() const { return options_.leading; }
    QWidget* trailing() const { return options_.trailing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return options_.growing; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void setOnTap(std::function<void()> onTap) { options_.onTap = std::move(onTap); }

private:
    double heightFor(double width) const;
    void layOutTexts(double width) const;
    double columnLeft() const;
    double columnRight(double width) const;
    void place();

    Options options_;
    bool hover_ = false;
    bool roundTop_ = false, roundBottom_ = false;
    mutable TextBlock title_, subtitle_;
};

// A navigation or value row: a value at the end (rowValue, no wider than 160), no chevron.
class SettingsRow final : public SettingsRowFrame {
public:
    struct Options {
        QString title;
        std::optional<QString> subtitle;
        QWidget* leading = nullptr;
        std::optional<QString> value;
        std::optional<QColor> titleColor;
        std::function<void()> onTap;
    };
    explicit SettingsRow(Options options, QWidget* parent = nullptr);
};

// One option of several: while selected a check mark (24, accentText) carrying checkKey.
class ChoiceTile final : public SettingsRowFrame {
public:
    ChoiceTile(QString title, bool selected, std::function<void()> onTap, QString checkKey = QStringLiteral("chosen"),
               QWidget* parent = nullptr);
    bool selected() const { return selected_; }

private:
    bool selected_;
};

// An on/off row: the whole row toggles; without onChanged it is drawn at 0.38 and ignores taps.
class SwitchRow final : public SettingsRowFrame {
public:
    SwitchRow(QString title, std::optional<QString> subtitle, bool value, std::function<void(bool)> onChanged,
              QWidget* icon = nullptr, QWidget* parent = nullptr);
    RavlenSwitch* toggle() const { return switch_; }
    double drawnOpacity() const { return enabled_ ? 1.0 : 0.38; }

private:
    RavlenSwitch* switch_;
    bool enabled_;
};

// A multi-line information row: grows to its lines (title 1 unless given, subtitle 3).
class InfoRow final : public SettingsRowFrame {
public:
    struct Options {
        QString title;
        std::optional<QString> subtitle;
        QWidget* leading = nullptr;
        QWidget* trailing = nullptr;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        int titleMaxLines = 1;
        int subtitleMaxLines = 3;
    };
    explicit InfoRow(Options options, QWidget* parent = nullptr);
    LongPress* longPress() const { return longPress_; }

private:
    LongPress* longPress_ = nullptr;
};
