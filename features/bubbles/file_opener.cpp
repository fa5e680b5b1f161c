/*
 * The fallback opener. Opening, with or without a choice of program, passes the path as a
 * local-file URL to the desktop services, and showing a file in its folder always answers false.
 */
#include "features/bubbles/file_opener.h"

#include <QDesktopServices>
#include <QUrl>

// The MIME type is ignored; the system alone picks the program.
QCoro::Task<bool> SystemFileOpener::open(QString path, std::optional<QString>) {
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
QCoro::Task<bool> SystemFileOpener::openWith(QString path) {
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
QCoro::Task<bool> SystemFileOpener::showInFolder(QString) {
    co_return false;
}

namespace file_opener {
const prov::Provider<std::shared_ptr<FileOpener>> fileOpenerProvider{
    "fileOpenerProvider",
    [](prov::Ref) -> std::shared_ptr<FileOpener> { return std::make_shared<SystemFileOpener>(); }};
}  // namespace file_opener
