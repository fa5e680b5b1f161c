#include "features/chat_list/chat_list_view.h"

#include "data/providers/folder_providers.h"
#include "data/providers/passcode.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "data/strings/error_text.h"
#include "data/text/message_search.h"
#include "features/chat_list/action_dialogs.h"
#include "features/chat_list/tab_slide.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/container_scope.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"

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

const QString allTab = u"all"_s;
const QString pinsBlock = u"pins"_s;

QEasingCurve quintic() {
    QEasingCurve curve;
    curve.setCustomType([](qreal t) { return tab_slide::quinticOut(t); });
    return curve;
}

// The summary a found message shows as its row.
ChatSummary foundRowOf(const ChatSummary& chat, const ChatMessage& message, const QString& query) {
    ChatSummary row = chat;
    LastMessage last;
    last.isMine = message.isMine;
    last.senderName = message.senderName;
    last.kind = message.kind;
    last.telegramService = message.telegramService;
    last.status = MessageStatus::sent;
    last.text = message_search::searchSnippet(message.text, query);
    row.lastMessage = last;
    row.lastActivity = message.time;
    row.unreadCount = 0;
    row.mentionCount = 0;
    row.markedUnread = false;
    row.isPinned = false;
    row.typing.clear();
    row.draft.reset();
    return row;
}

}  // namespace

ChatListView::ChatListView(prov::Container& container, Options options, QWidget* parent)
    : QWidget(parent), container_(container), options_(std::move(options)), row_(new DesktopListRow(this)),
      bar_(new SelectionBar(this)), tabs_(new FolderTabs(this)), canvas_(new ChatListCanvas(this)),
      neighbour_(new ChatListCanvas(this)), notice_(new ListNotice(this)) {
    setObjectName(u"chat-list-screen"_s);
    ContainerScope::attach(this, &container_);
    bar_->hide();
    neighbour_->hide();
    neighbour_->setAttribute(Qt::WA_TransparentForMouseEvents);
    neighbour_->setObjectName(u"neighbour-page"_s);

    const auto service = container_.read(providers::chatServiceProvider);
    found_ = new FoundMessagesController(service, options_.scheduler ? options_.scheduler : timerScheduler(this), this);
    connect(found_, &FoundMessagesController::changed, this, [this] { rebuild(); });

    std::weak_ptr<FolderChanges> changes = container_.notifier(providers::folderChangesProvider);
    auto settings = container_.notifier(app_settings::settingsProvider);
    actions_ = std::make_unique<ChatActions>(
        service, static_cast<ActionHost&>(*this),
        [settings](QString chatId, bool direct, MuteChoice choice) -> QCoro::Task<void> {
            if (choice.kind == MuteChoice::Kind::period) return settings->muteChatFor(chatId, choice.period, true);
            return settings->setChatMuted(chatId, direct, choice.kind == MuteChoice::Kind::forever);
        },
        [changes](FolderChanges::Change change) -> QCoro::Task<void> {
            if (auto c = changes.lock()) co_await c->change(std::move(change));
        });
    actions_->currentFolders = [this] { return folders_ ? *folders_ : ChatFolders{}; };

    // The watched data: each change is one pass.
    const auto takeChats = [this](const prov::AsyncValue<QList<ChatSummary>>& v) {
        chatsState_ = v.hasData() ? ChatsState::data : v.hasError() ? ChatsState::error : ChatsState::loading;
        chats_ = v.hasData() && v.current() ? std::make_shared<const QList<ChatSummary>>(*v.current()) : nullptr;
    };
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
    listenings_.push_back(container_.listen(passcode::passcodeProvider, [this](const PasscodeState& s) {
        passcodeSet_ = s.isSet();
        row_->setLockShown(passcodeSet_);
    }));
    row_->setLockShown(passcodeSet_);

    row_->onMenu = [this] { Q_EMIT menuRequested(); };
    row_->onText = [this](const QString& text) { onDesktopText(text); };
    row_->onClose = [this] { closeSearch(); };
    row_->onLock = [this] { container_.notifier(passcode::passcodeProvider)->lockNow(); };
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
    canvas_->onNearEnd = [this] {
        if (searchOpen_ && found_->nextBatch() && !found_->loading())
            QTimer::singleShot(0, found_, [f = QPointer(found_)] {
                if (f) f->more();
            });
    };

    slide_.setEasingCurve(quintic());
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        slider_ = v.toDouble();
        layOut();
    });

    if (options_.desktop && options_.windowKeys) qApp->installEventFilter(this);
    setUpTelegram();
    rebuild();
}

ChatListView::~ChatListView() {
    disposed_ = true;
    if (options_.desktop && options_.windowKeys) qApp->removeEventFilter(this);
    listenings_.clear();
    found_->dispose();
}

UiLanguage ChatListView::language() const {
    return LocalizationScope::nearest(this) && l10n::of(this).isRussian() ? UiLanguage::russian : UiLanguage::english;
}

void ChatListView::setOpenChat(std::optional<QString> chatId) {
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
    return chats_ && chatsState_ == ChatsState::data ? *chats_ : QList<ChatSummary>{};
}

// ---- The pass and the rows ---------------------------------------------------------------

void ChatListView::rebuild() {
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
    in.archiveRevealed = archiveRevealed_;
    in.desktop = options_.desktop;
    in.sideFolders = options_.sideFolders;
    in.language = language();
    // A pass changed for a Telegram folder is not the one its inputs build.
    pass_ = chat_list::build(in, pass_.place.telegramFolder ? nullptr : &pass_);
    tab_ = pass_.tab;
    applyTelegram();
    selection_.leavingIds = pass_.leavingIds;
    if (!pass_.goneSelected.isEmpty()) {
        // Chats that went away leave the selection after this frame.
        QTimer::singleShot(0, this, [this, gone = pass_.goneSelected] {
            selection_.drop(gone);
            rebuild();
        });
    }

    const bool russian = in.language == UiLanguage::russian;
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
    tabs_->setVisible(pass_.tabStrip && !pass_.folderBarShown && !searchOpen_);
    tabs_->setTabs(pass_.tabs, pass_.tab);
    if (auto told = std::tuple(pass_.tabs, pass_.tab, pass_.folderBarShown); told != toldTabs_) {
        toldTabs_ = std::move(told);
        Q_EMIT tabsChanged();
    }

    std::vector<std::shared_ptr<const void>> keep;
    QList<ListRow> rows = pageRows(keep);
    const QSet<QString> verified;
    const auto clock = container_.read(providers::clockProvider);
    canvas_->setRows(std::move(rows), std::move(keep), clock ? clock() : QDateTime::currentDateTime(), in.language,
                     verified);
    layOut();
}

QList<ListRow> ChatListView::pageRows(std::vector<std::shared_ptr<const void>>& keep) {
    const bool russian = language() == UiLanguage::russian;
    QList<ListRow> rows;
    const auto emptyRow = [&](const QString& text) {
        ListRow r;
        r.kind = ListRow::Kind::empty;
        r.key = u"empty"_s;
        r.text = text;
        r.height = std::max(120.0, (canvas_->height() > 0 ? canvas_->height() : 400) / ui_scale::factor());
        return r;
    };
    if (chatsState_ == ChatsState::error) {
        rows << emptyRow(russian ? u"Что-то пошло не так"_s : u"Something went wrong"_s);
        return rows;
    }
    if (chatsState_ == ChatsState::loading) {
        rows << emptyRow(russian ? u"Загрузка…"_s : u"Loading…"_s);
        return rows;
    }
    keep.push_back(chats_);
    keep.push_back(pass_.shownChats.source);
    const QList<ChatSummary>& chats = *chats_;
    const auto chatRow = [&](const ChatSummary& c, bool pinned) {
        ListRow r;
        r.kind = ListRow::Kind::chat;
        r.key = c.id;
        r.height = chat_tile::rowHeight;
        r.chat = &c;
        r.options.pinned = pinned;
        r.options.selected = selection_.isSelected(c.id);
        r.options.active = openChat_ && *openChat_ == c.id;
        r.swipe = selection_.selecting() ? chat_selection::RowSwipe::none
                                         : chat_selection::rowSwipe(chatSwipe_, pass_.place, c);
        return r;
    };

    if (searchOpen_) {
        const QString q = query_.toLower();
        for (const auto& c : chats) {
            if (c.forumId || !chat_text::chatTitle(language(), c).toLower().contains(q)) continue;
            ListRow r = chatRow(c, false);
            r.options.showDraft = false;
            r.swipe = chat_selection::RowSwipe::none;
            rows << r;
        }
        QHash<QString, int> byId;
        for (int i = 0; i < chats.size(); ++i) byId.insert(chats[i].id, i);
        auto found = std::make_shared<QList<ChatSummary>>();
        QStringList messageIds;
        for (const auto& f : found_->found()) {
            const auto it = byId.constFind(f.chatId);
            if (it == byId.cend()) continue;  // a chat the user no longer has
            *found << foundRowOf(chats[*it], f.message, found_->query());
            messageIds << f.message.id;
        }
        keep.push_back(found);
        if (!found->isEmpty()) {
            ListRow header;
            header.kind = ListRow::Kind::foundHeader;
            header.key = u"found-messages-header"_s;
            header.height = list_rows::foundHeaderHeight;
            header.text = russian ? u"Сообщения"_s : u"Messages"_s;
            rows << header;
            for (int i = 0; i < found->size(); ++i) {
                ListRow r = chatRow((*found)[i], false);
                r.key = u"found-"_s + (*found)[i].id + u'-' + messageIds[i];
                r.options.showDraft = false;
                r.options.selected = false;
                r.options.highlight = found_->query();
                r.swipe = chat_selection::RowSwipe::none;
                r.messageId = messageIds[i];
                rows << r;
            }
        }
        if (const auto& failure = found_->failure()) {
            // A failed server search is told, not passed off as "nothing found".
            ListRow r = emptyRow(error_text::chatErrorText(language(), failure->error, failure->retryAfter));
            r.key = u"found-failed"_s;
            r.height = 80;
            rows << r;
        } else if (rows.isEmpty()) {
            rows << emptyRow(russian ? u"Ничего не найдено"_s : u"Nothing found"_s);
        }
        return rows;
    }

    if (pass_.archiveRowShown) {
        ListRow r;
        r.kind = ListRow::Kind::archive;
        r.key = u"archive-row"_s;
        r.height = list_rows::archiveHeight;
        r.title = list_rows::archiveName(russian, true);
        const QList<ChatSummary> archived = pass_.archiveChats.all();
        r.names = list_rows::archiveNamesLine(l10n::of(this), archived);
        r.unreadChats = int(std::count_if(archived.begin(), archived.end(), chat_folders::isUnread));
        r.archiveHides = !archiveHidden_;
        rows << r;
    }
    const ShownChats& shown = pass_.shownChats;
    if (shown.isEmpty() && !pass_.archiveRowShown) {
        rows << emptyRow(chats.isEmpty() ? (russian ? u"Начните первый чат"_s : u"Start your first chat"_s)
                                         : (russian ? u"Здесь пока нет чатов"_s : u"No chats here yet"_s));
        return rows;
    }
    const bool canDrag = selection_.selecting() && shown.pinned.size() >= 2 && !pass_.place.telegramFolder;
    if (pass_.place.sections) {
        auto sections =
            std::make_shared<QList<MainSection>>(chat_folders::mainSections(shown.toTabChats(), *pass_.place.sections));
        if (sections->size() >= 2) {
            keep.push_back(sections);
            for (const auto& section : *sections) {
                ListRow header;
                header.kind = ListRow::Kind::sectionHeader;
                header.key = u"main-section-"_s + section.id;
                header.height = list_rows::sectionHeight;
                header.section = section;
                header.folded = pass_.place.sections->isMainSectionFolded(section.id);
                rows << header;
                if (header.folded) continue;
                const bool drag = selection_.selecting() && section.pinned.size() >= 2;
                for (int i = 0; i < section.chats.size(); ++i) {
                    const bool pinned = i < section.pinned.size();
                    ListRow r = chatRow(section.chats[i], pinned);
                    if (pinned) {
                        r.block = section.id;
                        r.blockIndex = i;
                        r.options.reordering = drag;
                    }
                    rows << r;
                }
            }
            return rows;
        }
    }
    for (int i = 0; i < shown.pinned.size(); ++i) {
        const ChatSummary& c = shown.pinnedAt(i);
        ListRow r = chatRow(c, true);
        r.block = pinsBlock;
        r.blockIndex = i;
        r.options.reordering = canDrag;
        rows << r;
    }
    for (int i = 0; i < shown.others.size(); ++i) {
        const ChatSummary& c = shown.otherAt(i);
        rows << chatRow(c, false);
    }
    return rows;
}

// ---- Layout -----------------------------------------------------------------------------

void ChatListView::layOut() {
    const int w = width();
    const int barH = int(std::ceil(px(54)));
    row_->setGeometry(0, 0, w, barH);
    bar_->setGeometry(0, 0, w, barH);
    int top = barH;
    if (tabs_->isVisible()) {
        const int h = int(std::ceil(px(FolderTabs::stripHeight)));
        tabs_->setGeometry(0, top, w, h);
        top += h;
    }
    top = layOutTelegram(top);
    const int h = std::max(0, height() - top);
    // The pages move in whole device pixels so that they do not blur while sliding.
    const double ratio = devicePixelRatioF();
    const double offset = slideTarget_ ? std::round(slider_ * ratio) / ratio : 0;
    canvas_->setGeometry(int(offset), top, w, h);
    if (slideTarget_) {
        const int at = int(pass_.tabIds.indexOf(tab_));
        const int target = int(pass_.tabIds.indexOf(*slideTarget_));
        neighbour_->setGeometry(int(offset) + (target > at ? w : -w), top, w, h);
        neighbour_->show();
        tabs_->setSlide(slideTarget_, std::clamp(std::abs(slider_) / std::max(1, w), 0.0, 1.0));
    } else {
        neighbour_->hide();
    }
    notice_->placeIn(rect());
}

void ChatListView::resizeEvent(QResizeEvent*) {
    const double before = canvas_->height();
    layOut();
    if (before != canvas_->height()) rebuild();  // the empty text fills the page
}

void ChatListView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(e);
}

// ---- Tabs and sliding -----------------------------------------------------------------

void ChatListView::selectTab(const QString& id) {
    if (id == tab_) return;
    tab_ = id;
    pinOrder_.reset();
    archiveRevealed_ = false;
    canvas_->scrollTo(0);
    rebuild();
}

void ChatListView::slideToTab(const QString& id) {
    if (slideTarget_) return;
    const int at = int(pass_.tabIds.indexOf(tab_));
    const int target = int(pass_.tabIds.indexOf(id));
    if (id == tab_ || searchOpen_ || selection_.selecting() || target < 0) {
        selectTab(id);
        return;
    }
    slideTarget_ = id;
    // The neighbour page shows the target tab's chats as they are, without the pending pin order.
    ChatListInputs in = pass_.inputs;
    in.tab = id;
    in.pinOrder.reset();
    const ChatListScreenPass other = chat_list::build(in);
    std::vector<std::shared_ptr<const void>> keep{chats_};
    QList<ListRow> rows;
    for (int i = 0; i < other.shownChats.length(); ++i) {
        ListRow r;
        r.key = other.shownChats.row(i).id;
        r.chat = &other.shownChats.row(i);
        r.options.pinned = i < other.shownChats.pinned.size();
        rows << r;
    }
    neighbour_->setRows(std::move(rows), std::move(keep), QDateTime::currentDateTime(), language());
    slider_ = 0;
    slide_.stop();
    slide_.setDuration(tab_slide::autoSlideMs);
    slide_.setStartValue(0.0);
    slide_.setEndValue(target > at ? -double(width()) : double(width()));
    disconnect(&slide_, &QVariantAnimation::finished, this, nullptr);
    connect(&slide_, &QVariantAnimation::finished, this, [this, id] { slid(id); });
    slide_.start();
}

void ChatListView::slid(const QString& id) {
    if (disposed_ || slideTarget_ != id) return;
    slider_ = 0;
    slideTarget_.reset();
    tabs_->setSlide(std::nullopt, 0);
    selectTab(id);
    layOut();
}

// ---- Opening, stepping, search ----------------------------------------------------------

void ChatListView::openChat(const ChatSummary& chat) {
    const QString title = chat_text::chatTitle(language(), chat);
    if (chat.isForum) {
        Q_EMIT forumOpened(chat.id, title);
        return;
    }
    Q_EMIT chatOpened(chat.id, title);
}

void ChatListView::stepChat(int delta) {
    if (const auto target = chat_list::stepTarget(pass_.shownChats, openChat_, delta)) {
        openChat(*target);
        for (int i = 0; i < canvas_->rows().size(); ++i)
            if (canvas_->rows()[i].key == target->id) canvas_->scrollToRow(i);
    }
}

void ChatListView::onDesktopText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !searchOpen_) endSelection();
    found_->search(trimmed);
    query_ = trimmed;
    searchOpen_ = !text.isEmpty();
    rebuild();
}

void ChatListView::closeSearch() {
    {
        const QSignalBlocker quiet(row_->field());
        row_->field()->clear();
    }
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    found_->search(QString());
    searchOpen_ = false;
    query_.clear();
    rebuild();
}

bool ChatListView::back() {
    const auto step = chat_list::backStep(
        {.homePageActive = true, .selecting = selection_.selecting(), .searchOpen = searchOpen_, .tab = tab_});
    switch (step) {
    case chat_list::BackStep::pop: return false;
    case chat_list::BackStep::endSelection: endSelection(); break;
    case chat_list::BackStep::closeSearch: closeSearch(); break;
    case chat_list::BackStep::slideToAll: slideToTab(allTab); break;
    case chat_list::BackStep::endTabOrder:
    case chat_list::BackStep::endTelegramOrder: break;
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
        if (selection_.selecting() && !row.messageId) return toggleSelected(row.chat->id);
        if (row.messageId) {
            Q_EMIT messageOpened(row.chat->id, *row.messageId, chat_text::chatTitle(language(), *row.chat));
            return;
        }
        openChat(*row.chat);
        return;
    case ListRow::Kind::archive:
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
    if (row.kind == ListRow::Kind::chat && !row.messageId && !searchOpen_) toggleSelected(row.chat->id);
    else if (row.kind == ListRow::Kind::archive) archiveMenu(at);
}

void ChatListView::swiped(const ListRow& row) {
    using chat_selection::RowSwipe;
    if (row.kind == ListRow::Kind::archive) {
        setArchiveHidden(!archiveHidden_);
        return;
    }
    if (!row.chat) return;
    const ChatSummary chat = *row.chat;
    switch (row.swipe) {
    case RowSwipe::archive:
    case RowSwipe::unarchive: {
        selection_.leavingIds.insert(chat.id);
        rebuild();
        async::detach(archiveSwiped({chat}, row.swipe == RowSwipe::archive));
        return;
    }
    case RowSwipe::pin:
    case RowSwipe::unpin: async::detach(actions_->pinChats({chat}, where())); return;
    case RowSwipe::read: async::detach(actions_->readChats({chat})); return;
    case RowSwipe::unread: async::detach(actions_->unreadChats({chat})); return;
    case RowSwipe::mute:
    case RowSwipe::unmute: async::detach(actions_->muteChats({chat}, false)); return;
    case RowSwipe::del: async::detach(actions_->deleteChats({chat})); return;
    case RowSwipe::none: return;
    }
}

QCoro::Task<void> ChatListView::archiveSwiped(QList<ChatSummary> chats, bool archive) {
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
        if (pass_.place.folder) async::detach(actions_->removeFromFolder(chosen, *pass_.place.folder));
        break;
    case Action::showOnMain:
    case Action::removeFromMain:
        async::detach(actions_->showOnMain(chosen, a == Action::showOnMain, folders_ ? *folders_ : ChatFolders{}));
        break;
    }
}

void ChatListView::showChoiceOfFolder(const QList<ChatSummary>& chats) {
    // The user's folders to put the chats in; one that holds them all takes them out again.
    endSelection();
    auto* menu = new QMenu(this);
    menu->setObjectName(u"add-to-folder"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool russian = language() == UiLanguage::russian;
    for (const auto& folder : folders_ ? folders_->folders : QList<ChatFolder>{}) {
        if (chat_folders::folderNetwork(folder)) continue;
        const bool holdsAll =
            std::all_of(chats.begin(), chats.end(), [&](const ChatSummary& c) { return folder.chats.contains(c.id); });
        QAction* item = menu->addAction(folder_text::folderName(russian, folder));
        item->setCheckable(true);
        item->setChecked(holdsAll);
        item->setObjectName(u"folder-choice-"_s + folder.id);
        connect(item, &QAction::triggered, this,
                [this, chats, folder] { async::detach(actions_->addToFolder(chats, folder)); });
    }
    menu->popup(mapToGlobal(QPoint(width() / 2, int(px(54)))));
}

void ChatListView::archiveMenu(QPoint at) {
    const QList<ChatSummary> archived = pass_.archiveChats.all();
    const bool anyUnread = std::any_of(archived.begin(), archived.end(), chat_folders::isUnread);
    const bool russian = language() == UiLanguage::russian;
    auto* menu = new QMenu(this);
    menu->setObjectName(u"archive-menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (anyUnread) {
        QAction* read = menu->addAction(russian ? u"Прочитать все"_s : u"Mark all as read"_s);
        read->setObjectName(u"archive-menu-read"_s);
        connect(read, &QAction::triggered, this, [this, archived] { async::detach(actions_->readChats(archived)); });
    }
    QAction* toggle = archiveHidden_
                          ? menu->addAction(russian ? u"Закрепить в списке чатов"_s : u"Pin in the list"_s)
                          : menu->addAction(russian ? u"Скрыть из списка чатов"_s : u"Hide above the list"_s);
    toggle->setObjectName(archiveHidden_ ? u"archive-menu-pin"_s : u"archive-menu-hide"_s);
    connect(toggle, &QAction::triggered, this, [this] { setArchiveHidden(!archiveHidden_); });
    menu->popup(at);
}

void ChatListView::setArchiveHidden(bool hidden) {
    container_.notifier(app_settings::settingsProvider)->setArchiveHidden(hidden);
    archiveRevealed_ = false;
    const bool russian = language() == UiLanguage::russian;
    QString text = hidden ? (russian ? u"Архив скрыт"_s : u"Archive hidden."_s)
                          : (russian ? u"Архив закреплен"_s : u"Archive pinned."_s);
    if (hidden)
        text += u'\n' + (russian ? u"Потяните вниз, чтобы увидеть архив."_s : u"Swipe down to see the archive."_s);
    else if (!folders_ || folders_->folders.isEmpty())
        text +=
            u'\n' + (russian ? u"Смахните влево, чтобы скрыть архив."_s : u"Swipe left on the archive to hide it."_s);
    notice_->show(text, u"archive-toast"_s, 4000);
    rebuild();
}

void ChatListView::foldSection(const QString& sectionId) {
    std::weak_ptr<FolderChanges> changes = container_.notifier(providers::folderChangesProvider);
    QPointer<ChatListView> self(this);
    async::detach(
        [](std::weak_ptr<FolderChanges> changes, QPointer<ChatListView> self, QString id) -> QCoro::Task<void> {
            auto c = changes.lock();
            if (!c) co_return;
            try {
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
    if (pass_.place.telegramFolder) return;
    QStringList ids;
    if (block == pinsBlock) {
        ids = pass_.shownChats.pinnedIds();
    } else {
        for (const auto& r : canvas_->rows())
            if (r.block == block && r.chat) ids << r.chat->id;
    }
    if (from < 0 || from >= ids.size() || to < 0 || to >= ids.size()) return;
    ids.move(from, to);
    pinOrder_ = ids;
    rebuild();
    const auto place = pass_.place;
    const auto service = container_.read(providers::chatServiceProvider);
    std::weak_ptr<FolderChanges> changes = container_.notifier(providers::folderChangesProvider);
    QPointer<ChatListView> self(this);
    async::detach([](QPointer<ChatListView> self, ChatListPlace place, QStringList ids,
                     std::shared_ptr<ChatService> service, std::weak_ptr<FolderChanges> changes) -> QCoro::Task<void> {
        try {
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
            self->pinOrder_.reset();
            self->rebuild();
        }
    }(self, place, ids, service, changes));
}

// ---- Keys -------------------------------------------------------------------------------

bool ChatListView::desktopKey(const QKeyEvent& e) {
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
    const auto passcode = container_.read(passcode::passcodeProvider);
    context.passcodeSet = passcode.isSet();
    context.locked = passcode.locked;
    const ListKeyAction action = list_keys::decide(key, context);
    using Kind = ListKeyAction::Kind;
    switch (action.kind) {
    case Kind::step: stepChat(action.value); break;
    case Kind::selectTab: selectTab(action.tab); break;
    case Kind::readHovered:
        for (const auto& c : allChats())
            if (c.id == *selection_.hoveredChat && chat_folders::isUnread(c)) async::detach(actions_->readChats({c}));
        break;
    case Kind::contacts: Q_EMIT contactsRequested(); break;
    case Kind::lock: container_.notifier(passcode::passcodeProvider)->lockNow(); break;
    case Kind::openSaved:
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
    return action.handled;
}

bool ChatListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isVisible()) return false;
    // Once per key: at the widget that has the focus, or at the window when none has it.
    QWidget* focus = QApplication::focusWidget();
    if (watched != (focus ? static_cast<QObject*>(focus) : static_cast<QObject*>(window()))) return false;
    if (focus && focus->window() != window()) return false;
    // A dialog or box over the list switches the shortcuts off.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    return desktopKey(*static_cast<QKeyEvent*>(event));
}

// ---- What the actions show --------------------------------------------------------------

void ChatListView::snack(const QString& text, const QString& key, const QString& actionLabel,
                         std::function<void()> action) {
    const int ms = key == u"mute-bulletin"_s ? 1500 : key == u"archived-toast"_s ? 5000 : 4000;
    notice_->show(text, key, ms, actionLabel, std::move(action));
}

QCoro::Task<void> ChatListView::sayLimit(QString text) {
    return action_dialogs::sayLimit(this, std::move(text));
}

QCoro::Task<bool> ChatListView::confirm(QString action, QString question, QString confirmKey, bool destructive) {
    co_return co_await dialogs::confirm(this, action, question, {.confirmKey = confirmKey, .destructive = destructive});
}

QCoro::Task<std::optional<MuteChoice>> ChatListView::askMute() {
    return action_dialogs::askMute(this, language() == UiLanguage::russian);
}
