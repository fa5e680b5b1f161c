#pragma once

#include "runner/popup_values.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class PopupWindow;

// The reply box inside a popup: a native multi-line text field whose Enter, Shift+Enter,
// Esc and Ctrl+A the popup turns into its events.
class PopupReplyBox final : public QPlainTextEdit {
public:
    explicit PopupReplyBox(PopupWindow& popup);

    QString placeholder;
    int placeholderShift = 0;
    QColor placeholderColour, placeholderActiveColour;
    popup_values::Edges margins;
    int lineHeight = 18;
    int minHeight = 36, maxHeight = 72;
    int lastHeight = 0;

    void layout(const popup_values::Edges& rect);
    // Lines as laid out (wrapped lines count), at least 1.
    int lineCount() const;
    // The height the text needs, within the bounds; sends "replyResized" on change.
    void measure();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    PopupWindow& popup_;
};

// One native popup: frameless, always on top, never taking the focus until a reply box
// asks for it; paints the pictures app sends and reports the pointer over its hot areas.
class PopupWindow final : public QWidget {
public:
    using SendEvent = std::function<void(const QString& method, QVariantMap arguments)>;
    using Clock = std::function<double()>;

    PopupWindow(int id, const popup_values::Edges& rect, QColor background, bool pointer, SendEvent send, Clock clock);
    ~PopupWindow() override;

    void place(const popup_values::Edges& rect, std::optional<double> fromTop, int slide, double now);
    void paintPicture(const std::optional<QByteArray>& rgba, int width, int height);
    void setHot(const QVariant& list);
    void fade(qint64 seq, std::optional<double> from, double to, int duration, int curve, double now);
    void actions(const QVariantMap& a, double now);
    void reply(const QVariantMap& a);
    void placeReply(const popup_values::Edges& rect);
    void focusReply();

    void submitReply();
    void send(const QString& method, QVariantMap arguments = {});
    void boxEntered();

    // Seen by tests.
    int currentAlpha() const { return alpha_; }
    bool isShownYet() const { return shown_; }
    PopupReplyBox* replyBox() const { return box_; }
    QString hotKey() const { return hotKey_; }
    QString hotKeyAt(QPoint p) const;
    void step();  // one animation step

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void trackPointer(QPoint p);
    void checkLeave();
    void startAnimation();
    void applyAlpha();
    void updateCursor();
    bool pointerOverPopup() const;

    int id_;
    SendEvent sendEvent_;
    Clock clock_;
    int left_, top_, width_, height_;
    QColor background_;
    bool pointer_;
    bool shown_ = false;
    QImage picture_;
    struct Hot {
        QString key;
        popup_values::Edges rect;
    };
    QList<Hot> hot_;
    QImage strip_;
    int stripLeft_ = 0, stripTop_ = 0;
    PopupTween stripTween_, alphaTween_, slideTween_;
    qint64 fadeSeq_ = 0;
    QTimer animation_, leavePoll_;
    bool tracking_ = false, entered_ = false;
    QString hotKey_;
    int pressed_ = 0;
    int alpha_ = 0;
    PopupReplyBox* box_ = nullptr;
};

// Converts an RGBA picture once (rows top to bottom, no padding); null when the sizes
// are not positive or the bytes are too few.
QImage imageFromRgba(const QByteArray& rgba, int width, int height, QImage::Format format);
