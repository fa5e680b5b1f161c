/*
 * Tests the Matrix aggregation helpers. Given an original event and candidate related events, they
 * choose whose content is shown (shownContent, newestValidEdit, validEdits), group reactions by
 * key (reactionGroups) and list raw relations (relatedEvents). Test events are built from JSON
 * text with Event::fromJson in the fixed room, and the edit and reaction helpers fill templates
 * through QString::arg. The edit cases show the rules: an edit counts only if it has the
 * original's sender, type and room, is not a state event, carries m.new_content, relates to the
 * original by m.replace and is not redacted. The newest counting edit wins by origin_server_ts,
 * then by the larger event id.
 */
#include "platform/json/json.h"
#include "platform/matrix/aggregation.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using matrix::EventPtr;

const QString room = u"!r:test"_s;
const QString alice = u"@alice:test"_s;
const QString bob = u"@bob:test"_s;

// Every test event is placed in room, which the edit rules compare against.
EventPtr event(const char* json) {
    auto object = json::parseObject(json);
    EXPECT_TRUE(object) << json;
    return matrix::Event::fromJson(*object, room);
}

EventPtr original() {
    return event(R"({"type":"m.room.message","event_id":"$orig","sender":"@alice:test","origin_server_ts":100,
                     "content":{"msgtype":"m.text","body":"first"}})");
}

// An edit of $orig; `extra` is spliced into the event object.
EventPtr edit(const char* id, const char* sender, qint64 ts, const char* body, const char* extra = "") {
    // %4 fills both the fallback body, which gets a "* " prefix, and the new content's body. %5 is
    // placed after the content object, so extra must begin with a comma to add members.
    const QString json =
        QString::fromUtf8(R"({"type":"m.room.message","event_id":"%1","sender":"%2","origin_server_ts":%3,
        "content":{"body":"* %4","m.new_content":{"msgtype":"m.text","body":"%4"},
                   "m.relates_to":{"rel_type":"m.replace","event_id":"$orig"}}%5})")
            .arg(QString::fromUtf8(id), QString::fromUtf8(sender), QString::number(ts), QString::fromUtf8(body),
                 QString::fromUtf8(extra));
    return event(json.toUtf8().constData());
}

// The arg values fill markers by number, not by place, so key fills %4 and target fills %5.
EventPtr reaction(const char* id, const char* sender, qint64 ts, const char* key, const char* target = "$orig") {
    const QString json = QString::fromUtf8(R"({"type":"m.reaction","event_id":"%1","sender":"%2","origin_server_ts":%3,
        "content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"%5","key":"%4"}}})")
                             .arg(QString::fromUtf8(id), QString::fromUtf8(sender), QString::number(ts),
                                  QString::fromUtf8(key), QString::fromUtf8(target));
    return event(json.toUtf8().constData());
}

QString bodyOf(const boost::json::object& content) {
    return json::readString(content, "body").valueOr(u"<none>"_s);
}

QStringList idsOf(const QList<EventPtr>& events) {
    QStringList ids;
    for (const auto& e : events) ids.append(e->eventId);
    return ids;
}

TEST(MatrixAggregation, NewestValidEditChosenByTheRules) {
    const auto orig = original();
    struct Case {
        const char* what;
        QList<EventPtr> candidates;
        const char* shownBody;
    };
    // A redacted edit with the latest time (900), which would win if redaction did not exclude it.
    const auto redactedEdit = matrix::redactedCopy(*edit("$r", "@alice:test", 900, "gone"), nullptr);
    // In "ids compare as text", "$b" beats "$a99" because 'b' > 'a' at the second character,
    // although "$b" is shorter.
    const QList<Case> cases = {
        {"no edits", {}, "first"},
        {"one edit", {edit("$e1", "@alice:test", 200, "second")}, "second"},
        {"newest by time, not by list order",
         {edit("$e2", "@alice:test", 300, "third"), edit("$e1", "@alice:test", 200, "second")},
         "third"},
        {"same time: the larger event id",
         {edit("$e1", "@alice:test", 300, "a"), edit("$e2", "@alice:test", 300, "b")},
         "b"},
        {"same time: the larger event id, whatever the list order",
         {edit("$e2", "@alice:test", 300, "b"), edit("$e1", "@alice:test", 300, "a")},
         "b"},
        {"same time: ids compare as text, not by length",
         {edit("$b", "@alice:test", 300, "b"), edit("$a99", "@alice:test", 300, "a99")},
         "b"},
        {"another sender's edit is ignored", {edit("$e1", "@bob:test", 500, "hijack")}, "first"},
        {"a newer edit of another sender does not hide an older own one",
         {edit("$e1", "@alice:test", 200, "own"), edit("$e2", "@bob:test", 500, "hijack")},
         "own"},
        {"a redacted edit does not count", {edit("$e1", "@alice:test", 200, "second"), redactedEdit}, "second"},
        {"an edit without m.new_content does not count",
         {event(R"({"type":"m.room.message","event_id":"$e1","sender":"@alice:test","origin_server_ts":200,
                    "content":{"body":"* x","m.relates_to":{"rel_type":"m.replace","event_id":"$orig"}}})")},
         "first"},
        {"an edit of another type does not count",
         {event(R"({"type":"m.sticker","event_id":"$e1","sender":"@alice:test","origin_server_ts":200,
                    "content":{"m.new_content":{"body":"x"},"m.relates_to":{"rel_type":"m.replace","event_id":"$orig"}}})")},
         "first"},
        {"a state event is no edit",
         {event(
             R"({"type":"m.room.message","state_key":"","event_id":"$e1","sender":"@alice:test","origin_server_ts":200,
                    "content":{"m.new_content":{"body":"x"},"m.relates_to":{"rel_type":"m.replace","event_id":"$orig"}}})")},
         "first"},
        {"an edit of another event is ignored",
         {event(R"({"type":"m.room.message","event_id":"$e1","sender":"@alice:test","origin_server_ts":200,
                    "content":{"m.new_content":{"body":"x"},"m.relates_to":{"rel_type":"m.replace","event_id":"$other"}}})")},
         "first"},
        {"an edit from another room is ignored",
         {edit("$e1", "@alice:test", 200, "elsewhere", R"(,"room_id":"!other:test")")},
         "first"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case name to any failure in the loop body.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bodyOf(matrix::shownContent(*orig, c.candidates)), QString::fromUtf8(c.shownBody));
        const auto newest = matrix::newestValidEdit(*orig, c.candidates);
        // Across these cases, newestValidEdit gives nullptr exactly when the original's own body
        // stays shown.
        EXPECT_EQ(newest == nullptr, QString::fromUtf8(c.shownBody) == u"first");
    }
}

TEST(MatrixAggregation, ValidEditsOldestFirstAndNoneForRedactedOrEditOriginals) {
    const auto orig = original();
    // The candidates are out of order and include bob's edit. validEdits keeps only alice's and
    // sorts them by time: 200, 300, 400.
    const QList<EventPtr> candidates = {edit("$e3", "@alice:test", 400, "c"), edit("$x", "@bob:test", 250, "no"),
                                        edit("$e1", "@alice:test", 200, "a"), edit("$e2", "@alice:test", 300, "b")};
    EXPECT_EQ(idsOf(matrix::validEdits(*orig, candidates)), (QStringList{u"$e1"_s, u"$e2"_s, u"$e3"_s}));

    // A redacted original shows its own (emptied) content whatever edits exist.
    const auto redacted = matrix::redactedCopy(*orig, nullptr);
    // Once redacted, the original admits no edits and shows its own emptied content, which has no
    // body.
    EXPECT_TRUE(matrix::validEdits(*redacted, candidates).isEmpty());
    EXPECT_EQ(bodyOf(matrix::shownContent(*redacted, candidates)), u"<none>"_s);

    // An edit is not edited in turn.
    const auto anEdit = edit("$orig", "@alice:test", 100, "edit as original");
    EXPECT_EQ(matrix::newestValidEdit(*anEdit, candidates), nullptr);
}

// An answer of /context or of the event look-up may carry its newest edit only bundled in
// "unsigned"."m.relations"."m.replace".
TEST(MatrixAggregation, BundledEditCountsAsACandidate) {
    const char* ownBundle = R"({"type":"m.room.message","event_id":"$b1","sender":"@alice:test","origin_server_ts":250,
        "content":{"body":"* bundled","m.new_content":{"msgtype":"m.text","body":"bundled"},
                   "m.relates_to":{"rel_type":"m.replace","event_id":"$orig"}}})";
    const char* foreignBundle =
        R"({"type":"m.room.message","event_id":"$b1","sender":"@bob:test","origin_server_ts":250,
        "content":{"body":"* bundled","m.new_content":{"msgtype":"m.text","body":"bundled"},
                   "m.relates_to":{"rel_type":"m.replace","event_id":"$orig"}}})";
    const char* idOnlyBundle = R"({"event_id":"$b1","sender":"@alice:test","origin_server_ts":250})";
    struct Case {
        const char* what;
        const char* bundle;
        QList<EventPtr> loaded;
        const char* shownBody;
        int edits;
    };
    // Bundled and loaded edits are merged and de-duplicated by event id. A loaded redacted copy
    // with the bundle's id replaces the bundle, so no edit is left. A bundle with only an id,
    // sender and time lacks content, so it is no edit.
    const QList<Case> cases = {
        {"the bundled edit alone", ownBundle, {}, "bundled", 1},
        {"a newer loaded edit wins", ownBundle, {edit("$e2", "@alice:test", 300, "loaded")}, "loaded", 2},
        {"an older loaded edit gives way", ownBundle, {edit("$e0", "@alice:test", 200, "loaded")}, "bundled", 2},
        {"the same edit loaded counts once", ownBundle, {edit("$b1", "@alice:test", 250, "bundled")}, "bundled", 1},
        {"a loaded copy redacted since hides it",
         ownBundle,
         {matrix::redactedCopy(*edit("$b1", "@alice:test", 250, "bundled"), nullptr)},
         "first",
         0},
        {"a bundled edit by another sender is no edit", foreignBundle, {}, "first", 0},
        {"a bundle of the id alone is no edit", idOnlyBundle, {}, "first", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bundle text becomes the value of "unsigned"."m.relations"."m.replace".
        const QString json = QString::fromUtf8(R"({"type":"m.room.message","event_id":"$orig","sender":"@alice:test",
            "origin_server_ts":100,"content":{"msgtype":"m.text","body":"first"},
            "unsigned":{"m.relations":{"m.replace":%1}}})")
                                 .arg(QString::fromUtf8(c.bundle));
        const auto orig = event(json.toUtf8().constData());
        EXPECT_EQ(bodyOf(matrix::shownContent(*orig, c.loaded)), QString::fromUtf8(c.shownBody));
        EXPECT_EQ(matrix::validEdits(*orig, c.loaded).size(), c.edits);
    }
}

TEST(MatrixAggregation, ReactionsGroupedByKeyInTimeOrderOncePerSender) {
    // Newest first, as a timeline holds them.
    const QList<EventPtr> events = {
        reaction("$r7", "@carol:test", 700, "🔥"),
        matrix::redactedCopy(*reaction("$r6", "@carol:test", 600, "👍"), nullptr),
        reaction("$r5", "@bob:test", 500, "👍"),
        reaction("$r4", "@alice:test", 400, "👍"),  // alice again: counts once
        reaction("$r3", "@bob:test", 300, "❤"),
        reaction("$r2", "@alice:test", 200, "❤"),
        reaction("$r1", "@alice:test", 100, "👍"),
        reaction("$o1", "@bob:test", 50, "👍", "$other"),
        reaction("$nokey", "@bob:test", 60, ""),
        edit("$e1", "@alice:test", 150, "not a reaction"),
    };
    // Groups are ordered by the time of their first reaction: the thumbs-up at 100, the heart at
    // 200, the fire at 700. Within a key, a sender counts once with their earliest reaction, so
    // alice's $r4 is dropped in favour of $r1. The redacted $r6, the reaction to $other, the empty
    // key and the edit form no group.
    const auto groups = matrix::reactionGroups(u"$orig"_s, events);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].key, u"👍"_s);
    EXPECT_EQ(groups[0].senders, (QStringList{alice, bob}));
    EXPECT_EQ(idsOf(groups[0].events), (QStringList{u"$r1"_s, u"$r5"_s}));
    EXPECT_EQ(groups[1].key, u"❤"_s);
    EXPECT_EQ(groups[1].senders, (QStringList{alice, bob}));
    EXPECT_EQ(groups[2].key, u"🔥"_s);
    EXPECT_EQ(groups[2].count(), 1);

    // An id with no reactions gives no groups at all.
    EXPECT_TRUE(matrix::reactionGroups(u"$none"_s, events).isEmpty());
    // The raw relations, oldest first (a redaction strips the relation with the content).
    EXPECT_EQ(idsOf(matrix::relatedEvents(u"$orig"_s, events, u"m.annotation"_s)),
              (QStringList{u"$nokey"_s, u"$r1"_s, u"$r2"_s, u"$r3"_s, u"$r4"_s, u"$r5"_s, u"$r7"_s}));
    // Without a type filter the list has eight entries: the seven annotations above plus the edit
    // $e1.
    EXPECT_EQ(matrix::relatedEvents(u"$orig"_s, events).size(), 8);
}

}  // namespace
