#pragma once

// One call of a method of the program's window channel, as the desktop services take it:
// the success value, or none when the program answered with an error (such as "bad-args").
// A call that nobody answers (no program behind the channel) throws WindowCallUnavailable.

#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

class WindowCallUnavailable : public std::runtime_error {
public:
    explicit WindowCallUnavailable(const QString& method)
        : std::runtime_error(QString(u"window channel: not available: " + method).toStdString()) {}
};

using WindowCall = std::function<QCoro::Task<std::optional<QVariant>>(QString method, QVariant arguments)>;
