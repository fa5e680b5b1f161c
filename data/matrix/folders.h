#pragma once

// The user's chat organisation on the homeserver: the chat folders document (account data
// com.ravlen.chat_folders) with its watch and its chained writes; the archive, a room tag
// m.lowpriority carrying the time of archiving; the return of an archived chat when a new
// message of somebody else arrives; and the room-tag steps the pins use too.

#include "data/model/chat_folders.h"
#include "data/model/models.h"
#include "data/matrix/core.h"
#include "platform/async/serial_chain.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <optional>

class Folders : public std::enable_shared_from_this<Folders> {
public:
    using Change = std::function<ChatFolders(const std::optional<ChatFolders>&)>;
    using TagMap = QMap<QString, boost::json::object>;
    // The summary the folder rules are tested on; the chat list's summary once it is wired.
    using SummaryOf = std::function<std::optional<ChatSummary>(const matrix::RoomPtr&)>;

    explicit Folders(std::shared_ptr<Core> core);

    async::Stream<std::optional<ChatFolders>> watchFolders();
    QCoro::Task<void> updateFolders(Change change);
    QCoro::Task<void> setArchived(QString chatId, bool archived);
    QCoro::Task<void> setPinned(QString chatId, bool pinned);
    QCoro::Task<void> reorderPinned(QList<QString> chatIds);
    void foldersAfterSync(const matrix::SyncUpdatePtr& sync);

    // ---- tag steps -------------------------------------------------------------------
    static TagMap tagsOf(const matrix::RoomSnapshot& room);
    QCoro::Task<void> putTag(QString roomId, std::shared_ptr<TagMap> tags, QString tag, boost::json::object content);
    QCoro::Task<void> dropTag(QString roomId, std::shared_ptr<TagMap> tags, QString tag);
    QCoro::Task<void> showTags(QString roomId, TagMap tags);
    qint64 newestTime(const matrix::RoomSnapshot& room) const;
    static bool isNewMessage(const matrix::Event& event);
    static qint64 archivedAt(const matrix::RoomSnapshot& room);
    // Whether the chat leaves the archive for a message at `newest` (ms).
    static bool leavesArchive(qint64 archivedAtMs, qint64 newestMs, bool muted, bool inFolder,
                              const std::optional<ChatFolders>& folders);

    static inline const QString foldersType = QStringLiteral("com.ravlen.chat_folders");
    static inline const QString archiveTag = QStringLiteral("m.lowpriority");
    static inline const QString pinTag = QStringLiteral("m.favourite");
    static inline const QString tagType = QStringLiteral("m.tag");

    SummaryOf summaryOf;
    QSet<QString> unarchiving;

private:
    QCoro::Task<void> writeFolders(Change change);
    QCoro::Task<void> archive(QString chatId, bool archived);
    QCoro::Task<void> pin(QString chatId, bool pinned);
    QCoro::Task<void> reorder(QList<QString> chatIds);
    ChatSummary leastSummary(const matrix::RoomPtr& room) const;

    std::shared_ptr<Core> core_;
    async::SerialChain folderWrites_;
};
