// Draws a sheet of text styles and colours in each theme from the bundled fonts and
// checks what came out; with RAVLEN_GRAB_DIR set it also keeps the pictures there.

#include "theme/fonts.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// RAVLEN_BUILD_DIR is a preprocessor macro pasted into the path, so the fonts are read from the
// data folder under that directory.
const QString kFonts = QStringLiteral(RAVLEN_BUILD_DIR "/data/fonts");

// A few styles and swatches as a screen would paint them, all taken from the scope.
class LookSheet final : public QWidget {
public:
    LookSheet() { resize(360, 300); }

    // Kept as a method so the paint code and the pixel scan use the same rectangle.
    QRect emojiBox() const { return {200, 240, 60, 48}; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Both lookups go through the widget's theme scope, so the sheet paints with whichever
        // theme the test set on it.
        const RavlenColors& c = RavlenThemeContext::colors(this);
        const RavlenText& t = RavlenThemeContext::textStyles(this);
        QPainter p(this);
        p.fillRect(rect(), c.background);
        p.fillRect(QRect(0, 0, width(), 40), c.chatSelectedFill);
        p.setFont(t.chatName.font());
        p.setPen(c.chatSelectedText);
        p.drawText(QRect(12, 0, width() - 24, 40), Qt::AlignVCenter, u"Anna Petrova"_s);
        // First baseline; each line then moves down by its style's line height plus 6 pixels.
        int y = 64;
        const auto line = [&](const TextStyle& s, const QString& text) {
            p.setFont(s.font());
            // Styles without their own colour fall back to the set's text colour.
            p.setPen(s.color.value_or(c.text));
            p.drawText(QPointF(12, y), text);
            y += int(s.lineHeight()) + 6;
        };
        line(t.chatName, u"Чат проекта"_s);
        line(t.chatPreview, u"See you tomorrow at ten"_s);
        line(t.bubbleText, u"Message text in a bubble"_s);
        line(t.dialogTitle, u"Delete message"_s);
        // Seven swatches sit at x = 12 + i * 26, and the last one ends at 12 + 6 * 26 + 22 = 190.
        // Nothing is drawn to the right of the emoji box.
        for (int i = 0; i < 7; ++i) p.fillRect(QRect(12 + i * 26, 200, 22, 22), c.nameColors[i]);
        p.setFont(t.composerEmoji.font());
        p.drawText(emojiBox(), Qt::AlignCenter, u"\U0001F600"_s);
    }
};

}  // namespace

TEST(BundledFonts, LoadFromTheProgramFolderWithTheEmojiAlias) {
    const QStringList families = fonts::loadAppFonts(kFonts);
    for (const char* family : {"Open Sans", "Roboto", "Noto Color Emoji", "Material Icons"})
        EXPECT_TRUE(families.contains(QString::fromLatin1(family))) << family << " in " << kFonts.toStdString();
    // The emoji alias is checked both as a registered substitute and as the family that a QFont
    // with that name actually resolves to.
    EXPECT_TRUE(QFont::substitutes(u"Telegram Emoji"_s).contains(u"Noto Color Emoji"_s, Qt::CaseInsensitive));
    EXPECT_EQ(QFontInfo(QFont(u"Telegram Emoji"_s)).family(), u"Noto Color Emoji"_s);
    EXPECT_EQ(QFontInfo(theme::darkTheme(true).textStyles.chatName.font()).family(), u"Open Sans"_s);
    EXPECT_EQ(QFontInfo(theme::darkTheme().textStyles.chatName.font()).family(), u"Roboto"_s);
    // A missing folder yields an empty list rather than an error.
    EXPECT_TRUE(fonts::loadAppFonts(u"/nonexistent"_s).isEmpty());
}

TEST(BundledFonts, StylesDrawInBothThemesAndEmojiComeInColour) {
    fonts::loadAppFonts(kFonts);
    const QString keep = qEnvironmentVariable("RAVLEN_GRAB_DIR");
    for (const auto& [name, data] :
         {std::pair{u"light"_s, theme::lightTheme(true)}, std::pair{u"dark"_s, theme::darkTheme(true)}}) {
        LookSheet sheet;
        // The sheet's own scope is what its paint code reads, so the theme is set there before
        // grabbing.
        ThemeScope::of(&sheet)->setTheme(data);
        const QImage image = sheet.grab().toImage();
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            image.save(QDir(keep).filePath(u"look-"_s + name + u".png"_s));
        }
        // (300, 280) lies right of the emoji box (x 200 to 259) and below the swatches, so only
        // background is painted there. (5, 5) is inside the 40-pixel header but left of its text,
        // which starts at x = 12.
        EXPECT_EQ(image.pixelColor(300, 280).rgb(), data.colors.background.rgb()) << name.toStdString();
        EXPECT_EQ(image.pixelColor(5, 5).rgb(), data.colors.chatSelectedFill.rgb()) << name.toStdString();

        // The emoji glyph comes from the colour font through the alias: some pixel has hue.
        bool coloured = false;
        const QRect box = sheet.emojiBox();
        for (int y = box.top(); y <= box.bottom() && !coloured; ++y)
            for (int x = box.left(); x <= box.right() && !coloured; ++x) {
                const QColor px = image.pixelColor(x, y);
                // A pixel counts as coloured when it is both saturated and bright and differs from
                // the background; grey pixels of a monochrome glyph have no saturation and fail.
                coloured = px.hsvSaturation() > 120 && px.value() > 120 && px.rgb() != data.colors.background.rgb();
            }
        EXPECT_TRUE(coloured) << name.toStdString();
    }
}
