/*
 * The archive page and its two side views. ArchiveScreen listens to the chats, folders and
 * settings providers, and each change runs rebuild(). rebuild() computes the shown chats through
 * archive_rules, prunes the selection, may schedule a self-close, switches between the title bar
 * and the selection bar, and hands rows to the canvas. Row taps, swipes, bar actions and pin drags
 * go to ChatActions, with this page as the ActionHost that shows snacks, confirmations and mute
 * choices. ArchiveSettingsScreen is laid over the page as page_ and writes the two keep-archived
 * options. showArchiveHelp builds a sheet whose explanation follows the current option.
 */
#include "features/chat_list/archive_screen.h"

#include "data/providers/folder_providers.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "data/strings/error_text.h"
#include "features/chat_list/action_dialogs.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/avatar_painters.h"
#include "widgets/container_scope.h"
#include "widgets/dialogs.h"
#include "widgets/glyph_icons.h"
#include "widgets/interface_scale.h"
#include "widgets/sections.h"
#include "widgets/settings_rows.h"
#include "widgets/text_layout.h"
#include "widgets/popup_menu.h"
#include "widgets/scroll_bars.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using chat_selection::Action;
using ui_scale::px;
using ui_scale::pxi;

namespace {

// Block name shared by the pinned rows, so a drag reorders only within them.
const QString pinsBlock = u"pins"_s;

// With no LocalizationScope above the widget, the text is English.
bool russianAt(const QWidget* view) {
    return LocalizationScope::nearest(view) && l10n::of(view).isRussian();
}

QString pick(const QWidget* view, const QString& en, const QString& ru) {
    return russianAt(view) ? ru : en;
}

}  // namespace

// ---- The bar -------------------------------------------------------------------------

ArchiveBar::ArchiveBar(QWidget* parent)
    : QWidget(parent), back_(list_header::iconButton(this, u"archive-back"_s, {})),
      more_(list_header::iconButton(this, u"archive-more"_s, {})) {
    setObjectName(u"archive-bar"_s);
    restyle();
}

void ArchiveBar::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    update();
}

// Runs at construction and again on language or style change, so icons, tooltips and icon sizes
// follow the theme, language and scale.
void ArchiveBar::restyle() {
    const auto& c = RavlenThemeContext::colors(this);
    back_->setIcon(glyph_icons::materialIcon(u"arrow_back"_s, 24, c.headerIcon));
    more_->setIcon(glyph_icons::materialIcon(u"more_vert"_s, 24, c.headerIcon));
    back_->setToolTip(pick(this, u"Back"_s, u"Назад"_s));
    more_->setToolTip(pick(this, u"More"_s, u"Ещё"_s));
    for (auto* b : {back_, more_}) b->setIconSize(QSize(pxi(24), pxi(24)));
}

void ArchiveBar::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(e);
}

void ArchiveBar::resizeEvent(QResizeEvent*) {
    // The more button has padding 8 around its 24 icon and a gap of 5 after it.
    const int side = pxi(40);
    const int top = (height() - side) / 2;
    back_->setGeometry(pxi(6), top, side, side);
    // The more button's right edge sits 5 scaled pixels from the bar's right edge; with a 400-wide
    // bar at scale 1 it spans x 355 to 395.
    more_->setGeometry(width() - pxi(5) - side, top, side, side);
}

void ArchiveBar::paintEvent(QPaintEvent*) {
    const auto& c = RavlenThemeContext::colors(this);
    const auto& t = RavlenThemeContext::textStyles(this);
    QPainter p(this);
    p.fillRect(rect(), c.background);
    // The title starts at x 58, past the back button at 6 to 46, and is limited to the width minus
    // 110, which leaves room on the right for the more button.
    TextBlock title({.text = title_, .font = text_layout::fontOf(t.headerTitle), .width = width() - px(110)});
    title.draw(p, {px(58), (height() - title.size().height()) / 2}, c.headerText);
    p.fillRect(QRectF(0, height() - 1, width(), 1), c.divider);
}

// ---- The page ------------------------------------------------------------------------

ArchiveScreen::ArchiveScreen(prov::Container& container, std::optional<QString> folderId, QWidget* parent)
    : QWidget(parent), container_(container), folderId_(std::move(folderId)), bar_(new ArchiveBar(this)),
      selectionBar_(new SelectionBar(this)), canvas_(new ChatListCanvas(this)), notice_(new ListNotice(this)) {
    setObjectName(u"archive-screen"_s);
    canvas_->setObjectName(u"archive-list"_s);
    // Lets descendants find the container by walking up from this widget.
    ContainerScope::attach(this, &container_);
    selectionBar_->hide();

    // ChatActions calls back into this page through ActionHost, and reads the latest folders
    // through currentFolders.
    actions_ = ChatActions::over(container_, static_cast<ActionHost&>(*this));
    actions_->currentFolders = [this] { return folders_ ? *folders_ : ChatFolders{}; };

    const auto takeChats = [this](const prov::AsyncValue<QList<ChatSummary>>& v) {
        // While the list loads or after an error the archive shows nothing.
        chats_ = v.hasData() && v.current() ? std::make_shared<const QList<ChatSummary>>(*v.current()) : nullptr;
    };
    // Reads the current value before listening, so the first rebuild at the end of the constructor
    // already has chats.
    takeChats(container_.read(providers::chatsProvider));
    listenings_.push_back(container_.listen(providers::chatsProvider, [this, takeChats](const auto& v) {
        takeChats(v);
        rebuild();
    }));
    folders_ = std::make_shared<const ChatFolders>(container_.read(providers::foldersProvider));
    listenings_.push_back(container_.listen(providers::foldersProvider, [this](const ChatFolders& f) {
        folders_ = std::make_shared<const ChatFolders>(f);
        rebuild();
    }));
    // Only a change of chatSwipe rebuilds the page; other settings changes are ignored here.
    chatSwipe_ = container_.read(app_settings::settingsProvider).chatSwipe;
    listenings_.push_back(container_.listen(app_settings::settingsProvider, [this](const AppSettings& s) {
        if (s.chatSwipe == chatSwipe_) return;
        chatSwipe_ = s.chatSwipe;
        rebuild();
    }));

    connect(bar_->back(), &QToolButton::clicked, this, [this] { back(); });
    connect(bar_->more(), &QToolButton::clicked, this, [this] { showMoreMenu(); });
    selectionBar_->onClose = [this] { endSelection(); };
    selectionBar_->onAction = [this](Action a) { act(a); };
    canvas_->onActivate = [this](const ListRow& r) { activate(r); };
    // A secondary click toggles the row's selection.
    canvas_->onSecondary = [this](const ListRow& r, QPoint) {
        if (r.chat) toggleSelected(r.chat->id);
    };
    // The hovered chat is stored in the selection state and cleared when the pointer leaves all
    // rows.
    canvas_->onHover = [this](const ChatSummary* c) {
        selection_.hoveredChat = c ? std::optional<QString>(c->id) : std::nullopt;
    };
    canvas_->onSwiped = [this](const ListRow& r) { swiped(r); };
    canvas_->onReorder = [this](const QString&, int from, int to) { reorderPins(from, to); };
    rebuild();
}

ArchiveScreen::~ArchiveScreen() {
    // Set first so that a rebuild, or an already queued close request, does nothing once
    // destruction has begun.
    disposed_ = true;
    listenings_.clear();
}

UiLanguage ArchiveScreen::language() const {
    return russianAt(this) ? UiLanguage::russian : UiLanguage::english;
}

QList<ChatSummary> ArchiveScreen::allChats() const {
    return chats_ ? *chats_ : QList<ChatSummary>{};
}

// The single refresh path for data, language, selection and pin-order changes. It does nothing
// once the page is being destroyed.
void ArchiveScreen::rebuild() {
    if (disposed_) return;
    // A folder id whose folder no longer exists gives nullopt, which the rules treat as the All
    // tab.
    folder_ = folderId_ && folders_ ? folders_->folder(*folderId_) : std::nullopt;
    shown_ = archive_rules::shownChats(chats_, folder_, selection_.leavingIds, pinOrder_);
    // Selected ids whose chat is gone are dropped. While chats are loading or failed (chats_
    // null), the selection is kept as is.
    if (chats_) {
        QStringList gone;
        QSet<QString> ids;
        for (const auto& c : *chats_) ids.insert(c.id);
        for (const auto& id : selection_.selectedIds())
            if (!ids.contains(id)) gone << id;
        selection_.drop(gone);
    }
    // Fires on the one build that goes from some rows to none; the signal waits for a later turn
    // and is skipped if the page is being destroyed.
    if (archive_rules::closesNow(closing_, !shown_.isEmpty())) {
        // After this frame, and only while the page still stands.
        QTimer::singleShot(0, this, [this] {
            if (!disposed_) Q_EMIT closeRequested();
        });
    }

    const bool russian = language() == UiLanguage::russian;
    // The title depends on whether the theme has a desktop look.
    bar_->setTitle(list_rows::archiveName(russian, RavlenThemeContext::theme(this).desktopLook.has_value()));
    const ChatListPlace place = ChatListPlace::archivePlace();
    // Counts and buttons are computed only while selecting; the selection bar replaces the title
    // bar in that mode.
    if (selection_.selecting()) {
        const auto facts = chat_selection::factsOf(selection_.chosenOf(allChats()), place, shown_.length(),
                                                   folders_ ? *folders_ : ChatFolders{});
        selectionBar_->setChoice(facts.count, chat_selection::barButtons(facts, false),
                                 chat_selection::moreItems(facts, false), russian);
    }
    selectionBar_->setVisible(selection_.selecting());
    bar_->setVisible(!selection_.selecting());

    QList<ListRow> rows;
    // Pins can be dragged only in selection mode and only when there are at least two of them.
    const bool drag = selection_.selecting() && shown_.pinned.size() >= 2;
    const auto chatRow = [&](const ChatSummary& c, bool pinned) {
        ListRow r;
        r.key = c.id;
        r.height = chat_tile::rowHeight;
        r.chat = &c;
        r.options.pinned = pinned;
        r.options.selected = selection_.isSelected(c.id);
        // Rows have no swipe while selecting.
        r.swipe =
            selection_.selecting() ? chat_selection::RowSwipe::none : chat_selection::rowSwipe(chatSwipe_, place, c);
        return r;
    };
    for (int i = 0; i < shown_.pinned.size(); ++i) {
        ListRow r = chatRow(shown_.pinnedAt(i), true);
        r.block = pinsBlock;
        r.blockIndex = i;
        r.options.reordering = drag;
        rows << r;
    }
    for (int i = 0; i < shown_.others.size(); ++i) rows << chatRow(shown_.otherAt(i), false);
    // Rows point at summaries by raw pointer; the shared list is passed along so the canvas can
    // keep it alive with them.
    std::vector<std::shared_ptr<const void>> keep;
    if (chats_) keep.push_back(chats_);
    // A provided clock is preferred, so tests can fix the time; otherwise the system time is used.
    const auto clock = container_.read(providers::clockProvider);
    canvas_->setRows(std::move(rows), std::move(keep), clock ? clock() : QDateTime::currentDateTime(), language());
    layOut();
}

// The title bar and the selection bar share the top strip of 54 scaled pixels, and only one of
// them is visible. The list fills the rest, and an open settings page covers everything.
void ArchiveScreen::layOut() {
    const int barH = int(std::ceil(px(54)));
    bar_->setGeometry(0, 0, width(), barH);
    selectionBar_->setGeometry(0, 0, width(), barH);
    canvas_->setGeometry(0, barH, width(), std::max(0, height() - barH));
    notice_->placeIn(rect());
    if (page_) page_->setGeometry(rect());
}

void ArchiveScreen::resizeEvent(QResizeEvent*) {
    layOut();
}

void ArchiveScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), RavlenThemeContext::colors(this).background);
}

void ArchiveScreen::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(e);
}

// Tried in order: close the settings page (true), end the selection (false), or ask to close the
// archive (true).
bool ArchiveScreen::back() {
    if (page_) {
        page_->deleteLater();
        page_->hide();
        return true;
    }
    if (selection_.selecting()) {
        endSelection();
        return false;
    }
    Q_EMIT closeRequested();
    return true;
}

void ArchiveScreen::open(const ChatSummary& chat) {
    Q_EMIT chatOpened(chat.id, chat_text::chatTitle(language(), chat));
}

void ArchiveScreen::toggleSelected(const QString& chatId) {
    selection_.toggle(chatId);
    rebuild();
}

void ArchiveScreen::endSelection() {
    if (selection_.end()) rebuild();
}

void ArchiveScreen::activate(const ListRow& row) {
    if (!row.chat) return;
    // In selection mode a tap toggles the row instead of opening the chat.
    if (selection_.selecting()) return toggleSelected(row.chat->id);
    open(*row.chat);
}

// ChatActions handles the swipe if it can. Otherwise an archive or unarchive swipe hides the row
// at once through leavingIds, then writes the change in the background.
void ArchiveScreen::swiped(const ListRow& row) {
    using chat_selection::RowSwipe;
    if (!row.chat) return;
    const ChatSummary chat = *row.chat;
    if (actions_->startSwipe(row.swipe, chat, {ChatListPlace::archivePlace(), int(shown_.pinned.size()), {}})) return;
    if (row.swipe == RowSwipe::archive || row.swipe == RowSwipe::unarchive) {
        selection_.leavingIds.insert(chat.id);
        rebuild();
        async::detach(archiveSwiped({chat}, row.swipe == RowSwipe::archive));
    }
}

QCoro::Task<void> ArchiveScreen::archiveSwiped(QList<ChatSummary> chats, bool archive) {
    // The write can outlive the page; self is checked before touching selection_ afterwards.
    QPointer<ArchiveScreen> self(this);
    const bool ok = co_await actions_->setArchived(chats, archive);
    // A failed change brings the row back.
    if (!ok && self) {
        for (const auto& c : chats) selection_.leavingIds.remove(c.id);
        rebuild();
    }
}

// Each action runs on the chosen chats from the current list, detached from the page; folder and
// main-list actions are ignored here.
void ArchiveScreen::act(Action a) {
    const QList<ChatSummary> chosen = selection_.chosenOf(allChats());
    const ChatListPlace place = ChatListPlace::archivePlace();
    switch (a) {
    case Action::pin:
    case Action::unpin: async::detach(actions_->pinChats(chosen, {place, int(shown_.pinned.size()), {}})); break;
    case Action::mute:
    case Action::unmute: async::detach(actions_->muteChats(chosen)); break;
    case Action::archive:
    case Action::unarchive: async::detach(actions_->archiveChats(chosen, place)); break;
    case Action::del: async::detach(actions_->deleteChats(chosen)); break;
    case Action::read: async::detach(actions_->readChats(chosen)); break;
    case Action::unread: async::detach(actions_->unreadChats(chosen)); break;
    case Action::clear: async::detach(actions_->clearChats(chosen)); break;
    case Action::addToFolder:
    case Action::removeFromFolder:
    case Action::showOnMain:
    case Action::removeFromMain: break;  // the archive's bar offers none of these
    }
}

// Example: pinned [a, b, c] with from 0 and to 2 gives [b, c, a]. The new order is shown at once
// through pinOrder_, and out-of-range indexes do nothing.
void ArchiveScreen::reorderPins(int from, int to) {
    QStringList ids = shown_.pinnedIds();
    if (from < 0 || from >= ids.size() || to < 0 || to >= ids.size()) return;
    ids.move(from, to);
    pinOrder_ = ids;
    rebuild();
    async::detach(writePinOrder(ids));
}

QCoro::Task<void> ArchiveScreen::writePinOrder(QStringList ids) {
    QPointer<ArchiveScreen> self(this);
    const auto service = container_.read(providers::chatServiceProvider);
    // The order shows at once and holds until the write ends; a newer drag keeps its own.
    const auto settle = [self, ids] {
        // Clears the pending order only if no newer drag replaced it, so the provider's order
        // takes over.
        if (self && self->pinOrder_ == ids) {
            self->pinOrder_.reset();
            self->rebuild();
        }
    };
    try {
        auto writing = service->reorderPinned(ids);
        co_await writing;
    } catch (const ChatException& e) {
        if (self) {
            const QString text = error_text::chatErrorText(self->language(), e.error(), e.retryAfter());
            self->snack(text, u"chat-error"_s, QString(), nullptr);
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

void ArchiveScreen::showMoreMenu() {
    // Built anew on each tap and deleted when it closes.
    auto* menu = new PopupMenu(this);
    menu->setObjectName(u"archive-more-menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& entry : archive_rules::moreEntries(language() == UiLanguage::russian)) {
        QAction* item = menu->addItem(entry.icon, entry.text, {}, {.key = entry.key});
        connect(item, &QAction::triggered, this, [this, e = entry.entry] { onMore(e); });
    }
    // Opens below the more button, starting 196 scaled pixels left of its right edge.
    menu->popup(bar_->more()->mapToGlobal(QPoint(bar_->more()->width() - pxi(196), bar_->more()->height())));
}

void ArchiveScreen::onMore(archive_rules::ArchiveMore entry) {
    if (entry == archive_rules::ArchiveMore::settings) openSettings();
    else showHelp();
}

void ArchiveScreen::openSettings() {
    // Any page already open is replaced.
    if (page_) page_->deleteLater();
    QPointer<ArchiveScreen> self(this);
    // The back callback closes only the page open at that time, and checks that this screen and
    // its page still exist.
    auto* page = new ArchiveSettingsScreen(
        container_,
        [self] {
            if (self && self->page_) {
                self->page_->hide();
                self->page_->deleteLater();
            }
        },
        this);
    page_ = page;
    page->setGeometry(rect());
    page->show();
    page->raise();
}

void ArchiveScreen::showHelp() {
    QPointer<ArchiveScreen> self(this);
    // The sheet's Change button opens the settings page over this screen if it still exists.
    help_ = archive_screen::showArchiveHelp(this, container_, [self] {
        if (self) self->openSettings();
    });
}

void ArchiveScreen::snack(const QString& text, const QString& key, const QString& actionLabel,
                          std::function<void()> action) {
    // The mute bulletin stays for 1.5 s, the archived toast for 5 s, and all other snacks for 4 s.
    const int ms = key == u"mute-bulletin"_s ? 1500 : key == u"archived-toast"_s ? 5000 : 4000;
    notice_->show(text, key, ms, actionLabel, std::move(action));
    notice_->raise();
}

QCoro::Task<void> ArchiveScreen::sayLimit(QString text) {
    return action_dialogs::sayLimit(this, std::move(text));
}

QCoro::Task<bool> ArchiveScreen::confirm(QString action, QString question, QString confirmKey, bool destructive) {
    // Made before the wait: this compiler destroys a temporary inside an awaited call twice.
    const dialogs::ConfirmOptions options{.confirmKey = confirmKey, .destructive = destructive, .detail = std::nullopt};
    QCoro::Task<bool> asking = dialogs::confirm(this, std::move(action), std::move(question), options);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<MuteChoice>> ArchiveScreen::askMute() {
    return action_dialogs::askMute(this, language() == UiLanguage::russian);
}

// ---- The settings page ---------------------------------------------------------------

ArchiveSettingsScreen::ArchiveSettingsScreen(prov::Container& container, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), container_(container) {
    // The content column sits in a scroll area inside a GroupedScaffold that carries the title and
    // the back action; a ListNotice shows write errors.
    setObjectName(u"archive-settings-page"_s);
    auto* scroll = new QScrollArea;
    scroll_bars::style(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    content_ = new QWidget;
    new QVBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    content_->layout()->setSpacing(0);
    scroll->setWidget(content_);
    scaffold_ = new GroupedScaffold(
        {pick(parent, u"Archive Settings"_s, u"Настройки архива"_s), scroll, {}, false, false, std::move(onBack)},
        this);
    notice_ = new ListNotice(this);
    // Every folder change calls rebuild(), which rebuilds only if the two options differ.
    folders_ = container_.listen(providers::foldersProvider, [this](const ChatFolders&) { rebuild(); });
    rebuild();
}

void ArchiveSettingsScreen::resizeEvent(QResizeEvent*) {
    scaffold_->setGeometry(rect());
    notice_->placeIn(rect());
}

// Example: if only the folder names change, the pair (keepArchivedUnmuted, keepArchivedInFolders)
// is unchanged and the rows stay. Flipping either option rebuilds the whole column.
void ArchiveSettingsScreen::rebuild() {
    const ChatFolders folders = container_.read(providers::foldersProvider);
    const std::pair values{folders.keepArchivedUnmuted, folders.keepArchivedInFolders};
    if (shownValues_ == values) return;
    shownValues_ = values;
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // a tap on one of them may still run
        }
        delete item;
    }
    const auto t = [this](const QString& en, const QString& ru) { return pick(this, en, ru); };
    auto* unmuted = new SwitchRow(t(u"Always keep archived"_s, u"Всегда оставлять в архиве"_s), std::nullopt,
                                  values.first, [this](bool on) {
                                      async::detach(change([on](const ChatFolders& f) {
                                          ChatFolders next = f;
                                          next.keepArchivedUnmuted = on;
                                          return next;
                                      }));
                                  });
    unmuted->setObjectName(u"archive-keep-unmuted"_s);
    column->addWidget(new SectionHeader(t(u"Unmuted chats"_s, u"Чаты с вкл. уведомлениями"_s)));
    column->addWidget(new SectionCard({unmuted}, std::nullopt));
    column->addWidget(
        new SectionNote(t(u"Keep archived chats in the Archive even if they are unmuted and get a new message."_s,
                          u"Оставлять чаты в архиве, даже если для них включены уведомления и приходит новое "
                          u"сообщение."_s)));
    // The folders section exists only while unmuted chats are not all kept archived.
    if (!values.first) {
        auto* inFolders = new SwitchRow(t(u"Always keep archived"_s, u"Всегда оставлять в архиве"_s), std::nullopt,
                                        values.second, [this](bool on) {
                                            async::detach(change([on](const ChatFolders& f) {
                                                ChatFolders next = f;
                                                next.keepArchivedInFolders = on;
                                                return next;
                                            }));
                                        });
        inFolders->setObjectName(u"archive-keep-folders"_s);
        column->addWidget(new SectionHeader(t(u"Chats from folders"_s, u"Чаты из папок"_s)));
        column->addWidget(new SectionCard({inFolders}, std::nullopt));
        column->addWidget(new SectionNote(
            t(u"Keep archived chats from folders in the Archive even if they are unmuted and get a new message."_s,
              u"Оставлять в архиве чаты, добавленные в папки, даже если для них включены уведомления и приходит "
              u"новое сообщение."_s)));
    }
    column->addStretch(1);
}

// Applies the transform through the folder-changes notifier. A ChatException appears in the notice
// for 4 s, if the page still exists; other exceptions are passed on.
QCoro::Task<void> ArchiveSettingsScreen::change(std::function<ChatFolders(const ChatFolders&)> transform) {
    QPointer<ArchiveSettingsScreen> self(this);
    const auto changes = container_.notifier(providers::folderChangesProvider);
    try {
        auto writing = changes->change(std::move(transform));
        co_await writing;
    } catch (const ChatException& e) {
        if (self) {
            const UiLanguage language = russianAt(self) ? UiLanguage::russian : UiLanguage::english;
            self->notice_->show(error_text::chatErrorText(language, e.error(), e.retryAfter()), u"chat-error"_s, 4000);
            self->notice_->raise();
        }
    }
}

// ---- The help sheet ------------------------------------------------------------------

namespace {

// The archive's picture, 80 across.
class ArchivePicture final : public QWidget {
public:
    ArchivePicture() { setFixedSize(pxi(80), pxi(80)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        avatar_paint::archiveAvatar(p, QRectF(rect()), RavlenThemeContext::colors(this));
    }
};

class HintIcon final : public QWidget {
public:
    explicit HintIcon(QString icon) : icon_(std::move(icon)) { setFixedSize(pxi(24), pxi(24)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        glyph_icons::paintMaterialIcon(p, icon_, QRectF(rect()), RavlenThemeContext::colors(this).hintText);
    }

private:
    QString icon_;
};

// A word-wrapped label with the given font and colour; it has no parent until it is added to a
// layout.
QLabel* label(const QString& text, const TextStyle& style, const QColor& colour, Qt::Alignment align) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setAlignment(align);
    l->setFont(text_layout::fontOf(style));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

}  // namespace

namespace archive_screen {

// Returns the sheet it opened. The sheet is 400 scaled pixels wide, frameless, and deletes itself
// when closed.
QWidget* showArchiveHelp(QWidget* context, prov::Container& container, std::function<void()> openSettings) {
    const auto& c = RavlenThemeContext::colors(context);
    const auto& t = RavlenThemeContext::textStyles(context);
    const auto tr = [context](const QString& en, const QString& ru) { return pick(context, en, ru); };
    // Parented to the theme ground of the context, so the sheet takes that theme.
    auto* sheet = new QDialog(ThemeScope::ground(context));
    sheet->setObjectName(u"archive-help-sheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowFlags(sheet->windowFlags() | Qt::FramelessWindowHint);
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, c.sheetBackground);
    sheet->setPalette(palette);
    sheet->setFixedWidth(pxi(400));
    dialogs::hostInWindow(sheet);

    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, pxi(24), 0, pxi(14));
    column->setSpacing(0);
    column->addWidget(new ArchivePicture, 0, Qt::AlignHCenter);
    column->addSpacing(pxi(14));
    const auto inset = [&](QWidget* w, int side) {
        auto* box = new QWidget;
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(pxi(side), 0, pxi(side), 0);
        l->addWidget(w);
        return box;
    };
    column->addWidget(
        inset(label(tr(u"This is your Archive"_s, u"Это Ваш архив"_s), t.dialogTitle, c.text, Qt::AlignHCenter), 32));
    column->addSpacing(pxi(9));
    QLabel* explanation = label({}, t.body, c.secondaryText, Qt::AlignHCenter);
    explanation->setObjectName(u"archive-help-text"_s);
    column->addWidget(inset(explanation, 32));
    // The explanation follows the option while the sheet is open.
    auto listening = std::make_shared<prov::Listening>();
    const auto explain = [explanation, context](const ChatFolders& f) {
        explanation->setText(archive_rules::helpExplanation(russianAt(context), f.keepArchivedUnmuted));
    };
    // Sets the text from the current value before listening for changes.
    explain(container.read(providers::foldersProvider));
    *listening = container.listen(providers::foldersProvider, explain);
    QObject::connect(sheet, &QObject::destroyed, [listening] { *listening = {}; });

    auto* change = new QPushButton(tr(u"Tap to change"_s, u"Изменить"_s) + u"  ›"_s);
    change->setObjectName(u"archive-help-change"_s);
    change->setFlat(true);
    change->setCursor(Qt::PointingHandCursor);
    change->setStyleSheet(u"QPushButton { color: %1; border: none; background: transparent; padding: 8px; }"_s.arg(
        c.accentText.name(QColor::HexArgb)));
    // Closes the sheet before opening settings, so the page appears without the sheet over it.
    QObject::connect(change, &QPushButton::clicked, sheet, [sheet, openSettings] {
        sheet->close();
        if (openSettings) openSettings();
    });
    column->addWidget(change, 0, Qt::AlignHCenter);
    column->addSpacing(pxi(12));

    // Each hint pairs an icon name with a localized title and text, laid out as one icon-and-text
    // row below.
    const struct {
        const char16_t* icon;
        QString title, text;
    } hints[] = {
        {u"inventory_2_outlined", tr(u"Archived Chats"_s, u"Архив чатов"_s),
         tr(u"Move any chat into your Archive and back by swiping on it."_s,
            u"Чат можно перенести в архив и обратно, проведя по нему вбок."_s)},
        {u"visibility_off_outlined", tr(u"Hiding Archive"_s, u"Скрытие архива"_s),
         tr(u"Hide the Archive from your Main screen by swiping on it."_s,
            u"Скрыть архив из списка чатов можно, проведя по нему пальцем влево."_s)},
    };
    for (const auto& hint : hints) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(pxi(32), 0, pxi(32), pxi(16));
        h->setSpacing(pxi(17));
        h->addWidget(new HintIcon(QString::fromUtf16(hint.icon)), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(pxi(2));
        QLabel* title = label(hint.title, t.rowTitle, c.text, Qt::AlignLeft);
        QFont medium = title->font();
        medium.setWeight(QFont::Medium);
        title->setFont(medium);
        texts->addWidget(title);
        texts->addWidget(label(hint.text, t.rowSubtitle, c.secondaryText, Qt::AlignLeft));
        h->addLayout(texts, 1);
        column->addWidget(row);
    }

    auto* ok = new QPushButton(tr(u"Got it"_s, u"ОК"_s));
    ok->setObjectName(u"archive-help-ok"_s);
    ok->setFixedHeight(pxi(48));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: %3px; }"_s
                          .arg(c.accent.name(QColor::HexArgb), c.onAccent.name(QColor::HexArgb))
                          .arg(pxi(10)));
    QObject::connect(ok, &QPushButton::clicked, sheet, [sheet] { sheet->close(); });
    column->addSpacing(pxi(4));
    column->addWidget(inset(ok, 14));
    // Sized to its content: the wrapped texts' heights at the sheet's width.
    sheet->setFixedHeight(column->hasHeightForWidth() ? column->heightForWidth(pxi(400)) : column->sizeHint().height());
    // Opens the sheet window-modal without blocking; the caller gets the pointer at once.
    sheet->open();
    return sheet;
}

}  // namespace archive_screen
