/*
 * Builds the bars above the desktop list. DesktopListRow places its menu, search field, clear,
 * lock and Done buttons in place() from its width and three flags. It paints the rounded search
 * pill behind the field and takes its icons and texts from the nearest theme and localization.
 * SelectionBar rebuilds its action buttons on each setChoice() and builds its overflow menu afresh
 * on each click. ListNotice shows a timed message with an optional one-shot action, sized by its
 * wrapped text.
 */
#include "features/chat_list/list_header.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"
#include "widgets/popup_menu.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>

using namespace Qt::StringLiterals;
using chat_selection::Action;
using list_header::iconButton;
using ui_scale::px;

// Every bar button goes through here so they share the flat look. The key becomes the object name,
// which is how SelectionBar::buttonKeys reads the buttons back.
QToolButton* list_header::iconButton(QWidget* parent, const QString& key, const QString& tooltip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(key);
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setStyleSheet(u"QToolButton { border: none; background: transparent; padding: 0; }"_s);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

namespace {

// Material glyph names for the actions, used both on the bar's buttons and in the overflow menu.
QString iconOf(Action a) {
    switch (a) {
    case Action::pin: return u"push_pin"_s;
    case Action::unpin: return u"push_pin_outlined"_s;
    case Action::mute: return u"volume_off"_s;
    case Action::unmute: return u"volume_up"_s;
    case Action::archive: return u"archive"_s;
    case Action::unarchive: return u"unarchive"_s;
    case Action::del: return u"delete"_s;
    case Action::addToFolder: return u"create_new_folder"_s;
    case Action::removeFromFolder: return u"folder_off"_s;
    case Action::showOnMain: return u"playlist_add"_s;
    case Action::removeFromMain: return u"playlist_remove"_s;
    case Action::read: return u"mark_chat_read"_s;
    case Action::unread: return u"mark_chat_unread"_s;
    case Action::clear: return u"cleaning_services"_s;
    }
    return {};
}

}  // namespace

// ---- DesktopListRow ------------------------------------------------------------------

DesktopListRow::DesktopListRow(prov::Container& container, QWidget* parent)
    : QWidget(parent), menu_(iconButton(this, u"desktop-menu"_s, tr("Open menu"))), field_(new QLineEdit(this)),
      clear_(iconButton(this, u"desktop-search-clear"_s, {})),
      lock_(new PasscodeLockButton(container, Qt::black, 24, this)), done_(iconButton(this, u"tabs-done"_s, {})) {
    // The clear, lock and Done buttons start hidden; place() decides their visibility on each
    // layout.
    setObjectName(u"desktop-row"_s);
    field_->setObjectName(u"desktop-search"_s);
    field_->setFrame(false);
    // The filter lets Escape in the field close the search.
    field_->installEventFilter(this);
    clear_->hide();
    lock_->hide();
    done_->hide();
    connect(done_, &QToolButton::clicked, this, [this] {
        if (onDone) onDone();
    });
    connect(menu_, &QToolButton::clicked, this, [this] {
        if (onMenu) onMenu();
    });
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    restyle();
    // The clear button follows the text, but only at 100 px or more, the width under which place()
    // collapses the row to a menu button.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty() && width() >= px(100));
        if (onText) onText(text);
    });
}

QSize DesktopListRow::sizeHint() const {
    // The width is a fixed 360 and the height comes from px(54), rounded up so the scaled row is
    // never cut short.
    return {360, int(std::ceil(px(54)))};
}

void DesktopListRow::setFolderBarShown(bool shown) {
    folderBar_ = shown;
    place();
}

void DesktopListRow::setReordering(bool on) {
    // An unchanged value skips the relayout.
    if (on == reordering_) return;
    reordering_ = on;
    place();
}

void DesktopListRow::setLockShown(bool shown) {
    lockShown_ = shown;
    place();
}

bool DesktopListRow::eventFilter(QObject* watched, QEvent* event) {
    // Escape closes the search, held down too.
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (onClose) onClose();
        // Returning true keeps the key from reaching the field.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopListRow::restyle() {
    // Without a theme scope above the widget there are no colors to read yet. The ParentChange
    // case in changeEvent calls this again once the row sits in a themed tree.
    if (!ThemeScope::nearest(this)) return;
    const auto& c = RavlenThemeContext::colors(this);
    const auto& t = RavlenThemeContext::textStyles(this);
    // Russian strings are used only when a localization scope is found and reports Russian;
    // otherwise the strings are English.
    const bool ru = LocalizationScope::nearest(this) && l10n::of(this).isRussian();
    menu_->setIcon(glyph_icons::materialIcon(u"menu"_s, 24, c.headerIcon));
    menu_->setIconSize(QSize(px(24), px(24)));
    clear_->setIcon(glyph_icons::materialIcon(u"close"_s, 16, c.searchIcon));
    clear_->setToolTip(ru ? u"Очистить"_s : u"Clear"_s);
    lock_->setColor(c.headerIcon);
    done_->setIcon(glyph_icons::materialIcon(u"check"_s, 24, c.headerIcon));
    done_->setIconSize(QSize(px(24), px(24)));
    done_->setToolTip(ru ? u"Готово"_s : u"Done"_s);
    field_->setPlaceholderText(ru ? u"Поиск"_s : u"Search"_s);
    field_->setFont(text_layout::fontOf(t.searchText));
    // A transparent base lets the pill drawn by paintEvent show through the field.
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, c.text);
    pal.setColor(QPalette::PlaceholderText, c.searchHint);
    field_->setPalette(pal);
}

// Lays the row out from left to right. Worked at scale 1, width 360, no folder bar and no lock:
// the menu sits at 7..47, x becomes 54 and right 349. The search area then runs from 54 to 349, 35
// high at y 9.5. The clear button takes its last 35 px (314..349), and the field runs from 90 to
// 314, leaving 36 px on the left for the search glyph.
void DesktopListRow::place() {
    const double w = width();
    const double h = px(54);
    const double box = px(40);
    // Under 100 px only the menu button remains, centered, and not even that while the folder bar
    // is shown.
    if (w < px(100)) {
        done_->hide();
        field_->hide();
        clear_->hide();
        lock_->hide();
        menu_->setVisible(!folderBar_);
        menu_->setGeometry(QRectF((w - box) / 2, (h - box) / 2, box, box).toRect());
        return;
    }
    double x = px(7);
    // With the folder bar the menu is left out and the search starts at 11 px.
    if (folderBar_) {
        menu_->hide();
        x += px(4);
    } else {
        menu_->show();
        menu_->setGeometry(QRectF(x, (h - box) / 2, box, box).toRect());
        x += box + px(7);
    }
    double right = w - px(11);
    done_->setVisible(reordering_);
    // Reordering leaves only the menu, when it is shown, and the Done button, placed 5 px inside
    // the right margin.
    if (reordering_) {
        field_->hide();
        clear_->hide();
        lock_->hide();
        done_->setGeometry(QRectF(right - px(5) - box, (h - box) / 2, box, box).toRect());
        update();
        return;
    }
    lock_->setVisible(lockShown_);
    if (lockShown_) {
        // After the search field: the 24 px icon in a 40 px square.
        lock_->setGeometry(QRectF(right - box, (h - box) / 2, box, box).toRect());
        // The search area ends where the lock square begins.
        right -= box;
    }
    const double fieldH = px(35);
    const QRectF area(x, (h - fieldH) / 2, std::max(0.0, right - x), fieldH);
    field_->show();
    clear_->setGeometry(QRectF(area.right() - fieldH, area.top(), fieldH, fieldH).toRect());
    // Visibility is set from the text here too, because place() runs on every resize.
    clear_->setVisible(!field_->text().isEmpty());
    // The field is inset by 36 px on the left for the glyph and by a full field height on the
    // right for the clear button.
    field_->setGeometry(area.adjusted(px(36), 0, -fieldH, 0).toRect());
    update();
}

void DesktopListRow::paintEvent(QPaintEvent*) {
    const auto& c = RavlenThemeContext::colors(this);
    QPainter p(this);
    p.fillRect(rect(), c.background);
    // Only the background is painted while the field is hidden, which happens when the row is
    // narrow or reordering.
    if (field_->isHidden()) return;
    p.setRenderHint(QPainter::Antialiasing);
    const double fieldH = px(35);
    // The pill is rebuilt from the field's geometry by undoing the insets of place(), so the two
    // stay in step.
    const QRectF area(field_->geometry().left() - px(36), (height() - fieldH) / 2,
                      field_->geometry().width() + px(36) + fieldH, fieldH);
    p.setPen(Qt::NoPen);
    p.setBrush(c.searchFill);
    p.drawRoundedRect(area, fieldH / 2, fieldH / 2);
    // The glyph is an 18 px square, 10 px inside the pill's left edge and centered vertically.
    glyph_icons::paintMaterialIcon(
        p, u"search"_s, QRectF(area.left() + px(10), area.center().y() - px(9), px(18), px(18)), c.searchIcon);
}

void DesktopListRow::resizeEvent(QResizeEvent*) {
    place();
}

void DesktopListRow::changeEvent(QEvent* e) {
    // Palette, language, font and parent changes can each alter the colors, strings or fonts that
    // restyle() reads.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::LanguageChange || e->type() == QEvent::FontChange ||
        e->type() == QEvent::ParentChange)
        restyle();
    QWidget::changeEvent(e);
}

// ---- SelectionBar ----------------------------------------------------------------------

QString SelectionBar::label(Action a, bool ru) {
    // Chooses between the English and the Russian UTF-8 literal.
    const auto pick = [ru](const char* en, const char* r) { return QString::fromUtf8(ru ? r : en); };
    switch (a) {
    case Action::pin: return pick("Pin", "Закрепить");
    case Action::unpin: return pick("Unpin", "Открепить");
    case Action::mute: return pick("Mute", "Убрать звук");
    case Action::unmute: return pick("Unmute", "Вкл. уведомления");
    case Action::archive: return pick("Archive", "В архив");
    case Action::unarchive: return pick("Unarchive", "Вернуть");
    case Action::del: return pick("Delete", "Удалить");
    case Action::addToFolder: return pick("Add to folder", "Добавить в папку");
    case Action::removeFromFolder: return pick("Remove from folder", "Убрать из папки");
    case Action::showOnMain: return pick("Show in All", "Показать во «Все»");
    case Action::removeFromMain: return pick("Remove from All", "Убрать из «Все»");
    case Action::read: return pick("Mark as read", "Пометить прочитанным");
    case Action::unread: return pick("Mark as unread", "Пометить непрочитанным");
    case Action::clear: return pick("Clear history", "Очистить историю");
    }
    return {};
}

// Opposite actions share a key; pin and unpin both give menu-pin.
QString SelectionBar::key(Action a) {
    switch (a) {
    case Action::pin:
    case Action::unpin: return u"menu-pin"_s;
    case Action::mute:
    case Action::unmute: return u"menu-mute"_s;
    case Action::archive:
    case Action::unarchive: return u"menu-archive"_s;
    case Action::del: return u"menu-delete"_s;
    case Action::addToFolder: return u"menu-add-to-folder"_s;
    case Action::removeFromFolder: return u"menu-remove-from-folder"_s;
    case Action::showOnMain:
    case Action::removeFromMain: return u"menu-to-main"_s;
    case Action::read: return u"menu-read"_s;
    case Action::unread: return u"menu-unread"_s;
    case Action::clear: return u"menu-clear"_s;
    }
    return {};
}

SelectionBar::SelectionBar(QWidget* parent)
    : QWidget(parent), close_(iconButton(this, u"selection-close"_s, tr("Close"))),
      more_button_(iconButton(this, u"selection-more"_s, {})) {
    setObjectName(u"selection-bar"_s);
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    connect(more_button_, &QToolButton::clicked, this, [this] {
        // A new menu is built for each click and deleted when it closes, so it lists the current
        // more_ actions in the current language. Delete is marked as danger.
        auto* menu = new PopupMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (Action a : more_) {
            QAction* item = menu->addItem(iconOf(a), label(a, russian_), {}, {.key = key(a), .danger = a == Action::del});
            connect(item, &QAction::triggered, this, [this, a] {
                if (onAction) onAction(a);
            });
        }
        // The menu opens below the button's bottom-left corner.
        menu->popup(more_button_->mapToGlobal(QPoint(0, more_button_->height())));
    });
}

QSize SelectionBar::sizeHint() const {
    return {360, int(std::ceil(px(54)))};
}

void SelectionBar::setChoice(int count, QList<Action> buttons, QList<Action> more, bool russian) {
    count_ = count;
    more_ = std::move(more);
    russian_ = russian;
    // The old buttons are deleted and made anew with icons in the current header color, and the
    // close and more icons are refreshed as well.
    qDeleteAll(buttons_);
    buttons_.clear();
    const auto& c = RavlenThemeContext::colors(this);
    for (Action a : buttons) {
        auto* b = iconButton(this, key(a), label(a, russian));
        b->setIcon(glyph_icons::materialIcon(iconOf(a), 24, c.headerIcon));
        b->setIconSize(QSize(px(24), px(24)));
        connect(b, &QToolButton::clicked, this, [this, a] {
            if (onAction) onAction(a);
        });
        b->show();
        buttons_ << b;
    }
    close_->setIcon(glyph_icons::materialIcon(u"close"_s, 24, c.headerIcon));
    close_->setIconSize(QSize(px(24), px(24)));
    more_button_->setIcon(glyph_icons::materialIcon(u"more_vert"_s, 24, c.headerIcon));
    more_button_->setIconSize(QSize(px(24), px(24)));
    more_button_->setToolTip(russian ? u"Ещё"_s : u"More"_s);
    place();
    update();
}

QStringList SelectionBar::buttonKeys() const {
    QStringList keys;
    for (auto* b : buttons_) keys << b->objectName();
    return keys;
}

// Close sits in the left 54 px square and more 5 px from the right edge. The buttons are placed
// leftward from last to first, so they read left to right. At width 360 and scale 1, more is at
// 315..355, the last button at 275..315 and the one before it at 235..275.
void SelectionBar::place() {
    const double h = px(54), box = px(40);
    close_->setGeometry(QRectF((px(54) - box) / 2, (h - box) / 2, box, box).toRect());
    double right = width() - px(5);
    more_button_->setGeometry(QRectF(right - box, (h - box) / 2, box, box).toRect());
    right -= box;
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        (*it)->setGeometry(QRectF(right - box, (h - box) / 2, box, box).toRect());
        right -= box;
    }
}

void SelectionBar::resizeEvent(QResizeEvent*) {
    place();
}

void SelectionBar::paintEvent(QPaintEvent*) {
    const auto& c = RavlenThemeContext::colors(this);
    const auto& t = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.fillRect(rect(), c.background);
    p.setFont(text_layout::fontOf(t.headerTitle));
    p.setPen(c.headerText);
    // The count is drawn in an 80 px box, 18 px right of the close square.
    p.drawText(QRectF(px(54) + px(18), 0, px(80), height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(count_));
}

// ---- ListNotice ------------------------------------------------------------------------

ListNotice::ListNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(u"snack"_s);
    // The widget starts hidden, and the timer hides it again after each show.
    hide();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
}

void ListNotice::show(const QString& text, const QString& key, int ms, const QString& actionLabel,
                      std::function<void()> action) {
    text_ = text;
    actionLabel_ = actionLabel;
    action_ = std::move(action);
    setObjectName(key);
    // Restarting the timer gives a new notice its full time even if another was showing.
    timer_.start(ms);
    QWidget::show();
    raise();
    // Placing happens after the text and label are set, so the new ones are measured.
    if (parentWidget()) placeIn(parentWidget()->rect());
    update();
}

void ListNotice::press() {
    if (!action_) return;
    // The action is taken out before the notice hides and runs it. It therefore runs at most once,
    // and an action that shows a new notice does not wipe out that notice's action.
    auto action = std::exchange(action_, {});
    hide();
    action();
}

// Worked at an area width of 400 with an action: the width is 384 and the text width 384 - 32 - 80
// = 272. The wrapped text's height plus 28 gives the height, and the bottom sits 8 px above the
// area's bottom. The text is never measured narrower than 10 px.
void ListNotice::placeIn(const QRect& area) {
    const QFont font = text_layout::fontOf(RavlenThemeContext::textStyles(this).toast);
    const double w = area.width() - 2 * px(8);
    const double textW = w - 2 * px(16) - (actionLabel_.isEmpty() ? 0 : px(80));
    QFontMetricsF fm(font);
    const QRectF need = fm.boundingRect(QRectF(0, 0, std::max(10.0, textW), 1000), Qt::TextWordWrap, text_);
    const double h = need.height() + 2 * px(14);
    setGeometry(QRectF(area.left() + px(8), area.bottom() - h - px(8), w, h).toRect());
}

void ListNotice::paintEvent(QPaintEvent*) {
    const auto& c = RavlenThemeContext::colors(this);
    const auto& t = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.toastFill);
    p.drawRoundedRect(rect(), px(8), px(8));
    // The text area uses the same 16 px and 14 px paddings that placeIn measured with.
    const QRectF inner = QRectF(rect()).adjusted(px(16), px(14), -px(16), -px(14));
    QRectF textBox = inner;
    if (!actionLabel_.isEmpty()) {
        // The action label takes the right 80 px.
        textBox.setRight(inner.right() - px(80));
        p.setFont(text_layout::fontOf(t.toastAction));
        p.setPen(c.toastAction);
        p.drawText(QRectF(inner.right() - px(80), inner.top(), px(80), inner.height()),
                   Qt::AlignRight | Qt::AlignVCenter, actionLabel_);
    }
    p.setFont(text_layout::fontOf(t.toast));
    p.setPen(c.toastText);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
}

void ListNotice::mouseReleaseEvent(QMouseEvent*) {
    // A release anywhere on the notice counts as pressing its action; with no action, press() does
    // nothing and the notice stays up.
    press();
}
