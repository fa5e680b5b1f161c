/*
 * Clears one account's kept values when a different user signs in on the same preference store.
 * keys() lists every preference key that belongs to the account; handOver compares the recorded
 * owner with the signing-in user, removes those keys and the notifications file on a mismatch, and
 * then records the new owner.
 */
#include "data/stores/account_values.h"

#include "data/stores/composer_memory.h"
#include "data/stores/hidden_pins.h"
#include "data/stores/kept_stores.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace account_values {

const QStringList& keys() {
    // Built once on first call; the literal drafts key sits beside the keys of the other stores.
    static const QStringList all{u"chat_drafts"_s,
                                 SharedPrefsComposerStore::key,
                                 SharedPrefsHiddenPinsStore::key,
                                 SharedPrefsTelegramFoldersStore::key,
                                 SharedPrefsTelegramStoriesStore::key,
                                 SharedPrefsBotChatStore::key,
                                 SharedPrefsAdminStore::key};
    return all;
}

QCoro::Task<bool> handOver(std::shared_ptr<prefs::PreferenceStore> prefs, QString userId, QString notificationsFile) {
    const auto owner = prefs->getString(ownerKey);
    // With no owner recorded, someoneElse is false, so values kept earlier stay and are adopted.
    const bool someoneElse = owner && *owner != userId;
    if (someoneElse) {
        for (const QString& key : keys()) co_await prefs->remove(key);
        if (!notificationsFile.isEmpty() && QFile::exists(notificationsFile)) QFile::remove(notificationsFile);
    }
    // Example: owner "a", user "b": every key and the file are removed, owner becomes "b", and the
    // task answers true; for owner "b" nothing is written.
    if (owner != userId) co_await prefs->setString(ownerKey, userId);
    co_return someoneElse;
}

}  // namespace account_values
