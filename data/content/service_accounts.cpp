/*
 * Builds the service accounts' ids from a server domain, recognises those accounts, and builds the
 * JSON contents the client sends. These contents are agent commands, the client's language and
 * local time, and the client's own version record. Ids are compared as exact strings, so the check
 * for the agent's pill depends on the same domain being passed as for the ids.
 */
#include "data/content/service_accounts.h"

#include "platform/json/json.h"

using namespace Qt::StringLiterals;

ClientInfo ClientInfo::current() {
#ifdef Q_OS_WIN
    const QString platform = u"windows"_s;
#else
    const QString platform = u"linux"_s;
#endif
    // The build text goes through buildNumber, which gives 0 when the text is not a number.
    return ClientInfo{u"2.1.70"_s, service_accounts::buildNumber(u"118"_s), platform};
}

boost::json::object ClientInfo::toJson() const {
    boost::json::object o;
    // build is written as a JSON integer, while the text fields go through json::toValue.
    o["version"] = json::toValue(version);
    o["build"] = build;
    o["platform"] = json::toValue(platform);
    return o;
}

namespace service_accounts {

QString officialBotId(const QString& serverDomain) {
    return u"@ravlen=bot:"_s + serverDomain;
}

QString agentId(const QString& serverDomain) {
    return u"@ravlen=agent:"_s + serverDomain;
}

bool isVerifiedAccount(const QString& userId, const QString& serverDomain) {
    return userId == officialBotId(serverDomain) || userId == agentId(serverDomain);
}

// True only for this domain's agent with content "com.ravlen.agent": {"pill": true}. A missing
// key, a non-object, or a missing or non-boolean pill gives false.
bool agentPill(const QString& senderId, const boost::json::object& content, const QString& serverDomain) {
    if (senderId != agentId(serverDomain)) return false;
    const auto* agent = content.if_contains("com.ravlen.agent");
    if (!agent || !agent->is_object()) return false;
    const auto* pill = agent->as_object().if_contains("pill");
    return pill && pill->is_bool() && pill->as_bool();
}

QString commandWord(AgentCommand command) {
    switch (command) {
    case AgentCommand::newDialog: return u"new"_s;
    case AgentCommand::tariff: return u"tariff"_s;
    case AgentCommand::stop: return u"stop"_s;
    }
    // Reached only for a value outside the enum, giving an empty word.
    return {};
}

QString commandBody(AgentCommand command) {
    return u"/"_s + commandWord(command);
}

// The body carries the slash command as plain text, and a separate key carries the bare word.
// Example: stop gives body "/stop" and word "stop".
boost::json::object agentCommandContent(AgentCommand command) {
    boost::json::object o;
    o["msgtype"] = "m.text";
    o["body"] = json::toValue(commandBody(command));
    o["com.ravlen.agent.command"] = json::toValue(commandWord(command));
    return o;
}

boost::json::object clientContent(const QString& languageCode, const QDateTime& localTime) {
    boost::json::object client;
    client["lang"] = json::toValue(languageCode);
    client["local_time"] = json::toValue(localTimeWithOffset(localTime));
    boost::json::object o;
    o["com.ravlen.client"] = std::move(client);
    return o;
}

QString localTimeWithOffset(const QDateTime& localTime) {
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    const int offset = localTime.offsetFromUtc();
    // The offset's absolute value in minutes is split into hours and minutes, and the sign is
    // written separately. So an offset of -5:30 becomes "-05:30" and UTC becomes "+00:00"; seconds
    // of the offset are dropped.
    const int minutes = std::abs(offset) / 60;
    auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    // The year is zero-padded to at least four digits.
    QString out = QString::number(d.year()).rightJustified(4, u'0');
    out += u'-' + two(d.month()) + u'-' + two(d.day()) + u'T' + two(t.hour()) + u':' + two(t.minute()) + u':' +
           two(t.second());
    out += (offset < 0 ? u'-' : u'+');
    out += two(minutes / 60) + u':' + two(minutes % 60);
    return out;
}

int buildNumber(const QString& text) {
    bool ok = false;
    // toInt fails on empty, non-numeric or out-of-range text, and all of these give 0.
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

}  // namespace service_accounts
