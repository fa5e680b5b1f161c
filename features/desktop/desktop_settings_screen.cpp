/*
 * Builds the desktop's advanced settings page, along with the notification and message rows that
 * other settings pages embed. FollowingRows is the shared piece: it listens to the settings and,
 * on every change, throws its rows away and asks its builder for new ones from the current
 * settings. Each switch therefore shows the stored value without state of its own. A tap calls the
 * settings controller, and the change comes back through that listener. The autostart state lives
 * outside the settings, so the screen reads it asynchronously into autostartOn_ and rebuilds its
 * rows when the answer arrives.
 */
#include "features/desktop/desktop_settings_screen.h"

#include "data/providers/settings_controller.h"
#include "features/desktop/autostart.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"
#include "widgets/scroll_bars.h"

#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Without a localization scope above the view, the English text is used.
QString choose(const QWidget* view, const QString& en, const QString& ru) {
    const LocalizationScope* scope = LocalizationScope::nearest(view);
    return scope ? l10n::choose(scope->table(), en, ru) : en;
}

template <typename W>
W* keyed(W* view, const QString& key) {
    view->setObjectName(key);
    return view;
}

std::shared_ptr<SettingsController> controllerOf(prov::Container& container) {
    return container.notifier(app_settings::settingsProvider);
}

// The 20-pixel cross at the end of a remembered kind's row.
QToolButton* forbidButton(QWidget* context, const QString& extension, std::function<void()> onTap) {
    // The object name carries the extension, so each row's cross can be found by it; the 20 px
    // icon sits in a 28 px button, both scaled by ui_scale.
    auto* button = new QToolButton;
    button->setObjectName(u"desktop-forbid-"_s + extension);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    const QColor color = RavlenThemeContext::colors(context).secondaryText;
    button->setIcon(glyph_icons::materialIcon(u"close"_s, 20, color));
    button->setIconSize(QSize(ui_scale::pxi(20), ui_scale::pxi(20)));
    button->setFixedSize(ui_scale::pxi(28), ui_scale::pxi(28));
    button->setToolTip(choose(context, u"Delete"_s, u"Удалить"_s));
    QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

}  // namespace

FollowingRows::FollowingRows(prov::Container& container, Build build, QWidget* parent)
    : QWidget(parent), container_(container), build_(std::move(build)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    listening_ = container_.listen(app_settings::settingsProvider, [this](const AppSettings&) { rebuild(); });
    rebuild();
}

// Old rows are hidden and taken out of the layout at once, so they vanish before the new ones
// arrive. The QPointer skips rows already deleted elsewhere, and a disposed container leaves the
// column empty.
void FollowingRows::rebuild() {
    // The row whose tap changed the settings may still be on the stack: it goes later.
    for (const QPointer<QWidget>& row : rows_) {
        if (!row) continue;
        row->hide();
        column_->removeWidget(row);
        row->deleteLater();
    }
    rows_.clear();
    if (container_.isDisposed()) return;
    for (QWidget* row : build_(container_.read(app_settings::settingsProvider))) {
        column_->addWidget(row);
        rows_.append(row);
        // At once, not a frame later: the layout would show a row added to a visible page only then.
        if (isVisible()) row->show();
    }
}

// readAutostart is started last, after body_ exists, because its answer calls body_->rebuild and
// may arrive without any wait.
DesktopSettingsScreen::DesktopSettingsScreen(prov::Container& container, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(u"desktop-settings"_s);
    auto* scroll = new QScrollArea;
    scroll_bars::style(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport is left unfilled so the grouped page background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Built under this screen, so the rows find the theme and the language.
    content->setParent(this);
    body_ = new FollowingRows(
        container_, [this](const AppSettings& s) { return rows(s); }, content);
    column->addWidget(body_);
    column->addStretch(1);
    scroll->setWidget(content);
    // setWidget fills the content; the page's grouped background shows through instead.
    content->setAutoFillBackground(false);
    page_ = new GroupedScaffold(
        {choose(this, u"Advanced"_s, u"Продвинутые настройки"_s), scroll, {}, false, false, std::move(onBack)}, this);
    readAutostart();
}

void DesktopSettingsScreen::resizeEvent(QResizeEvent*) {
    page_->setGeometry(rect());
}

// Called afresh from s on each rebuild. The "Launch minimized" row appears only while autostart is
// known to be on, and an unknown state shows as off. When no extension has been remembered, a note
// follows the card.
QList<QWidget*> DesktopSettingsScreen::rows(const AppSettings& s) {
    // The controller is fetched when a switch is tapped, not when the row is built.
    const auto settings = [this] { return controllerOf(container_); };
    QList<QWidget*> list;
    list.append(new SectionHeader(choose(this, u"System integration"_s, u"Интеграция в систему"_s)));
    QList<QWidget*> system;
    system.append(keyed(new SwitchRow(choose(this, u"Show tray icon"_s, u"Показывать иконку в трее"_s), std::nullopt,
                                      s.trayIcon, [settings](bool on) { settings()->setTrayIcon(on); }),
                        u"desktop-tray"_s));
    // This switch's value comes from autostartOn_, not from AppSettings, and its tap goes through
    // switchAutostart instead of the settings controller.
    system.append(
        keyed(new SwitchRow(choose(this, u"Launch Nolm by Ravlen when system starts"_s,
                                   u"Запускать Nolm by Ravlen при запуске системы"_s),
                            std::nullopt, autostartOn_.value_or(false), [this](bool on) { switchAutostart(on); }),
              u"desktop-autostart"_s));
    if (autostartOn_.value_or(false))
        system.append(
            keyed(new SwitchRow(choose(this, u"Launch minimized"_s, u"Запускать в свёрнутом виде"_s), std::nullopt,
                                s.startMinimized, [settings](bool on) { settings()->setStartMinimized(on); }),
                  u"desktop-start-minimized"_s));
    list.append(new SectionCard(system, 21));
    list.append(new SectionGap);
    list.append(new SectionHeader(choose(this, u"File open confirmations"_s, u"Открытие файлов"_s)));
    QList<QWidget*> files;
    files.append(keyed(
        new SwitchRow(choose(this, u"Warn about revealing the IP address"_s, u"Предупреждать о раскрытии IP-адреса"_s),
                      std::nullopt, s.ipRevealWarning, [settings](bool on) { settings()->setIpRevealWarning(on); }),
        u"desktop-ip-warning"_s));
    // Sorted so the rows keep alphabetical order across rebuilds: {"exe", "bat"} shows .bat above
    // .exe.
    QStringList kinds(s.noWarningExtensions.cbegin(), s.noWarningExtensions.cend());
    std::sort(kinds.begin(), kinds.end());
    for (const QString& kind : kinds) {
        auto* cross = forbidButton(this, kind, [settings, kind] { settings()->forbidExtension(kind); });
        files.append(
            keyed(new SettingsRowFrame({u'.' + kind, std::nullopt, nullptr, cross, 14}), u"desktop-allowed-"_s + kind));
    }
    list.append(new SectionCard(files, 21));
    if (kinds.isEmpty())
        list.append(keyed(
            new SectionNote(choose(
                this,
                u"Before opening a program or an unknown kind of file the app asks. The kinds you chose «Remember for this file type» for show here."_s,
                u"Перед открытием программ и незнакомых файлов приложение спрашивает. Форматы, для которых вы выбрали «Запомнить для этого формата», появятся здесь."_s)),
            u"desktop-note"_s));
    list.append(new SectionGap);
    return list;
}

// Each read takes a new number from reading_. An answer is applied only if the screen still exists
// and no later read has started, so a slow, older answer cannot overwrite a newer one. The
// coroutine is started and not awaited; the lambda has no captures and takes its arguments by
// value, so they live in the coroutine frame.
void DesktopSettingsScreen::readAutostart() {
    const quint64 reading = ++reading_;
    const std::shared_ptr<Autostart> autostart = container_.read(autostart::autostartProvider);
    [](QPointer<DesktopSettingsScreen> self, std::shared_ptr<Autostart> autostart,
       quint64 reading) -> QCoro::Task<void> {
        QCoro::Task<bool> asking;
        std::optional<bool> on;
        try {
            // isOn is called inside the try, so a throw while starting the call is caught as well
            // as one from the awaited result.
            asking = autostart->isOn();
            on = co_await asking;
        } catch (const std::exception&) {
            // Unknown shows as off, and the "Launch minimized" row stays hidden.
            on.reset();
        }
        if (!self || self->reading_ != reading) co_return;
        self->autostartOn_ = on;
        self->body_->rebuild();
    }(this, autostart, reading);
}

// Whether setting succeeds or throws an AutostartException, the state is read back afterwards, so
// the switch shows what the system reports rather than the value tapped.
void DesktopSettingsScreen::switchAutostart(bool on) {
    const std::shared_ptr<Autostart> autostart = container_.read(autostart::autostartProvider);
    [](QPointer<DesktopSettingsScreen> self, std::shared_ptr<Autostart> autostart, bool on) -> QCoro::Task<void> {
        QCoro::Task<void> switching;
        try {
            switching = autostart->setOn(on);
            co_await switching;
        } catch (const AutostartException&) {
            // Swallowed: the switch shows the state the system reports next.
        }
        if (self) self->readAutostart();
    }(this, autostart, on);
}

namespace desktop_settings_screen {

// Three switches that follow the settings, then a gap. The container is captured by reference, so
// it has to outlive the rows.
QList<QWidget*> desktopNotificationRows(QWidget* context, prov::Container& container) {
    auto build = [context = QPointer<QWidget>(context), &container](const AppSettings& s) -> QList<QWidget*> {
        auto settings = [&container] { return controllerOf(container); };
        return {new SectionCard(
            {keyed(new SwitchRow(choose(context, u"Desktop notifications"_s, u"Уведомления на рабочем столе"_s),
                                 std::nullopt, s.desktopNotifications,
                                 [settings](bool on) { settings()->setDesktopNotifications(on); }),
                   u"desktop-notifications"_s),
             keyed(new SwitchRow(choose(context, u"Flash the taskbar icon"_s, u"Анимация иконки на панели задач"_s),
                                 std::nullopt, s.flashTaskbar,
                                 [settings](bool on) { settings()->setFlashTaskbar(on); }),
                   u"desktop-flash"_s),
             keyed(new SwitchRow(choose(context, u"Use Windows notifications"_s, u"Использовать уведомления Windows"_s),
                                 std::nullopt, s.windowsNotifications,
                                 [settings](bool on) { settings()->setWindowsNotifications(on); }),
                   u"desktop-windows-notifications"_s)},
            21)};
    };
    return {new FollowingRows(container, build, context), new SectionGap};
}

// pair builds two tiles bound to one boolean setting: the first is chosen when it is false, the
// second when it is true. With sendByCtrlEnter true, "Send with Ctrl+Enter" shows as chosen, and
// tapping "Send with Enter" calls setSendByCtrlEnter(false).
QList<QWidget*> desktopMessageRows(QWidget* context, prov::Container& container) {
    const auto pair = [context = QPointer<QWidget>(context),
                       &container](QString firstTitle, QString firstKey, QString secondTitle, QString secondKey,
                                   std::function<bool(const AppSettings&)> chosen,
                                   std::function<void(SettingsController&, bool)> set) {
        return new FollowingRows(
            container,
            [=, &container](const AppSettings& s) -> QList<QWidget*> {
                const bool second = chosen(s);
                // Each tile's handler fetches the controller at tap time and applies the fixed
                // value v.
                auto pick = [&container, set](bool v) {
                    return [&container, set, v] { set(*controllerOf(container), v); };
                };
                return {new SectionCard(
                    {keyed(new ChoiceTile(firstTitle, !second, pick(false), firstKey + u"-chosen"_s), firstKey),
                     keyed(new ChoiceTile(secondTitle, second, pick(true), secondKey + u"-chosen"_s), secondKey)},
                    21)};
            },
            context);
    };
    return {
        new SectionHeader(choose(context, u"Messages"_s, u"Сообщения"_s)),
        pair(
            choose(context, u"Send with Enter"_s, u"Отправка по Enter"_s), u"desktop-send-enter"_s,
            choose(context, u"Send with Ctrl+Enter"_s, u"Отправка по Ctrl+Enter"_s), u"desktop-send-ctrl-enter"_s,
            [](const AppSettings& s) { return s.sendByCtrlEnter; },
            [](SettingsController& c, bool v) { c.setSendByCtrlEnter(v); }),
        new SectionGap,
        pair(
            choose(context, u"Reply with double click"_s, u"Ответ по двойному нажатию"_s), u"desktop-double-reply"_s,
            choose(context, u"Send reaction with double click"_s, u"Реакция по двойному нажатию"_s),
            u"desktop-double-react"_s, [](const AppSettings& s) { return s.doubleClickReaction; },
            [](SettingsController& c, bool v) { c.setDoubleClickReaction(v); }),
        new SectionGap,
    };
}

}  // namespace desktop_settings_screen
