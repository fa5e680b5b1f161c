/*
 * Table tests for profile data. photoList builds the photo list from the avatar field and the
 * stored history. withNewCurrent, withMain and withoutPhoto each return the rewritten list, or
 * nothing. OwnProfile::presenceOf turns a presence record into an online flag or a last-seen time,
 * and HistoryReplies picks a rates reply out of a sync update. Each table row goes through one
 * call and is compared with its expected value, and the row's text is streamed into the failure
 * message so a failing row can be told apart.
 */
#include "data/matrix/own_profile.h"
#include "data/matrix/profile_photos.h"
#include "data/matrix/rates.h"
#include "platform/json/json.h"
#include "platform/matrix/sync_update.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace {

// Parses optional JSON text. A null pointer gives no value, which the photo cases pass on as a
// null pointer for a field the server does not hold.
std::optional<bj::value> value(const char* text) {
    if (!text) return std::nullopt;
    return json::parse(text).value();
}

QStringList photos(int count, const QString& prefix = u"mxc://s/p"_s) {
    QStringList out;
    for (int i = 0; i < count; ++i) out.append(prefix + QString::number(i));
    return out;
}

}  // namespace

TEST(ProfilePhotos, ListOfTheAvatarAndTheHistory) {
    bj::array many;
    // A history of 25 photos, serialized for the last row. With a new avatar the expected list is
    // that avatar followed by p0 to p18, twenty entries in all, so the rest is cut off.
    for (const auto& p : photos(25)) many.push_back(json::toValue(p));
    const std::string manyText = json::write(many);
    struct Case {
        const char* avatar;  // the field's value; nullptr: the server holds none
        const char* history;
        QStringList list;
    };
    const Case cases[] = {
        {nullptr, R"(["mxc://s/a", "mxc://s/b"])", {}},  // no avatar: no photos at all
        {R"("")", R"(["mxc://s/a"])", {}},
        {R"("https://s/a")", R"(["mxc://s/a"])", {}},
        {R"("mxc://s/a")", nullptr, {u"mxc://s/a"_s}},
        {R"("mxc://s/a")", R"({"0": "mxc://s/b"})", {u"mxc://s/a"_s}},  // not a list
        {R"("mxc://s/a")",
         R"([1, "mxc://s/b", "http://s/c", null, "mxc://s/a", "mxc://s/d"])",
         {u"mxc://s/a"_s, u"mxc://s/b"_s, u"mxc://s/d"_s}},
        {R"("mxc://s/new")", manyText.c_str(), QStringList{u"mxc://s/new"_s} + photos(19)},
    };
    for (const auto& c : cases) {
        const auto avatar = value(c.avatar);
        const auto history = value(c.history);
        EXPECT_EQ(profile_photos::photoList(avatar ? &*avatar : nullptr, history ? &*history : nullptr), c.list)
            << (c.avatar ? c.avatar : "<none>") << ' ' << (c.history ? c.history : "<none>");
    }
}

// Each call returns the new current photo and list, or nothing when there is nothing to change.
// The first field is false only where a photo other than the current one is deleted.
TEST(ProfilePhotos, EachChangeRewritesTheList) {
    using profile_photos::PhotoChange;
    const QStringList abc{u"mxc://s/a"_s, u"mxc://s/b"_s, u"mxc://s/c"_s};
    const QStringList one{u"mxc://s/a"_s};
    struct Case {
        const char* what;
        std::optional<PhotoChange> change;
        std::optional<PhotoChange> expected;
    };
    // A new photo already in the list moves to the front with the others kept in order (c, a, b).
    // Over twenty photos the new one pushes out p19. Removing the current photo makes the next one
    // current, and removing the only one leaves no current photo and an empty list.
    const Case cases[] = {
        {"new photo", profile_photos::withNewCurrent(abc, u"mxc://s/n"_s),
         PhotoChange{true, u"mxc://s/n"_s, QStringList{u"mxc://s/n"_s} + abc}},
        {"new photo already in the history", profile_photos::withNewCurrent(abc, u"mxc://s/c"_s),
         PhotoChange{true, u"mxc://s/c"_s, {u"mxc://s/c"_s, u"mxc://s/a"_s, u"mxc://s/b"_s}}},
        {"new photo over a full history", profile_photos::withNewCurrent(photos(20), u"mxc://s/n"_s),
         PhotoChange{true, u"mxc://s/n"_s, QStringList{u"mxc://s/n"_s} + photos(19)}},
        {"current removed", profile_photos::withNewCurrent(abc, std::nullopt),
         PhotoChange{true, u"mxc://s/b"_s, {u"mxc://s/b"_s, u"mxc://s/c"_s}}},
        {"the only photo removed", profile_photos::withNewCurrent(one, std::nullopt),
         PhotoChange{true, std::nullopt, {}}},
        {"main photo", profile_photos::withMain(abc, u"mxc://s/c"_s),
         PhotoChange{true, u"mxc://s/c"_s, {u"mxc://s/c"_s, u"mxc://s/a"_s, u"mxc://s/b"_s}}},
        {"main photo not in the list", profile_photos::withMain(abc, u"mxc://s/x"_s), std::nullopt},
        {"a later photo deleted", profile_photos::withoutPhoto(abc, u"mxc://s/b"_s),
         PhotoChange{false, std::nullopt, {u"mxc://s/a"_s, u"mxc://s/c"_s}}},
        {"the current photo deleted", profile_photos::withoutPhoto(abc, u"mxc://s/a"_s),
         PhotoChange{true, u"mxc://s/b"_s, {u"mxc://s/b"_s, u"mxc://s/c"_s}}},
        {"the only photo deleted", profile_photos::withoutPhoto(one, u"mxc://s/a"_s),
         PhotoChange{true, std::nullopt, {}}},
        {"a photo not in the list deleted", profile_photos::withoutPhoto(abc, u"mxc://s/x"_s), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.change, c.expected) << c.what;
}

TEST(ProfilePresence, OnlineOrLastSeenElseNone) {
    const auto record = [](const char* state, std::optional<qint64> lastActive) {
        return matrix::PresenceRecord{u"@a:s"_s, QString::fromLatin1(state), lastActive, false, {}};
    };
    // The same instant as the records' last-active value, which the unavailable row expects as its
    // last-seen time.
    const QDateTime seen = QDateTime::fromMSecsSinceEpoch(1700000000000);
    struct Case {
        std::optional<matrix::PresenceRecord> record;
        std::optional<UserPresence> presence;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {record("online", 1700000000000), UserPresence{true, std::nullopt}},  // online carries no last-seen time
        {record("unavailable", 1700000000000), UserPresence{false, seen}},
        {record("offline", std::nullopt), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto presence = OwnProfile::presenceOf(c.record);
        // ASSERT ends the test on a mismatch, so the dereferences below run only when both sides
        // hold a presence.
        ASSERT_EQ(presence.has_value(), c.presence.has_value()) << (c.record ? c.record->presence.toStdString() : "-");
        if (!presence) continue;
        EXPECT_EQ(presence->online, c.presence->online);
        EXPECT_EQ(presence->lastSeen, c.presence->lastSeen);
    }
}

TEST(RateHistoryReplies, TheRatesAccountsReplyToThisAskOnly) {
    const auto sync = [](const char* roomId, const char* sender, const char* asked, const char* type) {
        // One event in one joined room's timeline, whose content's asked field names the ask it
        // answers.
        bj::object event{{"type", type},
                         {"sender", sender},
                         {"event_id", "$e"},
                         {"content", {{"asked", asked}, {"prices", {1, 2}}}}};
        bj::object join;
        join[roomId] = bj::object{{"timeline", {{"events", bj::array{event}}}}};
        return matrix::parseSyncUpdate(bj::object{{"next_batch", "n"}, {"rooms", {{"join", std::move(join)}}}});
    };
    const char* history = "com.ravlen.widget.history";
    struct Case {
        const char* what;
        matrix::SyncUpdatePtr update;
        bool answered;
    };
    const Case cases[] = {
        {"the reply", sync("!rates:s", "@ravlen=rates:s", "$ask", history), true},
        {"another ask's reply", sync("!rates:s", "@ravlen=rates:s", "$other", history), false},
        {"sent by somebody else", sync("!rates:s", "@mallory:s", "$ask", history), false},
        {"in another chat", sync("!elsewhere:s", "@ravlen=rates:s", "$ask", history), false},
        {"the ask itself", sync("!rates:s", "@ravlen=rates:s", "$ask", "com.ravlen.widget.history.ask"), false},
    };
    for (const auto& c : cases) {
        // A fresh matcher per row for the rates room, the rates account and ask $ask. Only the row
        // where room, sender, asked id and event type all match counts as answered.
        matrix_chat_service::HistoryReplies heard{u"!rates:s"_s, u"@ravlen=rates:s"_s, u"$ask"_s, {}, {}};
        EXPECT_EQ(heard.take(*c.update), c.answered) << c.what;
    }

    // A reply heard before the send gave the ask its id is matched once the id is known.
    matrix_chat_service::HistoryReplies early{u"!rates:s"_s, u"@ravlen=rates:s"_s, std::nullopt, {}, {}};
    // With no ask id yet, take does not match the reply. Setting askId afterwards lets look find
    // the reply heard earlier.
    EXPECT_FALSE(early.take(*sync("!rates:s", "@ravlen=rates:s", "$ask", history)));
    early.askId = u"$ask"_s;
    EXPECT_TRUE(early.look());
}
