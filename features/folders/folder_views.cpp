/*
 * Builds the widgets the folder pages share, plus two row classes that lay themselves out. Each
 * free function in folder_views makes one ready widget or shows a dialog or notice. Language and
 * theme come from the nearest scope of the widget passed in. A page fills a scroll body's column
 * by passing each new list of rows to addRows and the previous list to clearRows, which share the
 * `built` list. PersonRowFrame places and paints one list row itself. ReorderColumn positions its
 * rows by hand and moves one of them by following the mouse events of its grips.
 */
#include "features/folders/folder_views.h"

#include "data/strings/error_text.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/avatars.h"
#include "widgets/dialogs.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"

#include "widgets/settings_rows.h"
#include "widgets/window_notice.h"
#include "widgets/scroll_bars.h"

#include <QEnterEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace folder_views {
namespace {

// Draws the check circle; lets the avatar under it take the taps.
class PickedMark final : public QWidget {
public:
    explicit PickedMark(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // Paints three layers: a circle in the background colour, then an accent disc inset by a 2 px
    // ring so the background shows as an outline, then a 16 check glyph centred in onAccent. At 24
    // px the accent disc is 20 across.
    void paintEvent(QPaintEvent*) override {
        const auto& c = RavlenThemeContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(c.background);
        p.drawEllipse(box);
        const double ring = ui_scale::px(2);
        p.setBrush(c.accent);
        p.drawEllipse(box.adjusted(ring, ring, -ring, -ring));
        const double icon = ui_scale::px(16);
        glyph_icons::paintMaterialIcon(
            p, u"check"_s, QRectF(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), c.onAccent);
    }
};


}  // namespace

// Falls back to the English text when no localization scope is found for the view.
QString choose(const QWidget* view, const QString& en, const QString& ru) {
    const LocalizationScope* scope = LocalizationScope::nearest(view);
    return scope ? l10n::choose(scope->table(), en, ru) : en;
}

// Being a FixedToolButton, the button's size hint equals the 40 fixed size set below. The icon is
// made once here from the context's headerIcon colour.
QToolButton* barButton(QWidget* context, const QString& icon, const QString& tooltip, const QString& key,
                       std::function<void()> onTap) {
    auto* button = new FixedToolButton;
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    button->setIcon(glyph_icons::materialIcon(icon, 24, RavlenThemeContext::colors(context).headerIcon));
    button->setIconSize(QSize(ui_scale::pxi(24), ui_scale::pxi(24)));
    button->setFixedSize(ui_scale::pxi(40), ui_scale::pxi(40));
    button->setToolTip(tooltip);
    // The button is the connection's context, so the connection ends with the button. onTap is
    // moved into the lambda and lives as long as the connection.
    QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

// Returns the scroll area with no parent, for the caller to place. The content widget and its
// column come back through the two out-parameters. The column keeps a stretch as its last item,
// and addRows relies on that to hold the rows at the top.
QWidget* scrollBody(QWidget* owner, QWidget** content, QVBoxLayout** column) {
    auto* scroll = new QScrollArea;
    scroll_bars::style(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    *content = new QWidget;
    *column = new QVBoxLayout(*content);
    (*column)->setContentsMargins(0, 0, 0, ui_scale::pxi(16));
    (*column)->setSpacing(0);
    (*column)->addStretch(1);
    // Built under the owner, so the rows find the theme and the language.
    (*content)->setParent(owner);
    scroll->setWidget(*content);
    (*content)->setAutoFillBackground(false);
    return scroll;
}

// Rows already destroyed come back as null QPointers and are skipped. Each live row is hidden and
// taken out of the layout now, so it stops showing and taking space at once, while its deletion
// waits for the event loop.
void clearRows(QVBoxLayout* column, QList<QPointer<QWidget>>& built) {
    for (const QPointer<QWidget>& row : built) {
        if (!row) continue;
        row->hide();
        column->removeWidget(row);
        row->deleteLater();
    }
    built.clear();
}

// count() - 1 is the index of the stretch that scrollBody left last. Each row therefore lands just
// above it, keeping the given order. Every row is recorded in `built` for the next clearRows.
void addRows(QVBoxLayout* column, QList<QPointer<QWidget>>& built, const QList<QWidget*>& rows) {
    // Before the closing stretch.
    for (QWidget* row : rows) {
        column->insertWidget(column->count() - 1, row);
        built.append(row);
        // A row added to a column that is already on screen is shown here. Before the first show,
        // the rows appear along with their parent.
        if (column->parentWidget() && column->parentWidget()->isVisible()) row->show();
    }
}

// Returns the same view, so an object name can be set inside the expression that builds a row
// list.
QWidget* keyed(QWidget* view, const QString& key) {
    view->setObjectName(key);
    return view;
}

// The title and the icon share one colour, danger or accentText. With an empty icon the row has no
// leading view.
QWidget* accentRow(QWidget* context, const QString& icon, const QString& title, const QString& key,
                   std::function<void()> onTap, bool danger) {
    const auto& c = RavlenThemeContext::colors(context);
    const QColor colour = danger ? c.danger : c.accentText;
    QWidget* leading = nullptr;
    if (!icon.isEmpty()) {
        // The glyph ignores the mouse, so presses fall through to the row under it.
        class Glyph final : public QWidget {
        public:
            Glyph(QString icon, QColor colour) : icon_(std::move(icon)), colour_(colour) {
                setAttribute(Qt::WA_TransparentForMouseEvents);
            }
        protected:
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                const double s = ui_scale::px(24);
                glyph_icons::paintMaterialIcon(p, icon_, QRectF((width() - s) / 2, (height() - s) / 2, s, s), colour_);
            }
        private:
            QString icon_;
            QColor colour_;
        };
        leading = new Glyph(icon, colour);
    }
    auto* row =
        new SettingsRowFrame({.title = title, .leading = leading, .onTap = std::move(onTap), .titleColor = colour});
    row->setAccessibleName(title);
    return keyed(row, key);
}

QWidget* kindAvatar(const KindLook& look) {
    return new FixedAvatar(FixedAvatar::Kind::kind, 46, nullptr, look.icon, look.colour);
}

// The avatar becomes the holder's child and fills the 46 box. The mark is created after it, so as
// the later sibling it paints on top.
QWidget* pickedOver(QWidget* avatar, const QString& key) {
    auto* holder = new QWidget;
    holder->setFixedSize(ui_scale::pxi(46), ui_scale::pxi(46));
    avatar->setParent(holder);
    avatar->setGeometry(holder->rect());
    auto* mark = new PickedMark(holder);
    mark->setObjectName(key);
    const int size = ui_scale::pxi(24);
    // 1 outside the avatar's box on both sides; the row gives the leading box room for it.
    mark->setGeometry(holder->width() - size + 1, holder->height() - size + 1, size, size);
    return holder;
}

// Resolves to the dialog's answer. The confirm button reads Delete and carries the key
// folder-delete-confirm.
QCoro::Task<bool> confirmDelete(QWidget* context) {
    return dialogs::confirm(context, choose(context, u"Delete"_s, u"Удалить"_s),
                            choose(context, u"Delete Folder"_s, u"Удалить папку"_s),
                            {.confirmKey = u"folder-delete-confirm"_s,
                             .destructive = true,
                             .detail = choose(context, u"Are you sure you want to delete this folder?"_s,
                                              u"Удалить эту папку? Это не затронет чаты, которые в ней находятся."_s)});
}

// A null context shows nothing. Otherwise the notice goes on the ground widget of the context's
// theme scope, under a fixed key.
void showNotice(QWidget* context, const QString& text) {
    if (context) window_notice::show(ThemeScope::ground(context), text, u"folder-notice"_s);
}

// The message is in Russian only when the nearest scope's table is Russian; with no scope it is
// English. retryAfter is passed to the text along with the error code.
void showChatError(QWidget* context, const ChatException& error) {
    const LocalizationScope* scope = LocalizationScope::nearest(context);
    const UiLanguage language = scope && scope->table().isRussian() ? UiLanguage::russian : UiLanguage::english;
    showNotice(context, error_text::chatErrorText(language, error.error(), error.retryAfter()));
}

}  // namespace folder_views

// Leading and trailing views become children here, so the row owns them. The pointing cursor is
// set only when there is an onTap to run.
PersonRowFrame::PersonRowFrame(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(ui_scale::pxi(58));
    if (options_.leading) options_.leading->setParent(this);
    if (options_.trailing) options_.trailing->setParent(this);
    if (options_.onTap) setCursor(Qt::PointingHandCursor);
}

// A null leading just clears the slot. For a new view, resizeEvent is called directly to give it
// its 46 box now. show() is needed because a child added to a widget that is already shown stays
// hidden until shown.
void PersonRowFrame::setLeading(QWidget* leading) {
    if (options_.leading) options_.leading->deleteLater();
    options_.leading = leading;
    if (!leading) return;
    leading->setParent(this);
    resizeEvent(nullptr);
    leading->show();
}

QSize PersonRowFrame::sizeHint() const {
    return {ui_scale::pxi(320), ui_scale::pxi(58)};
}

// Leading sits 15 from the start, centred vertically in a 46 box. Trailing keeps its own size hint
// and ends 12 before the right edge. Example: width 320 with a 40 wide trailing view puts it at x
// 268.
void PersonRowFrame::resizeEvent(QResizeEvent*) {
    const int box = ui_scale::pxi(46);
    if (options_.leading) options_.leading->setGeometry(ui_scale::pxi(15), (height() - box) / 2, box, box);
    if (options_.trailing) {
        const QSize hint = options_.trailing->sizeHint();
        options_.trailing->setGeometry(width() - ui_scale::pxi(12) - hint.width(), (height() - hint.height()) / 2,
                                       hint.width(), hint.height());
    }
}

// The title's left edge and width are recomputed on every paint from the same measures resizeEvent
// uses. Example: with a leading view left = 15 + 57 = 72; width 320 with a 40 wide trailing view
// gives right = 320 - 12 - 40 - 12 = 256, so the text gets 184 (never below 0). The colour falls
// back from titleColor to the rowTitle style to the theme text colour.
void PersonRowFrame::paintEvent(QPaintEvent*) {
    const auto& c = RavlenThemeContext::colors(this);
    const auto& t = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    // Hover is painted only on tappable rows, matching the cursor set in the constructor.
    if (hover_ && options_.onTap) p.fillRect(rect(), c.rowHoverFill);
    const double left = ui_scale::px(15) + (options_.leading ? ui_scale::px(46 + 11) : 0);
    double right = width() - ui_scale::px(12);
    if (options_.trailing) right -= options_.trailing->sizeHint().width() + ui_scale::px(12);
    block_.set({.text = options_.title, .font = text_layout::fontOf(t.rowTitle), .width = std::max(0.0, right - left)});
    block_.draw(p, {left, (height() - block_.size().height()) / 2},
                options_.titleColor.value_or(t.rowTitle.color.value_or(c.text)));
}

// A release outside the row does not tap, so pressing and then sliding off does nothing.
void PersonRowFrame::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void PersonRowFrame::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void PersonRowFrame::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

// The rows are reparented to the column and positioned at once. Their order in rows_ is the index
// space used by grips, slotAt and onDrop.
ReorderColumn::ReorderColumn(QList<QWidget*> rows, std::function<void(int, int)> onDrop, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), onDrop_(std::move(onDrop)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (QWidget* row : rows_) row->setParent(this);
    place();
}

// `row` must be the row's index in rows_. The event filter reads it back from the property and
// treats any object without it as not a grip.
void ReorderColumn::addGrip(int row, QWidget* grip) {
    grip->setProperty("reorderRow", row);
    grip->installEventFilter(this);
    grip->setCursor(Qt::OpenHandCursor);
}

// The height is the sum of the rows' size hints, the same heights place() gives them, so the
// column is exactly as tall as its rows.
QSize ReorderColumn::sizeHint() const {
    int h = 0;
    for (QWidget* row : rows_) h += row->sizeHint().height();
    return {ui_scale::pxi(320), h};
}

// Maps a y in column coordinates to the index the dragged row would take, counted among the other
// rows: every row whose midpoint lies above y is passed. Example: three rows of 58 with row 0
// dragged: y under 29 gives 0, under 87 gives 1, anything lower gives 2, the last index. It is
// used only while dragged_ is set.
int ReorderColumn::slotAt(double y) const {
    int top = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        if (i == dragged_) continue;
        const int h = rows_[i]->sizeHint().height();
        if (y < top + h / 2.0) return i < dragged_ ? i : i - 1;
        top += h;
    }
    return int(rows_.size()) - 1;
}

// A press on a grip starts a drag, a move repositions the row and a release drops it. The events
// handled here are consumed and never reach the grip.
bool ReorderColumn::eventFilter(QObject* watched, QEvent* event) {
    const QVariant row = watched->property("reorderRow");
    if (!row.isValid()) return false;
    auto* grip = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        dragged_ = row.toInt();
        // grabY_ keeps where in the row the press landed, so the row follows the pointer without
        // its top jumping to it. raise() draws the row over its neighbours.
        const QPointF at = mapFromGlobal(e->globalPosition());
        grabY_ = at.y() - rows_[dragged_]->y();
        dragY_ = at.y();
        rows_[dragged_]->raise();
        return true;
    }
    // Without a press on a grip first, moves and releases pass through untouched.
    if (dragged_ < 0) return false;
    if (event->type() == QEvent::MouseMove) {
        dragY_ = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()).y();
        place();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const int from = dragged_;
        // The slot is taken from the middle of the dragged row. Example: rows of 58, row 0 grabbed
        // 20 below its top and released at y 100: its top is 80 and its middle 109, below both
        // other midpoints, so to = 2.
        const int to = slotAt(dragY_ - grabY_ + rows_[from]->height() / 2.0);
        // dragged_ is cleared before place(), so the rows go back to their list order; reordering
        // the data is left to onDrop. A drop onto the row's own slot reports nothing.
        dragged_ = -1;
        place();
        (void)grip;
        if (from != to && onDrop_) onDrop_(from, to);
        return true;
    }
    return false;
}

void ReorderColumn::resizeEvent(QResizeEvent*) {
    place();
}

void ReorderColumn::paintEvent(QPaintEvent*) {
    if (dragged_ < 0) return;
    // The dragged row on an opaque card, so the rows under it do not show through.
    QPainter p(this);
    p.fillRect(rows_[dragged_]->geometry(), RavlenThemeContext::colors(this).background);
}

// Stacks the resting rows top to bottom and leaves a gap the height of the dragged row before the
// row whose running index equals the slot. When the slot is the last one, no row matches and the
// gap falls at the end. The dragged row goes at the pointer minus grabY_ and fills its background,
// so it stays opaque over the others.
void ReorderColumn::place() {
    int top = 0;
    const int slot = dragged_ >= 0 ? slotAt(dragY_ - grabY_ + rows_[dragged_]->height() / 2.0) : -1;
    int index = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        if (i == dragged_) continue;
        if (index == slot) top += rows_[dragged_]->sizeHint().height();
        const int h = rows_[i]->sizeHint().height();
        rows_[i]->setGeometry(0, top, width(), h);
        top += h;
        ++index;
    }
    if (dragged_ >= 0) {
        const int h = rows_[dragged_]->sizeHint().height();
        rows_[dragged_]->setAutoFillBackground(true);
        rows_[dragged_]->setGeometry(0, int(dragY_ - grabY_), width(), h);
    }
    // Repaints the card drawn behind the dragged row at its new position.
    update();
}
