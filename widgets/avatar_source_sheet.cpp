/*
 * Runs the flow for picking an avatar. chooseAvatar shows a SourceSheet, waits for it, reads which
 * row was chosen and hands that to afterChoice. afterChoice answers removal at once, or asks the
 * MediaPicker, checks the result is a picture, and turns it, cropped if a crop is linked, into an
 * OutgoingFile. DesktopMediaPicker uses a file dialog and probes the file on a worker thread with
 * pickedMediaOf. Each dialog is held by a QPointer and resolves its promise from both finished and
 * destroyed, so the waiting coroutine resumes even when the dialog is deleted.
 */
#include "widgets/avatar_source_sheet.h"

#include "l10n/localization_scope.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/interface_scale.h"
#include "widgets/small_views.h"
#include "widgets/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

// isPicture is set only when the header gives a size and a full decode succeeds; otherwise width
// and height stay 0.
PickedMedia pickedMediaOf(const QString& path) {
    PickedMedia media;
    media.path = path;
    media.name = QFileInfo(path).fileName();
    media.mediaType = QMimeDatabase().mimeTypeForFile(path).name();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A damaged file may still have a header: decode to be sure it is a picture.
    if (size.isValid() && !reader.read().isNull()) {
        media.isPicture = true;
        media.width = size.width();
        media.height = size.height();
    }
    return media;
}

QCoro::Task<std::optional<PickedMedia>> DesktopMediaPicker::pickFromGallery(QWidget* context, bool imagesOnly) {
    // QPointer, because the dialog may be destroyed while the coroutine is suspended.
    QPointer<QFileDialog> dialog = new QFileDialog(ThemeScope::ground(context));
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (imagesOnly) dialog->setNameFilter(u"Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"_s);
    async::Promise<int> finished;
    QObject::connect(dialog, &QDialog::finished, dialog, [finished](int code) mutable { finished.resolve(code); });
    // Destruction resolves with 0, which counts as a cancel, so the await cannot hang.
    QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    dialog->open();
    const int code = co_await finished;
    // The dialog must still exist before its selection is read.
    if (!dialog || code != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        if (dialog) dialog->deleteLater();
        co_return std::nullopt;
    }
    const QString path = dialog->selectedFiles().front();
    // The path is copied out first, then the dialog is deleted later.
    dialog->deleteLater();
    // Reading the picture decodes it whole: a worker's job, not the UI thread's.
    QFuture<PickedMedia> reading = QtConcurrent::run([path] { return pickedMediaOf(path); });
    PickedMedia media = co_await reading;
    co_return media;
}

QCoro::Task<std::optional<PickedMedia>> DesktopMediaPicker::takePhoto(QWidget*) {
    // No camera without Qt Multimedia.
    co_return std::nullopt;
}

namespace avatar_source_sheet {

SourceSheet::SourceSheet(QWidget* context, bool canRemove) : QDialog(ThemeScope::ground(context)) {
    // The sheet takes the theme's palette with a sheet-coloured window, but only when a ThemeScope
    // is found.
    if (const ThemeScope* scope = ThemeScope::nearest(this)) {
        QPalette palette = scope->theme().palette();
        palette.setColor(QPalette::Window, scope->theme().colors.sheetBackground);
        setPalette(palette);
    }
    setAutoFillBackground(true);
    dialogs::hostInWindow(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, ui_scale::pxi(8), 0, ui_scale::pxi(8));
    column->setSpacing(0);
    // Without a context the labels stay in English.
    const auto text = [&](const QString& en, const QString& ru) {
        return context ? l10n::choose(context, en, ru) : en;
    };
    const auto row = [&](const QString& icon, const QString& label, Source source, bool destructive) {
        // Each row captures its source by value and closes the sheet through choose.
        auto* r = new SheetRow({icon, label, [this, source] { choose(source); }, destructive, false, nullptr}, this);
        rows_.append(r);
        column->addWidget(r);
    };
    row(u"photo_library_outlined"_s, text(u"Choose from gallery"_s, u"Выбрать из галереи"_s), Source::gallery, false);
    row(u"photo_camera_outlined"_s, text(u"Take a photo"_s, u"Сделать фото"_s), Source::camera, false);
    // The remove row exists only when canRemove is set.
    if (canRemove) row(u"delete_outline"_s, text(u"Remove photo"_s, u"Удалить фото"_s), Source::remove, true);
    setMinimumWidth(ui_scale::pxi(320));
}

void SourceSheet::choose(Source source) {
    // chosen_ is set before accept, so it can be read once finished fires.
    chosen_ = source;
    accept();
}

QCoro::Task<std::optional<AvatarChoice>> afterChoice(QWidget* contextView, std::optional<Source> chosen, Links links) {
    // Every local at the top level, every awaited operation named: the compiler mishandles
    // block-scope locals and co_await temporaries in coroutines.
    QPointer<QWidget> context(contextView);
    std::optional<AvatarChoice> none;
    std::optional<PickedMedia> picked;
    OutgoingFile file;
    QCoro::Task<std::optional<PickedMedia>> picking;
    bool failed = false;
    // A sheet closed without a row answers nothing.
    if (!chosen) co_return none;
    // An AvatarChoice with no file means remove the current picture.
    if (*chosen == Source::remove) co_return AvatarChoice{};
    // With no picker linked, the answer is nothing and no error is shown.
    if (!links.picker) co_return none;
    try {
        // The gallery is always limited to images here.
        if (*chosen == Source::gallery) picking = links.picker->pickFromGallery(context, true);
        else picking = links.picker->takePhoto(context);
        picked = co_await picking;
    } catch (...) {
        failed = true;
    }
    // The error shows only when the context is still alive and an error callback is linked.
    if (failed || (picked && !picked->isPicture)) {
        if (context && links.showUnknownError) links.showUnknownError(context);
        co_return none;
    }
    // A cancelled picker, or a context gone while waiting, answers nothing without an error.
    if (!picked || !context) co_return none;
    file.path = picked->path;
    file.name = picked->name;
    file.mimeType = picked->mediaType;
    file.width = picked->width;
    file.height = picked->height;
    // Without a crop, the picker's file goes on as it is.
    if (!links.crop) co_return AvatarChoice{file};
    QCoro::Task<std::optional<CropResult>> cropping = links.crop(context, picked->name, picked->path);
    const std::optional<CropResult> cropped = co_await cropping;
    // Leaving the crop cancels the whole choice.
    if (!cropped) co_return none;
    if (!cropped->photo) co_return AvatarChoice{file};  // the crop could not open it: passed on uncropped
    // Starting from a fresh OutgoingFile keeps nothing of the picked file; the type is always
    // image/jpeg.
    file = OutgoingFile{};
    file.path = cropped->photo->path;
    file.name = cropped->photo->name;
    file.mimeType = u"image/jpeg"_s;
    file.width = cropped->photo->width;
    file.height = cropped->photo->height;
    co_return AvatarChoice{file};
}

QCoro::Task<std::optional<AvatarChoice>> chooseAvatar(QWidget* context, bool canRemove, Links links) {
    QPointer<SourceSheet> sheet = new SourceSheet(context, canRemove);
    std::optional<Source> chosen;
    std::optional<AvatarChoice> choice;
    async::Promise<int> finished;
    QObject::connect(sheet, &QDialog::finished, sheet, [finished](int code) mutable { finished.resolve(code); });
    QObject::connect(sheet, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    sheet->open();
    // The result code is ignored: only the row chosen counts.
    co_await finished;
    // If the sheet was destroyed, chosen stays none and afterChoice answers nothing.
    if (sheet) chosen = sheet->chosen();
    if (sheet) sheet->deleteLater();
    QCoro::Task<std::optional<AvatarChoice>> after = afterChoice(context, chosen, std::move(links));
    choice = co_await after;
    co_return choice;
}

}  // namespace avatar_source_sheet
