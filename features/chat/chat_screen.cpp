/*
 * Runs one chat page as a Qt widget. The constructor wires a message list, header and bar widgets,
 * and an input (the one given in options or a new PlainChatInput) to a ChatScreenState, which is
 * built from values and notifiers read out of the container. listen() feeds provider values into
 * that state: chats, messages, pins, details, blocked users, people, connection, drafts, forwards,
 * hidden pins, jumps and app-in-front. Any change calls changed(), which queues a single
 * refresh(); refresh() derives texts, visibility and heights from the state and then calls
 * layOut(). List hooks and menus start the state's async actions, and the ChatScreenHost methods
 * give the state dialogs, snacks, the clipboard, file handling and pane control. The shared alive_
 * flag and QPointer guards keep coroutines that finish later from touching a destroyed page.
 */
#include "features/chat/chat_screen.h"
#include "features/chat/send_files_box.h"

#include "features/bubbles/link_preview_view.h"

#include "data/providers/drafts_controller.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/stores/downloads.h"
#include "data/stores/hidden_pins.h"
#include "data/strings/error_text.h"
#include "data/strings/chat_text.h"
#include "features/chat/chat_bars.h"
#include "features/chat/chat_dialogs.h"
#include "features/chat/chat_header.h"
#include "features/bubbles/chat_pane_state.h"
#include "features/bubbles/file_opener.h"
#include "features/bubbles/link_preview_view.h"
#include "features/chat/chat_search_views.h"
#include "features/message_list/message_list_view.h"
#include "features/chat/plain_chat_input.h"
#include "features/chat/schedule_picker.h"
#include "features/bubbles/sponsored_cell.h"
#include "features/bubbles/translation_sheet.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "theme/theme_scope.h"
#include "widgets/dialogs.h"
#include "widgets/popup_menu.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace {

// Adapts a DraftsController that may be null to ChatDraftStore. With no controller, of() returns
// nullopt and save() does nothing, so the state still works when the drafts provider could not be
// read.
class ControllerDrafts final : public ChatDraftStore {
public:
    explicit ControllerDrafts(std::shared_ptr<DraftsController> c) : c_(std::move(c)) {}
    std::optional<ChatDraft> of(const QString& chatId) const override { return c_ ? c_->of(chatId) : std::nullopt; }
    void save(const QString& chatId, const ChatDraft& draft, bool publishNow) override {
        if (c_) c_->save(chatId, draft, publishNow);
    }

private:
    std::shared_ptr<DraftsController> c_;
};

// Runs a provider read and turns any exception into a value-initialised result, such as a null
// pointer or an empty optional. This lets optional providers be absent without aborting
// construction.
template <typename F>
auto orNone(F read) -> decltype(read()) {
    try {
        return read();
    } catch (...) {
        return {};
    }
}

}  // namespace

// Each hook reaches state_ only when it is called, so the hooks can be built before state_ is
// created further down. The pieces are created in order: input, list, bars, state, search views,
// then subscriptions.
ChatScreen::ChatScreen(QString chatId, prov::Container& container, Options options, QWidget* parent)
    : QWidget(parent), chatId_(std::move(chatId)), container_(container), options_(options),
      clock_(options.clock ? *options.clock : QtFrameClock::shared()) {
    setObjectName(u"chat-screen"_s);
    input_ = options_.input;
    // Without a supplied input, a PlainChatInput owned by this widget is created. A supplied
    // input's view is reparented here so that layOut can place it.
    if (!input_) {
        auto* plain = new PlainChatInput(this);
        input_ = plain;
    } else if (input_->view()) {
        input_->view()->setParent(this);
    }
    // The input's own mention rows and bar, when it has them, also become children so that layOut
    // can position them and raise them above the list.
    for (QWidget* part : {input_->mentionView(), input_->barView()})
        if (part) part->setParent(this);

    MessageListHooks hooks;
    auto service = container_.read(providers::chatServiceProvider);
    const QString id = chatId_;
    // loadOlder captures the service and a copy of the id rather than this.
    hooks.loadOlder = [service, id]() { return service->loadOlder(id); };
    hooks.onReading = [this](MessagePtr m, bool atEnd) { state_->onReading(std::move(m), atEnd); };
    hooks.onNewestVisible = [this](std::optional<QDateTime> t) { state_->onNewestVisible(std::move(t)); };
    hooks.onUserScroll = [this](bool older) { state_->onUserScroll(older); };
    // While selecting, a tap toggles the message's selection. Otherwise only messages in the
    // failed or error status react, by starting the state's not-sent handling; other taps do
    // nothing.
    hooks.onTap = [this](MessagePtr m) {
        if (state_->selecting()) state_->toggleSelect(m);
        else if (m->status == MessageStatus::failed || m->status == MessageStatus::error)
            async::detach(state_->onNotSent(m));
    };
    hooks.onMenu = [this](MessagePtr m, QPoint at) { openMenu(std::move(m), at); };
    hooks.onDoubleClick = [this](MessagePtr m) { state_->doubleClick(std::move(m)); };
    hooks.onKey = [this](const KeyPress& k) { return state_->onListKey(k); };
    hooks.taps.onReaction = [this](MessagePtr m, QString key) { async::detach(state_->react(std::move(m), key)); };
    // Returns false when no link opener can be read or when the opener returns false for the link.
    hooks.taps.openLink = [this](const QUrl& link) {
        const auto opener = orNone([&] { return container_.read(link_opener::linkOpenerProvider); });
        return opener && opener->open(link);
    };
    // The confirmation is keyed "open-link" and shows the full link as its detail.
    hooks.taps.confirmLink = [this](QString link) {
        return dialogs::confirm(this, l10n::choose(this, u"Open"_s, u"Открыть"_s),
                                l10n::choose(this, u"Open this link?"_s, u"Открыть эту ссылку?"_s),
                                {.confirmKey = u"open-link"_s, .detail = link});
    };
    hooks.taps.showSnack = [this](QString text) { showSnack(text, std::nullopt, 4000); };
    // alive_ goes along with the async preview so that it can tell whether the page still exists.
    // The Russian flag follows language().
    hooks.onPreviewTap = [this](MessagePtr m, QString url) {
        auto opener = orNone([&] { return container_.read(link_opener::linkOpenerProvider); });
        async::detach(link_preview_view::openPreview(link_preview_view::previewOpen(url, *m), *this, opener,
                                                     language() == UiLanguage::russian, alive_));
    };
    // Custom emoji files and link previews are optional: each is set to an empty value when its
    // provider throws.
    list_ = new MessageListView(chatId_, std::move(hooks), this, &clock_);
    list_->setEmojiFiles(orNone([&] { return container_.read(custom_emoji::customEmojiFilesProvider); }));
    list_->setLinkPreviews(orNone([&] { return container_.read(link_preview_view::linkPreviewsProvider); }));

    // All bars are children of this widget. Their positions and stacking order are set only in
    // layOut.
    header_ = new ChatHeaderBar(this);
    selectionHeader_ = new SelectionHeaderBar(this);
    pinned_ = new PinnedBarView(this);
    mentions_ = new MentionPanelView(this);
    selectionBar_ = new SelectionBarView(this);
    readOnly_ = new ReadOnlyBarView(this);
    snack_ = new SnackBarView(this);

    // Settings are optional. Without them, the quick and double-click reactions keep the defaults
    // of ChatScreenSetup.
    const auto settings = orNone([&] { return std::optional(container_.read(app_settings::settingsProvider)); });
    ChatScreenSetup s;
    s.chatId = chatId_;
    s.title = options_.title;
    s.service = service;
    s.clock = &clock_;
    auto now = container_.read(providers::clockProvider);
    s.now = now;
    // The drafts wrapper is always created, even when the notifier read fails and it holds a null
    // controller.
    s.drafts = std::make_shared<ControllerDrafts>(
        orNone([&] { return container_.notifier(drafts_provider::draftsProvider); }));
    s.forwardDrafts = orNone([&] { return container_.notifier(forwarding::forwardDraftsProvider); });
    // Unlike its neighbours, the jumps notifier is read without orNone, so an exception from it
    // propagates out of the constructor.
    s.jumps = container_.notifier(chat_jump::chatJumpsProvider);
    s.languages = orNone([&] { return container_.notifier(providers::chatLanguagesProvider); });
    s.input = input_;
    s.host = this;
    // The height argument is ignored; the queued refresh rereads the input view's height itself.
    s.inputHeight = [this](double) { changed(); };
    s.desktop = options_.desktop;
    s.language = language();
    s.ownUserId = orNone([&] { return container_.read(providers::ownUserIdProvider); });
    if (settings) {
        s.quickReaction = settings->quickReaction;
        s.doubleClickReaction = settings->doubleClickReaction;
    }
    // The list's state is attached to the state's list controller here, and the destructor
    // detaches it again.
    state_ = std::make_unique<ChatScreenState>(std::move(s));
    state_->listController().attach(&list_->state());

    // No summary is known yet, so only search and back are offered until refresh passes one in.
    updateHeaderActions(std::nullopt);
    selectionHeader_->onClose = [this] { state_->endSelection(); };
    selectionHeader_->onCopy = [this] { state_->copyChosen(); };
    selectionHeader_->onForward = [this] { async::detach(state_->forwardChosen()); };
    selectionHeader_->onDelete = [this] { async::detach(state_->deleteChosen()); };
    selectionHeader_->onEdit = [this] { state_->editChosen(); };
    selectionBar_->onReply = [this] { state_->replyChosen(); };
    selectionBar_->onForward = [this] { async::detach(state_->forwardChosen()); };
    pinned_->onTap = [this] { async::detach(state_->onPinnedTap()); };
    // The target is the pin at the state's index, clamped into range: with 3 pins and index 5 it
    // is pins[2]. Without the right to pin, the bar is hidden locally under the first pin's id in
    // the hidden-pins store, and nothing is unpinned.
    pinned_->onClose = [this] {
        const auto pins = state_->pins();
        if (pins.isEmpty()) return;
        const ChatMessage target = pins[std::clamp(state_->pinIndex(), 0, int(pins.size()) - 1)];
        if (!pinnedNow().canPin) {
            container_.notifier(hidden_pins::hiddenPinsProvider)->hide(chatId_, pins.first().id);
            return;
        }
        auto alive = alive_;
        // The coroutine takes the page, an alive copy and the id as parameters, so they live in
        // its frame. After the confirm dialog it unpins only if the page still exists.
        async::detach([](ChatScreen* self, std::shared_ptr<bool> alive, QString id) -> QCoro::Task<void> {
            ConfirmAsk ask;
            ask.action = l10n::choose(self, u"Unpin"_s, u"Открепить"_s);
            ask.question = l10n::choose(self, u"Unpin message"_s, u"Открепить сообщение"_s);
            ask.detail = l10n::choose(self, u"Are you sure you want to unpin this message for everyone?"_s,
                                      u"Вы точно хотите открепить это сообщение у всех?"_s);
            ask.key = u"unpin-confirm"_s;
            const bool yes = co_await self->confirm(ask);
            if (yes && *alive) self->state_->unpinWithUndo(id);
        }(this, alive, target.id));
    };
    // In search mode a picked candidate becomes the sender filter; otherwise it is inserted as a
    // mention.
    mentions_->onPick = [this](const MentionCandidate& c) {
        if (state_->searching()) state_->chooseSearchSender(c);
        else state_->pickMention(c);
    };
    // The three search views share the state's single search object.
    searchHeader_ = new ChatSearchHeaderView(state_->search(), this);
    searchHeader_->onClose = [this] { state_->closeSearch(); };
    searchBar_ = new ChatSearchBarView(state_->search(), this);
    searchList_ = new ChatSearchListView(state_->search(), this);
    // Refreshes synchronously, not through changed(), so the search header is visible before it
    // takes focus.
    state_->focusSearch = [this] {
        refresh();
        searchHeader_->focusField();
    };

    // Subscriptions come before start() so the state begins with current values. The scheduled
    // list is fetched only when an openScheduled handler was given.
    listen();
    if (options_.openScheduled) async::detach(loadScheduled());
    state_->start();
    refresh();
}

// alive_ is cleared first so pending coroutines and callbacks stop. The subscriptions are dropped
// next so that no provider callback reaches the state while it is being torn down.
ChatScreen::~ChatScreen() {
    *alive_ = false;
    listening_.clear();
    state_->listController().detach(&list_->state());
    state_->dispose();
    state_.reset();
    delete list_;  // before the state that it reports to
    list_ = nullptr;
}

// Only a real change queues a refresh.
void ChatScreen::setOneColumn(bool oneColumn) {
    if (oneColumn == oneColumn_) return;
    oneColumn_ = oneColumn;
    changed();
}

// Looks up the nearest LocalizationScope from the parent, or from this widget when there is no
// parent. Russian is chosen only when the scope's table says so; no scope means English.
UiLanguage ChatScreen::language() const {
    const auto* scope = LocalizationScope::nearest(parentWidget() ? parentWidget() : this);
    return scope && scope->table().isRussian() ? UiLanguage::russian : UiLanguage::english;
}

// Each source is read once right away and then subscribed to. listening_ holds the subscriptions,
// and the destructor clears them.
void ChatScreen::listen() {
    const auto messages = providers::messagesProvider(chatId_);
    onChats(container_.read(providers::chatsProvider));
    listening_.push_back(container_.listen(providers::chatsProvider,
                                           [this](const prov::AsyncValue<QList<ChatSummary>>& v) { onChats(v); }));
    // The store's messages come with the first value, before the network answers.
    onMessages(container_.read(messages));
    listening_.push_back(
        container_.listen(messages, [this](const prov::AsyncValue<QList<ChatMessage>>& v) { onMessages(v); }));

    const auto pinned = providers::pinnedMessagesProvider(chatId_);
    // A missing value, whether loading or an error, counts as no pins.
    auto onPinned = [this](const prov::AsyncValue<PinnedMessages>& v) {
        state_->setPinned(v.current().value_or(PinnedMessages{}));
    };
    onPinned(container_.read(pinned));
    listening_.push_back(container_.listen(pinned, onPinned));

    const auto details = providers::chatDetailsProvider(chatId_);
    auto onDetails = [this](const prov::AsyncValue<std::optional<ChatDetails>>& v) {
        state_->setDetails(v.current().value_or(std::nullopt));
    };
    onDetails(container_.read(details));
    listening_.push_back(container_.listen(details, onDetails));

    auto onBlocked = [this](const prov::AsyncValue<QSet<QString>>& v) {
        state_->setBlocked(v.current().value_or(QSet<QString>{}));
    };
    onBlocked(container_.read(providers::blockedUsersProvider));
    listening_.push_back(container_.listen(providers::blockedUsersProvider, onBlocked));

    auto onPeople = [this](const prov::AsyncValue<QList<Person>>& v) {
        state_->setPeople(v.current().value_or(QList<Person>{}));
    };
    onPeople(container_.read(providers::everybodyProvider));
    listening_.push_back(container_.listen(providers::everybodyProvider, onPeople));

    // No value yet is treated as connected, so no offline status shows before the first answer.
    auto onConnection = [this](const prov::AsyncValue<ConnectionStatus>& v) {
        connection_ = v.current().value_or(ConnectionStatus::connected);
        changed();
    };
    onConnection(container_.read(providers::connectionStatusProvider));
    listening_.push_back(container_.listen(providers::connectionStatusProvider, onConnection));
    auto onConnected = [this](const prov::AsyncValue<bool>& v) { list_->setConnected(v.current().value_or(true)); };
    onConnected(container_.read(providers::connectedProvider));
    listening_.push_back(container_.listen(providers::connectedProvider, onConnected));

    // An empty draft is stored as nullopt, the same rule onDrafts uses. If the drafts, forwards or
    // hidden-pins providers throw, their subscriptions are silently skipped.
    try {
        auto drafts = container_.notifier(drafts_provider::draftsProvider);
        shownDraft_ = drafts->state().value(chatId_, ChatDraft{});
        if (shownDraft_->isEmpty()) shownDraft_.reset();
        listening_.push_back(container_.listen(drafts_provider::draftsProvider,
                                               [this](const QMap<QString, ChatDraft>& d) { onDrafts(d); }));
    } catch (...) {}
    try {
        auto forwards = container_.notifier(forwarding::forwardDraftsProvider);
        // A draft for this chat is passed on. Otherwise the state's draft is cleared only when it
        // has one.
        auto onForwards = [this](const QMap<QString, ForwardDraft>& map) {
            if (map.contains(chatId_)) state_->setForwardDraft(map.value(chatId_));
            else if (state_->forwardDraft()) state_->setForwardDraft(std::nullopt);
        };
        onForwards(forwards->state());
        listening_.push_back(container_.listen(forwarding::forwardDraftsProvider, onForwards));
    } catch (...) {}
    try {
        // The hidden pin for this chat, or nullopt, goes to the state, and a refresh is queued.
        auto onHidden = [this](const HiddenPinMap& map) {
            state_->setHiddenPin(map.contains(chatId_) ? std::optional(map.value(chatId_)) : std::nullopt);
            changed();
        };
        onHidden(container_.read(hidden_pins::hiddenPinsProvider));
        listening_.push_back(container_.listen(hidden_pins::hiddenPinsProvider, onHidden));
    } catch (...) {}
    // The map's contents are ignored: any change to the jump map tells the state a jump may have
    // arrived.
    listening_.push_back(container_.listen(chat_jump::chatJumpsProvider,
                                           [this](const QMap<QString, QString>&) { state_->onJumpArrived(); }));
    // Moving to the background notifies the state. Watching is recomputed on every change.
    auto onFront = [this](bool front) {
        inFront_ = front;
        if (!front) state_->onBackground();
        updateWatching();
    };
    inFront_ = container_.read(providers::appInFrontProvider);
    listening_.push_back(container_.listen(providers::appInFrontProvider, onFront));
}

// Scans the chat list for this chat's id. The summary is nullopt when the chat is not listed or
// the list has no value.
void ChatScreen::onChats(const prov::AsyncValue<QList<ChatSummary>>& value) {
    std::optional<ChatSummary> summary;
    if (const auto& chats = value.current())
        for (const auto& c : *chats)
            if (c.id == chatId_) {
                summary = c;
                break;
            }
    state_->setSummary(std::move(summary));
}

// An error with no value marks the messages as failed. An error that still has a value shows that
// value. No value and no error, as while loading, changes nothing. The interned list goes to the
// state first so that itemsOf() reflects it when the list receives it.
void ChatScreen::onMessages(const prov::AsyncValue<QList<ChatMessage>>& value) {
    if (value.hasError() && !value.current()) return state_->setMessagesFailed();
    if (!value.current()) return;
    auto messages = interner_.intern(*value.current());
    state_->setMessages(messages);
    list_->setMessages(std::move(messages), state_->itemsOf());
}

// An empty draft counts as none, and an unchanged draft is ignored. Otherwise the state gets both
// the previous and the new draft.
void ChatScreen::onDrafts(const QMap<QString, ChatDraft>& drafts) {
    std::optional<ChatDraft> next;
    if (drafts.contains(chatId_) && !drafts.value(chatId_).isEmpty()) next = drafts.value(chatId_);
    if (next == shownDraft_) return;
    const auto previous = std::exchange(shownDraft_, next);
    state_->onDraft(previous, next);
}

// Reads the pinned messages synchronously. Any exception or missing value gives an empty
// PinnedMessages.
PinnedMessages ChatScreen::pinnedNow() const {
    try {
        return container_.read(providers::pinnedMessagesProvider(chatId_)).current().value_or(PinnedMessages{});
    } catch (...) {
        return {};
    }
}

// Acts only when the watched user changes. The old subscription is cancelled and the stored
// presence cleared before the new one starts, and nullopt leaves nothing watched. The first read
// does not queue a refresh, because this is called from refresh; later updates do.
void ChatScreen::watchPartner(const std::optional<QString>& userId) {
    if (userId == partnerId_) return;
    partnerId_ = userId;
    partnerListening_.cancel();
    partnerPresence_.reset();
    if (!userId) return;
    const auto family = providers::presenceProvider(*userId);
    const auto take = [this](const prov::AsyncValue<std::optional<UserPresence>>& v) {
        partnerPresence_ = v.current().value_or(std::nullopt);
    };
    try {
        take(container_.read(family));
        partnerListening_ = container_.listen(family, [this, take](const auto& v) {
            take(v);
            changed();
        });
    } catch (...) {
        // Without presence the line stays empty.
    }
}

// The state watches only while the app is in front and this widget is visible.
void ChatScreen::updateWatching() {
    state_->setWatching(inFront_ && isVisible());
}

void ChatScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    updateWatching();
}

void ChatScreen::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // state_ is checked because the destructor resets it.
    if (state_) updateWatching();
}

// ---- what the state says -------------------------------------------------------------------

void ChatScreen::changed() {
    // Coalesces calls: any number of calls before the event loop runs give one refresh, and
    // refresh clears the flag first.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Rebuilds the header actions with the current summary so the new menu handlers take effect.
void ChatScreen::setChatMenu(ChatMenu menu) {
    chatMenu_ = std::move(menu);
    updateHeaderActions(state_->summary());
}

void ChatScreen::updateHeaderActions(const std::optional<ChatSummary>& summary) {
    ChatHeaderBar::Actions actions;
    actions.onSearch = [this] { state_->openSearch(); };
    actions.onBack = [this] { closePane(); };
    // Each runs on the summary of the moment it is chosen, not the one the menu was built with.
    const auto onCurrent = [this](const std::function<void(const ChatSummary&)>& act) {
        return [this, act] {
            if (const auto& now = state_->summary()) act(*now);
        };
    };
    // Each chat-menu action is offered only with a summary and a handler. Clear and delete also
    // need their predicate to pass when one is given. The mute toggle's bool is ignored.
    if (summary && chatMenu_.mute) actions.onMute = [run = onCurrent(chatMenu_.mute)](bool) { run(); };
    if (summary && chatMenu_.clearHistory && (!chatMenu_.canClear || chatMenu_.canClear(*summary)))
        actions.onClear = onCurrent(chatMenu_.clearHistory);
    if (summary && chatMenu_.deleteChat && (!chatMenu_.canDelete || chatMenu_.canDelete(*summary))) {
        actions.onDelete = onCurrent(chatMenu_.deleteChat);
        // Direct chats get the "Delete chat" label; other chats get "Delete and leave".
        actions.deleteLabel = summary->isDirect ? l10n::choose(this, u"Delete chat"_s, u"Удалить чат"_s)
                                                : l10n::choose(this, u"Delete and leave"_s, u"Удалить и покинуть"_s);
    }
    header_->setActions(std::move(actions));
}

// A ChatException leaves the list as nullopt, meaning not known. Other exceptions propagate. alive
// is checked before writing, since the page may be gone after the await.
QCoro::Task<void> ChatScreen::loadScheduled() {
    const auto alive = alive_;
    const auto service = container_.read(providers::chatServiceProvider);
    std::optional<QList<ScheduledMessage>> list;
    try {
        list = co_await service->scheduledMessages(chatId_);
    } catch (const ChatException&) {
        // Not known now: the field offers nothing until the next look.
    }
    if (!*alive) co_return;
    scheduled_ = std::move(list);
    changed();
}

// Two cached values keep the input from being reset on every refresh. scheduleOffered_ tracks the
// schedule action and scheduledOffered_ tracks the field button. In both, nullopt means not
// offered and a value means reminder wording. For example, a saved chat with a known list gets the
// value true and the label "Set a Reminder".
void ChatScreen::offerScheduled() {
    // saved() switches all wording here from scheduling to reminders.
    const bool reminders = state_->saved();
    // Scheduling is offered once the chat's list is known, where the chat can schedule at all.
    const std::optional<bool> canSchedule = scheduled_ ? std::optional(reminders) : std::nullopt;
    if (canSchedule != scheduleOffered_) {
        scheduleOffered_ = canSchedule;
        if (!canSchedule) {
            input_->setSchedule({}, {});
        } else {
            const QString label = reminders
                                      ? l10n::choose(this, u"Set a Reminder"_s, u"Установить напоминание"_s)
                                      : l10n::choose(this, u"Schedule Message"_s, u"Запланировать сообщение"_s);
            // After a successful schedule the list is fetched again, so the field button can
            // appear.
            input_->setSchedule(label, [this](QString text) -> QCoro::Task<bool> {
                const auto alive = alive_;
                const bool scheduled = co_await state_->schedule(std::move(text));
                if (scheduled && *alive) async::detach(loadScheduled());
                co_return scheduled;
            });
        }
    }
    // The field button needs an openScheduled handler and a known, non-empty list.
    const bool offer = options_.openScheduled && scheduled_ && !scheduled_->isEmpty();
    const std::optional<bool> next = offer ? std::optional(reminders) : std::nullopt;
    if (next == scheduledOffered_) return;
    scheduledOffered_ = next;
    if (!offer) return input_->setFieldButton({}, {}, {});
    const QString tooltip = reminders ? l10n::choose(this, u"Reminders"_s, u"Напоминания"_s)
                                      : l10n::choose(this, u"Scheduled Messages"_s, u"Отложенные сообщения"_s);
    input_->setFieldButton(tooltip, u"scheduled-button"_s, [this, reminders] {
        auto alive = alive_;
        // The list is read again once they close: messages may have been sent or deleted there.
        options_.openScheduled(this, chatId_, reminders, [this, alive] {
            if (*alive) async::detach(loadScheduled());
        });
    });
}

// Clears the queued flag first, so a changed() made during this refresh queues another pass.
void ChatScreen::refresh() {
    refreshQueued_ = false;
    if (!state_) return;
    auto& s = *state_;
    const UiLanguage lang = language();
    const auto& summary = s.summary();
    // The title comes from the summary, then the state's own title, then an empty string.
    const QString title = summary ? chat_text::chatTitle(lang, *summary) : s.title().value_or(QString());
    // Presence is watched only for direct chats on the ravlen network; in every other case the
    // watch is cancelled.
    const bool ownPerson = summary && summary->isDirect && summary->network == ChatNetwork::ravlen;
    watchPartner(ownPerson ? summary->partnerId : std::nullopt);
    const QDateTime now = container_.read(providers::clockProvider)();
    const auto status = chat_header::statusLine(lang, summary, connection_, partnerPresence_, now,
                                                [this](qint64 n) { return l10n::of(this).members(n); });
    header_->show(title, status, summary && !s.saved(), summary && summary->isMuted);
    updateHeaderActions(summary);
    offerScheduled();
    header_->setOneColumn(oneColumn_, summary);
    // The sponsored footer is added or removed only when the chat's ad status differs from whether
    // a footer exists.
    if (sponsored_cell::carriesAds(summary) != bool(list_->footer())) {
        if (!list_->footer()) {
            auto service = container_.read(providers::chatServiceProvider);
            list_->setFooter(new SponsoredFooter(chatId_, {service.get(), service.get(), this, orNone([&] {
                                                               return container_.read(link_opener::linkOpenerProvider);
                                                           })},
                                                 list_));
        } else {
            list_->setFooter(nullptr);
        }
    }

    // The selection header is filled every time but shown only while selecting.
    SelectionHeaderBar::Offer offer;
    offer.count = s.chosen().size();
    offer.copy = s.canCopyChosen();
    offer.forward = s.canForwardChosen();
    offer.edit = s.canEditChosen();
    selectionHeader_->show(offer);
    selectionHeader_->setVisible(s.selecting());
    // The search takes the header's and the input's places while nothing is chosen.
    const bool searching = s.searching() && !s.selecting();
    // Selecting hides both the normal header and the search header, even when a search is open.
    header_->setVisible(!s.selecting() && !searching);
    searchHeader_->setVisible(searching);
    searchBar_->setVisible(searching);
    searchList_->setVisible(searching && s.search().listShown());
    if (searching) {
        searchHeader_->setBusy(s.searchBusy());
        searchHeader_->refresh();
        std::function<void()> filter;
        // The sender filter button is offered only when the search says it applies.
        if (s.senderSearchApplies()) filter = [this] { state_->pickSearchSender(); };
        searchBar_->setActions([this] { async::detach(state_->jumpToDate()); }, std::move(filter));
        searchBar_->refresh();
        if (s.search().listShown())
            searchList_->refresh(container_.read(providers::clockProvider)(), lang == UiLanguage::russian);
    }

    pinned_->show(s.pins(), s.pinIndex(), s.pinJumping());
    pinned_->setVisible(s.pinnedBarShown());
    // The 54 px matches the pinned bar's height in layOut, so the list leaves room below it.
    list_->setTopExtra(s.pinnedBarShown() ? 54 : 0);
    list_->setChosen(s.chosen().ids());
    list_->setMentionCount(summary ? summary->mentionCount : 0);
    list_->setInGroup(summary && !summary->isDirect);
    list_->setSavedChat(s.saved());
    // The unread marker is passed only once the state knows where unread messages start.
    if (s.unreadKnown()) list_->setUnreadStart(s.unreadFrom(), !s.openedAtJump(), s.jumpPending());
    list_->setVisible(true);

    // The bottom area: the selection bar, the unblock or read-only bar, else the input.
    QWidget* inputView = input_->view();
    // Reply is offered only for exactly one chosen message in a chat the user can write to.
    selectionBar_->setReplyOffered(s.canWrite() && s.chosen().size() == 1);
    selectionBar_->setVisible(s.selecting());
    const bool blocked = s.blocked();
    // A blocked partner or a summary that cannot send makes the bottom read-only, except while
    // selecting or searching. Blocked takes precedence for the bar's text and action.
    const bool readOnly = !s.selecting() && !searching && (blocked || (summary && !summary->canSend));
    QString barText, barKey;
    if (blocked) {
        barText = l10n::choose(this, u"Unblock"_s, u"Разблокировать"_s);
        barKey = u"unblock-bar"_s;
        // The handler reads the summary when tapped. With no partner id it does nothing.
        readOnly_->onTap = [this, alive = alive_] {
            auto service = container_.read(providers::chatServiceProvider);
            const auto partnerId = state_->summary() ? state_->summary()->partnerId : std::nullopt;
            if (!partnerId) return;
            const ChatScreenState::Operation op = [service, id = *partnerId]() {
                return service->setBlocked(id, false);
            };
            async::detach(state_->run(op));
        };
    } else if (readOnly) {
        // Reaching here means the chat is not blocked but is read-only, so a summary exists with
        // canSend false. That makes the dereference valid.
        barText = summary->isMuted ? l10n::choose(this, u"Unmute"_s, u"Включить звук"_s)
                                   : l10n::choose(this, u"Mute"_s, u"Выключить звук"_s);
        barKey = u"read-only-bar"_s;
        readOnly_->onTap = [this] {
            auto service = container_.read(providers::chatServiceProvider);
            // Toggles against the mute state at tap time, not at refresh time.
            const bool mute = !(state_->summary() && state_->summary()->isMuted);
            const ChatScreenState::Operation op = [service, id = chatId_, mute]() {
                return service->setMuted(id, mute);
            };
            async::detach(state_->run(op));
        };
    }
    // The input may bring its own bar; it taps through the page's action.
    QWidget* bar = input_->barView();
    // When the input has its own bar, that bar replaces readOnly_ and its tap runs readOnly_'s
    // current handler.
    if (readOnly) {
        readOnly_->setText(barText);
        readOnly_->setObjectName(barKey);
        if (bar)
            input_->setBar(barText, barKey, [this] {
                if (readOnly_->onTap) readOnly_->onTap();
            });
    }
    if (bar) bar->setVisible(readOnly);
    readOnly_->setVisible(readOnly && !bar);
    if (inputView) inputView->setVisible(!s.selecting() && !searching && !readOnly);
    // The bottom height is 46 when selecting or searching; when read-only it is the input's bar
    // height or 44; otherwise the input view's height or 44. With a 60 px input, the mention panel
    // and snack sit 60 px above the bottom edge.
    inputHeight_ = s.selecting() || searching ? 46
                   : readOnly                 ? (bar ? bar->height() : 44)
                                              : (inputView ? inputView->height() : 44);
    list_->setInputHeight(inputHeight_);

    // The input's own mention rows are used when it has them; otherwise mentions_ is used. During
    // search, mentions_ shows sender rows with the first one highlighted.
    const bool mentionRows = s.mentionPanelShown();
    QWidget* ownRows = input_->mentionView();
    const auto senderRows = s.searchSenderRows();
    if (mentionRows && ownRows)
        input_->showMentionRows(s.mentionRows(), s.mentionQuery() ? s.mentionQuery()->query : QString(),
                                s.mentionIndex());
    else if (mentionRows) mentions_->show(s.mentionRows(), s.mentionIndex());
    if (searching && !senderRows.isEmpty()) mentions_->show(senderRows, 0);
    mentions_->setObjectName(searching ? u"chat-search-members"_s : u"chat-mentions"_s);
    mentions_->setVisible((mentionRows && !ownRows) || (searching && !senderRows.isEmpty()));
    if (ownRows) ownRows->setVisible(mentionRows);
    layOut();
    update();
    if (options_.refreshed) options_.refreshed();
}

// Fixed sizes: headers are 54 px at the top, the pinned bar sits at y 54, and the bottom bars are
// 46 or 44 px. The list fills the whole widget, and overlays cover it.
void ChatScreen::layOut() {
    const int w = width(), h = height();
    list_->setGeometry(0, 0, w, h);
    header_->setGeometry(0, 0, w, 54);
    selectionHeader_->setGeometry(0, 0, w, 54);
    pinned_->setGeometry(0, 54, w, 54);
    const int bottom = int(inputHeight_);
    if (QWidget* v = input_->view()) v->setGeometry(0, h - v->height(), w, v->height());
    selectionBar_->setGeometry(0, h - 46, w, 46);
    searchHeader_->setGeometry(0, 0, w, 54);
    searchBar_->setGeometry(0, h - 46, w, 46);
    searchList_->setGeometry(0, 54, w, std::max(0, h - 54 - 46));
    readOnly_->setGeometry(0, h - 44, w, 44);
    mentions_->setGeometry(0, h - bottom - mentions_->height(), w, mentions_->height());
    if (QWidget* rows = input_->mentionView()) {
        const int rowsHeight = rows->sizeHint().height();
        rows->setGeometry(0, h - bottom - rowsHeight, w, rowsHeight);
        rows->raise();
    }
    if (QWidget* bar = input_->barView()) {
        bar->setGeometry(0, h - bar->height(), w, bar->height());
        bar->raise();
    }
    // The snack sits 17 px above the bottom area: with h 600, bottom 44 and a 40 px snack, y is
    // 600-44-9-8-40 = 499.
    snack_->setGeometry(8, h - bottom - 9 - 8 - snack_->height(), w - 16, snack_->height());
    // Widgets raised later end up on top, so the snack is topmost, then mentions, then the search
    // views over the headers and the pinned bar.
    if (QWidget* v = input_->view()) v->raise();
    selectionBar_->raise();
    readOnly_->raise();
    header_->raise();
    selectionHeader_->raise();
    pinned_->raise();
    searchList_->raise();
    searchHeader_->raise();
    searchBar_->raise();
    mentions_->raise();
    snack_->raise();
}

void ChatScreen::resizeEvent(QResizeEvent*) {
    layOut();
}

// Paints a plain background only after the messages failed to load; otherwise nothing is painted
// here.
void ChatScreen::paintEvent(QPaintEvent*) {
    if (state_ && state_->messagesFailed()) {
        QPainter p(this);
        p.fillRect(rect(), RavlenThemeContext::colors(this).chatBackground);
    }
}

namespace {

// Maps each action to an icon name for the popup. Several actions share one icon, and an unmatched
// value gives an empty name.
QString messageActionIcon(MessageAction action) {
    switch (action) {
    case MessageAction::reply: return u"reply"_s;
    case MessageAction::copy:
    case MessageAction::copyChosen: return u"content_copy"_s;
    case MessageAction::forward:
    case MessageAction::forwardChosen: return u"forward"_s;
    case MessageAction::pin: return u"push_pin_outlined"_s;
    case MessageAction::unpin: return u"push_pin"_s;
    case MessageAction::edit: return u"edit_outlined"_s;
    case MessageAction::delete_:
    case MessageAction::deleteChosen: return u"delete_outline"_s;
    case MessageAction::save: return u"download"_s;
    case MessageAction::select: return u"check_circle_outline"_s;
    case MessageAction::copyLink: return u"link"_s;
    case MessageAction::copyFilename: return u"description_outlined"_s;
    case MessageAction::clearChosen: return u"close"_s;
    case MessageAction::translate: return u"translate"_s;
    case MessageAction::showInFolder: return u"folder_open"_s;
    case MessageAction::saveAs: return u"save_alt"_s;
    case MessageAction::quote: return u"format_quote"_s;
    case MessageAction::faveSticker: return u"star_outline"_s;
    case MessageAction::unfaveSticker: return u"star"_s;
    case MessageAction::copySelected: return u"content_copy"_s;
    case MessageAction::cancelDownload: return u"close"_s;
    case MessageAction::copyImage: return u"image"_s;
    case MessageAction::copyPhone: return u"phone"_s;
    case MessageAction::retry: return u"refresh"_s;
    }
    return {};
}

}  // namespace

// Selected text is passed only when the selection was made in this message or in another message
// of its album.
void ChatScreen::openMenu(MessagePtr message, QPoint global) {
    // The selection belongs to this message (or its album) only when it was made in it.
    ChatScreenState::MenuPlace place;
    const QString selectedIn = list_->pointer().selectedId();
    for (const auto& m : state_->albumOf(message))
        if (!selectedIn.isEmpty() && m->id == selectedIn) place.selectedText = list_->pointer().selectedText();
    async::detach(showMenu(std::move(message), global, place));
}

// The QPointer checks that the page survived the wait for menu facts. Each entry starts the
// state's action with the same message and place. Delete entries are always marked dangerous.
QCoro::Task<void> ChatScreen::showMenu(MessagePtr message, QPoint global, ChatScreenState::MenuPlace place) {
    QPointer<ChatScreen> self(this);
    QCoro::Task<message_menu::MenuFacts> asking = state_->menuFacts(message, place);
    const message_menu::MenuFacts facts = co_await asking;
    if (!self) co_return;
    PopupMenu menu(this);
    menu.setObjectName(u"message-menu"_s);
    for (const auto& entry :
         message_menu::entries(*message, facts, options_.desktop, language() == UiLanguage::russian)) {
        QAction* action = menu.addAction(entry.label, [this, message, action = entry.action, place] {
            async::detach(state_->act(message, action, place));
        });
        popup_menu::setIcon(action, messageActionIcon(entry.action));
        popup_menu::setDanger(action, entry.danger || entry.action == MessageAction::delete_ ||
                                          entry.action == MessageAction::deleteChosen);
    }
    // exec runs a nested event loop until an entry is chosen or the menu closes.
    menu.exec(global);
}

// ---- ChatScreenHost ------------------------------------------------------------------------

void ChatScreen::showSnack(const QString& text, std::optional<QString> detail, int ms) {
    // Lays out again because the snack's height may have changed with its text.
    snack_->showBar(text, std::move(detail), ms, std::nullopt, {});
    layOut();
}

void ChatScreen::hideSnack() {
    snack_->hideBar();
}

// Undo snacks stay for 5 seconds. closed receives a bool when the bar goes away.
void ChatScreen::showUndo(const QString& text, std::optional<QString> detail, std::function<void(bool)> closed) {
    snack_->showBar(text, std::move(detail), 5000, l10n::choose(this, u"Undo"_s, u"Отмена"_s), std::move(closed));
    layOut();
}

// Maps the state's request onto the shared confirm dialog's options.
QCoro::Task<bool> ChatScreen::confirm(ConfirmAsk ask) {
    dialogs::ConfirmOptions o;
    o.confirmKey = ask.key;
    o.destructive = ask.destructive;
    o.detail = ask.detail;
    co_return co_await dialogs::confirm(this, ask.action, ask.question, o);
}

QCoro::Task<std::optional<bool>> ChatScreen::askDelete(int count, bool offerForEveryone,
                                                       std::optional<QString> partner) {
    co_return co_await chat_dialogs::askDelete(this, count, offerForEveryone, std::move(partner));
}

QCoro::Task<std::optional<bool>> ChatScreen::askRetry(QString title) {
    co_return co_await chat_dialogs::askRetry(this, title);
}

// Only chats that can send are offered as targets. No chat list yet means an empty picker.
QCoro::Task<std::optional<ForwardChoice>> ChatScreen::pickForward() {
    const auto chats = container_.read(providers::chatsProvider).current().value_or(QList<ChatSummary>{});
    QList<ChatSummary> targets;
    for (const auto& c : chats)
        if (c.canSend) targets.append(c);
    co_return co_await chat_dialogs::pickForward(this, targets, language());
}

QCoro::Task<std::optional<QDate>> ChatScreen::pickDate(QDate today) {
    co_return co_await chat_dialogs::pickDate(this, today);
}

// The picker starts from the container clock's current time.
QCoro::Task<std::optional<ScheduleAt>> ChatScreen::pickSchedule(bool reminders) {
    co_return co_await schedule_picker::showSchedulePicker(this, container_.read(providers::clockProvider)(), reminders,
                                                           false, std::nullopt);
}

QCoro::Task<QList<DesktopFile>> ChatScreen::pickFiles() {
    co_return co_await chat_dialogs::pickFiles(this);
}

// The extra-files picker holds a QPointer and returns an empty list once the page is gone.
QCoro::Task<std::optional<SendFilesChoice>> ChatScreen::chooseFiles(QList<DesktopFile> files, bool asDocuments,
                                                                    QString caption) {
    const QPointer<ChatScreen> self(this);
    send_files_box::Picker picker = [self]() -> QCoro::Task<QList<DesktopFile>> {
        if (!self) co_return QList<DesktopFile>{};
        co_return co_await chat_dialogs::pickFiles(self);
    };
    auto showing = send_files_box::showSendFilesBox(this, std::move(files), asDocuments, std::move(caption), picker);
    co_return co_await std::move(showing);
}

// Returns false when there is no downloads folder or copying throws a ChatException. The second
// parameter is not used.
QCoro::Task<bool> ChatScreen::keepFile(QString path, QString, QString name) {
    const std::optional<QString> folder = downloads::downloadsFolder();
    if (!folder) co_return false;
    try {
        QCoro::Task<QString> keeping = downloads::keepInLater(*folder, path, name);
        co_await keeping;
        co_return true;
    } catch (const ChatException&) {
        co_return false;
    }
}

// Without a downloads folder, the original path is shown. A copy error shows a snack, but only if
// the page still exists.
QCoro::Task<void> ChatScreen::showInFolder(QString path, QString name) {
    QPointer<ChatScreen> self(this);
    const std::shared_ptr<FileOpener> opener = container_.read(file_opener::fileOpenerProvider);
    // The file manager is shown the kept copy, never the cache.
    if (const std::optional<QString> folder = downloads::downloadsFolder()) {
        try {
            QCoro::Task<QString> keeping = downloads::keepInLater(*folder, path, name);
            path = co_await keeping;
        } catch (const ChatException& e) {
            if (self) showSnack(error_text::chatErrorText(language(), e.error(), e.retryAfter()), std::nullopt, 4000);
            co_return;
        }
    }
    QCoro::Task<bool> showing = opener->showInFolder(path);
    co_await showing;
}

// The dialog starts in the downloads folder, or the home folder, with a cleaned name. An empty
// target means the dialog was cancelled.
QCoro::Task<void> ChatScreen::saveFileAs(QString path, QString name) {
    QPointer<ChatScreen> self(this);
    const QString suggested = downloads::cleanName(name);
    const QString start = downloads::downloadsFolder().value_or(QDir::homePath());
    QCoro::Task<QString> asking = chat_dialogs::pickSavePlace(this, QDir(start).filePath(suggested));
    const QString target = co_await asking;
    if (target.isEmpty() || !self) co_return;
    try {
        QCoro::Task<void> saving = downloads::saveCopyLater(path, target);
        co_await saving;
    } catch (const ChatException&) {
        // A failed save shows nothing, like a cancelled dialog.
    }
}

// Decoding runs on a worker thread, and the image goes to the clipboard only if the page survived
// and decoding succeeded.
QCoro::Task<void> ChatScreen::copyImage(QString path) {
    QPointer<ChatScreen> self(this);
    // Decoded on a worker; only the finished picture goes to the clipboard.
    QFuture<QImage> decoding = QtConcurrent::run([path] { return QImage(path); });
    const QImage image = co_await decoding;
    if (!self || image.isNull()) co_return;
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}

QCoro::Task<std::optional<TelegramQuote>> ChatScreen::pickQuote(QString text) {
    QCoro::Task<std::optional<TelegramQuote>> picking = chat_dialogs::pickQuote(this, text);
    co_return co_await picking;
}

void ChatScreen::copy(const QString& text) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

// The snack is shown first, then the pane is closed only if it is active.
void ChatScreen::closeGone(const QString& text) {
    showSnack(text, std::nullopt, 4000);
    if (paneActive()) closePane();
}

void ChatScreen::closePane() {
    container_.notifier(chat_pane::chatPaneProvider)->close();
}

bool ChatScreen::paneActive() const {
    return container_.read(chat_pane::paneActiveProvider);
}

void ChatScreen::openChat(const QString& chatId, const std::optional<QString>& title) {
    container_.notifier(chat_pane::chatPaneProvider)->open(OpenChat{chatId, title});
}

// onAnswer is passed to the sheet, which calls it with the translation result.
QCoro::Task<void> ChatScreen::showTranslation(QString text, QString target,
                                              std::function<void(const Translation&)> onAnswer) {
    std::shared_ptr<ChatService> service = container_.read(providers::chatServiceProvider);
    // Named before the wait: the compiler mishandles temporaries inside an awaited call.
    const translation_sheet::Translate translate = [service](QString t, QString to) {
        return service->translate(std::move(t), std::move(to));
    };
    co_await translation_sheet::showTranslationSheet(this, onAnswer, text, target, translate);
}
