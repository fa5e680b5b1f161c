#pragma once

// The box local files pass through before they are sent from a chat on the desktop: what will
// be sent, as media or as documents, grouped or not, with a caption; nothing is sent from it.

#include "features/bubbles/chat_screen_host.h"
#include "l10n/app_localizations.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace send_files_box {

// The MIME type of the name starts with "image/" and is not "image/gif" (a GIF goes as a file).
bool isImage(const DesktopFile& file);
bool isVideo(const DesktopFile& file);

// The box's title for the files as they would be sent.
QString sendFilesTitle(const AppLocalizations& texts, const QList<DesktopFile>& files, bool asDocuments);

using Picker = std::function<QCoro::Task<QList<DesktopFile>>()>;

// The box itself; `choice()` once it was accepted.
class SendFilesBox final : public QDialog {
public:
    SendFilesBox(QList<DesktopFile> files, bool asDocuments, QString caption, Picker picker, QWidget* parent);

    SendFilesChoice choice() const;
    void add(QList<DesktopFile> more);  // what "Add" appends once the picker answers

private:
    void rebuild();

    QList<DesktopFile> files_;
    bool group_ = true;
    bool asDocuments_ = false;
    Picker picker_;
    QLabel* title_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QCheckBox* grouped_ = nullptr;
    QCheckBox* documents_ = nullptr;
    QLineEdit* caption_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~SendFilesBox() override { *alive_ = false; }
};

// Opens the box modally over `context`; the choice, or none when it was cancelled.
QCoro::Task<std::optional<SendFilesChoice>> showSendFilesBox(QWidget* context, QList<DesktopFile> files,
                                                             bool asDocuments, QString caption, Picker picker);

}  // namespace send_files_box
