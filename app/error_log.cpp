/*
 * Implements the error journal and the process-wide failure handler. Notes are formatted on the
 * calling thread and written by a one-thread pool, which cuts the file down to its newer half when
 * it exceeds the cap; flush waits for that pool. install and uninstall route Qt's critical and
 * fatal messages into one journal at a time through an atomic pointer, chaining to the handler
 * that was there before. app_errors keeps one replaceable handler; report calls it, or warns
 * through Qt when none is set.
 */
#include "app/error_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Atomic because the message handler can run on any thread.
std::atomic<ErrorLog*> installedLog{nullptr};
QtMessageHandler previousHandler = nullptr;

void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        if (ErrorLog* log = installedLog.load()) log->note(message, QString(), u"Qt"_s);
        if (type == QtFatalMsg) {
            // A fatal message is flushed to disk before the previous handler runs, since Qt's
            // default handling aborts on a fatal message.
            if (ErrorLog* log = installedLog.load()) log->flush();
        }
    }
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

ErrorLog::ErrorLog(std::optional<QString> file, qint64 cap, std::function<QDateTime()> clock)
    : file_(std::move(file)), cap_(cap), clock_(std::move(clock)), writer_(std::make_unique<QThreadPool>()) {
    writer_->setMaxThreadCount(1);  // one thread keeps the notes in their order
}

ErrorLog::~ErrorLog() {
    // Uninstalls first so the message handler no longer reaches this object, then waits for
    // pending writes.
    uninstall();
    flush();
}

std::shared_ptr<ErrorLog> ErrorLog::open(const QString& folder) {
    std::optional<QString> file;
    // Judged before mkpath, so only a folder this call creates gets owner-only permissions.
    const bool made = !QFileInfo::exists(folder);
    // An empty folder or a failed mkpath leaves no file, and note then drops everything.
    if (!folder.isEmpty() && QDir().mkpath(folder)) file = QDir(folder).filePath(u"errors.log"_s);
    if (file && made) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return std::make_shared<ErrorLog>(file, defaultCap, [] { return QDateTime::currentDateTime(); });
}

QString ErrorLog::record(const QDateTime& at, const QString& error, const QString& stackTrace, const QString& label) {
    const QStringList lines = stackTrace.split(u'\n');
    // An empty trace splits to one empty line, so the record is "--- time (label)\nerror\n\n".
    return u"--- %1 (%2)\n%3\n%4\n"_s.arg(at.toString(Qt::ISODateWithMs), label, error, lines.mid(0, 24).join(u'\n'));
}

QByteArray ErrorLog::trimmed(const QByteArray& text) {
    // The search starts at the middle: for 200 bytes, from byte 100 on. The kept text begins after
    // that newline, so it starts with "--- ". With no record start past the middle, nothing is
    // kept.
    const qsizetype at = text.indexOf("\n--- ", text.size() / 2);
    return at < 0 ? QByteArray() : text.mid(at + 1);
}

void ErrorLog::note(const QString& error, const QString& stackTrace, const QString& label) {
    if (!file_) return;
    const QByteArray bytes = record(clock_(), error, stackTrace, label).toUtf8();
    // Path, cap and bytes are copied into the task, which never touches this object; the single
    // thread runs tasks in queue order.
    writer_->start([path = *file_, cap = cap_, bytes] {
        QFile file(path);
        // The size is checked before appending, so the file can exceed the cap by up to one
        // record.
        if (file.size() > cap && file.open(QIODevice::ReadOnly)) {
            const QByteArray kept = trimmed(file.readAll());
            file.close();
            // The kept text is written to a ".part" file first; if that write fails, the journal
            // stays as it was.
            QFile rewrite(path + u".part"_s);
            if (rewrite.open(QIODevice::WriteOnly | QIODevice::Truncate) && rewrite.write(kept) == kept.size()) {
                rewrite.close();
                QFile::remove(path);
                rewrite.rename(path);
            }
        }
        QFile append(path);
        // Errors quote what the user did and saw: the journal is theirs alone.
        if (append.open(QIODevice::WriteOnly | QIODevice::Append)) {
            // Reapplied on every append, so a journal made by other means also ends up owner-only.
            append.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            append.write(bytes);
        }
    });
}

void ErrorLog::flush() {
    writer_->waitForDone();
}

void ErrorLog::install() {
    ErrorLog* expected = nullptr;
    // Succeeds only when no journal is installed; installing while another is in does nothing.
    if (!installedLog.compare_exchange_strong(expected, this)) return;
    previousHandler = qInstallMessageHandler(onToolkitMessage);
}

void ErrorLog::uninstall() {
    ErrorLog* expected = this;
    // Only the installed journal can uninstall, so the destructor's call is harmless for any
    // other.
    if (!installedLog.compare_exchange_strong(expected, nullptr)) return;
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

namespace app_errors {
namespace {
std::function<void(std::exception_ptr, const QString&)>& handler() {
    static std::function<void(std::exception_ptr, const QString&)> h;
    return h;
}
}  // namespace

void setHandler(std::function<void(std::exception_ptr, const QString& label)> h) {
    handler() = std::move(h);
}

void report(std::exception_ptr error, const QString& label) {
    // Without a handler the failure only goes to qWarning, which the journal's message handler
    // does not take.
    if (handler()) handler()(error, label);
    else qWarning("%s failed: %s", qPrintable(label), qPrintable(describe(error)));
}

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown failure"_s;
    }
}

}  // namespace app_errors
