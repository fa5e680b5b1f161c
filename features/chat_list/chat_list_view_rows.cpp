/*
 * Turns the view's current state into the flat list of ListRow values that the canvas draws.
 * pageRows produces one of three shapes: a single empty row for error or loading; the search page
 * of title matches plus found messages; or the normal page of pull hint, archive row and pinned
 * and other chats, split into main sections when there are two or more. Rows hold raw pointers to
 * ChatSummary values, so each list they point into (chats_, the shown chats' source, the found
 * rows, the sections) is pushed into `keep`, which travels with the rows. foundRowOf reshapes a
 * chat's summary so that its row shows a found message.
 */
#include "features/chat_list/chat_list_view.h"

#include "data/providers/folder_providers.h"
#include "data/providers/passcode.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "data/strings/error_text.h"
#include "data/text/message_search.h"
#include "features/chat_list/tab_slide.h"
#include "l10n/localization_scope.h"
#include "platform/async/detach.h"
#include "platform/async/promise.h"
#include "theme/theme_scope.h"
#include "widgets/container_scope.h"
#include "widgets/dialogs.h"
#include "widgets/interface_scale.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using chat_selection::Action;
using ui_scale::px;

namespace {

// The summary a found message shows as its row.
ChatSummary foundRowOf(const ChatSummary& chat, const ChatMessage& message, const QString& query) {
    // The row is a copy of the chat whose last message is replaced by the found one. Counts, pin,
    // typing and draft are cleared, so the tile shows no counters, pin or draft and takes its
    // preview from this message. Status "sent" keeps an own message from getting the failed mark.
    ChatSummary row = chat;
    LastMessage last;
    last.isMine = message.isMine;
    last.senderName = message.senderName;
    last.kind = message.kind;
    last.telegramService = message.telegramService;
    last.status = MessageStatus::sent;
    // The preview text is a search snippet of the message around the query, not the full message
    // text.
    last.text = message_search::searchSnippet(message.text, query);
    row.lastMessage = last;
    row.lastActivity = message.time;
    row.unreadCount = 0;
    row.mentionCount = 0;
    row.markedUnread = false;
    row.isPinned = false;
    row.typing.clear();
    row.draft.reset();
    return row;
}

}  // namespace

QList<ListRow> ChatListView::pageRows(std::vector<std::shared_ptr<const void>>& keep) {
    const bool russian = language() == UiLanguage::russian;
    QList<ListRow> rows;
    const auto emptyRow = [&](const QString& text) {
        ListRow r;
        r.kind = ListRow::Kind::empty;
        r.key = u"empty"_s;
        r.text = text;
        // Height is in logical units and never under 120. Example: a 900-pixel canvas at scale
        // factor 1.5 gives 600; a canvas not yet laid out counts as 400.
        r.height = std::max(120.0, (canvas_->height() > 0 ? canvas_->height() : 400) / ui_scale::factor());
        return r;
    };
    if (chatsState_ == ChatsState::error) {
        rows << emptyRow(russian ? u"Что-то пошло не так"_s : u"Something went wrong"_s);
        return rows;
    }
    if (chatsState_ == ChatsState::loading) {
        rows << emptyRow(russian ? u"Загрузка…"_s : u"Loading…"_s);
        return rows;
    }
    // The chat rows below point into *chats_; keeping the shared list alive keeps those pointers
    // valid for as long as the caller holds `keep`.
    keep.push_back(chats_);
    keep.push_back(pass_.shownChats.source);  // a Telegram folder's chats live there
    const QList<ChatSummary>& chats = *chats_;
    const auto chatRow = [&](const ChatSummary& c, bool pinned) {
        ListRow r;
        r.kind = ListRow::Kind::chat;
        r.key = c.id;
        r.height = chat_tile::rowHeight;
        r.chat = &c;
        r.options.pinned = pinned;
        r.options.selected = selection_.isSelected(c.id);
        r.options.active = openChat_ && *openChat_ == c.id;
        // No row offers a swipe while chats are being selected.
        r.swipe = selection_.selecting() ? chat_selection::RowSwipe::none
                                         : chat_selection::rowSwipe(chatSwipe_, pass_.place, c);
        return r;
    };

    if (searchOpen_) {
        // Title matching ignores case through toLower on both sides; forum topics (those with a
        // forumId) are never listed.
        const QString q = query_.toLower();
        for (const auto& c : chats) {
            if (c.forumId || !chat_text::chatTitle(language(), c).toLower().contains(q)) continue;
            ListRow r = chatRow(c, false);
            r.options.showDraft = false;
            r.swipe = chat_selection::RowSwipe::none;
            rows << r;
        }
        // Maps chat ids to indices so each found message finds its chat in one lookup; a message
        // whose chat is missing is dropped.
        QHash<QString, int> byId;
        for (int i = 0; i < chats.size(); ++i) byId.insert(chats[i].id, i);
        // Found rows live in a shared list pushed into `keep`, because the rows point into it.
        auto found = std::make_shared<QList<ChatSummary>>();
        QStringList messageIds;
        for (const auto& f : found_->found()) {
            const auto it = byId.constFind(f.chatId);
            if (it == byId.cend()) continue;  // a chat the user no longer has
            *found << foundRowOf(chats[*it], f.message, found_->query());
            messageIds << f.message.id;
        }
        keep.push_back(found);
        if (!found->isEmpty()) {
            ListRow header;
            header.kind = ListRow::Kind::foundHeader;
            header.key = u"found-messages-header"_s;
            header.height = list_rows::foundHeaderHeight;
            header.text = russian ? u"Сообщения"_s : u"Messages"_s;
            rows << header;
            for (int i = 0; i < found->size(); ++i) {
                ListRow r = chatRow((*found)[i], false);
                // The key includes the message id, so several messages from one chat get distinct
                // rows.
                r.key = u"found-"_s + (*found)[i].id + u'-' + messageIds[i];
                r.options.showDraft = false;
                r.options.selected = false;
                // A message found in the open chat is not that chat's row: it is never the active one.
                r.options.active = false;
                r.options.highlight = found_->query();
                r.swipe = chat_selection::RowSwipe::none;
                r.messageId = messageIds[i];
                rows << r;
            }
        }
        // A failure row is added even under title matches, with its height forced to 80. "Nothing
        // found" appears only when there is no failure and no row at all.
        if (const auto& failure = found_->failure()) {
            // A failed server search is told, not passed off as "nothing found".
            ListRow r = emptyRow(error_text::chatErrorText(language(), failure->error, failure->retryAfter));
            r.key = u"found-failed"_s;
            r.height = 80;
            rows << r;
        } else if (rows.isEmpty()) {
            rows << emptyRow(russian ? u"Ничего не найдено"_s : u"Nothing found"_s);
        }
        return rows;
    }

    // The hint grows with the pull distance, and it marks the reveal once the distance reaches
    // archive_pull::threshold.
    if (pull_.distance > 0) {
        ListRow r;
        r.kind = ListRow::Kind::pullHint;
        r.key = u"archive-pull"_s;
        r.height = archive_pull::hintHeight(pull_.distance);
        r.text = archive_pull::hintText(pull_.distance, russian);
        r.reveals = pull_.distance >= archive_pull::threshold;
        rows << r;
    }
    if (pass_.archiveRowShown) {
        ListRow r;
        r.kind = ListRow::Kind::archive;
        r.key = u"archive-row"_s;
        r.height = list_rows::archiveHeight;
        r.title = list_rows::archiveName(russian, true);
        const QList<ChatSummary> archived = pass_.archiveChats.all();
        r.names = list_rows::archiveNamesLine(l10n::of(this), archived);
        r.unreadChats = int(std::count_if(archived.begin(), archived.end(), chat_folders::isUnread));
        // True when the archive is pinned in the list rather than hidden.
        r.archiveHides = !archiveHidden_;
        rows << r;
    }
    const ShownChats& shown = pass_.shownChats;
    // This shows "Start your first chat" when the user has no chats at all, and "No chats here
    // yet" when only this tab is empty.
    if (shown.isEmpty() && !pass_.archiveRowShown) {
        rows << emptyRow(chats.isEmpty() ? (russian ? u"Начните первый чат"_s : u"Start your first chat"_s)
                                         : (russian ? u"Здесь пока нет чатов"_s : u"No chats here yet"_s));
        return rows;
    }
    // Dragging pins needs a selection, at least two pinned chats, and a place that is not a
    // Telegram folder.
    const bool canDrag = selection_.selecting() && shown.pinned.size() >= 2 && !pass_.place.telegramFolder;
    if (pass_.place.sections) {
        auto sections =
            std::make_shared<QList<MainSection>>(chat_folders::mainSections(shown.toTabChats(), *pass_.place.sections));
        // With fewer than two sections the code falls through to the flat pinned-then-others list.
        if (sections->size() >= 2) {
            keep.push_back(sections);
            for (const auto& section : *sections) {
                ListRow header;
                header.kind = ListRow::Kind::sectionHeader;
                header.key = u"main-section-"_s + section.id;
                header.height = list_rows::sectionHeight;
                header.section = section;
                header.folded = pass_.place.sections->isMainSectionFolded(section.id);
                // folds_ learns the current fold state and whether motion is allowed. rolling()
                // gives the visible fraction only while a fold animates.
                folds_.follow(section.id, header.folded, motion());
                if (const auto height = folds_.rolling(section.id)) {
                    // Rolling: the first screenful of rows as plain rows, squeezed to the height.
                    header.turn = 1 - *height;
                    rows << header;
                    ListRow rolling;
                    rolling.kind = ListRow::Kind::rolling;
                    rolling.key = u"main-section-rows-"_s + section.id;
                    // Only as many rows as rowsWhileRolling allows for the window height, in
                    // logical pixels, are drawn while rolling. Example: 8 rows at fraction 0.25
                    // take the height of 2 rows.
                    const int n = SectionFolds::rowsWhileRolling(int(section.chats.size()), window()->height() / px(1));
                    for (int i = 0; i < n; ++i) {
                        const ListRow r = chatRow(section.chats[i], i < section.pinned.size());
                        rolling.rolled << ListRow::Rolled{r.chat, r.options};
                    }
                    rolling.scale = *height;
                    rolling.height = n * chat_tile::rowHeight * *height;
                    rows << rolling;
                    continue;
                }
                rows << header;
                // A folded section shows only its header.
                if (header.folded) continue;
                const bool drag = selection_.selecting() && section.pinned.size() >= 2;
                for (int i = 0; i < section.chats.size(); ++i) {
                    const bool pinned = i < section.pinned.size();
                    ListRow r = chatRow(section.chats[i], pinned);
                    // Pinned rows in a section carry the section id as their block, so dragging
                    // reorders them only within that section.
                    if (pinned) {
                        r.block = section.id;
                        r.blockIndex = i;
                        r.options.reordering = drag;
                    }
                    rows << r;
                }
            }
            return rows;
        }
    }
    // The flat list puts pinned chats first, each with its index in the pins block, then the
    // others.
    for (int i = 0; i < shown.pinned.size(); ++i) {
        const ChatSummary& c = shown.pinnedAt(i);
        ListRow r = chatRow(c, true);
        r.block = list_rows::pinsBlock;
        r.blockIndex = i;
        r.options.reordering = canDrag;
        rows << r;
    }
    for (int i = 0; i < shown.others.size(); ++i) {
        const ChatSummary& c = shown.otherAt(i);
        rows << chatRow(c, false);
    }
    return rows;
}
