#pragma once

// The page of one conversation on the desktop look: the header (or the selection header),
// the pinned bar, the message list, the mention rows, the bottom area (the input, the
// selection bar, or a read-only bar) and the snack bar. It reads every value from the
// provider container, hands it to ChatScreenState and shows what the state says; the
// stored messages are shown as soon as the store gives them, before any network answer.
//
// The input is any ChatInput; without one the page makes a PlainChatInput.

#include "features/chat/chat_screen_state.h"
#include "platform/providers/container.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ChatHeaderBar;
class ChatSearchBarView;
class ChatSearchHeaderView;
class ChatSearchListView;
class MentionPanelView;
class MessageListView;
class PinnedBarView;
class ReadOnlyBarView;
class SelectionBarView;
class SelectionHeaderBar;
class SnackBarView;

class ChatScreen final : public QWidget, private ChatScreenHost {
public:
    struct Options {
        std::optional<QString> title;
        ChatInput* input = nullptr;   // its view becomes a child of the page
        FrameClock* clock = nullptr;  // the shared frame clock when none
        bool desktop = true;
        std::function<void()> refreshed;  // after every rebuild of the page
        // Shows the chat's scheduled messages (reminders in a saved chat); `closed` runs once
        // they close. None: the field offers no button for them.
        std::function<void(QWidget* context, const QString& chatId, bool reminders, std::function<void()> closed)>
            openScheduled;
    };

    // The chat actions of the header's More menu, served from above (the chat list's actions);
    // an action left out leaves its entry out, as does a chat the rule refuses.
    struct ChatMenu {
        std::function<void(const ChatSummary&)> mute;  // asks for how long, or unmutes at once
        std::function<void(const ChatSummary&)> clearHistory;
        std::function<void(const ChatSummary&)> deleteChat;
        std::function<bool(const ChatSummary&)> canClear;
        std::function<bool(const ChatSummary&)> canDelete;
    };

    ChatScreen(QString chatId, prov::Container& container, Options options, QWidget* parent = nullptr);
    ChatScreen(QString chatId, prov::Container& container, QWidget* parent = nullptr)
        : ChatScreen(std::move(chatId), container, Options{}, parent) {}
    ~ChatScreen() override;

    ChatScreenState& state() { return *state_; }
    ChatInput& input() { return *input_; }
    MessageListView& list() { return *list_; }
    ChatHeaderBar& header() { return *header_; }
    SnackBarView& snackBar() { return *snack_; }
    const QString& chatId() const { return chatId_; }
    void setChatMenu(ChatMenu menu);
    // The window shows one column: the header leads with a back button and the avatar.
    void setOneColumn(bool oneColumn);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // ChatScreenHost
    void changed() override;
    void showSnack(const QString& text, std::optional<QString> detail, int ms) override;
    void hideSnack() override;
    void showUndo(const QString& text, std::optional<QString> detail, std::function<void(bool)> closed) override;
    QCoro::Task<bool> confirm(ConfirmAsk ask) override;
    QCoro::Task<std::optional<bool>> askDelete(int count, bool offerForEveryone,
                                               std::optional<QString> partner) override;
    QCoro::Task<std::optional<bool>> askRetry(QString title) override;
    QCoro::Task<std::optional<ForwardChoice>> pickForward() override;
    QCoro::Task<std::optional<QDate>> pickDate(QDate today) override;
    QCoro::Task<std::optional<ScheduleAt>> pickSchedule(bool reminders) override;
    QCoro::Task<QList<DesktopFile>> pickFiles() override;
    QCoro::Task<std::optional<SendFilesChoice>> chooseFiles(QList<DesktopFile> files, bool asDocuments,
                                                            QString caption) override;
    QCoro::Task<bool> keepFile(QString path, QString mimeType, QString name) override;
    QCoro::Task<void> showInFolder(QString path, QString name) override;
    QCoro::Task<void> saveFileAs(QString path, QString name) override;
    QCoro::Task<void> copyImage(QString path) override;
    QCoro::Task<std::optional<TelegramQuote>> pickQuote(QString text) override;
    void copy(const QString& text) override;
    void closeGone(const QString& text) override;
    void closePane() override;
    bool paneActive() const override;
    void openChat(const QString& chatId, const std::optional<QString>& title) override;
    QCoro::Task<void> showTranslation(QString text, QString target,
                                      std::function<void(const Translation&)> onAnswer) override;

    void listen();
    void onMessages(const prov::AsyncValue<QList<ChatMessage>>& value);
    void onChats(const prov::AsyncValue<QList<ChatSummary>>& value);
    void onDrafts(const QMap<QString, ChatDraft>& drafts);
    void refresh();
    void layOut();
    void openMenu(MessagePtr message, QPoint global);
    void updateHeaderActions(const std::optional<ChatSummary>& summary);
    QCoro::Task<void> loadScheduled();
    void offerScheduled();
    QCoro::Task<void> showMenu(MessagePtr message, QPoint global, ChatScreenState::MenuPlace place);
    void updateWatching();
    PinnedMessages pinnedNow() const;
    UiLanguage language() const;

    QString chatId_;
    prov::Container& container_;
    Options options_;
    ChatMenu chatMenu_;
    FrameClock& clock_;
    std::unique_ptr<ChatInput> ownInput_;
    ChatInput* input_ = nullptr;
    std::unique_ptr<ChatScreenState> state_;
    chat_items::MessageInterner interner_;
    std::optional<ChatDraft> shownDraft_;
    ConnectionStatus connection_ = ConnectionStatus::connected;
    double inputHeight_ = 44;
    bool refreshQueued_ = false;
    // The chat's scheduled messages: none while not loaded, or where the chat cannot schedule.
    std::optional<QList<ScheduledMessage>> scheduled_;
    std::optional<bool> scheduledOffered_;  // as reminders or not, while the field offers them
    std::optional<bool> scheduleOffered_;   // the same for the send menu's scheduling
    bool inFront_ = true;
    bool oneColumn_ = false;

    ChatHeaderBar* header_ = nullptr;
    SelectionHeaderBar* selectionHeader_ = nullptr;
    PinnedBarView* pinned_ = nullptr;
    MessageListView* list_ = nullptr;
    MentionPanelView* mentions_ = nullptr;
    SelectionBarView* selectionBar_ = nullptr;
    ReadOnlyBarView* readOnly_ = nullptr;
    SnackBarView* snack_ = nullptr;
    ChatSearchHeaderView* searchHeader_ = nullptr;
    ChatSearchBarView* searchBar_ = nullptr;
    ChatSearchListView* searchList_ = nullptr;

    std::vector<prov::Listening> listening_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The presence of the person of a direct chat, for the header's status line.
    void watchPartner(const std::optional<QString>& userId);
    std::optional<QString> partnerId_;
    std::optional<UserPresence> partnerPresence_;
    prov::Listening partnerListening_;
};
