/*
 * Shows a short rounded notice, centred near the bottom of a window, that deletes itself after
 * four seconds. show creates a Notice as a child of the window. Its constructor lays out the text
 * once in a TextBlock, sizes itself from the block with padding, and places itself. paintEvent
 * fills the rounded box and draws the stored block.
 */
#include "widgets/window_notice.h"

#include "theme/theme_scope.h"
#include "widgets/text_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace window_notice {

namespace {

class Notice final : public QWidget {
public:
    Notice(QWidget* parent, const QString& text) : QWidget(parent) {
        setAccessibleName(text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const auto font = text_layout::fontOf(RavlenThemeContext::textStyles(parent).toast, 14);
        // The text is limited to 420 pixels, or to the window width less 48 when that is smaller,
        // and to 3 lines.
        block_.set({.text = text, .font = font, .width = std::min(420.0, parent->width() - 48.0), .maxLines = 3});
        // The padding of 32 and 24 leaves 16 and 12 on each side, matching where paintEvent draws
        // the block.
        const QSize size(int(block_.size().width()) + 32, int(block_.size().height()) + 24);
        // In a 400-wide window, a 332-wide notice sits at x = 34, with its bottom 24 above the
        // window's bottom.
        setGeometry((parent->width() - size.width()) / 2, parent->height() - size.height() - 24, size.width(),
                    size.height());
        QTimer::singleShot(4000, this, &QObject::deleteLater);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = RavlenThemeContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(box, colors.toastFill);
        block_.draw(p, QPointF(16, 12), colors.toastText);
    }

private:
    TextBlock block_;
};

}  // namespace

void show(QWidget* window, const QString& text, const QString& objectName) {
    if (!window) return;
    auto* notice = new Notice(window, text);
    notice->setObjectName(objectName);
    notice->show();
    // raise puts the notice above its sibling widgets. Because it has the window as its parent,
    // the window deletes it if it closes first.
    notice->raise();
}

}  // namespace window_notice
