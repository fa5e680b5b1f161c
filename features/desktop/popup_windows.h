#pragma once

// The app's side of the program's popup windows (com.ravlen.chat/popups): the requests that
// create, paint, place, fade and close a popup go out as channel calls with the maps the
// program reads, and the program's reports of what the user did to a popup come back as
// events on one stream. It keeps nothing about the popups themselves: ids, pictures and
// timing belong to whoever shows them.

#include "platform/async/stream.h"
#include "platform/engine/method_channel.h"
#include "platform/providers/provider.h"

#include <QColor>
#include <QRectF>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct PopupEvent {
    enum class Kind { entered, left, hovered, pressed, released, faded, replySubmitted, replyCancelled, replyResized };
    Kind kind = Kind::entered;
    qint64 id = 0;
    std::optional<QString> hot;  // hovered, pressed, released
    bool right = false;          // pressed, released
    bool inside = true;          // released
    qint64 seq = 0;              // faded
    bool under = false;          // faded
    QString text;                // replySubmitted
    double height = 0;           // replyResized

    bool operator==(const PopupEvent&) const = default;
};

// What the program says of the user's presence, by its "state" number.
enum class PopupUserState { notPresent, busy, fullScreen, presentation, acceptsNotifications };

struct PopupIdle {
    std::chrono::milliseconds idle{0};
    PopupUserState state = PopupUserState::acceptsNotifications;
};

enum class PopupCurve { linear, easeInCirc };

class RunnerPopupWindows {
public:
    using Call = std::function<QCoro::Task<engine::MethodResponse>(QString method, QVariant argument)>;
    explicit RunnerPopupWindows(Call call) : call_(std::move(call)) {}
    // Over one side of the messenger: serves the program's events on the channel and calls
    // it, until the client goes.
    static std::shared_ptr<RunnerPopupWindows> over(engine::BinaryMessenger& messenger);
    ~RunnerPopupWindows();

    // The channel's handler of the program's calls: every call answers null; a malformed one
    // (no map, no integer id, an unknown name) adds no event.
    void event(const engine::MethodCall& call, const engine::MethodReply& reply);
    async::Stream<PopupEvent> events() const { return events_.stream(); }

    void create(qint64 id, const QRectF& rect, QColor background, bool pointer);
    void place(qint64 id, const QRectF& rect, std::optional<double> fromTop, std::chrono::microseconds slide);
    void fade(qint64 id, PopupCurve curve, std::chrono::microseconds duration, std::optional<double> from, qint64 seq,
              double to);
    void placeReply(qint64 id, const QRectF& rect);
    void focus(qint64 id);
    void destroy(qint64 id);
    void sound();
    // Fire and forget: a program that does not serve the channel, or answers an error, changes nothing.
    void send(QString method, QVariantMap map);

    QCoro::Task<PopupIdle> idle();
    // The work area of the screen the popups stand on; none when the program gives none.
    QCoro::Task<std::optional<QRectF>> workArea();

    // [left, top, width, height], each rounded half away from zero; the width is the rounded
    // difference, not the difference of rounded edges.
    static QVariantList rect(const QRectF& r);

private:
    Call call_;
    std::shared_ptr<engine::MethodChannel> channel_;
    async::StreamController<PopupEvent> events_;
};

namespace popup_windows {

// None where the program has no popup windows (tests, other platforms).
extern const prov::Provider<std::shared_ptr<RunnerPopupWindows>> popupWindowsProvider;

}  // namespace popup_windows
