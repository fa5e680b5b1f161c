#pragma once

// The rules behind the message menu that need no window: which entries a message offers and
// in which order, what a copy takes, which message Up edits, whether a double tap reacts, the
// notice after saving a file, and the text size of service lines.

#include "features/bubbles/chat_items.h"

#include <QList>
#include <QString>

#include <optional>

// The message menu's choices the screen carries out.
enum class MessageAction {
    reply,
    copy,
    forward,
    pin,
    unpin,
    edit,
    delete_,
    showInFolder,
    save,
    translate,
    select,
    quote,
    faveSticker,
    unfaveSticker,
    copySelected,
    copyLink,
    copyChosen,
    forwardChosen,
    deleteChosen,
    clearChosen,
    cancelDownload,
    saveAs,
    copyImage,
    copyFilename,
    copyPhone,
    retry,  // a message that failed to send: send it again
};

namespace message_menu {

enum class LinkCopy { link, email, hashtag, mention };

// What the screen knows when the menu opens on a chosen message.
struct ChosenMenu {
    bool someText = false;      // some chosen message has text
    bool allDelivered = false;  // every chosen message is delivered
};

// What decides the entries besides the message itself.
struct MenuFacts {
    bool canPost = true;
    bool canPin = false;
    bool pinned = false;
    bool canQuote = false;                // a Telegram chat
    std::optional<bool> stickerFavorite;  // a sticker message: whether it is a favourite; none when unknown
    bool copySelected = false;
    std::optional<LinkCopy> linkCopy;
    bool downloading = false;
    std::optional<ChosenMenu> chosen;
};

struct MenuEntry {
    MessageAction action;
    QString label;
    bool danger = false;
    bool operator==(const MenuEntry&) const = default;
};

// The entries in the order shown, labelled in the chosen language.
QList<MenuEntry> entries(const ChatMessage& message, const MenuFacts& facts, bool desktop, bool russian);

// The text copied for a message of an album: the one caption when exactly one member has
// text, else the chosen message's own text.
QString copyText(const MessagePtr& chosen, const QList<MessagePtr>& album);

// The newest own text message that was delivered (latest time; on equal times the first in
// the newest-first list).
MessagePtr lastEditable(const QList<MessagePtr>& newestFirst);

// A double tap reacts only on delivered messages, and only where reactions are allowed.
bool doubleTapReacts(const ChatMessage& message, bool reactionsAllowed);

enum class SavedNotice { video, photo, file, failed };
SavedNotice savedNotice(const QString& mimeType, bool saved);
// On the desktop every file, a video or photo too, is kept in the Downloads folder: the
// notice names that folder instead of a gallery.
QString savedNoticeText(SavedNotice notice, bool russian, bool desktop);

// max(size, 16) − 2.
double telegramServiceSize(double messageTextSize);

}  // namespace message_menu
