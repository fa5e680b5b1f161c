/*
 * Checks the English and Russian message tables: plural categories, counted forms, argument
 * filling and selection, table lookup by locale name, and how widgets find their table. The en and
 * ru tables are shared instances that the table tests call directly. The last two tests build
 * widget trees in which LocalizationScope or LanguageHost puts a table on a root widget, and
 * l10n::of finds that table from a descendant. Listener counts LanguageChange events, so a test
 * can tell that swapping tables notified the widgets.
 */
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "l10n/plural.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Shared by the table tests, which reach them only through const members.
const AppLocalizationsEn en;
const AppLocalizationsRu ru;

// Counts a widget's language changes.
class Listener final : public QWidget {
public:
    using QWidget::QWidget;
    // Compared before and after a language switch, not checked as an absolute number.
    int changes = 0;

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LanguageChange) ++changes;
        // Passes the event on so QWidget's own handling still runs.
        QWidget::changeEvent(e);
    }
};

}  // namespace

TEST(PluralRules, CategoriesOfBothLanguages) {
    using enum l10n::PluralCategory;
    struct Case {
        qint64 n;
        l10n::PluralCategory english;
        l10n::PluralCategory russian;
    };
    // Worked: in Russian 21 and 101 are one (they end in 1 but not 11), 22 is few (it ends in 2 to
    // 4 but not 12 to 14), and 11, 12, 14, 111 and 112 are many because of their teen endings. In
    // English only 1 is one.
    const Case cases[] = {
        {0, other, many}, {1, one, one},     {2, other, few},   {3, other, few},    {4, other, few},
        {5, other, many}, {11, other, many}, {12, other, many}, {14, other, many},  {20, other, many},
        {21, other, one}, {22, other, few},  {101, other, one}, {111, other, many}, {112, other, many},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(l10n::pluralCategory(u"en", c.n), c.english) << c.n;
        EXPECT_EQ(l10n::pluralCategory(u"ru", c.n), c.russian) << c.n;
    }
}

TEST(MessageTables, CountedMessagesTakeTheFormOfTheCount) {
    struct Case {
        qint64 n;
        const char* english;
        const char* russian;
    };
    // Each count shows the form its Russian category picks: 21 and 101 take the one form, 22 takes
    // the few form, and 0, 5, 11 and 111 take the many form.
    const Case newMessages[] = {
        {0, "0 new messages", "0 новых сообщений"},       {1, "1 new message", "1 новое сообщение"},
        {2, "2 new messages", "2 новых сообщения"},       {5, "5 new messages", "5 новых сообщений"},
        {11, "11 new messages", "11 новых сообщений"},    {21, "21 new messages", "21 новое сообщение"},
        {22, "22 new messages", "22 новых сообщения"},    {101, "101 new messages", "101 новое сообщение"},
        {111, "111 new messages", "111 новых сообщений"},
    };
    for (const auto& c : newMessages) {
        EXPECT_EQ(en.newMessages(c.n), QString::fromUtf8(c.english));
        EXPECT_EQ(ru.newMessages(c.n), QString::fromUtf8(c.russian));
    }
}

TEST(MessageTables, OnlyASingleMessageGoesWithoutItsNumber) {
    struct Case {
        qint64 n;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        {1, "Delete message", "Удалить сообщение"},
        {21, "Delete 21 messages", "Удалить 21 сообщение"},  // the "one" form, but counted
        {101, "Delete 101 messages", "Удалить 101 сообщение"},
        {2, "Delete 2 messages", "Удалить 2 сообщения"},
        {5, "Delete 5 messages", "Удалить 5 сообщений"},
        {111, "Delete 111 messages", "Удалить 111 сообщений"},
    };
    // The count goes into the failure message, so a wrong form names its number.
    for (const auto& c : cases) {
        EXPECT_EQ(en.deleteMessagesTitle(c.n), QString::fromUtf8(c.english)) << c.n;
        EXPECT_EQ(ru.deleteMessagesTitle(c.n), QString::fromUtf8(c.russian)) << c.n;
    }
    // Two chats, no number shown: the singular is for one message only.
    EXPECT_EQ(ru.forwardedToTwoChats(1, u"A"_s, u"B"_s), u"Сообщение переслано в чаты A и B."_s);
    // 3 and 21 both take the plural sentence, even though 21 is in Russian's one category.
    EXPECT_EQ(ru.forwardedToTwoChats(3, u"A"_s, u"B"_s), u"Сообщения пересланы в чаты A и B."_s);
    EXPECT_EQ(ru.forwardedToTwoChats(21, u"A"_s, u"B"_s), u"Сообщения пересланы в чаты A и B."_s);
    EXPECT_EQ(en.forwardedToTwoChats(1, u"A"_s, u"B"_s), u"Message forwarded to A and B."_s);
}

TEST(MessageTables, MessagesWithFewerFormsServeEveryCount) {
    struct Case {
        QString got;
        const char* expected;
    };
    // Messages with fewer forms than the language has: one text serves every count, or English
    // keeps only one and other, as in 1 Seen against 7 Seen. The spaced variants take the raw
    // count to choose the form and a preformatted string to display, so 1234 shown as 1 234 takes
    // the few form, since it ends in 4 but not 14.
    const Case cases[] = {
        {en.seenCount(1), "1 Seen"},
        {en.seenCount(7), "7 Seen"},
        {ru.callMinutes(1), "1 мин."},
        {ru.callMinutes(22), "22 мин."},
        {ru.durationWeeks(5), "5 нед."},
        {ru.folderShowMore(21), "Показать ещё 21"},
        {ru.adminSummaryPartial(1), "О 1 человеке сервер ответил не всё: этих сведений нет в счётчиках."},
        {ru.adminSummaryPartial(3), "О 3 людях сервер ответил не всё: этих сведений нет в счётчиках."},
        {ru.forwardNameAndOthers(u"Anna"_s, 5), "Anna и 5 других"},
        {ru.storyPrivacyExceptCount(2), "кроме 2 человек"},
        {en.pinnedMessagesCount(1), "Pinned Message"},
        {en.pinnedMessagesCount(3), "3 Pinned Messages"},
        {en.passcodeTooManyTries(1), "Too many tries.\nPlease try again in 1 second."},
        {ru.membersSpaced(1234, u"1 234"_s), "1 234 участника"},
        {en.membersSpaced(1234, u"1,234"_s), "1,234 members"},
        {ru.subscribersSpaced(21, u"21"_s), "21 подписчик"},
        {en.callAccept(), "Accept"},
        {ru.updateDoneTitle(), "Nolm by Ravlen обновлён"},
        {ru.archiveDesktopMore(u"\uFFFC"_s, 3), "\uFFFC и ещё 3 чата"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}

TEST(MessageTables, EveryCountedMessageFillsItsCountInBothLanguages) {
    using Counted = QString (AppLocalizations::*)(qint64) const;
    // Member-function pointers to the messages that take one count, so the loop below can call
    // every one on both tables.
    const Counted messages[] = {
        &AppLocalizations::adminPeopleCount,
        &AppLocalizations::bridgeAccounts,
        &AppLocalizations::callHours,
        &AppLocalizations::callMinutes,
        &AppLocalizations::callSeconds,
        &AppLocalizations::chatsCount,
        &AppLocalizations::commentsCount,
        &AppLocalizations::durationDays,
        &AppLocalizations::durationMonths,
        &AppLocalizations::durationWeeks,
        &AppLocalizations::durationYears,
        &AppLocalizations::folderExceptions,
        &AppLocalizations::forwardedMessagesCount,
        &AppLocalizations::forwardRecipients,
        &AppLocalizations::members,
        &AppLocalizations::newMessages,
        &AppLocalizations::notifyExceptionCount,
        &AppLocalizations::pollAnswers,
        &AppLocalizations::pollVotes,
        &AppLocalizations::searchResultCount,
        &AppLocalizations::seenCount,
        &AppLocalizations::stickerCount,
        &AppLocalizations::storyMinutesAgo,
        &AppLocalizations::storyPeriodHours,
        &AppLocalizations::storyPrivacyPeople,
        &AppLocalizations::storyViewsCount,
        &AppLocalizations::taskbarUnread,
        &AppLocalizations::telegramStickersEmojiLeftOut,
        &AppLocalizations::tgmDays,
        &AppLocalizations::tgmHoursLong,
        &AppLocalizations::tgmMinutesLong,
        &AppLocalizations::tgmSecondsLong,
        &AppLocalizations::tgmSubscribersCount,
        &AppLocalizations::tgmVotes,
        &AppLocalizations::adminSummaryPartial,
        &AppLocalizations::agentQueueTitle,
        &AppLocalizations::deleteMessagesTitle,
        &AppLocalizations::folderShowMore,
        &AppLocalizations::forwardedOneToChats,
        &AppLocalizations::forwardedSeveralToChats,
        &AppLocalizations::forwardStripFiles,
        &AppLocalizations::forwardStripLocations,
        &AppLocalizations::forwardStripMessages,
        &AppLocalizations::forwardStripMusic,
        &AppLocalizations::forwardStripRounds,
        &AppLocalizations::forwardStripStickers,
        &AppLocalizations::forwardStripVoices,
        &AppLocalizations::messagesUnpinned,
        &AppLocalizations::mutedHintChats,
        &AppLocalizations::unmutedHintChats,
        &AppLocalizations::newPollCanAdd,
        &AppLocalizations::notifyExceptionsAlertChannels,
        &AppLocalizations::notifyExceptionsAlertChats,
        &AppLocalizations::notifyExceptionsAlertGroups,
        &AppLocalizations::passcodeTooManyTries,
        &AppLocalizations::pinnedMessagesCount,
        &AppLocalizations::projectBotsLimitReached,
        &AppLocalizations::sendFilesFilesSelected,
        &AppLocalizations::sendFilesImagesSelected,
        &AppLocalizations::serviceBoostCountYou,
        &AppLocalizations::storyKeepInfo,
        &AppLocalizations::storyPrivacyExceptCount,
        &AppLocalizations::storySharedToChats,
        &AppLocalizations::telegramFolderMissing,
        &AppLocalizations::telegramStickersDone,
        &AppLocalizations::telegramStickersInstall,
        &AppLocalizations::tgmMissedMany,
    };
    for (const AppLocalizations* table :
         {static_cast<const AppLocalizations*>(&en), static_cast<const AppLocalizations*>(&ru)})
        for (auto message : messages)
            for (qint64 n : {0, 1, 2, 5, 11, 21, 101, 111}) {
                // Called through the base pointer, so each table's own override runs.
                const QString text = (table->*message)(n);
                EXPECT_FALSE(text.isEmpty());
                // A brace left in the text means a placeholder went unfilled in the form chosen
                // for that count.
                EXPECT_FALSE(text.contains(u'{')) << text.toStdString();
            }
}

TEST(MessageTables, AppLineNamesThePlatform) {
    struct Case {
        const char* platform;
        const char* line;
    };
    // Known platform names map to their display spelling; anything else, other included, becomes a
    // dash before the version.
    const Case cases[] = {
        {"windows", "Windows 2.1"}, {"android", "Android 2.1"}, {"ios", "iOS 2.1"}, {"macos", "macOS 2.1"},
        {"linux", "Linux 2.1"},     {"other", "— 2.1"},         {"tizen", "— 2.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(en.adminAppLine(QString::fromUtf8(c.platform), u"2.1"_s), QString::fromUtf8(c.line));
        EXPECT_EQ(ru.adminAppLine(QString::fromUtf8(c.platform), u"2.1"_s), QString::fromUtf8(c.line));
    }
}

TEST(MessageArguments, InsertedAsTheyAreInOnePass) {
    // The argument {n} is pasted as it is and not filled again, so its braces survive next to the
    // space that follows.
    EXPECT_EQ(en.serviceBoostCount(2, u"{n} "_s), u"{n}  boosted the group 2 times"_s);
    // Single pass: a's value {b} is not expanded again, the b slot becomes 7, and {c}, which has
    // no argument, stays as literal text.
    EXPECT_EQ(l10n::fill(u"{a}{b}{c}"_s, {{u"a", u"{b}"_s}, {u"b", qint64(7)}}), u"{b}7{c}"_s);
}

TEST(MessageArguments, SelectTakesTheKeyThenTheLastPartThenOther) {
    // Lookup order: the exact key, then the part after the last dot (m.video gives video), then
    // other.
    const QList<std::pair<QString, QString>> cases{{u"image"_s, u"I"_s}, {u"video"_s, u"V"_s}, {u"other"_s, u"O"_s}};
    EXPECT_EQ(l10n::select(u"image"_s, cases), u"I"_s);
    EXPECT_EQ(l10n::select(u"m.video"_s, cases), u"V"_s);
    EXPECT_EQ(l10n::select(u"m.audio"_s, cases), u"O"_s);
}

TEST(TableLookup, EnglishAndRussianOnly) {
    EXPECT_EQ(app_localizations::lookupAppLocalizations(u"en"_s)->localeName(), u"en"_s);
    // ru-RU resolves to the ru table by its language; a locale with no table throws
    // invalid_argument, whose message names the locale in quotes.
    EXPECT_EQ(app_localizations::lookupAppLocalizations(u"ru-RU"_s)->localeName(), u"ru"_s);
    try {
        app_localizations::lookupAppLocalizations(u"de"_s);
        FAIL() << "German has no table";
    } catch (const std::invalid_argument& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            u"AppLocalizations.delegate failed to load unsupported locale \"de\""_s));
    }
}

TEST(LocalizationScope, ViewsReadTheNearestTableAndFailOutsideOne) {
    QWidget root;
    // A grandchild of root, so the lookup has to walk past a parent with no table; both widgets
    // are owned by root through Qt parenting.
    auto* inner = new QWidget(new QWidget(&root));
    LocalizationScope::of(&root)->setTable(std::make_shared<AppLocalizationsRu>());
    EXPECT_EQ(l10n::of(inner).localeName(), u"ru"_s);
    EXPECT_EQ(l10n::choose(inner, u"Cancel"_s, u"Отмена"_s), u"Отмена"_s);
    QWidget stray;
    // A widget outside any tree with a table gets no default; of throws logic_error.
    EXPECT_THROW(l10n::of(&stray), std::logic_error);
}

TEST(LanguageHost, ChangingTheSettingSwapsTheTableAtOnce) {
    QWidget root;
    auto* label = new Listener(&root);
    QList<LocaleTag> system{LocaleTag::parse(u"en-US"_s)};
    // The preferred callback reads system by reference, so a later change to the list is seen once
    // recheck runs; toolkitTexts makes the host switch Qt's own translations as well.
    LanguageHost host(&root, AppLanguage::system, {.preferred = [&] { return system; }, .toolkitTexts = true});
    EXPECT_EQ(l10n::of(label).localeName(), u"en"_s);

    const int before = label->changes;
    host.settingChanged(AppLanguage::ru);
    EXPECT_EQ(l10n::of(label).localeName(), u"ru"_s);
    // Swapping the table sends LanguageChange to widgets under root.
    EXPECT_GT(label->changes, before);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Отмена"_s);  // the toolkit's own texts

    // Going back to system restores the English table and Qt's untranslated texts.
    host.settingChanged(AppLanguage::system);
    EXPECT_EQ(l10n::of(label).localeName(), u"en"_s);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);

    // uk-UA alone puts a fallback language first, so recheck moves the app to Russian without any
    // change of setting.
    system = {LocaleTag::parse(u"uk-UA"_s)};
    host.recheck();
    EXPECT_EQ(l10n::of(label).localeName(), u"ru"_s);
}
