#pragma once

// The error journal: errors.log in the application's data home, appended one record at a
// time ("--- <local time> (<label>)", the error, the first 24 lines of its trace) on a
// writer thread of its own, kept under its size cap by dropping the older half.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

class ErrorLog {
public:
    static constexpr qint64 defaultCap = 131072;  // 128 KiB

    ErrorLog(std::optional<QString> file, qint64 cap, std::function<QDateTime()> clock);
    ~ErrorLog();

    // errors.log in `folder`; without a usable folder a journal that drops every note.
    static std::shared_ptr<ErrorLog> open(const QString& folder);

    const std::optional<QString>& file() const { return file_; }
    // Queued behind every earlier note; failures to write are ignored.
    void note(const QString& error, const QString& stackTrace, const QString& label);
    // Waits until every queued note is written.
    void flush();

    // Takes the toolkit's critical and fatal messages (label "Qt"), still passing every
    // message on to the handler that was there before. One journal at a time.
    void install();
    void uninstall();

    // The record's text, as written.
    static QString record(const QDateTime& at, const QString& error, const QString& stackTrace, const QString& label);
    // The text kept of an over-large journal: from the first record that starts at or after its middle.
    static QByteArray trimmed(const QByteArray& text);

private:
    std::optional<QString> file_;
    qint64 cap_;
    std::function<QDateTime()> clock_;
    std::unique_ptr<QThreadPool> writer_;
};

// Where failures nobody else handles go (the journal, once the entry point set it): the
// uncaught failure of a detached screen action, with a label naming the action.
namespace app_errors {
void setHandler(std::function<void(std::exception_ptr, const QString& label)> handler);
void report(std::exception_ptr error, const QString& label);
QString describe(std::exception_ptr error);
}  // namespace app_errors
