#pragma once

// Chat drafts: the unsent content of one chat's message input, its kept JSON
// content, its conversion to and from the input, and whose copy wins.

#include "data/text/custom_emoji.h"
#include "data/text/mentions.h"
#include "data/text/text_styles.h"

#include <QChar>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>

// A custom emoji written in a draft text as its alt text at offset..offset+length.
struct DraftEmoji {
    int offset = 0;
    int length = 0;
    CustomEmoji emoji;
    bool operator==(const DraftEmoji&) const = default;
};

struct ChatDraft {
    QString text;  // custom emoji written as their alt texts
    std::optional<QString> replyTo;
    QDateTime time = QDateTime::fromMSecsSinceEpoch(0);  // epoch when unknown
    QList<Mention> mentions;                             // distinct, in order of first occurrence in text
    QList<DraftEmoji> emoji;
    QList<StyleRange> styles;  // tidy

    // An empty draft means no draft at all.
    bool isEmpty() const { return text.isEmpty() && !replyTo.has_value(); }
    // Same content, whatever the time.
    bool sameAs(const ChatDraft& other) const;
    bool operator==(const ChatDraft& other) const { return time == other.time && sameAs(other); }
    QString toString() const;
};

namespace drafts {

inline constexpr int maxTextLength = 20000;

// The JSON content kept on the server and locally.
boost::json::object draftContent(const ChatDraft& draft);
// Reads content leniently: a malformed field drops only itself.
std::optional<ChatDraft> draftOf(const boost::json::object* content);
std::optional<ChatDraft> draftOf(const std::optional<boost::json::object>& content);

// 32-bit FNV-1a over the UTF-16 units (low byte first): ties kept styles to their text.
std::uint32_t draftTextMark(QStringView text);

// One line for the chat list.
QString draftPreview(const ChatDraft& draft);

// The draft of the message input, whose custom emoji stand as private-use characters.
ChatDraft draftOfField(const QHash<QChar, CustomEmoji>& writtenEmoji, const QList<Mention>& mentions,
                       const std::optional<QString>& replyTo, const QList<StyleRange>& styles, const QString& text,
                       const QDateTime& time);

// The input text and ranges of a draft; `emojiChar` allocates the input's character.
StyledText fieldOf(const ChatDraft& draft, const std::function<QChar(const CustomEmoji&)>& emojiChar);

// Whether a draft that came from the server replaces the local one.
bool serverDraftWins(const std::optional<ChatDraft>& local, const ChatDraft& server, bool localUnsent);

}  // namespace drafts
