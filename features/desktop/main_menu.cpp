/*
 * Builds and runs the desktop main menu and the desktop box, both drawn over a dimmed barrier that
 * covers the host window. showMainMenu finds the host window, and the MainMenu it creates builds
 * its entry list, adds a MenuPanel and plays a 200 ms animation from 0 to 1. That value both
 * slides the panel in and scales the barrier's alpha. A release on a panel row calls
 * MainMenu::choose, which closes the menu by playing the animation backward and then opens the
 * chosen screen as a pane section or a desktop box, or fetches Saved Messages asynchronously. A
 * DesktopBox reparents a screen into a centred, rounded 400 × 560 frame.
 */
#include "features/desktop/main_menu.h"

#include "data/model/chat_error.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/providers/telegram_tab.h"
#include "data/strings/error_text.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/avatars.h"
#include "widgets/glyph_icons.h"
#include "widgets/ravlen_switch.h"
#include "widgets/text_layout.h"
#include "widgets/window_notice.h"

#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Falls back to English when l10n::of throws std::logic_error, so the menu can still be built
// where no localization is reachable from the widget.
bool russianNear(const QWidget* view) {
    try {
        return l10n::of(view).isRussian();
    } catch (const std::logic_error&) {
        return false;
    }
}

// The host widget of every overlay made here. The show functions treat null as a reason to show
// nothing.
QWidget* windowOf(QWidget* context) {
    return ThemeScope::ground(context);
}

}  // namespace

namespace main_menu {

// The order matters to MenuPanel. Index 0 is the profile row, drawn between the two header
// dividers, and the last entry must be Night Mode, because the switch is placed on the last row.
// An entry is enabled only when its screen builder is set. Saved Messages and Night Mode are
// always enabled.
QList<Entry> entriesFor(bool russian, bool telegramTab, const Screens& screens) {
    const auto t = [russian](const QString& en, const QString& ru) { return russian ? ru : en; };
    QList<Entry> entries{
        {u"menu-profile"_s, t(u"My Profile"_s, u"Мой профиль"_s), u"account_circle_outlined"_s, bool(screens.profile)},
        {u"menu-new-group"_s, t(u"New Group"_s, u"Создать группу"_s), u"group_outlined"_s, bool(screens.newGroup)},
    };
    // The two Telegram entries go between New Group and Contacts, which turns six entries into
    // eight.
    if (telegramTab) {
        entries.append({u"menu-new-telegram-group"_s, t(u"New Telegram Group"_s, u"Новая группа Telegram"_s),
                        u"groups_outlined"_s, bool(screens.telegramNewGroup)});
        entries.append({u"menu-new-telegram-channel"_s, t(u"New Telegram Channel"_s, u"Новый канал Telegram"_s),
                        u"campaign_outlined"_s, bool(screens.telegramNewChannel)});
    }
    entries.append({u"menu-contacts"_s, t(u"Contacts"_s, u"Контакты"_s), u"person_outlined"_s, bool(screens.contacts)});
    entries.append({u"menu-saved"_s, t(u"Saved Messages"_s, u"Избранное"_s), u"bookmark_border"_s, true});
    entries.append(
        {u"menu-settings"_s, t(u"Settings"_s, u"Настройки"_s), u"settings_outlined"_s, bool(screens.settings)});
    entries.append({u"menu-night"_s, t(u"Night Mode"_s, u"Ночной режим"_s), u"dark_mode_outlined"_s, true});
    return entries;
}

// Fixed text; only the word for the build differs between the two languages.
QString versionLine(bool russian) {
    return russian ? u"Nolm by Ravlen 2.1.70 (сборка 118)"_s : u"Nolm by Ravlen 2.1.70 (build 118)"_s;
}

}  // namespace main_menu

// ---- The barrier ---------------------------------------------------------------------

DesktopBackdrop::DesktopBackdrop(QWidget* window) : RootOverlay(window) {
    setAccessibleName(russianNear(window) ? u"Закрыть"_s : u"Dismiss"_s);
    // Watching the window's events is what lets eventFilter follow its resizes.
    window->installEventFilter(this);
    setGeometry(window->rect());
}

// Keeps the barrier the size of the window and lets subclasses lay out again through place(). It
// returns false so the window still handles its own resize.
bool DesktopBackdrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return false;
}

void DesktopBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor barrier = main_menu::kBarrier;
    // MainMenu returns its progress here, so halfway through the motion the alpha of 127 drops to
    // about 63. DesktopBox keeps the full dim.
    barrier.setAlphaF(barrier.alphaF() * barrierOpacity());
    p.fillRect(rect(), barrier);
}

void DesktopBackdrop::mouseReleaseEvent(QMouseEvent* e) {
    // Only releases that reach the barrier itself close it. MenuPanel accepts its own presses, so
    // clicks on the panel do not get here.
    if (e->button() == Qt::LeftButton) close();
}

// ---- The menu ------------------------------------------------------------------------

namespace {

// Painted by hand with fixed geometry: a 134 px header, a 1 px divider, the first row, another
// divider, then 40 px rows. rowTop and paintEvent must agree on these numbers.
class MenuPanel final : public QWidget {
public:
    MenuPanel(prov::Container& container, MainMenu* menu, QList<main_menu::Entry> entries)
        : QWidget(menu), container_(container), menu_(menu), entries_(std::move(entries)) {
        setObjectName(u"main-menu"_s);
        setMouseTracking(true);
        // The profile and identity are read once, so the header keeps what was current when the
        // menu opened.
        const auto profile = container_.read(providers::ownProfileProvider).current();
        profile_ = profile;
        try {
            // If the identity cannot be read it stays empty, and the header shows no username.
            identity_ = container_.read(providers::ownIdentityProvider).current();
        } catch (...) {}
        if (profile_) {
            avatar_ = new Avatar({.id = container_.read(providers::ownUserIdProvider).value_or(QString()),
                                  .name = profile_->displayName.value_or(QString()),
                                  .size = 48,
                                  .picture = profile_->avatar},
                                 this);
            avatar_->move(16, 16);
        }
        const bool dark = RavlenThemeContext::theme(menu).brightness == Brightness::dark;
        night_ = new RavlenSwitch(dark, nullptr, this);
        // The switch only displays the brightness. With mouse events passing through it, a click
        // on the Night Mode row reaches the panel and goes through choose like any other row.
        night_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Row 0 starts at 135, after the header and its divider. Row 1 starts at 135 + 41 = 176,
    // skipping the second divider, and row 2 starts at 216.
    int rowTop(int index) const { return 134 + 1 + (index >= 1 ? 40 + 1 : 0) + (index >= 1 ? (index - 1) * 40 : 0); }
    int rowAt(QPointF at) const {
        for (int i = 0; i < int(entries_.size()); ++i)
            if (at.y() >= rowTop(i) && at.y() < rowTop(i) + 40) return i;
        // Returns -1 for the header, for the divider pixel at 175 and for anything below the last
        // row, so these areas never hover or act.
        return -1;
    }
    const QList<main_menu::Entry>& entries() const { return entries_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int night = int(entries_.size()) - 1;
        // Puts the switch 16 px from the right edge, centred vertically in the Night Mode row.
        night_->move(width() - 16 - night_->sizeHint().width(), rowTop(night) + (40 - night_->sizeHint().height()) / 2);
        night_->resize(night_->sizeHint());
    }
    void paintEvent(QPaintEvent*) override {
        const auto& colors = RavlenThemeContext::colors(this);
        const auto& styles = RavlenThemeContext::textStyles(this);
        QPainter p(this);
        p.fillRect(rect(), colors.sheetBackground);
        // The header: avatar, name, and the username when the directory has one.
        const auto nameStyle = styles.body.withSize(13).withWeight(600);
        TextBlock name({.text = profile_ ? profile_->displayName.value_or(QString()) : QString(),
                        .font = text_layout::fontOf(nameStyle),
                        .width = double(width() - 32)});
        // Below the 48 px avatar at (16, 16), which ends at 64.
        name.draw(p, QPointF(16, 76), colors.text);
        if (identity_ && identity_->username && !identity_->username->isEmpty()) {
            TextBlock handle({.text = u'@' + *identity_->username,
                              .font = text_layout::fontOf(styles.body.withSize(13)),
                              .width = double(width() - 32)});
            handle.draw(p, QPointF(16, 76 + name.size().height() + 2), colors.accentText);
        }
        p.fillRect(QRectF(0, 134, width(), 1), colors.divider);
        // The dividers at 134 and 175 bound the first row exactly as rowTop computes it.
        p.fillRect(QRectF(0, 134 + 1 + 40, width(), 1), colors.divider);
        const auto font = text_layout::fontOf(styles.body.withSize(14));
        for (int i = 0; i < int(entries_.size()); ++i) {
            const auto& entry = entries_[i];
            const QRectF row(0, rowTop(i), width(), 40);
            // Disabled rows never show the hover fill; mouseMoveEvent also keeps the arrow cursor
            // over them.
            if (i == hover_ && entry.enabled) p.fillRect(row, colors.rowHoverFill);
            const QColor ink = entry.enabled ? colors.text : colors.hintText;
            glyph_icons::paintMaterialIcon(p, entry.icon, QRectF(16, row.top() + 8, 24, 24),
                                           entry.enabled ? colors.menuIcon : colors.hintText);
            TextBlock label({.text = entry.label, .font = font, .width = double(width() - 72 - 60)});
            // The label starts at x = 64, past the 24 px icon at x = 16, and is centred vertically
            // in its row.
            label.draw(p, QPointF(64, row.center().y() - label.size().height() / 2), ink);
        }
        TextBlock version({.text = main_menu::versionLine(russianNear(this)),
                           .font = text_layout::fontOf(styles.body.withSize(13)),
                           .width = double(width() - 32)});
        // The version line is pinned 16 px above the panel's bottom, whatever the number of
        // entries.
        version.draw(p, QPointF(16, height() - 16 - version.size().height()), colors.secondaryText);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position());
        // Repaints only when the row under the pointer changes, not on every move.
        if (row != hover_) {
            hover_ = row;
            setCursor(row >= 0 && entries_[row].enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        hover_ = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const int row = rowAt(e->position());
        // Acts on the row under the release point; gaps and disabled rows do nothing.
        if (row >= 0 && entries_[row].enabled) menu_->choose(entries_[row].key);
    }
    // Accepting the press keeps it from reaching the MainMenu barrier, whose release would close
    // the menu.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    prov::Container& container_;
    MainMenu* menu_;
    QList<main_menu::Entry> entries_;
    std::optional<UserProfile> profile_;
    std::optional<UserIdentity> identity_;
    Avatar* avatar_ = nullptr;
    RavlenSwitch* night_ = nullptr;
    int hover_ = -1;
};

}  // namespace

MainMenu::MainMenu(prov::Container& container, main_menu::Screens screens, QWidget* window)
    : DesktopBackdrop(window), container_(container), screens_(std::move(screens)) {
    setObjectName(u"main-menu-route"_s);
    // The entries of the Telegram tab the chat list shows as the menu opens.
    const bool telegram = container_.read(create_chat::telegramTabProvider).has_value();
    panel_ = new MenuPanel(container_, this, main_menu::entriesFor(russianNear(window), telegram, screens_));
    motion_.setDuration(200);
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    motion_.setEasingCurve(QEasingCurve::OutCirc);
    // On every animation step the panel moves and the barrier repaints with the new opacity.
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this] {
        place();
        update();
    });
    connect(&motion_, &QVariantAnimation::finished, this, [this] {
        // Only the backward run removes the overlay; the end of the opening motion leaves it in
        // place.
        if (closing_) dismiss();
    });
    place();
    show();
    raise();
    motion_.start();
}

// When the motion is not running, the value comes from closing_: 1 once opened and 0 once closed.
double MainMenu::progress() const {
    if (motion_.state() == QAbstractAnimation::Running) return motion_.currentValue().toDouble();
    return closing_ ? 0 : 1;
}

void MainMenu::place() {
    const double w = main_menu::kPanelWidth;
    // x = -274 + 274 × progress. At 0 the panel is fully off the left edge (x = -274), at 0.5 it
    // is at -137, and at 1 it is at 0.
    panel_->setGeometry(int(-w + w * progress()), 0, int(w), height());
}

void MainMenu::close() {
    // Later calls are ignored, so closed fires once and the backward motion is not restarted.
    if (closing_) return;
    closing_ = true;
    Q_EMIT closed();
    motion_.stop();
    motion_.setDirection(QAbstractAnimation::Backward);
    // The backward run always starts from the fully open position.
    motion_.setCurrentTime(motion_.duration());
    motion_.start();
}

void MainMenu::choose(const QString& key) {
    QWidget* window = parentWidget();
    // Night Mode switches the theme without closing the menu. Every other key closes the menu
    // before its screen opens.
    if (key == u"menu-night"_s) {
        // A system-following or scheduled mode becomes a fixed one.
        const bool dark = RavlenThemeContext::theme(this).brightness == Brightness::dark;
        container_.notifier(app_settings::settingsProvider)
            ->setThemeMode(dark ? AppThemeMode::light : AppThemeMode::dark);
        return;
    }
    // The window was read before the close. The overlay stays until the 200 ms motion ends, and
    // the screen opens on that same window.
    close();
    if (key == u"menu-saved"_s) return openSaved();
    // Read again at the time of the choice, because the Telegram screens need the account of the
    // tab as it is now.
    const auto tab = container_.read(create_chat::telegramTabProvider);
    if (key == u"menu-profile"_s && screens_.profile) chat_pane::openSection(window, container_, screens_.profile);
    else if (key == u"menu-settings"_s && screens_.settings)
        chat_pane::openSection(window, container_, screens_.settings);
    else if (key == u"menu-new-group"_s && screens_.newGroup)
        main_menu::showDesktopBox(window, screens_.newGroup(nullptr));
    else if (key == u"menu-contacts"_s && screens_.contacts)
        main_menu::showDesktopBox(window, screens_.contacts(nullptr));
    else if (key == u"menu-new-telegram-group"_s && tab && screens_.telegramNewGroup)
        main_menu::showDesktopBox(window, screens_.telegramNewGroup(tab->account, nullptr));
    else if (key == u"menu-new-telegram-channel"_s && tab && screens_.telegramNewChannel)
        main_menu::showDesktopBox(window, screens_.telegramNewChannel(tab->account, nullptr));
}

void MainMenu::openSaved() {
    auto service = container_.read(providers::chatServiceProvider);
    const QString title = russianNear(this) ? u"Избранное"_s : u"Saved Messages"_s;
    // The menu removes itself when its closing motion ends, which can happen while the request is
    // still pending. That is why the menu and window are held as QPointer and checked after each
    // wait.
    async::detach([](QPointer<MainMenu> menu, std::shared_ptr<ChatService> service, prov::Container* container,
                     QPointer<QWidget> window, QString title) -> QCoro::Task<void> {
        try {
            const QString id = co_await service->openSavedMessages();
            // An id that comes after the menu's closing motion opens nothing.
            if (menu && window) chat_pane::openChat(window, *container, id, title);
        } catch (const ChatException& e) {
            // An error is reported only while both the menu and the window still exist.
            if (!menu || !window) co_return;
            const UiLanguage language = russianNear(window) ? UiLanguage::russian : UiLanguage::english;
            main_menu::showNotice(window, error_text::chatErrorText(language, e.error(), e.retryAfter()));
        }
    }(QPointer<MainMenu>(this), service, &container_, QPointer<QWidget>(parentWidget()), title));
}

// ---- Desktop boxes -------------------------------------------------------------------

DesktopBox::DesktopBox(QWidget* screen, QWidget* window) : DesktopBackdrop(window), screen_(screen) {
    setObjectName(u"desktop-box"_s);
    frame_ = new QWidget(this);
    frame_->setObjectName(u"desktop-box-frame"_s);
    frame_->setAutoFillBackground(true);
    // The screen becomes a child of the frame and is laid out at the frame's full fixed size.
    screen_->setParent(frame_);
    screen_->setGeometry(0, 0, 400, 560);
    place();
    show();
    raise();
    screen_->show();
}

void DesktopBox::place() {
    // Centres the frame in the window: a 1200 × 800 window puts it at (400, 120).
    frame_->setGeometry((width() - 400) / 2, (height() - 560) / 2, 400, 560);
    // The rounded corners clip the screen inside.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, 400, 560), 8, 8);
    // The rounded mask is rebuilt on every layout; the frame's size never changes.
    frame_->setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

namespace main_menu {

MainMenu* showMainMenu(QWidget* context, prov::Container& container, Screens screens) {
    QWidget* window = windowOf(context);
    // Without a host window nothing is created and the caller gets null.
    if (!window) return nullptr;
    return new MainMenu(container, std::move(screens), window);
}

DesktopBox* showDesktopBox(QWidget* context, QWidget* screen) {
    QWidget* window = windowOf(context);
    // Both a host window and a screen are needed; without either, nothing is shown.
    if (!window || !screen) return nullptr;
    return new DesktopBox(screen, window);
}

void showNotice(QWidget* context, const QString& text) {
    window_notice::show(windowOf(context), text, u"desktop-notice"_s);
}

}  // namespace main_menu
