#pragma once

// The state and rules of one open conversation, free of widgets: the composer's targets
// (reply, quote, edit), drafts and their timing, sending with the pending forward, the
// suggestion rows, keys and the Escape chain, choosing messages and the message menu's
// actions, pins and jumps, and read receipts. The page (ChatScreen) feeds it the values
// it watches and shows what it says; tests drive it with a fake input, host and clock.
//
// Every operation that calls the chat service runs through `run`: chatGone closes the screen
// once, any other ChatError becomes a snack bar, and the caller learns success. Continuations
// after an await act only while the state is alive (`alive_`).

#include "data/model/chat_service.h"
#include "data/providers/forwarding.h"
#include "data/strings/chat_languages.h"
#include "data/strings/ui_language.h"
#include "features/message_list/chat_input.h"
#include "features/bubbles/chat_items.h"
#include "features/bubbles/chat_pane_state.h"
#include "features/bubbles/chat_screen_host.h"
#include "features/chat/chat_search.h"
#include "features/chat/message_menu_actions.h"
#include "widgets/frame_clock.h"
#include "features/message_list/message_choice.h"
#include "features/message_list/message_list_controller.h"
#include "features/message_list/pins.h"
#include "features/message_list/read_advance.h"

#include <QDateTime>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

struct ChatScreenSetup {
    QString chatId;
    std::optional<QString> title;
    std::shared_ptr<ChatService> service;
    FrameClock* clock = nullptr;
    std::function<QDateTime()> now;
    std::shared_ptr<ChatDraftStore> drafts;
    std::shared_ptr<ForwardDrafts> forwardDrafts;  // may be none
    std::shared_ptr<ChatJumps> jumps;              // may be none
    std::shared_ptr<ChatLanguages> languages;      // may be none
    ChatInput* input = nullptr;
    ChatScreenHost* host = nullptr;
    std::function<void(double)> inputHeight;  // the bottom area's measured height
    bool desktop = true;
    UiLanguage language = UiLanguage::english;
    std::optional<QString> ownUserId;
    QString quickReaction = QStringLiteral("👍");
    bool doubleClickReaction = false;
};

// The everyone row and the GIF pseudo-bot of the mention rows.
namespace chat_mentions {

// Members that can be mentioned: not invited, not the user; usernames from the people.
QList<MentionCandidate> memberCandidates(const ChatDetails& details, const QList<Person>& people);
// The mention panel's rows for a query (none for a group whose members are not loaded).
QList<MentionCandidate> mentionRowsOf(const std::optional<ChatDetails>& details, const QString& query,
                                      const QList<MessagePtr>& newestFirst, const QList<Person>& people,
                                      const QString& everyoneName, bool group,
                                      const QList<MentionCandidate>& pseudoBots);
// The sender picker of the in-chat search: every member not invited, the user included.
QList<MentionCandidate> searchSenderRows(const std::optional<ChatDetails>& details, const QString& query,
                                         const QList<Person>& people);
MentionCandidate gifRow(UiLanguage language);

}  // namespace chat_mentions

namespace chat_keys {

// Whether Up / Down is the input's own: it moves the caret between lines.
bool caretMovesLine(const QString& text, InputSelection selection, bool up);

}  // namespace chat_keys

class ChatScreenState {
public:
    static constexpr double kKeepDraftMs = 700;
    static constexpr double kClearDraftMs = 350;

    explicit ChatScreenState(ChatScreenSetup setup);
    ~ChatScreenState();
    ChatScreenState(const ChatScreenState&) = delete;
    ChatScreenState& operator=(const ChatScreenState&) = delete;

    // Start-up after the first values are in: the stored draft, the unread start, the jump.
    void start();
    // Tear-down: receipts flushed, the field's draft saved when writing is allowed.
    void dispose();

    const QString& chatId() const { return s_.chatId; }
    const std::optional<QString>& title() const { return s_.title; }
    MessageListController& listController() { return listController_; }
    bool desktop() const { return s_.desktop; }
    UiLanguage language() const { return s_.language; }

    // ---- values the page watches ----------------------------------------------------
    void setSummary(std::optional<ChatSummary> summary);
    // A new message list (newest first). `hasData` false while loading; `failed` after an error.
    void setMessages(QList<MessagePtr> newestFirst);
    void setMessagesFailed();
    void setPinned(PinnedMessages pinned);
    void setDetails(std::optional<ChatDetails> details);
    void setPeople(QList<Person> people);
    void setBlocked(QSet<QString> blocked);
    void setGifsAvailable(bool available) { gifsAvailable_ = available; }
    void setForwardDraft(std::optional<ForwardDraft> draft);
    // The chat's entry of the published drafts changed.
    void onDraft(const std::optional<ChatDraft>& previous, const std::optional<ChatDraft>& next);
    void setWatching(bool watching);
    void onJumpArrived();
    void onGone();
    // The application left the foreground.
    void onBackground() { keepDraft(true); }

    // ---- derived facts --------------------------------------------------------------
    const std::optional<ChatSummary>& summary() const { return summary_; }
    const QList<MessagePtr>& messages() const { return messages_; }
    bool messagesLoaded() const { return messagesLoaded_; }
    bool messagesFailed() const { return messagesFailed_; }
    ChatItems itemsOf();
    bool direct() const { return summary_ && summary_->isDirect; }
    bool group() const { return summary_ && !summary_->isDirect; }
    bool saved() const { return summary_ && (summary_->isSaved || summary_->isTelegramSaved); }
    bool blocked() const;
    bool canWrite() const { return canWrite_; }
    bool reactionsAllowed() const { return !summary_ || summary_->canReact; }
    bool unreadKnown() const { return unreadKnown_; }
    std::optional<QString> unreadFrom() const;
    bool openedAtJump() const { return openedAtJump_; }
    bool jumpPending() const { return jumpPending_; }

    // ---- composer targets -----------------------------------------------------------
    MessagePtr replyTarget() const { return replyTarget_; }
    MessagePtr editing() const { return editing_; }
    std::optional<TelegramQuote> replyQuote() const;
    const std::optional<ForwardDraft>& forwardDraft() const { return forwardDraft_; }
    std::optional<QString> draftReplyId() const { return draftReplyId_; }

    // ---- sending --------------------------------------------------------------------
    void send(const QString& text, SendOptions options = {});
    void cancelStrip();
    std::optional<QString> takeReply(bool sending = true);
    QCoro::Task<void> attach();
    QCoro::Task<void> sendDesktopFiles(QList<DesktopFile> files, bool asDocuments = false, bool takeCaption = false);
    QCoro::Task<bool> schedule(QString text);
    QCoro::Task<void> onNotSent(MessagePtr message);
    void sendCommand(const QString& text);

    // ---- drafts ---------------------------------------------------------------------
    void onComposerText();
    void keepDraft(bool publishNow);
    ChatDraft fieldDraft() const;
    void putDraft(const std::optional<ChatDraft>& draft);
    void findDraftReply();
    bool draftKeepPending() const { return clock_.timerRunning(draftTimer_); }
    bool draftClearPending() const { return clock_.timerRunning(clearDraftTimer_); }
    QCoro::Task<std::optional<QString>> translateDraft(QString text, QString language);

    // ---- reply targets and writing into the field -----------------------------------
    void replyChosen();
    void editChosen();
    void swipeReply(MessagePtr message);
    bool replyStep(bool up);
    QCoro::Task<void> cancelEditAsked(MessagePtr message);
    void writeInField(const QString& text);
    void typeIntoField(const QString& text);
    void insertEmoji(const QString& emoji);
    void editLast();
    void setReply(MessagePtr message, std::optional<TelegramQuote> quote = std::nullopt);
    void setEditing(MessagePtr message);

    // ---- keys -----------------------------------------------------------------------
    bool mentionKeys(const KeyPress& key);
    bool suggestionKeys(const KeyPress& key);
    bool fieldKeys(const KeyPress& key);
    bool onListKey(const KeyPress& key);
    void escape();
    // The list's text selection; cleared by Escape before anything else of the list.
    void setListSelection(std::function<bool()> hasText, std::function<void()> clear);

    // ---- mentions -------------------------------------------------------------------
    const std::optional<MentionQuery>& mentionQuery() const { return mentionQuery_; }
    QList<MentionCandidate> mentionRows() const;
    bool mentionPanelShown() const;
    int mentionIndex() const;
    std::optional<QString> gifQuery() const { return gifQuery_; }
    void pickMention(const MentionCandidate& candidate);
    QList<Mention> typedMentions(const QString& text) const;

    // ---- in-chat search -------------------------------------------------------------
    bool searching() const { return search_->isOpen(); }
    ChatSearchController& search() { return *search_; }
    const ChatSearchController& search() const { return *search_; }
    // The header's search action and Ctrl+F: opens it, or only focuses its field when open.
    void openSearch();
    void closeSearch();
    void leaveSearch();
    // A hit of the search: the list moves there; the search shows busy meanwhile.
    QCoro::Task<void> jumpToFound(ChatMessage message);
    // "Filter by user": offered in groups that are not a saved-messages chat.
    bool senderSearchApplies() const { return summary_ && !summary_->isDirect && !saved(); }
    void pickSearchSender();
    // The members offered while the search picks a sender, for its field's text.
    QList<MentionCandidate> searchSenderRows() const;
    void chooseSearchSender(const MentionCandidate& row);
    bool searchBusy() const { return search_->busy() || dateJumps_ > 0; }
    // The page's search field takes the focus.
    std::function<void()> focusSearch;
    // Hides the desktop's floating emoji panel (a send, the search opening).
    std::function<void()> hideEmojiPanel;

    // ---- choosing messages and the message menu -------------------------------------
    const MessageChoice& chosen() const { return chosen_; }
    bool selecting() const { return !chosen_.isEmpty(); }
    void toggleSelect(const MessagePtr& message);
    void endSelection();
    QList<MessagePtr> chosenMessages() const;
    void copyChosen();
    QCoro::Task<void> deleteChosen();
    QCoro::Task<void> forwardChosen();
    void onDragSelect(const QList<MessagePtr>& messages, bool select);
    // What the menu was opened on besides the message: a text selected in it, a link.
    struct MenuPlace {
        QString selectedText;
    };
    QCoro::Task<void> act(MessagePtr message, MessageAction action, MenuPlace place = {});
    // The facts the message menu is built from (the sticker's favourite state is asked).
    QCoro::Task<message_menu::MenuFacts> menuFacts(MessagePtr message, MenuPlace place);
    QCoro::Task<void> favoriteSticker(MessagePtr message, bool add);
    QCoro::Task<void> react(MessagePtr message, QString key);
    void doubleClick(MessagePtr message);
    QCoro::Task<void> deleteMessages(QList<MessagePtr> messages);
    QCoro::Task<void> forwardMessages(QList<MessagePtr> messages);
    QList<MessagePtr> albumOf(const MessagePtr& message) const { return message_choice::albumOf(message, messages_); }
    // Offers of the selection header.
    bool canCopyChosen() const;
    bool canForwardChosen() const;
    bool canEditChosen() const;

    // ---- pins and jumps -------------------------------------------------------------
    QList<ChatMessage> pins() const { return pinState_.pinsOf(pinned_); }
    int pinIndex() const { return pinState_.pinIndex(pins()); }
    bool pinnedBarShown() const;
    void setHiddenPin(std::optional<QString> messageId) { hiddenPin_ = std::move(messageId); }
    bool pinJumping() const { return pinJumping_; }
    QCoro::Task<void> onPinnedTap();
    QCoro::Task<void> pin(MessagePtr message);
    void unpinWithUndo(const QString& messageId);
    QCoro::Task<void> jumpToDate();
    int dateJumps() const { return dateJumps_; }
    void onNewestVisible(std::optional<QDateTime> time);
    void onUserScroll(bool towardOlder);

    // ---- reading --------------------------------------------------------------------
    void onReading(MessagePtr message, bool atEnd);
    void readEnd();
    bool atEnd() const { return atEnd_; }

    // ---- the guard ------------------------------------------------------------------
    // Awaited calls take a named Operation: a lambda made inside the awaited expression is
    // destroyed twice by the compiler.
    using Operation = std::function<QCoro::Task<void>()>;
    QCoro::Task<bool> run(Operation operation);
    void withUndo(const QString& text, std::function<QCoro::Task<void>()> action, std::function<void()> undo,
                  std::optional<QString> detail = std::nullopt);
    bool leaving() const { return leaving_; }

private:
    void changed();
    void recomputeCanWrite();
    QCoro::Task<void> sendAndForward(QString text, SendTextOptions options, std::optional<ForwardDraft> forward);
    void sayDraft(const ChatDraft& draft, bool publishNow);
    ChatDraft emptyDraft() const;
    void clearDraftSoon();
    void clearDraftNow();
    void cancelTimer(FrameClock::Id& id);
    QCoro::Task<void> askUnread();
    QCoro::Task<void> takeJump();
    QCoro::Task<void> askDraftReply(QString id);
    void showError(const ChatException& e);
    QString tr(const QString& english, const QString& russian) const {
        return ui_language::choose(s_.language, english, russian);
    }
    void watchPin(const QString& messageId, bool wanted);
    // The attachment's file on disk, downloaded first; none when that failed (already shown).
    QCoro::Task<std::optional<QString>> downloaded(MessagePtr message);
    QCoro::Task<void> quote(MessagePtr message, QString selected);
    MessagePtr messageWithId(const QString& id) const;

    ChatScreenSetup s_;
    FrameClock& clock_;
    ChatInput& input_;
    ChatScreenHost& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool disposed_ = false;
    bool started_ = false;

    MessageListController listController_;
    std::unique_ptr<ReadAdvance> reading_;
    std::unique_ptr<PinWatch> pinWatch_;
    async::Subscription goneSub_;

    std::optional<ChatSummary> summary_;
    QList<MessagePtr> messages_;
    bool messagesLoaded_ = false;
    bool messagesFailed_ = false;
    ChatItems items_;
    int messagesGeneration_ = 0;  // a new list from the provider, even when equal
    int itemsGeneration_ = -1;
    PinnedMessages pinned_;
    std::optional<QString> hiddenPin_;
    std::optional<ChatDetails> details_;
    QList<Person> people_;
    QSet<QString> blockedUsers_;
    bool gifsAvailable_ = false;
    std::optional<ForwardDraft> forwardDraft_;

    MessagePtr replyTarget_;
    std::optional<std::pair<QString, TelegramQuote>> quoteChoice_;
    MessagePtr editing_;
    std::optional<QString> draftReplyId_;
    std::optional<QString> draftReplyAsked_;
    FrameClock::Id draftTimer_ = 0;
    FrameClock::Id clearDraftTimer_ = 0;
    bool canWrite_ = true;
    bool savingDraft_ = false;

    std::optional<MentionQuery> mentionQuery_;
    int mentionIndex_ = 0;
    std::optional<int> dismissedMention_;
    std::optional<QString> gifQuery_;

    MessageChoice chosen_;
    QSet<QString> downloading_;  // attachments this screen is fetching, for "Cancel Download"
    std::optional<QSet<QString>> dragChosen_;
    std::optional<UnreadStart> unreadStart_;
    bool unreadKnown_ = false;
    bool unreadAsked_ = false;
    std::function<void()> onUnreadAsked_;
    bool openedAtJump_ = false;
    bool jumpPending_ = false;
    bool atEnd_ = false;
    int readEndGeneration_ = -1;
    bool leaving_ = false;
    bool goneShown_ = false;
    int dateJumps_ = 0;
    std::unique_ptr<ChatSearchController> search_;

    PinState pinState_;
    bool pinJumping_ = false;

    std::function<bool()> listSelectionHasText_;
    std::function<void()> clearListSelection_;
};
