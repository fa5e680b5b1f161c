#pragma once

// A private world for a started copy of the program: its own runtime folder, so that the
// single-instance lock is its own whatever else runs on the machine (other tests, another
// checkout, a real instance), and its own home, so that nothing lands in the user's data,
// desktop entries or mimeapps.list.

#include "runner/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>

namespace runnertest {

using namespace Qt::StringLiterals;

inline QString program() {
    return QStringLiteral(RAVLEN_BUILD_DIR) + u"/RavlenChat"_s;
}

struct ProgramWorld {
    QTemporaryDir dir;

    ProgramWorld() {
        QDir(dir.path()).mkpath(u"runtime"_s);
        ::chmod(QFile::encodeName(runtime()).constData(), 0700);
        QDir(dir.path()).mkpath(u"home"_s);
    }
    QString runtime() const { return dir.filePath(u"runtime"_s); }
    // Where the program keeps its lock and socket in this world.
    QString instanceFolder() const { return runtime() + u"/RavlenChat"_s; }

    QProcessEnvironment environment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        const QString home = dir.filePath(u"home"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime());
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        env.insert(u"RAVLEN_NO_URL_HANDLER"_s, u"1"_s);
        env.remove(u"RAVLEN_DEPLOYMENT"_s);
        return env;
    }

    // True once the program of this world answers a hand-over, which only its running event
    // loop does; a loaded machine may take long to get there, so the limit is generous.
    bool waitUntilServing(int limitMs = 60000) const {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            if (QFile::exists(instanceSocketPath(instanceFolder())) && handOverOnce(instanceFolder(), {}, 500))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
};

}  // namespace runnertest
