/*
 * Works out the wanted brightness from the settings, the clock and the system palette, and moves
 * the root view's ThemeScope to the matching light or dark theme. The constructor sets the first
 * theme directly. Later changes come from three places: the listener that follow registers, the
 * single-shot turn timer at the night-window edges, and application palette changes. All three go
 * through recheck. recheck starts the blend animation, whose steps set ThemeData::lerp(from_, to_,
 * t) on the scope and whose finish sets to_ itself; recheck then re-arms the timer.
 */
#include "theme/theme_host.h"

#include "data/providers/settings_controller.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

#include <algorithm>

namespace theme {

Brightness systemBrightness() {
    // Dark when the window background is darker than the window text, so a light-on-dark palette
    // counts as dark.
    const QPalette p = QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness() ? Brightness::dark
                                                                                             : Brightness::light;
}

Brightness brightnessFor(const AppSettings& settings, const QDateTime& now, Brightness system) {
    // An empty darkAt result defers to the caller's `system`; otherwise true means dark and false
    // means light.
    const auto dark = settings.darkAt(now);
    if (!dark) return system;
    return *dark ? Brightness::dark : Brightness::light;
}

std::optional<QDateTime> nextTurn(const AppSettings& s, const QDateTime& now) {
    if (s.themeMode != AppThemeMode::scheduled || s.nightFrom == s.nightTo) return std::nullopt;
    const QDate today = now.date();
    std::optional<QDateTime> best;
    for (int edge : {s.nightFrom, s.nightTo}) {
        // Edges are minutes after midnight: 1350 gives 22:30, and the % 24 folds 1440 to 00:00.
        const QTime at(edge / 60 % 24, edge % 60);
        // Each edge is tried today and tomorrow, and the earliest candidate strictly after now is
        // kept. E.g. now 23:00 with edges 22:30 and 07:00: both of today's times have passed, so
        // tomorrow 07:00 beats tomorrow 22:30.
        for (int day = 0; day <= 1; ++day) {
            const QDateTime candidate(today.addDays(day), at);
            if (candidate > now && (!best || candidate < *best)) best = candidate;
        }
    }
    return best;
}

}  // namespace theme

ThemeHost::ThemeHost(QWidget* root, bool desktop, const AppSettings& settings, Links links)
    : root_(root), desktop_(desktop), settings_(settings), links_(std::move(links)) {
    // Storing the starting brightness means a later recheck blends only when the brightness really
    // changes.
    brightness_ = theme::brightnessFor(settings_, links_.now(), links_.system());
    to_ = themeFor(brightness_);
    ThemeScope::of(root)->setTheme(to_);

    blend_.setStartValue(0.0);
    blend_.setEndValue(1.0);
    blend_.setDuration(kBlendMs);
    // Each animation step shows the blend at the animated value, which runs from 0 to 1.
    connect(&blend_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (root_) ThemeScope::of(root_)->setTheme(ThemeData::lerp(from_, to_, v.toDouble()));
    });
    connect(&blend_, &QVariantAnimation::finished, this, [this] {
        // The blend ends on to_ itself, not on a lerp result.
        if (root_) ThemeScope::of(root_)->setTheme(to_);
    });

    turn_.setSingleShot(true);
    // The timer fires once; armTurn starts it again after every recheck.
    connect(&turn_, &QTimer::timeout, this, &ThemeHost::recheck);
    armTurn();
    // Filtering the application object is how system palette changes reach this host; the
    // destructor removes the filter.
    if (qApp) qApp->installEventFilter(this);
}

ThemeHost::~ThemeHost() {
    if (qApp) qApp->removeEventFilter(this);
}

void ThemeHost::follow(prov::Container& container) {
    // The current settings are applied at once, then later ones arrive through the listener, whose
    // handle is kept in listening_.
    settingsChanged(container.read(app_settings::settingsProvider));
    listening_ = container.listen(app_settings::settingsProvider, [this](const AppSettings& s) { settingsChanged(s); });
}

ThemeData ThemeHost::themeFor(Brightness b) const {
    return b == Brightness::dark ? theme::darkTheme(desktop_) : theme::lightTheme(desktop_);
}

void ThemeHost::settingsChanged(const AppSettings& settings) {
    settings_ = settings;
    recheck();
}

void ThemeHost::recheck() {
    const Brightness next = theme::brightnessFor(settings_, links_.now(), links_.system());
    // With no root left there is nothing to repaint, and brightness_ keeps its old value.
    if (next != brightness_ && root_) {
        // Blend from what is on screen now, also when a blend is still running.
        from_ = ThemeScope::of(root_)->theme();
        brightness_ = next;
        to_ = themeFor(next);
        // Stopping first restarts the 200 ms blend from 0, even in the middle of a running blend.
        blend_.stop();
        blend_.start();
    }
    // The timer is re-armed on every recheck, changed or not, because new settings may move the
    // window edges.
    armTurn();
}

void ThemeHost::armTurn() {
    turn_.stop();
    const auto now = links_.now();
    const auto next = theme::nextTurn(settings_, now);
    if (!next) return;
    // At most a minute ahead: a suspended machine wakes past the edge, and the clock may move.
    const qint64 wait = std::clamp<qint64>(now.msecsTo(*next), 0, 60'000);
    // E.g. an edge three hours away waits 60 000 ms. That timeout's recheck finds no change and
    // arms again, so the turn comes within a minute of the edge.
    turn_.start(int(wait));
}

bool ThemeHost::eventFilter(QObject* watched, QEvent* event) {
    // Only the system mode reacts to a palette change; the event is still passed on in every case.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange &&
        settings_.themeMode == AppThemeMode::system)
        recheck();
    return QObject::eventFilter(watched, event);
}
