/*
 * Tests the sponsored-message card, from its pure rules up to the footer inside a message list.
 * Table-driven cases cover the free functions in sponsored_cell: card width, accent colour, button
 * label, menu entries, visibility edges, the seen rule and the report flow. The report flow runs
 * against stubbed hooks that count every request, sheet and snack. Widget tests lay out
 * SponsoredCell and SponsoredFooter against a FakeChatService seeded with a TelegramSponsored,
 * drive menus and sheets through real Qt events, and then read back the service calls the widgets
 * made. Several tests also save light and dark screenshots under the build folder's shots
 * directory.
 */
#include "data/model/chat_error.h"
#include "data/strings/error_text.h"
#include "features/message_list/message_list_view.h"
#include "features/bubbles/chat_pane_state.h"
#include "features/bubbles/sponsored_cell.h"
#include "widgets/popup_menu.h"
#include "tests/support/fake_chat_service.h"
#include "tests/widgets/widget_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace sponsored_cell;

TEST(SponsoredCellRules, WidthAccentLabelAndMenu) {
    // A 200 width gives 150, while 320 and 900 both give 270, so the card stops growing at 270. A
    // 30 width is too narrow and gives 0.
    for (const auto& [available, width] : {std::pair{30.0, 0.0}, {200.0, 150.0}, {320.0, 270.0}, {900.0, 270.0}})
        EXPECT_DOUBLE_EQ(sponsoredCellWidth(available), width) << available;

    // With three colours, these cases match an index of the value's magnitude modulo the palette
    // size: -5 gives 5 % 3 = 2 (blue) and 4 gives 4 % 3 = 1 (green). No colour at all falls back
    // to the third argument.
    const QList<QColor> palette{Qt::red, Qt::green, Qt::blue};
    EXPECT_EQ(accentOf(std::nullopt, palette, Qt::cyan), QColor(Qt::cyan));
    EXPECT_EQ(accentOf(-5, palette, Qt::cyan), QColor(Qt::blue));
    EXPECT_EQ(accentOf(4, palette, Qt::cyan), QColor(Qt::green));

    // An empty or blank label falls back to a default, and the boolean picks the Russian default
    // over the English one. Any other text comes back upper-cased.
    EXPECT_EQ(buttonLabel(u""_s, false), u"OPEN"_s);
    EXPECT_EQ(buttonLabel(u"  "_s, true), u"ОТКРЫТЬ"_s);
    EXPECT_EQ(buttonLabel(u"Visit shop"_s, false), u"VISIT SHOP"_s);

    struct Menu {
        const char* name;
        bool sponsor, additional, canReport, closed;
        QList<AdMenu> entries;
    };
    // From these rows, "about" is always offered. The sponsor entry appears when either the
    // sponsor or the additional info is set. "report" needs canReport and a report that is not
    // closed.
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
    // When both infos are present, they are joined by one blank line.
    EXPECT_EQ(sponsorText(both), u"Shop Ltd\n\nTax id 1"_s);

    // Of these networks, only Telegram chats carry ads.
    for (const auto& [network, ads] :
         {std::pair{ChatNetwork::telegram, true}, {ChatNetwork::ravlen, false}, {ChatNetwork::whatsapp, false}}) {
        ChatSummary chat;
        chat.network = network;
        EXPECT_EQ(carriesAds(chat), ads) << chat_enums::name(network).toStdString();
    }
    EXPECT_FALSE(carriesAds(std::nullopt));  // not known yet
}

TEST(SponsoredSeenRule, CountsOnlyWhatTheUserCanSee) {
    // A list of 600 whose bottom 80 the input bar covers.
    const VisibleEdges edges = visibleEdges(QRectF(0, 0, 400, 600), 0, 80);
    // The covered 80 units come off the 600-unit bottom: 600 - 80 = 520.
    EXPECT_DOUBLE_EQ(edges.bottom, 520);
    struct Case {
        const char* name;
        QRectF cell;
        bool seen;
    };
    // Each cell spans 200 units, so its bottom is top + 200. A half-unit tolerance applies at both
    // edges: 320.4 + 200 = 520.4 still counts, and so does a top of -0.4.
    const Case cases[] = {
        {"wholly above the input bar", QRectF(8, 300, 270, 200), true},
        {"its bottom behind the input bar", QRectF(8, 400, 270, 200), false},
        {"within half a unit of the edge", QRectF(8, 320.4, 270, 200), true},
        {"cut at the top", QRectF(8, -10, 270, 200), false},
        {"within half a unit of the top", QRectF(8, -0.4, 270, 200), true},
        {"no size", QRectF(8, 100, 0, 200), false},
    };
    // A zero-width cell counts as not seen even though its vertical span fits.
    for (const auto& c : cases) EXPECT_EQ(whollyVisible(c.cell, edges), c.seen) << c.name;

    int reports = 0;
    SponsoredSeen seen([&] { ++reports; });
    // The bottoms run 650, 580, 520, 400, 300. The first fit is at top 320, and the two later fits
    // must not report again.
    for (const double top : {450.0, 380.0, 320.0, 200.0, 100.0}) seen.check(QRectF(8, top, 270, 200), edges);
    EXPECT_EQ(reports, 1);  // reported when first wholly in view, and never again
}

namespace {

// Scripts how each faked report request answers: with options, done, hidden, no answer at all, or
// a thrown network error.
struct Reply {
    enum Kind { options, done, hidden, none, fails } kind;
};

}  // namespace

// Each case lists the answers per request and the choice per sheet. It then checks the options
// sent, the sheet count, the snacks and whether the report was closed.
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
    // The first request always goes out without an option, so every sent list starts with none.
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
    // None of the hooks ever suspends, so the whole flow has run by the time runReport returns and
    // the checks can follow straight after it.
    for (const auto& c : cases) {
        QList<std::optional<QString>> sent;
        int sheets = 0;
        QStringList snacks;
        bool closed = false;
        ReportHooks hooks;
        hooks.report = [&](std::optional<QString> option) -> QCoro::Task<std::optional<SponsoredReport>> {
            sent << option;
            // Requests beyond the scripted answers get Reply::none.
            const auto kind = c.answers.value(sent.size() - 1, Reply::none);
            if (kind == Reply::fails) throw ChatException(ChatError::network);
            if (kind == Reply::none) co_return std::nullopt;
            SponsoredReport r;
            r.done = kind == Reply::done;
            r.hidden = kind == Reply::hidden;
            // Any options answer offers one entry, so the sheet always has something to pick.
            if (kind == Reply::options) r.options = {{u"x"_s, u"Spam"_s}};
            co_return r;
        };
        hooks.choose = [&](QString, QList<std::pair<QString, QString>>) -> QCoro::Task<std::optional<QString>> {
            // QList::value gives nullopt past the scripted choices, which acts as a dismissed
            // sheet.
            co_return c.choices.value(sheets++);
        };
        hooks.snack = [&](const QString& text) { snacks << text; };
        hooks.closeReport = [&] { closed = true; };
        hooks.alive = [] { return true; };
        runReport(hooks, false);
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(sheets, c.sheets) << c.name;
        EXPECT_EQ(snacks, c.snacks) << c.name;
        EXPECT_EQ(closed, c.closed) << c.name;
    }
}

TEST(SponsoredCellLook, CardsInBothThemes) {
    // A solid 96x96 PNG stands as the card's photo for the fuller ad.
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
        TelegramSponsored plain;
        plain.id = u"$ad1"_s;
        plain.content = u"A channel about cooking at home, with a new recipe every day."_s;
        plain.url = u"https://t.me/cooking"_s;
        // The full ad copies the plain one, then adds a title, a button text, an accent index,
        // report rights and the recommended flag, so both card layouts appear in one shot.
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
        // layOutFor returns the height for the given width, and the cells are stacked one under
        // the other from those heights.
        const int ha = a.layOutFor(420);
        const int hb = b.layOutFor(420);
        a.setGeometry(0, 0, 420, ha);
        b.setGeometry(0, ha, 420, hb);
        // At 420 the card is capped at 270 wide and inset 8 from the left.
        EXPECT_DOUBLE_EQ(a.cardBox().width(), 270);
        EXPECT_DOUBLE_EQ(a.cardBox().left(), 8);
        root.show();
        // Lets the shown widgets paint before the grab.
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
    // The footer picks up the seeded ad on construction, which is why cell() is already set on the
    // next lines.
    service->seed(u"watchSponsored"_s, u"!c:x"_s, std::optional<TelegramSponsored>(ad));
    QWidget root;
    widgettest::place(&root);
    SponsoredFooter footer(u"!c:x"_s, {service.get(), nullptr, nullptr, nullptr}, &root);
    ASSERT_TRUE(footer.cell());
    const int h = footer.layOutFor(400);
    footer.setGeometry(0, 0, 400, h);
    root.show();
    const auto seenCalls = [&] { return service->callsOf(u"telegramSponsoredSeen"_s).size(); };
    // The band of the list in the footer's coordinates: the input bar covers its lower part.
    footer.checkSeen({-300, double(h) - 20});
    EXPECT_EQ(seenCalls(), 0);
    // The band now holds the whole footer, which reports once. Moving the band again keeps it in
    // view but must not report a second time.
    footer.checkSeen({-300, double(h) + 100});
    footer.checkSeen({-200, double(h) + 200});
    EXPECT_EQ(seenCalls(), 1);
    TelegramSponsored next = ad;
    next.id = u"$ad2"_s;
    // A new ad id resets the rule, so one more seen call follows.
    service->push(u"watchSponsored"_s, u"!c:x"_s, std::optional<TelegramSponsored>(next));
    footer.checkSeen({-300, double(h) + 100});
    EXPECT_EQ(seenCalls(), 2);
}

TEST(SponsoredFooterInList, SitsUnderTheNewestMessageOrTheEmptyNotice) {
    // Covers a list with one message and an empty list, each in both themes.
    for (const bool empty : {false, true})
        for (const bool dark : {false, true}) {
            auto service = std::make_shared<testsupport::FakeChatService>();
            ChatMessage m;
            m.id = u"$1"_s;
            m.senderId = u"@anna:x"_s;
            m.text = u"The newest post of the channel"_s;
            m.time = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
            service->seed(u"watchMessages"_s, u"!c:x"_s, empty ? QList<ChatMessage>{} : QList<ChatMessage>{m});
            // Makes paging back end at once, so the list settles on what was seeded.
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
            MessageListView view(u"!c:x"_s, service, &root, &clock);
            auto* footer = new SponsoredFooter(u"!c:x"_s, {service.get(), nullptr, nullptr, nullptr}, &view);
            view.setFooter(footer);
            root.resize(460, 500);
            view.resize(460, 500);
            root.show();
            // Three 100-unit clock steps with a repaint each give the list time to lay out and
            // place the footer.
            for (int i = 0; i < 3; ++i) {
                clock.pump(100);
                view.repaint();
                QCoreApplication::processEvents();
            }
            ASSERT_TRUE(footer->cell());
            EXPECT_TRUE(footer->isVisible()) << empty;
            if (empty) {
                ASSERT_TRUE(view.state().rows().isEmpty());
                // With no rows, the footer hangs under the empty notice, within one unit.
                EXPECT_NEAR(footer->y(), view.emptyNoticeBox().bottom(), 1);
            } else {
                const auto newest = view.state().rows().first();
                // Otherwise it starts at the bottom edge of the first row, within one unit.
                EXPECT_NEAR(footer->y(), newest.paintTop + newest.height, 1);
            }
            // Placing the footer fully in view is enough for the list to report the ad as seen
            // exactly once.
            EXPECT_EQ(service->callsOf(u"telegramSponsoredSeen"_s).size(), 1) << empty;
            const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
            QDir().mkpath(folder);
            EXPECT_TRUE(view.grab().toImage().save(folder + u"/sponsored-list"_s + (empty ? u"-empty"_s : u""_s) +
                                                   (dark ? u"-dark.png"_s : u"-light.png"_s)));
        }
}

namespace {

// Records every link it is asked to open and reports success, so nothing is actually launched.
struct OpenedLinks final : LinkOpener {
    QStringList opened;
    bool open(const QUrl& link) override {
        opened.append(link.toString());
        return true;
    }
};

// Returns the first visible widget of type T among all application widgets, or null if none is
// shown.
template <typename T>
T* shownTopLevel() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* found = dynamic_cast<T*>(w); found && found->isVisible()) return found;
    return nullptr;
}

// Opens the cell's menu and takes the entry of `key`.
void chooseFromMenu(SponsoredFooter& footer, const QString& key) {
    SponsoredCell* cell = footer.cell();
    // The menu is requested at the card's centre, mapped to global coordinates as a real right
    // click would be.
    const QPoint at = cell->cardBox().center().toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
    QCoreApplication::sendEvent(cell, &event);
    QCoreApplication::processEvents();
    PopupMenu* menu = shownTopLevel<PopupMenu>();
    ASSERT_TRUE(menu);
    // Entries are found by the action's object name.
    QAction* action = menu->findChild<QAction*>(key);
    ASSERT_TRUE(action) << key.toStdString();
    menu->choose(action);
    QCoreApplication::processEvents();
}

}  // namespace

TEST(SponsoredFooterMenu, AboutSheetAndReportSheetWithTheStepsTitle) {
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<testsupport::FakeChatService>();
        TelegramSponsored ad;
        ad.id = u"$ad1"_s;
        ad.content = u"Cooking every day"_s;
        ad.url = u"https://t.me/cooking"_s;
        ad.canReport = true;
        service->seed(u"watchSponsored"_s, u"!c:x"_s, std::optional<TelegramSponsored>(ad));
        auto opener = std::make_shared<OpenedLinks>();
        QWidget root;
        widgettest::place(&root, dark);
        root.resize(420, 300);
        SponsoredFooter footer(u"!c:x"_s, {service.get(), nullptr, nullptr, opener}, &root);
        footer.setGeometry(0, 0, 420, footer.layOutFor(420));
        root.show();

        // Opening "about" must show its own sheet.
        chooseFromMenu(footer, u"ad-menu-about"_s);
        auto* about = shownTopLevel<SponsoredAboutSheet>();
        ASSERT_TRUE(about);
        EXPECT_TRUE(
            about->grab().save(folder + (dark ? u"/sponsored-about-dark.png"_s : u"/sponsored-about-light.png"_s)));
        // The "more" button passes the ads policy address to the injected opener.
        about->findChild<QPushButton*>(u"sponsored-about-more"_s)->click();
        EXPECT_EQ(opener->opened, QStringList{u"https://ads.telegram.org"_s});
        EXPECT_TRUE(about->isVisible());  // the sheet stays over the page
        about->findChild<QPushButton*>(u"sponsored-about-ok"_s)->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(shownTopLevel<SponsoredAboutSheet>());

        // Two answers are queued in order. The first answer has a title and two options, and the
        // second has no title and one option.
        service->willReturn(
            u"telegramSponsoredReport"_s,
            std::optional<SponsoredReport>(SponsoredReport{
                false, false, u"Why are you reporting this ad?"_s, {{u"1"_s, u"Spam"_s}, {u"2"_s, u"Misleading"_s}}}));
        service->willReturn(u"telegramSponsoredReport"_s, std::optional<SponsoredReport>(SponsoredReport{
                                                              false, false, std::nullopt, {{u"3"_s, u"Other"_s}}}));
        chooseFromMenu(footer, u"ad-menu-report"_s);
        auto* sheet = shownTopLevel<SponsoredReportSheet>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->titleText(), u"Why are you reporting this ad?"_s);
        EXPECT_TRUE(
            sheet->grab().save(folder + (dark ? u"/sponsored-report-dark.png"_s : u"/sponsored-report-light.png"_s)));
        auto* row = sheet->findChild<QWidget*>(u"ad-report-2"_s);
        ASSERT_TRUE(row);
        // A report row acts on a button release, so a release alone is sent.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &release);
        QCoreApplication::processEvents();
        const auto calls = service->callsOf(u"telegramSponsoredReport"_s);
        ASSERT_EQ(calls.size(), 2);
        // The chosen option travels as argument 2 of the second report call.
        EXPECT_EQ(calls[1].arg<std::optional<QString>>(2), std::optional<QString>(u"2"_s));
        // A step without a title of its own is titled "Report Ad".
        auto* next = shownTopLevel<SponsoredReportSheet>();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->titleText(), u"Report Ad"_s);
        // Rejecting the last sheet ends the flow before the loop builds the next theme.
        next->reject();
        QCoreApplication::processEvents();
    }
}
