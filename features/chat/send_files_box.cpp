/*
 * Builds the modal box that shows local files before they are sent. It has a title chosen from the
 * count and kinds of files, a scrolled list of name-and-size rows, a group check shown from two
 * files on, an "as documents" check shown when any file is an image or video, and a caption field.
 * The documents check and "Add" both lead to rebuild(), which redraws the title, the checks and
 * the rows from files_ and asDocuments_. showSendFilesBox opens the box, waits until it finishes
 * or is destroyed, and reads choice() only when it was accepted.
 */
#include "features/chat/send_files_box.h"

#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "widgets/dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace send_files_box {

namespace {

// The type is matched from the file name's extension alone (MatchExtension), so the file's content
// is not read. A name with no known extension gets a type outside "image/" and "video/".
QString mimeOf(const DesktopFile& file) {
    return QMimeDatabase().mimeTypeForFile(file.name, QMimeDatabase::MatchExtension).name();
}

// A GIF counts as neither image nor video here, so a list of GIFs and plain files hides the "as
// documents" check.
bool anyMedia(const QList<DesktopFile>& files) {
    return std::any_of(files.begin(), files.end(), [](const auto& f) { return isImage(f) || isVideo(f); });
}

}  // namespace

bool isImage(const DesktopFile& file) {
    const QString mime = mimeOf(file);
    return mime.startsWith(u"image/"_s) && mime != u"image/gif"_s;
}

bool isVideo(const DesktopFile& file) {
    return mimeOf(file).startsWith(u"video/"_s);
}

// Worked: a single photo.jpg with asDocuments false gives "Send an image", and with asDocuments
// true gives "Send as a file". For several files, the images text is used only when every file is
// an image and they are not sent as documents, so one GIF among three JPEGs switches to the files
// text. An empty list takes the several-files branch, where all_of on nothing is true.
QString sendFilesTitle(const AppLocalizations& texts, const QList<DesktopFile>& files, bool asDocuments) {
    if (files.size() == 1) {
        if (!asDocuments && isImage(files.first())) return l10n::choose(texts, u"Send an image"_s, u"Отправить изображение"_s);
        if (!asDocuments && isVideo(files.first())) return l10n::choose(texts, u"Send a video file"_s, u"Отправить видео"_s);
        return l10n::choose(texts, u"Send as a file"_s, u"Отправить как файл"_s);
    }
    const bool images = !asDocuments && std::all_of(files.begin(), files.end(), isImage);
    return images ? texts.sendFilesImagesSelected(files.size()) : texts.sendFilesFilesSelected(files.size());
}

// The constructor creates title_, grouped_, documents_ and rows_ before the closing rebuild(),
// which reads all four. group_ starts true, so the group check starts ticked.
SendFilesBox::SendFilesBox(QList<DesktopFile> files, bool asDocuments, QString caption, Picker picker,
                           QWidget* parent)
    : QDialog(parent), files_(std::move(files)), asDocuments_(asDocuments), picker_(std::move(picker)) {
    setObjectName(u"send-files"_s);
    setModal(true);
    dialogs::styleDialog(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 10);
    column->setSpacing(0);
    title_ = dialogs::dialogTitle(this, QString());
    title_->setObjectName(u"send-files-title"_s);
    column->addWidget(title_);
    column->addSpacing(14);

    auto* list = new QWidget(this);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Past 320 pixels the list scrolls instead of making the dialog taller.
    scroll->setMaximumHeight(320);
    column->addWidget(scroll);

    grouped_ = new QCheckBox(l10n::choose(this, u"Group items"_s, u"Группировать"_s), this);
    grouped_->setObjectName(u"send-files-grouped"_s);
    grouped_->setChecked(group_);
    // Grouping changes neither the title nor the rows, so it is only stored. Toggling documents
    // below does rebuild, because the title depends on it.
    connect(grouped_, &QCheckBox::toggled, this, [this](bool on) { group_ = on; });
    column->addWidget(grouped_);
    documents_ = new QCheckBox(this);
    documents_->setObjectName(u"send-files-as-documents"_s);
    documents_->setChecked(asDocuments_);
    connect(documents_, &QCheckBox::toggled, this, [this](bool on) {
        asDocuments_ = on;
        rebuild();
    });
    column->addWidget(documents_);

    caption_ = new QLineEdit(caption, this);
    caption_->setObjectName(u"send-files-caption"_s);
    caption_->setPlaceholderText(l10n::choose(this, u"Caption"_s, u"Подпись"_s));
    // Pressing Enter in the caption accepts the box, just as Send does.
    connect(caption_, &QLineEdit::returnPressed, this, &QDialog::accept);
    column->addWidget(caption_);
    column->addSpacing(10);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(dialogs::dialogButton(
        this, l10n::choose(this, u"Add"_s, u"Добавить"_s),
        [this] {
            if (!picker_) return;
            // The picker may take long, and the box can be closed meanwhile. The coroutine holds a
            // QPointer and the alive_ flag, which the destructor sets false, and appends only when
            // both still show the box. It also holds its own copy of the picker.
            async::detach([](QPointer<SendFilesBox> box, Picker picker, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
                auto picking = picker();
                auto more = co_await std::move(picking);
                if (*alive && box) box->add(std::move(more));
            }(this, picker_, alive_));
        },
        {.key = u"send-files-add"_s}));
    buttons->addStretch(1);
    buttons->addWidget(dialogs::dialogButton(this, l10n::choose(this, u"Cancel"_s, u"Отмена"_s), [this] { reject(); },
                                             {.key = u"send-files-cancel"_s}));
    buttons->addWidget(dialogs::dialogButton(this, l10n::choose(this, u"Send"_s, u"Отправить"_s), [this] { accept(); },
                                             {.key = u"send-files-send"_s}));
    column->addLayout(buttons);
    rebuild();
    caption_->setFocus();
}

void SendFilesBox::add(QList<DesktopFile> more) {
    // An empty answer, such as a cancelled picker, leaves the list and the title untouched.
    if (more.isEmpty()) return;
    files_ += more;
    rebuild();
}

void SendFilesBox::rebuild() {
    title_->setText(sendFilesTitle(l10n::of(this), files_, asDocuments_));
    grouped_->setVisible(files_.size() >= 2);
    documents_->setVisible(anyMedia(files_));
    documents_->setText(files_.size() == 1 ? l10n::choose(this, u"Send as a document"_s, u"Отправить как файл"_s)
                                           : l10n::choose(this, u"Send as documents"_s, u"Отправить как файлы"_s));
    // takeAt(0) returns null once the layout is empty, which ends the loop. Each old row widget is
    // deleted with its item, so rows do not pile up across rebuilds.
    while (auto* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The first form lists every file by name and size; picture previews come with the editor.
    for (const auto& f : files_) {
        auto* row = new QLabel(rows_->parentWidget());
        row->setObjectName(u"send-files-row"_s);
        row->setTextFormat(Qt::PlainText);
        QString text = f.name;
        // A file without a known size shows only its name, and a known size is formatted for the
        // current locale.
        if (f.size) text += u'\n' + QLocale().formattedDataSize(*f.size);
        row->setText(text);
        rows_->addWidget(row);
    }
}

SendFilesChoice SendFilesBox::choice() const {
    // The caption is trimmed. group_ keeps its last value even while its check is hidden for a
    // single file.
    return SendFilesChoice{files_, group_, asDocuments_, caption_->text().trimmed()};
}

QCoro::Task<std::optional<SendFilesChoice>> showSendFilesBox(QWidget* context, QList<DesktopFile> files,
                                                             bool asDocuments, QString caption, Picker picker) {
    QPointer<SendFilesBox> box = new SendFilesBox(std::move(files), asDocuments, std::move(caption), std::move(picker),
                                                  context);
    // The wait ends either on the finished signal or when the box is destroyed without finishing,
    // for example with its parent.
    async::Promise<int> finished;
    QObject::connect(box, &QDialog::finished, box, [finished](int code) mutable { finished.resolve(code); });
    QObject::connect(box, &QObject::destroyed, [finished]() mutable { finished.resolve(0); });
    box->open();
    const int code = co_await finished;
    std::optional<SendFilesChoice> choice;
    // Code 0 from the destroyed path equals Rejected, and the QPointer is null there anyway, so no
    // choice is read from a box that is gone.
    if (code == QDialog::Accepted && box) choice = box->choice();
    // After the choice has been read, the box is deleted through the event loop; a box already
    // destroyed is skipped.
    if (box) box->deleteLater();
    co_return choice;
}

}  // namespace send_files_box
