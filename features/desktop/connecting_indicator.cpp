#include "features/desktop/connecting_indicator.h"

#include "data/providers/providers.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/blur.h"
#include "widgets/text_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QHash>
#include <QPainterPath>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace connecting {

DesktopConnectingKind kindOf(std::optional<ConnectionStatus> status) {
    switch (status.value_or(ConnectionStatus::connected)) {
    case ConnectionStatus::connected:
    case ConnectionStatus::updating: return DesktopConnectingKind::connected;
    case ConnectionStatus::connecting: return DesktopConnectingKind::connecting;
    case ConnectionStatus::waitingForNetwork: return DesktopConnectingKind::waiting;
    }
    return DesktopConnectingKind::connected;
}

QString textOf(const Shown& shown, bool russian) {
    if (shown.kind == DesktopConnectingKind::waiting) return russian ? u"Ожидание сети…"_s : u"Waiting for network…"_s;
    if (shown.kind == DesktopConnectingKind::connecting && shown.hover)
        return russian ? u"Соединение..."_s : u"Connecting..."_s;
    return {};
}

QString linkText(bool russian) {
    return russian ? u"Попробовать снова"_s : u"Try now"_s;
}

Layout computeLayout(const Shown& shown, bool russian, const std::function<double(const QString&)>& widthOf,
                     double linkWidth) {
    Layout out;
    out.text = textOf(shown, russian);
    out.textWidth = out.text.isEmpty() ? 0 : widthOf(out.text);
    out.width = out.textWidth > 0 ? out.textWidth + 18 + 18 : 0;
    if (shown.kind == DesktopConnectingKind::waiting) out.width += linkWidth + 6 + 6;
    out.visible = shown.proxy || shown.kind != DesktopConnectingKind::connected;
    out.retry = shown.kind == DesktopConnectingKind::waiting;
    out.proxy = shown.proxy;
    out.connecting = shown.kind != DesktopConnectingKind::connected;
    return out;
}

Gate::Verdict Gate::decide(const Shown& current, const Shown& next) {
    if (next.kind == DesktopConnectingKind::connecting && current.kind == DesktopConnectingKind::connected) {
        if (!dropDelayStarted) {
            dropDelayStarted = true;
            return Verdict::startDropDelay;
        }
        if (!(dropDelayPassed && startGracePassed)) return Verdict::hold;
    }
    return Verdict::apply;
}

std::pair<double, double> radialArc(qint64 t) {
    const double min = 360, max = 4320;
    const auto mod = [](qint64 a, qint64 m) { return ((a % m) + m) % m; };
    const qint64 linear = mod((t * 5760) / 1000, 5760);
    const qint64 cycle = t / 3000;
    const qint64 phase = mod(t, 3000);
    const double base = std::fmod(double(5760 - linear) + min + double(cycle) * (5760 + min - max), 5760.0);
    const double b = base < 0 ? base + 5760 : base;
    if (phase <= 500) return {b - min, min};
    if (phase <= 1500) {
        const double g = std::round(min + (max - min) * (1 - std::cos(std::numbers::pi * (phase - 500) / 1000.0)) / 2);
        return {b - g, g};
    }
    if (phase <= 2000) return {b - max, max};
    const double s = std::round((max - min) * (1 - std::cos(std::numbers::pi * (phase - 2000) / 1000.0)) / 2);
    return {b - max, max - s};
}

}  // namespace connecting

namespace {

QPainterPath shield(double k) {
    QPainterPath path(QPointF(10, 1.5 + k));
    path.cubicTo(QPointF(12.5, 3 + k), QPointF(15, 4 + k), QPointF(17.5 - k, 4 + k));
    path.lineTo(17.5 - k, 9);
    path.cubicTo(QPointF(17.5 - k, 13.5), QPointF(14, 16.5), QPointF(10, 18.5 - k));
    path.cubicTo(QPointF(6, 16.5), QPointF(2.5 + k, 13.5), QPointF(2.5 + k, 9));
    path.lineTo(2.5 + k, 4 + k);
    path.cubicTo(QPointF(5, 4 + k), QPointF(7.5, 3 + k), QPointF(10, 1.5 + k));
    path.closeSubpath();
    return path;
}

void paintShield(QPainter& p, QPointF at, bool on, const QColor& color, const QColor& background) {
    p.save();
    p.translate(at);
    p.fillRect(QRectF(0, 0, 20, 20), background);
    if (on) {
        p.fillPath(shield(0), color);
        QPen pen(background, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF{QPointF(6.5, 10), QPointF(9, 12.5), QPointF(14, 7.5)});
    } else {
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.drawPath(shield(0.8));
    }
    p.restore();
}

void paintRadial(QPainter& p, QPointF at, std::pair<double, double> arc, const QColor& color,
                 const QColor& background) {
    p.save();
    p.translate(at);
    p.fillRect(QRectF(0, 0, 20, 20), background);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(1, 1, 18, 18), int(arc.first), int(arc.second));
    p.restore();
}

// The pill's shadow: a 33 high box with radius 16, black at 25 %, blurred with sigma 0.6.
// Its middle is the same in every column, so one small blurred picture per pixel ratio
// (a few dozen pixels, made once) is drawn as two caps and a stretched middle column.
constexpr double kShadowRadius = 16, kShadowHeight = 33, kShadowSigma = 0.6, kShadowPad = 3;

const QImage& pillShadow(double dpr) {
    static QHash<int, QImage> made;
    QImage& image = made[int(std::round(dpr * 100))];
    if (!image.isNull()) return image;
    const double w = 2 * (kShadowRadius + kShadowPad) + 1, h = kShadowHeight + 2 * kShadowPad;
    QImage box(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))), QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    {
        QPainter p(&box);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QPainterPath path;
        path.addRoundedRect(QRectF(kShadowPad, kShadowPad, 2 * kShadowRadius + 1, kShadowHeight), kShadowRadius,
                            kShadowRadius);
        p.fillPath(path, QColor(0, 0, 0, 64));
    }
    image = blur::gaussian(box, kShadowSigma * dpr);
    image.setDevicePixelRatio(dpr);
    return image;
}

}  // namespace

void connecting::paintPillShadow(QPainter& p, QPointF at, double width, double dpr) {
    const QImage& image = pillShadow(dpr);
    const double cap = kShadowRadius + kShadowPad, h = kShadowHeight + 2 * kShadowPad;
    const double middle = std::max(0.0, width - 2 * kShadowRadius);
    const QPointF o = at - QPointF(kShadowPad, kShadowPad);
    const auto source = [dpr](double x, double w, double hh) { return QRectF(x * dpr, 0, w * dpr, hh * dpr); };
    p.drawImage(QRectF(o.x(), o.y(), cap, h), image, source(0, cap, h));
    p.drawImage(QRectF(o.x() + cap, o.y(), middle, h), image, source(cap, 1, h));
    p.drawImage(QRectF(o.x() + cap + middle, o.y(), cap, h), image, source(cap + 1, cap, h));
}


DesktopConnecting::DesktopConnecting(prov::Container& container, Links links, QWidget* parent)
    : QWidget(parent), container_(container), links_(std::move(links)) {
    setObjectName(u"desktop-connecting"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    visibilityAnimation_.setDuration(150);
    widthAnimation_.setDuration(150);
    widthAnimation_.setStartValue(0.0);
    widthAnimation_.setEndValue(1.0);
    connect(&visibilityAnimation_, &QVariantAnimation::valueChanged, this, [this] {
        if (visibility() == 0) widthAnimation_.stop();
        updateGeometry();
        update();
    });
    connect(&widthAnimation_, &QVariantAnimation::valueChanged, this, [this] {
        updateGeometry();
        update();
    });
    spinnerFrames_.setInterval(16);
    connect(&spinnerFrames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    spinnerClock_.start();
    startTimer_ = links_.clock->after(std::chrono::seconds(3), [this] {
        gate_.startGracePassed = true;
        refresh();
    });
    statusListening_ = container_.listen(providers::connectionStatusProvider, [this](const auto&) { refresh(); });
    QTimer::singleShot(0, this, [this] { refresh(); });
}

DesktopConnecting::~DesktopConnecting() {
    startTimer_.reset();
    dropTimer_.reset();
}

bool DesktopConnecting::russian() const {
    try {
        return l10n::of(this).isRussian();
    } catch (const std::logic_error&) {
        return false;
    }
}

double DesktopConnecting::widthOf(const QString& text) const {
    if (text.isEmpty()) return 0;
    const auto style = RavlenThemeContext::textStyles(this).menuItem.withWeight(400);
    return std::ceil(text_layout::lineWidth(text, text_layout::fontOf(style)));
}

void DesktopConnecting::setHover(bool hover) {
    if (hover == hover_) return;
    hover_ = hover;
    refresh();
}

void DesktopConnecting::refresh() {
    const auto status = container_.read(providers::connectionStatusProvider).current();
    const connecting::Shown next{connecting::kindOf(status), links_.proxy && links_.proxy(), hover_};
    if (next == shown_) return;
    switch (gate_.decide(shown_, next)) {
    case connecting::Gate::Verdict::startDropDelay:
        dropTimer_ = links_.clock->after(std::chrono::seconds(1), [this] {
            gate_.dropDelayPassed = true;
            refresh();
        });
        return;
    case connecting::Gate::Verdict::hold: return;
    case connecting::Gate::Verdict::apply: apply(next); return;
    }
}

double DesktopConnecting::visibility() const {
    if (visibilityAnimation_.state() == QAbstractAnimation::Running)
        return visibilityAnimation_.currentValue().toDouble();
    return layout_.visible ? 1 : 0;
}

double DesktopConnecting::contentWidth() const {
    if (widthAnimation_.state() == QAbstractAnimation::Running)
        return widthFrom_ + (widthTo_ - widthFrom_) * widthAnimation_.currentValue().toDouble();
    return layout_.width;
}

void DesktopConnecting::animateWidth(double from, double to) {
    widthFrom_ = from;
    widthTo_ = to;
    widthAnimation_.stop();
    widthAnimation_.start();
}

void DesktopConnecting::apply(const connecting::Shown& next) {
    shown_ = next;
    const auto old = layout_;
    const double link = widthOf(connecting::linkText(russian()));
    auto fresh = connecting::computeLayout(
        next, russian(), [this](const QString& t) { return widthOf(t); }, link);
    if (fresh.retry && !links_.retry) {
        // Nothing to probe with: no link rather than one that does nothing.
        fresh.retry = false;
        fresh.width -= link + 12;
    }
    const bool widthRunning = widthAnimation_.state() == QAbstractAnimation::Running;
    if (old.visible == fresh.visible) {
        if (old.width != fresh.width && (old.width == 0 || fresh.width == 0 || widthRunning))
            animateWidth(contentWidth(), fresh.width);
        // The old text stays while the pill shrinks.
        if (fresh.text.isEmpty() && !old.text.isEmpty() && widthAnimation_.state() == QAbstractAnimation::Running) {
            fresh.text = old.text;
            fresh.textWidth = old.textWidth;
        }
        layout_ = fresh;
    } else if (fresh.visible) {
        visibilityAnimation_.stop();
        visibilityAnimation_.setStartValue(0.0);
        visibilityAnimation_.setEndValue(1.0);
        visibilityAnimation_.start();
        if (widthRunning) animateWidth(contentWidth(), fresh.width);
        layout_ = fresh;
    } else {
        visibilityAnimation_.stop();
        visibilityAnimation_.setStartValue(1.0);
        visibilityAnimation_.setEndValue(0.0);
        visibilityAnimation_.start();
        if (widthRunning) animateWidth(contentWidth(), old.width);
        layout_.visible = false;
    }
    if (layout_.connecting) spinnerFrames_.start();
    else spinnerFrames_.stop();
    setCursor(links_.openConnection ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(layout_.text);
    updateGeometry();
    update();
}

QSize DesktopConnecting::sizeHint() const {
    if (visibility() == 0 && !layout_.visible) return {0, 0};
    return QSize(int(std::ceil(contentWidth())) + 44, 44);
}

QRectF DesktopConnecting::linkRect() const {
    const double d = contentWidth() - 36;
    const double c = widthOf(connecting::linkText(russian())) + 12;
    if (!layout_.retry || d - layout_.textWidth <= 0) return {};
    const double e = std::min(d - layout_.textWidth, c);
    return QRectF(d + 40 - e, 2, e, 40);
}

void DesktopConnecting::paintEvent(QPaintEvent*) {
    const double v = visibility();
    if (v == 0 && !layout_.visible) return;
    const auto& colors = DesktopLookContext::desktopConnectingColors(this);
    const double w = contentWidth();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, (1 - v) * 42);
    // The shadow, a slightly larger rounded box under the pill, softened.
    connecting::paintPillShadow(p, QPointF(6, 6), w + 32, devicePixelRatioF());
    QPainterPath pill;
    pill.addRoundedRect(QRectF(7, 7, w + 30, 30), 15, 15);
    p.fillPath(pill, colors.pillFill);
    const auto style = RavlenThemeContext::textStyles(this).menuItem.withWeight(400);
    if (w - 36 > 0 && !layout_.text.isEmpty()) {
        TextBlock text({.text = layout_.text, .font = text_layout::fontOf(style), .width = w - 36, .maxLines = 1});
        text.draw(p, QPointF(40, 13), colors.statusText);
    }
    paintShield(p, QPointF(w + 44 - 12 - 20, 12), layout_.proxy, layout_.proxy ? colors.shieldOn : colors.shieldOff,
                colors.pillFill);
    if (layout_.connecting || widthAnimation_.state() == QAbstractAnimation::Running)
        paintRadial(p, QPointF(12, 12), connecting::radialArc(spinnerClock_.elapsed()), colors.radialProgress,
                    colors.pillFill);
    if (const QRectF link = linkRect(); !link.isEmpty()) {
        QFont font = text_layout::fontOf(style);
        font.setUnderline(underMouse() && link.contains(mapFromGlobal(QCursor::pos())));
        p.setFont(font);
        p.setPen(colors.retryLink);
        p.setClipRect(link);
        p.drawText(link.adjusted(6, 11, -6, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   connecting::linkText(russian()));
    }
}

void DesktopConnecting::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF at = e->position() - QPointF(0, (1 - visibility()) * 42);
    if (const QRectF link = linkRect(); !link.isEmpty() && link.contains(at) && links_.retry) return links_.retry();
    if (links_.openConnection) links_.openConnection();
}

void DesktopConnecting::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) {
        shown_ = {};  // lays the texts out again in the new language
        layout_ = {};
        refresh();
    }
    QWidget::changeEvent(e);
}
