#include "widgets/avatars.h"

#include "data/providers/providers.h"
#include "theme/theme_scope.h"
#include "widgets/avatar_painters.h"
#include "widgets/avatar_rules.h"
#include "widgets/badges.h"
#include "widgets/container_scope.h"
#include "widgets/interface_scale.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

struct PresenceWatch::Listening {
    prov::Listening handle;
};

PresenceWatch::PresenceWatch(QObject* parent) : QObject(parent) {}
PresenceWatch::~PresenceWatch() = default;

void PresenceWatch::watch(const QWidget* view, std::optional<QString> userId) {
    if (userId == userId_ && listening_) return;
    userId_ = std::move(userId);
    listening_.reset();
    bool online = false;
    prov::Container* container = view ? ContainerScope::of(view) : nullptr;
    // Without a container the flag stays as the owner set it.
    if (!container) return;
    if (userId_) {
        const auto family = providers::presenceProvider(*userId_);
        try {
            const auto state = container->read(family);
            online = state.current() && *state.current() && (*state.current())->online;
            listening_ = std::make_unique<Listening>();
            listening_->handle = container->listen(family, [this](const auto& next) {
                setOnline(next.current() && *next.current() && (*next.current())->online);
            });
        } catch (...) {
            // No chat service: nobody shows as online.
        }
    }
    setOnline(online);
}

void PresenceWatch::setOnline(bool online) {
    if (online == online_) return;
    online_ = online;
    Q_EMIT changed();
}

namespace chat_avatar {

Decision decide(const ChatSummary& chat, bool onlineDot) {
    Decision d;
    d.networkBadge = chat.network != ChatNetwork::ravlen;
    if (chat.isSaved || chat.isTelegramSaved) {
        d.face = Face::saved;
        return d;
    }
    d.id = chat.partnerId.value_or(chat.id);
    d.name = chat.title;
    d.picture = chat.avatar;
    // Bridged chats and the service accounts never show the dot.
    if (onlineDot && chat.isDirect && chat.partnerId && !chat.isOfficial() && !chat.isAgent() &&
        chat.network == ChatNetwork::ravlen)
        d.dotUserId = chat.partnerId;
    return d;
}

double overhang(double size, bool dot, bool badge) {
    double reach = 0;
    if (dot) reach = std::max(reach, 1.0);
    if (badge) reach = std::max(reach, telegram_badge::offsetFor(size) + telegram_badge::diameterFor(size) - size);
    return std::ceil(reach);
}

}  // namespace chat_avatar

namespace {

double ratioOf(const QWidget* w) {
    return w->devicePixelRatioF();
}

void paintFace(QPainter& p, const QWidget* view, const QRectF& circle, const QString& id, const QString& name,
               const AvatarPicture& picture) {
    const RavlenColors& c = RavlenThemeContext::colors(view);
    // Until the first frame is decoded, and when decoding fails, the placeholder shows.
    if (!picture.frame().isNull()) {
        avatar_paint::picture(p, circle, picture.frame());
        return;
    }
    avatar_paint::placeholder(p, circle, c, RavlenThemeContext::textStyles(view).avatarInitials,
                              avatar::avatarColorIndex(id), avatar::initialsOf(name));
}

}  // namespace

Avatar::Avatar(Options options, QWidget* parent, std::optional<PictureSource> source)
    : QWidget(parent), options_(std::move(options)), source_(std::move(source)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(&picture_, &AvatarPicture::changed, this, qOverload<>(&QWidget::update));
    connect(&presence_, &PresenceWatch::changed, this, qOverload<>(&QWidget::update));
    if (source_) startLoad();
}

QRectF Avatar::circle() const {
    return {0, 0, ui_scale::px(options_.size), ui_scale::px(options_.size)};
}

QSize Avatar::sizeHint() const {
    const double s =
        ui_scale::px(options_.size + chat_avatar::overhang(options_.size, options_.onlineDotFor.has_value(), false));
    return {int(std::ceil(s)), int(std::ceil(ui_scale::px(options_.size)))};
}

void Avatar::setPicture(std::optional<QString> picture) {
    if (picture == options_.picture) return;
    options_.picture = std::move(picture);
    startLoad();
}

void Avatar::startLoad() {
    if (!source_) source_ = PictureSource::of(this);
    picture_.setReference(options_.picture, avatar_picture::decodeWidth(ui_scale::px(options_.size), ratioOf(this)),
                          source_);
}

void Avatar::showEvent(QShowEvent* e) {
    if (!source_ || picture_.reference() != options_.picture) startLoad();
    if (options_.onlineDotFor) presence_.watch(this, options_.onlineDotFor);
    QWidget::showEvent(e);
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFace(p, this, circle(), options_.id, options_.name, picture_);
    if (options_.onlineDotFor && presence_.online())
        avatar_paint::dot(p, avatar_paint::desktopDotBox(options_.size),
                          QColor::fromRgba(avatar_paint::kDesktopDotFill), RavlenThemeContext::colors(this).background);
}

ChatAvatar::ChatAvatar(ChatSummary chat, double size, bool onlineDot, std::optional<QColor> ringColor, QWidget* parent,
                       std::optional<PictureSource> source)
    : QWidget(parent), chat_(std::move(chat)), size_(size), ringColor_(ringColor), source_(std::move(source)),
      decision_(chat_avatar::decide(chat_, onlineDot)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    setObjectName(decision_.face == chat_avatar::Face::saved ? u"saved-avatar"_s : u"chat-avatar"_s);
    connect(&picture_, &AvatarPicture::changed, this, qOverload<>(&QWidget::update));
    connect(&presence_, &PresenceWatch::changed, this, qOverload<>(&QWidget::update));
    if (source_ && decision_.face == chat_avatar::Face::avatar)
        picture_.setReference(decision_.picture, avatar_picture::decodeWidth(ui_scale::px(size_), ratioOf(this)),
                              source_);
}

QRectF ChatAvatar::circle() const {
    return {0, 0, ui_scale::px(size_), ui_scale::px(size_)};
}

QRectF ChatAvatar::badgeBox() const {
    const double o = ui_scale::px(telegram_badge::offsetFor(size_)),
                 d = ui_scale::px(telegram_badge::diameterFor(size_));
    return {o, o, d, d};
}

QRectF ChatAvatar::dotBox() const {
    return avatar_paint::desktopDotBox(size_);
}

QSize ChatAvatar::sizeHint() const {
    const double s =
        ui_scale::px(size_ + chat_avatar::overhang(size_, decision_.dotUserId.has_value(), decision_.networkBadge));
    return {int(std::ceil(s)), int(std::ceil(s))};
}

void ChatAvatar::showEvent(QShowEvent* e) {
    if (decision_.face == chat_avatar::Face::avatar) {
        if (!source_) source_ = PictureSource::of(this);
        picture_.setReference(decision_.picture, avatar_picture::decodeWidth(ui_scale::px(size_), ratioOf(this)),
                              source_);
    }
    presence_.watch(this, decision_.dotUserId);
    QWidget::showEvent(e);
}

void ChatAvatar::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    QPainter p(this);
    if (decision_.face == chat_avatar::Face::saved) avatar_paint::savedAvatar(p, circle(), c);
    else paintFace(p, this, circle(), decision_.id, decision_.name, picture_);
    if (decision_.dotUserId && presence_.online())
        avatar_paint::dot(p, dotBox(), QColor::fromRgba(avatar_paint::kDesktopDotFill), c.background);
    if (decision_.networkBadge) paintNetworkBadge(p, badgeBox(), chat_.network, this, ringColor_);
}

FixedAvatar::FixedAvatar(Kind kind, double size, QWidget* parent, QString icon, int index)
    : QWidget(parent), kind_(kind), size_(kind == Kind::kind ? 46 : size), icon_(std::move(icon)), index_(index) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    if (kind_ == Kind::archive) setObjectName(u"archive-avatar"_s);
    if (kind_ == Kind::saved) setObjectName(u"saved-bookmark"_s);
}

QSize FixedAvatar::sizeHint() const {
    return {ui_scale::pxi(size_), ui_scale::pxi(size_)};
}

void FixedAvatar::paintEvent(QPaintEvent*) {
    const RavlenColors& c = RavlenThemeContext::colors(this);
    QPainter p(this);
    const QRectF box(0, 0, ui_scale::px(size_), ui_scale::px(size_));
    switch (kind_) {
    case Kind::saved: avatar_paint::savedAvatar(p, box, c); break;
    case Kind::kind: avatar_paint::kindAvatar(p, box, c, index_, icon_, ui_scale::px(23)); break;
    case Kind::archive: avatar_paint::archiveAvatar(p, box, c); break;
    }
}
