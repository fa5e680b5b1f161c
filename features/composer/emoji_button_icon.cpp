/*
 * Picks and paints the Lottie layers of the emoji button's icon. A fixed table of transitions
 * answers two questions: which animation plays for a state change, and, through the first entry
 * leaving a state, whose first frame is that state's resting icon. assetBytes caches file contents
 * by path. setState starts a QVariantAnimation whose value picks the frame of the playing asset.
 * paintEvent draws what layers() lists, parsing hidden layers without drawing them.
 */
#include "features/composer/emoji_button_icon.h"

#include "widgets/lottie_frame.h"
#include "widgets/power_saving_scope.h"

#include <QFile>
#include <QHash>
#include <QPainter>

#include <array>

using namespace Qt::StringLiterals;

namespace emoji_button_icon {

namespace {

struct Entry {
    EmojiButtonState from, to;
    const char* asset;
};
// In this order: the first entry leaving a state gives its resting icon.
constexpr std::array<Entry, 10> kTable{{
    {EmojiButtonState::sticker, EmojiButtonState::keyboard, "assets/lottie/sticker_to_keyboard.json"},
    {EmojiButtonState::smile, EmojiButtonState::keyboard, "assets/lottie/smile_to_keyboard.json"},
    {EmojiButtonState::keyboard, EmojiButtonState::sticker, "assets/lottie/keyboard_to_sticker.json"},
    {EmojiButtonState::keyboard, EmojiButtonState::gif, "assets/lottie/keyboard_to_gif.json"},
    {EmojiButtonState::keyboard, EmojiButtonState::smile, "assets/lottie/keyboard_to_smile.json"},
    {EmojiButtonState::gif, EmojiButtonState::keyboard, "assets/lottie/gif_to_keyboard.json"},
    {EmojiButtonState::gif, EmojiButtonState::smile, "assets/lottie/gif_to_smile.json"},
    {EmojiButtonState::smile, EmojiButtonState::gif, "assets/lottie/smile_to_gif.json"},
    {EmojiButtonState::smile, EmojiButtonState::sticker, "assets/lottie/smile_to_sticker.json"},
    {EmojiButtonState::sticker, EmojiButtonState::smile, "assets/lottie/sticker_to_smile.json"},
}};

}  // namespace

// Linear search; a pair with no entry, such as GIF and sticker, gives none and the change shows
// without animation.
std::optional<QString> emojiButtonTransition(EmojiButtonState from, EmojiButtonState to) {
    for (const auto& e : kTable)
        if (e.from == from && e.to == to) return QString::fromLatin1(e.asset);
    return std::nullopt;
}

QString emojiButtonStill(EmojiButtonState state) {
    for (const auto& e : kTable)
        if (e.from == state) return QString::fromLatin1(e.asset);
    return {};
}

// For keyboard: the still is keyboard_to_sticker, so warming returns keyboard_to_gif and
// keyboard_to_smile.
QStringList warmAssets(EmojiButtonState state) {
    QStringList out;
    const QString still = emojiButtonStill(state);
    for (const auto& e : kTable)
        if (e.from == state && QString::fromLatin1(e.asset) != still) out << QString::fromLatin1(e.asset);
    return out;
}

QByteArray assetBytes(const QString& path) {
    // A failed read is cached as empty too, so a missing asset is not read again on each paint.
    static QHash<QString, QByteArray> loaded;
    if (auto it = loaded.find(path); it != loaded.end()) return *it;
    QFile file(u":/"_s + path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    loaded.insert(path, bytes);
    return bytes;
}

}  // namespace emoji_button_icon

EmojiButtonIcon::EmojiButtonIcon(QWidget* parent) : QWidget(parent) {
    setObjectName(u"emoji-button-icon"_s);
    // Transparent to the mouse, so clicks reach the button underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    play_.setDuration(emoji_button_icon::kPlayMs);
    play_.setStartValue(0.0);
    play_.setEndValue(1.0);
    connect(&play_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&play_, &QVariantAnimation::finished, this, [this] {
        playing_.reset();
        update();
    });
}

void EmojiButtonIcon::setState(EmojiButtonState state) {
    if (state == state_) return;
    // The transition is looked up from the old state before state_ is overwritten.
    const auto change = emoji_button_icon::emojiButtonTransition(state_, state);
    state_ = state;
    // A newer change restarts the timer, so an older one never clears it.
    play_.stop();
    playing_.reset();
    // Plays only where chat motion is allowed; otherwise the icon jumps to the new resting frame.
    if (change && PowerSavingScope::chatMotionOf(this)) {
        playing_ = change;
        play_.start();
    }
    update();
}

void EmojiButtonIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QList<std::pair<QString, bool>> EmojiButtonIcon::layers() const {
    const QString still = emoji_button_icon::emojiButtonStill(state_);
    // While playing, the new state's still stays hidden underneath, so it is already parsed when
    // the animation ends.
    if (playing_) return {{still, false}, {*playing_, true}};
    QList<std::pair<QString, bool>> out{{still, true}};
    if (PowerSavingScope::chatMotionOf(this))
        for (const QString& asset : emoji_button_icon::warmAssets(state_)) out.push_back({asset, false});
    return out;
}

void EmojiButtonIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    // Rounded to device pixels: a side of 29 at ratio 1.5 gives lround(43.5) = 44.
    const QSize px(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
    for (const auto& [asset, visible] : layers()) {
        const QByteArray bytes = emoji_button_icon::assetBytes(asset);
        if (bytes.isEmpty()) continue;  // not loaded: the box stays empty
        // Counted before the visibility check, so hidden layers are parsed too.
        const int frames = lottie_frame::frameCount(bytes, asset);
        if (!visible) continue;  // parsed and kept, drawn fully transparent
        // The 0 to 1 value scales to the last frame: with 60 frames, 0.5 gives int(29.5) = 29.
        // Other layers draw frame 0.
        const int frame = playing_ && asset == *playing_ ? int(play_.currentValue().toDouble() * (frames - 1)) : 0;
        QImage image = lottie_frame::render(bytes, asset, px, frame, color_);
        image.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(0, 0), image);
    }
}
