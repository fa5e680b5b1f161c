/*
 * Decides what a primary tap on a message link does, and whether a web link hides its address
 * behind other words. linkTap tries the narrower meanings first, in a fixed order: hashtag, bot
 * command, user permalink, username. Only then does it treat the link as an address, opening it
 * directly or asking first. Both functions treat a link on the permalink host as known, and
 * compare that host without regard to case.
 */
#include "widgets/formatted_text_links.h"

#include "data/text/mentions.h"
#include "data/text/text_entities.h"
#include "widgets/message_copy.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace formatted_text {

namespace {

bool onPermalinkHost(const QUrl& url) {
    return url.host().compare(QString::fromUtf16(message_copy::kPermalinkHost), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<QString> matrixToUser(const QString& link) {
    const QUrl url(link);
    if (!onPermalinkHost(url)) return std::nullopt;
    // Example: a fragment "/@ann:host?via=x" loses its leading slash and is cut at the "?",
    // leaving "@ann:host". That matches: an "@", then no colon or space, then a colon, then no
    // space.
    QString fragment = url.fragment(QUrl::FullyDecoded);
    if (fragment.startsWith(u'/')) fragment.remove(0, 1);
    static const QRegularExpression cut(u"[/?]"_s);
    const auto end = fragment.indexOf(cut);
    const QString id = end < 0 ? fragment : fragment.left(end);
    static const QRegularExpression user(u"^@[^:\\s]+:[^\\s]+$"_s);
    if (!user.match(id).hasMatch()) return std::nullopt;
    return id;
}

bool hidesAddress(const QString& link, const QString& shown) {
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    // Other schemes never count as hiding an address.
    if (scheme != u"http" && scheme != u"https") return false;
    return !onPermalinkHost(url) && !linkShownAsItself(shown, link);
}

LinkTap linkTap(const QString& link, const QString& shown, message_html::LinkRules rules, TapHandlers handlers,
                bool control) {
    // A recognised hashtag, command or username without its handler stops here with
    // LinkStep::nothing instead of falling through to open the address.
    if (const auto tag = text_entities::hashtagOfLink(link))
        return handlers.hashtag ? LinkTap{LinkStep::hashtag, *tag} : LinkTap{};
    if (const auto command = text_entities::botCommandOfLink(link))
        return handlers.command ? LinkTap{LinkStep::command, *command} : LinkTap{};
    // Only a user permalink falls through when rules or handlers are missing, so it is then opened
    // like any permalink.
    if (rules.desktop && handlers.user)
        if (const auto id = matrixToUser(link)) return {LinkStep::user, *id};
    if (const auto name = mentions::usernameOfLink(link))
        return handlers.username ? LinkTap{LinkStep::username, *name} : LinkTap{};
    const QUrl url(link);
    // Control held opens at once, without the question.
    if (onPermalinkHost(url) || control || linkShownAsItself(shown, link)) return {LinkStep::open, link};
    return {LinkStep::ask, link};
}

}  // namespace formatted_text
