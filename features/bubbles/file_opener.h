#pragma once

// Handing a received file to the system: open it, let the user choose the program, or show
// it in its folder. The chat screen and the desktop's opening of files share this; the
// desktop's composition root installs the implementation that asks the program.

#include "platform/providers/provider.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Each answer is true when the system took the request.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual QCoro::Task<bool> open(QString path, std::optional<QString> mimeType = std::nullopt) = 0;
    virtual QCoro::Task<bool> openWith(QString path) = 0;
    virtual QCoro::Task<bool> showInFolder(QString path) = 0;
};

// Where no program stands behind the window: the toolkit's URL opener, no choice of program
// and no file manager.
class SystemFileOpener final : public FileOpener {
public:
    QCoro::Task<bool> open(QString path, std::optional<QString> mimeType = std::nullopt) override;
    QCoro::Task<bool> openWith(QString path) override;
    QCoro::Task<bool> showInFolder(QString path) override;
};

namespace file_opener {
// SystemFileOpener until the desktop's composition root installs the runner's.
extern const prov::Provider<std::shared_ptr<FileOpener>> fileOpenerProvider;
}  // namespace file_opener
