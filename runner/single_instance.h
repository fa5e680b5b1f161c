#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// One running instance per user: a lock file and a local socket in a folder that only
// the user can enter. A later start hands its command line to the running instance.

// $XDG_RUNTIME_DIR/RavlenChat, else /tmp/RavlenChat-<uid>: created with mode 0700 and
// refused unless it is a real folder owned by the user with no access for others.
std::optional<QString> instanceFolder(QString* whyNot);

// Held for the life of the running instance; the kernel drops it when the process ends.
class InstanceLock {
public:
    static std::optional<InstanceLock> tryTake(const QString& folder);
    InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// What a hand-over may carry: a start's command line, not a data channel.
inline constexpr int maxHandOverArguments = 64;
inline constexpr int maxHandOverArgumentBytes = 32 * 1024;
inline constexpr int maxHandOverBytes = 256 * 1024;

QByteArray encodeHandOver(const QStringList& arguments);
// nullopt while incomplete; `invalid` is set when the bytes can never become a message
// (wrong header, over a limit, bytes after the end).
std::optional<QStringList> decodeHandOver(const QByteArray& bytes, bool* invalid);

// One try: connects, sends the arguments and waits for the running instance's
// acknowledgement, each step bounded by timeoutMs.
bool handOverOnce(const QString& folder, const QStringList& arguments, int timeoutMs);

enum class InstanceStart { first, handedOver, refused };

// How long a start keeps trying to hand over, all tries together.
inline constexpr std::chrono::milliseconds handOverLimit{5000};

// Takes the lock, or hands the arguments to the instance that holds it: up to 50 tries,
// 100 ms apart, within handOverLimit. A lock that comes free between tries is taken; while the running instance
// keeps it and takes nothing, the start is refused (a second instance would share the
// same stores).
InstanceStart claimInstance(const QString& folder, const QStringList& arguments, std::optional<InstanceLock>* lock);

// The running instance's end of the hand-over.
class InstanceServer final : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    bool listen(const QString& folder);

Q_SIGNALS:
    void commandLineReceived(const QStringList& arguments);

private:
    void accept();
    QLocalServer server_;
};

QString instanceSocketPath(const QString& folder);
