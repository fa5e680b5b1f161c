/*
 * Checks the pure helpers of project_bots without any network. limitsOf reads the bot and name
 * limits from a parsed reply and falls back to 20 and 64, and the instruction text builder embeds
 * the key and the server base URL into the setup lines.
 */
#include "data/web/project_bots.h"

#include <QStringList>

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// boost::json::parse throws on invalid text, and as_object throws unless the top level is an
// object, so every reply here must be a JSON object.
boost::json::object object(const char* text) {
    return boost::json::parse(text).as_object();
}

}  // namespace

TEST(ProjectBots, LimitsFallBackToDefaults) {
    struct Case {
        const char* reply;
        project_bots::Limits limits;
    };
    // Limits are read only when they are positive integers. A missing block, 0, -1, 3.0 and "40"
    // all give the defaults.
    const Case cases[] = {
        {R"({"bots": []})", {20, 64}},
        {R"({"limits": {"bots": 5, "name": 32}})", {5, 32}},
        {R"({"limits": {"bots": 0, "name": -1}})", {20, 64}},
        {R"({"limits": {"bots": 3.0, "name": "40"}})", {20, 64}},
    };
    for (const auto& c : cases) EXPECT_EQ(project_bots::limitsOf(object(c.reply)), c.limits) << c.reply;
}

TEST(ProjectBots, InstructionTextCarriesTheKeyAndTheSender) {
    // The base URL ends in a slash, yet the download line shows no doubled slash, so the builder
    // joins the path without adding one.
    const QString text = project_bots::projectBotClaudeText(u"K123"_s, u"https://api.example/"_s);
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.first(),
              u"You can send me files and messages in Nolm (my messenger) through this project's bot."_s);
    EXPECT_EQ(lines[1], u"Key: K123"_s);
    EXPECT_TRUE(lines.contains(u"curl -fsSL https://api.example/api/bots/v1/nolm-bot.py -o nolm-bot.py"_s));
    EXPECT_TRUE(lines.contains(u"NOLM_BOT_KEY=K123 python3 nolm-bot.py picture <logo.png>"_s));
    EXPECT_TRUE(lines.contains(u"NOLM_BOT_KEY=K123 python3 nolm-bot.py file <path> \"caption\""_s));
    EXPECT_TRUE(lines.contains(u"NOLM_BOT_KEY=K123 python3 nolm-bot.py text \"message\""_s));
    EXPECT_EQ(lines.last(), u"Keep the key secret: never commit it and never print it in logs."_s);
    // The key appears four times: once on the Key line and once in each of the three command
    // lines. The download line has none.
    EXPECT_EQ(text.count(u"K123"_s), 4);
}
