/*
 * Places, reads and suggests mentions in plain message text, with all offsets in UTF-16 code
 * units. mentionSpans puts known mentions at whole-word positions, and typedMentions resolves
 * hand-typed @names against the candidates' usernames. The picker first calls mentionQueryOf to
 * find the "@" being typed before the caret, then mentionCandidates to filter and order its rows
 * for that query. usernameLink and usernameOfLink write and read the "ravlen-mention:" address of
 * a username.
 */
#include "data/text/mentions.h"

#include "data/text/text_cut.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

QString Mention::toString() const {
    return u"Mention("_s + text + u", "_s + userId + u")"_s;
}

QString MentionQuery::toString() const {
    return u"MentionQuery("_s + QString::number(start) + u", "_s + query + u")"_s;
}

Mention MentionCandidate::mention() const {
    if (username) return Mention{u"@"_s + *username, userId};
    return Mention{name, userId};
}

namespace mentions {

namespace {

// Letters, numbers, "_" and "@", judged one code unit at a time.
bool isWordUnit(QChar c) {
    // A surrogate half counts as no letter, so a character outside the BMP next to a mention does
    // not block it.
    return c.isLetter() || c.isNumber() || c == u'_' || c == u'@';
}

}  // namespace

QList<MentionSpan> mentionSpans(const QString& text, const QList<Mention>& mentionList) {
    // Duplicates go first so no mention is searched twice; longest texts are placed first, so
    // "@bob smith" claims its stretch before "@bob" can take part of it; equal lengths keep list
    // order.
    QList<Mention> distinct;
    for (const auto& m : mentionList)
        if (!distinct.contains(m)) distinct.append(m);
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](const Mention& a, const Mention& b) { return a.text.size() > b.text.size(); });

    QList<MentionSpan> spans;
    const int n = int(text.size());
    for (const auto& m : distinct) {
        const int length = int(m.text.size());
        // An empty text would match at every offset.
        if (length == 0) continue;
        // Each hit is followed by a search from one unit further, so overlapping occurrences are
        // tried too.
        for (int j = int(text.indexOf(m.text)); j >= 0; j = int(text.indexOf(m.text, j + 1))) {
            const int end = j + length;
            // Whole-word rule: "@bob" inside "x@bob" or "@bobby" is skipped because "x" and "b"
            // are word units.
            if (j > 0 && isWordUnit(text.at(j - 1))) continue;
            if (end < n && isWordUnit(text.at(end))) continue;
            // Checked against every span placed so far; whichever mention claimed a stretch first
            // keeps it.
            const bool taken = std::any_of(spans.begin(), spans.end(),
                                           [&](const MentionSpan& s) { return s.start < end && s.end > j; });
            if (taken) continue;
            spans.append(MentionSpan{j, end, m});
        }
    }
    // Spans come out in text order; stable for equal starts.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const MentionSpan& a, const MentionSpan& b) { return a.start < b.start; });
    return spans;
}

const QRegularExpression& usernameInText() {
    // \s is Unicode white space; the name itself is ASCII only.
    static const QRegularExpression re(u"(?:^|(?<=[\\s(]))@([a-zA-Z0-9_]{1,32})(?![a-zA-Z0-9_])"_s,
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QList<Mention> typedMentions(const QString& text, bool everyoneAllowed, const QList<MentionCandidate>& candidates) {
    QHash<QString, QString> byUsername;
    for (const auto& c : candidates) {
        // The everybody row, inline bots and rows without a username are left out, so "@all"
        // reaches everybody only through the everyoneAllowed branch. Keys are lower-cased for a
        // case-insensitive lookup, and a later candidate replaces an earlier one with the same
        // key.
        if (!c.username || c.userId == everybody || c.userId.startsWith(inlineBotPrefix)) continue;
        byUsername.insert(c.username->toLower(), c.userId);
    }
    QList<Mention> out;
    QSet<QString> seen;
    // The matcher refuses lone surrogates; U+FFFD keeps every offset.
    auto it = usernameInText().globalMatch(text_cut::drawable(text));
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(1).toLower();
        QString userId;
        // When everybody is not allowed, "@all" is looked up like any other username.
        if (name == u"all" && everyoneAllowed) {
            userId = everybody;
        } else {
            const auto found = byUsername.constFind(name);
            if (found == byUsername.constEnd()) continue;
            userId = *found;
        }
        // Each user once, at its first appearance; the mention text is the whole match as typed,
        // so "@Alice" keeps its capital.
        if (seen.contains(userId)) continue;
        seen.insert(userId);
        out.append(Mention{m.captured(0), userId});
    }
    return out;
}

std::optional<MentionQuery> mentionQueryOf(const QString& text, int caret) {
    // The caret is the offset after the last typed unit; 0 or past the end gives nothing.
    if (caret < 1 || caret > text.size()) return std::nullopt;
    // The scan does not stop at spaces: in "hi @bo x" with the caret at the end, the "@" at 3
    // follows a space and the query is "bo x". An "@" inside a word is passed over and the scan
    // goes on.
    for (int i = caret - 1; i >= 0; --i) {
        if (text.at(i) != u'@') continue;
        if (i == 0 || text.at(i - 1) == u' ' || text.at(i - 1) == u'\n')
            return MentionQuery{i, text.mid(i + 1, caret - i - 1)};
    }
    return std::nullopt;
}

MentionCandidate everyoneCandidate(const QString& everyoneName) {
    return MentionCandidate{everybody, everyoneName, u"all"_s, std::nullopt};
}

QList<MentionCandidate> mentionCandidates(const QList<MentionCandidate>& members, const QString& query,
                                          const CandidateOptions& options) {
    // Both sides are lower-cased, so matching ignores case.
    const QString q = query.toLower();
    const bool spaced = q.contains(u' ');
    // A member fits when the query starts its username, the first word of its name, the rest after
    // the first space, or, if the query holds a space, the whole name. Example: for "Ann Lee",
    // "le" fits through the rest and "ann l" only through the whole name.
    const auto fits = [&](const MentionCandidate& c) {
        if (q.isEmpty()) return true;
        if (c.username && c.username->toLower().startsWith(q)) return true;
        const QString name = c.name.toLower();
        const int space = int(name.indexOf(u' '));
        const QString first = space < 0 ? name : name.left(space);
        QString rest;
        if (space >= 0) {
            rest = name.mid(space + 1);
            int lead = 0;
            while (lead < rest.size() && rest.at(lead).isSpace()) ++lead;
            rest.remove(0, lead);
        }
        return first.startsWith(q) || (!rest.isEmpty() && rest.startsWith(q)) || (spaced && name.startsWith(q));
    };

    QList<MentionCandidate> kept;
    for (const auto& m : members)
        if (fits(m)) kept.append(m);

    // With an empty query, members listed in recent come first in that order, the others after in
    // their own order.
    if (q.isEmpty() && !options.recent.isEmpty()) {
        const auto rank = [&](const MentionCandidate& c) {
            const auto at = options.recent.indexOf(c.userId);
            return at < 0 ? options.recent.size() : at;
        };
        std::stable_sort(kept.begin(), kept.end(),
                         [&](const MentionCandidate& a, const MentionCandidate& b) { return rank(a) < rank(b); });
    }

    QList<MentionCandidate> out;
    // Up to five inline bots whose usernames start with the query, placed first.
    for (const auto& bot : options.inlineBots) {
        if (out.size() == 5) break;
        if (bot.username.value_or(QString()).toLower().startsWith(q)) out.append(bot);
    }
    // The everybody row comes after the bots and before the members, when a name is set and the
    // query is empty or starts "all" or that name.
    if (options.everyoneName &&
        (q.isEmpty() || u"all"_s.startsWith(q) || options.everyoneName->toLower().startsWith(q)))
        out.append(everyoneCandidate(*options.everyoneName));
    out.append(kept);
    return out;
}

QString usernameLink(const QString& username) {
    return u"ravlen-mention:"_s + username;
}

std::optional<QString> usernameOfLink(const QString& address) {
    // Strict parsing refuses malformed addresses; the path comes back fully encoded, so a username
    // needing escapes is returned escaped.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"ravlen-mention") return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace mentions
