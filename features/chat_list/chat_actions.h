#pragma once

// The actions on chosen chats of the selection bar, the row swipes, the archive menu and the
// desktop keys: pin, mute, archive with undo, delete, mark read or unread, clear history,
// and the folder actions. Each calls the chat service one chat after another in the order
// the user chose them and stops at the first failure, which is shown together with the
// chats already done; success notices come only when every call succeeded.

#include "data/model/chat_service.h"
#include "data/providers/folder_providers.h"
#include "features/chat_list/chat_list_pass.h"
#include "features/chat_list/chat_selection.h"
#include "platform/providers/container.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What a mute applies: a period, for good, or unmute.
struct MuteChoice {
    enum class Kind { period, forever, unmute };
    Kind kind = Kind::forever;
    std::chrono::milliseconds period{0};
};

// What the actions need of the screen that runs them.
class ActionHost {
public:
    virtual ~ActionHost() = default;
    virtual bool mounted() const = 0;
    virtual UiLanguage language() const = 0;
    virtual void endSelection() = 0;
    // A snack bar; with an action label, `action` runs when it is pressed. Replaces the one shown.
    virtual void snack(const QString& text, const QString& key, const QString& actionLabel = {},
                       std::function<void()> action = {}) = 0;
    // The notice dialog; completes when it is closed.
    virtual QCoro::Task<void> sayLimit(QString text) = 0;
    virtual QCoro::Task<bool> confirm(QString action, QString question, QString confirmKey, bool destructive) = 0;
    virtual QCoro::Task<std::optional<MuteChoice>> askMute() = 0;
};

class ChatActions {
public:
    using Muter = std::function<QCoro::Task<void>(QString chatId, bool direct, MuteChoice choice)>;
    using FolderChange = std::function<QCoro::Task<void>(FolderChanges::Change)>;

    ChatActions(std::shared_ptr<ChatService> service, ActionHost& host, Muter mute, FolderChange changeFolders);
    // Mutes through the settings and folder changes through the write chain of `container`.
    static std::unique_ptr<ChatActions> over(prov::Container& container, ActionHost& host);

    // The place's rules and the tab's chats, as the bar saw them.
    struct Where {
        ChatListPlace place;
        int pinnedInTab = 0;
        QList<MainSection> sections;  // on All divided by network
    };

    QCoro::Task<void> pinChats(QList<ChatSummary> chats, Where where);
    QCoro::Task<void> muteChats(QList<ChatSummary> chats, bool ask = true);
    QCoro::Task<void> archiveChats(QList<ChatSummary> chats, ChatListPlace place);
    // True when it ended without failure.
    QCoro::Task<bool> setArchived(QList<ChatSummary> chats, bool archive);
    // True when the user agreed and every chat went.
    QCoro::Task<bool> deleteChats(QList<ChatSummary> chats);
    QCoro::Task<void> readChats(QList<ChatSummary> chats);
    QCoro::Task<void> unreadChats(QList<ChatSummary> chats);
    QCoro::Task<void> clearChats(QList<ChatSummary> chats);
    QCoro::Task<void> addToFolder(QList<ChatSummary> chats, ChatFolder folder);
    QCoro::Task<void> removeFromFolder(QList<ChatSummary> chats, ChatFolder folder);
    QCoro::Task<void> showOnMain(QList<ChatSummary> chats, bool show, ChatFolders folders);
    // Starts what a swipe on one chat's row asks, other than archiving, which the list does
    // itself as its row leaves first; false for those and for no swipe.
    bool startSwipe(chat_selection::RowSwipe swipe, const ChatSummary& chat, Where where);
    // The current folders, for the limits.
    std::function<ChatFolders()> currentFolders;

private:
    // One call per chat in order; the first failure is shown with the chats done before it.
    // Callers name the call before awaiting: this compiler destroys a lambda made inside a
    // co_await expression twice.
    QCoro::Task<bool> each(QList<ChatSummary> chats, const std::function<QCoro::Task<void>(const ChatSummary&)>& call);
    QCoro::Task<bool> once(QList<ChatSummary> chats, const std::function<QCoro::Task<void>()>& call);
    void showFailure(const ChatException& e, const QStringList& done, int count);
    QString pick(const char* english, const char* russian) const;
    void sayFolder(const QList<ChatSummary>& chats, const ChatFolder& folder, bool added);
    QCoro::Task<void> undoArchive(QList<ChatSummary> chats);

    std::shared_ptr<ChatService> service_;
    ActionHost& host_;
    Muter mute_;
    FolderChange changeFolders_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~ChatActions() { *alive_ = false; }
};

namespace chat_actions {

// A text whose parts in NUL characters are shown in medium weight.
QString bold(const QString& text);
// The folder toast: "Chat with <T> added to <F>", "<N> removed from <F>", ...; titles come
// from other users, so a NUL of theirs is dropped before the marking.
QString folderToast(UiLanguage language, const QList<ChatSummary>& chats, const ChatFolder& folder, bool added,
                    const std::function<QString(qint64)>& chatsCount);
// The marked text's pieces: odd ones bold.
QStringList markedPieces(const QString& text);

}  // namespace chat_actions
