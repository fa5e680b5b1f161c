#include "platform/matrix/store.h"

#include "platform/async/promise.h"
#include "platform/json/json.h"
#include "platform/matrix/matrix_error.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <thread>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

constexpr int schemaVersion = 2;
// A limited sync starts a new block this far above the newest stored event: room enough below
// it for the gap's history to be paged in without moving any stored event.
constexpr qint64 blockSpacing = qint64(1) << 32;

[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw ClientError(ClientError::Kind::storeFailed,
                      u"store: "_s + what + u": "_s + QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database"));
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : "?");
        sqlite3_free(error);
        throw ClientError(ClientError::Kind::storeFailed, u"store: "_s + text);
    }
}

// The writer's prepared statements, kept for the life of the connection: a large sync runs the
// same few statements for every event, and preparing them each time cost more than running them.
class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    ~StatementCache() {
        for (const auto& entry : entries_) sqlite3_finalize(entry.second.stmt);
    }
    StatementCache(const StatementCache&) = delete;
    sqlite3* db() const { return db_; }

    // A free statement for `sql`, prepared once; nullptr when this one is in use already.
    sqlite3_stmt* take(const char* sql) {
        auto& entry = entries_[sql];
        if (entry.stmt && std::strcmp(sqlite3_sql(entry.stmt), sql) != 0) return nullptr;  // another text, same address
        if (entry.busy) return nullptr;
        if (!entry.stmt &&
            sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &entry.stmt, nullptr) != SQLITE_OK)
            fail(db_, u"prepare"_s);
        entry.busy = true;
        return entry.stmt;
    }
    void give(const char* sql) { entries_[sql].busy = false; }

    // The cache of the transaction running on this thread, if any.
    static thread_local StatementCache* active;

private:
    struct Entry {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    sqlite3* db_;
    std::unordered_map<const char*, Entry> entries_;
};

thread_local StatementCache* StatementCache::active = nullptr;

// One prepared statement; binds by position from 1; finalised (or handed back to the writer's
// cache, reset) at scope end.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (auto* cache = StatementCache::active; cache && cache->db() == db) {
            if ((stmt_ = cache->take(sql))) {
                cache_ = cache;
                sql_ = sql;
                return;
            }
        }
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, u"prepare"_s);
    }
    ~Statement() {
        // Bound texts live in this object: the statement lets go of them first.
        if (cache_) {
            reset();
            cache_->give(sql_);
        } else {
            sqlite3_finalize(stmt_);
        }
    }
    Statement(const Statement&) = delete;

    // Texts are kept by the statement until rebound or reset, so SQLite need not copy them.
    Statement& bind(int i, const QString& s) {
        auto& utf8 = held(i);
        utf8 = s.toUtf8();
        sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        return *this;
    }
    Statement& bind(int i, const QByteArray& s) {
        sqlite3_bind_text(stmt_, i, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, qint64 v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // An event's JSON: its text as it came when known (kept by the caller until the statement
    // runs), else written out.
    Statement& bindEventJson(int i, const Event& e, std::string_view text) {
        if (text.empty()) return bindJson(i, e.json);
        held(i);
        sqlite3_bind_text(stmt_, i, text.data(), int(text.size()), SQLITE_STATIC);
        return *this;
    }
    Statement& bindJson(int i, const bj::value& v) {
        held(i);
        auto& text = heldJson_[size_t(i)];
        text = json::write(v);
        sqlite3_bind_text(stmt_, i, text.data(), int(text.size()), SQLITE_STATIC);
        return *this;
    }
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, u"step"_s);
    }
    void run() {
        step();
        reset();
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    QString text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)) : QString();
    }
    std::string_view raw(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(stmt_, col))) : std::string_view();
    }
    qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    bj::object object(int col) const {
        auto o = json::parseObject(raw(col));
        return o ? std::move(*o) : bj::object{};
    }
    EventPtr event(int col, const QString& roomId) const { return Event::fromJson(object(col), roomId); }

private:
    static constexpr int maxParameters = 8;
    QByteArray& held(int i) {
        if (i < 1 || i >= maxParameters)
            throw ClientError(ClientError::Kind::storeFailed, u"store: parameter out of range"_s);
        return heldText_[size_t(i)];
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    StatementCache* cache_ = nullptr;
    const char* sql_ = nullptr;
    std::array<QByteArray, maxParameters> heldText_;
    std::array<std::string, maxParameters> heldJson_;
};

const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rooms(room_id TEXT PRIMARY KEY, membership TEXT NOT NULL,
  full_state INTEGER NOT NULL DEFAULT 0, members_full INTEGER NOT NULL DEFAULT 0,
  counts TEXT, thread_counts TEXT, summary TEXT, typing TEXT, invite_state TEXT);
CREATE TABLE IF NOT EXISTS state(room_id TEXT NOT NULL, type TEXT NOT NULL, state_key TEXT NOT NULL,
  json TEXT NOT NULL, PRIMARY KEY(room_id, type, state_key));
CREATE TABLE IF NOT EXISTS account_data(room_id TEXT NOT NULL, type TEXT NOT NULL, json TEXT NOT NULL,
  PRIMARY KEY(room_id, type));
CREATE TABLE IF NOT EXISTS receipts(room_id TEXT NOT NULL, receipt_type TEXT NOT NULL, user_id TEXT NOT NULL,
  thread_id TEXT NOT NULL, event_id TEXT NOT NULL, ts INTEGER NOT NULL,
  PRIMARY KEY(room_id, receipt_type, user_id, thread_id));
CREATE TABLE IF NOT EXISTS timeline(room_id TEXT NOT NULL, position INTEGER NOT NULL, event_id TEXT NOT NULL,
  json TEXT NOT NULL, rel_type TEXT NOT NULL DEFAULT '', rel_event_id TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(room_id, position)) WITHOUT ROWID;
CREATE UNIQUE INDEX IF NOT EXISTS timeline_event ON timeline(room_id, event_id);
CREATE INDEX IF NOT EXISTS timeline_relation ON timeline(room_id, rel_event_id) WHERE rel_event_id <> '';
CREATE TABLE IF NOT EXISTS last_events(room_id TEXT PRIMARY KEY, position INTEGER NOT NULL, json TEXT NOT NULL)
  WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS last_event_changed AFTER UPDATE OF json ON timeline BEGIN
  UPDATE last_events SET json=NEW.json WHERE room_id=NEW.room_id AND position=NEW.position;
END;
CREATE TRIGGER IF NOT EXISTS last_event_removed AFTER DELETE ON timeline
  WHEN OLD.position = (SELECT position FROM last_events WHERE room_id=OLD.room_id) BEGIN
  DELETE FROM last_events WHERE room_id=OLD.room_id;
  INSERT INTO last_events SELECT room_id, position, json FROM timeline WHERE room_id=OLD.room_id
    ORDER BY position DESC LIMIT 1;
END;
CREATE TABLE IF NOT EXISTS gaps(room_id TEXT NOT NULL, position INTEGER NOT NULL, token TEXT NOT NULL,
  PRIMARY KEY(room_id, position));
CREATE TABLE IF NOT EXISTS unsent(room_id TEXT NOT NULL, txn_id TEXT NOT NULL, queue_order INTEGER NOT NULL,
  json TEXT NOT NULL, PRIMARY KEY(room_id, txn_id));
)sql";

sqlite3* openConnection(const QString& path, bool readOnly) {
    sqlite3* db = nullptr;
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        throw ClientError(ClientError::Kind::storeFailed, u"store: "_s + path + u": "_s + text);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void prepareSchema(sqlite3* db) {
    // A signed-out account's token and messages do not linger in freed pages.
    exec(db, "PRAGMA secure_delete=ON");
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, "PRAGMA foreign_keys=OFF");
    // A large sync changes tens of MB of pages: with the default 2 MB cache they are spilled to
    // the log and written again inside the same transaction.
    exec(db, "PRAGMA cache_size=-65536");
    qint64 found = 0;
    {
        // Finished before the schema changes: a table cannot be dropped under a running statement.
        Statement version(db, "PRAGMA user_version");
        version.step();
        found = version.integer(0);
    }
    if (found > schemaVersion)
        throw ClientError(ClientError::Kind::storeFailed, u"store: made by a newer version of the program"_s);
    exec(db, "BEGIN IMMEDIATE");
    // Version 1 kept the timeline in rowid order, apart from its key, and every event in the
    // relation index; a room's newest event was looked up in the timeline at each start.
    if (found == 1)
        exec(db,
             "CREATE TABLE timeline_v2(room_id TEXT NOT NULL, position INTEGER NOT NULL, event_id TEXT NOT NULL,"
             "  json TEXT NOT NULL, rel_type TEXT NOT NULL DEFAULT '', rel_event_id TEXT NOT NULL DEFAULT '',"
             "  PRIMARY KEY(room_id, position)) WITHOUT ROWID;"
             "INSERT INTO timeline_v2 SELECT room_id, position, event_id, json, rel_type, rel_event_id FROM timeline;"
             "DROP TABLE timeline;"
             "ALTER TABLE timeline_v2 RENAME TO timeline;");
    exec(db, schema);
    if (found < 2)
        exec(db,
             "INSERT OR REPLACE INTO last_events SELECT room_id, MAX(position), json FROM timeline GROUP BY room_id");
    exec(db, "PRAGMA user_version=2");
    exec(db, "COMMIT");
}

}  // namespace

struct Store::Impl {
    QString path;
    sqlite3* writer = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::unique_ptr<QObject> home;  // completions are delivered on the thread that opened the store

    std::shared_ptr<TokenKeeper> tokens;
    mutable QMutex tokenMutex;
    QString token;  // the stored session's, as the keeper gave it

    std::unique_ptr<StatementCache> statements;  // the writer's; used on the writer thread only
    int walPages = 0;                            // frames in the write-ahead log after the last commit

    // The log is copied back into the database after a write's caller has its answer, not inside
    // its COMMIT: a large sync is published that much sooner.
    static constexpr int checkpointPages = 1000;
    void watchLog() {
        sqlite3_wal_hook(
            writer,
            [](void* self, sqlite3*, const char*, int pages) {
                static_cast<Impl*>(self)->walPages = pages;
                return SQLITE_OK;
            },
            this);
    }
    void checkpointIfLarge() {
        if (walPages < checkpointPages) return;
        walPages = 0;
        // Passive: readers are never waited for; what they still use is copied next time.
        sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }

    QMutex readersMutex;
    QHash<QThread*, sqlite3*> readers;

    // The outbox log: changes to unsent events not yet committed, one JSON line each. Home thread.
    int outboxFd = -1;
    int outboxPending = 0;        // logged changes whose write has not ended
    quint64 outboxGeneration = 0;  // a clear starts a new one; older writes no longer count
    QString outboxPath() const { return path + u"-outbox"_s; }
    void logOutbox(const bj::object& line) {
        if (outboxFd < 0) return;
        std::string text = json::write(line);
        text += '\n';
        // One write: the kernel holds it from here on, so only a power cut could lose it.
        const char* data = text.data();
        size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(outboxFd, data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the writer's copy still follows
            data += n;
            left -= size_t(n);
        }
        ++outboxPending;
    }
    void outboxWritten(quint64 generation) {
        if (generation != outboxGeneration || outboxPending == 0) return;
        if (--outboxPending == 0 && outboxFd >= 0 && ::ftruncate(outboxFd, 0) != 0)
            qWarning() << "store: the outbox log cannot be emptied";
    }
    void emptyOutbox() {
        ++outboxGeneration;
        outboxPending = 0;
        if (outboxFd >= 0 && ::ftruncate(outboxFd, 0) != 0) qWarning() << "store: the outbox log cannot be emptied";
    }
    // Writer thread, at open: what the log holds goes into the file in its order, then it is emptied.
    void replayOutbox() {
        QFile log(outboxPath());
        if (!log.exists() || !log.open(QIODevice::ReadOnly)) return;
        const QList<QByteArray> lines = log.readAll().split('\n');
        log.close();
        exec(writer, "BEGIN IMMEDIATE");
        try {
            StoreWriter w(writer);
            for (const auto& line : lines) {
                auto parsed = json::parse(line);  // a line cut short by a kill reads as nothing
                if (!parsed || !parsed->is_object()) continue;
                const auto& o = parsed->get_object();
                const QString roomId = json::readString(o, "room").valueOr({});
                const QString txn = json::readString(o, "txn").valueOr({});
                if (roomId.isEmpty() || txn.isEmpty()) continue;
                const auto* event = o.if_contains("event");
                if (!event) {
                    w.removeUnsent(roomId, txn);
                } else if (event->is_object()) {
                    const auto* order = o.if_contains("order");
                    if (!order || !order->is_int64()) continue;
                    w.putUnsent(UnsentEvent{roomId, txn, order->as_int64(), Event::fromJson(event->get_object(), roomId)});
                }
            }
            exec(writer, "COMMIT");
        } catch (...) {
            sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        QFile::resize(outboxPath(), 0);
    }
    void openOutbox() {
        outboxFd = ::open(QFile::encodeName(outboxPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (outboxFd < 0) qWarning() << "store: the outbox log cannot be opened";
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
    QString currentToken() const {
        QMutexLocker lock(&tokenMutex);
        return token;
    }
    void setToken(const QString& next) {
        QMutexLocker lock(&tokenMutex);
        token = next;
    }

    // Runs `change` in one transaction on the writer thread; the promise settles on the home thread.
    // `emptyLog` copies the log into the file and truncates it after the commit, so what the change
    // deleted is in neither.
    void transact(std::function<void(StoreWriter&)> change, async::Promise<void> done, bool emptyLog = false) {
        QObject* target = home.get();
        post([this, change = std::move(change), done, target, emptyLog]() mutable {
            std::exception_ptr error;
            try {
                exec(writer, "BEGIN IMMEDIATE");
                struct Active {
                    explicit Active(StatementCache* c) { StatementCache::active = c; }
                    ~Active() { StatementCache::active = nullptr; }
                } active(statements.get());
                try {
                    StoreWriter w(writer);
                    change(w);
                    exec(writer, "COMMIT");
                } catch (...) {
                    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (emptyLog && !error) {
                walPages = 0;
                sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            }
            QMetaObject::invokeMethod(
                target,
                [done, error]() mutable {
                    if (error) done.reject(error);
                    else done.resolve();
                },
                Qt::QueuedConnection);
            checkpointIfLarge();
        });
    }
};

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Store::~Store() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_one();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->statements.reset();
    for (auto* db : impl_->readers) sqlite3_close(db);
    sqlite3_close(impl_->writer);
    if (impl_->outboxFd >= 0) ::close(impl_->outboxFd);
}

namespace {

// The keeper's name of a session's token: one device of one account.
QString tokenName(const QString& userId, const QString& deviceId) {
    return u"access-token:"_s + userId + u'/' + deviceId;
}

// The file and its journals are the user's alone; SQLite gives the journals the file's mode.
// A store of an older version had the umask's mode (often 0644) and gets the right one here.
void makePrivate(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray file = QFile::encodeName(path);
    if (!QFileInfo::exists(path)) {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly)) created.close();
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-outbox"}) ::chmod(QByteArray(file + suffix).constData(), 0600);
}

}  // namespace

QCoro::Task<std::shared_ptr<Store>> Store::open(QString path, std::shared_ptr<TokenKeeper> tokens) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->home = std::make_unique<QObject>();
    impl->tokens = tokens ? std::move(tokens) : std::make_shared<FileTokenKeeper>(FileTokenKeeper::besideStore(path));
    makePrivate(path);
    auto* raw = impl.get();
    auto store = std::shared_ptr<Store>(new Store(std::move(impl)));
    raw->thread = std::thread([raw] { raw->loop(); });
    async::Promise<void> opened;
    QObject* target = raw->home.get();
    raw->post([raw, opened, target]() mutable {
        std::exception_ptr error;
        try {
            raw->writer = openConnection(raw->path, false);
            prepareSchema(raw->writer);
            raw->replayOutbox();
            raw->statements = std::make_unique<StatementCache>(raw->writer);
            raw->watchLog();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            target,
            [opened, error]() mutable {
                if (error) opened.reject(error);
                else opened.resolve();
            },
            Qt::QueuedConnection);
    });
    co_await opened;
    raw->openOutbox();
    co_await store->takeToken();
    co_return store;
}

QCoro::Task<void> Store::takeToken() {
    const auto kept = value(u"session"_s);
    if (!kept || !kept->is_object()) co_return;
    const auto& o = kept->get_object();
    const QString name = tokenName(json::readString(o, "user_id").valueOr({}), json::readString(o, "device_id").valueOr({}));
    const QString inFile = json::readString(o, "access_token").valueOr({});
    if (!inFile.isEmpty()) {
        // An older version kept it here: into the keeper first, so a failure loses nothing.
        auto keeping = impl_->tokens->write(name, inFile);
        co_await std::move(keeping);
        impl_->setToken(inFile);
        bj::object rest = o;
        rest.erase("access_token");
        auto change = [rest](StoreWriter& w) { w.setValue(u"session"_s, rest); };
        async::Promise<void> done;
        impl_->transact(change, done, true);
        co_await done;
        co_return;
    }
    try {
        auto reading = impl_->tokens->read(name);
        const auto found = co_await std::move(reading);
        impl_->setToken(found.value_or(QString()));
    } catch (const std::exception& e) {
        // Signed out for this run; the session comes back once the keeper answers again.
        qWarning().noquote() << "store: the access token cannot be read:" << e.what();
    }
}

QString Store::path() const {
    return impl_->path;
}

sqlite3* Store::reader() const {
    QMutexLocker lock(&impl_->readersMutex);
    auto*& db = impl_->readers[QThread::currentThread()];
    if (!db) db = openConnection(impl_->path, true);
    return db;
}

QCoro::Task<void> Store::write(std::function<void(StoreWriter&)> change) {
    async::Promise<void> done;
    impl_->transact(std::move(change), done);
    co_await done;
}

QCoro::Task<void> Store::applySync(SyncUpdatePtr update) {
    auto change = [update](StoreWriter& w) { w.applySync(*update); };
    return write(change);
}

QCoro::Task<void> Store::saveSession(std::optional<Session> session) {
    const auto before = this->session();
    auto self = shared_from_this();
    if (session) {
        // Named before the await: GCC 12 destroys a temporary inside a co_await expression twice.
        auto keeping = impl_->tokens->write(tokenName(session->userId, session->deviceId), session->accessToken);
        co_await std::move(keeping);
    }
    impl_->setToken(session ? session->accessToken : QString());
    auto change = [session](StoreWriter& w) { w.setSession(session); };
    async::Promise<void> done;
    impl_->transact(change, done, !session);
    co_await done;
    if (before && (!session || tokenName(before->userId, before->deviceId) != tokenName(session->userId, session->deviceId))) {
        auto forgetting = forgetToken(*before);
        co_await std::move(forgetting);
    }
}

QCoro::Task<void> Store::forgetToken(Session ended) {
    try {
        auto removing = impl_->tokens->remove(tokenName(ended.userId, ended.deviceId));
        co_await std::move(removing);
    } catch (const std::exception& e) {
        // The server no longer takes it either: the session ended there or is ending.
        qWarning().noquote() << "store: an ended session's token cannot be removed:" << e.what();
    }
}

QCoro::Task<void> Store::clear() {
    const auto before = session();
    auto self = shared_from_this();
    impl_->setToken({});
    impl_->emptyOutbox();
    // Queued at once, before the first suspension: writes asked for later run after it.
    auto change = [](StoreWriter& w) { w.clearAll(); };
    async::Promise<void> done;
    impl_->transact(change, done, true);
    co_await done;
    if (before) {
        auto forgetting = forgetToken(*before);
        co_await std::move(forgetting);
    }
}

QCoro::Task<void> Store::putUnsent(UnsentEvent unsent) {
    auto self = shared_from_this();
    impl_->logOutbox(bj::object{{"room", json::toValue(unsent.roomId)},
                                {"txn", json::toValue(unsent.transactionId)},
                                {"order", unsent.order},
                                {"event", unsent.event->json}});
    const quint64 generation = impl_->outboxGeneration;
    auto change = [unsent](StoreWriter& w) { w.putUnsent(unsent); };
    async::Promise<void> done;
    impl_->transact(change, done);
    std::exception_ptr error;
    try {
        co_await done;
    } catch (...) {
        error = std::current_exception();
    }
    impl_->outboxWritten(generation);
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> Store::removeUnsent(QString roomId, QString transactionId) {
    auto self = shared_from_this();
    impl_->logOutbox(bj::object{{"room", json::toValue(roomId)}, {"txn", json::toValue(transactionId)}});
    const quint64 generation = impl_->outboxGeneration;
    auto change = [roomId, transactionId](StoreWriter& w) { w.removeUnsent(roomId, transactionId); };
    async::Promise<void> done;
    impl_->transact(change, done);
    std::exception_ptr error;
    try {
        co_await done;
    } catch (...) {
        error = std::current_exception();
    }
    impl_->outboxWritten(generation);
    if (error) std::rethrow_exception(error);
}

// --- reads ---

std::optional<bj::value> Store::value(const QString& key) const {
    Statement s(reader(), "SELECT json FROM kv WHERE key=?");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    return json::parse(s.raw(0));
}

std::optional<Session> Store::session() const {
    auto v = value(u"session"_s);
    if (!v || !v->is_object()) return std::nullopt;
    const auto& o = v->get_object();
    Session s;
    s.userId = json::readString(o, "user_id").valueOr({});
    s.deviceId = json::readString(o, "device_id").valueOr({});
    s.accessToken = impl_->currentToken();
    s.homeserver = QUrl(json::readString(o, "homeserver").valueOr({}));
    if (auto e = json::readInt(o, "expires_at_ms").value) s.expiresAtMs = *e;
    if (s.userId.isEmpty() || s.accessToken.isEmpty()) return std::nullopt;
    return s;
}

QString Store::syncToken() const {
    auto v = value(u"next_batch"_s);
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

namespace {

UnreadCounts readCounts(const bj::object& o) {
    return {json::readInt(o, "n").valueOr(0), json::readInt(o, "h").valueOr(0)};
}
bj::object writeCounts(const UnreadCounts& c) {
    return {{"n", c.notifications}, {"h", c.highlights}};
}

void readRoomRow(RoomSnapshot& room, const Statement& s) {
    room.membership = membershipFromName(s.text(1)).value_or(Membership::leave);
    room.stateFullyLoaded = s.integer(2) != 0;
    room.membersFullyLoaded = s.integer(3) != 0;
    room.counts = readCounts(s.object(4));
    for (const auto& t : s.object(5))
        if (t.value().is_object())
            room.threadCounts.insert(json::toQString(t.key()), readCounts(t.value().get_object()));
    const auto summary = s.object(6);
    room.summary.heroes = json::readStringList(summary, "heroes").valueOr({});
    if (auto j = json::readInt(summary, "joined").value) room.summary.joinedMembers = *j;
    if (auto i = json::readInt(summary, "invited").value) room.summary.invitedMembers = *i;
    room.typing = json::readStringList(s.object(7), "ids").valueOr({});
}

}  // namespace

QHash<QString, RoomPtr> Store::loadRooms(const QStringList& keptStateTypes) const {
    sqlite3* db = reader();
    QHash<QString, std::shared_ptr<RoomSnapshot>> rooms;
    {
        Statement s(db, "SELECT room_id, membership, full_state, members_full, counts, thread_counts, summary, typing, "
                        "invite_state FROM rooms ORDER BY rowid");
        while (s.step()) {
            auto room = std::make_shared<RoomSnapshot>();
            room->roomId = s.text(0);
            readRoomRow(*room, s);
            auto inviteObject = s.object(8);
            if (const auto* events = json::readArray(inviteObject, "events"))
                for (const auto& v : *events)
                    if (v.is_object())
                        if (auto e = Event::fromJson(v.get_object(), room->roomId)) room->inviteState.append(e);
            rooms.insert(room->roomId, room);
        }
    }
    {
        // Kept types and members of every room; the rest waits for loadState.
        Statement s(db, "SELECT room_id, type, json FROM state");
        while (s.step()) {
            auto room = rooms.value(s.text(0));
            if (!room) continue;
            const QString type = s.text(1);
            const bool member = type == u"m.room.member";
            if (!member && !keptStateTypes.contains(type)) continue;
            auto e = s.event(2, room->roomId);
            if (!e || !e->stateKey) continue;
            if (member) room->members.insert(*e->stateKey, e);
            else room->state.insert(StateKey{type, *e->stateKey}, e);
        }
    }
    // A room loaded with only its kept types is partly loaded until loadState.
    for (auto& room : rooms) room->stateFullyLoaded = false;
    // An invitation is known by its stripped state alone: the invite, its room's name, the inviter.
    const auto own = session();
    for (auto& room : rooms)
        if (!room->inviteState.isEmpty()) putInviteState(*room, room->inviteState, own ? own->userId : QString());
    {
        Statement s(db, "SELECT room_id, type, json FROM account_data WHERE room_id <> ''");
        while (s.step()) {
            auto room = rooms.value(s.text(0));
            if (!room) continue;
            auto a = AccountData::make(s.text(1), s.object(2));
            room->accountData.insert(a->type, a);
            if (a->type == u"m.tag")
                if (const auto* tags = json::readObject(a->content, "tags"))
                    for (const auto& t : *tags)
                        room->tags.insert(json::toQString(t.key()),
                                          t.value().is_object() ? t.value().get_object() : bj::object{});
        }
    }
    {
        Statement s(db, "SELECT room_id, receipt_type, user_id, thread_id, event_id, ts FROM receipts");
        while (s.step()) {
            auto room = rooms.value(s.text(0));
            if (!room) continue;
            room->receipts[s.text(1)][s.text(2)].append(Receipt{s.text(4), s.integer(5), s.text(3)});
        }
    }
    {
        // Kept apart from the timeline: one look-up per room there cost most of a cold start.
        Statement s(db, "SELECT room_id, json FROM last_events");
        while (s.step())
            if (auto room = rooms.value(s.text(0))) room->lastEvent = s.event(1, room->roomId);
    }
    QHash<QString, RoomPtr> out;
    for (auto it = rooms.begin(); it != rooms.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

RoomState Store::loadState(const QString& roomId) const {
    RoomState state;
    Statement s(reader(), "SELECT json FROM state WHERE room_id=? AND type <> 'm.room.member'");
    s.bind(1, roomId);
    while (s.step())
        if (auto e = s.event(0, roomId); e && e->stateKey) state.insert(StateKey{e->type, *e->stateKey}, e);
    return state;
}

QHash<QString, EventPtr> Store::loadMembers(const QString& roomId) const {
    QHash<QString, EventPtr> members;
    Statement s(reader(), "SELECT json FROM state WHERE room_id=? AND type='m.room.member'");
    s.bind(1, roomId);
    while (s.step())
        if (auto e = s.event(0, roomId); e && e->stateKey) members.insert(*e->stateKey, e);
    return members;
}

QHash<QString, AccountDataPtr> Store::globalAccountData() const {
    QHash<QString, AccountDataPtr> out;
    Statement s(reader(), "SELECT type, json FROM account_data WHERE room_id=''");
    while (s.step()) out.insert(s.text(0), AccountData::make(s.text(0), s.object(1)));
    return out;
}

StoredChunk Store::timeline(const QString& roomId, int limit, std::optional<qint64> beforePosition) const {
    sqlite3* db = reader();
    StoredChunk chunk;
    const qint64 before = beforePosition.value_or(std::numeric_limits<qint64>::max());
    // The nearest gap at or below `before`: reading stops at its position.
    std::optional<Gap> gap;
    {
        Statement g(db,
                    "SELECT position, token FROM gaps WHERE room_id=? AND position<=? ORDER BY position DESC LIMIT 1");
        g.bind(1, roomId).bind(2, before);
        if (g.step()) gap = Gap{g.integer(0), g.text(1)};
    }
    Statement s(db, "SELECT position, json FROM timeline WHERE room_id=? AND position<? AND position>=? "
                    "ORDER BY position DESC LIMIT ?");
    s.bind(1, roomId)
        .bind(2, before)
        .bind(3, gap ? gap->position : std::numeric_limits<qint64>::min())
        .bind(4, qint64(limit));
    while (s.step())
        if (auto e = s.event(1, roomId)) chunk.events.append(StoredEvent{s.integer(0), e});
    if (chunk.events.size() < limit) {
        if (gap) chunk.gap = gap;
        else chunk.reachedStart = true;
    }
    return chunk;
}

std::optional<StoredEvent> Store::event(const QString& roomId, const QString& eventId) const {
    Statement s(reader(), "SELECT position, json FROM timeline WHERE room_id=? AND event_id=?");
    s.bind(1, roomId).bind(2, eventId);
    if (!s.step()) return std::nullopt;
    auto e = s.event(1, roomId);
    if (!e) return std::nullopt;
    return StoredEvent{s.integer(0), e};
}

QList<EventPtr> Store::relations(const QString& roomId, const QString& eventId, const QString& relType) const {
    QList<EventPtr> out;
    // Only events with a relation are in that index (most have none, and each cost an entry in
    // every sync): the condition and the index's name keep the planner on it.
    Statement s(reader(), "SELECT json, rel_type FROM timeline INDEXED BY timeline_relation "
                          "WHERE room_id=? AND rel_event_id=? AND rel_event_id <> '' ORDER BY position");
    s.bind(1, roomId).bind(2, eventId);
    while (s.step())
        if (relType.isEmpty() || s.text(1) == relType)
            if (auto e = s.event(0, roomId)) out.append(e);
    return out;
}

QList<UnsentEvent> Store::unsentEvents(const QString& roomId) const {
    QList<UnsentEvent> out;
    Statement s(reader(), "SELECT txn_id, queue_order, json FROM unsent WHERE room_id=? ORDER BY queue_order");
    s.bind(1, roomId);
    while (s.step())
        if (auto e = s.event(2, roomId)) out.append(UnsentEvent{roomId, s.text(0), s.integer(1), e});
    return out;
}

QStringList Store::roomsWithUnsentEvents() const {
    QStringList out;
    Statement s(reader(), "SELECT room_id FROM unsent GROUP BY room_id ORDER BY MIN(queue_order)");
    while (s.step()) out.append(s.text(0));
    return out;
}

// --- writes ---

void StoreWriter::setValue(const QString& key, const bj::value& value) {
    Statement s(db_, "INSERT INTO kv(key, json) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET json=excluded.json");
    s.bind(1, key).bindJson(2, value).run();
}

void StoreWriter::removeValue(const QString& key) {
    Statement s(db_, "DELETE FROM kv WHERE key=?");
    s.bind(1, key).run();
}

void StoreWriter::setSession(const std::optional<Session>& session) {
    if (!session) {
        removeValue(u"session"_s);
        return;
    }
    bj::object o{{"user_id", json::toValue(session->userId)},
                 {"device_id", json::toValue(session->deviceId)},
                 {"homeserver", json::toValue(session->homeserver.toString())}};
    if (session->expiresAtMs) o["expires_at_ms"] = *session->expiresAtMs;
    setValue(u"session"_s, o);
}

void StoreWriter::setSyncToken(const QString& token) {
    setValue(u"next_batch"_s, json::toValue(token));
}

namespace {

void ensureRoom(sqlite3* db, const QString& roomId, Membership membership) {
    Statement s(db, "INSERT INTO rooms(room_id, membership) VALUES(?, ?) "
                    "ON CONFLICT(room_id) DO UPDATE SET membership=excluded.membership");
    s.bind(1, roomId).bind(2, membershipName(membership)).run();
}

// `update` and `spans`, when given, hold the events' text as it came.
void putStateEvents(sqlite3* db, const QString& roomId, const QList<EventPtr>& events,
                    const SyncUpdate* update = nullptr, const QList<EventSpan>* spans = nullptr) {
    Statement s(db, "INSERT INTO state(room_id, type, state_key, json) VALUES(?, ?, ?, ?) "
                    "ON CONFLICT(room_id, type, state_key) DO UPDATE SET json=excluded.json");
    for (qsizetype i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (!e->stateKey) continue;
        const std::string_view text = update && spans ? update->textOf(*spans, i) : std::string_view();
        s.bind(1, roomId).bind(2, e->type).bind(3, *e->stateKey).bindEventJson(4, *e, text).run();
    }
}

void putAccountData(sqlite3* db, const QString& roomId, const QList<AccountDataPtr>& items) {
    Statement s(db, "INSERT INTO account_data(room_id, type, json) VALUES(?, ?, ?) "
                    "ON CONFLICT(room_id, type) DO UPDATE SET json=excluded.json");
    for (const auto& a : items) s.bind(1, roomId).bind(2, a->type).bindJson(3, a->content).run();
}

std::optional<qint64> newestPosition(sqlite3* db, const QString& roomId) {
    Statement s(db, "SELECT MAX(position) FROM timeline WHERE room_id=?");
    s.bind(1, roomId);
    if (s.step() && !s.isNull(0)) return s.integer(0);
    return std::nullopt;
}

// The room's newest stored event, copied where the start reads it (changes of its JSON and
// deletions follow by trigger).
void refreshLastEvent(sqlite3* db, const QString& roomId) {
    Statement s(db, "INSERT OR REPLACE INTO last_events(room_id, position, json) "
                    "SELECT room_id, position, json FROM timeline WHERE room_id=? ORDER BY position DESC LIMIT 1");
    s.bind(1, roomId).run();
}

// With `unlessStored`, an event whose id is stored already is left alone: answers whether it was inserted.
bool insertEvent(sqlite3* db, const QString& roomId, qint64 position, const EventPtr& e, bool unlessStored = false,
                 std::string_view text = {}) {
    Statement s(db, unlessStored ? "INSERT OR IGNORE INTO timeline(room_id, position, event_id, json, rel_type, "
                                   "rel_event_id) VALUES(?, ?, ?, ?, ?, ?)"
                                 : "INSERT INTO timeline(room_id, position, event_id, json, rel_type, rel_event_id) "
                                   "VALUES(?, ?, ?, ?, ?, ?)");
    s.bind(1, roomId).bind(2, position).bind(3, e->eventId).bindEventJson(4, *e, text);
    s.bind(5, e->relation ? e->relation->relType : QString()).bind(6, e->relation ? e->relation->eventId : QString());
    s.run();
    return sqlite3_changes(db) > 0;
}

bool hasEvent(sqlite3* db, const QString& roomId, const QString& eventId) {
    Statement s(db, "SELECT 1 FROM timeline WHERE room_id=? AND event_id=?");
    s.bind(1, roomId).bind(2, eventId);
    return s.step();
}

// The room's version as its stored m.room.create says; "" when none is stored.
QString storedRoomVersion(sqlite3* db, const QString& roomId) {
    Statement s(db, "SELECT json FROM state WHERE room_id=? AND type='m.room.create' AND state_key=''");
    s.bind(1, roomId);
    if (!s.step()) return {};
    const auto create = s.object(0);
    const auto* content = json::readObject(create, "content");
    return roomVersionOf(content ? *content : bj::object{});
}

// A redacted event that is the room's current state (a topic, a member) is stripped there too.
void redactStoredState(sqlite3* db, const QString& roomId, const Event& redaction, const QString& version,
                       const EventPtr& inTimeline) {
    EventPtr current;
    if (inTimeline) {
        if (!inTimeline->stateKey) return;  // a message: nothing of the state to strip
        Statement s(db, "SELECT json FROM state WHERE room_id=? AND type=? AND state_key=?");
        s.bind(1, roomId).bind(2, inTimeline->type).bind(3, *inTimeline->stateKey);
        if (s.step()) current = s.event(0, roomId);
    } else {
        // Not stored in the timeline (it came in a state section): look among the room's state.
        Statement s(db, "SELECT json FROM state WHERE room_id=? AND json_extract(json, '$.event_id')=?");
        s.bind(1, roomId).bind(2, redaction.redacts);
        if (s.step()) current = s.event(0, roomId);
    }
    if (!current || !current->stateKey || current->eventId != redaction.redacts || current->redacted) return;
    auto redacted = redactedCopy(*current, &redaction, version);
    Statement u(db, "UPDATE state SET json=? WHERE room_id=? AND type=? AND state_key=?");
    u.bindJson(1, redacted->json).bind(2, roomId).bind(3, current->type).bind(4, *current->stateKey).run();
}

// `toState`: a sync's redaction reaches the current state; one paged in from history does not,
// since the state the server gave with the sync is redacted already.
void applyRedaction(sqlite3* db, const QString& roomId, const Event& redaction, bool toState) {
    const QString version = storedRoomVersion(db, roomId);
    EventPtr target;
    {
        Statement s(db, "SELECT json FROM timeline WHERE room_id=? AND event_id=?");
        s.bind(1, roomId).bind(2, redaction.redacts);
        if (s.step()) target = s.event(0, roomId);
    }
    if (toState) redactStoredState(db, roomId, redaction, version, target);
    if (!target) return;
    auto redacted = redactedCopy(*target, &redaction, version);
    Statement u(db, "UPDATE timeline SET json=?, rel_type='', rel_event_id='' WHERE room_id=? AND event_id=?");
    u.bindJson(1, redacted->json).bind(2, roomId).bind(3, redaction.redacts).run();
}

void appendTimeline(sqlite3* db, const JoinedRoomUpdate& u, const SyncUpdate& update) {
    if (u.timeline.isEmpty()) return;
    const auto newest = newestPosition(db, u.roomId);
    qint64 next = newest ? *newest + 1 : 0;
    if (u.limited && newest) next = *newest + blockSpacing;
    // A gap below the new events: the sync left events out, or nothing older is stored.
    if ((u.limited || !newest) && !u.prevBatch.isEmpty()) {
        Statement g(db, "INSERT OR REPLACE INTO gaps(room_id, position, token) VALUES(?, ?, ?)");
        g.bind(1, u.roomId).bind(2, next).bind(3, u.prevBatch).run();
    }
    for (qsizetype i = 0; i < u.timeline.size(); ++i) {
        const auto& e = u.timeline[i];
        if (e->eventId.isEmpty()) continue;  // local echoes live in `unsent`
        // Inserting finds an event stored before (a sync repeating it) without a look-up of its
        // own; such an event is replaced where it stands.
        if (insertEvent(db, u.roomId, next, e, true, update.textOf(u.timelineSpans, i))) ++next;
        else StoreWriter(db).replaceEvent(u.roomId, e);
        if (e->type == u"m.room.redaction" && !e->redacts.isEmpty()) applyRedaction(db, u.roomId, *e, true);
        // The server's copy of one of our sends: it is no longer unsent.
        if (!e->transactionId.isEmpty()) StoreWriter(db).removeUnsent(u.roomId, e->transactionId);
    }
    refreshLastEvent(db, u.roomId);
}

void applyEphemeral(sqlite3* db, const JoinedRoomUpdate& u, bool serverSync) {
    Statement r(db, "INSERT INTO receipts(room_id, receipt_type, user_id, thread_id, event_id, ts) "
                    "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(room_id, receipt_type, user_id, thread_id) "
                    "DO UPDATE SET event_id=excluded.event_id, ts=excluded.ts");
    for (const auto& x : u.receipts)
        r.bind(1, u.roomId)
            .bind(2, x.receiptType)
            .bind(3, x.userId)
            .bind(4, x.receipt.threadId)
            .bind(5, x.eventId)
            .bind(6, x.receipt.ts)
            .run();
    if (u.typing) {
        bj::array ids;
        for (const auto& id : *u.typing) ids.push_back(json::toValue(id));
        Statement t(db, "UPDATE rooms SET typing=? WHERE room_id=?");
        t.bindJson(1, bj::object{{"ids", ids}}).bind(2, u.roomId).run();
    }
    if (u.counts || !u.threadCounts.isEmpty()) {
        // A server sync with the room's counts names every thread with unread events (the
        // others have none); a local update changes only the threads it names.
        const bool wholeThreads = serverSync && u.counts;
        bj::object threads;
        if (!wholeThreads) {
            Statement old(db, "SELECT thread_counts FROM rooms WHERE room_id=?");
            old.bind(1, u.roomId);
            if (old.step()) threads = old.object(0);
        }
        for (auto it = u.threadCounts.begin(); it != u.threadCounts.end(); ++it)
            threads[json::fromQString(it.key())] = writeCounts(it.value());
        Statement c(db, "UPDATE rooms SET counts=coalesce(?, counts), thread_counts=? WHERE room_id=?");
        if (u.counts) c.bindJson(1, writeCounts(*u.counts));
        c.bindJson(2, threads);
        c.bind(3, u.roomId).run();
    }
    if (u.summary) {
        Statement old(db, "SELECT summary FROM rooms WHERE room_id=?");
        old.bind(1, u.roomId);
        bj::object summary = old.step() ? old.object(0) : bj::object{};
        if (!u.summary->heroes.isEmpty()) {
            bj::array heroes;
            for (const auto& h : u.summary->heroes) heroes.push_back(json::toValue(h));
            summary["heroes"] = heroes;
        }
        if (u.summary->joinedMembers) summary["joined"] = *u.summary->joinedMembers;
        if (u.summary->invitedMembers) summary["invited"] = *u.summary->invitedMembers;
        Statement s(db, "UPDATE rooms SET summary=? WHERE room_id=?");
        s.bindJson(1, summary).bind(2, u.roomId).run();
    }
}

// What the start reads of a room (its row, state, account data, receipts); the timeline comes
// after all rooms' share, so that a large sync leaves these pages together in the file.
void applyRoomUpdate(sqlite3* db, const JoinedRoomUpdate& u, Membership membership, const SyncUpdate& update) {
    const bool serverSync = !update.isLocal();
    ensureRoom(db, u.roomId, membership);
    if (membership != Membership::invite) {
        Statement s(db, "UPDATE rooms SET invite_state=NULL WHERE room_id=?");
        s.bind(1, u.roomId).run();
    }
    putStateEvents(db, u.roomId, u.state, &update, &u.stateSpans);
    QList<EventPtr> timelineState;
    QList<EventSpan> timelineStateSpans;
    for (qsizetype i = 0; i < u.timeline.size(); ++i) {
        if (!u.timeline[i]->isState()) continue;
        timelineState.append(u.timeline[i]);
        if (i < u.timelineSpans.size()) timelineStateSpans.append(u.timelineSpans[i]);
    }
    if (timelineStateSpans.size() != timelineState.size()) timelineStateSpans.clear();
    putStateEvents(db, u.roomId, timelineState, &update, &timelineStateSpans);
    putAccountData(db, u.roomId, u.accountData);
    applyEphemeral(db, u, serverSync);
}

}  // namespace

void StoreWriter::applySync(const SyncUpdate& update) {
    putAccountData(db_, QString(), update.accountData);
    const bool server = !update.isLocal();
    QString me;
    if ((!server && !update.join.isEmpty()) || !update.leave.isEmpty()) {
        Statement s(db_, "SELECT json FROM kv WHERE key='session'");
        if (s.step()) me = json::readString(s.object(0), "user_id").valueOr({});
    }
    for (const auto& u : update.join) {
        Membership membership = Membership::join;
        if (!server) {
            std::optional<Membership> before;
            Statement s(db_, "SELECT membership FROM rooms WHERE room_id=?");
            s.bind(1, u.roomId);
            if (s.step()) before = membershipFromName(s.text(0));
            membership = localMembership(u, me, before);
        }
        applyRoomUpdate(db_, u, membership, update);
    }
    for (const auto& u : update.leave) {
        applyRoomUpdate(db_, u, Membership::leave, update);
        // A room the user was banned from is kept as banned, as the running client reads it.
        Statement own(db_, "SELECT json FROM state WHERE room_id=? AND type='m.room.member' AND state_key=?");
        own.bind(1, u.roomId).bind(2, me);
        if (me.isEmpty() || !own.step()) continue;
        const bj::object member = own.object(0);
        const bj::object* content = json::readObject(member, "content");
        if (content && json::readString(*content, "membership").valueOr({}) == u"ban")
            ensureRoom(db_, u.roomId, Membership::ban);
    }
    for (const auto& u : update.knock) applyRoomUpdate(db_, u, Membership::knock, update);
    for (const auto* section : {&update.join, &update.leave, &update.knock})
        for (const auto& u : *section) appendTimeline(db_, u, update);
    for (const auto& u : update.invite) {
        ensureRoom(db_, u.roomId, Membership::invite);
        bj::array events;
        for (const auto& e : u.inviteState) events.push_back(e->json);
        Statement s(db_, "UPDATE rooms SET invite_state=? WHERE room_id=?");
        s.bindJson(1, bj::object{{"events", events}}).bind(2, u.roomId).run();
    }
    // Only a server sync moves the position; a local update never does.
    if (!update.nextBatch.isEmpty()) setSyncToken(update.nextBatch);
}

void StoreWriter::putState(const QString& roomId, const QList<EventPtr>& state, bool complete) {
    putStateEvents(db_, roomId, state);
    if (complete) {
        Statement s(db_, "UPDATE rooms SET full_state=1 WHERE room_id=?");
        s.bind(1, roomId).run();
    }
}

void StoreWriter::putMembers(const QString& roomId, const QList<EventPtr>& members, bool complete) {
    putStateEvents(db_, roomId, members);
    if (complete) {
        Statement s(db_, "UPDATE rooms SET members_full=1 WHERE room_id=?");
        s.bind(1, roomId).run();
    }
}

void StoreWriter::trimMembers(const QString& roomId, const QStringList& keep, const QString& ownUserId) {
    Statement list(db_, "SELECT state_key FROM state WHERE room_id=? AND type='m.room.member'");
    list.bind(1, roomId);
    QStringList drop;
    while (list.step()) {
        const QString id = list.text(0);
        if (id != ownUserId && !keep.contains(id)) drop.append(id);
    }
    Statement del(db_, "DELETE FROM state WHERE room_id=? AND type='m.room.member' AND state_key=?");
    for (const auto& id : drop) del.bind(1, roomId).bind(2, id).run();
    Statement mark(db_, "UPDATE rooms SET members_full=0 WHERE room_id=?");
    mark.bind(1, roomId).run();
}

std::optional<Gap> StoreWriter::fillGap(const QString& roomId, const Gap& gap, const QList<EventPtr>& events,
                                        const QString& nextToken) {
    Statement del(db_, "DELETE FROM gaps WHERE room_id=? AND position=?");
    del.bind(1, roomId).bind(2, gap.position).run();
    qint64 position = gap.position - 1;
    bool met = false;
    for (const auto& e : events) {
        if (e->eventId.isEmpty()) continue;
        if (hasEvent(db_, roomId, e->eventId)) {
            met = true;  // reached history stored before: the gap is closed
            break;
        }
        insertEvent(db_, roomId, position--, e);
        if (e->type == u"m.room.redaction" && !e->redacts.isEmpty()) applyRedaction(db_, roomId, *e, false);
    }
    refreshLastEvent(db_, roomId);  // only a timeline stored without any event can gain its newest here
    if (met || nextToken.isEmpty()) return std::nullopt;
    Gap left{position + 1, nextToken};
    Statement g(db_, "INSERT OR REPLACE INTO gaps(room_id, position, token) VALUES(?, ?, ?)");
    g.bind(1, roomId).bind(2, left.position).bind(3, left.token).run();
    return left;
}

void StoreWriter::replaceEvent(const QString& roomId, const EventPtr& event) {
    Statement s(db_, "UPDATE timeline SET json=?, rel_type=?, rel_event_id=? WHERE room_id=? AND event_id=?");
    s.bindJson(1, event->json)
        .bind(2, event->relation ? event->relation->relType : QString())
        .bind(3, event->relation ? event->relation->eventId : QString())
        .bind(4, roomId)
        .bind(5, event->eventId)
        .run();
}

void StoreWriter::putUnsent(const UnsentEvent& unsent) {
    Statement s(db_, "INSERT INTO unsent(room_id, txn_id, queue_order, json) VALUES(?, ?, ?, ?) "
                     "ON CONFLICT(room_id, txn_id) DO UPDATE SET json=excluded.json, queue_order=excluded.queue_order");
    s.bind(1, unsent.roomId).bind(2, unsent.transactionId).bind(3, unsent.order).bindJson(4, unsent.event->json).run();
}

void StoreWriter::removeUnsent(const QString& roomId, const QString& transactionId) {
    Statement s(db_, "DELETE FROM unsent WHERE room_id=? AND txn_id=?");
    s.bind(1, roomId).bind(2, transactionId).run();
}

void StoreWriter::forgetRoom(const QString& roomId) {
    for (const char* sql : {"DELETE FROM rooms WHERE room_id=?", "DELETE FROM state WHERE room_id=?",
                            "DELETE FROM account_data WHERE room_id=?", "DELETE FROM receipts WHERE room_id=?",
                            "DELETE FROM last_events WHERE room_id=?", "DELETE FROM timeline WHERE room_id=?",
                            "DELETE FROM gaps WHERE room_id=?", "DELETE FROM unsent WHERE room_id=?"}) {
        Statement s(db_, sql);
        s.bind(1, roomId).run();
    }
}

void StoreWriter::clearAll() {
    exec(db_, "DELETE FROM kv; DELETE FROM rooms; DELETE FROM state; DELETE FROM account_data; DELETE FROM receipts;"
              "DELETE FROM last_events; DELETE FROM timeline; DELETE FROM gaps; DELETE FROM unsent;");
}

}  // namespace matrix
