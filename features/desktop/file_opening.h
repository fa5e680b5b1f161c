#pragma once

// Opening received files on the computer: keep a copy in the Downloads subfolder, classify
// it by kind, ask first where the kind is risky, remember the answer where the user asked,
// then hand it to the system's program through the FileOpener.

#include "features/bubbles/file_opener.h"
#include "features/desktop/launch_check.h"
#include "features/desktop/window_call.h"
#include "platform/providers/container.h"
#include "platform/providers/provider.h"

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class DialogButton;

// Through the program over the window channel ("shellOpen", "openWith", "showInFolder"): an
// error answer is false, a channel nobody answers is passed on.
class RunnerFileOpener final : public FileOpener {
public:
    explicit RunnerFileOpener(WindowCall call) : call_(std::move(call)) {}
    QCoro::Task<bool> open(QString path, std::optional<QString> mimeType = std::nullopt) override;
    QCoro::Task<bool> openWith(QString path) override;
    QCoro::Task<bool> showInFolder(QString path) override;

private:
    QCoro::Task<bool> ask(QString method, QString path);
    WindowCall call_;
};

// The question before a risky file opens: the message, and a check box to remember the
// answer. Closes with the check box's state on the confirm button, with none otherwise.
class LaunchQuestion final : public QDialog {
public:
    LaunchQuestion(QWidget* context, LaunchCheck verdict, const QString& extension);

    QString messageText() const;
    QCheckBox* remember() const { return remember_; }
    DialogButton* sureButton() const { return sure_; }
    DialogButton* cancelButton() const { return cancel_; }
    std::optional<bool> result() const { return result_; }

private:
    QLabel* message_ = nullptr;
    QCheckBox* remember_ = nullptr;
    DialogButton* cancel_ = nullptr;
    DialogButton* sure_ = nullptr;
    std::optional<bool> result_;
};

namespace open_file {

// The plain text of the question for a verdict and an extension without its dot.
QString questionText(bool russian, LaunchCheck verdict, const QString& extension);

// None: cancelled or dismissed; false: go on; true: go on and remember.
QCoro::Task<std::optional<bool>> askToLaunch(QWidget* context, LaunchCheck verdict, QString extension);

// Keeps the file in the Downloads subfolder (under `name`, cleaned, or its own name), asks
// where the kind needs it and opens it. True: opened; false: no program could open it;
// none: the user cancelled, or the view went away before the question.
QCoro::Task<std::optional<bool>> openOnComputer(QWidget* context, prov::Container& container, QString path,
                                                QString senderId, QString name = {});

}  // namespace open_file
