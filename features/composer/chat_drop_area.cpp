/*
 * Handles files dragged onto a chat. DropState decides from the pointer's y whether the upper half
 * (documents) or the lower half (media) is under it. ChatDropArea forwards Qt's drag events to
 * that state, shows or hides the DropZones overlay, and passes the local paths of a drop to the
 * callback. The overlay reads the same DropState by reference, so it paints whatever the area last
 * recorded. redraw runs when moved or exited report a change, and after every drop.
 */
#include "features/composer/chat_drop_area.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

using namespace Qt::StringLiterals;
using ui_scale::px;

// Returns false only while already hovering over the same half, so motion inside one half repaints
// nothing. For example, with height 600, y 200 lights documents; a later y 450 switches to media
// and returns true.
bool DropState::moved(double y) {
    const bool up = upper(y);
    if (hovering_ && up == documents_) return false;
    hovering_ = true;
    documents_ = up;
    return true;
}

// Reports a change only if a hover was on, so a leave without an earlier enter skips the redraw.
bool DropState::exited() {
    const bool was = hovering_;
    hovering_ = false;
    return was;
}

std::pair<bool, QStringList> DropState::dropped(double y, const QStringList& paths) {
    // With no known height, upper is false and the drop goes as media.
    const bool asDocuments = upper(y);
    // Hovering is cleared so the redraw that follows the drop hides the zones.
    hovering_ = false;
    QStringList kept;
    // Empty entries stand for non-local URLs from pathsOf and are left out here.
    for (const auto& p : paths)
        if (!p.isEmpty()) kept << p;
    return {asDocuments, kept};
}

namespace {

// The two zones over the area; they take no pointer input.
class DropZones final : public QWidget {
public:
    DropZones(const DropState& state, QWidget* parent) : QWidget(parent), state_(state) {
        // Mouse input passes through to the child beneath; drag events are handled by the area
        // itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(u"drop-zones"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& colors = RavlenThemeContext::colors(this);
        const auto& styles = RavlenThemeContext::textStyles(this);
        p.fillRect(rect(), colors.scrim);
        // The top half is the documents zone, matching DropState::upper.
        const double half = height() / 2.0;
        const struct {
            bool active;
            QString title, subtitle;
            QRectF box;
        } zones[] = {
            {state_.documents(), l10n::choose(this, u"Drop files here"_s, u"Перетащите сюда файлы"_s),
             l10n::choose(this, u"to send them as documents"_s, u"для их отправки без сжатия"_s),
             QRectF(0, 0, width(), half)},
            {!state_.documents(),
             l10n::choose(this, u"Drop photos and videos"_s, u"Перетащите сюда фотографии и видео"_s),
             l10n::choose(this, u"to send them as media files"_s, u"для отправки в виде медиафайлов"_s),
             QRectF(0, half, width(), half)},
        };
        for (const auto& z : zones) {
            // Each zone is inset by 16 px at the sides and 12 px at the top and bottom.
            const QRectF box = z.box.adjusted(px(16), px(12), -px(16), -px(12));
            p.setBrush(colors.background);
            p.setPen(QPen(z.active ? colors.accent : colors.divider, px(2)));
            p.drawRoundedRect(box, px(12), px(12));
            const QColor ink = z.active ? colors.accentText : colors.secondaryText;
            TextBlock title(
                {z.title, text_layout::fontOf(styles.dialogTitle), box.width() - px(24), 1, true, Qt::AlignHCenter});
            TextBlock sub({z.subtitle, text_layout::fontOf(styles.rowSubtitle.withSize(15)), box.width() - px(24), 1,
                           true, Qt::AlignHCenter});
            // Centres the title, a 6 px gap and the subtitle vertically as one block.
            const double top = box.center().y() - (title.size().height() + px(6) + sub.size().height()) / 2;
            const auto centred = [&box](const TextBlock& b) { return box.center().x() - b.size().width() / 2; };
            title.draw(p, QPointF(centred(title), top), ink);
            sub.draw(p, QPointF(centred(sub), top + title.size().height() + px(6)), ink);
        }
    }

private:
    // Holds the area's live state rather than a copy, so a repaint shows the current half.
    const DropState& state_;
};

QStringList pathsOf(const QMimeData* data) {
    QStringList paths;
    if (!data) return paths;
    // Non-local URLs become empty strings, which dropped removes.
    for (const QUrl& url : data->urls()) paths << (url.isLocalFile() ? url.toLocalFile() : QString());
    return paths;
}

}  // namespace

ChatDropArea::ChatDropArea(OnDrop onDrop, QWidget* child, QWidget* parent)
    : QWidget(parent), onDrop_(std::move(onDrop)), child_(child) {
    setObjectName(u"chat-drop-area"_s);
    setAcceptDrops(true);
    // The child is reparented so that it fills the area beneath the zones.
    if (child_) child_->setParent(this);
    zones_ = new DropZones(state_, this);
    zones_->hide();
}

void ChatDropArea::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // setHeight replaces the height, unlike laidOut, which only ever grows it.
    state_.setHeight(height());
    if (child_) child_->setGeometry(rect());
    zones_->setGeometry(rect());
}

void ChatDropArea::redraw() {
    ++redraws_;
    zones_->setVisible(state_.hovering());
    // Raised on each show so that the zones cover the child.
    if (state_.hovering()) zones_->raise();
    zones_->update();
}

void ChatDropArea::dragEnterEvent(QDragEnterEvent* e) {
    e->acceptProposedAction();
    // Records the height before moved so that upper can split the area even before any resize.
    // Because laidOut keeps the greatest value, it never shrinks a height set by resize.
    state_.laidOut(height());
    if (state_.moved(e->position().y())) redraw();
}

void ChatDropArea::dragMoveEvent(QDragMoveEvent* e) {
    e->acceptProposedAction();
    if (state_.moved(e->position().y())) redraw();
}

void ChatDropArea::dragLeaveEvent(QDragLeaveEvent* e) {
    e->accept();
    if (state_.exited()) redraw();
}

void ChatDropArea::dropEvent(QDropEvent* e) {
    e->acceptProposedAction();
    state_.laidOut(height());
    const auto [asDocuments, paths] = state_.dropped(e->position().y(), pathsOf(e->mimeData()));
    // Called unconditionally so the zones always hide after a drop.
    redraw();
    // The callback is skipped when no local path was dropped.
    if (!paths.isEmpty() && onDrop_) onDrop_(paths, asDocuments);
}
