/*
 * Decision rules of the message input, plus two small trackers and a store for pasted files. The
 * input_rules functions turn flags and the compose target into actions, strip models, send
 * requests and menu keys, with no state of their own. LinkFollower remembers the first link in the
 * text, its preview and a dismissed link. TypingNotice limits how often typing is reported.
 * PastedFiles writes pasted images to an owner-only folder and deletes only files lying directly
 * in it.
 */
#include "features/composer/input_rules.h"

#include "data/strings/chat_text.h"
#include "data/strings/forward_text.h"
#include "data/text/spoiler_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace input_rules {

// Ctrl+Shift always submits and Shift alone always breaks the line; Ctrl and plain Enter swap
// roles according to sendByCtrlEnter.
EnterAction enterAction(bool ctrl, bool shift, bool sendByCtrlEnter) {
    if (ctrl && shift) return EnterAction::submit;
    if (shift) return EnterAction::newLine;
    if (ctrl) return sendByCtrlEnter ? EnterAction::submit : EnterAction::newLine;
    return sendByCtrlEnter ? EnterAction::newLine : EnterAction::submit;
}

// An edit or a forward can be sent with empty text; a visible recording blocks sending in every
// case.
bool canSend(bool hasText, const ComposeTarget& target, bool recordingShown) {
    return (hasText || target.editing || !target.forwarding.isEmpty()) && !recordingShown;
}

bool hasSendMenu(bool editing, bool withOptions, bool translate, bool schedule) {
    return !editing && (withOptions || translate || schedule);
}

// Priority: an open panel shows the keyboard, then any text shows the smile, then the last tab if
// it is allowed.
EmojiButtonState emojiButtonState(bool panelOpen, bool hasText, ComposerTab lastTab, bool stickersAllowed,
                                  bool gifsAvailable) {
    if (panelOpen) return EmojiButtonState::keyboard;
    if (hasText) return EmojiButtonState::smile;
    if (lastTab == ComposerTab::stickers && stickersAllowed) return EmojiButtonState::sticker;
    if (lastTab == ComposerTab::gif && gifsAvailable) return EmojiButtonState::gif;
    return EmojiButtonState::smile;
}

// Up edits the last message only when the field is empty and nothing is being replied to, edited
// or forwarded.
bool editsLastOnUp(const QString& text, const ComposeTarget& target) {
    return text.isEmpty() && !target.replyTo && !target.editing && target.forwarding.isEmpty();
}

// Options are attached only when the host takes them and silent or link dismissal is set; with
// both false the request carries none. Empty text passes only when forwarding.
std::optional<SendRequest> sendRequest(const QString& text, bool forwarding, bool linkDismissed, bool hostTakesOptions,
                                       bool silent) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() && !forwarding) return std::nullopt;
    if (!hostTakesOptions || (!silent && !linkDismissed)) return SendRequest{trimmed, std::nullopt};
    return SendRequest{trimmed, SendOptions{silent, linkDismissed}};
}

// The first matching case wins: editing, then reply, then forward.
std::optional<ComposeStripModel> stripOf(UiLanguage language, const ComposeTarget& target, bool desktop) {
    const auto tr = [language](const char16_t* en, const char16_t* ru) {
        return ui_language::choose(language, QString::fromUtf16(en), QString::fromUtf16(ru));
    };
    if (target.editing) {
        return ComposeStripModel{u"compose-strip"_s,   u"edit"_s,         false, tr(u"Editing", u"Редактирование"),
                                 target.editing->text, target.editing->id};
    }
    if (target.replyTo) {
        const auto& m = *target.replyTo;
        const QString name = chat_text::personName(language, m.senderId, m.senderName);
        if (target.replyQuote) {
            // Whitespace runs, newlines included, become single spaces so the quote fits one line:
            // "a\n\n b" becomes "a b".
            static const QRegularExpression spaces(u"\\s+"_s);
            QString quote = target.replyQuote->text;
            quote.replace(spaces, u" "_s);
            return ComposeStripModel{u"compose-strip"_s,
                                     u"format_quote"_s,
                                     false,
                                     tr(u"Reply to quote by ", u"Ответ на цитату ") + name,
                                     quote,
                                     m.id};
        }
        // Spoilers are masked before the preview text is made.
        const QString text =
            chat_text::messagePreview(language, m.kind, spoiler_text::maskSpoilers(m.text, m.formattedText));
        return ComposeStripModel{
            u"compose-strip"_s, u"reply"_s, false, tr(u"Reply to ", u"В ответ ") + name, text, m.id};
    }
    if (!target.forwarding.isEmpty()) {
        return ComposeStripModel{u"compose-strip"_s,
                                 u"reply"_s,
                                 true,
                                 forward_text::forwardStripTitle(language, target.forwarding, desktop),
                                 forward_text::forwardStripText(language, target.forwarding, desktop),
                                 std::nullopt};
    }
    return std::nullopt;
}

std::optional<ComposeStripModel> linkStripOf(const std::optional<QString>& link,
                                             const std::optional<LinkPreview>& preview,
                                             const std::optional<QString>& dismissed, bool editing) {
    // No strip when there is no link, when the link was dismissed, or while editing.
    if (!link || link == dismissed || editing) return std::nullopt;
    // The title prefers the preview's site name, and the text its title, then description, then
    // the address itself.
    QString title = preview && preview->siteName && !preview->siteName->isEmpty() ? *preview->siteName
                                                                                  : link_preview::linkSiteOf(*link);
    QString text = *link;
    if (preview && preview->title && !preview->title->isEmpty()) text = *preview->title;
    else if (preview && preview->description && !preview->description->isEmpty()) text = *preview->description;
    return ComposeStripModel{u"link-strip"_s, u"link"_s, false, title, text, std::nullopt};
}

// Keys come in a fixed order: translate, schedule, silent. Silent is offered for a forward even
// without text.
QStringList sendMenuKeys(const QString& written, bool forwarding, bool translate, bool translating, bool schedule,
                         bool withOptions) {
    const bool hasText = !written.trimmed().isEmpty();
    QStringList keys;
    if (translate && hasText && !translating) keys << u"translate-draft"_s;
    if (hasText && schedule) keys << u"send-schedule"_s;
    if (withOptions && (hasText || forwarding)) keys << u"send-silent"_s;
    return keys;
}

// Out-of-range bounds collapse to the end, so "abc" with start 5 appends. Reversed bounds are
// swapped. The caret lands after the insertion: replaced("abcd",1,3,"X") gives {"aXd", 2}.
std::pair<QString, int> replaced(const QString& text, int start, int end, const QString& inserted) {
    if (start < 0 || end < 0 || start > text.size() || end > text.size()) start = end = int(text.size());
    if (start > end) std::swap(start, end);
    QString next = text;
    next.replace(start, end - start, inserted);
    return {next, start + int(inserted.size())};
}

}  // namespace input_rules

// Outer none means nothing changed; otherwise the inner value is the new link, possibly none. A
// new link clears the old preview, and the dismissal survives only if it names the new link.
std::optional<std::optional<QString>> LinkFollower::follow(const QString& text, bool editing) {
    const std::optional<QString> candidate = editing ? std::nullopt : link_preview::firstLinkOf(text);
    if (candidate == link_) return std::nullopt;
    link_ = candidate;
    preview_.reset();
    if (dismissed_ != candidate) dismissed_.reset();
    return candidate;
}

// Previews for a link no longer followed, or empty ones, are ignored.
void LinkFollower::previewArrived(const QString& forLink, std::optional<LinkPreview> preview) {
    if (link_ != forLink || !preview) return;
    preview_ = std::move(preview);
}

// Returns true on the first change and again only once renewMs has passed since the last true; in
// between it returns none. Blank text stops.
std::optional<bool> TypingNotice::changed(const QString& text, const QDateTime& now) {
    if (text.trimmed().isEmpty()) return stop();
    if (!since_ || since_->msecsTo(now) >= renewMs) {
        since_ = now;
        return true;
    }
    return std::nullopt;
}

// Gives false once after a start; further stops return none.
std::optional<bool> TypingNotice::stop() {
    if (!since_) return std::nullopt;
    since_.reset();
    return false;
}

namespace input_rules {

// Only local file URLs count. If plain text comes too, every non-empty line must name one of those
// files as path, URL or encoded URL, or the paste is treated as text and the list comes back
// empty: "/tmp/a.png" keeps it, "hello" empties it.
QStringList pastedFiles(const QList<QUrl>& urls, const std::optional<QString>& plainText) {
    QStringList files;
    QSet<QString> names;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) continue;
        files << url.toLocalFile();
        names << url.toLocalFile() << url.toString() << url.toString(QUrl::FullyEncoded);
    }
    if (files.isEmpty() || !plainText) return files;
    for (const QString& line : plainText->split(u'\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !names.contains(name)) return {};
    }
    return files;
}

}  // namespace input_rules

// Permissions are narrowed even when the folder already existed.
bool PastedFiles::makeFolder() {
    QDir dir(folder_);
    if (!dir.exists() && !QDir().mkpath(folder_)) return false;
    // Kept private: pasted pictures may be anything the user copied.
    return QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::optional<QString> PastedFiles::writeImage(const QByteArray& png, qint64 nowMs) {
    if (png.isEmpty() || !makeFolder()) return std::nullopt;
    const QString path = folder_ + u"/image-"_s + QString::number(nowMs) + u".png"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A short write or failed flush removes the partial file.
    if (file.write(png) != png.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        return std::nullopt;
    }
    file.close();
    return path;
}

// Removes only files whose parent is the folder itself; paths elsewhere, subfolders included,
// return false.
bool PastedFiles::remove(const QString& path) {
    const QString inside = QFileInfo(path).absolutePath();
    if (QDir::cleanPath(inside) != QDir::cleanPath(QFileInfo(folder_).absoluteFilePath())) return false;
    return QFile::remove(path);
}
