#pragma once

// Telegram stories: watching, posting and their privacy.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/models.h"
#include "data/model/service_records.h"
#include "data/model/service_topic.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class StoryService : public ServiceTopic {
public:
    // Empty when the bridge offers no stories; telegramNoAccount without an account. (T)
    virtual Task<TelegramStories> telegramStories(std::optional<QString> account) = 0;
    // Exactly that story of that peer, else storyGone. (T)
    virtual Task<TelegramStoryPeer> telegramStory(qint64 peer, int storyId, std::optional<QString> account) = 0;
    virtual Task<TelegramStoryPeer> telegramPeerStories(qint64 peer, std::optional<QString> account) = 0;      // (T)
    virtual Task<void> telegramReadStories(qint64 peer, int upToStoryId, std::optional<QString> account) = 0;  // (T)
    virtual Task<void> telegramReactStory(qint64 peer, int storyId, QString emoji,
                                          std::optional<QString> account) = 0;  // (T)
    // storyRepliesLocked. (T)
    virtual Task<void> telegramReplyStory(qint64 peer, int storyId, QString text, std::optional<QString> account) = 0;
    virtual Task<std::optional<bool>> telegramStoryMuted(qint64 peer, std::optional<QString> account) = 0;  // (T)
    virtual Task<std::optional<bool>> telegramSetStoryMuted(qint64 peer, bool muted,
                                                            std::optional<QString> account) = 0;                // (T)
    virtual Task<QByteArray> telegramStoryPhoto(qint64 peer, int storyId, std::optional<QString> account) = 0;  // (T)
    virtual Task<QByteArray> telegramStoryThumb(qint64 peer, int storyId, std::optional<QString> account) = 0;  // (T)
    // The story's video file, downloaded. (T)
    virtual Task<QString> telegramStoryFile(qint64 peer, int storyId, std::optional<QString> account) = 0;
    // An address while the file is neither on disk nor downloading and streaming is allowed. (-)
    virtual Task<std::optional<VideoStream>> telegramStoryStream(qint64 peer, int storyId,
                                                                 std::optional<QString> account) = 0;
    virtual void telegramStoryStreamDone(qint64 peer, int storyId) = 0;                                          // (-)
    virtual bool telegramStoryCached(qint64 peer, int storyId) = 0;                                              // (-)
    virtual Task<void> telegramPreloadStory(qint64 peer, int storyId, std::optional<QString> account) = 0;       // (T)
    virtual Task<void> telegramPreloadStoryThumb(qint64 peer, int storyId, std::optional<QString> account) = 0;  // (T)
    // The new story's id; storiesLimit, telegramFlood; cancelled when stopped. (T)
    virtual Task<int> telegramPostStory(StoryDraft draft, std::optional<QString> account,
                                        ProgressCallback progress) = 0;
    virtual Task<QList<int>> telegramDeleteStories(QList<int> storyIds,
                                                   std::optional<QString> account) = 0;       // the ids deleted (T)
    virtual Task<TelegramStoryPeer> telegramSelfStories(std::optional<QString> account) = 0;  // (T)
    virtual Task<StoryViewsPage> telegramStoryViews(int storyId, std::optional<QString> account,
                                                    std::optional<QString> nextOffset) = 0;  // (T)
    virtual Task<StoryCanSend> telegramCanSendStory(std::optional<QString> account) = 0;     // (T)
    virtual Task<void> telegramEditStoryPrivacy(int storyId, StoryPrivacy privacy,
                                                std::optional<QString> account) = 0;  // (T)
    virtual Task<QList<int>> telegramToggleStoriesPinned(QList<int> storyIds, bool pinned,
                                                         std::optional<QString> account) = 0;   // (T)
    virtual Task<QList<StoryPerson>> telegramCloseFriends(std::optional<QString> account) = 0;  // (T)
    // The close friends after the change. (T)
    virtual Task<QList<StoryPerson>> telegramSetCloseFriends(QList<qint64> peers, std::optional<QString> account) = 0;
    // Sets the mute of everybody's stories, or only asks when `muted` is absent. (T)
    virtual Task<std::optional<bool>> telegramStoriesMutedAll(std::optional<bool> muted = std::nullopt) = 0;
};
