/*
 * Serves the popups method channel. app's calls create, place, paint, fade and destroy PopupWindow
 * objects kept in a map under app's ids, and other calls answer queries for the work area, idle
 * time and a notification sound. Each popup receives a sender that posts its events back on the
 * same channel, together with the shared clock, which defaults to popupClockMs. The destructor
 * first removes the call handler and then destroys every popup, so no call can reach the registry
 * while it is being torn down.
 */
#include "runner/popup_host.h"

#include "runner/popup_window.h"
#include "runner/sound_player.h"
#include "runner/x11.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;
namespace pv = popup_values;

double popupClockMs() {
    // The timer starts on the first call, so every reading shares one origin. For example,
    // 2,500,000 ns since then reads as 2.5 ms.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1e6;
}

PopupHost::PopupHost(engine::BinaryMessenger& messenger, QWidget* mainWindow, Clock clock)
    : channel_(messenger, u"com.ravlen.chat/popups"_s), mainWindow_(mainWindow),
      clock_(clock ? std::move(clock) : popupClockMs) {
    channel_.setCallHandler([this](const engine::MethodCall& call, engine::MethodReply reply) { handle(call, reply); });
}

PopupHost::~PopupHost() {
    channel_.setCallHandler({});
    while (!popups_.empty()) destroyPopup(popups_.begin()->first);
}

PopupWindow* PopupHost::popup(int id) const {
    const auto it = popups_.find(id);
    return it == popups_.end() ? nullptr : it->second.get();
}

void PopupHost::destroyPopup(int id) {
    const auto it = popups_.find(id);
    if (it == popups_.end()) return;
    // The popup is taken out of the map before it is destroyed, so anything its destruction
    // triggers already finds the registry without it.
    auto popup = std::move(it->second);
    popups_.erase(it);
    popup.reset();
}

QVariant PopupHost::workArea() const {
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    if (mainWindow_) {
        const QRect window = mainWindow_->frameGeometry();
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect common = s->geometry().intersected(window);
            const qint64 area = qint64(common.width()) * common.height();
            // The screen that overlaps the main window frame the most wins, and on a tie the first
            // one is kept. With no overlap anywhere, or no main window, the primary screen is
            // used.
            if (area > bestArea) best = s, bestArea = area;
        }
    }
    if (!best) best = QGuiApplication::primaryScreen();
    if (!best) return {};
    const QRect a = best->availableGeometry();
    // The area is sent as left, top, right and bottom, with right and bottom exclusive. For
    // example, a 1920 × 1040 area at (0, 40) becomes [0, 40, 1920, 1080].
    return QVariantList{qint32(a.left()), qint32(a.top()), qint32(a.left() + a.width()), qint32(a.top() + a.height())};
}

void PopupHost::handle(const engine::MethodCall& call, const engine::MethodReply& reply) {
    const QString& m = call.method;
    if (m == u"workArea"_s) return void(reply.success(workArea()));
    if (m == u"idle"_s) {
        const auto idle = x11::idleMilliseconds();
        return void(reply.success(
            QVariantMap{{u"idle"_s, qint64(idle.value_or(0))}, {u"state"_s, qint32(x11::screenSaverOn() ? 1 : 5)}}));
    }
    if (m == u"sound"_s) {
        SoundPlayer::instance().playNotification();
        return void(reply.success());
    }
    // Only the three queries above accept arguments of any shape; every other method needs a map.
    if (call.arguments.metaType().id() != QMetaType::QVariantMap) return void(reply.error(u"bad-args"_s, u"a map"_s));
    const QVariantMap a = call.arguments.toMap();
    const double now = clock_();
    // A missing or non-numeric id becomes -1, and that value is then used like any other id.
    const int id = pv::integer(a.value(u"id"_s), -1);
    if (m == u"create"_s) {
        // Creating with an id that is already in use replaces the old popup.
        destroyPopup(id);
        auto send = [this](const QString& method, QVariantMap arguments) {
            channel_.notify(method, std::move(arguments));
        };
        popups_[id] =
            std::make_unique<PopupWindow>(id, pv::rectangle(a.value(u"rect"_s)), pv::colour(a.value(u"background"_s)),
                                          pv::flag(a.value(u"pointer"_s)), send, clock_);
        return void(reply.success());
    }
    PopupWindow* popup = this->popup(id);
    // Calls for an unknown or already destroyed id succeed without effect. An unknown method with
    // an unknown id therefore succeeds too.
    if (!popup) return void(reply.success());
    if (m == u"place"_s) {
        popup->place(pv::rectangle(a.value(u"rect"_s)), pv::number(a.value(u"fromTop"_s)),
                     pv::integer(a.value(u"slide"_s), 0), now);
    } else if (m == u"paint"_s) {
        popup->paintPicture(pv::bytes(a.value(u"rgba"_s)), pv::integer(a.value(u"width"_s), 0),
                            pv::integer(a.value(u"height"_s), 0));
        popup->setHot(a.value(u"hot"_s));
    } else if (m == u"hot"_s) {
        popup->setHot(a.value(u"hot"_s));
    } else if (m == u"fade"_s) {
        popup->fade(pv::integer(a.value(u"seq"_s), 0), pv::number(a.value(u"from"_s)),
                    pv::number(a.value(u"to"_s)).value_or(0), pv::integer(a.value(u"duration"_s), 0),
                    pv::integer(a.value(u"curve"_s), 0), now);
    } else if (m == u"actions"_s) {
        popup->actions(a, now);
    } else if (m == u"reply"_s) {
        popup->reply(a);
    } else if (m == u"placeReply"_s) {
        popup->placeReply(pv::rectangle(a.value(u"rect"_s)));
    } else if (m == u"focus"_s) {
        popup->focusReply();
    } else if (m == u"destroy"_s) {
        destroyPopup(id);
    } else {
        // An unknown method on an existing popup is reported as not implemented, and no success
        // reply follows.
        return void(reply.notImplemented());
    }
    reply.success();
}
