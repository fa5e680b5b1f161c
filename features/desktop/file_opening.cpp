/*
 * Decides how a received file is opened and asks the user when the launch check calls for a
 * warning. `openOnComputer` first moves the file into the downloads folder when there is one. It
 * then reads the settings and works out whether the sender is trusted, and
 * `launch_check::launchCheck` picks a verdict. An open or open-with verdict goes straight to the
 * `FileOpener` from the container. A warning verdict shows a `LaunchQuestion` through
 * `askToLaunch`, may store the user's remembered choice in the settings, and then opens the file.
 * `RunnerFileOpener` serves the opener by sending the path to the window channel under three
 * method names.
 */
#include "features/desktop/file_opening.h"

#include "data/content/service_accounts.h"
#include "data/providers/settings_controller.h"
#include "data/providers/verified_people.h"
#include "data/stores/downloads.h"
#include "l10n/localization_scope.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"
#include "widgets/text_layout.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Every awaited operation is named first: the compiler mishandles temporaries of co_await
// operands and block-scope locals of coroutines.
QCoro::Task<bool> RunnerFileOpener::ask(QString method, QString path) {
    QCoro::Task<std::optional<QVariant>> calling = call_(method, path);
    const std::optional<QVariant> answer = co_await calling;
    // A missing answer, or one that does not convert to true, counts as failure.
    co_return answer && answer->toBool();
}

// The second parameter is ignored; the channel gets only the path.
QCoro::Task<bool> RunnerFileOpener::open(QString path, std::optional<QString>) {
    QCoro::Task<bool> asking = ask(u"shellOpen"_s, path);
    co_return co_await asking;
}
QCoro::Task<bool> RunnerFileOpener::openWith(QString path) {
    QCoro::Task<bool> asking = ask(u"openWith"_s, path);
    co_return co_await asking;
}
QCoro::Task<bool> RunnerFileOpener::showInFolder(QString path) {
    QCoro::Task<bool> asking = ask(u"showInFolder"_s, path);
    co_return co_await asking;
}

namespace {

struct QuestionTexts {
    QString message, remember, sure;
};

// The extension is given without its dot and is prefixed here. The default branch serves every
// verdict other than the two named ones. The IP-address text does not mention the extension.
QuestionTexts textsFor(bool ru, LaunchCheck verdict, const QString& extension) {
    const QString ext = u'.' + extension;
    switch (verdict) {
    case LaunchCheck::warnIpReveal:
        return {ru ? u"Просмотр этого файла может раскрыть Ваш IP-адрес его автору. Продолжить?"_s
                   : u"Opening this file can potentially expose your IP address to its creator. Continue?"_s,
                ru ? u"Не спрашивать снова"_s : u"Don't ask me again"_s, ru ? u"Открыть"_s : u"Open"_s};
    case LaunchCheck::warnExecutable:
        return {ru ? u"Это исполняемый файл формата "_s + ext +
                         u".\nОн может быть небезопасным.\nВы действительно хотите запустить его?"_s
                   : u"This file has the extension "_s + ext +
                         u"\nIt may harm your computer.\nAre you sure you want to run it?"_s,
                ru ? u"Запомнить для этого формата"_s : u"Remember for this file type"_s,
                ru ? u"Запустить"_s : u"Run"_s};
    default:
        return {ru ? u"Это файл формата "_s + ext + u".\nВы точно хотите его открыть?"_s
                   : u"This file has "_s + ext + u" extension.\nAre you sure you want to open it?"_s,
                ru ? u"Запомнить для этого формата"_s : u"Remember for this file type"_s,
                ru ? u"Открыть"_s : u"Open"_s};
    }
}

// The message as rich text: the extension with its dot in semi-bold, once.
QString markedMessage(const QString& message, const QString& extension) {
    const QString ext = u'.' + extension;
    // Only the first occurrence is marked. An empty extension is skipped because "." alone would
    // match the first full stop in the sentence. With "exe", ".exe" is wrapped in a semi-bold
    // span.
    const qsizetype at = extension.isEmpty() ? -1 : message.indexOf(ext);
    // Escaping comes before the line breaks become `<br>`, so the tags added here are not escaped
    // themselves.
    const auto html = [](const QString& s) { return s.toHtmlEscaped().replace(u'\n', u"<br>"_s); };
    if (at < 0) return html(message);
    return html(message.left(at)) + u"<span style=\"font-weight:600\">"_s + html(ext) + u"</span>"_s +
           html(message.mid(at + ext.size()));
}

// The remember row: a tap anywhere on it toggles the check box.
class RememberRow final : public QWidget {
public:
    RememberRow(QCheckBox* box, QLabel* label, QWidget* parent) : QWidget(parent), box_(box) {
        setObjectName(u"launch-remember"_s);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(ui_scale::pxi(8));
        row->addWidget(box);
        row->addWidget(label, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts only on a left-button release that stays inside the row, so pressing and dragging
        // off the row does not toggle the box.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) box_->toggle();
    }

private:
    QCheckBox* box_;
};

}  // namespace

LaunchQuestion::LaunchQuestion(QWidget* context, LaunchCheck verdict, const QString& extension)
    : QDialog(ThemeScope::ground(context)) {
    setObjectName(u"launch-question"_s);
    const LocalizationScope* language = context ? LocalizationScope::nearest(context) : nullptr;
    // Without a context or a localization scope the texts fall back to English.
    const bool ru = language && language->table().isRussian();
    const QuestionTexts texts = textsFor(ru, verdict, extension);
    const ThemeScope* scope = context ? ThemeScope::nearest(context) : nullptr;
    // The theme palette, dialog background and font apply only when a theme scope is found;
    // otherwise the dialog keeps default colours.
    if (scope) {
        QPalette palette = scope->theme().palette();
        palette.setColor(QPalette::Window, scope->theme().dialogs.background);
        setPalette(palette);
        setFont(scope->theme().defaultFont());
    }
    setAutoFillBackground(true);
    setMinimumWidth(ui_scale::pxi(320));
    dialogs::hostInWindow(this);
    const TextStyle body = scope ? scope->theme().textStyles.dialogBody : TextStyle{};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ui_scale::pxi(24), ui_scale::pxi(20), ui_scale::pxi(16), ui_scale::pxi(12));
    column->setSpacing(0);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::RichText);
    message_->setText(markedMessage(texts.message, extension));
    message_->setWordWrap(true);
    message_->setFont(text_layout::fontOf(body));
    message_->setObjectName(u"launch-message"_s);
    column->addWidget(message_);
    column->addSpacing(ui_scale::pxi(16));
    remember_ = new QCheckBox(this);
    remember_->setObjectName(u"launch-remember-box"_s);
    auto* label = new QLabel(texts.remember, this);
    label->setFont(text_layout::fontOf(body));
    column->addWidget(new RememberRow(remember_, label, this));
    column->addSpacing(ui_scale::pxi(12));
    cancel_ =
        dialogs::dialogButton(this, ru ? u"Отмена"_s : u"Cancel"_s, [this] { reject(); }, {false, u"launch-cancel"_s});
    sure_ = dialogs::dialogButton(this, texts.sure,
                                  [this] {
                                      // The remember box is read when the user confirms, before
                                      // `accept`. Cancelling leaves `result_` as it was.
                                      result_ = remember_->isChecked();
                                      accept();
                                  },
                                  {false, u"launch-sure"_s});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(sure_);
    column->addLayout(buttons);
}

QString LaunchQuestion::messageText() const {
    return message_->text();
}

namespace open_file {

QString questionText(bool russian, LaunchCheck verdict, const QString& extension) {
    return textsFor(russian, verdict, extension).message;
}

QCoro::Task<std::optional<bool>> askToLaunch(QWidget* context, LaunchCheck verdict, QString extension) {
    // The dialog is held through a guard pointer because it may be deleted while the coroutine
    // waits.
    QPointer<LaunchQuestion> dialog = new LaunchQuestion(context, verdict, extension);
    async::Promise<bool> finished;
    QObject::connect(dialog, &QDialog::finished, dialog, [finished](int) mutable { finished.resolve(true); });
    // The promise also resolves if the dialog is destroyed without finishing, so the await cannot
    // hang. The dialog pointer is then null and the result stays empty.
    QObject::connect(dialog, &QObject::destroyed, [finished]() mutable { finished.resolve(false); });
    // `open` shows the dialog without blocking; the coroutine resumes through the promise.
    dialog->open();
    co_await finished;
    std::optional<bool> result;
    if (dialog) {
        result = dialog->result();
        // Deleted later rather than at once, because the coroutine may still be running inside the
        // dialog's finished signal.
        dialog->deleteLater();
    }
    co_return result;
}

QCoro::Task<std::optional<bool>> openOnComputer(QWidget* contextView, prov::Container& container, QString path,
                                                QString senderId, QString name) {
    QPointer<QWidget> context = contextView;
    const std::shared_ptr<FileOpener> opener = container.read(file_opener::fileOpenerProvider);
    const std::optional<QString> folder = downloads::downloadsFolder();
    QCoro::Task<QString> keeping;
    QCoro::Task<bool> opening;
    QCoro::Task<std::optional<bool>> asking;
    AppSettings settings;
    bool trusted = false;
    LaunchCheck verdict = LaunchCheck::open;
    QString extension;
    std::optional<bool> answer;
    if (folder) {
        keeping = downloads::keepInLater(*folder, path, name);
        // The path is replaced by the one returned from `keepInLater`, so every later step works
        // on the copy in the downloads folder.
        path = co_await keeping;
    }
    // The container may have been disposed during the await, so it is checked before any read.
    if (container.isDisposed()) co_return std::nullopt;
    settings = container.read(app_settings::settingsProvider);
    // The sender counts as trusted when it is a verified service account or is in the verified
    // people list.
    trusted = service_accounts::isVerifiedAccount(senderId) ||
              container.read(verified_people::verifiedPeopleProvider).contains(senderId);
    verdict = launch_check::launchCheck(QFileInfo(path).fileName(), trusted, settings.ipRevealWarning,
                                        settings.noWarningExtensions);
    // These verdicts need no question and go straight to the opener.
    if (verdict == LaunchCheck::open || verdict == LaunchCheck::openWith) {
        opening = verdict == LaunchCheck::open ? opener->open(path) : opener->openWith(path);
        co_return co_await opening;
    }
    // The warning dialog needs a live view, so the file stays unopened if the context view went
    // away during the move.
    if (!context) co_return std::nullopt;
    extension = launch_check::fileExtension(path);
    asking = askToLaunch(context, verdict, extension);
    answer = co_await asking;
    // No answer means the dialog did not produce a result, and the file is not opened.
    if (!answer) co_return std::nullopt;
    if (*answer && !container.isDisposed()) {
        const auto controller = container.notifier(app_settings::settingsProvider);
        // A true answer stores the choice: for the IP-address warning it turns the warning off as
        // a whole, for the other warnings it allows just this extension.
        if (verdict == LaunchCheck::warnIpReveal) controller->setIpRevealWarning(false);
        else controller->allowExtension(extension);
    }
    // Once the user confirms, the file is always opened with the plain open method, whichever
    // warning was shown.
    opening = opener->open(path);
    co_return co_await opening;
}

}  // namespace open_file
