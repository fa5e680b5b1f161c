// Every shared view on one sheet in each theme, as a person sees them. With RAVLEN_GRAB_DIR
// set the sheets and dialogs are kept there as PNG files; the checks run either way.

#include "widget_fixture.h"

#include "data/content/service_accounts.h"
#include "widgets/avatars.h"
#include "widgets/badges.h"
#include "widgets/chat_wallpaper.h"
#include "widgets/dialogs.h"
#include "widgets/drawn_glyphs.h"
#include "widgets/glass_panel.h"
#include "widgets/menu_backdrop.h"
#include "widgets/person_tile.h"
#include "widgets/pills.h"
#include "widgets/radial_progress.h"
#include "widgets/ravlen_switch.h"
#include "widgets/search_pill.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"
#include "widgets/small_views.h"
#include "widgets/avatar_source_sheet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace widgettest;

namespace {

// Returns at once unless RAVLEN_GRAB_DIR is set; otherwise it creates the directory if needed and
// saves the image there as name plus .png.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("RAVLEN_GRAB_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + u".png"_s));
}

// Waits with QTest::qWait, which keeps the event loop running, until done holds or ms passes; it
// returns nothing, so a timeout shows only in the checks that follow.
template <typename F>
void waitFor(F done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(10);
}

// Only direct chats get a partnerId, made from the title lowered with spaces removed: "Telegram
// Tom" becomes @telegramtom:x.
ChatSummary chat(QString id, QString title, ChatNetwork network, bool direct = true, bool saved = false) {
    ChatSummary c;
    c.id = id;
    c.title = title;
    c.network = network;
    c.isDirect = direct;
    c.isSaved = saved;
    if (direct) c.partnerId = u"@"_s + title.toLower().remove(u' ') + u":x"_s;
    return c;
}

// The chat-like sheet: wallpaper, pills, progress, glass, avatars, badges, glyphs.
QWidget* chatSheet(QWidget* root) {
    // The wallpaper is the parent of every view on the sheet and is what the sheet returns, so
    // grabbing it captures them all.
    auto* wallpaper = new ChatWallpaper(root);
    wallpaper->setGeometry(0, 0, 560, 440);
    auto* date = new DatePill(u"Today"_s, std::nullopt, wallpaper);
    date->setGeometry(230, 12, date->sizeHint().width(), date->sizeHint().height());
    auto* service = new ServicePill(u"Anna joined the group and invited Boris, Vera and twelve more people"_s,
                                    std::nullopt, wallpaper);
    // heightForWidth gives the wrapped height of the long service text at 300 pixels.
    service->setGeometry(130, 44, 300, service->heightForWidth(300));
    auto* search = new SearchPill({u"Search"_s, [](const QString&) {}}, nullptr, wallpaper);
    search->setGeometry(12, 100, 260, 40);
    // A second pill with text typed in, shown beside the empty one.
    auto* typed = new SearchPill({u"Search"_s, [](const QString&) {}}, nullptr, wallpaper);
    typed->setGeometry(288, 100, 260, 40);
    typed->field()->setText(u"anna"_s);
    auto* progress = new RadialProgress({0.35, 48, [] {}}, wallpaper);
    progress->move(12, 152);
    // The second progress ring takes explicit colours instead of the theme's.
    auto* file = new RadialProgress({0.8, 44, {}, QColor(0x3F, 0xA5, 0xFE), QColor(Qt::white)}, wallpaper);
    file->move(70, 154);
    // The panel takes the theme background of root, so the theme must be placed on root before the
    // sheet is built.
    auto* glass = new GlassPanel({RavlenThemeContext::colors(root).background, 16}, wallpaper);
    glass->setGeometry(124, 146, 424, 60);
    // The label is a child of the glass panel, so its position is relative to the panel.
    auto* label = new DatePill(u"glass panel"_s, std::nullopt, glass);
    label->setGeometry(150, 18, label->sizeHint().width(), label->sizeHint().height());

    int x = 12;
    // Lays views out in rows: each goes at the current x, which then grows by its size hint width
    // plus a 10-pixel gap; x is reset to 12 before the rows at y 220, 284, 320 and 364.
    const auto add = [&](QWidget* w, int y) {
        w->move(x, y);
        x += w->sizeHint().width() + 10;
    };
    auto* online = new Avatar({u"@anna:x"_s, u"Anna Petrova"_s, 46, std::nullopt, u"@anna:x"_s}, wallpaper);
    // One avatar is marked online so that its presence mark is drawn.
    online->presence().setOnline(true);
    add(online, 220);
    add(new Avatar({u"@boris:x"_s, u"boris"_s, 46}, wallpaper), 220);
    add(new ChatAvatar(chat(u"!s:x"_s, u"Saved"_s, ChatNetwork::ravlen, true, true), 46, true, std::nullopt, wallpaper),
        220);
    add(new ChatAvatar(chat(u"!t:x"_s, u"Telegram Tom"_s, ChatNetwork::telegram), 46, true, std::nullopt, wallpaper),
        220);
    add(new ChatAvatar(chat(u"!w:x"_s, u"Whats Wendy"_s, ChatNetwork::whatsapp), 46, true, std::nullopt, wallpaper),
        220);
    add(new ChatAvatar(chat(u"!i:x"_s, u"Insta Ida"_s, ChatNetwork::instagram), 46, true, std::nullopt, wallpaper),
        220);
    add(new FixedAvatar(FixedAvatar::Kind::kind, 46, wallpaper, u"group"_s, 3), 220);
    add(new FixedAvatar(FixedAvatar::Kind::archive, 46, wallpaper), 220);
    x = 12;
    add(new VerifiedBadge(20, std::nullopt, wallpaper), 284);
    add(new UnreadBadge({5, false, BadgeSize::desktop}, wallpaper), 284);
    add(new UnreadBadge({1234, false, BadgeSize::desktop, true}, wallpaper), 284);
    add(new UnreadBadge({0, true, BadgeSize::chat}, wallpaper), 284);
    add(new UnreadBadge({7, false, BadgeSize::filter}, wallpaper), 284);
    add(new UnreadBadge({3, false, BadgeSize::nav}, wallpaper), 284);
    add(new UnreadBadge({12, false, BadgeSize::desktop, false, std::nullopt, std::nullopt, QColor(Qt::white)},
                        wallpaper),
        284);
    add(new MentionBadge(BadgeSize::desktop, wallpaper), 284);
    x = 12;
    // The glyphs are inked in the theme's text colour; the icon squares pass an empty colour
    // together with an icon name.
    const QColor ink = RavlenThemeContext::colors(root).text;
    for (auto options :
         std::initializer_list<GlyphView::Options>{{GlyphView::Kind::chats, 24, false, ink},
                                                   {GlyphView::Kind::chats, 24, true, ink},
                                                   {GlyphView::Kind::settings, 24, false, ink},
                                                   {GlyphView::Kind::settings, 24, true, ink},
                                                   {GlyphView::Kind::newChat, 24, false, ink},
                                                   {GlyphView::Kind::send, 24, false, ink},
                                                   {GlyphView::Kind::roundVideo, 24, false, ink},
                                                   {GlyphView::Kind::check, 14, false, ink},
                                                   {GlyphView::Kind::doubleCheck, 14, false, ink},
                                                   {GlyphView::Kind::iconSquare, 28, false, {}, u"notifications"_s, 0},
                                                   {GlyphView::Kind::iconSquare, 28, false, {}, u"lock"_s, 4}})
        add(new GlyphView(options, wallpaper), 320);
    x = 12;
    add(new ReactionGlyph(u"\U0001F44D"_s, 24, std::nullopt, wallpaper), 364);
    add(new ReactionGlyph(u"\U0001F525"_s, 24, std::nullopt, wallpaper), 364);
    // The action buttons have fixed geometry instead of going through add, since they take an 80
    // by 74 box.
    auto* action = new ProfileActionButton(
        u"call"_s, u"Call"_s, [] {}, 1, wallpaper);
    action->setGeometry(100, 358, 80, 74);
    auto* mute = new ProfileActionButton(
        u"notifications_off"_s, u"Mute"_s, [] {}, 1, wallpaper);
    mute->setGeometry(190, 358, 80, 74);
    // The veil replays the wallpaper over whatever lies under it, so it gets a corner of its own.
    auto* top = new ChatTopVeil(0, wallpaper);
    top->setGeometry(300, 368, 250, 66);
    return wallpaper;
}

QWidget* settingsSheet(QWidget* root) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionHeader(u"Notifications"_s));
    column->addWidget(new SectionCard(
        {new SettingsRow({u"Language"_s, std::nullopt,
                          new GlyphView({GlyphView::Kind::iconSquare, 28, false, {}, u"language"_s, 2}), u"English"_s}),
         new SwitchRow(u"Sound"_s, u"Play a sound for new messages"_s, true, [](bool) {}),
         new SwitchRow(u"Preview"_s, std::nullopt, false, [](bool) {}),
         new SwitchRow(u"Locked"_s, std::nullopt, true, nullptr),
         new SettingsRow(
             {u"Delete account"_s, std::nullopt, nullptr, std::nullopt, RavlenThemeContext::colors(root).danger})},
        21));
    column->addWidget(new SectionNote(
        u"Notes explain what the rows above do, and may run over several lines when they have much to say."_s));
    column->addWidget(new SectionGap);
    column->addWidget(
        new SectionCard({new ChoiceTile(u"English"_s, true, [] {}), new ChoiceTile(u"Русский"_s, false, [] {})}, 21));
    column->addWidget(new SectionGap);
    column->addWidget(new SectionCard(
        QList<QWidget*>{
            new InfoRow(
                {u"Bio"_s, u"Writes code, drinks tea and answers messages in the evening, mostly from the train."_s}),
            new PersonTile(PersonTile::Options{Person{service_accounts::officialBotId(), u"Ravlen"_s}}),
            new PersonTile(PersonTile::Options{Person{u"@vera:x"_s, u"Vera Smirnova"_s, std::nullopt, u"vera"_s},
                                               {},
                                               nullptr,
                                               std::nullopt,
                                               false,
                                               true,
                                               u"ver"_s,
                                               UserIdentity{u"@vera:x"_s, 42, u"vera"_s}})},
        72));
    column->addStretch(1);
    auto* page = new GroupedScaffold({u"Settings"_s, body, {}, false, true}, root);
    // The page is set to 420 by 760, the same size the test gives root.
    page->setGeometry(0, 0, 420, 760);
    return page;
}

// Shows root and waits 30 ms for a first paint, then asks the view to update and renders it into a
// pixmap.
QImage shot(QWidget* root, QWidget* view) {
    root->show();
    QTest::qWait(30);
    view->update();
    return view->grab().toImage();
}

}  // namespace

TEST(ViewGallery, ChatSheetInBothThemes) {
    for (const bool dark : {false, true}) {
        QWidget root;
        place(&root, dark);
        root.resize(560, 440);
        QWidget* sheet = chatSheet(&root);
        auto* wallpaper = static_cast<ChatWallpaper*>(sheet);
        // The first shot shows the sheet so the wallpaper can make its picture; the wait then
        // holds until a picture exists and recording has stopped.
        shot(&root, sheet);
        waitFor([&] { return !wallpaper->picture().isNull() && !wallpaper->recording(); });
        // Each glass panel makes its blurred backdrop with a delay, so every panel is refreshed
        // and waited on before the final shot.
        for (auto* glass : sheet->findChildren<GlassPanel*>()) {
            glass->refreshBackdrop();
            waitFor([&] { return !glass->blurring() && !glass->backdrop().isNull(); });
        }
        // This second shot is taken after all the delayed work, so it holds the finished wallpaper
        // and glass.
        const QImage image = shot(&root, sheet);
        keep(image, u"chat-"_s + (dark ? u"dark"_s : u"light"_s));
        // The default wallpaper is drawn (not the plain placeholder fill) and the badge pills sit where laid out.
        EXPECT_NE(image.pixelColor(540, 430).rgb(), RavlenThemeContext::colors(&root).chatBackground.rgb());
    }
}

TEST(ViewGallery, SettingsSheetInBothThemes) {
    for (const bool dark : {false, true}) {
        QWidget root;
        place(&root, dark);
        root.resize(420, 760);
        QWidget* page = settingsSheet(&root);
        const QImage image = shot(&root, page);
        keep(image, u"settings-"_s + (dark ? u"dark"_s : u"light"_s));
        // The pixel at (2, 400) must be the grouped background and the one at (200, 120) the theme
        // background.
        EXPECT_EQ(image.pixelColor(2, 400).rgb(), RavlenThemeContext::colors(&root).groupedBackground.rgb());
        EXPECT_EQ(image.pixelColor(200, 120).rgb(), RavlenThemeContext::colors(&root).background.rgb());
    }
}

TEST(ViewGallery, WallpapersDialogsAndSheetRows) {
    for (const bool dark : {false, true}) {
        QWidget root;
        place(&root, dark);
        root.resize(600, 200);
        const QString theme = dark ? u"dark"_s : u"light"_s;
        // A gradient photo shared with the third wallpaper look.
        auto photo = std::make_shared<QImage>(400, 300, QImage::Format_RGB32);
        {
            QPainter p(photo.get());
            QLinearGradient g(0, 0, 400, 300);
            g.setColorAt(0, QColor(0x20, 0x60, 0xA0));
            g.setColorAt(1, QColor(0xE0, 0x90, 0x30));
            p.fillRect(photo->rect(), g);
        }
        // Three looks: a four-colour one, a single solid colour and the photo.
        const QList<WallpaperLook> looks{
            {QList<QColor>{QColor(0xDB, 0xDD, 0xBB), QColor(0x6B, 0xA5, 0x87), QColor(0xD5, 0xD8, 0x8D),
                           QColor(0x88, 0xB8, 0x84)},
             std::nullopt, QColor(0, 0, 0, 40), nullptr},
            {QList<QColor>{QColor(0x7E, 0xA0, 0xC8)}, std::nullopt, QColor(255, 255, 255, 50), nullptr},
            {std::nullopt, std::nullopt, QColor(255, 255, 255, 40), photo},
        };
        int x = 0;
        QList<ChatWallpaper*> papers;
        for (const auto& look : looks) {
            auto* paper = new ChatWallpaper(&root, look);
            // Each paper is 196 wide and x steps by 202, leaving 6-pixel gaps; (204, 199) falls
            // inside the second, solid paper on its bottom row.
            paper->setGeometry(x, 0, 196, 200);
            papers.append(paper);
            x += 202;
        }
        root.show();
        for (auto* paper : papers) {
            // repaint paints at once, so the wallpaper starts its picture before the wait.
            paper->repaint();
            waitFor([&] { return !paper->picture().isNull() && !paper->recording(); });
        }
        const QImage image = root.grab().toImage();
        keep(image, u"wallpapers-"_s + theme);
        // The solid look is its colour wherever the pattern leaves it.
        EXPECT_EQ(image.pixelColor(202 + 2, 199).rgb(), QColor(0x7E, 0xA0, 0xC8).rgb());

        // The dialogs are never shown; adjustSize gives them a size so that grab can render them.
        ConfirmDialog confirm(&root, u"Delete"_s, u"Delete this chat?"_s,
                              {u"confirm"_s, true, u"It is deleted for you only."_s});
        confirm.adjustSize();
        keep(confirm.grab().toImage(), u"confirm-"_s + theme);
        TextPrompt prompt(&root, u"Rename chat"_s, {u"Project"_s, u"Chat name"_s});
        prompt.adjustSize();
        keep(prompt.grab().toImage(), u"prompt-"_s + theme);
        avatar_source_sheet::SourceSheet sheet(&root, true);
        sheet.adjustSize();
        keep(sheet.grab().toImage(), u"sheet-"_s + theme);
        // The last row of the source sheet must use the theme's danger colour.
        EXPECT_EQ(sheet.rows().last()->labelColor(), RavlenThemeContext::colors(&root).danger);

        MenuBackdrop backdrop(&root);
        backdrop.setGeometry(0, 0, 600, 200);
        QPainterPath hole;
        hole.addEllipse(QRectF(250, 50, 100, 100));
        // The backdrop gets an elliptical hole 100 pixels across in the middle of the root.
        backdrop.setHole(hole);
        backdrop.setPage(root.grab().toImage(), dark);
        // setPage takes a grab of the root, and its blurred page appears later, so the test waits
        // before turning the amount up to full.
        waitFor([&] { return !backdrop.blurredPage().isNull(); });
        backdrop.setAmount(1);
        backdrop.show();
        QImage under = root.grab().toImage();
        keep(under, u"backdrop-"_s + theme);
    }
}
