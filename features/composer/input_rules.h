#pragma once

// The rules of the message input, free of widgets: which button and strips show, what the
// Enter key does, what a send hands to the host, when typing is announced, the link the
// link strip follows, and where pasted pictures are kept until they are sent.

#include "data/model/models.h"
#include "data/model/send_options.h"
#include "data/model/telegram_records.h"
#include "data/stores/composer_memory.h"
#include "data/strings/ui_language.h"
#include "data/text/link_preview.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

enum class EnterAction { submit, newLine };
enum class EmojiButtonState { smile, sticker, gif, keyboard };

// One line above the field: what the next message replies to, edits or forwards, or the link.
struct ComposeStripModel {
    QString keyName;
    QString icon;  // material icon name
    bool mirrored = false;
    QString title;
    QString text;
    std::optional<QString> showMessageId;  // the title and text show this message when tapped
    bool operator==(const ComposeStripModel&) const = default;
};

// What the host gave the input about the next message.
struct ComposeTarget {
    std::optional<ChatMessage> replyTo;
    std::optional<TelegramQuote> replyQuote;
    std::optional<ChatMessage> editing;
    QList<ChatMessage> forwarding;
};

// What `send` hands over: the trimmed text, and the options when the host takes them.
struct SendRequest {
    QString text;
    std::optional<SendOptions> options;
    bool operator==(const SendRequest&) const = default;
};

namespace input_rules {

EnterAction enterAction(bool ctrl, bool shift, bool sendByCtrlEnter);

bool canSend(bool hasText, const ComposeTarget& target, bool recordingShown);
bool hasSendMenu(bool editing, bool withOptions, bool translate, bool schedule);
EmojiButtonState emojiButtonState(bool panelOpen, bool hasText, ComposerTab lastTab, bool stickersAllowed,
                                  bool gifsAvailable);

// Up in an empty field edits the last message when nothing else is pending.
bool editsLastOnUp(const QString& text, const ComposeTarget& target);

// None when nothing is to be sent (an empty text with nothing to forward).
std::optional<SendRequest> sendRequest(const QString& text, bool forwarding, bool linkDismissed, bool hostTakesOptions,
                                       bool silent);

std::optional<ComposeStripModel> stripOf(UiLanguage language, const ComposeTarget& target, bool desktop);
std::optional<ComposeStripModel> linkStripOf(const std::optional<QString>& link,
                                             const std::optional<LinkPreview>& preview,
                                             const std::optional<QString>& dismissed, bool editing);

// The send menu's items, in order, by key: "translate-draft", "send-schedule", "send-silent".
QStringList sendMenuKeys(const QString& written, bool forwarding, bool translate, bool translating, bool schedule,
                         bool withOptions);

// The local files a paste offers for sending: none when the clipboard's plain text says more
// than the files' own names, because then the text is what the user copied (a page's copy
// handler can add any local file to it); a file manager's copy lists only the files.
QStringList pastedFiles(const QList<QUrl>& urls, const std::optional<QString>& plainText);

// A text with the selection replaced by `inserted` (an invalid selection: at the end).
std::pair<QString, int> replaced(const QString& text, int start, int end, const QString& inserted);

}  // namespace input_rules

// The link of the link strip: the first link of the text, its preview and the link whose
// strip the user closed. A dismissal lasts while that link stays the first one.
class LinkFollower {
public:
    // The new candidate, when it differs from the current link; the caller then fetches.
    std::optional<std::optional<QString>> follow(const QString& text, bool editing);
    void previewArrived(const QString& forLink, std::optional<LinkPreview> preview);
    void dismiss() { dismissed_ = link_; }

    const std::optional<QString>& link() const { return link_; }
    const std::optional<LinkPreview>& preview() const { return preview_; }
    const std::optional<QString>& dismissed() const { return dismissed_; }
    bool linkDismissed() const { return link_ && link_ == dismissed_; }

private:
    std::optional<QString> link_;
    std::optional<LinkPreview> preview_;
    std::optional<QString> dismissed_;
};

// Typing announcements: on at the first change with text and again every 20 s of typing,
// off once when the text empties or the input stops.
class TypingNotice {
public:
    static constexpr qint64 renewMs = 20000;
    // The announcement to make for this change, if any.
    std::optional<bool> changed(const QString& text, const QDateTime& now);
    std::optional<bool> stop();
    bool typing() const { return since_.has_value(); }

private:
    std::optional<QDateTime> since_;
};

// Pictures pasted from the clipboard are written into a folder only this user can read
// (mode 0700 under the cache folder) and removed once they were handed on and sent.
class PastedFiles {
public:
    explicit PastedFiles(QString cacheFolder) : folder_(std::move(cacheFolder) + QStringLiteral("/pasted")) {}

    const QString& folder() const { return folder_; }
    // The path of the written PNG; none when it cannot be written.
    std::optional<QString> writeImage(const QByteArray& png, qint64 nowMs);
    // Removes a file written here (and nothing outside the folder).
    bool remove(const QString& path);

private:
    bool makeFolder();
    QString folder_;
};
