#pragma once

// Entities found in plain message text that the user did not format as links:
// web addresses, e-mail addresses, @username mentions, #hashtags and /bot commands.
// Positions are UTF-16 offsets; `end` is exclusive.

#include <QList>
#include <QString>

#include <optional>

enum class TextEntityKind { url, email, mention, hashtag, botCommand };

// Compared by value.
struct FoundEntity {
    TextEntityKind kind = TextEntityKind::url;
    int start = 0;
    int end = 0;

    QString toString() const;  // "FoundEntity(url, 4, 15)"
    bool operator==(const FoundEntity&) const = default;
};

namespace text_entities {

QString kindName(TextEntityKind kind);  // "url", "email", "mention", "hashtag", "botCommand"

// The entities of a text in text order, never overlapping. Bot commands only when asked for.
QList<FoundEntity> findTextEntities(const QString& text, bool botCommands);

// The address a tap on the entity opens, or nothing when it does not make one.
std::optional<QString> entityTarget(const FoundEntity& entity, const QString& text);

// "ravlen-hashtag:<tag>" for "#tag" or "tag"; the tag percent-encoded as a path.
QString hashtagLink(const QString& hashtag);
// "ravlen-command:<command>" for "/start@somebot"; percent-encoded as a path.
QString botCommandLink(const QString& command);
// "#tag" of a hashtag link; nothing for any other address or an empty tag.
std::optional<QString> hashtagOfLink(const QString& address);
// "/start@somebot" of a command link; nothing for any other address or an empty command.
std::optional<QString> botCommandOfLink(const QString& address);

// The top-level domains an address without a protocol may end in (lower case).
bool isKnownTopLevelDomain(const QString& tld);

}  // namespace text_entities
