#pragma once

// The values kept for the account that signed in last: drafts, composer memory, hidden pins,
// the Telegram keys, the admin account and the notifications file. Signing out leaves them for
// whoever signs in next; when that is another user they are removed before anything reads them,
// and the same user signing in again finds them as they were.

#include "platform/prefs/preference_store.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace account_values {

// The user the values were kept for.
inline const QString ownerKey = QStringLiteral("kept_values_owner");
// The preference keys of the account's values.
const QStringList& keys();

// Removes the values and the notifications file when they were kept for another user, then
// records the user as their owner; answers whether it removed them. Values kept before any
// owner was recorded are taken as the user's own.
QCoro::Task<bool> handOver(std::shared_ptr<prefs::PreferenceStore> prefs, QString userId, QString notificationsFile);

}  // namespace account_values
