#pragma once

// The user's own alert of a chat: the sound it plays and how it vibrates. Only chats
// whose alert differs from the standard one are kept, as one JSON text under the
// preference key "chat_alerts".

#include "data/stores/kept_value.h"
#include "data/stores/save_line.h"
#include "platform/providers/provider.h"

#include <QList>
#include <QSet>
#include <QString>

#include <boost/json/fwd.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

// short_ and long_ are "short" and "long" (their names in JSON); the plain words are C++ keywords.
enum class ChatVibration { standard, short_, long_, off };

namespace chat_alerts {
// "standard", "short", "long", "off".
QString name(ChatVibration vibration);
std::optional<ChatVibration> vibrationOf(const QString& name);
// The pattern vibrating platforms play (waits and pulses in ms); empty for standard,
// which is the platform's own.
QList<int> vibrationPattern(ChatVibration vibration);
}  // namespace chat_alerts

// The default sound (no uri, not silent), no sound (silent) or a sound picked on the
// device (uri and title).
struct ChatSound {
    std::optional<QString> uri;
    std::optional<QString> title;  // at most 80 UTF-16 units
    bool silent = false;

    static ChatSound none() { return {.silent = true}; }
    static ChatSound picked(QString uri, QString title) { return {std::move(uri), std::move(title), false}; }

    // The title is only shown: it takes no part in equality.
    bool operator==(const ChatSound& other) const { return uri == other.uri && silent == other.silent; }

    // "none", a {"uri", "title"} object, or anything else for the default sound; never fails.
    [[nodiscard]] static ChatSound fromJson(const boost::json::value& value);
    boost::json::value toJson() const;  // "none", null or the object
};

struct ChatAlert {
    ChatSound sound;
    ChatVibration vibration = ChatVibration::standard;

    bool operator==(const ChatAlert&) const = default;

    // The default sound with the standard vibration.
    bool isStandard() const;
    ChatAlert copyWith(std::optional<ChatSound> sound = std::nullopt,
                       std::optional<ChatVibration> vibration = std::nullopt) const;
    boost::json::object toJson() const;
};

// The kept alerts, by chat id in the order they were set; never holds a standard alert.
class ChatAlerts {
public:
    using Entry = std::pair<QString, ChatAlert>;

    // At most this many chats are read back; the first ones win.
    static constexpr int maxChats = 2000;

    ChatAlerts() = default;

    // Never fails: unreadable text is the empty record, unreadable entries are standard.
    [[nodiscard]] static ChatAlerts decode(const std::optional<QString>& text);
    QString encode() const;

    const QList<Entry>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }

    // The chat's alert, or the standard alert.
    ChatAlert of(const QString& chatId) const;
    // The record with this chat's alert moved to the end, or removed when standard.
    ChatAlerts withChat(const QString& chatId, const ChatAlert& alert) const;

    // The same chats with equal alerts, in any order.
    bool operator==(const ChatAlerts& other) const;

private:
    QList<Entry> entries_;
};

size_t qHash(const ChatSound& sound, size_t seed = 0);
size_t qHash(const ChatAlert& alert, size_t seed = 0);
size_t qHash(const ChatAlerts& alerts, size_t seed = 0);

namespace chat_alerts {
// "messages_own_" and the FNV-1a hash of the sound and vibration; none for the standard alert.
std::optional<QString> alertChannelId(const ChatAlert& alert);
QSet<QString> alertChannelsInUse(const ChatAlerts& alerts);
}  // namespace chat_alerts

class ChatAlertStore {
public:
    virtual ~ChatAlertStore() = default;
    // The record read when the store was opened; saves do not change it.
    virtual const ChatAlerts& initial() const = 0;
    virtual QCoro::Task<void> save(ChatAlerts alerts) = 0;
};

class MemoryChatAlertStore final : public ChatAlertStore {
public:
    explicit MemoryChatAlertStore(ChatAlerts initial = {}) : initial_(std::move(initial)) {}
    const ChatAlerts& initial() const override { return initial_; }
    QCoro::Task<void> save(ChatAlerts alerts) override;

private:
    ChatAlerts initial_;
};

class SharedPrefsChatAlertStore final : public ChatAlertStore {
public:
    static inline const QString key = QStringLiteral("chat_alerts");

    SharedPrefsChatAlertStore(std::shared_ptr<prefs::PreferenceStore> prefs, ChatAlerts initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}

    // The preference-backed store, or the memory twin with the empty record on any failure.
    static QCoro::Task<std::shared_ptr<ChatAlertStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());
    // Reloads the preferences from disk and reads the record again; the empty record on any failure.
    static QCoro::Task<ChatAlerts> readFresh(kept_value::PreferenceSource source = kept_value::filePreferences());

    const ChatAlerts& initial() const override { return initial_; }
    QCoro::Task<void> save(ChatAlerts alerts) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    ChatAlerts initial_;
};

// Publishes the kept alerts; a change becomes the state at once and is saved without waiting.
class ChatAlertsController final : public prov::Notifier<ChatAlerts> {
public:
    explicit ChatAlertsController(std::shared_ptr<ChatAlertStore> store);

    void setSound(const QString& chatId, ChatSound sound);
    void setVibration(const QString& chatId, ChatVibration vibration);

private:
    void apply(ChatAlerts next);

    std::shared_ptr<ChatAlertStore> store_;
    SaveLine<ChatAlerts> saves_{QStringLiteral("chat alerts:")};
};

namespace chat_alerts {
// The store; a memory store with the empty record until start-up overrides it.
extern const prov::Provider<std::shared_ptr<ChatAlertStore>> chatAlertStoreProvider;
extern const prov::NotifierProvider<ChatAlertsController> chatAlertsProvider;
}  // namespace chat_alerts
