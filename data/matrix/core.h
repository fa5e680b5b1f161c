#pragma once

// The shared core of the Matrix chat service: the Matrix client and the web API clients it
// owns, the failure guard every public operation runs under, the change signal of chats with
// the version counters that keep cached summaries valid, and the small lookups, names, mute
// ends, ordered sends and delivery notes the topic parts share. Lives on the UI thread; held
// in a shared_ptr so that coroutines and callbacks can keep it (or a weak reference).
//
// The members are defined by topic: core.cpp (guard, versions, lookups), names.cpp (names,
// mute ends, hidden history), send_queue.cpp (ordered sends), call_facts.cpp (calls and
// deliveries).

#include "data/model/chat_guard.h"
#include "data/content/contact_names.h"
#include "data/matrix/call_facts.h"
#include "data/matrix/classification.h"
#include "data/matrix/connection_monitor.h"
#include "data/matrix/uploads.h"
#include "data/matrix/veil.h"
#include "data/content/service_accounts.h"
#include "data/stores/telegram_contacts.h"
#include "platform/async/serial_chain.h"
#include "platform/async/single_flight.h"
#include "platform/async/stream.h"
#include "platform/matrix/client.h"
#include "platform/matrix/push_rules.h"
#include "platform/matrix/send_queue.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DirectoryClient;
struct Forums;
class HttpProjectBotsService;
class InstagramBridgeClient;
class PartUploader;
class SentFiles;
class StickersClient;
class TranscriptionClient;
class TranslationClient;
class WhatsAppBridgeClient;

// The change signal of chats: a chat id, or none for every chat. The listener runs first (it
// bumps the version counters), then the id goes to the stream.
class Changes {
public:
    using Listener = std::function<void(const std::optional<QString>&)>;
    explicit Changes(Listener listener) : listener_(std::move(listener)) {}

    void add(std::optional<QString> chatId);
    async::Stream<std::optional<QString>> stream() const { return stream_.stream(); }
    bool isClosed() const { return closed_; }
    void close();

private:
    Listener listener_;
    async::StreamController<std::optional<QString>> stream_;
    bool closed_ = false;
};

class Core : public std::enable_shared_from_this<Core> {
public:
    struct Setup {
        std::shared_ptr<matrix::Client> client;
        QString cacheFolder;
        ClientInfo clientInfo;
        QString mediaFolder;
        std::shared_ptr<TelegramContactsStore> telegramContacts;
        std::function<bool()> directRoute;  // the current network entry goes without a relay
    };
    using Clock = std::function<QDateTime()>;

    static std::shared_ptr<Core> create(Setup setup);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // ---- what the core was given and builds -----------------------------------------
    const std::shared_ptr<matrix::Client> client;
    const QString cacheFolder;
    const QString mediaFolder;
    const ClientInfo clientInfo;
    const std::shared_ptr<TelegramContactsStore> telegramContacts;
    const std::function<bool()> directRoute;
    const QUrl homeserver;
    const QString agentId;
    const QString agentLanguage = QStringLiteral("ru");
    std::shared_ptr<matrix::PushRules> pushRules;
    Clock now = [] { return QDateTime::currentDateTimeUtc(); };

    std::unique_ptr<PartUploader> partUploader;
    std::unique_ptr<DirectoryClient> directory;
    std::unique_ptr<WhatsAppBridgeClient> whatsapp;
    std::unique_ptr<InstagramBridgeClient> instagram;
    std::unique_ptr<StickersClient> stickers;
    std::unique_ptr<HttpProjectBotsService> projectBots;
    std::unique_ptr<TranslationClient> translation;
    std::unique_ptr<TranscriptionClient> transcription;
    // The Matrix client's access token and user id, as the web API clients ask for them.
    std::function<std::optional<QString>()> tokenRead() const;
    std::function<std::optional<QString>()> userIdRead() const;
    void closeWebClients();

    // ---- the guard ------------------------------------------------------------------
    // Whether the user is no longer in a chat; set by the part that follows gone chats.
    chat_guard::IsGone isGone;
    static chat_guard::LowerFailure classify(std::exception_ptr failure);

    // Runs the work (a callable giving a QCoro::Task) and turns every failure into a
    // ChatException: a ChatException as it is, the Matrix client's failures by their kind.
    template <typename Work>
    auto guard(Work work, chat_guard::Options options = {}) -> decltype(work()) {
        return chat_guard::guard(std::move(work), std::move(options), &Core::classify, isGone);
    }

    // ---- changes and versions -------------------------------------------------------
    Changes& chatsChanged();
    bool chatsChangedBuilt() const { return chatsChanged_ != nullptr; }
    qint64 touch(const QString& chatId);
    void touchAll();
    qint64 versionOf(const QString& chatId) const;
    // The chats touched one at a time since a mark, oldest first, so that a pass looks again
    // at those alone; none when the log no longer reaches back to the mark. touchAll moves
    // allVersion instead.
    qint64 touchMark() const { return touchLogStart_ + qint64(touchLog_.size()); }
    std::optional<QStringList> touchedSince(qint64 mark) const;
    // Syncs, state events and login changes move the counters; subscribed once.
    void watchVersions();
    qint64 allVersion = 0;
    qint64 shapeVersion = 0;
    QHash<QString, qint64> chatVersions;
    std::vector<async::Subscription> versionSubscriptions;

    ConnectionMonitor& connection();
    // Whether the homeserver answers /versions now.
    QCoro::Task<bool> serverAnswers();

    // ---- write chains ---------------------------------------------------------------
    // Writes of one value (an account-data type, a room's mark or mute) run one after another,
    // each judging what to write on the state the one before it left: the user's last action wins.
    async::SerialChain& writesOf(const QString& key);
    static QString roomKey(const QString& roomId, const QString& what) { return roomId + u' ' + what; }

    // ---- lookups --------------------------------------------------------------------
    // The signed-in user id; ChatException signInRejected without one.
    QString me() const;
    // ChatException unknown when the client knows no such room.
    matrix::RoomPtr room(const QString& chatId) const;
    QCoro::Task<matrix::EventPtr> findEvent(matrix::RoomPtr room, QString eventId);
    // The room once a sync brought it; none when the stop test says so first or on failure.
    QCoro::Task<matrix::RoomPtr> roomOnceKnown(QString chatId, std::function<bool()> stop);
    // Extra content of an outgoing event: the client facts for the AI agent's chat.
    boost::json::object extraFor(const matrix::RoomSnapshot& room) const;
    std::shared_ptr<SentFiles> sentFiles();
    bool beforeSession(const matrix::Event& event) const;
    // An own sent message in a bridged room that the bridge has not yet puppeted back.
    bool awaitsBridge(const matrix::Event& event) const;
    // The joined forum space of a Telegram topic room, or null.
    matrix::RoomPtr forumOfTopic(const matrix::RoomSnapshot& room) const;
    matrix::AccountDataPtr accountData(const QString& type) const { return client->accountData(type); }
    std::optional<QString> directOf(const matrix::RoomSnapshot& room) const;

    // ---- forums and new messages (forums.cpp) -----------------------------------------
    // The index of forum spaces and their topic rooms, built again when rooms come or go or
    // change their shape (shapeVersion).
    std::shared_ptr<const Forums> forums();
    // The room's newest event is newer than the user's own read receipt and not written by the user.
    bool hasNewMessages(const matrix::RoomSnapshot& room) const;
    std::shared_ptr<const Forums> forumsIndex;
    qint64 forumsShape = -1;
    qsizetype forumsRooms = -1;

    // ---- names, mute ends and hidden history (names.cpp) ----------------------------
    std::optional<QString> savedName(const QString& userId, const matrix::RoomSnapshot* room = nullptr);
    // The member's name: the saved one, else the room's display name for the member.
    QString nameOf(const matrix::RoomSnapshot& room, const QString& userId);
    QString titleOf(const matrix::RoomSnapshot& room, const std::optional<QString>& partner = std::nullopt);
    const QMap<QString, ContactName>& contactNames();
    const TelegramContactBook& telegramBook();
    QCoro::Task<void> useTelegramBook(TelegramContactBook book);
    void forgetTelegramBook();
    std::optional<QDateTime> mutedUntil(const matrix::RoomSnapshot& room,
                                        const matrix::RoomSnapshot* forum = nullptr) const;
    bool isMuted(const matrix::RoomSnapshot& room, const matrix::RoomSnapshot* forum = nullptr) const;
    // Clears mutes that ran out (locally at once, then on the server) and arms one timer for
    // the next end, no longer than a day.
    void watchMuteEnds();
    void cancelMuteTimer();
    Veil veilOf(const matrix::RoomSnapshot& room) const;
    async::StreamController<bool> namesChanged;
    std::unique_ptr<QTimer> muteTimer;
    QSet<QString> deletedHere;

    // ---- ordered sends (send_queue.cpp) ---------------------------------------------
    using SendOperation = std::function<QCoro::Task<std::optional<QString>>()>;
    // One send per transaction id at a time; a message taken back meanwhile is redacted or
    // its echo removed. Starts the watchdog.
    QCoro::Task<std::optional<QString>> send(matrix::RoomPtr room, QString transactionId, SendOperation operation);
    // Takes back an unsent event: cancels its send, and a send under way is redacted when it ends.
    QCoro::Task<void> drop(matrix::EventPtr event);
    QCoro::Task<void> dropEcho(QString roomId, QString transactionId);
    void watchSendQueues();
    int unstickSendQueues();
    void cancelWatchdog();
    QSet<QString> inFlight;
    QSet<QString> takenBack;
    // The chat list hears of every change of a room's echoes (a send refused, one gone out).
    void watchEchoes(const QString& roomId);
    std::map<QString, async::Subscription> echoWatches;
    std::unique_ptr<QTimer> queueWatchdog;
    // When each queue head was first seen by the watchdog; weak, so a head that went is forgotten.
    struct HeadSeen {
        std::weak_ptr<matrix::SendQueue::Entry> head;
        qint64 seenAtMs = 0;
    };
    QHash<const matrix::SendQueue::Entry*, HeadSeen> headSeen;
    static constexpr int watchdogTickMs = 30000;
    static constexpr int headLimitMs = 180000;

    // ---- calls and deliveries (call_facts.cpp) --------------------------------------
    void noteDeliveries(const matrix::SyncUpdate& sync);
    matrix_chat_service::Deliveries deliveries;

    // ---- open chats and room holding (room_holds.cpp) --------------------------------
    // The client's timeline of each chat a view has open, one per chat: every view of the chat
    // shares it (timelineWatchers counts them) and the last one closes it; its update callback
    // refreshes them all. The one record of open chats: every part looks a chat's timeline up here.
    QHash<QString, std::shared_ptr<matrix::Timeline>> openTimelines;
    QHash<QString, int> timelineWatchers;
    // One more view of the chat: its open timeline, else the client's, opened with this update callback.
    std::shared_ptr<matrix::Timeline> watchTimeline(const QString& chatId, std::function<void()> onUpdate);
    // One view fewer; the last one closes the timeline.
    void unwatchTimeline(const QString& chatId);
    // The open timeline of a chat view, or null.
    std::shared_ptr<matrix::Timeline> openTimelineOf(const QString& chatId) const;
    // Open views holding a chat, when each chat was last used, and the 60 s release pass.
    QHash<QString, int> roomHolds;
    QHash<QString, QDateTime> lastUse;
    std::unique_ptr<QTimer> releaseTimer;
    int holdRoom(const QString& chatId);
    void letRoomGo(const QString& chatId);
    void roomRead(const QString& chatId);
    // Trims the member lists of chats idle that long; answers how many rooms were trimmed.
    int releaseIdleRooms(std::chrono::milliseconds idle = std::chrono::seconds(300));
    bool release(const matrix::RoomSnapshot& room);
    // Events the service fetched or saw lately, by id (reply targets, lookups).
    QHash<QString, matrix::EventPtr> recentEvents;

    // ---- files on their way and the media cache (media.cpp) -------------------------
    using PreparingPtr = std::shared_ptr<matrix_chat_service::Preparing>;
    QHash<QString, QList<PreparingPtr>> preparing;        // chat id -> files uploading without an event
    QHash<QString, matrix_chat_service::Upload> uploads;  // transaction id -> progress
    QHash<QString, QString> localOriginals;               // transaction id -> the file it was sent from
    QHash<QString, std::shared_ptr<async::SingleFlight<QString>>> downloads;  // final path -> download
    QHash<QString, std::shared_ptr<std::function<void()>>> downloadStops;     // key -> stop of a streamed download
    std::optional<qint64> partLimit;  // the chunked uploader's largest size, as last asked
    std::optional<QDateTime> partLimitAt;
    QHash<QString, QTimer*> progressTimers;
    PreparingPtr preparingOf(const QString& chatId, const QString& txid) const;
    void dropPreparing(const QString& chatId, const QString& txid);
    std::optional<UploadProgress> uploadProgressOf(const QString& txid) const;
    // One refresh of the chat's open view 200 ms later, however many reports come meanwhile.
    void uploadProgressed(const QString& chatId);

    // ---- the session's shared state (Session part) ----------------------------------
    QSet<QString> answering;
    bool chatsKnown = false;
    QDateTime sessionStart;

    // ---- what the session asks of the topic parts (set by MatrixChatService) -----------
    struct PartHooks {
        std::function<void(const matrix::SyncUpdatePtr&)> afterMuteEnds;    // chores 7 and 8
        std::function<void(matrix::LoginState)> loginChanged;               // per-session state reset
        std::function<void()> disposing;                                    // streams closed
        std::function<void()> started;                                      // watches started by init
        std::function<void(const matrix::SyncUpdatePtr&)> afterServerSync;  // chores of real syncs
    };
    PartHooks parts;

private:
    struct Token {};

public:
    Core(Token, Setup setup);

private:
    void onSyncForVersions(const matrix::SyncUpdatePtr& sync);

    std::unique_ptr<Changes> chatsChanged_;
    QHash<QString, std::shared_ptr<async::SerialChain>> writeChains_;
    std::deque<QString> touchLog_;
    qint64 touchLogStart_ = 0;
    static constexpr size_t touchLogLimit = 4096;
    std::unique_ptr<ConnectionMonitor> connection_;
    std::shared_ptr<SentFiles> sentFiles_;
    QString sentFilesOwner_;
    // Names
    std::weak_ptr<const matrix::AccountData> contactsEvent_;
    bool contactsRead_ = false;
    QMap<QString, ContactName> contactNames_;
    std::optional<QString> telegramBookOwner_;
    TelegramContactBook telegramBook_;
};

// Report operation for a send queue head that was let go (error text, stack trace); none by default.
using QueueErrorHook = std::function<void(const QString& error, const QString& stack)>;
QueueErrorHook& queueErrorHook();
