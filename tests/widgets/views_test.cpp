// The views' behaviour offscreen: what a rule decides is checked in the pixels or the
// geometry it produces, and the asynchronous flows run against small controlled sources.

#include "widget_fixture.h"

#include "data/content/service_accounts.h"
#include "data/model/bridges.h"
#include "data/model/chat_error.h"
#include "platform/async/promise.h"
#include "tests/support/run_task.h"
#include "widgets/avatar_source_sheet.h"
#include "widgets/avatars.h"
#include "widgets/badges.h"
#include "widgets/chat_wallpaper.h"
#include "widgets/dialogs.h"
#include "widgets/drawn_glyphs.h"
#include "widgets/glass_panel.h"
#include "widgets/long_press.h"
#include "widgets/person_tile.h"
#include "widgets/pills.h"
#include "widgets/popup_menu.h"
#include "widgets/power_saving_scope.h"
#include "widgets/radial_progress.h"
#include "widgets/ravlen_switch.h"
#include "widgets/search_pill.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"
#include "widgets/small_views.h"
#include "widgets/text_layout.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QDir>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;
using namespace widgettest;

namespace {

// Runs the event loop until `done` holds or the limit passes.
template <typename F>
bool waitFor(F done, int ms = 5000) {
    // Each iteration spins the event loop for 10 ms, so timers, queued slots and coroutines resume
    // while the test waits.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(10);
    // The condition is read once more, so a condition that turned true during the last wait still
    // counts as success.
    return done();
}

// Encodes a solid-colour image as PNG bytes, to serve as picture data from the fake sources. The
// default size is 8 × 8.
QByteArray png(const QColor& color, QSize size = {8, 8}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture source whose loads wait until the test answers them.
struct HeldSource {
    // One promise per picture reference. map::operator[] creates a pending entry on first use, so
    // the loader and the test's resolve can reach a reference in either order.
    std::map<QString, async::Promise<std::optional<QByteArray>>> held;
    // The cache is shared with every source from source(), so tests can check what a load stored.
    std::shared_ptr<ByteCache> cache = std::make_shared<ByteCache>(byte_cache::kAvatarBudget);

    // The loader captures this, so the HeldSource must outlive every Avatar that uses its sources.
    PictureSource source() {
        return {cache, [this](QString ref) -> QCoro::Task<std::optional<QByteArray>> {
                    // The load waits on the promise for its reference and completes only when the
                    // test resolves it.
                    auto promise = held[ref];
                    std::optional<QByteArray> bytes = co_await promise;
                    co_return bytes;
                }};
    }
};

}  // namespace

TEST(AvatarView, AResultForAnEarlierPictureIsCachedButNeverShown) {
    QWidget root;
    place(&root);
    HeldSource held;
    // The avatar starts loading "old" at construction. setPicture switches it to "new" before
    // "old" answers.
    auto* avatar = new Avatar({u"@a:x"_s, u"Ann"_s, 46, u"mxc://x/old"_s}, &root, held.source());
    avatar->setPicture(u"mxc://x/new"_s);
    held.held[u"mxc://x/old"_s].resolve(png(Qt::red));
    // Gives the resumed load time to finish and to reach the cache.
    QTest::qWait(50);
    EXPECT_FALSE(avatar->showsPicture());
    EXPECT_TRUE(held.cache->get(u"mxc://x/old"_s));  // cached all the same
    held.held[u"mxc://x/new"_s].resolve(png(Qt::blue));
    ASSERT_TRUE(waitFor([&] { return avatar->showsPicture(); }));
    // The shown frame comes from the blue "new" picture, not from the red one answered first.
    EXPECT_EQ(QColor(avatar->picture().frame().pixel(2, 2)), QColor(Qt::blue));
    // A cache hit needs no load at all.
    auto* again = new Avatar({u"@a:x"_s, u"Ann"_s, 46, u"mxc://x/old"_s}, &root, held.source());
    // Bytes are there right after construction, although no promise for this load was resolved.
    EXPECT_TRUE(again->picture().bytes());
}

TEST(AvatarView, AFailedOrBrokenPictureLeavesThePlaceholder) {
    QWidget root;
    place(&root);
    // The loader of failing throws a network ChatException. counted shares its cache.
    PictureSource failing{std::make_shared<ByteCache>(1024), [](QString) -> QCoro::Task<std::optional<QByteArray>> {
                              throw ChatException(ChatError::network);
                          }};
    // What PictureSource::of makes of a ChatException: no picture.
    PictureSource counted{failing.cache, [](QString) -> QCoro::Task<std::optional<QByteArray>> {
                              // These bytes are not a decodable image.
                              co_return QByteArray("not a picture");
                          }};
    auto* broken = new Avatar({u"a"_s, u"x"_s, 40, u"mxc://x/b"_s}, &root, counted);
    QTest::qWait(100);
    // The bytes are kept, yet showsPicture is false, so the placeholder is drawn instead.
    EXPECT_TRUE(broken->picture().bytes());
    EXPECT_FALSE(broken->showsPicture());
    root.resize(100, 60);
    const QImage image = broken->grab().toImage();
    // The placeholder of index 6 ("a") fills the circle.
    const auto& gradient = RavlenThemeContext::colors(&root).avatarGradients[6].colors;
    const QColor inside = image.pixelColor(8, 20);  // left of the initials, inside the circle
    // The accepted hue band spans the gradient's end hues with 8 degrees of slack on each side.
    const int low = std::min(gradient.front().hue(), gradient.back().hue());
    const int high = std::max(gradient.front().hue(), gradient.back().hue());
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_GE(inside.hue(), low - 8);
    EXPECT_LE(inside.hue(), high + 8);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);  // outside the circle
}

TEST(AvatarView, TheDesktopOnlineDotSitsAtTheAvatarsBottomEnd) {
    QWidget root;
    place(&root);
    // The fifth field is the user id used for presence. Without it no dot could be tied to a user.
    auto* avatar = new Avatar({u"@a:x"_s, u"Ann"_s, 46, std::nullopt, u"@a:x"_s}, &root);
    avatar->presence().setOnline(true);
    EXPECT_EQ(avatar->width(), 47);  // one pixel of overhang for the dot
    const QImage image = avatar->grab().toImage();
    // The dot is 12 × 12 at (35, 33): its centre in the fixed green, its rim in the background.
    EXPECT_EQ(image.pixelColor(41, 39).rgb(), QColor::fromRgba(0xFF4DC920).rgb());
    EXPECT_EQ(image.pixelColor(46, 39).rgb(), RavlenThemeContext::colors(&root).background.rgb());
    avatar->presence().setOnline(false);
    // Once offline, the centre pixel no longer shows the dot's green.
    EXPECT_NE(avatar->grab().toImage().pixelColor(41, 39).rgb(), QColor::fromRgba(0xFF4DC920).rgb());
}

TEST(ChatAvatarRules, WhatEachChatShows) {
    ChatSummary direct;
    direct.id = u"!d:x"_s;
    direct.title = u"Ann"_s;
    direct.isDirect = true;
    direct.partnerId = u"@ann:x"_s;
    ChatSummary bridged = direct;
    bridged.network = ChatNetwork::telegram;
    ChatSummary saved = direct;
    saved.isSaved = true;
    ChatSummary bot = direct;
    bot.partnerId = service_accounts::officialBotId();
    ChatSummary group;
    group.id = u"!g:x"_s;
    group.title = u"Team"_s;
    struct Case {
        const char* what;
        ChatSummary chat;
        chat_avatar::Face face;
        bool dot;
        bool badge;
        QString id;
    };
    // A direct chat shows the partner's avatar with a dot. Setting a network turns the dot into a
    // badge. A saved chat gets its own face and an empty id. The official bot keeps the avatar but
    // gets no dot. A group uses its room id.
    const Case cases[] = {
        {"direct", direct, chat_avatar::Face::avatar, true, false, u"@ann:x"_s},
        {"bridged direct", bridged, chat_avatar::Face::avatar, false, true, u"@ann:x"_s},  // never a dot
        {"saved", saved, chat_avatar::Face::saved, false, false, QString()},
        {"service bot", bot, chat_avatar::Face::avatar, false, false, service_accounts::officialBotId()},
        {"group", group, chat_avatar::Face::avatar, false, false, u"!g:x"_s},
    };
    for (const auto& c : cases) {
        // Every case passes true as the second argument. The last check shows that false drops the
        // dot even for a plain direct chat.
        const auto d = chat_avatar::decide(c.chat, true);
        EXPECT_EQ(d.face, c.face) << c.what;
        EXPECT_EQ(d.dotUserId.has_value(), c.dot) << c.what;
        EXPECT_EQ(d.networkBadge, c.badge) << c.what;
        EXPECT_EQ(d.id, c.id) << c.what;
    }
    EXPECT_FALSE(chat_avatar::decide(direct, false).dotUserId);
}

TEST(VerifiedBadgeRules, WhoWearsItAndWhatItSays) {
    ChatSummary bot;
    bot.isDirect = true;
    bot.partnerId = service_accounts::officialBotId();
    ChatSummary group;
    ChatSummary saved = bot;
    saved.partnerId = u"@me:x"_s;
    saved.isSaved = true;
    ChatSummary person = saved;
    person.isSaved = false;
    // The official bot wears the badge even with an empty id set. A person wears it only because
    // the partner's id is in the set. A group and a saved chat do not wear it, even when the id is
    // listed.
    EXPECT_TRUE(verified_badge::chatWearsVerifiedBadge(bot, {}));
    EXPECT_FALSE(verified_badge::chatWearsVerifiedBadge(group, {u"@me:x"_s}));
    EXPECT_FALSE(verified_badge::chatWearsVerifiedBadge(saved, {u"@me:x"_s}));
    EXPECT_TRUE(verified_badge::chatWearsVerifiedBadge(person, {u"@me:x"_s}));
    EXPECT_FALSE(verified_badge::wearsVerifiedBadge(std::nullopt, {}));
    // With no id, the English label is the generic one.
    EXPECT_EQ(verified_badge::verifiedBadgeLabel(UiLanguage::english, std::nullopt), u"Verified account"_s);
    EXPECT_EQ(verified_badge::verifiedBadgeLabel(UiLanguage::russian, service_accounts::agentId()),
              u"Официальный аккаунт"_s);
    EXPECT_EQ(telegram_badge::label(UiLanguage::russian, ChatNetwork::telegram), u"Чат Telegram"_s);
    EXPECT_TRUE(telegram_badge::label(UiLanguage::english, ChatNetwork::whatsapp).endsWith(u" chat"_s));
}

TEST(NetworkBadgeView, CarriesItsKeyAndSitsOnTheCircle) {
    QWidget root;
    place(&root);
    // The object name is derived from the network, which lets tests and lookups find the badge.
    TelegramBadge whatsapp(ChatNetwork::whatsapp, 16, std::nullopt, &root);
    EXPECT_EQ(whatsapp.objectName(), u"whatsapp-badge"_s);
    ChatSummary chat;
    chat.id = u"!t:x"_s;
    chat.title = u"Telegram chat"_s;
    chat.network = ChatNetwork::telegram;
    ChatAvatar avatar(chat, 46, true, std::nullopt, &root);
    // The badge's centre lies on the avatar's circle at 45 degrees.
    const QPointF centre = avatar.badgeBox().center();
    // The badge centre lies exactly 23 px, the radius of a 46 px avatar, from the avatar centre
    // (23, 23).
    EXPECT_NEAR(std::hypot(centre.x() - 23, centre.y() - 23), 23, 1e-9);
    const QImage image = avatar.grab().toImage();
    // The sample is taken 5 px left of the badge centre, inside the badge fill.
    EXPECT_EQ(image.pixelColor(centre.toPoint() + QPoint(-5, 0)).rgb(),
              RavlenThemeContext::colors(&root).telegramBadgeFill.rgb());
}

TEST(UnreadBadgeView, FillAndBoundsBySizeAndMute) {
    QWidget root;
    place(&root);
    const RavlenColors& c = RavlenThemeContext::colors(&root);
    struct Case {
        UnreadBadge::Options options;
        QColor fill;
    };
    // Muting turns chat and desktop badges to the muted fill. Filter and nav badges keep their own
    // colours. An explicit colour overrides both size and mute.
    const Case cases[] = {
        {{3, false, BadgeSize::desktop, false}, c.mentionBadgeFill},
        {{3, false, BadgeSize::desktop, true}, c.mutedBadgeFill},
        {{3, false, BadgeSize::chat, true}, c.mutedBadgeFill},
        {{3, false, BadgeSize::filter, true}, c.filterTabSelectedText},  // muting changes only chat and desktop
        {{3, false, BadgeSize::nav, true}, c.accent},
        {{3, false, BadgeSize::desktop, true, QColor(Qt::red)}, QColor(Qt::red)},
    };
    for (const auto& k : cases) {
        UnreadBadge badge(k.options, &root);
        EXPECT_EQ(badge.fill(), k.fill);
        const QImage image = badge.grab().toImage();
        // The sample sits 2 px from the left edge at mid-height, inside the badge's rounded fill.
        EXPECT_EQ(image.pixelColor(2, image.height() / 2).rgb(), k.fill.rgb());
    }
    // A zero count with the second flag unset draws nothing and takes no space.
    UnreadBadge empty({0, false}, &root);
    EXPECT_EQ(empty.size(), QSize(0, 0));
    UnreadBadge marked({0, true, BadgeSize::desktop}, &root);
    // A zero count with the second flag set still gets a 19 × 19 desktop badge.
    EXPECT_EQ(marked.size(), QSize(19, 19));
    // Four digits widen the badge past 30 px, while its height stays 19.
    UnreadBadge many({1234, false, BadgeSize::desktop}, &root);
    EXPECT_GT(many.width(), 30);  // all four digits
    EXPECT_EQ(many.height(), 19);
}

TEST(PillViews, DatePillHeightAndServicePillWidthInAParent) {
    QWidget root;
    place(&root);
    root.resize(400, 300);
    DatePill date(u"Today"_s, std::nullopt, &root);
    EXPECT_EQ(date.sizeHint().height(), 23);
    // The text is repeated four times so it cannot fit on one line in the 400 px root.
    ServicePill line(QString(u"A long service line about who joined and left the group "_s).repeated(4), std::nullopt,
                     &root);
    // The width is capped at 340, so the pill wraps instead of widening.
    EXPECT_LE(line.sizeHint().width(), 340);
    EXPECT_GT(line.sizeHint().height(), 30);  // it wraps instead
}

TEST(GlyphViews, TickBoxesAndTheClearedPlus) {
    QWidget root;
    place(&root);
    GlyphView check({GlyphView::Kind::check, 14}, &root);
    GlyphView both({GlyphView::Kind::doubleCheck, 14}, &root);
    EXPECT_EQ(check.size(), QSize(14, 12));
    // A 19.5 px glyph gets a 20 px view.
    EXPECT_EQ(both.size(), QSize(20, 12));  // 19.5 wide
    // The plus of the new-chat bubble is cut out: the background shows through at its centre.
    GlyphView plus({GlyphView::Kind::newChat, 24, false, Qt::black}, &root);
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    plus.render(&image);
    // The centre shows the white background through the cut-out plus. A point 7 px above it is on
    // the black fill.
    EXPECT_EQ(image.pixelColor(12, 12).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixelColor(12, 5).rgb(), QColor(Qt::black).rgb());
    // The icon square's inner edge draws only in the dark theme.
    EXPECT_EQ(theme::lightTheme(true).colors.iconSquareEdge.alpha(), 0);
    EXPECT_GT(theme::darkTheme(true).colors.iconSquareEdge.alpha(), 0);
}

TEST(SettingsBlocks, RowHeightsDividersAndTheDisabledSwitchRow) {
    QWidget root;
    place(&root);
    root.resize(400, 600);
    SettingsRow plain({u"Notifications"_s}, &root);
    SettingsRow sub({u"Language"_s, u"English"_s}, &root);
    // The requested height of 10 is ignored. A plain row is 50 tall, and a row with a value is 60.
    plain.resize(400, 10);
    sub.resize(400, 10);
    EXPECT_EQ(plain.height(), 50);
    EXPECT_EQ(sub.height(), 60);
    InfoRow info(
        {u"Bio"_s, QString(u"A long line about me that goes on "_s).repeated(8), nullptr, nullptr, {}, {}, 1, 6});
    info.setParent(&root);
    EXPECT_GT(info.heightForWidth(300), 60);  // grows to its six lines
    InfoRow shortInfo({u"Bio"_s, u""_s});
    shortInfo.setParent(&root);
    EXPECT_EQ(shortInfo.heightForWidth(300), 60);  // an empty subtitle still asks for 60

    // The rows are built without a parent and handed to the SectionCard. Each card is freed by its
    // unique_ptr when its statement ends.
    const auto card = [&](int rows, std::optional<double> indent) {
        QList<QWidget*> list;
        for (int i = 0; i < rows; ++i) list.append(new SettingsRow({u"Row"_s}));
        return std::make_unique<SectionCard>(list, indent, &root);
    };
    // With an indent, a card gets rows - 1 dividers: none for one row, two for three. With no
    // indent it gets none.
    EXPECT_EQ(card(1, 21)->dividers().size(), 0);
    EXPECT_EQ(card(3, 21)->dividers().size(), 2);  // never under the last
    EXPECT_EQ(card(3, std::nullopt)->dividers().size(), 0);

    int changes = 0;
    SwitchRow on(
        u"Sound"_s, std::nullopt, true, [&](bool) { ++changes; }, nullptr, &root);
    on.resize(400, 50);
    QTest::mouseClick(&on, Qt::LeftButton, {}, QPoint(380, 25));  // on the switch: through the row, once
    EXPECT_EQ(changes, 1);
    // With no callback, the row is drawn at 0.38 opacity, and a click does not enable its switch.
    SwitchRow off(u"Sound"_s, std::nullopt, true, nullptr, nullptr, &root);
    EXPECT_DOUBLE_EQ(off.drawnOpacity(), 0.38);
    QTest::mouseClick(&off, Qt::LeftButton, {}, QPoint(20, 25));
    EXPECT_FALSE(off.toggle()->isEnabled());

    ChoiceTile chosen(u"English"_s, true, {}, u"chosen"_s, &root);
    ChoiceTile other(u"Русский"_s, false, {}, u"chosen"_s, &root);
    // The chosen tile contains a child named by the given object name. The other tile has no
    // trailing widget.
    EXPECT_TRUE(chosen.findChild<QWidget*>(u"chosen"_s));
    EXPECT_FALSE(other.trailing());
}

TEST(SwitchMotion, FlippingTwiceEndsInTheLastPositionWithoutAJump) {
    QWidget root;
    place(&root);
    RavlenSwitch toggle(
        false, [](bool) {}, &root);
    // Setting the value the switch already holds starts no animation.
    toggle.setValue(false);
    EXPECT_FALSE(toggle.animating());  // the same value starts nothing
    toggle.setValue(true);
    // After 80 ms the animation is part way, so the controller value lies strictly between the two
    // ends.
    QTest::qWait(80);
    const double mid = toggle.controllerValue();
    EXPECT_GT(mid, 0);
    toggle.setValue(false);
    // Reversing mid-way continues from the current value, with no jump to an end.
    EXPECT_NEAR(toggle.controllerValue(), mid, 0.1);  // goes on from where it is
    ASSERT_TRUE(waitFor([&] { return !toggle.animating(); }, 1000));
    EXPECT_DOUBLE_EQ(toggle.controllerValue(), 0);
    // For a 37 px switch, the knob travels 17 px between values 0 and 1.
    EXPECT_NEAR(switch_paint::knobX(37, 1) - switch_paint::knobX(37, 0), 17, 1e-12);
}

TEST(SearchPillView, TheClearButtonFollowsTheTextAndOneFieldIsHeard) {
    QWidget root;
    place(&root);
    QStringList heard;
    SearchPill pill({u"Search"_s, [&](const QString& t) { heard.append(t); }, false, u"clear"_s}, nullptr, &root);
    pill.resize(300, 40);
    root.show();
    EXPECT_FALSE(pill.clearShown());
    QTest::keyClicks(pill.field(), u"a"_s);
    // The clear button appears as soon as the field has text.
    EXPECT_TRUE(pill.clearShown());
    QTest::mouseClick(pill.clearButton(), Qt::LeftButton);
    // The callback hears the typed "a" and then the empty text left by the clear button.
    EXPECT_EQ(heard, (QStringList{u"a"_s, QString()}));
    EXPECT_FALSE(pill.clearShown());
    // The page swaps its field: the old one is no longer heard, the new one once.
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
    // Only the field set last is heard. The earlier one is disconnected, and second is not heard
    // twice.
    pill.setField(first);
    pill.setField(second);
    heard.clear();
    first->setText(u"old"_s);
    second->setText(u"new"_s);
    EXPECT_EQ(heard, QStringList{u"new"_s});
    EXPECT_EQ(pill.clearButton()->toolTip(), u"Clear"_s);
}

TEST(RadialProgressView, TurnsOnlyWhileShownAndAnnouncesItsValue) {
    QWidget root;
    place(&root);
    // A value of 1.3 is not clamped: it is announced as 130%.
    RadialProgress progress({1.3, 48}, &root);
    EXPECT_FALSE(progress.turning());
    EXPECT_EQ(progress.valueText(), u"130%"_s);
    root.show();
    // Turning follows the widget's visibility and starts only once the root is shown.
    EXPECT_TRUE(progress.turning());
    root.hide();
    EXPECT_FALSE(progress.turning());
    EXPECT_NE(progress.objectName(), u"radial-cancel"_s);  // no tap target without a cancel action
    int cancels = 0;
    // Passing a cancel action gives the object name radial-cancel and makes a click call it once.
    RadialProgress cancellable({0.42, 44, [&] { ++cancels; }}, &root);
    EXPECT_EQ(cancellable.objectName(), u"radial-cancel"_s);
    EXPECT_EQ(cancellable.valueText(), u"42%"_s);
    QTest::mouseClick(&cancellable, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
}

TEST(LongPressDetector, TouchHoldsFireAfter400msAndTheMouseNever) {
    QWidget view;
    view.resize(100, 100);
    view.show();
    int fired = 0;
    auto* press = new LongPress(
        &view, [&] { ++fired; }, true);
    // A mouse press held for 600 ms fires nothing.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(600);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(fired, 0);
    QPointingDevice* touch = QTest::createTouchDevice();
    QTest::touchEvent(&view, touch).press(0, QPoint(10, 10));
    // A touch hold has not fired at 250 ms but has fired by 550 ms, which brackets the 400 ms
    // delay.
    QTest::qWait(250);
    EXPECT_EQ(fired, 0);
    QTest::qWait(300);
    EXPECT_EQ(fired, 1);
    QTest::touchEvent(&view, touch).release(0, QPoint(10, 10));
    // One vibration is requested, for the single hold that fired.
    EXPECT_EQ(press->vibrationsAsked(), 1);
    EXPECT_FALSE(long_press::accepts(QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic));
    EXPECT_TRUE(long_press::accepts(QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen));
}

TEST(DialogViews, ConfirmTitleBodyAndButtons) {
    QWidget root;
    // The fixture here uses Russian, so the button labels come out upper-cased in Russian.
    place(&root, false, AppLanguage::ru);
    ConfirmDialog plain(&root, u"Удалить"_s, u"Delete the chat?"_s, {u"confirm"_s, true});
    EXPECT_TRUE(plain.titleText().isEmpty());
    EXPECT_EQ(plain.bodyText(), u"Delete the chat?"_s);
    EXPECT_EQ(plain.cancelButton()->text(), u"ОТМЕНА"_s);
    // The action button shows its label upper-cased. The true flag in the options paints it in the
    // danger colour.
    EXPECT_EQ(plain.actionButton()->text(), u"УДАЛИТЬ"_s);
    EXPECT_EQ(plain.actionButton()->textColor(), RavlenThemeContext::colors(&root).danger);
    EXPECT_NE(plain.cancelButton()->textColor(), RavlenThemeContext::colors(&root).danger);
    // With a detail text, the question moves into the title and the detail becomes the body.
    ConfirmDialog detailed(&root, u"Leave"_s, u"Leave the group?"_s, {u"confirm"_s, false, u"You can join again."_s});
    EXPECT_EQ(detailed.titleText(), u"Leave the group?"_s);
    EXPECT_EQ(detailed.bodyText(), u"You can join again."_s);
    // A dialog button with a null action is created disabled.
    EXPECT_FALSE(dialogs::dialogButton(&root, u"x"_s, nullptr)->isEnabled());
}

TEST(DialogViews, PromptTrimsLimitsAndSavesOnlyWhenValid) {
    QWidget root;
    place(&root);
    TextPrompt prompt(&root, u"Name"_s, {u"  word  "_s});
    prompt.save();
    // The saved result is the text trimmed of surrounding spaces.
    EXPECT_EQ(prompt.result(), u"word"_s);

    TextPrompt spaces(&root, u"Name"_s, {});
    spaces.setText(u"   "_s);
    // A text of spaces only disables saving, and result stays empty.
    EXPECT_FALSE(spaces.saveButton()->isEnabled());
    QTest::keyClick(spaces.field(), Qt::Key_Return);  // Enter does not save an invalid text
    EXPECT_FALSE(spaces.result());
    // With these options, the last one set to true, saving spaces gives an empty string instead of
    // no result.
    TextPrompt empty(&root, u"Name"_s, {u""_s, std::nullopt, 64, 1, true});
    empty.setText(u"   "_s);
    empty.save();
    EXPECT_EQ(empty.result(), QString());

    TextPrompt limited(&root, u"Name"_s, {});
    limited.show();
    // Of 65 typed characters the field keeps 64, and the counter shows the limit reached.
    QTest::keyClicks(limited.field(), QString(65, u'x'));
    EXPECT_EQ(limited.text().size(), 64);
    EXPECT_EQ(limited.counterText(), u"64/64"_s);
    QTest::keyClick(limited.field(), Qt::Key_Return);
    EXPECT_EQ(limited.result(), QString(64, u'x'));
}

TEST(DialogFlows, DismissingAnswersFalseOrNothing) {
    QWidget root;
    place(&root);
    root.show();
    // runTask blocks until the dialog answers, so a timer armed beforehand finds the visible
    // dialog and rejects it.
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible()) d->reject();
    });
    // Rejecting a confirm yields false.
    EXPECT_FALSE(testsupport::runTask(dialogs::confirm(&root, u"Delete"_s, u"Sure?"_s)));
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<TextPrompt*>(w); d && d->isVisible()) d->reject();
    });
    // Rejecting a prompt yields no text at all.
    EXPECT_FALSE(testsupport::runTask(dialogs::promptText(&root, u"Name"_s, {u"x"_s})));
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible()) d->actionButton()->click();
    });
    // Clicking the action button yields true.
    EXPECT_TRUE(testsupport::runTask(dialogs::confirm(&root, u"Delete"_s, u"Sure?"_s)));
}

TEST(PersonStatus, TheRulesInTheirOrder) {
    const QString ghost = bridges::bridgeOf(ChatNetwork::telegram)->ghostOf(u"12345"_s);
    const Person ann{u"@ann:x"_s, u"Ann"_s, std::nullopt, u"alice"_s};
    const UserIdentity identity{u"@ann:x"_s, 91234, u"alice"_s};
    const chat_text::PresenceLine online{u"online"_s, true};
    const chat_text::PresenceLine none{};
    struct Case {
        const char* what;
        Person person;
        person_tile::StatusInputs in;
        person_tile::Status out;
    };
    // The rules apply in order. A subtitle wins over everything. The bot and the agent get fixed
    // labels. A bridge ghost shows "last seen recently" whatever its presence. A query of digits
    // found in the numeric id (after trimming, "123" in 91234) shows the id. Any other query shows
    // the handle. Then comes presence, then the handle, then nothing.
    const Case cases[] = {
        {"subtitle", ann, {u"admin"_s, true}, {u"admin"_s, true}},
        {"bot", {service_accounts::officialBotId(), u"Bot"_s}, {}, {u"service notifications"_s}},
        {"agent", {service_accounts::agentId(), u"Agent"_s}, {}, {u"AI agent"_s}},
        {"ghost", {ghost, u"Tg"_s}, {std::nullopt, false, QString(), std::nullopt, online}, {u"last seen recently"_s}},
        {"digits in the id", ann, {std::nullopt, false, u" 123 "_s, identity, online}, {u"ID 91234"_s}},
        {"digits not in the id", ann, {std::nullopt, false, u"777"_s, identity, online}, {u"@alice"_s}},
        {"a query shows the handle", ann, {std::nullopt, false, u"ali"_s, identity, online}, {u"@alice"_s}},
        {"presence", ann, {std::nullopt, false, QString(), identity, online}, {u"online"_s, true}},
        {"no presence: the handle", ann, {std::nullopt, false, QString(), identity, none}, {u"@alice"_s}},
        {"nothing", ann, {}, {QString()}},
    };
    for (const auto& c : cases) EXPECT_EQ(person_tile::statusOf(UiLanguage::english, c.person, c.in), c.out) << c.what;
    // The match ignores case: "LI" is found in "Alice" at index 1, length 2.
    EXPECT_EQ(person_tile::highlight(u"Alice"_s, u"LI"_s), (std::pair{1, 2}));
    EXPECT_FALSE(person_tile::highlight(u"İstanbul"_s, u"ist"_s));  // lower-casing changes the length
    EXPECT_FALSE(person_tile::showsOnlineDot(ghost));
    EXPECT_FALSE(person_tile::showsOnlineDot(service_accounts::agentId()));
}

TEST(ReactionKeys, PicturesAndSingleCharacters) {
    struct Case {
        QString key;
        bool picture;
        bool single;
    };
    const Case cases[] = {
        {u"mxc://x/y"_s, true, false},
        {u" mxc://x/y"_s, false, false},
        {u"MXC://x/y"_s, false, false},
        {u"\U0001F44D"_s, false, true},
        {u"\U0001F44D\U0001F3FD"_s, false, true},  // with its skin tone
        {u"\U0001F1F7\U0001F1FA"_s, false, true},  // a flag
        {u"ok"_s, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reaction_glyph::isPictureReaction(c.key), c.picture) << c.key.toStdString();
        EXPECT_EQ(reaction_glyph::isSingleGrapheme(c.key), c.single) << c.key.toStdString();
    }
}

TEST(AvatarSourceFlow, SheetRowsRemovalAndUnusableFiles) {
    QWidget root;
    place(&root);
    root.show();
    // The boolean adds a third row to the sheet.
    EXPECT_EQ(avatar_source_sheet::SourceSheet(&root, false).rows().size(), 2);
    EXPECT_EQ(avatar_source_sheet::SourceSheet(&root, true).rows().size(), 3);

    // A picker that hands back a copy of next and counts how often it was asked.
    struct Picker final : MediaPicker {
        std::optional<PickedMedia> next;
        int asked = 0;
        QCoro::Task<std::optional<PickedMedia>> pickFromGallery(QWidget*, bool) override {
            ++asked;
            // A copy: co_return of a non-const lvalue moves from it.
            std::optional<PickedMedia> picked = next;
            co_return picked;
        }
        QCoro::Task<std::optional<PickedMedia>> takePhoto(QWidget*) override { co_return std::nullopt; }
    } picker;
    int errors = 0;
    // The links are the picker, an empty crop and an error callback counted by the test.
    avatar_source_sheet::Links links{&picker, {}, [&](QWidget*) { ++errors; }};
    using avatar_source_sheet::Source;
    // Choosing removal answers at once with a result that carries no file.
    const auto removal = testsupport::runTask(avatar_source_sheet::afterChoice(&root, Source::remove, links));
    ASSERT_TRUE(removal);
    EXPECT_FALSE(removal->file);
    EXPECT_EQ(picker.asked, 0);  // at once, no picker

    QTemporaryDir dir;
    const QString broken = dir.filePath(u"broken.png"_s);
    QFile file(broken);
    file.open(QIODevice::WriteOnly);
    // The first 40 bytes of a PNG form a header without image data.
    file.write(png(Qt::red).left(40));  // a header and no picture
    file.close();
    picker.next = pickedMediaOf(broken);
    EXPECT_FALSE(picker.next->isPicture);
    // An unusable picked file gives no result and reports one error.
    EXPECT_FALSE(testsupport::runTask(avatar_source_sheet::afterChoice(&root, Source::gallery, links)));
    EXPECT_EQ(errors, 1);

    const QString good = dir.filePath(u"good.png"_s);
    QFile goodFile(good);
    goodFile.open(QIODevice::WriteOnly);
    goodFile.write(png(Qt::red, {30, 20}));
    goodFile.close();
    picker.next = pickedMediaOf(good);
    // Cropped: always a JPEG. The crop cannot open it: the picked file as it is.
    links.crop = [&](QWidget*, QString, QString) -> QCoro::Task<std::optional<avatar_source_sheet::CropResult>> {
        co_return avatar_source_sheet::CropResult{
            avatar_source_sheet::EditedPhoto{dir.filePath(u"c.jpg"_s), u"c.jpg"_s, 20, 20}};
    };
    const auto cropped = testsupport::runTask(avatar_source_sheet::afterChoice(&root, Source::gallery, links));
    ASSERT_TRUE(cropped && cropped->file);
    EXPECT_EQ(cropped->file->mimeType, u"image/jpeg"_s);
    // An empty CropResult keeps the picked file: its path, its 30 px width and the PNG type.
    links.crop = [](QWidget*, QString, QString) -> QCoro::Task<std::optional<avatar_source_sheet::CropResult>> {
        co_return avatar_source_sheet::CropResult{};
    };
    const auto uncropped = testsupport::runTask(avatar_source_sheet::afterChoice(&root, Source::gallery, links));
    ASSERT_TRUE(uncropped && uncropped->file);
    EXPECT_EQ(uncropped->file->path, good);
    EXPECT_EQ(uncropped->file->width, 30);
    EXPECT_EQ(uncropped->file->mimeType, u"image/png"_s);
    // The camera is not there on this desktop build: nothing, silently.
    DesktopMediaPicker desktop;
    EXPECT_FALSE(testsupport::runTask(desktop.takePhoto(&root)));
}

TEST(WallpaperView, RecordsOncePerSizeAndLookAndVeilsReplayIt) {
    QWidget root;
    place(&root);
    auto* wallpaper = new ChatWallpaper(
        &root, WallpaperLook{QList<QColor>{QColor(0x33, 0x66, 0x99)}, std::nullopt, std::nullopt, nullptr});
    // At zero size, showing and painting start no recording.
    wallpaper->resize(0, 0);
    root.show();
    QTest::qWait(50);
    EXPECT_EQ(wallpaper->recordings(), 0);  // a zero-sized wallpaper records nothing
    wallpaper->resize(300, 200);
    wallpaper->repaint();
    // Recording runs asynchronously, so the test waits until one has finished and none is running.
    ASSERT_TRUE(waitFor([&] { return wallpaper->recordings() == 1 && !wallpaper->recording(); }));
    // A look equal to the current one starts no new recording.
    wallpaper->setLook(
        WallpaperLook{QList<QColor>{QColor(0x33, 0x66, 0x99)}, std::nullopt, std::nullopt, nullptr});  // equal
    wallpaper->repaint();
    QTest::qWait(50);
    EXPECT_EQ(wallpaper->recordings(), 1);
    // A single colour fills the whole wallpaper.
    EXPECT_EQ(wallpaper->grab().toImage().pixelColor(150, 100).rgb(), QColor(0x33, 0x66, 0x99).rgb());
    // The veil is a child of the wallpaper, placed over its rows 100 to 150, and replays the
    // recorded picture beneath itself.
    auto* veil = new WallpaperVeil({1, 0}, {0, 1}, wallpaper);
    veil->setGeometry(0, 100, 300, 50);
    veil->show();
    QImage under(300, 50, QImage::Format_ARGB32_Premultiplied);
    under.fill(Qt::transparent);
    veil->render(&under);
    // The veil's row 1 shows the wallpaper colour at full strength.
    EXPECT_EQ(under.pixelColor(10, 1).rgb(), QColor(0x33, 0x66, 0x99).rgb());  // opaque at the top
    EXPECT_LT(under.pixelColor(10, 48).alpha(), 20);                           // faded at the bottom
    // A veil with no wallpaper ancestor draws nothing.
    WallpaperVeil lone({1}, {0});
    QImage nothing(10, 10, QImage::Format_ARGB32_Premultiplied);
    nothing.fill(Qt::transparent);
    lone.resize(10, 10);
    lone.render(&nothing);
    EXPECT_EQ(nothing.pixelColor(5, 5).alpha(), 0);  // outside any wallpaper
}

TEST(GlassPanelView, WithoutBlurTheFillIsNearlyOpaque) {
    QWidget root;
    place(&root);
    // With these switches the panel is not blurred, and its fill is nearly opaque.
    PowerSavingScope::of(&root)->setSwitches({false, true, true});
    GlassPanel panel({QColor(255, 0, 0), 16}, &root);
    EXPECT_FALSE(panel.blurred());
    EXPECT_NEAR(panel.fill().alphaF(), 0.96, 1e-4);
    panel.resize(100, 60);
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    panel.render(&image);
    const QColor middle = image.pixelColor(50, 30);
    EXPECT_EQ(middle.red(), 255);
    // At alpha 0.96, red over white gives green of 255 × 0.04 ≈ 10.
    EXPECT_NEAR(middle.green(), 10, 2);  // 4 % of the white behind
    PowerSavingScope::of(&root)->setSwitches({true, true, true});
    // The switches are read again at once: with all three on, the fill alpha drops to 0.85.
    EXPECT_NEAR(panel.fill().alphaF(), 0.85, 1e-4);
}

TEST(GlassPanelView, TheShadowComesFromAWorkerAndShowsUnderThePanel) {
    QWidget root;
    place(&root);
    PowerSavingScope::of(&root)->setSwitches({false, true, true});
    GlassPanel panel({QColor(255, 255, 255), 16}, &root);
    panel.resize(100, 60);
    const auto draw = [&panel] {
        QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        panel.render(&image);
        return image;
    };
    // A shadow is requested by the first paint and computed off the GUI thread.
    draw();  // the first paint asks for the shadow
    QElapsedTimer clock;
    clock.start();
    while (panel.blurring() && clock.elapsed() < 5000) QTest::qWait(10);
    const int below = int(panel.panelRect().bottom()) + 1;
    // The row just below the panel is darker than the white behind it, because the shadow is
    // painted there.
    EXPECT_LT(draw().pixelColor(50, below).red(), 255);
}

TEST(PersonTileView, TheAvatarAndPickedMarkSitInTheLeadingBox) {
    QWidget root;
    place(&root);
    root.resize(400, 100);
    PersonTile tile(PersonTile::Options{Person{u"@vera:x"_s, u"Vera"_s}, {}, nullptr, std::nullopt, false, true},
                    &root);
    tile.setGeometry(0, 20, 400, 58);
    root.show();
    QTest::qWait(20);
    // The avatar sits 15 px in and 6 px down inside the tile.
    EXPECT_EQ(tile.avatar()->geometry().topLeft(), QPoint(15, 6));
    auto* mark = tile.findChild<QWidget*>(u"picked-@vera:x"_s);
    ASSERT_TRUE(mark);
    // 15 + 46 + 1 - 24 = 38 and 6 + 46 + 1 - 24 = 29: the 24 px mark ends one pixel past the
    // avatar's bottom-right corner.
    EXPECT_EQ(mark->geometry(), QRect(15 + 46 + 1 - 24, 6 + 46 + 1 - 24, 24, 24));  // overhangs by one pixel
}

TEST(TextBlockDrawing, ALineAlignsInsideTheWidthLimit) {
    // Where the ink of one short line lands in a 200 wide limit drawn at x 0: the judged
    // place is the ink's left edge, middle or right edge.
    struct Case {
        Qt::Alignment align;
        double judged;
    };
    const Case cases[] = {{Qt::AlignLeft, 0}, {Qt::AlignHCenter, 100}, {Qt::AlignRight, 200}};
    for (const auto& c : cases) {
        const TextBlock block({.text = u"Edit"_s, .font = QFont(), .width = 200, .align = c.align});
        QImage image(220, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        block.draw(p, QPointF(0, 0), Qt::black);
        p.end();
        // Scans every pixel for dark ink (grey below 128) to find the leftmost and rightmost inked
        // columns.
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, left);
        const double at = c.align == Qt::AlignLeft ? left : c.align == Qt::AlignRight ? right : (left + right) / 2.0;
        // A 4 px tolerance allows for the glyphs' side bearings.
        EXPECT_NEAR(at, c.judged, 4) << int(c.align);
    }
}

TEST(PopupMenu, OpensInsideTheWindowInItsThemeAndChoosesByMouseOrKeys) {
    for (const bool dark : {false, true}) {
        // The host has no theme scope. The root gets its scope and theme from place().
        QWidget host;  // the program's window: no scope of its own
        auto* root = new QWidget(&host);
        place(root, dark);
        host.resize(420, 360);
        root->resize(host.size());
        auto* view = new QWidget(root);
        view->setGeometry(0, 0, 420, 360);
        host.show();

        PopupMenu menu(view);
        int replied = 0;
        // Each item takes an icon name, a label, a callback and options that set its key and, for
        // Delete, the danger style.
        menu.addItem(u"reply"_s, u"Reply"_s, [&] { ++replied; }, {.key = u"reply"_s});
        QAction* off = menu.addItem(u"edit_outlined"_s, u"Edit"_s, {}, {.key = u"edit"_s});
        off->setEnabled(false);
        menu.addSeparator();
        QAction* del = menu.addItem(u"delete_outline"_s, u"Delete"_s, {}, {.key = u"delete"_s, .danger = true});
        // Near the bottom-right corner: it opens up and to the left, within the window.
        menu.popup(view->mapToGlobal(QPoint(400, 340)));
        // The menu is a child widget of the themed root, not a separate window.
        EXPECT_EQ(menu.parentWidget(), root);
        EXPECT_FALSE(menu.isWindow());
        ASSERT_TRUE(menu.isVisible());
        EXPECT_TRUE(root->rect().contains(menu.card()));
        EXPECT_GE(menu.card().width(), 196);
        EXPECT_EQ(menu.rowOf(del).height(), 48);
        const QImage shot = host.grab().toImage();
        // Screenshots of both themes are saved under the build directory.
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        shot.save(folder + (dark ? u"/popup-menu-dark.png"_s : u"/popup-menu-light.png"_s));
        // The sample is taken 20 px above the disabled row, inside the card, and must match the
        // theme's menu colour.
        const QColor card = shot.pixelColor(menu.card().center().x(), menu.rowOf(off).center().y() - 20);
        EXPECT_EQ(card, ThemeScope::nearest(root)->theme().menus.color);

        // The disabled entry is skipped by the keys and does nothing on a click.
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowOf(off).center());
        EXPECT_TRUE(menu.isVisible());
        // One Down followed by Return triggers Reply and closes the menu.
        QTest::keyClick(&menu, Qt::Key_Down);
        QTest::keyClick(&menu, Qt::Key_Return);
        EXPECT_EQ(replied, 1);
        EXPECT_FALSE(menu.isVisible());

        // A press outside closes it with no choice; exec answers the chosen entry.
        QTimer::singleShot(0, [&] { QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(5, 5)); });
        EXPECT_EQ(menu.exec(view->mapToGlobal(QPoint(20, 20))), nullptr);
        // A click on the Delete row makes exec return that action. Reply's callback is not called
        // again.
        QTimer::singleShot(0, [&] { QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowOf(del).center()); });
        EXPECT_EQ(menu.exec(view->mapToGlobal(QPoint(20, 20))), del);
        EXPECT_EQ(replied, 1);
    }
}

TEST(DialogFlows, AQuestionStandsInsideTheWindowAndAPressBesideItCancels) {
    QWidget host;
    auto* root = new QWidget(&host);
    place(root);
    host.resize(500, 400);
    root->resize(host.size());
    auto* view = new QWidget(root);
    host.show();
    ConfirmDialog* shown = nullptr;
    // The timer runs while confirm blocks. It finds the visible dialog, checks that it lives
    // inside the host window and inside the root, then clicks its parent layer at (3, 3), beside
    // the dialog.
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible()) shown = d;
        if (!shown) return;
        EXPECT_FALSE(shown->isWindow());
        EXPECT_EQ(shown->window(), &host);
        EXPECT_TRUE(root->rect().contains(shown->geometry()));
        host.grab().save(QStringLiteral(RAVLEN_BUILD_DIR "/shots") + u"/confirm-in-window.png"_s);
        QWidget* layer = shown->parentWidget();
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
    });
    // The press beside the dialog cancels it, so confirm answers false.
    EXPECT_FALSE(testsupport::runTask(dialogs::confirm(view, u"Delete"_s, u"Delete this message?"_s)));
    // Confirms that the timer found a dialog, so the checks inside it actually ran.
    EXPECT_TRUE(shown);
}
