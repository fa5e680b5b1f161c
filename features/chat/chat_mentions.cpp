// Mentions of the chat screen: who can be mentioned, the rows offered after an "@" (the GIF
// pseudo-bot, everyone, recent writers first), picking one, and usernames typed by hand.

#include "features/chat/chat_screen_state.h"

using namespace Qt::StringLiterals;

namespace chat_mentions {

namespace {

MentionCandidate candidateOf(const ChatMember& member, const QHash<QString, QString>& usernames) {
    // The username is filled in only when the people list gives one for this user.
    MentionCandidate c;
    c.userId = member.userId;
    c.name = member.name;
    if (usernames.contains(member.userId)) c.username = usernames.value(member.userId);
    c.avatar = member.avatar;
    return c;
}

QHash<QString, QString> usernamesOf(const QList<Person>& people) {
    QHash<QString, QString> out;
    // People without a username, or with an empty one, are skipped. A later entry with the same id
    // overwrites an earlier one.
    for (const auto& p : people)
        if (p.username && !p.username->isEmpty()) out.insert(p.userId, *p.username);
    return out;
}

}  // namespace

QList<MentionCandidate> memberCandidates(const ChatDetails& details, const QList<Person>& people) {
    const auto usernames = usernamesOf(people);
    QList<MentionCandidate> out;
    for (const auto& m : details.members)
        if (!m.invited && m.userId != details.ownId) out.append(candidateOf(m, usernames));
    return out;
}

QList<MentionCandidate> mentionRowsOf(const std::optional<ChatDetails>& details, const QString& query,
                                      const QList<MessagePtr>& newestFirst, const QList<Person>& people,
                                      const QString& everyoneName, bool group,
                                      const QList<MentionCandidate>& pseudoBots) {
    // Outside groups, only the pseudo-bots are offered, never members. In a group whose details
    // are not loaded yet, nothing is offered at all.
    if (!group) return mentions::mentionCandidates({}, query, {.inlineBots = pseudoBots});
    if (!details) return {};
    QStringList recent;
    // Collects at most 100 of the newest messages' other senders, without repeats and newest
    // first, so recent writers can be ranked ahead.
    for (qsizetype i = 0; i < newestFirst.size() && i < 100; ++i) {
        const auto& m = *newestFirst[i];
        if (!m.isMine && !recent.contains(m.senderId)) recent.append(m.senderId);
    }
    return mentions::mentionCandidates(memberCandidates(*details, people), query,
                                       {.everyoneName = everyoneName, .inlineBots = pseudoBots, .recent = recent});
}

QList<MentionCandidate> searchSenderRows(const std::optional<ChatDetails>& details, const QString& query,
                                         const QList<Person>& people) {
    // Unlike mention rows, this includes the own user and offers no "everyone" row and no
    // pseudo-bots. The query is trimmed first.
    if (!details) return {};
    const auto usernames = usernamesOf(people);
    QList<MentionCandidate> members;
    for (const auto& m : details->members)
        if (!m.invited) members.append(candidateOf(m, usernames));
    return mentions::mentionCandidates(members, query.trimmed());
}

MentionCandidate gifRow(UiLanguage language) {
    MentionCandidate c;
    // The GIF row is told apart from real members by an id made of the inline-bot prefix followed
    // by "gif".
    c.userId = mentions::inlineBotPrefix + u"gif"_s;
    c.name = ui_language::choose(language, u"Search GIFs"_s, u"Поиск GIF"_s);
    c.username = u"gif"_s;
    return c;
}

}  // namespace chat_mentions

QList<MentionCandidate> ChatScreenState::mentionRows() const {
    if (!mentionQuery_ || !summary_) return {};
    QList<MentionCandidate> pseudo;
    // The GIF row is offered only when the "@" starts the text, GIFs are available and the user
    // can write.
    if (mentionQuery_->start == 0 && gifsAvailable_ && canWrite_) pseudo.append(chat_mentions::gifRow(s_.language));
    return chat_mentions::mentionRowsOf(details_, mentionQuery_->query, messages_, people_,
                                        tr(u"Everyone"_s, u"Все участники"_s), !summary_->isDirect, pseudo);
}

bool ChatScreenState::mentionPanelShown() const {
    const bool gifPanel = gifQuery_ && gifsAvailable_ && canWrite_;
    // The panel is hidden during search, while the GIF panel is open, after Escape dismissed this
    // query's start, or when there are no rows.
    return !searching() && !gifPanel && mentionQuery_ && dismissedMention_ != mentionQuery_->start &&
           !mentionRows().isEmpty();
}

int ChatScreenState::mentionIndex() const {
    const auto rows = mentionRows();
    // mentionIndex_ is kept as it is and clamped on each read, so it stays in range as rows
    // shrink. For example, index 4 with 2 rows gives 1.
    return rows.isEmpty() ? 0 : std::clamp(mentionIndex_, 0, int(rows.size()) - 1);
}

void ChatScreenState::pickMention(const MentionCandidate& candidate) {
    if (!mentionQuery_) return;
    const int start = mentionQuery_->start;
    const auto sel = input_.selection();
    const int caret = sel.valid() ? sel.end : int(input_.text().size());
    // Replaces the text from the query start up to the caret. When the caret is at or before the
    // start, the range is one character long, starting at start, so the "@" itself is still
    // replaced.
    input_.insertMention(candidate.mention(), start, caret > start ? caret : start + 1);
}

QList<Mention> ChatScreenState::typedMentions(const QString& text) const {
    if (!details_) return {};
    // With no chat details, no typed mentions are found.
    return mentions::typedMentions(text, !direct(), chat_mentions::memberCandidates(*details_, people_));
}
