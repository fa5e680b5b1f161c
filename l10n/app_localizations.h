/*
 * Declares the abstract text table and its two final tables, English and Russian, each overriding
 * every pure virtual member, plus the lookup by locale. Callers hold a `shared_ptr<const
 * AppLocalizations>` and call members through it. Only `localeName` has a body inside a table
 * class; `isRussian` and `adminAppLine` are shared base code. A new text needs a pure virtual here
 * and an override in both tables; otherwise a table stays abstract and `lookupAppLocalizations`
 * cannot build it.
 */
#pragma once

// The text tables of the two languages. Screens take a text either from a member of the
// active table (AppLocalizations::of, localization_scope.h) or by the inline choice
// between their own English and Russian forms (l10n::choose). Tables are immutable, hold
// no state but their locale and may be shared freely.

#include <QString>

#include <memory>

// Abstract: every text is pure virtual, so each table must supply all of them, and the base holds
// no data.
class AppLocalizations {
public:
    // Virtual, so a table destroyed through a base pointer runs its own destructor.
    virtual ~AppLocalizations() = default;

    // "en" or "ru".
    virtual QString localeName() const = 0;
    // Non-virtual and exact: true only for a table whose `localeName` is exactly "ru".
    bool isRussian() const { return localeName() == u"ru"; }

    // Plain texts.
    virtual QString callAccept() const = 0;
    virtual QString callDecline() const = 0;
    virtual QString callIncomingBranding() const = 0;
    virtual QString callIncomingVideoBranding() const = 0;
    virtual QString callIncomingChannel() const = 0;
    virtual QString callMissed() const = 0;
    virtual QString callMissedChannel() const = 0;
    virtual QString updateDoneTitle() const = 0;
    virtual QString updateDoneText() const = 0;
    virtual QString updateDoneChannel() const = 0;

    // Counted nouns: the count, one space and the noun in the form of the count.
    virtual QString adminPeopleCount(qint64 n) const = 0;
    virtual QString bridgeAccounts(qint64 n) const = 0;
    virtual QString callHours(qint64 n) const = 0;
    virtual QString callMinutes(qint64 n) const = 0;
    virtual QString callSeconds(qint64 n) const = 0;
    virtual QString chatsCount(qint64 n) const = 0;
    virtual QString commentsCount(qint64 n) const = 0;
    virtual QString durationDays(qint64 n) const = 0;
    virtual QString durationMonths(qint64 n) const = 0;
    virtual QString durationWeeks(qint64 n) const = 0;
    virtual QString durationYears(qint64 n) const = 0;
    virtual QString folderExceptions(qint64 n) const = 0;
    virtual QString forwardedMessagesCount(qint64 n) const = 0;
    virtual QString forwardRecipients(qint64 n) const = 0;
    virtual QString members(qint64 n) const = 0;
    // `membersSpaced` and `subscribersSpaced` take a string after the count; how the two are
    // combined is up to each table.
    virtual QString membersSpaced(qint64 n, const QString& spaced) const = 0;
    virtual QString newMessages(qint64 n) const = 0;
    virtual QString notifyExceptionCount(qint64 n) const = 0;
    virtual QString pollAnswers(qint64 n) const = 0;
    virtual QString pollVotes(qint64 n) const = 0;
    virtual QString searchResultCount(qint64 n) const = 0;
    virtual QString seenCount(qint64 n) const = 0;
    virtual QString stickerCount(qint64 n) const = 0;
    virtual QString storyMinutesAgo(qint64 n) const = 0;
    virtual QString storyPeriodHours(qint64 n) const = 0;
    virtual QString storyPrivacyPeople(qint64 n) const = 0;
    virtual QString storyViewsCount(qint64 n) const = 0;
    virtual QString subscribersSpaced(qint64 n, const QString& spaced) const = 0;
    virtual QString taskbarUnread(qint64 n) const = 0;
    virtual QString telegramStickersEmojiLeftOut(qint64 n) const = 0;
    virtual QString tgmDays(qint64 n) const = 0;
    virtual QString tgmHoursLong(qint64 n) const = 0;
    virtual QString tgmMinutesLong(qint64 n) const = 0;
    virtual QString tgmSecondsLong(qint64 n) const = 0;
    virtual QString tgmSubscribersCount(qint64 n) const = 0;
    virtual QString tgmVotes(qint64 n) const = 0;

    // Other parameterised messages.
    virtual QString addStickersCount(const QString& stickers) const = 0;
    virtual QString removeStickersCount(const QString& stickers) const = 0;
    virtual QString editedAt(const QString& time) const = 0;
    virtual QString adminSummaryPartial(qint64 n) const = 0;
    virtual QString agentQueueTitle(qint64 n) const = 0;
    virtual QString archiveDesktopMore(const QString& names, qint64 n) const = 0;
    virtual QString deleteMessagesTitle(qint64 n) const = 0;
    virtual QString folderShowMore(qint64 n) const = 0;
    virtual QString forwardedOneToChats(qint64 n) const = 0;
    virtual QString forwardedSeveralToChats(qint64 n) const = 0;
    // Takes `n` and then two strings, `first` and `second`, in that order.
    virtual QString forwardedToTwoChats(qint64 n, const QString& first, const QString& second) const = 0;
    virtual QString forwardNameAndOthers(const QString& name, qint64 n) const = 0;
    virtual QString forwardStripFiles(qint64 n) const = 0;
    virtual QString forwardStripLocations(qint64 n) const = 0;
    virtual QString forwardStripMessages(qint64 n) const = 0;
    virtual QString forwardStripMusic(qint64 n) const = 0;
    virtual QString forwardStripRounds(qint64 n) const = 0;
    virtual QString forwardStripStickers(qint64 n) const = 0;
    virtual QString forwardStripVoices(qint64 n) const = 0;
    virtual QString messagesUnpinned(qint64 n) const = 0;
    virtual QString mutedHintChats(qint64 n) const = 0;
    virtual QString unmutedHintChats(qint64 n) const = 0;
    virtual QString newPollCanAdd(qint64 n) const = 0;
    virtual QString notifyExceptionsAlertChannels(qint64 n) const = 0;
    virtual QString notifyExceptionsAlertChats(qint64 n) const = 0;
    virtual QString notifyExceptionsAlertGroups(qint64 n) const = 0;
    virtual QString passcodeTooManyTries(qint64 n) const = 0;
    virtual QString pinnedMessagesCount(qint64 n) const = 0;
    virtual QString projectBotsLimitReached(qint64 n) const = 0;
    virtual QString sendFilesFilesSelected(qint64 n) const = 0;
    virtual QString sendFilesImagesSelected(qint64 n) const = 0;
    virtual QString serviceBoostCount(qint64 n, const QString& name) const = 0;
    virtual QString serviceBoostCountYou(qint64 n) const = 0;
    virtual QString storyKeepInfo(qint64 n) const = 0;
    virtual QString storyPrivacyExceptCount(qint64 n) const = 0;
    virtual QString storySharedToChats(qint64 n) const = 0;
    virtual QString telegramFolderMissing(qint64 n) const = 0;
    virtual QString telegramStickersDone(qint64 n) const = 0;
    virtual QString telegramStickersInstall(qint64 n) const = 0;
    virtual QString tgmMissedMany(qint64 n) const = 0;

    // The platform word ("android" Android, "windows" Windows, "ios" iOS, "macos" macOS,
    // "linux" Linux, anything else "—"), one space and the version; the same in both languages.
    QString adminAppLine(const QString& platform, const QString& version) const;
};

// Final, so nothing derives from the English table. `override` on each member turns any signature
// mismatch with the base into a build error instead of a new hidden overload.
class AppLocalizationsEn final : public AppLocalizations {
public:
    // A constant two-letter name, so `isRussian` is false for this table.
    QString localeName() const override { return QStringLiteral("en"); }
    // The members follow the base's order group by group, so the three lists can be checked side
    // by side.
    QString callAccept() const override;
    QString callDecline() const override;
    QString callIncomingBranding() const override;
    QString callIncomingVideoBranding() const override;
    QString callIncomingChannel() const override;
    QString callMissed() const override;
    QString callMissedChannel() const override;
    QString updateDoneTitle() const override;
    QString updateDoneText() const override;
    QString updateDoneChannel() const override;
    QString adminPeopleCount(qint64 n) const override;
    QString bridgeAccounts(qint64 n) const override;
    QString callHours(qint64 n) const override;
    QString callMinutes(qint64 n) const override;
    QString callSeconds(qint64 n) const override;
    QString chatsCount(qint64 n) const override;
    QString commentsCount(qint64 n) const override;
    QString durationDays(qint64 n) const override;
    QString durationMonths(qint64 n) const override;
    QString durationWeeks(qint64 n) const override;
    QString durationYears(qint64 n) const override;
    QString folderExceptions(qint64 n) const override;
    QString forwardedMessagesCount(qint64 n) const override;
    QString forwardRecipients(qint64 n) const override;
    QString members(qint64 n) const override;
    QString membersSpaced(qint64 n, const QString& spaced) const override;
    QString newMessages(qint64 n) const override;
    QString notifyExceptionCount(qint64 n) const override;
    QString pollAnswers(qint64 n) const override;
    QString pollVotes(qint64 n) const override;
    QString searchResultCount(qint64 n) const override;
    QString seenCount(qint64 n) const override;
    QString stickerCount(qint64 n) const override;
    QString storyMinutesAgo(qint64 n) const override;
    QString storyPeriodHours(qint64 n) const override;
    QString storyPrivacyPeople(qint64 n) const override;
    QString storyViewsCount(qint64 n) const override;
    QString subscribersSpaced(qint64 n, const QString& spaced) const override;
    QString taskbarUnread(qint64 n) const override;
    QString telegramStickersEmojiLeftOut(qint64 n) const override;
    QString tgmDays(qint64 n) const override;
    QString tgmHoursLong(qint64 n) const override;
    QString tgmMinutesLong(qint64 n) const override;
    QString tgmSecondsLong(qint64 n) const override;
    QString tgmSubscribersCount(qint64 n) const override;
    QString tgmVotes(qint64 n) const override;
    // `addStickersCount` and `removeStickersCount` take a `QString`, not a `qint64`, in both
    // tables.
    QString addStickersCount(const QString& stickers) const override;
    QString removeStickersCount(const QString& stickers) const override;
    QString editedAt(const QString& time) const override;
    QString adminSummaryPartial(qint64 n) const override;
    QString agentQueueTitle(qint64 n) const override;
    QString archiveDesktopMore(const QString& names, qint64 n) const override;
    QString deleteMessagesTitle(qint64 n) const override;
    QString folderShowMore(qint64 n) const override;
    QString forwardedOneToChats(qint64 n) const override;
    QString forwardedSeveralToChats(qint64 n) const override;
    QString forwardedToTwoChats(qint64 n, const QString& first, const QString& second) const override;
    QString forwardNameAndOthers(const QString& name, qint64 n) const override;
    QString forwardStripFiles(qint64 n) const override;
    QString forwardStripLocations(qint64 n) const override;
    QString forwardStripMessages(qint64 n) const override;
    QString forwardStripMusic(qint64 n) const override;
    QString forwardStripRounds(qint64 n) const override;
    QString forwardStripStickers(qint64 n) const override;
    QString forwardStripVoices(qint64 n) const override;
    QString messagesUnpinned(qint64 n) const override;
    QString mutedHintChats(qint64 n) const override;
    QString unmutedHintChats(qint64 n) const override;
    QString newPollCanAdd(qint64 n) const override;
    QString notifyExceptionsAlertChannels(qint64 n) const override;
    QString notifyExceptionsAlertChats(qint64 n) const override;
    QString notifyExceptionsAlertGroups(qint64 n) const override;
    QString passcodeTooManyTries(qint64 n) const override;
    QString pinnedMessagesCount(qint64 n) const override;
    QString projectBotsLimitReached(qint64 n) const override;
    QString sendFilesFilesSelected(qint64 n) const override;
    QString sendFilesImagesSelected(qint64 n) const override;
    QString serviceBoostCount(qint64 n, const QString& name) const override;
    QString serviceBoostCountYou(qint64 n) const override;
    QString storyKeepInfo(qint64 n) const override;
    QString storyPrivacyExceptCount(qint64 n) const override;
    QString storySharedToChats(qint64 n) const override;
    QString telegramFolderMissing(qint64 n) const override;
    QString telegramStickersDone(qint64 n) const override;
    QString telegramStickersInstall(qint64 n) const override;
    QString tgmMissedMany(qint64 n) const override;
};

// Final as well, with the same member list as the English table.
class AppLocalizationsRu final : public AppLocalizations {
public:
    // Returns "ru", the one value for which `isRussian` is true.
    QString localeName() const override { return QStringLiteral("ru"); }
    QString callAccept() const override;
    QString callDecline() const override;
    QString callIncomingBranding() const override;
    QString callIncomingVideoBranding() const override;
    QString callIncomingChannel() const override;
    QString callMissed() const override;
    QString callMissedChannel() const override;
    QString updateDoneTitle() const override;
    QString updateDoneText() const override;
    QString updateDoneChannel() const override;
    // In Russian a noun after a count has more than two forms: for instance, 1 and 21 share one
    // form, 2–4 and 22–24 another, and 5–20 a third.
    QString adminPeopleCount(qint64 n) const override;
    QString bridgeAccounts(qint64 n) const override;
    QString callHours(qint64 n) const override;
    QString callMinutes(qint64 n) const override;
    QString callSeconds(qint64 n) const override;
    QString chatsCount(qint64 n) const override;
    QString commentsCount(qint64 n) const override;
    QString durationDays(qint64 n) const override;
    QString durationMonths(qint64 n) const override;
    QString durationWeeks(qint64 n) const override;
    QString durationYears(qint64 n) const override;
    QString folderExceptions(qint64 n) const override;
    QString forwardedMessagesCount(qint64 n) const override;
    QString forwardRecipients(qint64 n) const override;
    QString members(qint64 n) const override;
    // Here too the string follows the count.
    QString membersSpaced(qint64 n, const QString& spaced) const override;
    QString newMessages(qint64 n) const override;
    QString notifyExceptionCount(qint64 n) const override;
    QString pollAnswers(qint64 n) const override;
    QString pollVotes(qint64 n) const override;
    QString searchResultCount(qint64 n) const override;
    QString seenCount(qint64 n) const override;
    QString stickerCount(qint64 n) const override;
    QString storyMinutesAgo(qint64 n) const override;
    QString storyPeriodHours(qint64 n) const override;
    QString storyPrivacyPeople(qint64 n) const override;
    QString storyViewsCount(qint64 n) const override;
    QString subscribersSpaced(qint64 n, const QString& spaced) const override;
    QString taskbarUnread(qint64 n) const override;
    QString telegramStickersEmojiLeftOut(qint64 n) const override;
    QString tgmDays(qint64 n) const override;
    QString tgmHoursLong(qint64 n) const override;
    QString tgmMinutesLong(qint64 n) const override;
    QString tgmSecondsLong(qint64 n) const override;
    QString tgmSubscribersCount(qint64 n) const override;
    QString tgmVotes(qint64 n) const override;
    QString addStickersCount(const QString& stickers) const override;
    QString removeStickersCount(const QString& stickers) const override;
    QString editedAt(const QString& time) const override;
    QString adminSummaryPartial(qint64 n) const override;
    QString agentQueueTitle(qint64 n) const override;
    QString archiveDesktopMore(const QString& names, qint64 n) const override;
    QString deleteMessagesTitle(qint64 n) const override;
    QString folderShowMore(qint64 n) const override;
    QString forwardedOneToChats(qint64 n) const override;
    QString forwardedSeveralToChats(qint64 n) const override;
    QString forwardedToTwoChats(qint64 n, const QString& first, const QString& second) const override;
    QString forwardNameAndOthers(const QString& name, qint64 n) const override;
    QString forwardStripFiles(qint64 n) const override;
    QString forwardStripLocations(qint64 n) const override;
    QString forwardStripMessages(qint64 n) const override;
    QString forwardStripMusic(qint64 n) const override;
    QString forwardStripRounds(qint64 n) const override;
    QString forwardStripStickers(qint64 n) const override;
    QString forwardStripVoices(qint64 n) const override;
    QString messagesUnpinned(qint64 n) const override;
    QString mutedHintChats(qint64 n) const override;
    QString unmutedHintChats(qint64 n) const override;
    QString newPollCanAdd(qint64 n) const override;
    QString notifyExceptionsAlertChannels(qint64 n) const override;
    QString notifyExceptionsAlertChats(qint64 n) const override;
    QString notifyExceptionsAlertGroups(qint64 n) const override;
    QString passcodeTooManyTries(qint64 n) const override;
    QString pinnedMessagesCount(qint64 n) const override;
    QString projectBotsLimitReached(qint64 n) const override;
    QString sendFilesFilesSelected(qint64 n) const override;
    QString sendFilesImagesSelected(qint64 n) const override;
    // Takes the count first, then the name.
    QString serviceBoostCount(qint64 n, const QString& name) const override;
    QString serviceBoostCountYou(qint64 n) const override;
    QString storyKeepInfo(qint64 n) const override;
    QString storyPrivacyExceptCount(qint64 n) const override;
    QString storySharedToChats(qint64 n) const override;
    QString telegramFolderMissing(qint64 n) const override;
    QString telegramStickersDone(qint64 n) const override;
    QString telegramStickersInstall(qint64 n) const override;
    QString tgmMissedMany(qint64 n) const override;
};

namespace app_localizations {

// The table of a language code ("en", "ru", or a locale name whose language is one of
// them); any other language throws std::invalid_argument("AppLocalizations.delegate failed
// to load unsupported locale \"<name>\". ...").
std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QString& locale);

}  // namespace app_localizations
