/*
 * Talks to the native side over the channel "com.ravlen.chat/popups" to show popup windows.
 * Commands are fire-and-forget calls that send rects as rounded whole pixels and durations as
 * whole milliseconds. The idle and workArea queries await their reply and fall back to defaults on
 * any failure or unexpected shape. Calls coming back from the native side are checked and turned
 * into PopupEvent values added to events_. over builds a client on a new channel, and its handler
 * holds the client only weakly.
 */
#include "features/desktop/popup_windows.h"

#include "platform/async/detach.h"

#include <QHash>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

qint64 rounded(double v) {
    return qint64(std::round(v));  // halves away from zero
}

// Truncates toward zero: 1999 µs becomes 1 ms.
qint64 wholeMs(std::chrono::microseconds d) {
    return d.count() / 1000;
}

// Only whole-number types count; a double such as 3.0 does not.
bool isInteger(const QVariant& v) {
    const int type = v.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Int;
}

// An absent value becomes an invalid QVariant; a present one is rounded to whole pixels.
QVariant orNull(std::optional<double> v) {
    return v ? QVariant(rounded(*v)) : QVariant();
}

}  // namespace

QVariantList RunnerPopupWindows::rect(const QRectF& r) {
    // Sends [x, y, width, height], each rounded on its own. A left of 10.4 and a right of 110.6
    // give x 10 and width 100.
    return {rounded(r.left()), rounded(r.top()), rounded(r.right() - r.left()), rounded(r.bottom() - r.top())};
}

void RunnerPopupWindows::send(QString method, QVariantMap map) {
    // Without a call function every command is silently dropped.
    if (!call_) return;
    async::detach([](Call call, QString method, QVariantMap map) -> QCoro::Task<void> {
        try {
            co_await call(std::move(method), std::move(map));
        } catch (...) {
            // A popup the program cannot show simply does not appear.
        }
    }(call_, std::move(method), std::move(map)));
}

void RunnerPopupWindows::create(qint64 id, const QRectF& r, QColor background, bool pointer) {
    send(u"create"_s, {{u"id"_s, id},
                       {u"rect"_s, rect(r)},
                       {u"background"_s, qint64(background.rgba())},
                       {u"pointer"_s, pointer}});
}

void RunnerPopupWindows::place(qint64 id, const QRectF& r, std::optional<double> fromTop,
                               std::chrono::microseconds slide) {
    send(u"place"_s, {{u"id"_s, id}, {u"rect"_s, rect(r)}, {u"fromTop"_s, orNull(fromTop)}, {u"slide"_s, wholeMs(slide)}});
}

void RunnerPopupWindows::fade(qint64 id, PopupCurve curve, std::chrono::microseconds duration,
                              std::optional<double> from, qint64 seq, double to) {
    send(u"fade"_s, {{u"id"_s, id},
                     {u"seq"_s, seq},
                     {u"from"_s, from ? QVariant(*from) : QVariant()},
                     {u"to"_s, to},
                     {u"duration"_s, wholeMs(duration)},
                     {u"curve"_s, qint64(curve == PopupCurve::linear ? 0 : 1)}});
}

void RunnerPopupWindows::placeReply(qint64 id, const QRectF& r) {
    send(u"placeReply"_s, {{u"id"_s, id}, {u"rect"_s, rect(r)}});
}

void RunnerPopupWindows::focus(qint64 id) {
    send(u"focus"_s, {{u"id"_s, id}});
}

void RunnerPopupWindows::destroy(qint64 id) {
    send(u"destroy"_s, {{u"id"_s, id}});
}

void RunnerPopupWindows::sound() {
    send(u"sound"_s, {});
}

QCoro::Task<PopupIdle> RunnerPopupWindows::idle() {
    PopupIdle answer;
    // Without a call, after a failed reply, or for a missing or non-integer idle field, the answer
    // keeps its default values.
    if (!call_) co_return answer;
    const engine::MethodResponse response = co_await call_(u"idle"_s, {});
    if (!response.isSuccess()) co_return answer;
    const QVariantMap map = response.value.toMap();
    if (isInteger(map.value(u"idle"_s))) answer.idle = std::chrono::milliseconds(map.value(u"idle"_s).toLongLong());
    const QVariant state = map.value(u"state"_s);
    // A missing or non-integer state is treated as 5, which falls through to acceptsNotifications,
    // as does any value outside 1 to 4.
    switch (isInteger(state) ? state.toLongLong() : 5) {
    case 1: answer.state = PopupUserState::notPresent; break;
    case 2: answer.state = PopupUserState::busy; break;
    case 3: answer.state = PopupUserState::fullScreen; break;
    case 4: answer.state = PopupUserState::presentation; break;
    default: answer.state = PopupUserState::acceptsNotifications; break;
    }
    co_return answer;
}

QCoro::Task<std::optional<QRectF>> RunnerPopupWindows::workArea() {
    if (!call_) co_return std::nullopt;
    const engine::MethodResponse response = co_await call_(u"workArea"_s, {});
    if (!response.isSuccess() || response.value.metaType().id() != QMetaType::QVariantList) co_return std::nullopt;
    const QVariantList edges = response.value.toList();
    if (edges.size() != 4) co_return std::nullopt;
    const double left = edges[0].toDouble(), top = edges[1].toDouble();
    // The four numbers are left, top, right and bottom, so [0, 0, 1920, 1040] gives a 1920 × 1040
    // rect.
    co_return QRectF(QPointF(left, top), QPointF(edges[2].toDouble(), edges[3].toDouble()));
}

void RunnerPopupWindows::event(const engine::MethodCall& call, const engine::MethodReply& reply) {
    // Every incoming call is answered with success first, even one that is then dropped as
    // malformed.
    reply.success();
    if (call.arguments.metaType().id() != QMetaType::QVariantMap) return;
    const QVariantMap a = call.arguments.toMap();
    if (!isInteger(a.value(u"id"_s))) return;
    using Kind = PopupEvent::Kind;
    static const QHash<QString, Kind> kinds{
        {u"entered"_s, Kind::entered},
        {u"left"_s, Kind::left},
        {u"hovered"_s, Kind::hovered},
        {u"pressed"_s, Kind::pressed},
        {u"released"_s, Kind::released},
        {u"faded"_s, Kind::faded},
        {u"replySubmitted"_s, Kind::replySubmitted},
        {u"replyCancelled"_s, Kind::replyCancelled},
        {u"replyResized"_s, Kind::replyResized},
    };
    const auto kind = kinds.constFind(call.method);
    if (kind == kinds.cend()) return;
    PopupEvent e;
    e.kind = *kind;
    e.id = a.value(u"id"_s).toLongLong();
    const QVariant hot = a.value(u"hot"_s);
    if (hot.metaType().id() == QMetaType::QString && !hot.toString().isEmpty()) e.hot = hot.toString();
    const auto isBool = [&](const char16_t* key, bool value) {
        const QVariant v = a.value(QString::fromUtf16(key));
        return v.metaType().id() == QMetaType::Bool && v.toBool() == value;
    };
    e.right = isBool(u"right", true);
    // right and under are true only for an explicit boolean true, while inside is true unless an
    // explicit boolean false is sent.
    e.inside = !isBool(u"inside", false);
    e.under = isBool(u"under", true);
    if (e.kind == Kind::faded) {
        const QVariant seq = a.value(u"seq"_s);
        // For faded, a seq that is neither absent, null nor an integer drops the whole event; a
        // missing seq counts as 0.
        if (seq.isValid() && !seq.isNull() && !isInteger(seq)) return;
        e.seq = isInteger(seq) ? seq.toLongLong() : 0;
    }
    const QVariant text = a.value(u"text"_s);
    if (text.metaType().id() == QMetaType::QString) e.text = text.toString();
    const QVariant height = a.value(u"height"_s);
    if (height.canConvert<double>() && !height.isNull()) e.height = height.toDouble();
    events_.add(std::move(e));
}

std::shared_ptr<RunnerPopupWindows> RunnerPopupWindows::over(engine::BinaryMessenger& messenger) {
    auto channel = std::make_shared<engine::MethodChannel>(messenger, u"com.ravlen.chat/popups"_s);
    auto client = std::make_shared<RunnerPopupWindows>(
        [channel](QString method, QVariant argument) { return channel->invoke(std::move(method), std::move(argument)); });
    client->channel_ = channel;
    std::weak_ptr<RunnerPopupWindows> weak = client;
    // A weak pointer avoids a cycle in which the client owns the channel and the channel's handler
    // owns the client. After the client is gone, calls are still answered with success.
    channel->setCallHandler([weak](const engine::MethodCall& call, engine::MethodReply reply) {
        if (auto c = weak.lock()) c->event(call, reply);
        else reply.success();
    });
    return client;
}

RunnerPopupWindows::~RunnerPopupWindows() {
    // Clearing the handler stops calls from reaching a client that is being destroyed.
    if (channel_) channel_->setCallHandler({});
}

namespace popup_windows {

// The provider's default is an empty pointer, so readers must check it before use.
const prov::Provider<std::shared_ptr<RunnerPopupWindows>> popupWindowsProvider{
    "popupWindowsProvider", [](prov::Ref) { return std::shared_ptr<RunnerPopupWindows>(); }};

}  // namespace popup_windows
