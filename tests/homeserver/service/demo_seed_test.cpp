/*
 * Runs the demo seeding script against the test homeserver for a fresh user, signs that user in
 * through the service and checks the chat list the service then reports. Each seeded chat is
 * looked up by title in a table of expected directness, network and partner id prefix. Chats whose
 * titles are not in the table are ignored, so extra seeded chats do not fail the test.
 */
#include "service_account.h"

#include "data/model/bridges.h"

#include <QProcess>

using namespace servicetest;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// One row of the expectation table. partnerPrefix is read only when direct is true, which is why
// the group row leaves it empty.
struct Expected {
    QString title;
    bool direct;
    ChatNetwork network;
    QString partnerPrefix;  // the partner's id starts with it
};

}  // namespace

// The deployment ./dev run seeds, as the signed-in demo user sees it: Anna's chat is
// one-to-one, and each bridged portal is its bridge's, named after its person, whose ghost
// (of the bridge's form) is the partner.
TEST(ServiceDemoSeed, DirectChatsAreDirectAndPortalsAreBridged) {
    REQUIRE_HOMESERVER(server);
    useTestServer(server);
    // A random suffix gives each run its own seeded users, so repeated runs against one server do
    // not share chats.
    const QString local = u"demo-"_s + QUuid::createUuid().toString(QUuid::Id128).left(10);
    QProcess seed;
    // Merged channels let the failure message below show everything the script printed, errors
    // included.
    seed.setProcessChannelMode(QProcess::MergedChannels);
    seed.start(u"python3"_s, {QStringLiteral(RAVLEN_SOURCE_DIR) + u"/demo/run-demo"_s, u"--seed-only"_s, local});
    // The script gets up to 90 seconds. A timeout fails here, before the exit code is read.
    ASSERT_TRUE(seed.waitForFinished(90000));
    ASSERT_EQ(seed.exitCode(), 0) << seed.readAll().toStdString();

    ServiceAccount account;
    account.user.userId = server.userId(local);
    account.open(server);
    runTask(account.service->loginWithToken(server.jwtFor(local)), 20s);

    const QHash<QString, Expected> expected = {
        {u"Anna Petrova"_s, {u"Anna Petrova"_s, true, ChatNetwork::ravlen, u"@"_s + local + u"-anna:"_s}},
        {u"Weekend plans"_s, {u"Weekend plans"_s, false, ChatNetwork::ravlen, {}}},
        {u"Anton Sokolov"_s, {u"Anton Sokolov"_s, true, ChatNetwork::telegram, u"@telegram=_"_s}},
        {u"Maria Lopez"_s, {u"Maria Lopez"_s, true, ChatNetwork::whatsapp, u"@whatsapp=_"_s}},
        {u"Lena Weber"_s, {u"Lena Weber"_s, true, ChatNetwork::instagram, u"@instagram=_"_s}},
    };
    QList<ChatSummary> chats;
    auto subscription = account.service->watchChats().listen([&](const QList<ChatSummary>& c) { chats = c; });
    // Counts the expected titles that are present and have a last message, so the summaries are
    // complete before their fields are checked.
    const auto titled = [&] {
        int found = 0;
        for (const auto& chat : chats)
            if (expected.contains(chat.title) && chat.lastMessage) ++found;
        return found == int(expected.size());
    };
    ASSERT_TRUE(spinUntil(titled, 30s)) << "chats seen: " << chats.size();
    for (const auto& chat : chats) {
        if (!expected.contains(chat.title)) continue;
        const Expected& want = expected[chat.title];
        SCOPED_TRACE(chat.title.toStdString());
        EXPECT_EQ(chat.isDirect, want.direct);
        EXPECT_EQ(chat.network, want.network);
        if (want.direct) {
            ASSERT_TRUE(chat.partnerId);
            EXPECT_TRUE(chat.partnerId->startsWith(want.partnerPrefix)) << chat.partnerId->toStdString();
            // The bridge's bot is no member of the chat.
            EXPECT_EQ(chat.memberCount, 2);
        }
        // For a bridged portal, the partner must also be recognised as a bridge ghost, not merely
        // match the bridge's id prefix.
        if (want.network != ChatNetwork::ravlen) {
            ASSERT_TRUE(chat.partnerId);
            EXPECT_TRUE(bridges::isBridgeGhost(*chat.partnerId)) << chat.partnerId->toStdString();
        }
    }
}
