/*
 * Answers a people search by trimming the query and taking one of two paths: a directory query
 * resolves one user and, when it starts with "@", also searches usernames, while any other query
 * joins the directory search with username matches. Both paths turn identities into Person values
 * through peopleOf, which starts every profile lookup before awaiting any and drops the signed-in
 * user and repeated ids. Free-text results put exact username matches first, then directory hits,
 * then the other username matches, and a final pass removes repeats.
 */
#include "data/web/people_finder.h"

#include "data/text/usernames.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

using namespace Qt::StringLiterals;

namespace people_finder {
namespace {

// A ChatException from the profile fetch only costs the name and avatar: the name falls back to
// the handle, or to the numeric id as text. Any other exception propagates to the caller.
QCoro::Task<Person> personOf(std::shared_ptr<ChatService> service, UserIdentity identity) {
    try {
        const UserProfile profile = co_await service->getProfile(identity.userId);
        co_return Person{identity.userId, profile.displayName.value_or(QString()), profile.avatar, std::nullopt};
    } catch (const ChatException&) {
        // A missing profile only costs the person their name.
        const QString name = identity.handle().value_or(QString::number(identity.id));
        co_return Person{identity.userId, name, std::nullopt, std::nullopt};
    }
}

// Keeps the first occurrence of each userId and skips ownUserId; for identities [A, B, A] with own
// B, only A is looked up. The result follows the input order.
QCoro::Task<QList<Person>> peopleOf(std::shared_ptr<ChatService> service, QList<UserIdentity> identities,
                                    std::optional<QString> ownUserId) {
    QSet<QString> seen;
    std::vector<QCoro::Task<Person>> lookups;  // started at once, awaited in order
    for (const auto& identity : identities) {
        if (identity.userId == ownUserId || seen.contains(identity.userId)) continue;
        seen.insert(identity.userId);
        lookups.push_back(personOf(service, identity));
    }
    QList<Person> people;
    for (auto& lookup : lookups) people << co_await std::move(lookup);
    co_return people;
}

// Any failure becomes an empty list, so a broken username search never hides the directory's
// answer.
QCoro::Task<QList<UserIdentity>> quietUsernames(std::shared_ptr<ChatService> service, QString query) {
    try {
        co_return co_await service->searchUsernames(query);
    } catch (...) {
        co_return QList<UserIdentity>{};
    }
}

// The whole query must be two or more ASCII letters, digits or underscores: "ab_1" matches, while
// "a" and "a b" do not.
bool looksLikeUsername(const QString& query) {
    static const QRegularExpression pattern(u"\\A[A-Za-z0-9_]{2,}\\z"_s);
    return pattern.match(query).hasMatch();
}

QCoro::Task<QList<Person>> directorySearch(std::shared_ptr<ChatService> service, QString query,
                                           std::optional<QString> ownUserId) {
    // Both requests start before either is awaited, so they overlap. Failures here are not caught
    // and end the search.
    auto resolving = service->resolveUser(query);
    std::optional<QCoro::Task<QList<UserIdentity>>> usernames;
    if (query.startsWith(u'@')) usernames.emplace(service->searchUsernames(query));
    QList<UserIdentity> identities;
    // The resolved user comes first; peopleOf removes it again if the username search also returns
    // it.
    if (auto resolved = co_await std::move(resolving)) identities << *resolved;
    if (usernames) identities << co_await std::move(*usernames);
    co_return co_await peopleOf(service, identities, ownUserId);
}

QCoro::Task<QList<Person>> freeTextSearch(std::shared_ptr<ChatService> service, QString query,
                                          std::optional<QString> ownUserId) {
    std::optional<QCoro::Task<QList<UserIdentity>>> usernames;
    // Started before the directory request is awaited, so the two run side by side.
    if (looksLikeUsername(query)) usernames.emplace(quietUsernames(service, query));
    const QList<Person> directory = co_await service->searchPeople(query);
    QList<UserIdentity> matches;
    if (usernames) matches = co_await std::move(*usernames);

    // QMap::insert replaces, so a repeated directory id keeps its last Person.
    QMap<QString, Person> byId;
    for (const auto& p : directory) byId.insert(p.userId, p);
    QList<UserIdentity> unknown;
    for (const auto& m : matches)
        if (!byId.contains(m.userId)) unknown << m;
    // No own id is passed here, so the signed-in user may be fetched, but the final pass removes
    // them.
    for (const auto& p : co_await peopleOf(service, unknown, std::nullopt)) byId.insert(p.userId, p);

    // Exact matches are compared against the normalized query, so they rank ahead of everything
    // else.
    const QString exact = identity::normalizeUsername(query);
    QList<Person> answer;
    for (const auto& m : matches)
        if (m.username == exact && byId.contains(m.userId)) answer << byId.value(m.userId);
    // Example: directory [X, Y] and matches [Y exact, Z] give [Y, X, Y, Y, Z], which the pass
    // below reduces to [Y, X, Z].
    answer << directory;
    for (const auto& m : matches)
        if (byId.contains(m.userId)) answer << byId.value(m.userId);

    QList<Person> out;
    QSet<QString> seen;
    for (const auto& p : answer) {
        if (p.userId == ownUserId || seen.contains(p.userId)) continue;
        seen.insert(p.userId);
        out << p;
    }
    co_return out;
}

}  // namespace

// A query that is empty after trimming returns at once without any request; the trimmed text is
// what both paths receive.
QCoro::Task<QList<Person>> findPeople(std::shared_ptr<ChatService> service, QString query,
                                      std::optional<QString> ownUserId) {
    const QString q = query.trimmed();
    if (q.isEmpty()) co_return QList<Person>{};
    if (identity::isDirectoryQuery(q)) co_return co_await directorySearch(service, q, ownUserId);
    co_return co_await freeTextSearch(service, q, ownUserId);
}

}  // namespace people_finder
