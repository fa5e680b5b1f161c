/*
 * Supplies the English text for every AppLocalizationsEn message. Fixed labels return a string
 * literal. Counted messages pass n and a pair of .one/.other templates to the local plural helper,
 * which asks l10n::plural to pick the form for "en". The chosen template then goes to fill, which
 * replaces each {name} placeholder with the matching value from the map. No method here sets .few
 * or .many. No method reads member state, so the methods can be called in any order.
 */
#include "l10n/app_localizations.h"

#include "l10n/plural.h"

using namespace Qt::StringLiterals;
using l10n::fill;

namespace {

// Binds the locale code "en" so each method below passes only the count and its forms. The
// anonymous namespace gives it internal linkage, so it does not clash with the same-named helper
// in app_localizations_ru.cpp.
QString plural(qint64 n, const l10n::PluralForms& forms) {
    return l10n::plural(u"en", n, forms);
}

}  // namespace

QString AppLocalizationsEn::callAccept() const {
    return u"Accept"_s;
}

QString AppLocalizationsEn::callDecline() const {
    return u"Decline"_s;
}

// The video variant below differs from this label only by the added word, so the two stay easy to
// keep in step.
QString AppLocalizationsEn::callIncomingBranding() const {
    return u"Ravlen Call"_s;
}

QString AppLocalizationsEn::callIncomingVideoBranding() const {
    return u"Ravlen Video Call"_s;
}

// The missed-call channel label further down is separate text, so the two channel names can be
// worded independently.
QString AppLocalizationsEn::callIncomingChannel() const {
    return u"Incoming calls"_s;
}

QString AppLocalizationsEn::callMissed() const {
    return u"Missed Call"_s;
}

QString AppLocalizationsEn::callMissedChannel() const {
    return u"Missed calls"_s;
}

QString AppLocalizationsEn::updateDoneTitle() const {
    return u"Nolm by Ravlen is updated"_s;
}

QString AppLocalizationsEn::updateDoneText() const {
    return u"Tap to open."_s;
}

QString AppLocalizationsEn::updateDoneChannel() const {
    return u"Updates"_s;
}

// Counted methods follow one pattern: plural picks a template by count, then fill puts n where {n}
// stands. For n = 1 the .one template gives "1 person". Other counts take .other, so 0 gives "0
// people" and 3 gives "3 people".
QString AppLocalizationsEn::adminPeopleCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} person"_s, .other = u"{n} people"_s}), {{u"n", n}});
}

// For n = 2, plural picks .other and fill turns "{n} accounts" into "2 accounts".
QString AppLocalizationsEn::bridgeAccounts(qint64 n) const {
    return fill(plural(n, {.one = u"{n} account"_s, .other = u"{n} accounts"_s}), {{u"n", n}});
}

// Gives a single unit with its count: callHours(1) is "1 hour" and callHours(12) is "12 hours".
// Minutes and seconds below work the same way.
QString AppLocalizationsEn::callHours(qint64 n) const {
    return fill(plural(n, {.one = u"{n} hour"_s, .other = u"{n} hours"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::callMinutes(qint64 n) const {
    return fill(plural(n, {.one = u"{n} minute"_s, .other = u"{n} minutes"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::callSeconds(qint64 n) const {
    return fill(plural(n, {.one = u"{n} second"_s, .other = u"{n} seconds"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::chatsCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} chat"_s, .other = u"{n} chats"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::commentsCount(qint64 n) const {
    // The noun is capitalised here, unlike chatsCount above: n = 1 gives "1 Comment" and n = 4
    // gives "4 Comments".
    return fill(plural(n, {.one = u"{n} Comment"_s, .other = u"{n} Comments"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::durationDays(qint64 n) const {
    return fill(plural(n, {.one = u"{n} day"_s, .other = u"{n} days"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::durationMonths(qint64 n) const {
    return fill(plural(n, {.one = u"{n} month"_s, .other = u"{n} months"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::durationWeeks(qint64 n) const {
    return fill(plural(n, {.one = u"{n} week"_s, .other = u"{n} weeks"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::durationYears(qint64 n) const {
    return fill(plural(n, {.one = u"{n} year"_s, .other = u"{n} years"_s}), {{u"n", n}});
}

// Uses the same strings as notifyExceptionCount. Because it is a separate method, either one can
// be reworded without touching the other.
QString AppLocalizationsEn::folderExceptions(qint64 n) const {
    return fill(plural(n, {.one = u"{n} exception"_s, .other = u"{n} exceptions"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::forwardedMessagesCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} forwarded message"_s, .other = u"{n} forwarded messages"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::forwardRecipients(qint64 n) const {
    return fill(plural(n, {.one = u"{n} recipient"_s, .other = u"{n} recipients"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::members(qint64 n) const {
    return fill(plural(n, {.one = u"{n} member"_s, .other = u"{n} members"_s}), {{u"n", n}});
}

// Here n only picks the form. The number shown comes from spaced, since neither template holds
// {n}. Both arguments should describe the same count, or the noun will not match the shown number.
// For example, n = 1200 with spaced "1 200" gives "1 200 members".
QString AppLocalizationsEn::membersSpaced(qint64 n, const QString& spaced) const {
    return fill(plural(n, {.one = u"{spaced} member"_s, .other = u"{spaced} members"_s}),
                {{u"n", n}, {u"spaced", spaced}});
}

QString AppLocalizationsEn::newMessages(qint64 n) const {
    return fill(plural(n, {.one = u"{n} new message"_s, .other = u"{n} new messages"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::notifyExceptionCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} exception"_s, .other = u"{n} exceptions"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::pollAnswers(qint64 n) const {
    return fill(plural(n, {.one = u"{n} answer"_s, .other = u"{n} answers"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::pollVotes(qint64 n) const {
    return fill(plural(n, {.one = u"{n} vote"_s, .other = u"{n} votes"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::searchResultCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} result"_s, .other = u"{n} results"_s}), {{u"n", n}});
}

// Both forms are identical, so the count changes only the number shown: 1 gives "1 Seen" and 7
// gives "7 Seen".
QString AppLocalizationsEn::seenCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} Seen"_s, .other = u"{n} Seen"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::stickerCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} sticker"_s, .other = u"{n} stickers"_s}), {{u"n", n}});
}

// The word "ago" sits inside both templates, so callers get the whole phrase, e.g. 5 gives "5
// minutes ago".
QString AppLocalizationsEn::storyMinutesAgo(qint64 n) const {
    return fill(plural(n, {.one = u"{n} minute ago"_s, .other = u"{n} minutes ago"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::storyPeriodHours(qint64 n) const {
    return fill(plural(n, {.one = u"{n} hour"_s, .other = u"{n} hours"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::storyPrivacyPeople(qint64 n) const {
    return fill(plural(n, {.one = u"{n} person"_s, .other = u"{n} people"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::storyViewsCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} view"_s, .other = u"{n} views"_s}), {{u"n", n}});
}

// Same scheme as membersSpaced: n chooses subscriber or subscribers, and spaced supplies the text
// shown in place of the number.
QString AppLocalizationsEn::subscribersSpaced(qint64 n, const QString& spaced) const {
    return fill(plural(n, {.one = u"{spaced} subscriber"_s, .other = u"{spaced} subscribers"_s}),
                {{u"n", n}, {u"spaced", spaced}});
}

// Title case in both forms: 1 gives "1 Unread Message" and 9 gives "9 Unread Messages".
QString AppLocalizationsEn::taskbarUnread(qint64 n) const {
    return fill(plural(n, {.one = u"{n} Unread Message"_s, .other = u"{n} Unread Messages"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::telegramStickersEmojiLeftOut(qint64 n) const {
    return fill(plural(n, {.one = u"{n} emoji set left out"_s, .other = u"{n} emoji sets left out"_s}), {{u"n", n}});
}

// Same forms as durationDays; the tgm-prefixed methods below likewise repeat earlier wording under
// their own keys.
QString AppLocalizationsEn::tgmDays(qint64 n) const {
    return fill(plural(n, {.one = u"{n} day"_s, .other = u"{n} days"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::tgmHoursLong(qint64 n) const {
    return fill(plural(n, {.one = u"{n} hour"_s, .other = u"{n} hours"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::tgmMinutesLong(qint64 n) const {
    return fill(plural(n, {.one = u"{n} minute"_s, .other = u"{n} minutes"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::tgmSecondsLong(qint64 n) const {
    return fill(plural(n, {.one = u"{n} second"_s, .other = u"{n} seconds"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::tgmSubscribersCount(qint64 n) const {
    return fill(plural(n, {.one = u"{n} subscriber"_s, .other = u"{n} subscribers"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::tgmVotes(qint64 n) const {
    return fill(plural(n, {.one = u"{n} vote"_s, .other = u"{n} votes"_s}), {{u"n", n}});
}

// No count is taken here, so plural is skipped and the template is filled directly. Whatever text
// the caller passes replaces {stickers} unchanged, so any count wording must already be in it.
QString AppLocalizationsEn::addStickersCount(const QString& stickers) const {
    return fill(u"Add {stickers}"_s, {{u"stickers", stickers}});
}

QString AppLocalizationsEn::removeStickersCount(const QString& stickers) const {
    return fill(u"Remove {stickers}"_s, {{u"stickers", stickers}});
}

// The time text is inserted as given, so formatting it is the caller's job; "12:30" gives "Edited:
// 12:30".
QString AppLocalizationsEn::editedAt(const QString& time) const {
    return fill(u"Edited: {time}"_s, {{u"time", time}});
}

// Only the noun changes with the count: n = 1 gives "...of 1 person..." and any other count gives
// "...of n people...".
QString AppLocalizationsEn::adminSummaryPartial(qint64 n) const {
    return fill(plural(n, {.one = u"The server could not tell everything of {n} person: the counts lack it."_s,
                           .other = u"The server could not tell everything of {n} people: the counts lack it."_s}),
                {{u"n", n}});
}

QString AppLocalizationsEn::agentQueueTitle(qint64 n) const {
    return fill(plural(n, {.one = u"{n} message queued"_s, .other = u"{n} messages queued"_s}), {{u"n", n}});
}

// The names text comes first, and n counts only the chats beyond those names. For example, names
// "A, B" with n = 3 gives "A, B and 3 more chats".
QString AppLocalizationsEn::archiveDesktopMore(const QString& names, qint64 n) const {
    return fill(plural(n, {.one = u"{names} and {n} more chat"_s, .other = u"{names} and {n} more chats"_s}),
                {{u"names", names}, {u"n", n}});
}

// The .one template has no {n}, so n = 1 reads "Delete message" with no number. Other counts show
// it, e.g. 0 gives "Delete 0 messages" and 5 gives "Delete 5 messages".
QString AppLocalizationsEn::deleteMessagesTitle(qint64 n) const {
    return fill(plural(n, {.one = u"Delete message"_s, .other = u"Delete {n} messages"_s}), {{u"n", n}});
}

// The whole phrase is in title case: 1 gives "Show 1 More Chat" and 6 gives "Show 6 More Chats".
QString AppLocalizationsEn::folderShowMore(qint64 n) const {
    return fill(plural(n, {.one = u"Show {n} More Chat"_s, .other = u"Show {n} More Chats"_s}), {{u"n", n}});
}

// The message count is fixed at one and n counts target chats, e.g. 4 gives "Message forwarded to
// 4 chats."
QString AppLocalizationsEn::forwardedOneToChats(qint64 n) const {
    return fill(plural(n, {.one = u"Message forwarded to {n} chat."_s, .other = u"Message forwarded to {n} chats."_s}),
                {{u"n", n}});
}

QString AppLocalizationsEn::forwardedSeveralToChats(qint64 n) const {
    return fill(
        plural(n, {.one = u"Messages forwarded to {n} chat."_s, .other = u"Messages forwarded to {n} chats."_s}),
        {{u"n", n}});
}

// Here n counts messages, not chats. It only switches between "Message" and "Messages", while the
// two chat names fill {first} and {second]. Neither template holds {n}, so the number never
// appears in the text.
QString AppLocalizationsEn::forwardedToTwoChats(qint64 n, const QString& first, const QString& second) const {
    return fill(plural(n, {.one = u"Message forwarded to {first} and {second}."_s,
                           .other = u"Messages forwarded to {first} and {second}."_s}),
                {{u"n", n}, {u"first", first}, {u"second", second}});
}

// The name comes before the count of others, so "Ann" with n = 2 gives "Ann and 2 others".
QString AppLocalizationsEn::forwardNameAndOthers(const QString& name, qint64 n) const {
    return fill(plural(n, {.one = u"{name} and {n} other"_s, .other = u"{name} and {n} others"_s}),
                {{u"name", name}, {u"n", n}});
}

// As in deleteMessagesTitle, .one omits the number: 1 gives "Forward file" and 4 gives "Forward 4
// files". The other forwardStrip methods below follow the same shape with their own nouns.
QString AppLocalizationsEn::forwardStripFiles(qint64 n) const {
    return fill(plural(n, {.one = u"Forward file"_s, .other = u"Forward {n} files"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::forwardStripLocations(qint64 n) const {
    return fill(plural(n, {.one = u"Forward location"_s, .other = u"Forward {n} locations"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::forwardStripMessages(qint64 n) const {
    return fill(plural(n, {.one = u"Forward message"_s, .other = u"Forward {n} messages"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::forwardStripMusic(qint64 n) const {
    return fill(plural(n, {.one = u"Forward audio file"_s, .other = u"Forward {n} audio files"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::forwardStripRounds(qint64 n) const {
    return fill(plural(n, {.one = u"Forward video message"_s, .other = u"Forward {n} video messages"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::forwardStripStickers(qint64 n) const {
    return fill(plural(n, {.one = u"Forward sticker"_s, .other = u"Forward {n} stickers"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::forwardStripVoices(qint64 n) const {
    return fill(plural(n, {.one = u"Forward voice message"_s, .other = u"Forward {n} voice messages"_s}), {{u"n", n}});
}

// The .one text has no number: 1 gives "Message unpinned." and 3 gives "3 messages unpinned.".
QString AppLocalizationsEn::messagesUnpinned(qint64 n) const {
    return fill(plural(n, {.one = u"Message unpinned."_s, .other = u"{n} messages unpinned."_s}), {{u"n", n}});
}

QString AppLocalizationsEn::mutedHintChats(qint64 n) const {
    return fill(
        plural(n, {.one = u"Notifications muted for {n} chat"_s, .other = u"Notifications muted for {n} chats"_s}),
        {{u"n", n}});
}

QString AppLocalizationsEn::unmutedHintChats(qint64 n) const {
    return fill(
        plural(n, {.one = u"Notifications unmuted for {n} chat"_s, .other = u"Notifications unmuted for {n} chats"_s}),
        {{u"n", n}});
}

// Here n is how many more options may be added, so 1 gives "You can add 1 more option." and 2
// gives "...2 more options.".
QString AppLocalizationsEn::newPollCanAdd(qint64 n) const {
    return fill(plural(n, {.one = u"You can add {n} more option."_s, .other = u"You can add {n} more options."_s}),
                {{u"n", n}});
}

// The verb and the noun change together with the count: "1 channel is listed as an exception"
// against "2 channels are listed as exceptions". The chats and groups variants below use the same
// pattern.
QString AppLocalizationsEn::notifyExceptionsAlertChannels(qint64 n) const {
    return fill(
        plural(
            n,
            {.one = u"Please note that {n} channel is listed as an exception and won't be affected by this change."_s,
             .other =
                 u"Please note that {n} channels are listed as exceptions and won't be affected by this change."_s}),
        {{u"n", n}});
}

QString AppLocalizationsEn::notifyExceptionsAlertChats(qint64 n) const {
    return fill(
        plural(
            n,
            {.one = u"Please note that {n} chat is listed as an exception and won't be affected by this change."_s,
             .other = u"Please note that {n} chats are listed as exceptions and won't be affected by this change."_s}),
        {{u"n", n}});
}

QString AppLocalizationsEn::notifyExceptionsAlertGroups(qint64 n) const {
    return fill(
        plural(
            n,
            {.one = u"Please note that {n} group is listed as an exception and won't be affected by this change."_s,
             .other = u"Please note that {n} groups are listed as exceptions and won't be affected by this change."_s}),
        {{u"n", n}});
}

// The embedded \n splits the returned text into two lines. Here n is the wait in seconds, so 30
// gives "...try again in 30 seconds.".
QString AppLocalizationsEn::passcodeTooManyTries(qint64 n) const {
    return fill(plural(n, {.one = u"Too many tries.\nPlease try again in {n} second."_s,
                           .other = u"Too many tries.\nPlease try again in {n} seconds."_s}),
                {{u"n", n}});
}

// The .one text drops the number: 1 gives "Pinned Message" and 2 gives "2 Pinned Messages".
QString AppLocalizationsEn::pinnedMessagesCount(qint64 n) const {
    return fill(plural(n, {.one = u"Pinned Message"_s, .other = u"{n} Pinned Messages"_s}), {{u"n", n}});
}

// Here n is the limit itself, not the current number of bots, so a limit of 20 gives "...no more
// than 20 bots...".
QString AppLocalizationsEn::projectBotsLimitReached(qint64 n) const {
    return fill(
        plural(n, {.one = u"You can have no more than {n} bot. Delete one you do not need to create a new one."_s,
                   .other = u"You can have no more than {n} bots. Delete one you do not need to create a new one."_s}),
        {{u"n", n}});
}

QString AppLocalizationsEn::sendFilesFilesSelected(qint64 n) const {
    return fill(plural(n, {.one = u"{n} file selected"_s, .other = u"{n} files selected"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::sendFilesImagesSelected(qint64 n) const {
    return fill(plural(n, {.one = u"{n} image selected"_s, .other = u"{n} images selected"_s}), {{u"n", n}});
}

// Both values are filled: name "Ann" with n = 3 gives "Ann boosted the group 3 times".
QString AppLocalizationsEn::serviceBoostCount(qint64 n, const QString& name) const {
    return fill(
        plural(n, {.one = u"{name} boosted the group {n} time"_s, .other = u"{name} boosted the group {n} times"_s}),
        {{u"n", n}, {u"name", name}});
}

QString AppLocalizationsEn::serviceBoostCountYou(qint64 n) const {
    return fill(plural(n, {.one = u"You boosted the group {n} time"_s, .other = u"You boosted the group {n} times"_s}),
                {{u"n", n}});
}

// Here n is the hours left before the story expires, so 24 gives "...expires in 24 hours...".
QString AppLocalizationsEn::storyKeepInfo(qint64 n) const {
    return fill(
        plural(
            n,
            {.one = u"Keep this story on your page even after it expires in {n} hour. Privacy settings will apply."_s,
             .other =
                 u"Keep this story on your page even after it expires in {n} hours. Privacy settings will apply."_s}),
        {{u"n", n}});
}

QString AppLocalizationsEn::storyPrivacyExceptCount(qint64 n) const {
    return fill(plural(n, {.one = u"except {n} person"_s, .other = u"except {n} people"_s}), {{u"n", n}});
}

// The ** markers stay in the returned string around the count and noun, e.g. "Story forwarded to
// **2 chats**.".
QString AppLocalizationsEn::storySharedToChats(qint64 n) const {
    return fill(
        plural(n, {.one = u"Story forwarded to **{n} chat**."_s, .other = u"Story forwarded to **{n} chats**."_s}),
        {{u"n", n}});
}

QString AppLocalizationsEn::telegramFolderMissing(qint64 n) const {
    return fill(plural(n, {.one = u"{n} more chat in the folder"_s, .other = u"{n} more chats in the folder"_s}),
                {{u"n", n}});
}

QString AppLocalizationsEn::telegramStickersDone(qint64 n) const {
    return fill(plural(n, {.one = u"{n} set added"_s, .other = u"{n} sets added"_s}), {{u"n", n}});
}

QString AppLocalizationsEn::telegramStickersInstall(qint64 n) const {
    return fill(plural(n, {.one = u"Add {n} set"_s, .other = u"Add {n} sets"_s}), {{u"n", n}});
}

// The verb agrees with the count as well as the noun: "1 user restricts" against "3 users
// restrict".
QString AppLocalizationsEn::tgmMissedMany(qint64 n) const {
    return fill(
        plural(
            n,
            {.one = u"{n} user restricts adding them to groups. You can send them an invite link as message instead."_s,
             .other =
                 u"{n} users restrict adding them to groups. You can send them an invite link as message instead."_s}),
        {{u"n", n}});
}
