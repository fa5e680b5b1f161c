#pragma once

// Small values kept under one preference key each, whose notifiers live with the
// subsystems that use them: the Telegram account's folders ("telegram_folders"), the
// stories row of the primary Telegram account ("telegram_stories"), the facts of
// Telegram bot chats ("telegram_bot_chats", kept as text, not decoded here) and the
// account last confirmed as an administrator ("admin_account").
//
// Each store is opened once at start-up; `open` falls back to the memory twin with
// the empty value when the preference store cannot be used. Saves never change `initial`.

#include "data/model/service_records.h"
#include "data/model/telegram_folders.h"
#include "data/stores/kept_value.h"
#include "platform/providers/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// ---- Telegram folders ----------------------------------------------------------

class TelegramFoldersStore {
public:
    virtual ~TelegramFoldersStore() = default;
    virtual const TelegramFolders& initial() const = 0;
    // Removes the key when the value holds no folder.
    virtual QCoro::Task<void> save(TelegramFolders folders) = 0;
};

class MemoryTelegramFoldersStore final : public TelegramFoldersStore {
public:
    explicit MemoryTelegramFoldersStore(TelegramFolders initial = {}) : initial_(std::move(initial)) {}
    const TelegramFolders& initial() const override { return initial_; }
    QCoro::Task<void> save(TelegramFolders folders) override;

private:
    TelegramFolders initial_;
};

class SharedPrefsTelegramFoldersStore final : public TelegramFoldersStore {
public:
    static inline const QString key = QStringLiteral("telegram_folders");

    SharedPrefsTelegramFoldersStore(std::shared_ptr<prefs::PreferenceStore> prefs, TelegramFolders initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}
    static QCoro::Task<std::shared_ptr<TelegramFoldersStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    const TelegramFolders& initial() const override { return initial_; }
    QCoro::Task<void> save(TelegramFolders folders) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    TelegramFolders initial_;
};

// ---- Telegram stories ----------------------------------------------------------

class TelegramStoriesStore {
public:
    virtual ~TelegramStoriesStore() = default;
    virtual const TelegramStories& initial() const = 0;
    // Removes the key when the value holds no peer.
    virtual QCoro::Task<void> save(TelegramStories stories) = 0;
};

class MemoryTelegramStoriesStore final : public TelegramStoriesStore {
public:
    explicit MemoryTelegramStoriesStore(TelegramStories initial = {}) : initial_(std::move(initial)) {}
    const TelegramStories& initial() const override { return initial_; }
    QCoro::Task<void> save(TelegramStories stories) override;

private:
    TelegramStories initial_;
};

class SharedPrefsTelegramStoriesStore final : public TelegramStoriesStore {
public:
    static inline const QString key = QStringLiteral("telegram_stories");

    SharedPrefsTelegramStoriesStore(std::shared_ptr<prefs::PreferenceStore> prefs, TelegramStories initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}
    static QCoro::Task<std::shared_ptr<TelegramStoriesStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    const TelegramStories& initial() const override { return initial_; }
    QCoro::Task<void> save(TelegramStories stories) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    TelegramStories initial_;
};

// ---- Bot chats and the admin account: texts kept as they come ------------------

class BotChatStore {
public:
    virtual ~BotChatStore() = default;
    virtual const std::optional<QString>& initial() const = 0;  // none when the key is absent
    virtual QCoro::Task<void> save(QString encoded) = 0;
};

class MemoryBotChatStore final : public BotChatStore {
public:
    const std::optional<QString>& initial() const override { return initial_; }
    QCoro::Task<void> save(QString encoded) override;

private:
    std::optional<QString> initial_;
};

class SharedPrefsBotChatStore final : public BotChatStore {
public:
    static inline const QString key = QStringLiteral("telegram_bot_chats");

    SharedPrefsBotChatStore(std::shared_ptr<prefs::PreferenceStore> prefs, std::optional<QString> initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}
    static QCoro::Task<std::shared_ptr<BotChatStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    const std::optional<QString>& initial() const override { return initial_; }
    QCoro::Task<void> save(QString encoded) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    std::optional<QString> initial_;
};

class AdminStore {
public:
    virtual ~AdminStore() = default;
    virtual const std::optional<QString>& initial() const = 0;  // a Matrix user id, or none
    // None removes the key.
    virtual QCoro::Task<void> save(std::optional<QString> userId) = 0;
};

class MemoryAdminStore final : public AdminStore {
public:
    const std::optional<QString>& initial() const override { return initial_; }
    QCoro::Task<void> save(std::optional<QString> userId) override;

private:
    std::optional<QString> initial_;
};

class SharedPrefsAdminStore final : public AdminStore {
public:
    static inline const QString key = QStringLiteral("admin_account");

    SharedPrefsAdminStore(std::shared_ptr<prefs::PreferenceStore> prefs, std::optional<QString> initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}
    static QCoro::Task<std::shared_ptr<AdminStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    const std::optional<QString>& initial() const override { return initial_; }
    QCoro::Task<void> save(std::optional<QString> userId) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    std::optional<QString> initial_;
};

namespace telegram_stories {

// No peers for none, a text that is not JSON, and JSON that is no object.
TelegramStories decodeTelegramStories(const std::optional<QString>& text);
// {"peers": [peer JSON, ...]}
QString encodeTelegramStories(const TelegramStories& stories);

}  // namespace telegram_stories

// Memory stores until start-up overrides them with the opened ones.
namespace telegram_stories_provider {
extern const prov::Provider<std::shared_ptr<TelegramStoriesStore>> telegramStoriesStoreProvider;
}
namespace telegram_bot_provider {
extern const prov::Provider<std::shared_ptr<BotChatStore>> botChatStoreProvider;
}
namespace admin_access {
extern const prov::Provider<std::shared_ptr<AdminStore>> adminStoreProvider;
}
