/*
 * Gives each ChatError its declared name and finds a kind by name, using one string table indexed
 * by the enum's value. ChatException stores the kind, an optional detail and the retry wait, and
 * builds its what() text once, at construction, from toString().
 */
#include "data/model/chat_error.h"

#include <array>

using namespace Qt::StringLiterals;

namespace chat_error {
namespace {

// Entry i is the name of the ChatError whose value is i, so the entries follow the enum's
// declaration order exactly; kindCount sizes the array.
constexpr std::array<const char16_t*, kindCount> names = {
    u"signInRejected",
    u"notAllowed",
    u"fileTooLarge",
    u"serverFull",
    u"userNotFound",
    u"rateLimited",
    u"network",
    u"unknown",
    u"translationFailed",
    u"transcriptionFailed",
    u"transcriptionTooLong",
    u"usernameInvalid",
    u"usernameTaken",
    u"usernameChangeLimit",
    u"chatGone",
    u"telegramNotAllowed",
    u"telegramLoginsOff",
    u"telegramAlreadyConnected",
    u"telegramConnectedElsewhere",
    u"telegramInvalidPhone",
    u"telegramCodeExpired",
    u"telegramNoAccount",
    u"telegramExportBusy",
    u"telegramExportNoSpace",
    u"telegramFlood",
    u"telegramLoginExpired",
    u"telegramEmailRequired",
    u"telegramUnavailable",
    u"whatsappNotAllowed",
    u"whatsappLoginsOff",
    u"whatsappAlreadyConnected",
    u"whatsappConnectedElsewhere",
    u"whatsappInvalidPhone",
    u"whatsappCodeExpired",
    u"whatsappLoginExpired",
    u"whatsappPairFailed",
    u"whatsappOutdated",
    u"whatsappUnavailable",
    u"instagramNotAllowed",
    u"instagramLoginsOff",
    u"instagramAlreadyConnected",
    u"instagramConnectedElsewhere",
    u"instagramLoginExpired",
    u"instagramConfirm",
    u"instagramSignInFailed",
    u"instagramSuspended",
    u"instagramUnavailable",
    u"stickerPackUnavailable",
    u"cancelled",
    u"storyGone",
    u"storyRepliesLocked",
    u"storiesLimit",
    u"commentsGone",
    u"commentsJoin",
    u"commentsForbidden",
    u"commentsSlowMode",
    u"commentTooLong",
    u"telegramMembersHidden",
    u"pollClosed",
    u"pollOptions",
    u"telegramNoRight",
    u"telegramRefused",
    u"telegramUsernameTaken",
    u"telegramUsernameInvalid",
    u"telegramLinkGone",
    u"telegramTooManyChats",
    u"telegramNoRoute",
    u"telegramCallTaken",
    u"telegramCallPeerOutdated",
    u"telegramCallPrivacy",
    u"telegramCallFailed",
    u"pollAnonymous",
    u"scheduledGone",
    u"botTimeout",
    u"botButtonGone",
    u"reactionNotAllowed",
    u"telegramNotABot",
    u"botNotInline",
    u"inlineGone",
    u"telegramNotAMember",
    u"agentNoAccount",
    u"agentUnavailable",
    u"agentBusy",
    u"projectBotsLimit",
    u"projectBotNameInvalid",
    u"projectBotGone",
    u"projectBotsUnavailable",
    u"schedulingUnavailable",
};

}  // namespace

QString name(ChatError error) {
    const auto index = static_cast<std::size_t>(error);
    // A value outside the table, such as one cast from a stray integer, names as "unknown".
    return index < names.size() ? QString::fromUtf16(names[index]) : u"unknown"_s;
}

// Linear, case-sensitive scan: "rateLimited" gives ChatError::rateLimited, while "RateLimited"
// gives nothing.
std::optional<ChatError> fromName(const QString& name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QStringView(names[i])) return static_cast<ChatError>(i);
    }
    return std::nullopt;
}

}  // namespace chat_error

// what_ is declared last, so error_ and message_ are already set when toString() runs in its
// initializer. what() returns a pointer into what_, valid as long as the exception lives.
ChatException::ChatException(ChatError error, std::optional<QString> message,
                             std::optional<std::chrono::milliseconds> retryAfter)
    : error_(error), message_(std::move(message)), retryAfter_(retryAfter), what_(toString().toUtf8()) {}

QString ChatException::toString() const {
    // Without a message the detail reads null, as in "ChatException(network, null)".
    return u"ChatException("_s + chat_error::name(error_) + u", "_s + message_.value_or(u"null"_s) + u")"_s;
}
