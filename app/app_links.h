#pragma once

// What the running program hears of the world outside its window: app links (the sign-in
// callback "com.ravlen.chat://auth?..."), which reach it in a start's command line or, from
// a later start, over the window channel; and the application coming back to the front.
// Links carry login tokens: nothing here writes them anywhere.

#include "platform/async/stream.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

class AppLinks final : public QObject {
    Q_OBJECT

public:
    AppLinks();
    ~AppLinks() override;

    // The one of the process, following the application's state.
    static AppLinks& shared();

    static constexpr QStringView scheme = u"com.ravlen.chat";
    static bool isAppLink(const QString& argument);

    // The links as their text came, case and all.
    async::Stream<QString> links() const { return links_.stream(); }
    // A value each time the application becomes active again after it was not.
    async::Stream<bool> resumed() const { return resumed_.stream(); }

    // Passes on the app links among the arguments at once; other arguments are left alone.
    void takeCommandLine(const QStringList& arguments);
    void noteActive(bool active);

private:
    async::StreamController<QString> links_;
    async::StreamController<bool> resumed_;
    bool active_ = true;
};
