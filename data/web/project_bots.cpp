/*
 * Reads the bot limits from a server reply and builds the multi-line text that carries a bot key
 * and the commands that use it.
 */
#include "data/web/project_bots.h"

#include "platform/json/json.h"

#include <QStringList>

#include <limits>

using namespace Qt::StringLiterals;

namespace project_bots {

// Starts from the defaults of 20 bots and 64 characters; a missing "limits" object keeps both, and
// each key falls back on its own.
Limits limitsOf(const boost::json::object& reply) {
    Limits result;
    if (const auto* limits = json::readObject(reply, "limits")) {
        result.botLimit = json::positiveIntOr(*limits, "bots", result.botLimit);
        result.nameLimit = json::positiveIntOr(*limits, "name", result.nameLimit);
    }
    return result;
}

QString projectBotClaudeText(const QString& key, const QString& webApiBase) {
    QString base = webApiBase;
    while (base.endsWith(u'/')) base.chop(1);
    // A shared prefix for the three command lines, so the key appears in each of them.
    const QString run = u"NOLM_BOT_KEY="_s + key + u" python3 nolm-bot.py "_s;
    const QStringList lines = {
        u"You can send me files and messages in Nolm (my messenger) through this project's bot."_s,
        u"Key: "_s + key,
        u"Get the sender once:"_s,
        u"curl -fsSL "_s + base + u"/api/bots/v1/nolm-bot.py -o nolm-bot.py"_s,
        u"Right away, put the project's logo on the bot: a PNG or JPEG no larger than 512 KB; "
        u"if there is no logo file, make a square one from the site's or the app's icon."_s,
        run + u"picture <logo.png>"_s,
        u"Send a file:"_s,
        run + u"file <path> \"caption\""_s,
        u"Send a message:"_s,
        run + u"text \"message\""_s,
        u"Keep the key secret: never commit it and never print it in logs."_s,
    };
    return lines.join(u'\n');
}

}  // namespace project_bots
