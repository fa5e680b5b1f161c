#pragma once

// The icons the system draws itself on a 24-unit design grid: the chats and settings tab
// icons (outlined, or filled when selected), the new-chat bubble with its cut-out plus, the
// send dots, the round-video camera, the ticks and the icon tile of settings rows. The
// size-independent paths are built once for the process.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace drawn_glyphs {

const QPainterPath& chatsFront();
const QPainterPath& chatsBack();
const QPainterPath& newChatBubble();
const QPainterPath& settingsGear();  // 720 points, six teeth

// Each paints into `area`, scaling the 24-unit grid to it.
void chats(QPainter& p, const QRectF& area, bool selected, const QColor& color);
void settings(QPainter& p, const QRectF& area, bool selected, const QColor& color);
void newChat(QPainter& p, const QRectF& area, const QColor& color);
void send(QPainter& p, const QRectF& area, const QColor& color);
void roundVideo(QPainter& p, const QRectF& area, const QColor& color);

// The gradient tile of settings rows: 28 × 28, radius 10, gradient (index mod 7), the icon
// at 24 and the inner edge.
void iconSquare(QPainter& p, const QRectF& area, const QWidget* themed, const QString& icon, int index);
// Nothing when both colours are transparent; else a 1-wide gradient stroke inside the edge.
void innerEdge(QPainter& p, const QRectF& area, const QColor& top, const QColor& bottom);

}  // namespace drawn_glyphs

// A fixed-size view of one drawn glyph.
class GlyphView final : public QWidget {
public:
    enum class Kind { chats, settings, newChat, send, roundVideo, check, doubleCheck, iconSquare };
    struct Options {
        Kind kind = Kind::chats;
        double size = 24;
        bool selected = false;
        QColor color;   // none (invalid): the theme's text colour
        QString icon;   // iconSquare
        int index = 0;  // iconSquare
    };
    explicit GlyphView(Options options, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSizeF logicalSize() const;
    Options options_;
};
