/*
 * Runs the page that creates or edits one folder: a fixed name field above rebuildable include and
 * exclude sections, each listing the picked kinds and chats under an add row, plus a delete row
 * for an existing folder. All edits go to a FolderEditState. The chat picker is laid over the page
 * as a FolderChatsScreen, and its answer is applied back into that state. Leaving with changes
 * asks whether to store or drop them, and saving writes a FolderChange through the folder changes
 * notifier. Every way out ends in close(), which only calls onDone_, and async steps hold the page
 * through a QPointer and stop once it is gone.
 */
#include "features/folders/folder_edit_screen.h"

#include "data/providers/folder_providers.h"
#include "data/strings/chat_text.h"
#include "features/folders/folder_chats_screen.h"
#include "features/folders/folder_text.h"
#include "features/folders/folder_views.h"
#include "l10n/localization_scope.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/avatars.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"
#include "widgets/sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// English unless the nearest LocalizationScope's table is Russian, and English also when there is
// no scope.
UiLanguage languageOf(const QWidget* view) {
    const LocalizationScope* scope = LocalizationScope::nearest(view);
    return scope && scope->table().isRussian() ? UiLanguage::russian : UiLanguage::english;
}

// The English table, made once, stands in when no LocalizationScope is found.
const AppLocalizations& tableOf(const QWidget* view) {
    static const auto english = l10n::tableFor(AppLanguage::en);
    const LocalizationScope* scope = LocalizationScope::nearest(view);
    return scope ? scope->table() : *english;
}

// The side's word inside object names, such as folder-include-add or folder-exclude-more.
QString sideKey(FolderSide side) {
    return side == FolderSide::include ? u"include"_s : u"exclude"_s;
}

// The question when leaving with changes: true to store, false to drop, none when dismissed.
QCoro::Task<std::optional<bool>> askLeave(QWidget* context, QString title, QString body, QString apply) {
    // Parented to the context and watched by a QPointer, since the dialog may be destroyed while
    // the coroutine waits.
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(u"folder-leave"_s);
    dialogs::styleDialog(dialog);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(ui_scale::pxi(24), ui_scale::pxi(20), ui_scale::pxi(16), ui_scale::pxi(8));
    column->addWidget(dialogs::dialogTitle(dialog, title));
    auto* text = new QLabel(body, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    async::Promise<std::optional<bool>> answer;
    // Each button resolves the answer before accept() emits finished, so its value comes first; a
    // finish alone, as from Escape, gives none.
    buttons->addWidget(dialogs::dialogButton(dialog, folder_views::choose(context, u"Discard"_s, u"Сбросить"_s),
                                             [answer, dialog]() mutable {
                                                 answer.resolve(false);
                                                 dialog->accept();
                                             },
                                             {.key = u"folder-discard"_s}));
    buttons->addWidget(dialogs::dialogButton(dialog, apply,
                                             [answer, dialog]() mutable {
                                                 answer.resolve(true);
                                                 dialog->accept();
                                             },
                                             {.key = u"folder-apply"_s}));
    column->addLayout(buttons);
    QObject::connect(dialog, &QDialog::finished, [answer]() mutable { answer.resolve(std::nullopt); });
    // Destruction without a finish also ends the wait with none.
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.resolve(std::nullopt); });
    dialog->open();
    const auto chosen = co_await answer;
    // Released only after the answer has been read, and only if the dialog is still alive.
    if (dialog) dialog->deleteLater();
    co_return chosen;
}

}  // namespace

// With a folder id, the state starts from that stored folder, otherwise from none; addChats is
// handed to the state alongside.
FolderEditScreen::FolderEditScreen(prov::Container& container, std::optional<QString> folderId,
                                   std::function<void()> onDone, QWidget* parent, QStringList addChats)
    : QWidget(parent), container_(container), onDone_(std::move(onDone)),
      state_(folderId ? container.read(providers::foldersProvider).folder(*folderId) : std::nullopt,
             std::move(addChats)) {
    setObjectName(u"folder-edit"_s);
    // An existing folder's shown name is its display name in the page language; the state learns
    // it before the field is filled from state_.name().
    if (state_.opened()) state_.showInitialName(folder_text::folderName(tableOf(this), *state_.opened()));

    QWidget* body = folder_views::scrollBody(this, &content_, &column_);
    body->setObjectName(u"folder-edit-list"_s);
    auto* save =
        folder_views::barButton(this, u"check"_s, text(u"Done"_s, u"Готово"_s), u"folder-save"_s, [this] { done(); });
    // Kept so that the name handler and rebuild can enable Done only for a valid state that is not
    // saving.
    saveButton_ = save;
    page_ = new GroupedScaffold({state_.creating() ? text(u"New Folder"_s, u"Новая папка"_s)
                                                   : folder_text::folderName(tableOf(this), *state_.opened()),
                                 body,
                                 {save},
                                 false,
                                 false,
                                 [this] { back(); }},
                                this);

    // The name field stays through every rebuild, so it keeps its focus and cursor.
    name_ = new QLineEdit;
    name_->setObjectName(u"folder-name"_s);
    name_->setFrame(false);
    name_->setMaxLength(folder_text::maxNameLength);
    name_->setPlaceholderText(text(u"Folder name"_s, u"Название папки"_s));
    name_->setText(state_.name());
    name_->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    name_->setFont(text_layout::fontOf(RavlenThemeContext::textStyles(this).rowTitle));
    // textEdited fires only for the user's typing, not for setText, so a name written back after a
    // pick or a removal does not return here as typing.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        state_.typeName(typed);
        saveButton_->setEnabled(state_.valid() && !state_.saving);
    });
    auto* field = new QWidget;
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(ui_scale::pxi(21), 0, ui_scale::pxi(21), 0);
    fieldRow->addWidget(name_);
    field->setFixedHeight(ui_scale::pxi(50));
    // The name header and card go into this throwaway list rather than built_, so rebuild never
    // clears them.
    QList<QPointer<QWidget>> fixed;
    folder_views::addRows(
        column_, fixed,
        {new SectionHeader(text(u"Folder name"_s, u"Название папки"_s)), new SectionCard({field}, std::nullopt)});

    // Any change of the chats list rebuilds the sections.
    chats_ = container_.listen(providers::chatsProvider, [this](const auto&) { rebuild(); });
    rebuild();
}

QString FolderEditScreen::text(const QString& en, const QString& ru) const {
    return folder_views::choose(this, en, ru);
}

void FolderEditScreen::resizeEvent(QResizeEvent*) {
    page_->setGeometry(rect());
    // The open picker is an overlay child and is kept covering the whole page.
    if (picker_) picker_->setGeometry(rect());
}

void FolderEditScreen::rebuild() {
    // Old rows go first; on a disposed container the page keeps only the name field.
    folder_views::clearRows(column_, built_);
    if (container_.isDisposed()) return;
    // Done and the busy look follow state_.saving, which save sets before writing and clears
    // afterwards.
    saveButton_->setEnabled(state_.valid() && !state_.saving);
    page_->setBusy(state_.saving);
    QList<QWidget*> rows;
    rows << new SectionHeader(text(u"Included Chats"_s, u"Выбранные чаты"_s))
         << folder_views::keyed(new SectionCard(sideRows(FolderSide::include), 76), u"folder-include-card"_s)
         << new SectionNote(text(u"Choose chats and types of chats that will appear in this folder."_s,
                                 u"Выберите чаты или типы чатов, которые нужно показывать в этой папке."_s))
         << new SectionHeader(text(u"Excluded Chats"_s, u"Исключённые чаты"_s))
         << folder_views::keyed(new SectionCard(sideRows(FolderSide::exclude), 76), u"folder-exclude-card"_s)
         << new SectionNote(text(u"Choose chats and types of chats that will not appear in this folder."_s,
                                 u"Выберите чаты или типы чатов, которые не нужно показывать в этой папке."_s));
    // Only an existing folder offers Delete.
    if (!state_.creating())
        rows << new SectionCard({folder_views::accentRow(
                                    this, {}, text(u"Delete Folder"_s, u"Удалить папку"_s), u"folder-delete"_s,
                                    [this] { deleteFolder(); }, true)},
                                std::nullopt);
    folder_views::addRows(column_, built_, rows);
}

QList<QWidget*> FolderEditScreen::sideRows(FolderSide side) {
    const bool include = side == FolderSide::include;
    const QString prefix = u"folder-"_s + sideKey(side);
    const auto& l = tableOf(this);
    QList<QWidget*> rows;
    // The first row of each card opens the picker for that side.
    rows << folder_views::accentRow(this, u"add_circle_outline"_s,
                                    include ? text(u"Add Chats"_s, u"Добавить чаты"_s)
                                            : text(u"Remove Chats"_s, u"Добавить исключения"_s),
                                    prefix + u"-add"_s, [this, side] { pick(side); });
    // Wraps a removal so that a tap first asks for confirmation in removeKindOrChat, naming the
    // row by its label.
    const auto removal = [this, side](QString name, std::function<void()> remove) {
        return [this, side, name, remove] { removeKindOrChat(side, name, remove); };
    };
    if (include) {
        // Kinds are listed in folder_text's order, limited to those the state holds for this side.
        for (auto type : folder_text::allChatTypes()) {
            if (!state_.include.contains(type)) continue;
            const QString name = folder_text::chatTypeName(l, type);
            rows << folder_views::keyed(
                new PersonRowFrame({folder_views::kindAvatar(folder_text::kindLook(type)), name, nullptr,
                                    removal(name, [this, type] { state_.include.erase(type); })}),
                u"folder-include-type-"_s + chat_folders::key(type));
        }
    } else {
        for (auto exclusion : folder_text::allExclusions()) {
            if (!state_.exclude.contains(exclusion)) continue;
            const QString name = folder_text::exclusionName(l, exclusion);
            rows << folder_views::keyed(
                new PersonRowFrame({folder_views::kindAvatar(folder_text::kindLook(exclusion)), name, nullptr,
                                    removal(name, [this, exclusion] { state_.exclude.erase(exclusion); })}),
                u"folder-exclude-type-"_s + chat_folders::key(exclusion));
        }
    }
    // Chats that have not settled read as an empty list; the known ids go to chatRows, which
    // answers the ids to show and a count held back.
    const QList<ChatSummary> chats = container_.read(providers::chatsProvider).settled().value_or(QList<ChatSummary>{});
    QHash<QString, ChatSummary> byId;
    for (const auto& chat : chats) byId.insert(chat.id, chat);
    const QSet<QString> known(byId.keyBegin(), byId.keyEnd());
    const auto shown = state_.chatRows(side, known);
    for (const QString& id : shown.ids) {
        const ChatSummary& chat = byId[id];
        const QString title = chat_text::chatTitle(languageOf(this), chat);
        // Removing a chat takes every copy of its id out of that side's list.
        rows << folder_views::keyed(
            new PersonRowFrame(
                {new ChatAvatar(chat, 46, false), title, nullptr,
                 removal(title,
                         [this, side, id] {
                             (side == FolderSide::include ? state_.chats : state_.excluded).removeAll(id);
                         })}),
            prefix + u"-chat-"_s + id);
    }
    // With chats held back, a show-more row sets the side's expanded flag and rebuilds, so the
    // next chatRows call sees the flag.
    if (shown.more > 0)
        rows << folder_views::accentRow(
            this, u"expand_more"_s, l.folderShowMore(shown.more), prefix + u"-more"_s, [this, side] {
                (side == FolderSide::include ? state_.includeExpanded : state_.excludeExpanded) = true;
                rebuild();
            });
    return rows;
}

// The question names the side, and %1 is filled with the row's label before the coroutine starts.
void FolderEditScreen::removeKindOrChat(FolderSide side, QString name, std::function<void()> removal) {
    const QString detail = side == FolderSide::include
                               ? text(u"Are you sure you want to remove \"%1\" from always included chats?"_s,
                                      u"Убрать «%1» из списка чатов, которые должны показываться в папке?"_s)
                               : text(u"Are you sure you want to remove \"%1\" from always excluded chats?"_s,
                                      u"Убрать «%1» из списка чатов, которые не должны показываться в папке?"_s);
    // Nothing keeps this task; it holds the page through a QPointer and checks it after the await,
    // so a page closed during the question is not touched.
    [](QPointer<FolderEditScreen> self, QString detail, std::function<void()> removal) -> QCoro::Task<void> {
        // Every awaited task is held in a local first: a temporary in a co_await is destroyed twice by this compiler.
        dialogs::ConfirmOptions options{.confirmKey = u"folder-remove-confirm"_s, .detail = detail};
        auto asking = dialogs::confirm(self, self->text(u"Delete"_s, u"Удалить"_s),
                                       self->text(u"Remove exception"_s, u"Убрать исключение"_s), options);
        const bool yes = co_await asking;
        if (!yes || !self) co_return;
        // After the removal the state may refill the name; the field is set only when the text
        // differs, so the cursor is left alone otherwise.
        removal();
        self->state_.fillName(tableOf(self));
        if (self->name_->text() != self->state_.name()) self->name_->setText(self->state_.name());
        self->rebuild();
    }(this, detail.arg(name), std::move(removal));
}

void FolderEditScreen::pick(FolderSide side) {
    // Only one picker at a time; a second tap while one is open does nothing.
    if (picker_) return;
    const QStringList& ids = side == FolderSide::include ? state_.chats : state_.excluded;
    // The picker gets its own copy of this side's kind keys and chat ids, so nothing changes here
    // until it answers.
    picker_ = new FolderChatsScreen(
        container_, side, state_.kindKeys(side), ids,
        [self = QPointer<FolderEditScreen>(this), side](std::optional<FolderPick> pick) {
            if (!self) return;
            // deleteLater rather than delete, because this callback runs from inside the picker's
            // own done() or back().
            if (self->picker_) self->picker_->deleteLater();
            self->picker_ = nullptr;
            // Back from the picker gives none and leaves the state untouched.
            if (!pick) return;
            // When applyPick refuses, a notice names the side's 200-chat limit; the name and rows
            // are still refreshed after it.
            if (!self->state_.applyPick(side, *pick))
                folder_views::showNotice(self,
                                         side == FolderSide::include
                                             ? self->text(u"A folder can hold up to 200 chats."_s,
                                                          u"В папке может быть не больше 200 чатов."_s)
                                             : self->text(u"You can't exclude more than 200 chats from a folder."_s,
                                                          u"Из папки нельзя исключить больше 200 чатов."_s));
            self->state_.fillName(tableOf(self));
            if (self->name_->text() != self->state_.name()) self->name_->setText(self->state_.name());
            self->rebuild();
        },
        this);
    // Laid over the page at full size and raised above it; resizeEvent keeps it there.
    picker_->setGeometry(rect());
    picker_->show();
    picker_->raise();
}

void FolderEditScreen::back() {
    // While picking, back closes the picker with no answer instead of leaving the page.
    if (picker_) {
        picker_->back();
        return;
    }
    // With nothing changed, the page is left at once without asking.
    if (!state_.changed()) {
        close();
        return;
    }
    const bool creating = state_.creating();
    // An answer of true saves through done(), which may still keep the page; false leaves without
    // storing; a dismissed question stays on the page.
    [](QPointer<FolderEditScreen> self, QString title, QString body,
       QString apply) -> QCoro::Task<void> {
        auto asking = askLeave(self, title, body, apply);
        const auto answer = co_await asking;
        if (!answer || !self) co_return;
        if (*answer) self->done();
        else self->close();
    }(this,
                      creating ? text(u"Create Folder?"_s, u"Создание папки"_s)
                               : text(u"Apply Changes?"_s, u"Несохранённые изменения"_s),
                      creating ? text(u"You have not finished creating the folder yet. Create now?"_s,
                                      u"Вы не закончили создание папки. Создать?"_s)
                               : text(u"You have edited this folder. Apply changes?"_s,
                                      u"Вы изменили настройки папки. Применить изменения?"_s),
                      creating ? text(u"Create"_s, u"Создать"_s) : text(u"Apply"_s, u"Применить"_s));
}

void FolderEditScreen::done() {
    // A new folder past the stored limit is refused before any write, and the page stays.
    if (state_.creating() && !container_.read(providers::foldersProvider).canAddFolder()) {
        folder_views::showNotice(this,
                                 text(u"You can create up to 30 folders."_s, u"Можно создать не больше 30 папок."_s));
        return;
    }
    // Closes only when save answers true and the page still exists.
    [](QPointer<FolderEditScreen> self) -> QCoro::Task<void> {
        auto saving = self->save();
        const bool saved = co_await saving;
        if (saved && self) self->close();
    }(this);
}

QCoro::Task<bool> FolderEditScreen::save() {
    // Invalid input, or a save already running, answers false at once, so a second Done cannot
    // write twice.
    if (!state_.valid() || state_.saving) co_return false;
    QPointer<FolderEditScreen> self = this;
    // Shared with the built change and read only after the write has finished.
    auto refused = std::make_shared<bool>(false);
    const FolderChange change = state_.saveChange(container_.read(providers::foldersProvider).newFolderId(), refused);
    const auto changes = container_.notifier(providers::folderChangesProvider);
    // saving is set and the page rebuilt before writing, so Done is disabled and the page busy for
    // the whole write.
    state_.saving = true;
    rebuild();
    try {
        auto writing = changes->change(change);
        co_await writing;
    } catch (const ChatException& e) {
        if (self) {
            folder_views::showChatError(self, e);
            self->state_.saving = false;
            self->rebuild();
        }
        co_return false;
    } catch (...) {
        if (self) {
            self->state_.saving = false;
            self->rebuild();
        }
        throw;
    }
    // If the page went away during the write, the write still counts as done.
    if (!self) co_return true;
    state_.saving = false;
    rebuild();
    // The stored folders reached the limit meanwhile (a folder made on another device):
    // nothing was written, so the page stays with the user's folder.
    if (*refused) {
        folder_views::showNotice(this,
                                 text(u"You can create up to 30 folders."_s, u"Можно создать не больше 30 папок."_s));
        co_return false;
    }
    co_return true;
}

void FolderEditScreen::deleteFolder() {
    // A new folder has nothing stored to delete.
    if (state_.creating()) return;
    [](QPointer<FolderEditScreen> self) -> QCoro::Task<void> {
        auto asking = folder_views::confirmDelete(self);
        const bool yes = co_await asking;
        if (!yes || !self) co_return;
        try {
            auto writing =
                self->container_.notifier(providers::folderChangesProvider)->change(self->state_.deleteChange());
            co_await writing;
        } catch (const ChatException& e) {
            if (self) folder_views::showChatError(self, e);
            co_return;
        }
        // The page is left only once the delete has been written.
        if (self) self->close();
    }(this);
}

void FolderEditScreen::close() {
    // Leaving is up to the owner; this page does not hide or delete itself.
    if (onDone_) onDone_();
}
