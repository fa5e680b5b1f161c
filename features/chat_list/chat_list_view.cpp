/*
 * Runs the desktop chat list screen. The constructor reads the chats, the folders, the settings
 * and the passcode from the provider container and listens for changes; every change except the
 * passcode calls rebuild. rebuild collects the inputs, runs chat_list::build, lets applyTelegram
 * replace the page with a Telegram folder's chats, then updates the bar, the tabs and the swipe
 * and pull switches and gives the rows to the canvas. Canvas callbacks and window keys
 * (eventFilter, then desktopKey) become signals or ChatActions calls, which run detached. Detached
 * tasks hold a QPointer to the view, and disposed_ stops rebuilds once the destructor has begun.
 */
#include "features/chat_list/chat_list_view.h"

#include "data/providers/folder_providers.h"
#include "data/providers/passcode.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "data/strings/error_text.h"
#include "data/text/message_search.h"
#include "features/chat_list/tab_slide.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/container_scope.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"
#include "widgets/popup_menu.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using chat_selection::Action;
using ui_scale::px;

namespace {

// The All list's tab id, the same "all" that tab_ starts with; back() slides here.
const QString allTab = u"all"_s;

}  // namespace

ChatListView::ChatListView(prov::Container& container, Options options, QWidget* parent)
    : QWidget(parent), container_(container), options_(std::move(options)), row_(new DesktopListRow(container, this)),
      bar_(new SelectionBar(this)), tabs_(new FolderTabs(this)), canvas_(new ChatListCanvas(this)),
      neighbour_(new ChatListCanvas(this)), notice_(new ListNotice(this)), slider_(clockOf(options_)),
      folds_(clockOf(options_)) {
    // The view attaches the container to itself so that widgets below it can look the container
    // up.
    setObjectName(u"chat-list-screen"_s);
    ContainerScope::attach(this, &container_);
    bar_->hide();
    neighbour_->hide();
    neighbour_->setAttribute(Qt::WA_TransparentForMouseEvents);
    neighbour_->setObjectName(u"neighbour-page"_s);

    // Found-message searches use the options' scheduler, or a timer scheduler owned by this widget
    // when none was given; each change in the results rebuilds the page.
    const auto service = container_.read(providers::chatServiceProvider);
    found_ = new FoundMessagesController(service, options_.scheduler ? options_.scheduler : timerScheduler(this), this);
    connect(found_, &FoundMessagesController::changed, this, [this] { rebuild(); });

    // The view acts as ActionHost for its chat actions. currentFolders gives a copy of the latest
    // folders document, or an empty document before one is read.
    actions_ = ChatActions::over(container_, static_cast<ActionHost&>(*this));
    actions_->currentFolders = [this] { return folders_ ? *folders_ : ChatFolders{}; };

    // The watched data: each change is one pass.
    const auto takeChats = [this](const prov::AsyncValue<QList<ChatSummary>>& v) {
        // Data wins over error: a value that has both counts as data, and a value with neither is
        // still loading.
        chatsState_ = v.hasData() ? ChatsState::data : v.hasError() ? ChatsState::error : ChatsState::loading;
        // chats_ stays null unless there is data with a current list, and allChats then returns
        // empty. The list is copied once into a shared const, so each later pass shares it.
        chats_ = v.hasData() && v.current() ? std::make_shared<const QList<ChatSummary>>(*v.current()) : nullptr;
    };
    // The value is read once before listening, so the constructor's own rebuild already has the
    // chats.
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
    // Only two fields are kept, yet every settings change rebuilds, even when neither field
    // changed.
    const auto takeSettings = [this](const AppSettings& s) {
        archiveHidden_ = s.archiveHidden;
        chatSwipe_ = s.chatSwipe;
    };
    takeSettings(container_.read(app_settings::settingsProvider));
    listenings_.push_back(container_.listen(app_settings::settingsProvider, [this, takeSettings](const AppSettings& s) {
        takeSettings(s);
        rebuild();
    }));
    passcodeSet_ = container_.read(passcode::passcodeProvider).isSet();
    // A passcode change only shows or hides the lock button; it does not rebuild.
    listenings_.push_back(container_.listen(passcode::passcodeProvider, [this](const PasscodeState& s) {
        passcodeSet_ = s.isSet();
        row_->setLockShown(passcodeSet_);
    }));
    row_->setLockShown(passcodeSet_);

    row_->onMenu = [this] { Q_EMIT menuRequested(); };
    row_->onText = [this](const QString& text) { onDesktopText(text); };
    row_->onClose = [this] { closeSearch(); };
    row_->onDone = [this] { endTelegramOrder(); };
    bar_->onClose = [this] { endSelection(); };
    bar_->onAction = [this](Action a) { act(a); };
    tabs_->onSelect = [this](const QString& id) { slideToTab(id); };

    canvas_->onActivate = [this](const ListRow& r) { activate(r); };
    canvas_->onSecondary = [this](const ListRow& r, QPoint at) { secondary(r, at); };
    canvas_->onHover = [this](const ChatSummary* c) {
        selection_.hoveredChat = c ? std::optional<QString>(c->id) : std::nullopt;
    };
    canvas_->onSwiped = [this](const ListRow& r) { swiped(r); };
    canvas_->onReorder = [this](const QString& block, int from, int to) { reorderPins(block, from, to); };
    // More results are loaded only while search is open, when a next batch exists and none is
    // loading. The call waits for the next event-loop turn, and the QPointer skips it if the
    // controller is gone by then.
    canvas_->onNearEnd = [this] {
        if (searchOpen_ && found_->nextBatch() && !found_->loading())
            QTimer::singleShot(0, found_, [f = QPointer(found_)] {
                if (f) f->more();
            });
    };

    canvas_->setClock(&clockOf(options_));
    canvas_->onSlideDown = [this] { slider_.down(); };
    // The drag gets the tab ids and the current tab, so the slider can tell which neighbour tab
    // comes into view.
    canvas_->onSlide = [this](double dx) { slider_.drag(dx, pass_.tabIds, tab_); };
    canvas_->onSlideEnd = [this](double velocity) { slider_.end(velocity); };
    canvas_->onSlideCancel = [this] { slider_.cancel(); };
    canvas_->onScroll = [this](const archive_pull::Scroll& s) { followScroll(s); };
    canvas_->onPreview = [this](const ListRow& r, QPoint at) { Q_EMIT previewRequested(r.chat->id, at); };
    slider_.onChange = [this] { slideMoved(); };
    slider_.onSlid = [this](const QString& id, bool select) { slid(id, select); };
    folds_.onChange = [this] { rebuild(); };

    // The filter is app-wide and only exists with desktop and windowKeys both on; the destructor
    // removes it under the same test.
    if (options_.desktop && options_.windowKeys) qApp->installEventFilter(this);
    // Must come before the first rebuild, because rebuild calls applyTelegram, which uses the
    // Telegram tab row and the pull row.
    setUpTelegram();
    rebuild();
}

// Static because the initializer list calls it for slider_ and folds_. It reads options_, which is
// declared before them and so already set. Uses the given clock, or else the shared Qt clock.
FrameClock& ChatListView::clockOf(const Options& options) {
    return options.clock ? *options.clock : QtFrameClock::shared();
}

ChatListView::~ChatListView() {
    // Set first, so any rebuild set off while the listenings and the search controller are torn
    // down returns at once, and mounted() reports false.
    disposed_ = true;
    if (options_.desktop && options_.windowKeys) qApp->removeEventFilter(this);
    listenings_.clear();
    found_->dispose();
}

UiLanguage ChatListView::language() const {
    // Russian only when a localization scope is found above this widget and it is Russian;
    // otherwise English.
    return LocalizationScope::nearest(this) && l10n::of(this).isRussian() ? UiLanguage::russian : UiLanguage::english;
}

void ChatListView::setOpenChat(std::optional<QString> chatId) {
    // The same chat again costs no rebuild.
    if (chatId == openChat_) return;
    openChat_ = std::move(chatId);
    rebuild();
}

void ChatListView::setSideFolders(bool on) {
    if (options_.sideFolders == on) return;
    options_.sideFolders = on;
    rebuild();
}

QList<ChatSummary> ChatListView::allChats() const {
    // Empty unless the state is data; the caller gets its own copy.
    return chats_ && chatsState_ == ChatsState::data ? *chats_ : QList<ChatSummary>{};
}

// ---- The pass and the rows ---------------------------------------------------------------

void ChatListView::rebuild() {
    // The guard keeps deferred callbacks and listeners that fire during teardown from touching
    // child widgets.
    if (disposed_) return;
    ChatListInputs in;
    in.state = chatsState_;
    in.chats = chats_;
    in.folders = folders_;
    in.tab = tab_;
    in.pinOrder = pinOrder_;
    in.leavingIds = selection_.leavingIds;
    in.selectedIds = selection_.selectedIds();
    in.searchOpen = searchOpen_;
    in.archiveHidden = archiveHidden_;
    in.archiveRevealed = pull_.revealed;
    in.desktop = options_.desktop;
    in.sideFolders = options_.sideFolders;
    in.language = language();
    // A pass changed for a Telegram folder is not the one its inputs build.
    pass_ = chat_list::build(in, pass_.place.telegramFolder ? nullptr : &pass_);
    // The build may settle on another tab than the one asked for, and tab_ follows it.
    tab_ = pass_.tab;
    // Runs after the build because it overwrites the pass's shown chats and place.
    applyTelegram();
    // The build decides which leaving ids are still needed, and the selection keeps its answer.
    selection_.leavingIds = pass_.leavingIds;
    if (!pass_.goneSelected.isEmpty()) {
        // Chats that went away leave the selection after this frame.
        QTimer::singleShot(0, this, [this, gone = pass_.goneSelected] {
            selection_.drop(gone);
            rebuild();
        });
    }

    const bool russian = in.language == UiLanguage::russian;
    // The bar's count, buttons and menu are only worked out while chats are chosen.
    if (selection_.selecting()) {
        const QList<ChatSummary> chosen = selection_.chosenOf(allChats());
        const auto facts = chat_selection::factsOf(chosen, pass_.place, pass_.shownChats.length(),
                                                   folders_ ? *folders_ : ChatFolders{});
        bar_->setChoice(facts.count, chat_selection::barButtons(facts, pass_.tabStrip),
                        chat_selection::moreItems(facts, pass_.tabStrip), russian);
    }
    bar_->setVisible(selection_.selecting());
    row_->setVisible(!selection_.selecting());
    row_->setFolderBarShown(pass_.folderBarShown);
    row_->setReordering(telegramOrder_.has_value());
    tabs_->setVisible(pass_.tabStrip && !pass_.folderBarShown && !searchOpen_);
    tabs_->setTabs(pass_.tabs, pass_.tab);
    // Emitted only when the tabs, the current tab or the folder-bar flag differs from the last one
    // told; a chat update that leaves all three alone emits nothing.
    if (auto told = std::tuple(pass_.tabs, pass_.tab, pass_.folderBarShown); told != toldTabs_) {
        toldTabs_ = std::move(told);
        Q_EMIT tabsChanged();
    }

    chat_list::SwipeInputs swipe;
    swipe.searchOpen = searchOpen_;
    swipe.selecting = selection_.selecting();
    swipe.telegramOrder = telegramOrder_.has_value();
    swipe.tabCount = int(pass_.tabIds.size());
    swipe.chatSwipe = chatSwipe_;
    swipe.tab = tab_;
    canvas_->slideEnabled = chat_list::tabSwipingAllowed(swipe);
    // Pulling out the archive needs a hidden archive that exists, and is off while selecting or
    // searching.
    canvas_->pullEnabled = archiveHidden_ && pass_.archiveExists && !selection_.selecting() && !searchOpen_;

    // Holds the shared owners that pageRows hands back; they go to the canvas together with the
    // rows.
    std::vector<std::shared_ptr<const void>> keep;
    QList<ListRow> rows = pageRows(keep);
    const QSet<QString> verified;
    const auto clock = container_.read(providers::clockProvider);
    // The time comes from the clock provider when it has one, and from the system clock otherwise.
    canvas_->setRows(std::move(rows), std::move(keep), clock ? clock() : QDateTime::currentDateTime(), in.language,
                     verified);
    layOut();
}

// ---- Opening, stepping, search ----------------------------------------------------------

void ChatListView::openChat(const ChatSummary& chat) {
    const QString title = chat_text::chatTitle(language(), chat);
    // A forum opens as a forum, through its own signal.
    if (chat.isForum) {
        Q_EMIT forumOpened(chat.id, title);
        return;
    }
    Q_EMIT chatOpened(chat.id, title);
}

void ChatListView::stepChat(int delta) {
    // Nothing happens when stepTarget finds no chat from the open one. Otherwise the chat opens
    // and the canvas scrolls to its row.
    if (const auto target = chat_list::stepTarget(pass_.shownChats, openChat_, delta)) {
        openChat(*target);
        for (int i = 0; i < canvas_->rows().size(); ++i)
            if (canvas_->rows()[i].key == target->id) canvas_->scrollToRow(i);
    }
}

void ChatListView::onDesktopText(const QString& text) {
    // The search gets the trimmed text, but searchOpen_ uses the raw text. Typing "  " keeps
    // search open with an empty query.
    const QString trimmed = text.trimmed();
    // The selection ends only on the first non-blank text typed while search is closed.
    if (!trimmed.isEmpty() && !searchOpen_) endSelection();
    found_->search(trimmed);
    query_ = trimmed;
    searchOpen_ = !text.isEmpty();
    rebuild();
}

void ChatListView::closeSearch() {
    {
        // Blocking signals stops the clear from calling onText, which would run onDesktopText a
        // second time.
        const QSignalBlocker quiet(row_->field());
        row_->field()->clear();
    }
    // Focus is taken away only from a widget inside this view.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    found_->search(QString());
    searchOpen_ = false;
    query_.clear();
    rebuild();
}

bool ChatListView::back() {
    // backStep picks the first state to undo; the home page always counts as active here.
    const auto step = chat_list::backStep({.homePageActive = true,
                                           .selecting = selection_.selecting(),
                                           .telegramOrder = telegramOrder_.has_value(),
                                           .searchOpen = searchOpen_,
                                           .tab = tab_});
    switch (step) {
    // Nothing left to undo, so the caller handles the back request itself.
    case chat_list::BackStep::pop: return false;
    case chat_list::BackStep::endSelection: endSelection(); break;
    case chat_list::BackStep::closeSearch: closeSearch(); break;
    case chat_list::BackStep::slideToAll: slideToTab(allTab); break;
    // Consumed with no effect here.
    case chat_list::BackStep::endTabOrder: break;
    case chat_list::BackStep::endTelegramOrder: endTelegramOrder(); break;
    }
    return true;
}

// ---- Selection and the rows' input -------------------------------------------------------

void ChatListView::toggleSelected(const QString& chatId) {
    selection_.toggle(chatId);
    rebuild();
}

void ChatListView::endSelection() {
    if (selection_.end()) rebuild();
}

void ChatListView::activate(const ListRow& row) {
    switch (row.kind) {
    case ListRow::Kind::chat:
        // While selecting, a chat row toggles its selection, but a found message still opens.
        if (selection_.selecting() && !row.messageId) return toggleSelected(row.chat->id);
        if (row.messageId) {
            Q_EMIT messageOpened(row.chat->id, *row.messageId, chat_text::chatTitle(language(), *row.chat));
            return;
        }
        openChat(*row.chat);
        return;
    case ListRow::Kind::archive:
        // Opening the archive ends the selection; an empty id means the main archive.
        endSelection();
        Q_EMIT archiveOpened(pass_.folder ? pass_.folder->id : QString());
        return;
    case ListRow::Kind::sectionHeader:
        if (!selection_.selecting()) foldSection(row.section.id);
        return;
    default: return;
    }
}

void ChatListView::secondary(const ListRow& row, QPoint at) {
    // A right click on a plain chat row toggles its selection, but not on a found message or while
    // searching. On the archive row it opens the archive menu.
    if (row.kind == ListRow::Kind::chat && !row.messageId && !searchOpen_) toggleSelected(row.chat->id);
    else if (row.kind == ListRow::Kind::archive) archiveMenu(at);
}

void ChatListView::swiped(const ListRow& row) {
    using chat_selection::RowSwipe;
    if (row.kind == ListRow::Kind::archive) {
        // Swiping the archive row hides or shows the archive.
        setArchiveHidden(!archiveHidden_);
        return;
    }
    if (!row.chat) return;
    const ChatSummary chat = *row.chat;
    // When startSwipe handles the swipe itself, nothing else is done.
    if (actions_->startSwipe(row.swipe, chat, where())) return;
    if (row.swipe == RowSwipe::archive || row.swipe == RowSwipe::unarchive) {
        // The row leaves at once, before the request ends; archiveSwiped brings it back if the
        // request fails.
        selection_.leavingIds.insert(chat.id);
        rebuild();
        async::detach(archiveSwiped({chat}, row.swipe == RowSwipe::archive));
    }
}

QCoro::Task<void> ChatListView::archiveSwiped(QList<ChatSummary> chats, bool archive) {
    // The view may be destroyed during the await, so it is checked before its fields are touched.
    QPointer<ChatListView> self(this);
    const bool ok = co_await actions_->setArchived(chats, archive);
    // A failed archive brings the row back.
    if (!ok && self) {
        for (const auto& c : chats) selection_.leavingIds.remove(c.id);
        rebuild();
    }
}

ChatActions::Where ChatListView::where() const {
    ChatActions::Where w;
    w.place = pass_.place;
    w.pinnedInTab = int(pass_.shownChats.pinned.size());
    if (pass_.place.sections)
        w.sections = chat_folders::mainSections(pass_.shownChats.toTabChats(), *pass_.place.sections);
    return w;
}

void ChatListView::act(Action a) {
    // The chosen chats come from all chats, not only from those shown on the page.
    const QList<ChatSummary> chosen = selection_.chosenOf(allChats());
    switch (a) {
    case Action::pin:
    case Action::unpin: async::detach(actions_->pinChats(chosen, where())); break;
    case Action::mute:
    case Action::unmute: async::detach(actions_->muteChats(chosen)); break;
    case Action::archive:
    case Action::unarchive: async::detach(actions_->archiveChats(chosen, pass_.place)); break;
    case Action::del: async::detach(actions_->deleteChats(chosen)); break;
    case Action::read: async::detach(actions_->readChats(chosen)); break;
    case Action::unread: async::detach(actions_->unreadChats(chosen)); break;
    case Action::clear: async::detach(actions_->clearChats(chosen)); break;
    case Action::addToFolder: showChoiceOfFolder(chosen); break;
    case Action::removeFromFolder:
        // Nothing is removed unless the page is a folder.
        if (pass_.place.folder) async::detach(actions_->removeFromFolder(chosen, *pass_.place.folder));
        break;
    case Action::showOnMain:
    case Action::removeFromMain:
        async::detach(actions_->showOnMain(chosen, a == Action::showOnMain, folders_ ? *folders_ : ChatFolders{}));
        break;
    }
}

void ChatListView::foldSection(const QString& sectionId) {
    // The detached task holds a weak notifier and a QPointer, so it neither keeps the notifier
    // alive nor uses a destroyed view.
    std::weak_ptr<FolderChanges> changes = container_.notifier(providers::folderChangesProvider);
    QPointer<ChatListView> self(this);
    async::detach(
        [](std::weak_ptr<FolderChanges> changes, QPointer<ChatListView> self, QString id) -> QCoro::Task<void> {
            auto c = changes.lock();
            if (!c) co_return;
            try {
                // The folded state is read from the document the change is applied to, so the
                // toggle works from the latest state, not from what the view last saw.
                const FolderChanges::Change fold = [id](const ChatFolders& f) {
                    return f.withMainSectionFolded(id, !f.isMainSectionFolded(id));
                };
                co_await c->change(fold);
            } catch (const ChatException& e) {
                if (self)
                    self->snack(error_text::chatErrorText(self->language(), e.error(), e.retryAfter()), u"chat-error"_s,
                                {}, {});
            }
        }(changes, self, sectionId));
}

void ChatListView::reorderPins(const QString& block, int from, int to) {
    // A Telegram folder's pins belong to Telegram and are never reordered.
    if (pass_.place.telegramFolder) return;
    QStringList ids;
    // The pins block uses the shown pinned ids. Other blocks collect, in order, the chat rows the
    // canvas holds for that block.
    if (block == list_rows::pinsBlock) {
        ids = pass_.shownChats.pinnedIds();
    } else {
        for (const auto& r : canvas_->rows())
            if (r.block == block && r.chat) ids << r.chat->id;
    }
    // Out-of-range indexes drop the drag with no change.
    if (from < 0 || from >= ids.size() || to < 0 || to >= ids.size()) return;
    // With ids [a, b, c], from 0 and to 2, the list becomes [b, c, a].
    ids.move(from, to);
    // The new order shows at once, before the write, and stays until that write ends.
    pinOrder_ = ids;
    rebuild();
    const auto place = pass_.place;
    const auto service = container_.read(providers::chatServiceProvider);
    std::weak_ptr<FolderChanges> changes = container_.notifier(providers::folderChangesProvider);
    QPointer<ChatListView> self(this);
    async::detach([](QPointer<ChatListView> self, ChatListPlace place, QStringList ids,
                     std::shared_ptr<ChatService> service, std::weak_ptr<FolderChanges> changes) -> QCoro::Task<void> {
        try {
            // A user folder keeps its pins in the folders document, so the change goes through
            // FolderChanges. It starts from the stored folder, or the captured one if the store no
            // longer has it. Every other place writes through the chat service.
            if (place.folder && !place.ownPins()) {
                const ChatFolder folder = *place.folder;
                const FolderChanges::Change order = [folder, ids](const ChatFolders& f) {
                    return f.withFolder(chat_folders::withPinnedOrder(f.folder(folder.id).value_or(folder), ids));
                };
                if (auto c = changes.lock()) co_await c->change(order);
            } else {
                co_await service->reorderPinned(ids);
            }
        } catch (const ChatException& e) {
            if (self)
                self->snack(error_text::chatErrorText(self->language(), e.error(), e.retryAfter()), u"chat-error"_s, {},
                            {});
        }
        // Only the write of the order still shown ends it; a newer drag keeps its own.
        if (self && self->pinOrder_ == ids) {
            // Also reached after a failed write, so the list falls back to the stored order.
            self->pinOrder_.reset();
            self->rebuild();
        }
    }(self, place, ids, service, changes));
}

// ---- Keys -------------------------------------------------------------------------------

bool ChatListView::desktopKey(const QKeyEvent& e) {
    // Only key presses count; releases and other events pass through.
    if (disposed_ || e.type() != QEvent::KeyPress) return false;
    ListKey key;
    key.key = e.key();
    key.control = e.modifiers() & Qt::ControlModifier;
    key.alt = e.modifiers() & Qt::AltModifier;
    key.shift = e.modifiers() & Qt::ShiftModifier;
    key.keypad = e.modifiers() & Qt::KeypadModifier;
    key.repeat = e.isAutoRepeat();
    ListKeyContext context;
    context.tabIds = pass_.tabIds;
    context.tab = tab_;
    context.pinnedCount = int(pass_.shownChats.pinned.size());
    context.archiveExists = pass_.archiveExists;
    context.hovered = selection_.hoveredChat.has_value();
    // The passcode is read fresh at key time, so the lock state is current.
    const auto passcode = container_.read(passcode::passcodeProvider);
    context.passcodeSet = passcode.isSet();
    context.locked = passcode.locked;
    // list_keys::decide maps the key and the page's state to one action.
    const ListKeyAction action = list_keys::decide(key, context);
    using Kind = ListKeyAction::Kind;
    switch (action.kind) {
    case Kind::step: stepChat(action.value); break;
    case Kind::selectTab: selectTab(action.tab); break;
    case Kind::readHovered:
        // The hovered chat is only marked read when it is unread.
        for (const auto& c : allChats())
            if (c.id == *selection_.hoveredChat && chat_folders::isUnread(c)) async::detach(actions_->readChats({c}));
        break;
    case Kind::contacts: Q_EMIT contactsRequested(); break;
    case Kind::lock: container_.notifier(passcode::passcodeProvider)->lockNow(); break;
    case Kind::openSaved:
        // Opens the first saved chat in the list.
        for (const auto& c : allChats())
            if (c.isSaved) {
                openChat(c);
                break;
            }
        break;
    case Kind::openArchive:
        endSelection();
        Q_EMIT archiveOpened(pass_.folder ? pass_.folder->id : QString());
        break;
    case Kind::openPinned: openChat(pass_.shownChats.pinnedAt(action.value)); break;
    case Kind::none: break;
    }
    // Whether the key was taken is decided by list_keys, not by the branch above.
    return action.handled;
}

bool ChatListView::eventFilter(QObject* watched, QEvent* event) {
    // The app-wide filter sees a key at every object it passes through; keys are ignored while the
    // list is hidden.
    if (event->type() != QEvent::KeyPress || !isVisible()) return false;
    // Once per key: at the widget that has the focus, or at the window when none has it.
    QWidget* focus = QApplication::focusWidget();
    // Only the object that first receives the key passes: the focus widget, or this window when
    // nothing has focus.
    if (watched != (focus ? static_cast<QObject*>(focus) : static_cast<QObject*>(window()))) return false;
    // Keys meant for another window's focus widget are left alone.
    if (focus && focus->window() != window()) return false;
    // A dialog or box over the list switches the shortcuts off.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        popup_menu::insideModalLayer(focus))
        return false;
    return desktopKey(*static_cast<QKeyEvent*>(event));
}
