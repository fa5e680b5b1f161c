#pragma once

// The icon of the input's emoji button: what a press would bring (a smiling face, a sticker,
// a GIF sign or a keyboard), drawn from animations in the Lottie format. At rest it shows the
// first frame of an animation that leaves the current state; a change plays its animation
// once, for at most 250 ms. Every layer is tinted with the icon colour.

#include "features/composer/input_rules.h"

#include <QByteArray>
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace emoji_button_icon {

inline constexpr int kSide = 29;
inline constexpr int kPlayMs = 250;

// The animation of a change, or none (between GIF and sticker there is none).
std::optional<QString> emojiButtonTransition(EmojiButtonState from, EmojiButtonState to);
// The animation whose first frame is the resting icon of a state.
QString emojiButtonStill(EmojiButtonState state);
// Every other animation that leaves a state, kept loaded so that a change starts at once.
QStringList warmAssets(EmojiButtonState state);
// The bytes of an asset of the application, read once per path.
QByteArray assetBytes(const QString& path);

}  // namespace emoji_button_icon

class EmojiButtonIcon final : public QWidget {
public:
    explicit EmojiButtonIcon(QWidget* parent = nullptr);

    void setState(EmojiButtonState state);
    void setColor(const QColor& color);
    EmojiButtonState state() const { return state_; }
    // The change being played, or none at rest.
    const std::optional<QString>& playing() const { return playing_; }
    // The layers drawn now: (asset, visible), in painting order.
    QList<std::pair<QString, bool>> layers() const;
    QSize sizeHint() const override { return QSize(emoji_button_icon::kSide, emoji_button_icon::kSide); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    EmojiButtonState state_ = EmojiButtonState::smile;
    QColor color_ = Qt::black;
    std::optional<QString> playing_;
    QVariantAnimation play_;
};
