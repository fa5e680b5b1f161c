#pragma once

// The one flow by which a screen sets or removes a picture: a sheet asks where the picture
// comes from, the picked picture is cropped to a circle, and the caller gets a file to
// upload or the instruction to remove. On the desktop the gallery is a file dialog with an
// image filter; the camera needs Qt Multimedia, which this build does not bring, so taking a
// photo answers nothing.

#include "data/model/models.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SheetRow;

struct PickedMedia {
    QString path;
    QString name;
    std::optional<QString> mediaType;
    bool isPicture = false;  // a picture whose display size could be read
    int width = 0;
    int height = 0;
};

class MediaPicker {
public:
    virtual ~MediaPicker() = default;
    // None when cancelled; a failure throws.
    virtual QCoro::Task<std::optional<PickedMedia>> pickFromGallery(QWidget* context, bool imagesOnly) = 0;
    virtual QCoro::Task<std::optional<PickedMedia>> takePhoto(QWidget* context) = 0;
};

// Reads a file's picture facts: its media type and display size, when it is a picture.
// It decodes the whole file to be sure: call it on a worker.
PickedMedia pickedMediaOf(const QString& path);

class DesktopMediaPicker final : public MediaPicker {
public:
    QCoro::Task<std::optional<PickedMedia>> pickFromGallery(QWidget* context, bool imagesOnly) override;
    QCoro::Task<std::optional<PickedMedia>> takePhoto(QWidget* context) override;
};

struct AvatarChoice {
    std::optional<OutgoingFile> file;  // none: remove the current picture
};

namespace avatar_source_sheet {

enum class Source { gallery, camera, remove };

struct EditedPhoto {
    QString path, name;
    int width = 0, height = 0;
};
// The circular crop: none when the user left it; an empty result when it cannot open the file.
struct CropResult {
    std::optional<EditedPhoto> photo;
};
using Crop = std::function<QCoro::Task<std::optional<CropResult>>(QWidget* context, QString name, QString path)>;

struct Links {
    MediaPicker* picker = nullptr;
    Crop crop;  // none: pictures go on uncropped
    std::function<void(QWidget* context)> showUnknownError;
};

// The sheet's rows: gallery, camera, and remove only when a picture exists.
class SourceSheet final : public QDialog {
public:
    SourceSheet(QWidget* context, bool canRemove);
    QList<SheetRow*> rows() const { return rows_; }
    std::optional<Source> chosen() const { return chosen_; }
    void choose(Source source);

private:
    QList<SheetRow*> rows_;
    std::optional<Source> chosen_;
};

// The flow after the sheet: remove answers at once; a picker's failure or an unreadable file
// shows the unknown-error snack bar and answers nothing; cancelling anywhere answers nothing.
QCoro::Task<std::optional<AvatarChoice>> afterChoice(QWidget* context, std::optional<Source> chosen, Links links);

QCoro::Task<std::optional<AvatarChoice>> chooseAvatar(QWidget* context, bool canRemove, Links links);

}  // namespace avatar_source_sheet
