#pragma once

// The few painted pieces the shell's own screens need until the shared views exist: text in
// a text style, the drawn application icon, a progress ring, a Material glyph, and one
// button (filled or text) that paints itself.

#include "theme/typography.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPainter;

namespace paint_kit {

// The height `text` takes in `style` at `width`, wrapped at word breaks.
double textHeight(const TextStyle& style, const QString& text, double width);
// Paints `text` wrapped inside `rect`; the colour of the style unless one is given.
void drawText(QPainter& p, const QRectF& rect, const TextStyle& style, const QString& text,
              int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap);
void drawAppIcon(QPainter& p, const QRectF& rect, double radius);
// An arc of a quarter turn at `angle` degrees, as an indeterminate progress ring.
void drawProgressRing(QPainter& p, const QRectF& rect, const QColor& color, double stroke, int angle);
// A Material icon by its ligature name, centred in `rect` at `size` pixels.
void drawGlyph(QPainter& p, const QRectF& rect, const QString& name, const QColor& color, double size);

}  // namespace paint_kit

// A button that paints itself: filled (rounded, accent) or text only. The object name is its
// automation key. Enter and Space press it while it has the focus.
class PaintedButton final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { filled, text };

    PaintedButton(Kind kind, QString key, QWidget* parent);

    void setLabel(QString label);
    void setBusy(bool busy);  // shows a progress ring in place of the label; presses still count
    void setDestructive(bool destructive);
    void setRadius(double radius) { radius_ = radius; }
    const QString& label() const { return label_; }
    bool busy() const { return busy_; }
    std::function<void()> onPressed;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override {
        hovered_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovered_ = false;
        update();
    }
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent*) override {
        keyboardFocus_ = false;
        update();
    }

private:
    void press();

    Kind kind_;
    QString label_;
    bool busy_ = false, hovered_ = false, destructive_ = false, keyboardFocus_ = false;
    double radius_ = 24;
    int angle_ = 0;
    QTimer spin_;
};
