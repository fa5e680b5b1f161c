/*
 * Tests the sponsored-message pieces of the chat view, working up from the pure rules to real
 * widgets. First come the card width, accent colour, button label, menu entries and the "wholly
 * visible" check. Then the report flow, driven through scripted hooks. Then cards are drawn in
 * both themes. Last, the footer reports a seen ad to a fake chat service, once per message id,
 * both alone and when placed in a message list. Screenshots go to the build folder's shots
 * directory for inspection; only the save result is asserted.
 */
#include "data/model/chat_error.h"
#include "data/strings/error_text.h"
#include "features/chat/message_list_view.h"
#include "features/chat/sponsored_cell.h"
#include "tests/support/fake_chat_service.h"
#include "tests/widgets/widget_fixture.h"

#include <QBuffer>
#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace sponsored_cell;

TEST(SponsoredCellRules, WidthAccentLabelAndMenu) {
    // The expected widths fit available minus 50, clamped to 0..270: 30 gives 0, 200 gives 150,
    // and both 320 and 900 give the cap of 270.
    for (const auto& [available, width] : {std::pair{30.0, 0.0}, {200.0, 150.0}, {320.0, 270.0}, {900.0, 270.0}})
        EXPECT_DOUBLE_EQ(sponsoredCellWidth(available), width) << available;

    const QList<QColor> palette{Qt::red, Qt::green, Qt::blue};
    // No colour index falls back to the given default. The two indexed cases fit an index taken as
    // its absolute value modulo the palette size: 4 % 3 = 1 is green, and |-5| % 3 = 2 is blue.
    EXPECT_EQ(accentOf(std::nullopt, palette, Qt::cyan), QColor(Qt::cyan));
    EXPECT_EQ(accentOf(-5, palette, Qt::cyan), QColor(Qt::blue));
    EXPECT_EQ(accentOf(4, palette, Qt::cyan), QColor(Qt::green));

    // Blank or whitespace-only text falls back to a default label, which the second argument
    // switches to the Russian one. Given text is upper-cased.
    EXPECT_EQ(buttonLabel(u""_s, false), u"OPEN"_s);
    EXPECT_EQ(buttonLabel(u"  "_s, true), u"ОТКРЫТЬ"_s);
    EXPECT_EQ(buttonLabel(u"Visit shop"_s, false), u"VISIT SHOP"_s);

    // One row per combination of the ad's fields. The sponsor entry appears when either info text
    // is set, "about" always appears, and "report" needs canReport with the report not yet closed.
    struct Menu {
        const char* name;
        bool sponsor, additional, canReport, closed;
        QList<AdMenu> entries;
    };
    const Menu menus[] = {
        {"everything", true, true, true, false, {AdMenu::sponsor, AdMenu::about, AdMenu::report}},
        {"no infos", false, false, true, false, {AdMenu::about, AdMenu::report}},
        {"additional info only", false, true, false, false, {AdMenu::sponsor, AdMenu::about}},
        {"cannot report", false, false, false, false, {AdMenu::about}},
        {"report closed", true, false, true, true, {AdMenu::sponsor, AdMenu::about}},
    };
    for (const auto& m : menus) {
        TelegramSponsored ad;
        if (m.sponsor) ad.sponsorInfo = u"Shop Ltd"_s;
        if (m.additional) ad.additionalInfo = u"Tax id 1"_s;
        ad.canReport = m.canReport;
        EXPECT_EQ(menuEntries(ad, m.closed), m.entries) << m.name;
    }
    TelegramSponsored both;
    both.sponsorInfo = u"Shop Ltd"_s;
    both.additionalInfo = u"Tax id 1"_s;
    // Both info texts are joined with a blank line between them.
    EXPECT_EQ(sponsorText(both), u"Shop Ltd\n\nTax id 1"_s);
}

TEST(SponsoredSeenRule, CountsOnlyWhatTheUserCanSee) {
    // A list of 600 whose bottom 80 the input bar covers.
    const VisibleEdges edges = visibleEdges(QRectF(0, 0, 400, 600), 0, 80);
    // The bottom inset of 80 pulls the visible bottom from 600 up to 520.
    EXPECT_DOUBLE_EQ(edges.bottom, 520);
    struct Case {
        const char* name;
        QRectF cell;
        bool seen;
    };
    // Cells may overshoot either edge by less than half a unit. 320.4 + 200 ends at 520.4 and
    // still counts as seen, while a cell with no width never counts.
    const Case cases[] = {
        {"wholly above the input bar", QRectF(8, 300, 270, 200), true},
        {"its bottom behind the input bar", QRectF(8, 400, 270, 200), false},
        {"within half a unit of the edge", QRectF(8, 320.4, 270, 200), true},
        {"cut at the top", QRectF(8, -10, 270, 200), false},
        {"within half a unit of the top", QRectF(8, -0.4, 270, 200), true},
        {"no size", QRectF(8, 100, 0, 200), false},
    };
    for (const auto& c : cases) EXPECT_EQ(whollyVisible(c.cell, edges), c.seen) << c.name;

    int reports = 0;
    SponsoredSeen seen([&] { ++reports; });
    // Cell bottoms run 650, 580, 520, 400, 300. The first two stick past 520, the third is the
    // first wholly visible one, and the later visible checks must not report again.
    for (const double top : {450.0, 380.0, 320.0, 200.0, 100.0}) seen.check(QRectF(8, top, 270, 200), edges);
    EXPECT_EQ(reports, 1);  // reported when first wholly in view, and never again
}

namespace {

// Scripts what each report request answers: more options, finished, ad hidden, no answer, or a
// thrown error.
struct Reply {
    enum Kind { options, done, hidden, none, fails } kind;
};

}  // namespace

// Each case feeds the flow a list of answers and a list of sheet choices, then compares the
// requests sent, the sheets shown, the snack texts and whether the report was closed.
TEST(SponsoredReportFlow, StepsUpToSixRequests) {
    struct Case {
        const char* name;
        QList<Reply::Kind> answers;             // one per request
        QList<std::optional<QString>> choices;  // one per sheet
        QList<std::optional<QString>> sent;     // the options of the requests
        int sheets;
        QStringList snacks;
        bool closed;
    };
    const QString review = u"We will review this ad to ensure it matches Telegram's Ad Policies and Guidelines."_s;
    const std::optional<QString> none;
    // The first request always carries no option, and each chosen option goes out in the next
    // request. The last case shows that six requests are the limit: the sixth answer's options
    // open no sheet, so only five sheets appear.
    const Case cases[] = {
        {"options then done", {Reply::options, Reply::done}, {u"a"_s}, {none, u"a"_s}, 1, {review}, false},
        {"two sheets",
         {Reply::options, Reply::options, Reply::done},
         {u"a"_s, u"b"_s},
         {none, u"a"_s, u"b"_s},
         2,
         {review},
         false},
        {"hidden", {Reply::hidden}, {}, {none}, 0, {}, true},
        {"sheet dismissed", {Reply::options}, {none}, {none}, 1, {}, false},
        {"no answer", {Reply::none}, {}, {none}, 0, {}, false},
        {"refused",
         {Reply::fails},
         {},
         {none},
         0,
         {error_text::chatErrorText(UiLanguage::english, ChatError::network)},
         false},
        {"the sixth answer's options are not offered",
         QList<Reply::Kind>(6, Reply::options),
         {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s},
         {none, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s},
         5,
         {},
         false},
    };
    for (const auto& c : cases) {
        QList<std::optional<QString>> sent;
        int sheets = 0;
        QStringList snacks;
        bool closed = false;
        ReportHooks hooks;
        hooks.report = [&](std::optional<QString> option) -> QCoro::Task<std::optional<SponsoredReport>> {
            sent << option;
            // Answers are picked by how many requests have been sent so far; asking past the
            // script's end yields Reply::none.
            const auto kind = c.answers.value(sent.size() - 1, Reply::none);
            if (kind == Reply::fails) throw ChatException(ChatError::network);
            if (kind == Reply::none) co_return std::nullopt;
            SponsoredReport r;
            r.done = kind == Reply::done;
            r.hidden = kind == Reply::hidden;
            // Any options answer carries one option, so every such answer can open a sheet.
            if (kind == Reply::options) r.options = {{u"x"_s, u"Spam"_s}};
            co_return r;
        };
        hooks.choose = [&](QString, QList<std::pair<QString, QString>>) -> QCoro::Task<std::optional<QString>> {
            // Counts each sheet shown; past the end of the choices the default nullopt acts as a
            // dismissed sheet, which ends the flow without a snack.
            co_return c.choices.value(sheets++);
        };
        hooks.snack = [&](const QString& text) { snacks << text; };
        hooks.closeReport = [&] { closed = true; };
        // Keeps the flow running; with it always true, no case stops for a widget having gone.
        hooks.alive = [] { return true; };
        runReport(hooks, false);
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(sheets, c.sheets) << c.name;
        EXPECT_EQ(snacks, c.snacks) << c.name;
        EXPECT_EQ(closed, c.closed) << c.name;
    }
}

TEST(SponsoredCellLook, CardsInBothThemes) {
    // Encodes a flat 96x96 image as PNG bytes so setPhoto gets real image data.
    QImage photo(96, 96, QImage::Format_RGB32);
    photo.fill(QColor(0x3aa0a0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        QWidget root;
        widgettest::place(&root, dark);
        root.resize(420, 520);
        // The plain card has only content and a link. The full one adds a title, button text, a
        // colour index, reporting and the recommended flag, so both looks are drawn side by side.
        TelegramSponsored plain;
        plain.id = u"$ad1"_s;
        plain.content = u"A channel about cooking at home, with a new recipe every day."_s;
        plain.url = u"https://t.me/cooking"_s;
        TelegramSponsored full = plain;
        full.id = u"$ad2"_s;
        full.title = u"Cooking at Home"_s;
        full.buttonText = u"View channel"_s;
        full.color = 3;
        full.canReport = true;
        full.recommended = true;
        SponsoredCell a(plain, {}, &root);
        SponsoredCell b(full, {}, &root);
        b.setPhoto(bytes);
        // layOutFor returns the height for the given width, and the two cards are then stacked by
        // those heights.
        const int ha = a.layOutFor(420);
        const int hb = b.layOutFor(420);
        a.setGeometry(0, 0, 420, ha);
        b.setGeometry(0, ha, 420, hb);
        // 420 is past the width cap, so the card is 270 wide and inset 8 from the left.
        EXPECT_DOUBLE_EQ(a.cardBox().width(), 270);
        EXPECT_DOUBLE_EQ(a.cardBox().left(), 8);
        root.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(root.grab(QRect(0, 0, 420, ha + hb))
                        .toImage()
                        .save(folder + (dark ? u"/sponsored-dark.png"_s : u"/sponsored-light.png"_s)));
    }
}

TEST(SponsoredFooterSeen, ReportsEachMessageOnceWhenWhollyVisible) {
    auto service = std::make_shared<testsupport::FakeChatService>();
    TelegramSponsored ad;
    ad.id = u"$ad1"_s;
    ad.content = u"Cooking every day"_s;
    ad.url = u"https://t.me/cooking"_s;
    service->seed(u"watchSponsored"_s, u"!c:x"_s, std::optional<TelegramSponsored>(ad));
    QWidget root;
    widgettest::place(&root);
    // The footer takes only the chat service here; the three other slots are null.
    SponsoredFooter footer(u"!c:x"_s, {service.get(), nullptr, nullptr, nullptr}, &root);
    ASSERT_TRUE(footer.cell());
    const int h = footer.layOutFor(400);
    footer.setGeometry(0, 0, 400, h);
    root.show();
    // Counts how many times the footer reported an ad as seen to the service.
    const auto seenCalls = [&] { return service->callsOf(u"telegramSponsoredSeen"_s).size(); };
    // The band of the list in the footer's coordinates: the input bar covers its lower part.
    footer.checkSeen({-300, double(h) - 20});
    EXPECT_EQ(seenCalls(), 0);
    footer.checkSeen({-300, double(h) + 100});
    // A second fully visible check for the same ad must not add a call.
    footer.checkSeen({-200, double(h) + 200});
    EXPECT_EQ(seenCalls(), 1);
    TelegramSponsored next = ad;
    next.id = u"$ad2"_s;
    // A new ad id starts over, so the next fully visible check reports it too.
    service->push(u"watchSponsored"_s, u"!c:x"_s, std::optional<TelegramSponsored>(next));
    footer.checkSeen({-300, double(h) + 100});
    EXPECT_EQ(seenCalls(), 2);
}

TEST(SponsoredFooterInList, SitsUnderTheNewestMessage) {
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<testsupport::FakeChatService>();
        ChatMessage m;
        m.id = u"$1"_s;
        m.senderId = u"@anna:x"_s;
        m.text = u"The newest post of the channel"_s;
        m.time = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
        service->seed(u"watchMessages"_s, u"!c:x"_s, QList<ChatMessage>{m});
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);
        TelegramSponsored ad;
        ad.id = u"$ad1"_s;
        ad.title = u"Cooking at Home"_s;
        ad.content = u"A channel about cooking at home, with a new recipe every day."_s;
        ad.url = u"https://t.me/cooking"_s;
        ad.canReport = true;
        service->seed(u"watchSponsored"_s, u"!c:x"_s, std::optional<TelegramSponsored>(ad));
        ManualFrameClock clock;
        QWidget root;
        widgettest::place(&root, dark);
        // The manual clock lets the test step the list's frames instead of waiting on real time.
        MessageListView view(u"!c:x"_s, service, &root, &clock);
        auto* footer = new SponsoredFooter(u"!c:x"_s, {service.get(), nullptr, nullptr, nullptr}, &view);
        view.setFooter(footer);
        root.resize(460, 500);
        view.resize(460, 500);
        root.show();
        // Three 100 ms frames with repaints and event processing let the list lay out its rows and
        // place the footer.
        for (int i = 0; i < 3; ++i) {
            clock.pump(100);
            view.repaint();
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(footer->cell());
        EXPECT_TRUE(footer->isVisible());
        // The first row is the newest message. The footer's top must sit within a pixel of that
        // row's painted bottom, and showing it inside the list must already have reported the ad
        // once.
        const auto newest = view.state().rows().first();
        EXPECT_NEAR(footer->y(), newest.paintTop + newest.height, 1);
        EXPECT_EQ(service->callsOf(u"telegramSponsoredSeen"_s).size(), 1);
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        EXPECT_TRUE(view.grab().toImage().save(
            folder + (dark ? u"/sponsored-list-dark.png"_s : u"/sponsored-list-light.png"_s)));
    }
}
