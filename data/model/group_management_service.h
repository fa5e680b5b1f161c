#pragma once

// Managing Telegram chats and own groups: links, members, rights.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_records.h"
#include "data/model/service_topic.h"
#include "data/model/telegram_rights.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Declared by its own header; a caller that passes or reads one includes it.
struct GroupLinkInfo;

// The named arguments of GroupManagementService::telegramChatMembers.
struct TelegramMembersQuery {
    std::optional<QString> account;
    TelegramMemberFilter filter;  // all by default
    int offset = 0;
    std::optional<QString> query;
};

// The named arguments of GroupManagementService::telegramSetAdmin.
struct TelegramAdminOptions {
    std::optional<QString> account;
    std::optional<QString> rank;
};

// The named arguments of GroupManagementService::telegramEditChat; absent fields stay as they are.
struct TelegramChatEdit {
    std::optional<QString> about;
    std::optional<QString> account;
    std::optional<QString> username;
};

class GroupManagementService : public ServiceTopic {
public:
    // An own group is managed on the homeserver; `account` is used only for Telegram chats.

    virtual Task<QString> joinGroup(GroupLinkInfo link) = 0;           // (G)
    virtual Task<GroupLinkInfo> checkGroupLink(QString linkText) = 0;  // (C)
    // Own group only (notAllowed otherwise): invite-only, the directory's link revoked. (G)
    virtual Task<void> closeGroupLink(QString chatId) = 0;
    virtual Task<std::optional<TelegramChatInfo>> telegramChatInfo(QString chatId,
                                                                   std::optional<QString> account) = 0;  // (T?)
    virtual Task<std::optional<QString>> telegramChatLink(QString chatId) = 0;                           // (T?)
    // Nothing for a chat that is neither Telegram nor an own group; telegramMembersHidden
    // when only admins may see the list. (T)
    virtual Task<std::optional<TelegramMembers>> telegramChatMembers(QString chatId, int limit,
                                                                     TelegramMembersQuery query = {}) = 0;
    virtual Task<std::optional<TelegramMemberProfile>> telegramMember(QString chatId, QString userId) = 0;  // (T?)
    // The users who could not be added, with the reason. (T or G+)
    virtual Task<QList<TelegramMissed>> telegramAddMembers(QString chatId, QList<QString> userIds,
                                                           std::optional<QString> account = std::nullopt) = 0;
    virtual Task<void> telegramRemoveMember(QString chatId, TelegramPeerRef member, bool ban) = 0;  // (T or G+)
    // In an own group, full rights lift a ban. (T or G+)
    virtual Task<void> telegramRestrictMember(QString chatId, TelegramPeerRef member, TelegramMemberRights rights,
                                              std::optional<QString> account = std::nullopt,
                                              std::optional<QDateTime> until = std::nullopt) = 0;
    virtual Task<void> telegramSetAdmin(QString chatId, TelegramPeerRef member, TelegramAdminRights rights,
                                        TelegramAdminOptions options = {}) = 0;  // (T or G+)
    // The slow mode goes to the bridge in whole seconds. (T or G+)
    virtual Task<void> telegramSetPermissions(QString chatId, TelegramMemberRights rights,
                                              std::optional<Duration> slowMode) = 0;
    virtual Task<void> telegramEditChat(QString chatId, TelegramChatEdit edit) = 0;  // (T or G+)
    virtual Task<QString> telegramRevokeLink(QString chatId) = 0;                    // the new link (T or C)
};
