/*
 * Builds and runs the modal folder chooser: a scrolling list of folder rows, each marked with a
 * check when folder_rules::folderHoldsAll finds that the folder already holds every given chat,
 * plus an optional create row. A tap stores the choice in the dialog and accepts it. chooseFolder
 * opens the sheet without blocking and turns its finish, or its destruction, into the awaited
 * answer, which is none when the sheet was dismissed.
 */
#include "features/folders/add_to_folder_sheet.h"

#include "features/folders/folder_text.h"
#include "features/folders/folder_views.h"
#include "l10n/localization_scope.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/small_views.h"
#include "widgets/scroll_bars.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Falls back to the English table, built once, when no LocalizationScope is found for the view.
const AppLocalizations& tableOf(const QWidget* view) {
    static const auto english = l10n::tableFor(AppLanguage::en);
    const LocalizationScope* scope = LocalizationScope::nearest(view);
    return scope ? scope->table() : *english;
}

// A 22-pixel check glyph in the theme's accent text colour; it ignores the mouse, so a tap on it
// reaches the row beneath.
class Check final : public QWidget {
public:
    Check() { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override { return {ui_scale::pxi(22), ui_scale::pxi(22)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        glyph_icons::paintMaterialIcon(p, u"check"_s, QRectF(rect()), RavlenThemeContext::colors(this).accentText);
    }
};

}  // namespace

FolderSheet::FolderSheet(QWidget* context, bool canCreate, const QList<ChatSummary>& chats,
                         const QList<ChatFolder>& folders)
    : QDialog(ThemeScope::ground(context)) {
    setObjectName(u"folder-sheet-dialog"_s);
    dialogs::styleDialog(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, ui_scale::pxi(12), 0, ui_scale::pxi(8));
    auto* scroll = new QScrollArea;
    scroll_bars::style(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    list->setObjectName(u"folder-sheet"_s);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    list->setParent(this);  // the rows find the theme and the language
    const auto& l = tableOf(context);
    auto* title = dialogs::dialogTitle(this, l.isRussian() ? u"Выберите папку"_s : u"Choose a folder"_s);
    title->setContentsMargins(ui_scale::pxi(20), 0, ui_scale::pxi(20), ui_scale::pxi(8));
    column->addWidget(title);
    for (const ChatFolder& folder : folders) {
        QWidget* check = nullptr;
        if (folder_rules::folderHoldsAll(folder, chats)) {
            check = new Check;
            check->setObjectName(u"folder-sheet-check-"_s + folder.id);
        }
        // Each folder row answers with that folder; its object name carries the folder id, as the
        // check's does.
        auto* row = new SheetRow({.icon = folder_text::folderIcon(folder),
                                  .label = folder_text::folderName(l, folder),
                                  .onTap = [this, folder] { choose({folder}); },
                                  .trailing = check});
        row->setObjectName(u"folder-sheet-"_s + folder.id);
        column->addWidget(row);
    }
    if (canCreate) {
        // The create row answers with an empty folder value, which stands for a new folder.
        auto* row = new SheetRow({.icon = u"add_circle_outline"_s,
                                  .label = l.isRussian() ? u"Создать новую папку"_s : u"Create New Folder"_s,
                                  .onTap = [this] { choose({std::nullopt}); },
                                  .selected = true});
        row->setObjectName(u"folder-sheet-create"_s);
        column->addWidget(row);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
    // No higher than 80 % of the screen; it scrolls beyond.
    const int rows = int(folders.size()) + (canCreate ? 1 : 0);
    // Each row takes 48 pixels, plus the title's own height and 28 more; with 6 rows and a
    // 30-pixel title at unit scale, that asks for 288 + 30 + 28 = 346.
    const int wanted = ui_scale::pxi(48) * rows + title->sizeHint().height() + ui_scale::pxi(28);
    const QScreen* screen = context && context->screen() ? context->screen() : nullptr;
    // Without a known screen the limit is the wanted height itself, so nothing is cut.
    const int limit = screen ? int(screen->availableGeometry().height() * 0.8) : wanted;
    resize(ui_scale::pxi(360), std::min(wanted, limit));
}

// The choice is stored before accept(), so it is already set when finished fires and chooseFolder
// reads it.
void FolderSheet::choose(FolderChoice choice) {
    choice_ = std::move(choice);
    accept();
}

namespace add_to_folder_sheet {

QCoro::Task<std::optional<FolderChoice>> chooseFolder(QWidget* context, bool canCreate, QList<ChatSummary> chats,
                                                      QList<ChatFolder> folders) {
    // The QPointer lets the handlers and the tail below see whether the sheet is already gone.
    QPointer<FolderSheet> sheet = new FolderSheet(context, canCreate, chats, folders);
    async::Promise<std::optional<FolderChoice>> answer;
    // A finish from a row tap and a dismissal both land here; a dismissal leaves choice_ empty, so
    // the answer is none.
    QObject::connect(sheet, &QDialog::finished, sheet,
                     [answer, sheet]() mutable { answer.resolve(sheet ? sheet->choice() : std::nullopt); });
    // If the sheet is destroyed without finishing, the wait still ends, with none.
    QObject::connect(sheet, &QObject::destroyed, [answer]() mutable { answer.resolve(std::nullopt); });
    // open() shows the sheet window-modally and returns at once; the coroutine suspends on the
    // promise instead of running a nested event loop.
    sheet->open();
    auto waiting = std::move(answer);
    std::optional<FolderChoice> chosen = co_await waiting;
    // The sheet is released only after the answer has been read, and only if it still exists.
    if (sheet) sheet->deleteLater();
    co_return chosen;
}

}  // namespace add_to_folder_sheet
