#pragma once

// The maker's service accounts (the official bot and the AI agent), the extra content
// every message to the agent carries, its commands, and the client's own description.

#include "data/model/deployment.h"
#include "data/model/service_records.h"

#include <QDateTime>
#include <QString>

#include <boost/json/fwd.hpp>

// What the client says about itself; kept as the account data com.ravlen.client_info.
struct ClientInfo {
    QString version;
    int build = 0;
    QString platform;

    bool operator==(const ClientInfo&) const = default;

    // This build of the client.
    static ClientInfo current();
    boost::json::object toJson() const;
};

namespace service_accounts {

QString officialBotId(const QString& serverDomain = deployment::current().serverDomain);
QString agentId(const QString& serverDomain = deployment::current().serverDomain);

bool isVerifiedAccount(const QString& userId, const QString& serverDomain = deployment::current().serverDomain);
// A text of the agent that the list shows as a service line.
bool agentPill(const QString& senderId, const boost::json::object& content,
               const QString& serverDomain = deployment::current().serverDomain);

QString commandWord(AgentCommand command);
// "/" + the command word.
QString commandBody(AgentCommand command);
boost::json::object agentCommandContent(AgentCommand command);

// {"com.ravlen.client": {"lang": ..., "local_time": ...}}
boost::json::object clientContent(const QString& languageCode, const QDateTime& localTime);
// "2024-03-05T09:07:01+05:30": the local time with the offset from UTC.
QString localTimeWithOffset(const QDateTime& localTime);

// The build number of a version text; 0 when it is not a number.
int buildNumber(const QString& text);

}  // namespace service_accounts
