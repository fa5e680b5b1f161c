/*
 * Builds the display strings for chats, people, typing, presence and durations from the interface
 * language and plain records, choosing each text with ui_language::choose between an English and a
 * Russian variant. networkLabel gets network names, from bridges::bridgeOf for bridged networks,
 * and feeds networkNameSuffix, which personName, chatTitle and the bridge texts reuse. Counted
 * units go through plural_text::counted. The three duration formatters first cut milliseconds to
 * whole seconds and then pick units by thresholds.
 */
#include "data/strings/chat_text.h"

#include "data/model/bridges.h"
#include "data/strings/plural_text.h"
#include "data/strings/time_format.h"
#include "data/text/lookalike_names.h"

using namespace Qt::StringLiterals;

namespace chat_text {
namespace {}  // namespace

// The own network gives none and Telegram is named directly. Any other network takes its bridge's
// title from bridges::bridgeOf, and a network with no bridge entry gives none.
std::optional<QString> networkLabel(UiLanguage, ChatNetwork network) {
    if (network == ChatNetwork::ravlen) return std::nullopt;
    if (network == ChatNetwork::telegram) return u"Telegram"_s;
    if (const Bridge* bridge = bridges::bridgeOf(network)) return bridge->title;
    return std::nullopt;
}

// Example: "Anna" on Telegram becomes "Anna · Telegram". When networkLabel gives none, for
// instance for a network with no bridge entry, the name comes back unchanged.
QString networkNameSuffix(UiLanguage language, ChatNetwork network, const QString& name) {
    if (network == ChatNetwork::ravlen) return name;
    const auto label = networkLabel(language, network);
    if (!label) return name;
    return name + u" \u00B7 "_s + *label;
}

// The suffix is added only when both tests pass: the user id belongs to a bridge ghost, and
// telegram::looksLikeRavlen flags the display name. Anyone else keeps the display name as given.
QString personName(UiLanguage language, const QString& userId, const QString& displayName) {
    const Bridge* bridge = bridges::bridgeOfGhost(userId);
    if (!bridge || !telegram::looksLikeRavlen(displayName)) return displayName;
    return networkNameSuffix(language, bridge->network, displayName);
}

// The checks run in order, so a saved chat is titled Saved Messages even when it has a title. Only
// a bridged chat whose title is flagged by telegram::looksLikeRavlen gets the network suffix.
QString chatTitle(UiLanguage language, const ChatSummary& chat) {
    if (chat.isSaved || chat.isTelegramSaved) return ui_language::choose(language, u"Saved Messages"_s, u"Избранное"_s);
    if (chat.isGeneralTopic) return ui_language::choose(language, u"General"_s, u"Общее"_s);
    if (chat.title.isEmpty()) return ui_language::choose(language, u"Untitled chat"_s, u"Без названия"_s);
    if (chat.network != ChatNetwork::ravlen && telegram::looksLikeRavlen(chat.title))
        return networkNameSuffix(language, chat.network, chat.title);
    return chat.title;
}

// A direct chat never names who types. One name gives "Anna is typing…". Several are comma-joined:
// "Anna, Boris are typing…".
std::optional<QString> typingText(UiLanguage language, const ChatSummary& chat) {
    if (chat.typing.isEmpty()) return std::nullopt;
    if (chat.isDirect) return ui_language::choose(language, u"typing…"_s, u"печатает…"_s);
    if (chat.typing.size() == 1)
        return chat.typing.first() + ui_language::choose(language, u" is typing…"_s, u" печатает…"_s);
    return chat.typing.join(u", "_s) + ui_language::choose(language, u" are typing…"_s, u" печатают…"_s);
}

QString bridgeSendFailed(UiLanguage language, std::optional<ChatNetwork> network) {
    const QString head = ui_language::choose(language, u"Not sent to "_s, u"Не отправлено в "_s);
    // With no network, the own network or Telegram, the text names Telegram. A bridged network
    // without a label also falls back to Telegram.
    if (!network || *network == ChatNetwork::ravlen || *network == ChatNetwork::telegram) return head + u"Telegram"_s;
    return head + networkLabel(language, *network).value_or(u"Telegram"_s);
}

std::optional<QString> bridgeLeaveGroupExplain(UiLanguage language, ChatNetwork network) {
    const auto label = networkLabel(language, network);
    if (!label) return std::nullopt;
    return ui_language::choose(language, u"You will also leave the group in "_s + *label + u"."_s,
                               u"Вы выйдете из группы и в "_s + *label + u"."_s);
}

// Returns an empty line, with no text and offline, when there is no presence or it has neither the
// online flag nor a last-seen time. online is true only in the online case.
PresenceLine presenceText(UiLanguage language, const std::optional<UserPresence>& presence, const QDateTime& now) {
    if (!presence) return {};
    if (presence->online) return {ui_language::choose(language, u"online"_s, u"в сети"_s), true};
    if (presence->lastSeen) return {time_format::lastSeenText(*presence->lastSeen, now, language), false};
    return {};
}

QString callSeconds(UiLanguage language, qint64 count) {
    return plural_text::counted(
        language, count,
        ui_language::choose<plural_text::Forms>(language, {u" second"_s, u" seconds"_s}, {u" сек."_s, u" сек."_s}));
}

QString callMinutes(UiLanguage language, qint64 count) {
    return plural_text::counted(
        language, count,
        ui_language::choose<plural_text::Forms>(language, {u" minute"_s, u" minutes"_s}, {u" мин."_s, u" мин."_s}));
}

// Hours, days and months pass four Russian forms in the order one, many, few, many. Seconds,
// minutes and weeks repeat a single abbreviation.
QString callHours(UiLanguage language, qint64 count) {
    return plural_text::counted(
        language, count,
        ui_language::choose<plural_text::Forms>(language, {u" hour"_s, u" hours"_s},
                                                {u" час"_s, u" часов"_s, u" часа"_s, u" часов"_s}));
}

QString durationDays(UiLanguage language, qint64 count) {
    return plural_text::counted(
        language, count,
        ui_language::choose<plural_text::Forms>(language, {u" day"_s, u" days"_s},
                                                {u" день"_s, u" дней"_s, u" дня"_s, u" дней"_s}));
}

QString durationWeeks(UiLanguage language, qint64 count) {
    return plural_text::counted(
        language, count,
        ui_language::choose<plural_text::Forms>(language, {u" week"_s, u" weeks"_s}, {u" нед."_s, u" нед."_s}));
}

QString durationMonths(UiLanguage language, qint64 count) {
    return plural_text::counted(
        language, count,
        ui_language::choose<plural_text::Forms>(language, {u" month"_s, u" months"_s},
                                                {u" месяц"_s, u" месяцев"_s, u" месяца"_s, u" месяцев"_s}));
}

namespace {
// duration_cast truncates toward zero, so 1999 ms gives 1 second and -1500 ms gives -1.
qint64 wholeSeconds(std::chrono::milliseconds duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}
}  // namespace

// Examples: 45 s gives "45 seconds", 60 s gives "60 seconds", and 3600 s gives "60 minutes"
// because hours start above 3600. 3725 s gives "1 hour, 2 minutes". Leftover minutes are added
// only when at least one.
QString callDuration(UiLanguage language, std::chrono::milliseconds duration) {
    const qint64 s = wholeSeconds(duration);
    if (s > 3600) {
        const QString hours = callHours(language, s / 3600);
        const qint64 minutes = (s % 3600) / 60;
        return minutes >= 1 ? hours + u", "_s + callMinutes(language, minutes) : hours;
    }
    if (s <= 60) return callSeconds(language, s);
    return callMinutes(language, s / 60);
}

// Shows a single unit and drops the remainder. For example, 90000 s gives "1 day" and 5400 s gives
// "1 hour".
QString groupCallDuration(UiLanguage language, std::chrono::milliseconds duration) {
    const qint64 s = wholeSeconds(duration);
    if (s >= 86400) return durationDays(language, s / 86400);
    if (s >= 3600) return callHours(language, s / 3600);
    if (s < 60) return callSeconds(language, s);
    return callMinutes(language, s / 60);
}

// Thresholds are one minute, hour, week, and 31 days (2678400 s). Examples: 10 days gives "1 week
// 3 days", 14 days gives "2 weeks", and 60 days gives "2 months" because months are days / 30.
QString autoDeleteTime(UiLanguage language, std::chrono::milliseconds duration) {
    const qint64 s = wholeSeconds(duration);
    if (s < 60) return callSeconds(language, s);
    if (s < 3600) return callMinutes(language, s / 60);
    if (s < 86400) return callHours(language, s / 3600);
    const qint64 days = s / 86400;
    if (s < 604800) return durationDays(language, days);
    if (s >= 2678400) return durationMonths(language, days / 30);
    const qint64 weeks = days / 7;
    const qint64 rest = days % 7;
    if (rest == 0) return durationWeeks(language, weeks);
    return durationWeeks(language, weeks) + u" "_s + durationDays(language, rest);
}

}  // namespace chat_text
