/*
 * Tests how Scheduled rewrites a message's content for an edit, and that scheduling is refused
 * when the server has no delayed events. The fixture saves a session into a fresh store and lets
 * that store go before a client opens the same file. It then builds a core and a Scheduled over it
 * with its own Media, and feeds a local sync that creates room !a so the room is known. The
 * loopback server records every request, and the test checks those requests for sends afterwards.
 */
#include "data/matrix/media.h"
#include "data/matrix/scheduled.h"
#include "platform/json/json.h"
#include "platform/matrix/client.h"
#include "platform/matrix/store.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ScheduledEdits, AFileKeepsItsNameAndPlainTextDropsTheHtml) {
    struct Case {
        const char* old;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // An emptied caption shows the file name, which stays in "filename".
        {R"({"msgtype":"m.image","body":"cat.jpg","url":"mxc://s/a"})", "",
         R"({"msgtype":"m.image","body":"cat.jpg","url":"mxc://s/a","filename":"cat.jpg"})"},
        {R"({"msgtype":"m.file","body":"old caption","filename":"doc.pdf"})", "new caption",
         R"({"msgtype":"m.file","body":"new caption","filename":"doc.pdf"})"},
        {R"({"msgtype":"m.text","body":"*bold*","format":"org.matrix.custom.html","formatted_body":"<b>bold</b>"})",
         "plain", R"({"msgtype":"m.text","body":"plain"})"},
    };
    // Results are compared as JSON values, so key order in the expected text does not matter. The
    // third row shows that plain text drops both format and formatted_body.
    for (const auto& c : cases) {
        const auto old = json::parseObject(QByteArray(c.old)).value();
        const auto edited = Scheduled::editedContent(old, message_markup::messageMarkup(QString::fromUtf8(c.text)));
        EXPECT_EQ(boost::json::value(edited), boost::json::parse(c.expected)) << c.old;
    }
}

namespace {

// A service core signed in at a loopback server that knows no delayed events: it neither lists
// the feature nor knows the probe's delay.
struct NoDelaysFixture : ::testing::Test {
    testsupport::LoopbackHttpServer server;
    QTemporaryDir dir;
    std::shared_ptr<Core> core;
    std::shared_ptr<Scheduled> scheduled;

    void SetUp() override {
        const QString path = dir.filePath(u"matrix.sqlite"_s);
        {
            // The store lives only in this block, so it is released before Client::open opens the
            // same file.
            auto store = testsupport::runTask(matrix::Store::open(path));
            testsupport::runTask(store->saveSession(
                matrix::Session{u"@me:ravlen.test"_s, u"DEV"_s, u"token"_s, server.url(), std::nullopt}));
        }
        matrix::ClientSettings settings;
        settings.storePath = path;
        settings.outboxFolder = dir.filePath(u"cache/outbox"_s);
        settings.homeserver = server.url();
        auto client = testsupport::runTask(matrix::Client::open(settings));
        core = Core::create(Core::Setup{
            client, dir.filePath(u"cache"_s), ClientInfo::current(), dir.filePath(u"cache/media"_s), nullptr, {}});
        scheduled = std::make_shared<Scheduled>(core, std::make_shared<Media>(core));
        testsupport::runTask(client->applyLocalSync(json::parseObject(R"({"rooms": {"join": {"!a:ravlen.test": {
            "state": {"events": [{"type": "m.room.create", "state_key": "", "sender": "@me:ravlen.test",
                                  "event_id": "$c", "content": {}}]}}}}})")
                                                        .value()));
    }
    // Runs before the fixture's members, the temporary folder among them, are destroyed.
    void TearDown() override { testsupport::runTask(core->client->dispose()); }
};

}  // namespace

// Such a server would post a "scheduled" message at once: scheduling is refused before anything
// is sent, and the list is none (the screens offer no scheduling then).
TEST_F(NoDelaysFixture, SchedulingIsRefusedBeforeAnythingIsSent) {
    const ScheduleAt at{false, QDateTime::currentDateTimeUtc().addSecs(3600)};
    try {
        testsupport::runTask(scheduled->scheduleText(u"!a:ravlen.test"_s, u"later"_s, at, {}, {}, std::nullopt, {}));
        // Reached only if scheduleText returns without throwing.
        ADD_FAILURE() << "no failure";
    } catch (const ChatException& e) {
        EXPECT_EQ(e.error(), ChatError::schedulingUnavailable);
    }
    // No recorded request may have gone to the room's send endpoint.
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.path.contains(u"a:ravlen.test/send"_s)) << request.path.toStdString();
    EXPECT_EQ(testsupport::runTask(scheduled->scheduledMessages(u"!a:ravlen.test"_s)), std::nullopt);
    // Two calls, one probe: the answer from the first call is reused by scheduledMessages.
    EXPECT_EQ(scheduled->probes, 1) << "the answer is kept";
}
