#pragma once

// The abstract chat back end: every screen, store and notifier reaches chats only
// through ChatService, the sum of the topics below. A consumer takes the narrowest
// topic it needs; the one implementation is the Matrix chat service.
//
// Conventions for every operation below:
// - A chat id is the Matrix room id, an event id the Matrix event id, a local id
//   the transaction id a message was sent with. Pictures are "mxc:" references.
//   `account` names the bridged account (ChatSummary::bridgeReceiver); absent is
//   the user's default account on that bridge.
// - A Task completes once with its result or fails by throwing ChatException;
//   nothing else crosses the interface. The failure letter after each operation:
//     G   guarded: any failure arrives as ChatException by the failure mapping;
//     G+  guarded with the chat id: failures that mean the user left become chatGone;
//     T, W, I  the Telegram, WhatsApp or Instagram bridge's guard;
//     T?  as T, but no route on the bridge gives the empty result, not telegramNoRoute;
//     C   the failure of the web API client the operation forwards to;
//     Q   quiet: never fails, gives the empty result named;
//     S   serialised and guarded: calls of one operation run one after another in
//         call order, each after the previous finished (failed or not), each
//         completing with its own outcome;
//     -   not guarded: platform failures pass through unchanged.
// - Streams named watch... are single-subscription: each call gives a new stream
//   whose work starts on listen and stops when the listener cancels; they emit the
//   first value as soon as it is known, then every change. goneChats,
//   incomingMessages and telegramCallRings are broadcast streams shared by all.
// - For a chat the client does not know, nearly every operation finishes without effect.
// - Parameters are taken by value: implementations are coroutines that outlive the call.

#include "data/model/admin_service.h"
#include "data/model/attachment_service.h"
#include "data/model/bot_service.h"
#include "data/model/chat_error.h"
#include "data/model/chat_list_service.h"
#include "data/model/comment_service.h"
#include "data/model/contacts_service.h"
#include "data/model/directory_service.h"
#include "data/model/draft_service.h"
#include "data/model/folder_service.h"
#include "data/model/group_management_service.h"
#include "data/model/group_service.h"
#include "data/model/history_service.h"
#include "data/model/instagram_account_service.h"
#include "data/model/leaving_service.h"
#include "data/model/media_service.h"
#include "data/model/message_action_service.h"
#include "data/model/message_search_service.h"
#include "data/model/pinned_messages_service.h"
#include "data/model/profile_service.h"
#include "data/model/push_service.h"
#include "data/model/rates_service.h"
#include "data/model/scheduled_messages_service.h"
#include "data/model/sending_service.h"
#include "data/model/session_service.h"
#include "data/model/sponsored_service.h"
#include "data/model/sticker_service.h"
#include "data/model/story_service.h"
#include "data/model/telegram_account_service.h"
#include "data/model/telegram_call_service.h"
#include "data/model/telegram_chat_service.h"
#include "data/model/timeline_service.h"
#include "data/model/translation_service.h"
#include "data/model/whatsapp_account_service.h"

class ChatService : public SessionService,
                    public ChatListService,
                    public TimelineService,
                    public SendingService,
                    public MediaService,
                    public ScheduledMessagesService,
                    public AttachmentService,
                    public GroupService,
                    public LeavingService,
                    public ProfileService,
                    public DirectoryService,
                    public ContactsService,
                    public FolderService,
                    public DraftService,
                    public PinnedMessagesService,
                    public PushService,
                    public MessageSearchService,
                    public HistoryService,
                    public SponsoredService,
                    public RatesService,
                    public StickerService,
                    public TranslationService,
                    public GroupManagementService,
                    public TelegramAccountService,
                    public WhatsAppAccountService,
                    public InstagramAccountService,
                    public TelegramChatService,
                    public MessageActionService,
                    public BotService,
                    public CommentService,
                    public StoryService,
                    public TelegramCallService,
                    public AdminService {
public:
    ~ChatService() override = default;
};
