#pragma once

// The chat list screen in its desktop look, the first column of the desktop window: the
// desktop row (or the selection bar while chats are chosen), the folder tabs, the page of
// the current tab (sliding to another tab), and the snack bar. It reads the chats, the
// folders and the settings from the provider container, runs the build pass on each change
// and hands the rows to the virtual canvas; opening a chat is told through chatOpened.

#include "features/chat_list/chat_actions.h"
#include "features/chat_list/chat_list_canvas.h"
#include "features/chat_list/chat_list_pass.h"
#include "features/chat_list/chat_selection.h"
#include "features/chat_list/folder_tabs.h"
#include "features/chat_list/found_messages.h"
#include "features/chat_list/list_header.h"
#include "features/chat_list/list_keys.h"
#include "features/chat_list/list_motion.h"
#include "features/chat_list/telegram_pull_row.h"
#include "platform/providers/container.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>

class ChatListView final : public QWidget, private ActionHost {
    Q_OBJECT

public:
    struct Options {
        bool desktop = true;
        bool sideFolders = false;     // the shell shows the folders as its own bar
        Scheduler scheduler;          // the search's timers; the event loop's when none
        bool windowKeys = true;       // take the list's shortcuts window-wide
        FrameClock* clock = nullptr;  // the motion's clock; the window's when none
    };

    explicit ChatListView(prov::Container& container, QWidget* parent = nullptr)
        : ChatListView(container, Options{}, parent) {}
    ChatListView(prov::Container& container, Options options, QWidget* parent = nullptr);
    ~ChatListView() override;

    // The chat the desktop pane shows: its row is the active one, and stepping starts there.
    void setOpenChat(std::optional<QString> chatId);
    const std::optional<QString>& openChat() const { return openChat_; }
    void setSideFolders(bool on);

    const ChatListScreenPass& pass() const { return pass_; }
    ChatFolders foldersDocument() const { return folders_ ? *folders_ : ChatFolders{}; }
    ChatListCanvas* canvas() const { return canvas_; }
    FolderTabs* folderTabs() const { return tabs_; }
    // The Telegram network folder's own tab row and the pull row of its chosen folder.
    FolderTabs* telegramTabs() const { return telegramTabs_; }
    TelegramPullRow* pullRow() const { return telegramPull_; }
    void selectTelegramTab(const QString& id);
    DesktopListRow* desktopRow() const { return row_; }
    SelectionBar* selectionBar() const { return bar_; }
    ListNotice* notice() const { return notice_; }
    FoundMessagesController& foundMessages() const { return *found_; }
    ChatSelection& selection() { return selection_; }
    ChatActions& actions() { return *actions_; }
    bool searchOpen() const { return searchOpen_; }
    const std::optional<QStringList>& pinOrder() const { return pinOrder_; }

    void selectTab(const QString& id);
    void slideToTab(const QString& id);
    bool sliding() const { return slider_.target().has_value(); }
    const TabSlider& slider() const { return slider_; }
    const archive_pull::Pull& pull() const { return pull_; }
    void stepChat(int delta);
    void openChat(const ChatSummary& chat);
    void closeSearch();
    void toggleSelected(const QString& chatId);
    void endSelection() override;
    // A back request: false lets it go on (nothing left to undo here).
    bool back();
    // One key press of the window; true when the list took it.
    bool desktopKey(const QKeyEvent& event);
    void reorderPins(const QString& block, int from, int to);
    void setArchiveHidden(bool hidden);
    void foldSection(const QString& sectionId);
    // The chosen chats' action from the bar or its menu.
    void act(chat_selection::Action action);

Q_SIGNALS:
    void chatOpened(const QString& chatId, const QString& title);
    // A found message: the chat should open at that message.
    void messageOpened(const QString& chatId, const QString& messageId, const QString& title);
    void forumOpened(const QString& chatId, const QString& title);
    // The archive of a folder, or the main archive (empty id).
    void archiveOpened(const QString& folderId);
    void menuRequested();
    void contactsRequested();
    // The tabs, the current one or whether the shell's folder bar stands in for them changed.
    void tabsChanged();
    // The mouse held on a chat's avatar (or an Alt-click): a peek into the chat at that point.
    void previewRequested(const QString& chatId, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* e) override;

private:
    // ActionHost
    bool mounted() const override { return !disposed_; }
    UiLanguage language() const override;
    void snack(const QString& text, const QString& key, const QString& actionLabel,
               std::function<void()> action) override;
    QCoro::Task<void> sayLimit(QString text) override;
    QCoro::Task<bool> confirm(QString action, QString question, QString confirmKey, bool destructive) override;
    QCoro::Task<std::optional<MuteChoice>> askMute() override;

    void rebuild();
    QList<ListRow> pageRows(std::vector<std::shared_ptr<const void>>& keep);
    void layOut();
    void onDesktopText(const QString& text);
    void activate(const ListRow& row);
    void secondary(const ListRow& row, QPoint at);
    void swiped(const ListRow& row);
    QCoro::Task<void> archiveSwiped(QList<ChatSummary> chats, bool archive);
    void archiveMenu(QPoint at);
    void showChoiceOfFolder(const QList<ChatSummary>& chats);
    QList<ChatSummary> allChats() const;
    ChatActions::Where where() const;
    void showNeighbour(const QString& id);
    void slideMoved();
    void slid(const QString& id, bool select);
    void followScroll(const archive_pull::Scroll& scroll);
    bool motion() const;
    static FrameClock& clockOf(const Options& options);
    // The Telegram row (chat_list_telegram.cpp).
    void setUpTelegram();
    void applyTelegram();
    int layOutTelegram(int top);

    prov::Container& container_;
    Options options_;
    std::vector<prov::Listening> listenings_;
    bool disposed_ = false;

    // The watched data.
    ChatsState chatsState_ = ChatsState::loading;
    std::shared_ptr<const QList<ChatSummary>> chats_;
    std::shared_ptr<const ChatFolders> folders_;
    bool archiveHidden_ = false;
    ChatSwipe chatSwipe_ = ChatSwipe::archive;
    bool passcodeSet_ = false;

    // The screen's own fields.
    QString tab_ = QStringLiteral("all");
    std::optional<QStringList> pinOrder_;
    ChatSelection selection_;
    bool searchOpen_ = false;
    QString query_;
    archive_pull::Pull pull_;
    std::optional<QString> openChat_;
    std::tuple<QList<FolderTab>, QString, bool> toldTabs_;
    ChatListScreenPass pass_;

    DesktopListRow* row_;
    SelectionBar* bar_;
    FolderTabs* tabs_;
    ChatListCanvas* canvas_;
    ChatListCanvas* neighbour_;
    ListNotice* notice_;
    FoundMessagesController* found_;
    std::unique_ptr<ChatActions> actions_;

    // The slide to another tab and the roll of folding sections.
    TabSlider slider_;
    std::optional<QString> neighbourTab_;
    SectionFolds folds_;

    // The Telegram row: the chosen tab per account ("" for the primary one), the shown
    // account's folders and their listening.
    QMap<QString, QString> telegramTabByAccount_;
    TelegramFolders telegram_;
    std::optional<std::optional<QString>> telegramAccount_;
    prov::Listening telegramListening_;
    FolderTabs* telegramTabs_ = nullptr;
    TelegramPullRow* telegramPull_ = nullptr;
};
