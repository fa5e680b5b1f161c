/*
 * Checks the composer's emoji button icon. emojiButtonTransition picks the change animation
 * between two states, or none, and emojiButtonStill picks the asset drawn while a state rests.
 * Every change asset must load, have more than one frame and ink its first frame. The
 * EmojiButtonIcon widget keeps a list of layers, each an asset path with a flag; setState plays
 * the change once, then moves the flag to the resting asset. Power saving with chat motion off
 * leaves a single layer and no playback.
 */
#include "features/composer/emoji_button_icon.h"
#include "widgets/lottie_frame.h"
#include "widgets/power_saving_scope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using S = EmojiButtonState;
using namespace emoji_button_icon;

TEST(EmojiButtonIcon, ChangesAndRestingIcons) {
    struct Case {
        S from, to;
        std::optional<QString> asset;
    };
    const Case cases[] = {
        {S::smile, S::keyboard, u"assets/lottie/smile_to_keyboard.json"_s},
        {S::keyboard, S::gif, u"assets/lottie/keyboard_to_gif.json"_s},
        {S::sticker, S::smile, u"assets/lottie/sticker_to_smile.json"_s},
        {S::gif, S::sticker, std::nullopt},
        {S::sticker, S::gif, std::nullopt},
        {S::smile, S::smile, std::nullopt},
    };
    // Changes between gif and sticker, and a state to itself, have no animation.
    for (const auto& c : cases) EXPECT_EQ(emojiButtonTransition(c.from, c.to), c.asset);
    const std::pair<S, QString> stills[] = {
        {S::smile, u"assets/lottie/smile_to_keyboard.json"_s},
        {S::sticker, u"assets/lottie/sticker_to_keyboard.json"_s},
        {S::keyboard, u"assets/lottie/keyboard_to_sticker.json"_s},
        {S::gif, u"assets/lottie/gif_to_keyboard.json"_s},
    };
    // A resting state draws an asset of one of its changes, such as sticker using
    // sticker_to_keyboard.
    for (const auto& [state, asset] : stills) EXPECT_EQ(emojiButtonStill(state), asset);
}

// Walks all sixteen from/to pairs and checks only those that have an asset.
TEST(EmojiButtonIcon, EveryAssetIsAnAnimationOfTheApplication) {
    for (const S from : {S::smile, S::sticker, S::gif, S::keyboard})
        for (const S to : {S::smile, S::sticker, S::gif, S::keyboard})
            if (const auto asset = emojiButtonTransition(from, to)) {
                const QByteArray bytes = assetBytes(*asset);
                ASSERT_FALSE(bytes.isEmpty()) << asset->toStdString();
                EXPECT_GT(lottie_frame::frameCount(bytes, *asset), 1) << asset->toStdString();
                // The first frame draws the from-state's icon: something is inked.
                const QImage first = lottie_frame::render(bytes, *asset, QSize(29, 29), 0, Qt::black);
                int inked = 0;
                for (int y = 0; y < 29; ++y)
                    for (int x = 0; x < 29; ++x) inked += qAlpha(first.pixel(x, y)) > 128;
                EXPECT_GT(inked, 30) << asset->toStdString();
            }
}

TEST(EmojiButtonIcon, PlaysAChangeOnceThenRests) {
    QWidget root;
    EmojiButtonIcon icon(&root);
    // At rest on smile, three layers are built, and only smile_to_keyboard carries the true flag.
    EXPECT_EQ(icon.layers(), (QList<std::pair<QString, bool>>{{u"assets/lottie/smile_to_keyboard.json"_s, true},
                                                              {u"assets/lottie/smile_to_gif.json"_s, false},
                                                              {u"assets/lottie/smile_to_sticker.json"_s, false}}));
    icon.setState(S::keyboard);
    EXPECT_EQ(icon.playing(), u"assets/lottie/smile_to_keyboard.json"_s);
    // During the change, the next resting asset is ready unflagged and the playing change carries
    // the flag.
    EXPECT_EQ(icon.layers(), (QList<std::pair<QString, bool>>{{u"assets/lottie/keyboard_to_sticker.json"_s, false},
                                                              {u"assets/lottie/smile_to_keyboard.json"_s, true}}));
    QElapsedTimer waited;
    waited.start();
    while (icon.playing() && waited.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(icon.playing());
    EXPECT_LT(waited.elapsed(), 1000);
    // Once played, the flag moves to keyboard's resting asset.
    EXPECT_EQ(icon.layers().value(0), std::make_pair(u"assets/lottie/keyboard_to_sticker.json"_s, true));

    icon.setState(S::gif);
    // With no animation for gif to sticker, the switch is immediate and the sticker still takes
    // the flag.
    icon.setState(S::sticker);  // no change animation between GIF and sticker
    EXPECT_FALSE(icon.playing());
    EXPECT_EQ(icon.layers().value(0), std::make_pair(u"assets/lottie/sticker_to_keyboard.json"_s, true));

    PowerSavingScope::of(&root)->setSwitches({true, true, false});  // chat motion off
    // With chat motion off the icon keeps one layer, and a change to keyboard does not play.
    EXPECT_EQ(icon.layers().size(), 1);
    icon.setState(S::keyboard);
    EXPECT_FALSE(icon.playing());
}
