/*
 * Shows the folders settings page and a page that orders the networks of the main list, both built
 * from the folder and chat providers. Each screen listens to both providers and, on any change,
 * drops its rows and builds them again through folder_views' scroll body, clearRows and addRows.
 * Every edit a row makes goes as a FolderChange to folders_screen::change, which writes it through
 * the folder changes notifier and reports a chat error if the write fails. The provider update
 * that follows is what redraws the page. Editing a folder and ordering the networks open as pages
 * laid over the screen.
 */
#include "features/folders/folders_screen.h"

#include "data/providers/folder_providers.h"
#include "features/folders/folder_chats_screen.h"
#include "features/folders/folder_edit_screen.h"
#include "features/folders/folder_text.h"
#include "features/folders/folder_views.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/badges.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"
#include "widgets/popup_menu.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Uses the table of the nearest localization scope. When the view has none, it uses an English
// table made once on first use, so a reference can always be returned.
const AppLocalizations& tableOf(const QWidget* view) {
    static const auto english = l10n::tableFor(AppLanguage::en);
    const LocalizationScope* scope = LocalizationScope::nearest(view);
    return scope ? scope->table() : *english;
}

// An icon in a square, drawn in the given colour role.
class Glyph final : public QWidget {
public:
    // size is the icon's side and box the widget's fixed square, both in units that ui_scale turns
    // into pixels. accent picks accentText over secondaryText.
    Glyph(QString icon, double size, double box, bool accent = false)
        : icon_(std::move(icon)), size_(size), accent_(accent) {
        setFixedSize(ui_scale::pxi(box), ui_scale::pxi(box));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = RavlenThemeContext::colors(this);
        QPainter p(this);
        const double s = ui_scale::px(size_);
        glyph_icons::paintMaterialIcon(p, icon_, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                                       accent_ ? c.accentText : c.secondaryText);
    }

private:
    QString icon_;
    double size_;
    bool accent_;
};

// The hint block: a large folder icon over the centred text.
class Hint final : public QWidget {
public:
    // The block is 150 high: the 80 icon box runs from 12 to 92, then up to three lines of text
    // start at 100.
    explicit Hint(QString text) : text_(std::move(text)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(ui_scale::pxi(150));
        auto* icon = new Glyph(u"folder_open"_s, 72, 80, true);
        icon->setParent(this);
        icon->setObjectName(u"folders-hint"_s);
        icon_ = icon;
    }

protected:
    // Recentres the icon horizontally on each resize; its top stays 12 down.
    void resizeEvent(QResizeEvent*) override { icon_->move((width() - icon_->width()) / 2, ui_scale::pxi(12)); }
    void paintEvent(QPaintEvent*) override {
        const auto& t = RavlenThemeContext::textStyles(this);
        const auto& c = RavlenThemeContext::colors(this);
        QPainter p(this);
        // The text runs 32 in from each side, wraps to the width less 64, is centred and is cut at
        // three lines.
        block_.set({.text = text_,
                    .font = text_layout::fontOf(t.sectionNote),
                    .width = width() - ui_scale::px(64),
                    .maxLines = 3,
                    .align = Qt::AlignHCenter});
        block_.draw(p, {ui_scale::px(32), ui_scale::px(100)}, c.secondaryText);
    }

private:
    QString text_;
    QWidget* icon_;
    TextBlock block_;
};

// Makes a pill-shaped button: the 14 corner radius is half the 28 height. The colours are baked
// into the style sheet from the context's theme when the button is made.
QPushButton* addButton(QWidget* context, const QString& label, const QString& key, std::function<void()> onTap) {
    const auto& c = RavlenThemeContext::colors(context);
    auto* button = new QPushButton(label);
    button->setObjectName(key);
    button->setFixedHeight(ui_scale::pxi(28));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: %3px; padding: 0 14px; }"_s
            .arg(c.accent.name(QColor::HexArgb), c.onAccent.name(QColor::HexArgb))
            .arg(ui_scale::pxi(14)));
    QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

}  // namespace

namespace folders_screen {

// The view is held by a QPointer because the write is awaited and the page may be gone when it
// ends; the error is shown only if it still exists. Only ChatException is caught here; any other
// failure is not handled in this coroutine.
QCoro::Task<void> change(QWidget* context, prov::Container& container, FolderChange change) {
    QPointer<QWidget> view = context;
    try {
        auto writing = container.notifier(providers::folderChangesProvider)->change(std::move(change));
        co_await writing;
    } catch (const ChatException& e) {
        if (view) folder_views::showChatError(view, e);
    }
}

}  // namespace folders_screen

// The scroll body is made first so it can be handed to the scaffold. The two listeners rebuild the
// rows whenever folders or chats change, and the first rebuild fills the page at once.
FoldersScreen::FoldersScreen(prov::Container& container, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(u"folders"_s);
    QWidget* body = folder_views::scrollBody(this, &content_, &column_);
    body->setObjectName(u"folders-list"_s);
    scaffold_ =
        new GroupedScaffold({text(u"Folders"_s, u"Папки с чатами"_s), body, {}, false, false, std::move(onBack)}, this);
    folders_ = container_.listen(providers::foldersProvider, [this](const auto&) { rebuild(); });
    chats_ = container_.listen(providers::chatsProvider, [this](const auto&) { rebuild(); });
    rebuild();
}

QString FoldersScreen::text(const QString& en, const QString& ru) const {
    return folder_views::choose(this, en, ru);
}

// An open page covers the whole screen, just like the scaffold beneath it.
void FoldersScreen::resizeEvent(QResizeEvent*) {
    scaffold_->setGeometry(rect());
    if (page_) page_->setGeometry(rect());
}

// The returned task is dropped; the page refreshes through the folders listener once the change
// lands.
void FoldersScreen::change(FolderChange change) {
    folders_screen::change(this, container_, std::move(change));
}

// Only one page is open at a time. The previous page is deleted later, and the new one is sized to
// the screen and raised over the scaffold.
void FoldersScreen::openPage(QWidget* page) {
    if (page_) page_->deleteLater();
    page_ = page;
    page->setGeometry(rect());
    page->show();
    page->raise();
}

// With no folder, no id is passed; this is how Create New Folder opens the editor. Back deletes
// the page through a weak pointer, so a back after the screen is gone does nothing.
void FoldersScreen::edit(std::optional<ChatFolder> folder) {
    std::optional<QString> id;
    if (folder) id = folder->id;
    openPage(new FolderEditScreen(
        container_, id,
        [self = QPointer<FoldersScreen>(this)] {
            if (self && self->page_) self->page_->deleteLater();
        },
        this));
}

void FoldersScreen::openSectionsOrder() {
    openPage(new MainSectionsOrderScreen(
        container_,
        [self = QPointer<FoldersScreen>(this)] {
            if (self && self->page_) self->page_->deleteLater();
        },
        this));
}

// The coroutine gets the screen pointer and the id as parameters, not as captures. Parameters are
// copied into the coroutine frame, while the captures of this temporary lambda would be gone after
// the first suspension. After the dialog nothing happens if the answer is no or the screen was
// destroyed meanwhile.
void FoldersScreen::deleteFolder(ChatFolder folder) {
    [](QPointer<FoldersScreen> self, QString id) -> QCoro::Task<void> {
        auto asking = folder_views::confirmDelete(self);
        const bool yes = co_await asking;
        if (!yes || !self) co_return;
        self->change([id](const ChatFolders& f) { return f.without(id); });
    }(this, folder.id);
}

// from and to index the ReorderColumn built by the last rebuild, which placed the folders in the
// order of folders.folders. Every folders change rebuilds it, so the indices refer to the list
// read here.
void FoldersScreen::drop(int from, int to) {
    const QStringList ids =
        folder_rules::moved(folder_rules::folderIds(container_.read(providers::foldersProvider)), from, to);
    change([ids](const ChatFolders& f) { return f.reordered(ids); });
}

// Old rows are dropped before the disposed check, so a disposed container leaves the page empty
// rather than stale.
void FoldersScreen::rebuild() {
    folder_views::clearRows(column_, built_);
    if (container_.isDisposed()) return;
    const auto& l = tableOf(this);
    const ChatFolders folders = container_.read(providers::foldersProvider);
    const folder_rules::Networks networks{container_.read(providers::hasTelegramChatsProvider),
                                          container_.read(providers::hasWhatsAppChatsProvider),
                                          container_.read(providers::hasInstagramChatsProvider)};
    QList<QWidget*> rows;
    rows << new Hint(text(u"Create folders for different groups of chats and quickly switch between them."_s,
                          u"Вы можете создать папки с нужными чатами и переключаться между ними."_s));

    // No agent account is known to this client yet, so its folder is not recommended.
    const auto presets = folder_rules::recommended(folders, false, networks);
    // The recommended header and card appear only when there is a preset to offer. Each Add button
    // adds its own preset folder.
    if (!presets.isEmpty()) {
        rows << new SectionHeader(text(u"Recommended Folders"_s, u"Рекомендованные папки"_s));
        QList<QWidget*> cards;
        for (auto preset : presets) {
            const QString id = chat_folders::presetId(preset);
            auto* add = addButton(this, text(u"Add"_s, u"Добавить"_s), u"folder-recommend-add-"_s + id,
                                  [this, preset] { change(folder_rules::addPreset(preset)); });
            cards << folder_views::keyed(
                new InfoRow({.title = folder_text::folderName(l, chat_folders::presetFolder(preset)),
                             .subtitle = folder_text::presetInfo(l, preset),
                             .trailing = add}),
                u"folder-recommend-"_s + id);
        }
        rows << new SectionCard(cards, 21);
    }

    rows << new SectionHeader(text(u"Folders"_s, u"Папки с чатами"_s));
    QList<QWidget*> card;
    card << folder_views::keyed(new SettingsRowFrame({.title = text(u"All Chats"_s, u"Все чаты"_s),
                                                      .subtitle = folder_rules::mainListSummary(l, folders, networks),
                                                      .leading = new Glyph(u"chat_bubble_outline"_s, 24, 28)}),
                                u"folders-main"_s);
    // A grip and a more-button are made for each folder. Agent folders get neither the Edit item
    // nor a row tap, only Delete.
    if (!folders.folders.isEmpty()) {
        QList<QWidget*> folderRows;
        QList<QWidget*> grips;
        for (const ChatFolder& folder : folders.folders) {
            const bool agent = chat_folders::isAgentFolder(folder);
            auto* grip = new Glyph(u"drag_indicator"_s, 24, 28);
            grip->setObjectName(u"folder-grip-"_s + folder.id);
            grip->setAccessibleName(text(u"Reorder"_s, u"Изменить порядок"_s));
            auto* more = new FixedToolButton;
            more->setObjectName(u"folder-more-"_s + folder.id);
            more->setAutoRaise(true);
            more->setToolTip(text(u"More"_s, u"Ещё"_s));
            more->setStyleSheet(
                u"QToolButton { border: none; background: transparent; } QToolButton::menu-indicator { image: none; }"_s);
            more->setIcon(
                glyph_icons::materialIcon(u"more_vert"_s, 24, RavlenThemeContext::colors(this).secondaryText));
            more->setIconSize(QSize(ui_scale::pxi(24), ui_scale::pxi(24)));
            more->setFixedSize(ui_scale::pxi(40), ui_scale::pxi(40));
            auto* menu = new PopupMenu(more);
            if (!agent)
                menu->addItem(u"edit_outlined"_s, text(u"Edit folder"_s, u"Настроить папку"_s),
                              [this, folder] { edit(folder); }, {.key = u"folder-edit-"_s + folder.id});
            menu->addItem(u"delete_outline"_s, text(u"Delete"_s, u"Удалить папку"_s),
                          [this, folder] { deleteFolder(folder); },
                          {.key = u"folder-delete-"_s + folder.id, .danger = true});
            // The menu opens just under the button, aligned to its left edge.
            connect(more, &QToolButton::clicked, menu,
                    [menu, more] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
            // Left empty for agent folders, so those rows have no tap action.
            std::function<void()> onTap;
            if (!agent) onTap = [this, folder] { edit(folder); };
            auto* row = new SettingsRowFrame({.title = folder_text::folderName(l, folder),
                                              .subtitle = folder_text::folderSummary(l, folder),
                                              .leading = grip,
                                              .trailing = more,
                                              .trailingGap = 6,
                                              .onTap = onTap});
            row->setObjectName(u"folder-"_s + folder.id);
            folderRows << row;
            grips << grip;
        }
        // grips is filled in the same order as folderRows, so the index given to addGrip is the
        // row's index both in the column and in folders.folders.
        auto* reorder = new ReorderColumn(folderRows, [this](int from, int to) { drop(from, to); });
        reorder->setObjectName(u"folders-reorder"_s);
        for (int i = 0; i < grips.size(); ++i) reorder->addGrip(i, grips[i]);
        card << reorder;
    }
    // The create row appears only while canAddFolder allows another folder.
    if (folders.canAddFolder())
        card << folder_views::accentRow(this, u"create_new_folder"_s,
                                        text(u"Create New Folder"_s, u"Создать новую папку"_s), u"folders-create"_s,
                                        [this] { edit(std::nullopt); });
    rows << new SectionCard(card, 74);

    rows << new SectionGap;
    // Builds a keyed switch row. A toggle is turned into a ChatFolders::Changes by `changes` and
    // sent as a copyWith change. The switch starts at `value` as read in this rebuild.
    const auto flag = [this](const char* key, bool value, std::function<ChatFolders::Changes(bool)> changes,
                             QString title) {
        return folder_views::keyed(new SwitchRow(title, std::nullopt, value,
                                                 [this, changes](bool on) {
                                                     const auto c = changes(on);
                                                     change([c](const ChatFolders& f) { return f.copyWith(c); });
                                                 }),
                                   QString::fromLatin1(key));
    };
    // The Telegram switch is always shown. The WhatsApp and Instagram switches appear only when
    // the matching networks flag is set.
    rows << new SectionCard(
                {flag(
                    "folders-show-telegram", folders.showTelegramOnMain,
                    [](bool on) { return ChatFolders::Changes{.showTelegramOnMain = on}; },
                    text(u"Show Telegram chats on the main tab"_s, u"Показывать чаты Telegram на главной"_s))},
                std::nullopt)
         << new SectionNote(text(u"Telegram chats appear in «All», not only in the Telegram folder."_s,
                                 u"Чаты из Telegram видны во вкладке «Все», а не только в папке «Telegram»."_s));
    if (networks.whatsapp)
        rows << new SectionCard(
                    {flag(
                        "folders-show-whatsapp", folders.showWhatsAppOnMain,
                        [](bool on) { return ChatFolders::Changes{.showWhatsAppOnMain = on}; },
                        text(u"Show WhatsApp chats on the main tab"_s, u"Показывать чаты WhatsApp на главной"_s))},
                    std::nullopt)
             << new SectionNote(text(u"WhatsApp chats appear in «All», not only in the WhatsApp folder."_s,
                                     u"Чаты из WhatsApp видны во вкладке «Все», а не только в папке «WhatsApp»."_s));
    if (networks.instagram)
        rows << new SectionCard(
                    {flag(
                        "folders-show-instagram", folders.showInstagramOnMain,
                        [](bool on) { return ChatFolders::Changes{.showInstagramOnMain = on}; },
                        text(u"Show Instagram chats on the main tab"_s, u"Показывать чаты Instagram на главной"_s))},
                    std::nullopt)
             << new SectionNote(text(u"Instagram chats appear in «All», not only in the Instagram folder."_s,
                                     u"Чаты из Instagram видны во вкладке «Все», а не только в папке «Instagram»."_s));
    // Dividing «All» by network is offered only when networks.any() holds. The order row appears
    // only while dividing is on, so flipping the switch rebuilds the card with or without it.
    if (networks.any()) {
        QList<QWidget*> divide{flag(
            "folders-divide-main", folders.divideMainByNetwork,
            [](bool on) { return ChatFolders::Changes{.divideMainByNetwork = on}; },
            text(u"Divide «All» by network"_s, u"Разделять «Все» по сетям"_s))};
        if (folders.divideMainByNetwork)
            divide << folder_views::keyed(
                new SettingsRowFrame({.title = text(u"Order of networks"_s, u"Порядок сетей"_s),
                                      .trailing = new Glyph(u"chevron_right"_s, 24, 24),
                                      .trailingGap = 14,
                                      .onTap = [this] { openSectionsOrder(); }}),
                u"folders-sections-order"_s);
        rows
            << new SectionCard(divide, 21)
            << new SectionNote(text(
                   u"Chats in «All» go in groups by network: Nolm, Telegram, WhatsApp, Instagram. A tap on a group's name folds it; a folded group shows how many of its chats have new messages."_s,
                   u"Чаты во вкладке «Все» идут блоками по сетям: Nolm, Telegram, WhatsApp, Instagram. Блок сворачивается нажатием на его название; на свёрнутом блоке виден счётчик чатов с новыми сообщениями."_s));
    }
    folder_views::addRows(column_, built_, rows);
}

// Laid out like FoldersScreen, but the column's top margin becomes 12 instead of the 0 set by
// scrollBody, and it keeps the 16 at the bottom.
MainSectionsOrderScreen::MainSectionsOrderScreen(prov::Container& container, std::function<void()> onBack,
                                                 QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(u"sections-order"_s);
    QWidget* body = folder_views::scrollBody(this, &content_, &column_);
    column_->setContentsMargins(0, ui_scale::pxi(12), 0, ui_scale::pxi(16));
    scaffold_ = new GroupedScaffold({folder_views::choose(this, u"Order of networks"_s, u"Порядок сетей"_s),
                                     body,
                                     {},
                                     false,
                                     false,
                                     std::move(onBack)},
                                    this);
    folders_ = container_.listen(providers::foldersProvider, [this](const auto&) { rebuild(); });
    chats_ = container_.listen(providers::chatsProvider, [this](const auto&) { rebuild(); });
    rebuild();
}

// Only the scaffold needs sizing; this screen opens no pages of its own.
void MainSectionsOrderScreen::resizeEvent(QResizeEvent*) {
    scaffold_->setGeometry(rect());
}

// shownIds_ holds the section ids in the order of the rows on screen, so the moved list is the new
// order as the user arranged it.
void MainSectionsOrderScreen::drop(int from, int to) {
    folders_screen::change(this, container_, folder_rules::sectionsOrder(folder_rules::moved(shownIds_, from, to)));
}

void MainSectionsOrderScreen::rebuild() {
    folder_views::clearRows(column_, built_);
    if (container_.isDisposed()) return;
    // If the chats have not settled yet, an empty list is used.
    const auto chats = container_.read(providers::chatsProvider).settled().value_or(QList<ChatSummary>{});
    const auto sections = folder_rules::orderableSections(chats, container_.read(providers::foldersProvider));
    // shownIds_ is refilled in row order on every rebuild, which keeps drop's indices pointing at
    // the sections shown.
    shownIds_.clear();
    QList<QWidget*> rows;
    QList<QWidget*> grips;
    for (const MainSection& section : sections) {
        shownIds_ << section.id;
        auto* grip = new Glyph(u"drag_indicator"_s, 24, 28);
        grip->setObjectName(u"section-grip-"_s + section.id);
        grip->setAccessibleName(folder_views::choose(this, u"Reorder"_s, u"Изменить порядок"_s));
        // Sections of ChatNetwork::ravlen get no trailing view; every other section shows a
        // TelegramBadge for its network.
        QWidget* badge = section.network == ChatNetwork::ravlen ? nullptr : new TelegramBadge(section.network, 20);
        auto* row =
            new SettingsRowFrame({.title = section.title, .leading = grip, .trailing = badge, .trailingGap = 16});
        row->setObjectName(u"section-row-"_s + section.id);
        rows << row;
        grips << grip;
    }
    auto* reorder = new ReorderColumn(rows, [this](int from, int to) { drop(from, to); });
    reorder->setObjectName(u"sections-reorder"_s);
    for (int i = 0; i < grips.size(); ++i) reorder->addGrip(i, grips[i]);
    folder_views::addRows(
        column_, built_,
        {new SectionCard({reorder}, std::nullopt),
         new SectionNote(folder_views::choose(
             this, u"Drag the networks into the order you want: this is how their groups go in «All»."_s,
             u"Перетащите сети в нужном порядке: так их блоки идут во вкладке «Все»."_s))});
}
