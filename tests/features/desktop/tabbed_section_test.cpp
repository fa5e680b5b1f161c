// The third column's chooser: its tab rules, the compose target, and the column following
// the target of the chat open in the pane.

#include "desktop_fixture.h"
#include "features/desktop/desktop_home.h"
#include "features/desktop/tabbed_section.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace desktoptest;
using tabbed_section::ComposeTarget;

namespace {

// Builds a target from a chat id and an input pointer. The tests pass addresses of local ints, so
// two ints stand for two distinct inputs.
ComposeTarget targetOf(const QString& chatId, const void* receiver) {
    ComposeTarget t;
    t.chatId = chatId;
    t.receiver = receiver;
    return t;
}

// Renders the widget, saves it as shots/<name>.png under the build directory (creating the folder
// if needed), and returns the image.
QImage grabInto(QWidget& view, const QString& name) {
    const QImage image = view.grab().toImage();
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + u".png"_s);
    return image;
}

}  // namespace

TEST(TabbedSelectorRules, TabsShownAndTheSideOfTheSlide) {
    using T = ComposerTab;
    EXPECT_EQ(tabbed_selector::available(false), (QList<T>{T::emoji, T::stickers}));
    EXPECT_EQ(tabbed_selector::available(true), (QList<T>{T::emoji, T::stickers, T::gif}));
    const auto two = tabbed_selector::available(false), three = tabbed_selector::available(true);
    // A remembered GIF tab waits for GIFs: emoji is shown meanwhile.
    EXPECT_EQ(tabbed_selector::current(T::gif, two), T::emoji);
    EXPECT_EQ(tabbed_selector::current(T::gif, three), T::gif);
    struct Case {
        T from, clicked;
        std::optional<int> side;
    };
    // Without GIFs the order is emoji then stickers. Moving to a later tab slides from the right
    // (1), moving to an earlier one slides from the left (−1), and clicking the current tab gives
    // no slide.
    const Case cases[] = {
        {T::emoji, T::emoji, std::nullopt},  // the current tab: nothing
        {T::emoji, T::stickers, 1},          // from the right
        {T::stickers, T::emoji, -1},         // from the left
        {T::gif, T::emoji, 1},               // shown as emoji while GIFs are away: still a change, from the right
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabbed_selector::slideFrom(c.from, c.clicked, two), c.side)
            << composer_memory::tabName(c.from).toStdString() << "->"
            << composer_memory::tabName(c.clicked).toStdString();
}

// The provider notifies only on a real change. A repeat of the same chat and input is ignored,
// while the same chat with another input counts. clear(chatId) acts only when the current target
// belongs to that chat.
TEST(ComposeTargets, AnEqualTargetTellsNoOneAndAnotherChatsClearLeavesIt) {
    Desk desk;
    int told = 0;
    auto listening = desk.container->listen(tabbed_section::composeTargetProvider,
                                            [&](const std::optional<ComposeTarget>&) { ++told; });
    auto targets = desk.container->notifier(tabbed_section::composeTargetProvider);
    int input = 0, otherInput = 0;
    targets->set(targetOf(u"!a"_s, &input));
    targets->set(targetOf(u"!a"_s, &input));
    EXPECT_EQ(told, 1);
    targets->set(targetOf(u"!a"_s, &otherInput));  // another input of the same chat
    EXPECT_EQ(told, 2);
    // Clearing another chat neither removes the target nor notifies: told reaches 3 only with the
    // clear of !a.
    targets->clear(u"!b"_s);
    ASSERT_TRUE(targets->state().has_value());
    EXPECT_EQ(targets->state()->chatId, u"!a"_s);
    targets->clear(u"!a"_s);
    EXPECT_FALSE(targets->state().has_value());
    EXPECT_EQ(told, 3);
}

TEST(TabbedSection, FollowsTheTargetAndRemembersTheChosenTab) {
    Desk desk;
    auto* section = new TabbedSection(*desk.container, &desk.root);
    section->resize(320, 600);
    desk.root.resize(320, 600);
    desk.root.show();
    // With no target the chooser is not built at all, and the box paints only the panel fill,
    // checked at its centre (160, 300) of 320×600.
    EXPECT_EQ(section->selector(), nullptr);
    const QImage empty = section->grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(160, 300)), RavlenThemeContext::colors(section).panelFill);

    auto memory = desk.container->notifier(composer_memory::composerMemoryProvider);
    memory->setTab(ComposerTab::gif);  // remembered, but no GIFs here
    int input = 0;
    desk.container->notifier(tabbed_section::composeTargetProvider)->set(targetOf(u"!a"_s, &input));
    TabbedSelector* selector = section->selector();
    ASSERT_NE(selector, nullptr);
    // The remembered GIF tab is not among the two available tabs, so emoji is shown. Only the
    // shown tab's page is built.
    EXPECT_EQ(selector->shownTab(), ComposerTab::emoji);
    EXPECT_EQ(selector->builtTabs(), QList<ComposerTab>{ComposerTab::emoji});

    // A click on Stickers stores it and builds its page; the GIF tab is no longer remembered.
    QTest::mouseClick(selector, Qt::LeftButton, {}, selector->tabRect(ComposerTab::stickers).center().toPoint());
    EXPECT_EQ(selector->shownTab(), ComposerTab::stickers);
    EXPECT_EQ(memory->state().tab, ComposerTab::stickers);
    EXPECT_EQ(selector->builtTabs(), (QList<ComposerTab>{ComposerTab::emoji, ComposerTab::stickers}));
    // The current tab again: nothing.
    int stored = 0;
    // Registered only after the first click, so it counts stores caused by the second click alone.
    auto listening =
        desk.container->listen(composer_memory::composerMemoryProvider, [&](const ComposerMemory&) { ++stored; });
    QTest::mouseClick(selector, Qt::LeftButton, {}, selector->tabRect(ComposerTab::stickers).center().toPoint());
    EXPECT_EQ(stored, 0);

    // A new chooser opens on the remembered tab; without a target the box is empty again.
    desk.container->notifier(tabbed_section::composeTargetProvider)->set(targetOf(u"!b"_s, &input));
    ASSERT_NE(section->selector(), nullptr);
    EXPECT_EQ(section->selector()->shownTab(), ComposerTab::stickers);
    desk.container->notifier(tabbed_section::composeTargetProvider)->clear(u"!b"_s);
    EXPECT_EQ(section->selector(), nullptr);
}

TEST(TabbedSection, TheThirdColumnShowsOnlyForTheTargetOfTheOpenChat) {
    // Runs once per theme; the dark pass also switches the language to Russian, so each screenshot
    // covers a different theme and language.
    for (const bool dark : {false, true}) {
        Desk desk(dark, dark ? AppLanguage::ru : AppLanguage::en,
                  {desktop_home::desktopPartsProvider.overrideWith([](prov::Ref) {
                      DesktopParts parts;
                      parts.chatList = desktop_home::plainChatList;
                      parts.conversation = desktop_home::pendingConversation;
                      parts.thirdColumn = [](prov::Container& c, QWidget* parent) -> QWidget* {
                          return new TabbedSection(c, parent);
                      };
                      return parts;
                  })});
        // The setting alone is not enough: the layout stays at two columns until the target's chat
        // is the one open in the pane.
        desk.settings()->setThirdColumn({.tabbedSection = true});
        auto* home = new DesktopHome(*desk.container, &desk.root);
        desk.root.resize(1240, 640);
        home->resize(1240, 640);
        desk.root.show();
        desk.chats({chat(u"!a"_s, u"Anna"_s, 2), chat(u"!b"_s, u"Boris"_s)});
        desk.container->notifier(chat_pane::chatPaneProvider)->open(u"!a"_s, std::nullopt);
        EXPECT_EQ(home->columnsLayout().mode, columns::Mode::two);
        int input = 0;
        auto targets = desk.container->notifier(tabbed_section::composeTargetProvider);
        targets->set(targetOf(u"!b"_s, &input));  // another chat's input
        EXPECT_EQ(home->columnsLayout().mode, columns::Mode::two);
        targets->set(targetOf(u"!a"_s, &input));
        EXPECT_EQ(home->columnsLayout().mode, columns::Mode::three);
        EXPECT_TRUE(home->thirdColumn()->isVisible());
        // Lets pending layout and paint events run before the screenshot.
        QTest::qWait(30);
        grabInto(*home, dark ? u"desktop-tabbed-dark"_s : u"desktop-tabbed-light"_s);
        // Clearing the open chat's target drops back to two columns.
        targets->clear(u"!a"_s);
        EXPECT_EQ(home->columnsLayout().mode, columns::Mode::two);
    }
}
