/*
 * Loads the application library with dlopen and resolves its start, stop and interface-version
 * functions. It hands out an AppLibrary holding only the start and stop pointers, and only once
 * the reported version matches exactly. start turns the arguments into a C argv and passes it in
 * one struct with the messenger and window.
 */
#include "runner/app_library.h"

#include <QFileInfo>
#include <dlfcn.h>
#include <vector>

using namespace Qt::StringLiterals;

// whyNot is written on every failure without a null check, so callers must pass a valid pointer.
std::optional<AppLibrary> AppLibrary::load(const QString& path, QString* whyNot) {
    if (!QFileInfo(path).isFile()) {
        *whyNot = u"the application library %1 is missing"_s.arg(path);
        return std::nullopt;
    }
    // Never closed: its code runs until the process ends.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *whyNot = u"the application library %1 cannot be loaded: %2"_s.arg(path, QString::fromLocal8Bit(dlerror()));
        return std::nullopt;
    }
    auto interface = reinterpret_cast<RavlenAppInterfaceFn>(dlsym(handle, engine::appInterfaceSymbol));
    auto start = reinterpret_cast<RavlenAppStartFn>(dlsym(handle, engine::appStartSymbol));
    auto stop = reinterpret_cast<RavlenAppStopFn>(dlsym(handle, engine::appStopSymbol));
    if (!interface || !start || !stop) {
        *whyNot = u"the application library %1 lacks its entry functions"_s.arg(path);
        return std::nullopt;
    }
    // Any version other than the program's own, older or newer, is rejected.
    if (const int version = interface(); version != RAVLEN_APP_INTERFACE_VERSION) {
        *whyNot = u"the application library %1 has interface %2, the program needs %3"_s.arg(path).arg(version).arg(
            RAVLEN_APP_INTERFACE_VERSION);
        return std::nullopt;
    }
    AppLibrary library;
    library.start_ = start;
    library.stop_ = stop;
    return library;
}

int AppLibrary::start(const QStringList& arguments, engine::BinaryMessenger& messenger, QWidget* window) const {
    // argv points into these byte arrays, which live until start_ returns. Like a C main, argv
    // ends with a null entry after argc strings.
    std::vector<QByteArray> utf8;
    utf8.reserve(arguments.size());
    for (const auto& a : arguments) utf8.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const auto& a : utf8) argv.push_back(a.constData());
    argv.push_back(nullptr);
    const RavlenAppStart startInfo{RAVLEN_APP_INTERFACE_VERSION, int(utf8.size()), argv.data(), &messenger, window};
    return start_(&startInfo);
}

void AppLibrary::stop() const {
    stop_();
}
