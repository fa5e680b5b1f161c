/*
 * Holds each chat's own alert, its sound and vibration, as an immutable record keyed by chat id,
 * and reads and writes it as one JSON text. ChatAlerts::decode builds the record when a store
 * opens. Each setSound or setVibration call builds a new record with withChat, makes it the
 * controller's state and hands it to the store's save through the save line. Standard alerts are
 * dropped on decode and on withChat, so only chats that differ are kept. Alerts with the same
 * sound and vibration hash to one channel id.
 */
#include "data/stores/chat_alerts.h"

#include "data/text/text_cut.h"
#include "platform/json/json.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace chat_alerts {

QString name(ChatVibration vibration) {
    switch (vibration) {
    case ChatVibration::standard: return u"standard"_s;
    case ChatVibration::short_: return u"short"_s;
    case ChatVibration::long_: return u"long"_s;
    case ChatVibration::off: return u"off"_s;
    }
    // Reached only for a value outside the four enumerators; it falls back to the standard name.
    return u"standard"_s;
}

std::optional<ChatVibration> vibrationOf(const QString& name) {
    // Matches against the names that name() writes, so every name round-trips; any other text
    // gives none, which decode turns into standard.
    for (auto v : {ChatVibration::standard, ChatVibration::short_, ChatVibration::long_, ChatVibration::off})
        if (chat_alerts::name(v) == name) return v;
    return std::nullopt;
}

QList<int> vibrationPattern(ChatVibration vibration) {
    switch (vibration) {
    case ChatVibration::standard: return {};
    case ChatVibration::short_: return {0, 120};
    case ChatVibration::long_: return {0, 700};
    case ChatVibration::off: return {0};  // a pattern with no pulse: the chat never vibrates
    }
    return {};
}

}  // namespace chat_alerts

namespace {

constexpr int maxUriLength = 512;
constexpr int maxTitleLength = 80;

}  // namespace

ChatSound ChatSound::fromJson(const boost::json::value& value) {
    // A bare "none" string is the silent sound; null, numbers and other strings become the default
    // sound below.
    if (value.is_string() && value.get_string() == "none") return none();
    const auto* o = value.if_object();
    if (!o) return {};
    const auto uri = json::readString(*o, "uri");
    const auto title = json::readString(*o, "title");
    if (!uri.ok() || !title.ok()) return {};
    if (!uri.value->startsWith(u"content://"_s) || uri.value->size() > maxUriLength) return {};
    return picked(*uri.value, text_cut::cutText(*title.value, maxTitleLength));
}

boost::json::value ChatSound::toJson() const {
    // Silent is checked first, so a silent sound writes "none" even when a uri is set; the default
    // sound writes null, which fromJson reads back as the default.
    if (silent) return boost::json::string("none");
    if (!uri) return nullptr;
    return boost::json::object{{"uri", json::toValue(*uri)}, {"title", json::toValue(title.value_or(QString()))}};
}

bool ChatAlert::isStandard() const {
    // The title is ignored, matching ChatSound equality.
    return !sound.uri && !sound.silent && vibration == ChatVibration::standard;
}

ChatAlert ChatAlert::copyWith(std::optional<ChatSound> newSound, std::optional<ChatVibration> newVibration) const {
    return {newSound.value_or(sound), newVibration.value_or(vibration)};
}

boost::json::object ChatAlert::toJson() const {
    return {{"sound", sound.toJson()}, {"vibration", json::toValue(chat_alerts::name(vibration))}};
}

ChatAlerts ChatAlerts::decode(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return {};
    const auto parsed = json::parseObject(*text);
    if (!parsed) return {};
    ChatAlerts out;
    for (const auto& member : *parsed) {
        // The cap counts kept entries, so standard and duplicate members do not use it up.
        if (out.entries_.size() >= maxChats) break;
        ChatAlert alert;
        if (const auto* o = member.value().if_object()) {
            const auto vibration = json::readString(*o, "vibration");
            // A missing or unknown vibration stays standard; a member that is not an object
            // becomes a standard alert and is skipped below.
            if (vibration.ok())
                alert.vibration = chat_alerts::vibrationOf(*vibration.value).value_or(ChatVibration::standard);
            if (const auto* sound = o->if_contains("sound")) alert.sound = ChatSound::fromJson(*sound);
        }
        // Skipping standard alerts keeps the rule that the record never holds one:
        // {"42":{"vibration":"standard"}} decodes to the empty record.
        if (alert.isStandard()) continue;
        const QString chatId = json::toQString(member.key());
        // A key given twice keeps its first place and its last alert, as a map would.
        bool replaced = false;
        for (auto& entry : out.entries_)
            if (entry.first == chatId) {
                entry.second = alert;
                replaced = true;
            }
        if (!replaced) out.entries_.append({chatId, alert});
    }
    return out;
}

QString ChatAlerts::encode() const {
    boost::json::object o;
    // Keys are unique in entries_, so each chat writes one member, in entry order.
    for (const auto& [chatId, alert] : entries_) o[json::fromQString(chatId)] = alert.toJson();
    return json::writeString(o);
}

ChatAlert ChatAlerts::of(const QString& chatId) const {
    for (const auto& entry : entries_)
        if (entry.first == chatId) return entry.second;
    return {};
}

ChatAlerts ChatAlerts::withChat(const QString& chatId, const ChatAlert& alert) const {
    ChatAlerts out;
    out.entries_.reserve(entries_.size() + 1);
    // For example, entries [(a,x),(b,y)] with withChat(a,z) give [(b,y),(a,z)]; with a standard
    // alert they give [(b,y)].
    for (const auto& entry : entries_)
        if (entry.first != chatId) out.entries_.append(entry);
    if (!alert.isStandard()) out.entries_.append({chatId, alert});
    return out;
}

bool ChatAlerts::operator==(const ChatAlerts& other) const {
    // Chat ids are unique on both sides, so equal sizes plus every one of our chats found with an
    // equal alert means the same set of chats, in any order.
    if (entries_.size() != other.entries_.size()) return false;
    for (const auto& [chatId, alert] : entries_) {
        bool found = false;
        for (const auto& theirs : other.entries_)
            if (theirs.first == chatId) {
                found = theirs.second == alert;
                break;
            }
        if (!found) return false;
    }
    return true;
}

size_t qHash(const ChatSound& sound, size_t seed) {
    // Hashes the fields that equality compares and leaves the title out; has_value tells no uri
    // apart from an empty one.
    return qHashMulti(seed, sound.uri.value_or(QString()), sound.uri.has_value(), sound.silent);
}

size_t qHash(const ChatAlert& alert, size_t seed) {
    return qHashMulti(seed, alert.sound, static_cast<int>(alert.vibration));
}

size_t qHash(const ChatAlerts& alerts, size_t seed) {
    size_t sum = 0;  // order-free: a sum of the entries' hashes
    for (const auto& [chatId, alert] : alerts.entries()) sum += qHashMulti(0, chatId, alert);
    return qHash(sum, seed);
}

namespace chat_alerts {

std::optional<QString> alertChannelId(const ChatAlert& alert) {
    if (alert.isStandard()) return std::nullopt;
    // Silent becomes "none" and the default sound becomes an empty part, so alerts with the same
    // sound and vibration share an id whichever chat they belong to.
    const QString soundPart = alert.sound.silent ? u"none"_s : alert.sound.uri.value_or(QString());
    const QByteArray bytes = (soundPart + u'|' + name(alert.vibration)).toUtf8();
    quint32 hash = 0x811C9DC5u;
    for (const char byte : bytes) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;  // modulo 2^32 by the width of quint32
    }
    // The hash is written in hex and padded to 8 digits, so a hash of 0x1a2b gives
    // "messages_own_00001a2b".
    return u"messages_own_"_s + QString::number(hash, 16).rightJustified(8, u'0');
}

QSet<QString> alertChannelsInUse(const ChatAlerts& alerts) {
    QSet<QString> ids;
    for (const auto& entry : alerts.entries())
        if (auto id = alertChannelId(entry.second)) ids.insert(*id);
    return ids;
}

}  // namespace chat_alerts

QCoro::Task<void> MemoryChatAlertStore::save(ChatAlerts) {
    co_return;
}

QCoro::Task<std::shared_ptr<ChatAlertStore>> SharedPrefsChatAlertStore::open(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        // A null store falls through, like a thrown error, to the memory store below.
        if (prefs) {
            auto initial = ChatAlerts::decode(prefs->getString(key));
            co_return std::make_shared<SharedPrefsChatAlertStore>(std::move(prefs), std::move(initial));
        }
    } catch (...) {}
    qWarning() << "chat alerts: the preference store cannot be used, alerts live in memory";
    co_return std::make_shared<MemoryChatAlertStore>();
}

QCoro::Task<ChatAlerts> SharedPrefsChatAlertStore::readFresh(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        if (!prefs) co_return ChatAlerts{};
        co_await prefs->reload();
        co_return ChatAlerts::decode(prefs->getString(key));
    } catch (...) {
        co_return ChatAlerts{};
    }
}

QCoro::Task<void> SharedPrefsChatAlertStore::save(ChatAlerts alerts) {
    co_await prefs_->setString(key, alerts.encode());
}

ChatAlertsController::ChatAlertsController(std::shared_ptr<ChatAlertStore> store)
    : prov::Notifier<ChatAlerts>(store->initial()), store_(std::move(store)) {}

void ChatAlertsController::setSound(const QString& chatId, ChatSound sound) {
    // of() gives the standard alert for an unknown chat, so the first change to a chat starts from
    // standard, and the vibration it already has is kept.
    apply(state().withChat(chatId, state().of(chatId).copyWith(std::move(sound))));
}

void ChatAlertsController::setVibration(const QString& chatId, ChatVibration vibration) {
    apply(state().withChat(chatId, state().of(chatId).copyWith(std::nullopt, vibration)));
}

namespace {
QCoro::Task<void> saveTo(std::shared_ptr<ChatAlertStore> store, ChatAlerts alerts) {
    co_await store->save(std::move(alerts));
}
}  // namespace

void ChatAlertsController::apply(ChatAlerts next) {
    // An unchanged record is neither published nor saved.
    if (next == state()) return;
    setState(next);
    // The lambda holds its own copy of the store pointer, so the store stays alive while a save
    // runs.
    auto store = store_;
    saves_.push(std::move(next), [store](ChatAlerts alerts) { return saveTo(store, std::move(alerts)); });
}

namespace chat_alerts {

const prov::Provider<std::shared_ptr<ChatAlertStore>> chatAlertStoreProvider{
    "chatAlertStoreProvider",
    [](prov::Ref) -> std::shared_ptr<ChatAlertStore> { return std::make_shared<MemoryChatAlertStore>(); }};

const prov::NotifierProvider<ChatAlertsController> chatAlertsProvider{
    "chatAlertsProvider",
    [](prov::Ref ref) { return std::make_shared<ChatAlertsController>(ref.watch(chatAlertStoreProvider)); }};

}  // namespace chat_alerts
