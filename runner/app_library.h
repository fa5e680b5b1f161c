#pragma once

#include "platform/engine/app_entry.h"

#include <QString>
#include <QStringList>
#include <optional>

// The application library, loaded from the program's data folder.
class AppLibrary {
public:
    // Loads and checks the library; on failure, why in one line.
    static std::optional<AppLibrary> load(const QString& path, QString* whyNot);

    // 0 on success, else the exit code the program should end with.
    int start(const QStringList& arguments, engine::BinaryMessenger& messenger, QWidget* window) const;
    void stop() const;

private:
    AppLibrary() = default;
    RavlenAppStartFn start_ = nullptr;
    RavlenAppStopFn stop_ = nullptr;
};
