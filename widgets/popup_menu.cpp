/*
 * A menu drawn as a widget that covers its ground (the widget ThemeScope::ground gives for the
 * context), with a rounded card inside; the rest of the covering widget catches presses outside
 * the card. popup() finds and watches the ground, covers it and places the card. Painting,
 * hit-testing and key stepping all walk the visible actions in order, taking each row's rectangle
 * from the card's top, so placement must come before them. choose() closes the menu first and then
 * triggers the action; exec() waits in a nested event loop that dismiss() or destruction quits. An
 * application-wide filter turns the standard text-field context menus into this menu.
 */
#include "widgets/popup_menu.h"

#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;
using ui_scale::px;

namespace {

// The icon name and danger flag are stored as dynamic properties on each QAction, so actions taken
// from a toolkit menu can carry them as well.
const char* const kIconProperty = "menuIcon";
const char* const kDangerProperty = "menuDanger";

}  // namespace

namespace popup_menu {

void setIcon(QAction* action, const QString& icon) {
    if (action) action->setProperty(kIconProperty, icon);
}

void setDanger(QAction* action, bool danger) {
    if (action) action->setProperty(kDangerProperty, danger);
}

bool insideModalLayer(const QWidget* view) {
    // Walks from the view itself up through its ancestors; a PopupMenu or QDialog anywhere on that
    // path counts.
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (qobject_cast<const PopupMenu*>(w) || qobject_cast<const QDialog*>(w)) return true;
    return false;
}

namespace {

// Maps the object names of the standard text-edit actions to icon-font names; any other name gives
// an empty name, which painting treats as no glyph.
QString toolkitIcon(const QAction* a) {
    const QString name = a->objectName();
    if (name == u"edit-undo"_s) return u"undo"_s;
    if (name == u"edit-redo"_s) return u"redo"_s;
    if (name == u"edit-cut"_s) return u"content_cut"_s;
    if (name == u"edit-copy"_s) return u"content_copy"_s;
    if (name == u"edit-paste"_s) return u"content_paste"_s;
    if (name == u"edit-delete"_s) return u"delete_outline"_s;
    if (name == u"select-all"_s) return u"select_all"_s;
    return {};
}

class TextMenus final : public QObject {
public:
    // Watches the whole application; the filter is removed when the object goes, and it goes with
    // `owner`.
    explicit TextMenus(QObject* owner) : QObject(owner) { qApp->installEventFilter(this); }
    ~TextMenus() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Widgets with a custom or disabled context-menu policy keep their own handling.
        if (widget->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
        const auto* e = static_cast<QContextMenuEvent*>(event);
        QMenu* standard = nullptr;
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            standard = line->createStandardContextMenu();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget->parentWidget());
                   plain && plain->viewport() == widget && plain->contextMenuPolicy() == Qt::DefaultContextMenu) {
            standard = plain->createStandardContextMenu(e->pos());
        }
        if (!standard) return false;
        PopupMenu* menu = popup_menu::fromToolkitMenu(standard, widget);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
        // Returning true consumes the event, so the toolkit's own menu does not open as well.
        return true;
    }
};

}  // namespace

void installTextMenus(QObject* owner) {
    if (qApp) new TextMenus(owner);
}

PopupMenu* fromToolkitMenu(QMenu* standard, QWidget* context) {
    auto* menu = new PopupMenu(context);
    // Moves the toolkit menu under the popup while keeping its window flags, so it and the actions
    // it owns are deleted with the popup.
    standard->setParent(menu, standard->windowFlags());
    for (QAction* a : standard->actions()) {
        // Fills in an icon only where none was set; separators get none.
        if (!a->isSeparator() && a->property(kIconProperty).isNull()) setIcon(a, toolkitIcon(a));
        menu->addAction(a);
    }
    return menu;
}

}  // namespace popup_menu

PopupMenu::PopupMenu(QWidget* context) : QWidget(ThemeScope::ground(context)), context_(context) {
    setObjectName(u"popup-menu"_s);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    // The menu of a view that goes closes with it.
    if (context && context != parentWidget()) connect(context, &QObject::destroyed, this, &PopupMenu::dismiss);
}

PopupMenu::~PopupMenu() {
    // Quits a waiting exec() loop; exec then finds itself gone through its QPointer and returns
    // nothing.
    if (loop_) loop_->quit();
}

QAction* PopupMenu::addItem(const QString& icon, const QString& label, std::function<void()> chosen,
                            popup_menu::ItemOptions options) {
    QAction* action = QWidget::addAction(label);
    if (!options.key.isEmpty()) action->setObjectName(options.key);
    popup_menu::setIcon(action, icon);
    popup_menu::setDanger(action, options.danger);
    // The callback hangs on the action's triggered signal, so choose() and any direct trigger of
    // the action both reach it.
    if (chosen) connect(action, &QAction::triggered, this, [chosen = std::move(chosen)] { chosen(); });
    return action;
}

QAction* PopupMenu::addSeparator() {
    auto* action = new QAction(this);
    action->setSeparator(true);
    QWidget::addAction(action);
    return action;
}

QString PopupMenu::labelOf(const QAction* action) {
    // A toolkit entry's text carries a mnemonic and, after a tab, its shortcut.
    QString text = action->text().section(u'\t', 0, 0);
    // Example: "Save && &Quit\tCtrl+Q" becomes "Save & Quit": the doubled ampersand is hidden as
    // \x01 while single mnemonic ampersands are removed, then restored.
    text.replace(u"&&"_s, u"\x01"_s);
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

QList<QAction*> PopupMenu::rows() const {
    // Hidden actions take neither a row nor height, so every loop over rows goes through this
    // list.
    QList<QAction*> shown;
    for (QAction* a : actions())
        if (a->isVisible()) shown << a;
    return shown;
}

int PopupMenu::separatorHeight() const {
    return ui_scale::pxi(9);
}

QRect PopupMenu::rowOf(const QAction* action) const {
    const double rowHeight = px(popup_menu::kRowHeight);
    double y = card_.top() + px(4);
    for (QAction* a : rows()) {
        const double h = a->isSeparator() ? separatorHeight() : rowHeight;
        // Example at scale 1: a row after one entry and one separator starts 4 + 48 + 9 = 61
        // pixels below the card top.
        if (a == action) return QRect(card_.left(), int(y), card_.width(), int(h));
        y += h;
    }
    // An action that is not shown gets an empty rectangle.
    return {};
}

QAction* PopupMenu::actionAt(QPoint at) const {
    // Points outside the card and points on separators give no action.
    if (!card_.contains(at)) return nullptr;
    for (QAction* a : rows())
        if (!a->isSeparator() && rowOf(a).contains(at)) return a;
    return nullptr;
}

void PopupMenu::place(QPoint at) {
    if (!ground_) return;
    // The menu widget covers the whole ground, so a press anywhere reaches mousePressEvent.
    setGeometry(ground_->rect());
    const auto& theme = RavlenThemeContext::theme(this);
    const QFont font = text_layout::fontOf(theme.menus.text);
    double labels = 0;
    bool icons = false;
    double height = 2 * px(theme.menus.verticalPadding);
    for (QAction* a : rows()) {
        if (a->isSeparator()) {
            height += separatorHeight();
            continue;
        }
        labels = std::max(labels, text_layout::lineWidth(labelOf(a), font));
        icons = icons || !a->property(kIconProperty).toString().isEmpty() || !a->icon().isNull();
        height += px(popup_menu::kRowHeight);
    }
    const double iconRoom = icons ? px(theme.menus.iconSize + popup_menu::kIconGap) : 0;
    // The width is the widest label plus the icon room and both side insets, kept between the
    // least width and the ground width less 16, but never below the least width. Example at scale
    // 1: a 100-pixel label without icons gives 136, which is raised to 196.
    const int width = int(std::ceil(std::clamp(labels + iconRoom + 2 * px(popup_menu::kSideInset),
                                               px(popup_menu::kLeastWidth), std::max(px(popup_menu::kLeastWidth),
                                                                                     this->width() - px(16.0)))));
    const int h = int(std::ceil(height));
    // Opens down and to the right of the point; where there is no room, the other way.
    int x = at.x(), y = at.y();
    // Example: on a ground 800 wide, a point at x 700 with a card 196 wide would end at 896, past
    // 796, so the card opens leftwards from 504.
    if (x + width > this->width() - 4) x = std::max(4, at.x() - width);
    // Opening upwards also keeps 4 pixels from the bottom and the top; a menu taller than the
    // ground stays pinned 4 pixels from the top.
    if (y + h > this->height() - 4) y = std::max(4, std::min(at.y() - h, this->height() - 4 - h));
    card_ = QRect(x, y, width, h);
}

void PopupMenu::popup(const QPoint& global) {
    // The ground is found as the menu opens: a view may be built before it is put in place.
    QWidget* ground = context_ ? ThemeScope::ground(context_) : parentWidget();
    // The menu moves to the context's current ground, which may differ from the one found at
    // construction.
    if (ground && ground != parentWidget()) setParent(ground);
    if (ground && ground != ground_) {
        // The event filter follows the ground, so only the current ground's resizes close the
        // menu.
        if (ground_) ground_->removeEventFilter(this);
        ground_ = ground;
        ground_->installEventFilter(this);
    }
    // Without a ground or visible rows nothing opens, and exec() sees the menu hidden and returns
    // nothing.
    if (!ground_ || rows().isEmpty()) return;
    Q_EMIT aboutToShow();
    // Clears the previous opening's choice and hover, so exec() returns only what is chosen this
    // time.
    chosen_ = nullptr;
    hover_ = nullptr;
    focusBefore_ = QApplication::focusWidget();
    place(ground_->mapFromGlobal(global));
    show();
    raise();
    // Focus is taken so that arrows, Enter and Escape reach keyPressEvent.
    setFocus(Qt::PopupFocusReason);
    update();
}

QAction* PopupMenu::exec(const QPoint& global) {
    popup(global);
    if (!isVisible()) return nullptr;
    // The menu may be deleted while the loop runs, for instance by WA_DeleteOnClose; the guard
    // then keeps loop_ and chosen_ from being touched.
    QPointer<PopupMenu> self(this);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (!self) return nullptr;
    loop_ = nullptr;
    return chosen_;
}

void PopupMenu::dismiss() {
    // A second dismiss does nothing, so aboutToHide is emitted once per opening.
    if (!isVisible()) return;
    Q_EMIT aboutToHide();
    hide();
    if (focusBefore_) focusBefore_->setFocus(Qt::PopupFocusReason);
    if (loop_) loop_->quit();
    // Menus marked delete-on-close, such as the text-field menus, go once they are closed.
    if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
}

void PopupMenu::choose(QAction* action) {
    // Separators and disabled entries are ignored, and chosen_ is left as it was.
    if (!action || action->isSeparator() || !action->isEnabled()) return;
    // Stored before dismiss(), which quits exec()'s loop, so exec returns this action.
    chosen_ = action;
    QPointer<QAction> held(action);
    QPointer<PopupMenu> self(this);
    // Closed first: what the entry does may open a menu or a question of its own.
    dismiss();
    if (!held) return;
    held->activate(QAction::Trigger);
    // The signal is emitted only if both the menu and the action still exist after the action has
    // run.
    if (self && held) Q_EMIT triggered(held);
}

void PopupMenu::paintEvent(QPaintEvent*) {
    const auto& theme = RavlenThemeContext::theme(this);
    const auto& colors = theme.colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = px(theme.menus.radius);
    // A soft shadow under the card: rings of the shadow colour, fainter outwards.
    QColor shadow = theme.menus.shadow;
    const int rings = 6;
    // Each ring is i pixels larger on every side and 2 pixels lower than the card, drawn from the
    // outermost ring inwards; the overlapping faint fills darken towards the card.
    for (int i = rings; i >= 1; --i) {
        QColor ring = shadow;
        ring.setAlphaF(shadow.alphaF() / rings * 0.6);
        QPainterPath path;
        path.addRoundedRect(QRectF(card_).adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
        p.fillPath(path, ring);
    }
    QPainterPath cardPath;
    cardPath.addRoundedRect(QRectF(card_), radius, radius);
    p.fillPath(cardPath, theme.menus.color);
    // The clip keeps hover fills and row contents inside the rounded corners.
    p.setClipPath(cardPath);

    const QFont font = text_layout::fontOf(theme.menus.text);
    const double icon = px(theme.menus.iconSize);
    bool icons = false;
    // Whether there are icons is decided over all rows, so every label starts at the same x once
    // any row has an icon.
    for (QAction* a : rows())
        icons = icons || !a->property(kIconProperty).toString().isEmpty() || !a->icon().isNull();
    for (QAction* a : rows()) {
        const QRect row = rowOf(a);
        if (a->isSeparator()) {
            p.fillRect(QRectF(row.left(), row.center().y(), row.width(), px(1)), colors.divider);
            continue;
        }
        const bool enabled = a->isEnabled();
        // Disabled rows are never highlighted.
        if (a == hover_ && enabled) p.fillRect(row, colors.rowHoverFill);
        const bool danger = a->property(kDangerProperty).toBool();
        QColor ink = danger ? colors.danger : theme.menus.text.color.value_or(colors.menuText);
        QColor iconInk = danger ? colors.danger : theme.menus.icon;
        // Disabled wins over danger: both the text and the icon take the hint colour.
        if (!enabled) {
            ink = colors.hintText;
            iconInk = colors.hintText;
        }
        double x = row.left() + px(popup_menu::kSideInset);
        const QRectF iconBox(x, row.center().y() - icon / 2 + 0.5, icon, icon);
        const QString name = a->property(kIconProperty).toString();
        // An icon-font name takes precedence over the action's QIcon.
        if (!name.isEmpty()) glyph_icons::paintMaterialIcon(p, name, iconBox, iconInk);
        else if (!a->icon().isNull()) a->icon().paint(&p, iconBox.toRect());
        if (icons) x += icon + px(popup_menu::kIconGap);
        // The label gets the row's remaining width, from its start to the right inset.
        TextBlock label({.text = labelOf(a), .font = font, .width = row.right() - px(popup_menu::kSideInset) - x});
        label.draw(p, QPointF(x, row.center().y() - label.size().height() / 2 + 0.5), ink);
        // Checked entries show a check mark at the right end, in the accent colour, at the icon's
        // size and height.
        if (a->isCheckable() && a->isChecked())
            glyph_icons::paintMaterialIcon(
                p, u"check"_s, QRectF(row.right() - px(popup_menu::kSideInset) - icon, iconBox.top(), icon, icon),
                colors.accent);
    }
}

void PopupMenu::mouseMoveEvent(QMouseEvent* e) {
    QAction* at = actionAt(e->position().toPoint());
    if (at != hover_) {
        hover_ = at;
        // The hand cursor appears only over enabled rows.
        setCursor(at && at->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update(card_);
    }
}

void PopupMenu::mousePressEvent(QMouseEvent* e) {
    pressedInside_ = card_.contains(e->position().toPoint());
    // A press outside closes the menu, as a toolkit menu does.
    if (!pressedInside_) dismiss();
}

void PopupMenu::mouseReleaseEvent(QMouseEvent* e) {
    // A release of the right button chooses as well as one of the left.
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    if (QAction* at = actionAt(e->position().toPoint())) choose(at);
}

void PopupMenu::leaveEvent(QEvent*) {
    hover_ = nullptr;
    update(card_);
}

void PopupMenu::step(int delta) {
    QList<QAction*> choosable;
    for (QAction* a : rows())
        if (!a->isSeparator() && a->isEnabled()) choosable << a;
    if (choosable.isEmpty()) return;
    const int now = int(choosable.indexOf(hover_.data()));
    const int n = int(choosable.size());
    // Example with 3 choosable rows: with none hovered, Down picks 0 and Up picks 2; from 0, Up
    // gives ((0 − 1) % 3 + 3) % 3 = 2, wrapping round.
    hover_ = choosable[now < 0 ? (delta > 0 ? 0 : n - 1) : ((now + delta) % n + n) % n];
    update(card_);
}

void PopupMenu::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape: dismiss(); break;
    case Qt::Key_Up: step(-1); break;
    case Qt::Key_Down:
    case Qt::Key_Tab: step(1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (hover_) choose(hover_);
        break;
    default: break;
    }
    // Keys stay in the menu: the views under it must not act on them.
    e->accept();
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
    // A change of the ground's size closes the menu, which would stand in a wrong place.
    if (watched == ground_ && event->type() == QEvent::Resize && isVisible()) dismiss();
    return false;
}
