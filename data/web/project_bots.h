#pragma once

// The limits of the user's project bots and the instruction text handed to an AI
// coding assistant so that it can reach the user through a project's bot.

#include <QString>

#include <boost/json/fwd.hpp>

namespace project_bots {

struct Limits {
    int botLimit = 20;   // bots per user
    int nameLimit = 64;  // longest bot name

    bool operator==(const Limits&) const = default;
};

// From the server's "limits" {"bots", "name"} beside "bots"; a missing or non-positive value keeps the default.
Limits limitsOf(const boost::json::object& reply);

// The text offered for copying; webApiBase is the web API's base address without a trailing slash.
QString projectBotClaudeText(const QString& key, const QString& webApiBase);

}  // namespace project_bots
