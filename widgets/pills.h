#pragma once

// The rounded pills over the chat background: DatePill for day labels (one line, cut with
// an ellipsis) and ServicePill for service lines (wrapping, no wider than the parent less
// 60). Both fill `servicePillFill` with corner radius 11 and take the `datePill` style,
// whose size a caller may replace.

#include "widgets/text_layout.h"

#include <QWidget>

#include <optional>

namespace pills {

inline constexpr double kRadius = 11;

// (size − 14) × line height + 23: size is the font size (14 when none), line height the
// style's height factor (1.2 when none).
double datePillHeight(std::optional<double> fontSize, std::optional<double> heightFactor);

// The widest a service pill may be inside a parent of that width: 60 less; no limit (a
// negative width) stays no limit.
double servicePillMaxWidth(double parentWidth);

// The rounded box of every pill.
void paintPill(QPainter& p, const QRectF& box, const QColor& color);

}  // namespace pills

class DatePill final : public QWidget {
public:
    explicit DatePill(QString text, std::optional<double> fontSize = std::nullopt, QWidget* parent = nullptr);

    void setText(QString text);
    QSize sizeHint() const override;
    QSizeF pillSize() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    TextStyle style() const;
    void relayout(double width) const;

    QString text_;
    std::optional<double> fontSize_;
    mutable TextBlock block_;
};

class ServicePill final : public QWidget {
public:
    explicit ServicePill(QString text, std::optional<double> fontSize = std::nullopt, QWidget* parent = nullptr);

    void setText(QString text);
    // The pill's size when the parent gives `available` width (below 0: no limit).
    QSizeF pillSizeFor(double available) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    TextStyle style() const;
    double available() const;

    QString text_;
    std::optional<double> fontSize_;
    mutable TextBlock block_;
};
