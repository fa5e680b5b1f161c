#pragma once

#include "platform/matrix/api/transport.h"

namespace matrix::api {

// Global push rules: {"global": {"override": [...], ...}}.
[[nodiscard]] QCoro::Task<bj::object> getPushRules(const Transport& t);
// PUT /pushrules/global/{kind}/{ruleId} with {"actions", "conditions" | "pattern"}; `before` and
// `after` place a new user rule next to another of the same kind.
[[nodiscard]] QCoro::Task<void> putPushRule(const Transport& t, QString kind, QString ruleId, bj::object body,
                                            QString before = {}, QString after = {});
[[nodiscard]] QCoro::Task<void> deletePushRule(const Transport& t, QString kind, QString ruleId);
[[nodiscard]] QCoro::Task<void> setPushRuleEnabled(const Transport& t, QString kind, QString ruleId, bool enabled);
[[nodiscard]] QCoro::Task<void> setPushRuleActions(const Transport& t, QString kind, QString ruleId, bj::array actions);

// POST /pushers/set with the pusher object as given (a null "kind" deletes it).
[[nodiscard]] QCoro::Task<void> setPusher(const Transport& t, bj::object pusher);
// GET /pushers: the "pushers" list.
[[nodiscard]] QCoro::Task<bj::array> getPushers(const Transport& t);

}  // namespace matrix::api
