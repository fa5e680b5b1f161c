#pragma once

// Mentions: pieces of a plain message text that stand for a user, travelling
// beside the text. Positions are UTF-16 offsets.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

// The text shown in the message and the user id it stands for; "*" is everybody.
// Compared by value.
struct Mention {
    QString text;
    QString userId;

    QString toString() const;  // "Mention(@bob, @bob:example.org)"
    bool operator==(const Mention&) const = default;
};

// One place of a mention in a text.
struct MentionSpan {
    int start = 0;
    int end = 0;
    Mention mention;
    bool operator==(const MentionSpan&) const = default;
};

// The mention being typed: where its "@" stands and what follows it up to the caret.
struct MentionQuery {
    int start = 0;
    QString query;

    QString toString() const;
    bool operator==(const MentionQuery&) const = default;
};

// One row of the mention picker. User id "*" is everybody, "#bot:<name>" an inline bot.
struct MentionCandidate {
    QString userId;
    QString name;
    std::optional<QString> username;  // without "@"
    std::optional<QString> avatar;

    // What picking the row inserts: "@username", or the name when there is none.
    Mention mention() const;
    bool operator==(const MentionCandidate&) const = default;
};

namespace mentions {

inline const QString everybody = QStringLiteral("*");
inline const QString inlineBotPrefix = QStringLiteral("#bot:");

// Where the mentions stand in text as whole words, longer texts first, sorted by start.
QList<MentionSpan> mentionSpans(const QString& text, const QList<Mention>& mentions);

// Mentions typed by hand as @username of a member (or @all when everybody is allowed).
QList<Mention> typedMentions(const QString& text, bool everyoneAllowed, const QList<MentionCandidate>& candidates);

std::optional<MentionQuery> mentionQueryOf(const QString& text, int caret);

struct CandidateOptions {
    std::optional<QString> everyoneName{};
    QList<MentionCandidate> inlineBots{};
    QStringList recent{};  // user ids, latest first
};
QList<MentionCandidate> mentionCandidates(const QList<MentionCandidate>& members, const QString& query,
                                          const CandidateOptions& options = {});

// The everybody row of the picker.
MentionCandidate everyoneCandidate(const QString& everyoneName);

QString usernameLink(const QString& username);  // "ravlen-mention:alice"
std::optional<QString> usernameOfLink(const QString& address);

// A typed @username: group 1 is the name.
const QRegularExpression& usernameInText();

}  // namespace mentions
