#pragma once

// The key-value preference store: per-user values that survive restarts. Each key
// holds a string or, where a caller asks for one, an integer.
//
// Reads are answered from memory at once. A write changes memory at once and
// completes when the value is on disk (or throws PrefsError when it could not be
// written; the value then stays in memory for the rest of the run).

#include <QMap>
#include <QString>
#include <QStringList>

#include <boost/json/value.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace prefs {

// A store that cannot be opened, read again or written.
class PrefsError : public std::runtime_error {
public:
    explicit PrefsError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// What a store holds: key -> JSON value. Only strings and integers are written by
// this program; values of other kinds found in a file are kept as they are.
using Values = QMap<QString, boost::json::value>;

// Absent when the key is missing or holds another kind of value.
std::optional<QString> stringIn(const Values& values, const QString& key);
// Whole numbers only; absent for a missing key, a string, a double (even 5.0).
std::optional<qint64> intIn(const Values& values, const QString& key);

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    // Every key held, in sorted order.
    virtual QStringList keys() const = 0;

    virtual QCoro::Task<void> setString(QString key, QString value) = 0;
    virtual QCoro::Task<void> setInt(QString key, qint64 value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;

    // Drops what this object holds and reads the values again, so that writes of
    // another store or process on the same file become visible. Writes of this
    // store that are still on their way are not lost by it.
    virtual QCoro::Task<void> reload() = 0;
};

}  // namespace prefs
