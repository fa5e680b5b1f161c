/*
 * Asks the Telegram bridge to pull one folder and reads back how many chats it started. The folder
 * id is cut to its number before any request is sent. A refusal becomes a ChatException, and the
 * answer's "started" count is clamped.
 */
#include "data/bridges/telegram_folder_pull.h"

#include "data/bridges/bridge_clients.h"
#include "platform/json/json.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace telegram_bridge {

namespace {

// Gives the digits after "tg-": "tg-17" gives "17", while "tg-", "tg-x1" or "17" give none.
std::optional<QString> folderNumber(const QString& folderId) {
    static const QRegularExpression form(u"^tg-(\\d+)$"_s);
    const auto match = form.match(folderId);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

}  // namespace

QCoro::Task<TelegramFolderPull> pullFolder(const BridgeHttp& http, QString folderId, std::optional<QString> account) {
    const auto number = folderNumber(folderId);
    if (!number) throw ChatException(ChatError::unknown, u"telegram: not a Telegram folder: "_s + folderId);
    BridgeHttp::QueryItems query;
    if (account) query.append({u"login_id"_s, *account});
    const QStringList path = bridge_clients::path(u"ravlen"_s, u"folders"_s, *number, u"pull"_s);
    boost::json::value answer;
    try {
        answer = co_await http.send("POST", path, std::nullopt, {}, query);
    } catch (const BridgeRefused& refused) {
        // Only a 404 gets its own error. Every other refusal becomes unknown, with the bridge's
        // refusal text.
        if (refused.status() == 404) throw ChatException(ChatError::telegramNoAccount, refused.toString());
        throw ChatException(ChatError::unknown, bridge_clients::refusalMessage(http.name(), refused));
    }
    const boost::json::object& object = http.object(answer);
    TelegramFolderPull pull;
    // A missing or non-integer "started" leaves the default. Otherwise values below 1 become 0 and
    // values above 1,000,000 are capped, so 5 stays 5 and -3 becomes 0.
    if (const auto* started = object.if_contains("started"); started && started->is_int64())
        pull.started = started->as_int64() < 1 ? 0 : int(std::min<std::int64_t>(started->as_int64(), 1'000'000));
    co_return pull;
}

}  // namespace telegram_bridge
