#pragma once

// The archive page: the archived chats of one chat-list tab with the rows of the chat list
// (selection, swipes, tap to open, pinned chats reordered by dragging), its more-menu with
// the archive settings and the help sheet. It closes itself once its last chat has left
// the archive. Opening a chat is told through chatOpened.

#include "features/chat_list/archive_rules.h"
#include "features/chat_list/chat_actions.h"
#include "features/chat_list/chat_list_canvas.h"
#include "features/chat_list/chat_selection.h"
#include "features/chat_list/list_header.h"
#include "platform/providers/container.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The bar over the archive: back, the title and the more button.
class ArchiveBar final : public QWidget {
public:
    explicit ArchiveBar(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QToolButton* back() const { return back_; }
    QToolButton* more() const { return more_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void restyle();

    QToolButton* back_;
    QToolButton* more_;
    QString title_;
};

class ArchiveScreen final : public QWidget, private ActionHost {
    Q_OBJECT

public:
    // `folderId`: the tab the archive was opened from; none for All.
    ArchiveScreen(prov::Container& container, std::optional<QString> folderId, QWidget* parent = nullptr);
    ~ArchiveScreen() override;

    const ShownChats& shown() const { return shown_; }
    ChatListCanvas* canvas() const { return canvas_; }
    SelectionBar* selectionBar() const { return selectionBar_; }
    ArchiveBar* bar() const { return bar_; }
    ListNotice* notice() const { return notice_; }
    ChatSelection& selection() { return selection_; }
    const std::optional<QStringList>& pinOrder() const { return pinOrder_; }
    bool closing() const { return closing_.closing; }
    // The settings page or the help sheet while one is open.
    QWidget* openedPage() const { return page_; }
    QWidget* helpSheet() const { return help_; }

    void open(const ChatSummary& chat);
    void toggleSelected(const QString& chatId);
    void endSelection() override;
    void reorderPins(int from, int to);
    void onMore(archive_rules::ArchiveMore entry);
    void act(chat_selection::Action action);
    void openSettings();
    void showHelp();
    // A back request: false while chats are chosen (the selection ends instead); otherwise
    // the page is left.
    bool back();

Q_SIGNALS:
    void chatOpened(const QString& chatId, const QString& title);
    // The page asks to be taken away (back, or its last chat left).
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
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
    void layOut();
    void activate(const ListRow& row);
    void swiped(const ListRow& row);
    QCoro::Task<void> archiveSwiped(QList<ChatSummary> chats, bool archive);
    QCoro::Task<void> writePinOrder(QStringList ids);
    void showMoreMenu();
    QList<ChatSummary> allChats() const;

    prov::Container& container_;
    std::optional<QString> folderId_;
    std::vector<prov::Listening> listenings_;
    bool disposed_ = false;

    std::shared_ptr<const QList<ChatSummary>> chats_;
    std::shared_ptr<const ChatFolders> folders_;
    std::optional<ChatFolder> folder_;
    ChatSwipe chatSwipe_ = ChatSwipe::archive;

    ShownChats shown_;
    archive_rules::Closing closing_;
    std::optional<QStringList> pinOrder_;
    ChatSelection selection_;

    ArchiveBar* bar_;
    SelectionBar* selectionBar_;
    ChatListCanvas* canvas_;
    ListNotice* notice_;
    std::unique_ptr<ChatActions> actions_;
    QPointer<QWidget> page_;
    QPointer<QWidget> help_;
};

// The archive settings page: whether new messages bring archived chats back out.
class ArchiveSettingsScreen final : public QWidget {
public:
    ArchiveSettingsScreen(prov::Container& container, std::function<void()> onBack, QWidget* parent = nullptr);

    // Applies one change to the folders document; a store failure is shown on the page.
    QCoro::Task<void> change(std::function<ChatFolders(const ChatFolders&)> transform);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();

    prov::Container& container_;
    QWidget* scaffold_ = nullptr;
    QWidget* content_ = nullptr;
    ListNotice* notice_ = nullptr;
    prov::Listening folders_;
    std::optional<std::pair<bool, bool>> shownValues_;
};

namespace archive_screen {

// The help sheet over the context's window ("archive-help-sheet"); "Tap to change" closes it
// and runs `openSettings`.
QWidget* showArchiveHelp(QWidget* context, prov::Container& container, std::function<void()> openSettings);

}  // namespace archive_screen
