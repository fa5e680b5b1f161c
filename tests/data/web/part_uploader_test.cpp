/*
 * Checks PartUploader against FakeUploads, a scripted upload API on a loopback server. The
 * uploader creates an upload, sends fixed-size parts through several workers, repeats passing
 * failures and resumes a kept upload by key. It then asks to finish and polls the state until the
 * server says done. Further tests cover the status-to-problem mapping, patience and deadline on a
 * fake clock, stopping, the optional max size and FilePartSource. The fixture rebuilds the
 * uploader in remake() after a test changes timing or the clock. Hooks on FakeUploads replace
 * single answers, and a hook that returns nullopt falls back to the normal answer.
 */
#include "data/web/part_uploader.h"
#include "platform/json/json.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::runTask;
using testsupport::ScriptedAnswer;
using testsupport::spinUntil;
using Millis = std::chrono::milliseconds;

namespace {

// Every route of the fake API lives under this prefix, and the uploader's base points at it.
const QString root = u"/api/upload/v1"_s;

// The file in memory; counts how often it was closed.
struct MemorySource : PartSource {
    QByteArray bytes;
    int closed = 0;
    explicit MemorySource(QByteArray b) : bytes(std::move(b)) {}
    qint64 length() const override { return bytes.size(); }
    // Reads past the end return fewer bytes, because mid clamps to the buffer.
    QCoro::Task<QByteArray> read(qint64 offset, qint64 count) override { co_return bytes.mid(offset, count); }
    void close() override { ++closed; }
};

// Repeats a..z, so a part sent at the wrong offset changes the assembled bytes. For example, byte
// 26 of fileOf(30) is 'a'.
QByteArray fileOf(int size) {
    QByteArray b;
    for (int i = 0; i < size; ++i) b.append(char('a' + i % 26));
    return b;
}

// Plays the upload API: takes parts, lists what is missing, finishes on request. A test
// replaces single answers through the hooks.
struct FakeUploads {
    LoopbackHttpServer& server;
    // With 10-byte parts a 25-byte file becomes three parts of 10, 10 and 5 bytes.
    qint64 partSize = 10;
    qint64 size = 0;
    int parts = 0;
    int created = 0;
    bool finished = false;
    QString contentUri = u"mxc://ravlen.test/assembled"_s;
    // Part number to body. A QMap iterates in key order, so assembled() joins parts in file order
    // whatever order they arrived in.
    QMap<int, QByteArray> got;
    // Each hook gets the part number and that part's attempt count, which starts at 1.
    std::function<std::optional<ScriptedAnswer>(int part, int attempt)> onPart;
    std::function<std::optional<ScriptedAnswer>(int attempt)> onState;
    std::function<std::optional<ScriptedAnswer>()> onCreate;
    std::function<std::optional<ScriptedAnswer>()> onFinish;
    // Attempts are counted per part number and are not reset when an upload is created again.
    QHash<int, int> partAttempts;
    int stateAttempts = 0;

    // All routes serve one upload id, up1. PUT routes exist only for parts 0 to maxParts - 1.
    explicit FakeUploads(LoopbackHttpServer& s, int maxParts = 20) : server(s) {
        server.on("POST", root + u"/uploads"_s, [this](const RecordedRequest& r) { return create(r); });
        server.on("GET", root + u"/uploads/up1"_s, [this](const RecordedRequest&) {
            ++stateAttempts;
            if (onState)
                if (auto a = onState(stateAttempts)) return *a;
            return ScriptedAnswer::json(describe());
        });
        server.on("POST", root + u"/uploads/up1/finish"_s, [this](const RecordedRequest&) {
            if (onFinish)
                if (auto a = onFinish()) return *a;
            // Only a finish that reaches this line marks the upload finished, and it answers 202.
            finished = true;
            return ScriptedAnswer::json("{}", 202);
        });
        // Every DELETE succeeds; deletes() counts them to show whether the uploader dropped its
        // record.
        server.on("DELETE", root + u"/uploads/up1"_s, ScriptedAnswer::json("{}"));
        for (int n = 0; n < maxParts; ++n)
            server.on("PUT", root + u"/uploads/up1/parts/"_s + QString::number(n), [this, n](const RecordedRequest& r) {
                // The counter is raised before the hook runs, so a hook sees attempt 1 on the
                // first try of each part.
                const int attempt = ++partAttempts[n];
                if (onPart)
                    if (auto a = onPart(n, attempt)) return *a;
                got.insert(n, r.body);
                return ScriptedAnswer::json("{}");
            });
    }

    // A hook answer returns before anything is counted or reset.
    ScriptedAnswer create(const RecordedRequest& r) {
        if (onCreate)
            if (auto a = onCreate()) return *a;
        ++created;
        size = json::readInt(*json::parseObject(r.body), "size").valueOr(0);
        // The part count is the ceiling of size over part size, and never less than 1. For
        // example, 25 bytes gives (25 + 9) / 10 = 3, and 0 bytes gives 1.
        parts = int(std::max<qint64>(1, (size + partSize - 1) / partSize));
        // A fresh creation starts empty, so parts from a previous upload do not count toward it.
        got.clear();
        finished = false;
        return ScriptedAnswer::json(describe(), 201);
    }

    // The state is done with content_uri only once every part is in and finish was accepted. Until
    // then it lists each missing part as its own one-part range [n, n].
    QByteArray describe() const {
        const bool complete = got.size() >= parts;
        boost::json::object o{{"id", "up1"}, {"part_size", partSize}, {"parts", parts}, {"received", got.size()}};
        if (complete && finished) {
            o["state"] = "done";
            o["content_uri"] = json::toValue(contentUri);
        } else {
            o["state"] = "receiving";
            boost::json::array missing;
            for (int n = 0; n < parts; ++n)
                if (!got.contains(n)) missing.push_back(boost::json::array{n, n});
            o["missing"] = std::move(missing);
        }
        return json::writeBytes(o);
    }

    // Concatenates the received parts in part order for comparison with the source bytes.
    QByteArray assembled() const {
        QByteArray all;
        for (const auto& piece : got) all += piece;
        return all;
    }
    // Counts DELETE requests over the server's whole history, not just the current upload.
    int deletes() const {
        int n = 0;
        for (const auto& r : server.requests()) n += r.method == "DELETE";
        return n;
    }
};

struct UploaderTest : ::testing::Test {
    LoopbackHttpServer server;
    FakeUploads api{server};
    std::optional<QString> token = u"secret-upload-token"_s;
    Millis fakeNow{0};
    bool useFakeClock = false;
    // Test-sized timings. Tests change single fields by name and then call remake(), because the
    // uploader copies the timing when it is built.
    PartUploader::Timing timing{4, 5ms, 2000ms, 5ms, 5000ms, 2000ms};
    std::unique_ptr<PartUploader> uploader;
    QList<std::pair<qint64, qint64>> progress;
    std::function<bool()> stop;

    void SetUp() override { remake(); }
    void remake() {
        PartUploader::Options options;
        options.base = server.url(root);
        options.timing = timing;
        // The fake clock applies only if useFakeClock was set before remake(); tests then move
        // fakeNow inside the hooks.
        if (useFakeClock) options.now = [this] { return fakeNow; };
        // The token lambda reads the member on every call, so token.reset() in a test takes effect
        // without a remake.
        uploader = std::make_unique<PartUploader>([this] { return token; }, options);
    }

    // Every send uses the same type and name and records each progress pair. The key names the
    // upload for a later resume, and a null `stop` means never stop.
    QCoro::Task<QString> send(std::shared_ptr<PartSource> source, QString key = u"k1"_s) {
        return uploader->upload(
            std::move(source), u"video/mp4"_s, u"clip.mp4"_s,
            [this](qint64 sent, qint64 total) {
                progress.append({sent, total});
            },
            key, [this] { return stop && stop(); });
    }

    // Runs the task and returns the PartUploadFailed it throws. Any other exception passes
    // through, and a task that succeeds fails the test and yields a placeholder.
    static PartUploadFailed failure(QCoro::Task<QString> task) {
        try {
            runTask(std::move(task));
        } catch (const PartUploadFailed& e) {
            return e;
        }
        ADD_FAILURE() << "no PartUploadFailed";
        return PartUploadFailed(PartUploadProblem::busy, u"none"_s);
    }

    // Counts requests with this method whose path is the root prefix plus `path`.
    int requestsTo(const QByteArray& method, const QString& path) const {
        int n = 0;
        for (const auto& r : server.requests()) n += r.method == method && r.path == root + path;
        return n;
    }
};

}  // namespace

TEST(UploadRecord, ReadsRangesAndClampsCounts) {
    struct Case {
        const char* body;
        std::optional<QList<qint64>> missing;  // nothing: no Upload at all
        qint64 received = 0;
    };
    // Missing ranges are inclusive and clamped to [0, parts): [0,2] gives 0, 1, 2, [5,9] with 8
    // parts gives 5, 6, 7, and [-3,1] gives 0, 1. Pairs that are not two integers are skipped,
    // reversed ranges are empty, and the server's order is kept. received is capped at parts and
    // is 0 when negative or not an integer. Any record without a string id, a state, and positive
    // integer part_size and parts is rejected.
    const Case cases[] = {
        {R"({"id":"u","state":"receiving","part_size":5,"parts":8,"missing":[[0,2],[5,9]]})",
         QList<qint64>{0, 1, 2, 5, 6, 7}},
        {R"({"id":"u","state":"receiving","part_size":5,"parts":8,"missing":[[-3,1]]})", QList<qint64>{0, 1}},
        {R"({"id":"u","state":"receiving","part_size":5,"parts":8,"missing":[[4],["a",2],[3,3,3],[6,6]]})",
         QList<qint64>{6}},
        {R"({"id":"u","state":"receiving","part_size":5,"parts":8,"missing":[[5,3],[2,2],[1,1]]})",
         QList<qint64>{2, 1}},
        {R"({"id":"u","state":"x","part_size":5,"parts":10,"received":12})", QList<qint64>{}, 10},
        {R"({"id":"u","state":"x","part_size":5,"parts":10,"received":"4"})", QList<qint64>{}, 0},
        {R"({"id":"u","state":"x","part_size":5,"parts":10,"received":-2})", QList<qint64>{}, 0},
        {R"({"id":"u","state":"x","part_size":0,"parts":10})", std::nullopt},
        {R"({"id":"u","state":"x","part_size":5,"parts":0})", std::nullopt},
        {R"({"id":"u","part_size":5,"parts":1})", std::nullopt},
        {R"({"id":7,"state":"x","part_size":5,"parts":1})", std::nullopt},
        {R"({"id":"u","state":"x","part_size":5.0,"parts":1})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto upload = Upload::of(*json::parse(c.body));
        ASSERT_EQ(upload.has_value(), c.missing.has_value()) << c.body;
        if (!upload) continue;
        EXPECT_EQ(upload->missing, *c.missing) << c.body;
        EXPECT_EQ(upload->received, c.received) << c.body;
    }
    // A content_uri that is not a string is dropped, while the error text is kept.
    const auto odd =
        Upload::of(*json::parse(R"({"id":"u","state":"done","part_size":1,"parts":1,"content_uri":5,"error":"x"})"));
    EXPECT_EQ(odd->contentUri, std::nullopt);
    EXPECT_EQ(odd->error, u"x"_s);
}

TEST(UploadFailureText, NamesTheProblemAndDetail) {
    // Prints the problem name and the detail, or "null" when there is no detail.
    EXPECT_EQ(PartUploadFailed(PartUploadProblem::refused, u"part 400"_s).toString(),
              u"PartUploadFailed(refused, part 400)"_s);
    EXPECT_EQ(PartUploadFailed(PartUploadProblem::noRoom).toString(), u"PartUploadFailed(noRoom, null)"_s);
    EXPECT_EQ(part_uploader::problemText(PartUploadProblem::tooLarge), u"PartUploadProblem.tooLarge"_s);
}

TEST_F(UploaderTest, SendsEveryPartAndAnswersTheServersAddress) {
    timing.workers = 1;  // one worker keeps the progress order fixed
    remake();
    // Twenty-five bytes with 10-byte parts make three parts, the last holding 5 bytes.
    auto source = std::make_shared<MemorySource>(fileOf(25));
    EXPECT_EQ(runTask(send(source)), u"mxc://ravlen.test/assembled"_s);
    EXPECT_EQ(api.assembled(), source->bytes);
    EXPECT_EQ(api.got.value(2).size(), 5);  // the last part holds what is left
    EXPECT_EQ(source->closed, 1);
    using P = std::pair<qint64, qint64>;
    // One pair comes before any part and one after each part, then two more at full size.
    EXPECT_EQ(progress, (QList<P>{{0, 25}, {10, 25}, {20, 25}, {25, 25}, {25, 25}, {25, 25}}));
    // The record is deleted after the address is returned, so the test waits for it.
    EXPECT_TRUE(spinUntil([&] { return api.deletes() == 1; }, 2s));  // the finished upload's record is dropped

    const auto create = server.requestsTo(root + u"/uploads"_s).first();
    // The creation body lists size, name and type in that order, and the token is sent as a Bearer
    // header.
    EXPECT_EQ(create.body, R"({"size":25,"name":"clip.mp4","type":"video/mp4"})");
    EXPECT_EQ(create.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(create.header("authorization"), QByteArray("Bearer secret-upload-token"));
    EXPECT_EQ(server.requestsTo(root + u"/uploads/up1/parts/0"_s).first().header("content-type"),
              QByteArray("application/octet-stream"));
}

TEST_F(UploaderTest, WithoutATokenRequestsGoWithoutAuthorization) {
    token.reset();
    runTask(send(std::make_shared<MemorySource>(fileOf(5))));
    for (const auto& r : server.requests()) EXPECT_FALSE(r.header("authorization")) << r.path.toStdString();
}

TEST_F(UploaderTest, AtMostFourPartsAreInFlight) {
    struct Case {
        int fileSize;
        int inFlight;
    };
    // Twenty bytes make only two parts, so only two are in flight; seventy bytes make seven parts,
    // but at most four are in flight.
    for (const auto c : {Case{20, 2}, Case{70, 4}}) {
        LoopbackHttpServer local;
        FakeUploads fake(local);
        // Each part gets a delayed 500, a passing answer, so requests stay open and are later
        // repeated.
        fake.onPart = [](int, int) {
            auto slow = ScriptedAnswer::json("{}", 500);  // passing: comes back later
            slow.headDelayMs = 300;
            return std::optional(slow);
        };
        PartUploader::Options options;
        options.base = local.url(root);
        options.timing = timing;
        // Built without a token and without a progress callback.
        PartUploader up([] { return std::nullopt; }, options);
        bool stopNow = false;
        auto running = up.upload(std::make_shared<MemorySource>(fileOf(c.fileSize)), u"t"_s, u"n"_s, {}, u"k"_s,
                                 [&] { return stopNow; });
        const auto partRequests = [&] {
            int n = 0;
            for (const auto& r : local.requests()) n += r.method == "PUT";
            return n;
        };
        spinUntil([&] { return partRequests() >= c.inFlight; }, 2s);
        testsupport::spinFor(150ms);  // no fifth request while four are waiting
        EXPECT_EQ(partRequests(), c.inFlight) << c.fileSize;
        // Raising the stop ends the running upload with the stopped problem.
        stopNow = true;
        EXPECT_EQ(failure(std::move(running)).problem(), PartUploadProblem::stopped);
    }
}

TEST_F(UploaderTest, CreationRefusalsAndTheirProblems) {
    struct Case {
        ScriptedAnswer answer;
        PartUploadProblem problem;
    };
    ScriptedAnswer noBody = ScriptedAnswer::json("{}", 201);
    // The creation status decides the problem: 413 tooLarge, 429 with the error too_many busy, 507
    // noRoom, and 400 unavailable. A 200 instead of 201, or a 201 without an upload record, is
    // unavailable as well. Each case sends exactly one request, with no retry and no delete.
    const Case cases[] = {
        {ScriptedAnswer::json("{}", 413), PartUploadProblem::tooLarge},
        {ScriptedAnswer::json(R"({"error":"too_many"})", 429), PartUploadProblem::busy},
        {ScriptedAnswer::json("{}", 507), PartUploadProblem::noRoom},
        {ScriptedAnswer::json("{}", 400), PartUploadProblem::unavailable},
        {ScriptedAnswer::json(R"({"id":"up1","state":"receiving","part_size":10,"parts":1})", 200),
         PartUploadProblem::unavailable},
        {noBody, PartUploadProblem::unavailable},
    };
    for (const auto& c : cases) {
        api.onCreate = [&] { return std::optional(c.answer); };
        const int before = server.requests().size();
        EXPECT_EQ(failure(send(std::make_shared<MemorySource>(fileOf(5)))).problem(), c.problem) << c.answer.status;
        EXPECT_EQ(server.requests().size(), before + 1) << "definite at once, nothing deleted";
    }
    // Nothing was remembered: the next try creates again instead of asking for a state.
    api.onCreate = nullptr;
    runTask(send(std::make_shared<MemorySource>(fileOf(5))));
    EXPECT_EQ(requestsTo("GET", u"/uploads/up1"_s), 2);  // only the states after the parts and the finish
}

TEST_F(UploaderTest, PassingAnswersAndBrokenConnectionsAreRepeated) {
    int creates = 0;
    // The first two 429 answers, one with slow_down and one not JSON, are repeated rather than
    // ending the upload; the third creation goes through.
    api.onCreate = [&]() -> std::optional<ScriptedAnswer> {
        ++creates;
        if (creates == 1) return ScriptedAnswer::json(R"({"error":"slow_down"})", 429);
        if (creates == 2) return ScriptedAnswer::json("not json", 429);
        return std::nullopt;
    };
    // Every part meets a 503, a dropped connection and a 502 before it is taken, so part 1 reaches
    // attempt 4.
    api.onPart = [](int, int attempt) -> std::optional<ScriptedAnswer> {
        if (attempt == 1) return ScriptedAnswer::json("{}", 503);
        if (attempt == 2) {
            ScriptedAnswer drop;
            drop.dropConnection = true;
            return drop;
        }
        if (attempt == 3) return ScriptedAnswer::json("{}", 502);
        return std::nullopt;
    };
    auto source = std::make_shared<MemorySource>(fileOf(30));
    EXPECT_EQ(runTask(send(source)), u"mxc://ravlen.test/assembled"_s);
    EXPECT_EQ(api.assembled(), source->bytes);
    EXPECT_EQ(creates, 3);
    EXPECT_EQ(api.partAttempts.value(1), 4);
}

TEST_F(UploaderTest, PartRefusalsEndTheUpload) {
    struct Case {
        int status;
        PartUploadProblem problem;
        bool forgets;
    };
    // A 400 or 413 on a part ends as refused, deletes the upload and forgets the key. A 404 ends
    // as unavailable and keeps the key. Either way the detail is "part <status>" and the source is
    // closed once.
    for (const auto c : {Case{400, PartUploadProblem::refused, true}, Case{413, PartUploadProblem::refused, true},
                         Case{404, PartUploadProblem::unavailable, false}}) {
        api.onPart = [&](int n, int) -> std::optional<ScriptedAnswer> {
            if (n == 1) return ScriptedAnswer::json("{}", c.status);
            return std::nullopt;
        };
        // Each status uses its own key, so the retry below can only resume that status's upload.
        const QString key = u"key-%1"_s.arg(c.status);
        auto source = std::make_shared<MemorySource>(fileOf(30));
        const int deletesBefore = api.deletes();
        const auto e = failure(send(source, key));
        EXPECT_EQ(e.problem(), c.problem) << c.status;
        EXPECT_EQ(e.detail(), u"part %1"_s.arg(c.status));
        EXPECT_EQ(source->closed, 1);
        EXPECT_EQ(api.deletes(), deletesBefore + (c.forgets ? 1 : 0)) << c.status;

        // A forgotten key creates anew; a kept one asks for the state and sends only what is missing.
        api.onPart = nullptr;
        // The creation count and request count are taken before the second send, so it is judged
        // on its own requests.
        const int createdBefore = api.created;
        const int partsBefore = server.requests().size();
        runTask(send(std::make_shared<MemorySource>(fileOf(30)), key));
        // The finished upload's record is deleted in the background; wait for it.
        EXPECT_TRUE(spinUntil([&] { return api.deletes() == deletesBefore + (c.forgets ? 2 : 1); }, 2s));
        EXPECT_EQ(api.created, createdBefore + (c.forgets ? 1 : 0)) << c.status;
        // A kept key resumes: the state lists only part 1 as missing, so one PUT follows.
        if (!c.forgets) {
            int sent = 0;
            for (qsizetype i = partsBefore; i < server.requests().size(); ++i)
                sent += server.requests()[i].method == "PUT";
            EXPECT_EQ(sent, 1) << "only part 1 was missing";
        }
        EXPECT_EQ(api.assembled(), fileOf(30));
    }
}

TEST_F(UploaderTest, AConflictEmptiesTheQueueAndTheStateDecides) {
    timing.workers = 1;
    remake();
    // Answering part 0 with 409 after filling every part and finishing makes the uploader stop
    // sending and ask the state, which already says done.
    api.onPart = [&](int n, int) -> std::optional<ScriptedAnswer> {
        if (n != 0) return std::nullopt;
        // The server has the whole file from elsewhere.
        for (int i = 0; i < api.parts; ++i) api.got.insert(i, fileOf(50).mid(i * 10, 10));
        api.finished = true;
        return ScriptedAnswer::json("{}", 409);
    };
    EXPECT_EQ(runTask(send(std::make_shared<MemorySource>(fileOf(50)))), u"mxc://ravlen.test/assembled"_s);
    // Part 1 is never sent, showing the queue was emptied after the conflict.
    EXPECT_EQ(requestsTo("PUT", u"/uploads/up1/parts/1"_s), 0);
}

TEST_F(UploaderTest, OnlyTheServersDoneCountsAsUploaded) {
    struct Case {
        const char* name;
        std::function<std::optional<ScriptedAnswer>(int)> state;
        std::function<std::optional<ScriptedAnswer>()> finish;
        PartUploadProblem problem;
        std::optional<QString> detail;
    };
    const auto stateBody = [](const char* body) {
        return [b = QByteArray(body)](int) { return std::optional(ScriptedAnswer::json(b)); };
    };
    // Only a done state with a non-web content address counts as uploaded; done without an
    // address, or with an https one, is unavailable. A failed state is refused with the server's
    // error as detail. A non-upload or 404 state, and a finish answered 400 or 200 instead of 202,
    // are unavailable.
    const Case cases[] = {
        {"done without an address", stateBody(R"({"id":"up1","state":"done","part_size":10,"parts":1})"), nullptr,
         PartUploadProblem::unavailable, std::nullopt},
        {"done with a web address",
         stateBody(R"({"id":"up1","state":"done","part_size":10,"parts":1,"content_uri":"https://x/y"})"), nullptr,
         PartUploadProblem::unavailable, std::nullopt},
        {"failed", stateBody(R"({"id":"up1","state":"failed","part_size":10,"parts":1,"error":"virus"})"), nullptr,
         PartUploadProblem::refused, u"virus"_s},
        {"state not an upload", stateBody(R"({"id":"up1"})"), nullptr, PartUploadProblem::unavailable, std::nullopt},
        {"state 404", [](int) { return std::optional(ScriptedAnswer::json("{}", 404)); }, nullptr,
         PartUploadProblem::unavailable, std::nullopt},
        {"finish refused", nullptr, [] { return std::optional(ScriptedAnswer::json("{}", 400)); },
         PartUploadProblem::unavailable, std::nullopt},
        {"finish 200", nullptr, [] { return std::optional(ScriptedAnswer::json("{}", 200)); },
         PartUploadProblem::unavailable, std::nullopt},
    };
    for (const auto& c : cases) {
        api.onState = c.state;
        api.onFinish = c.finish;
        // The case name doubles as the key, so no case resumes the previous one.
        const auto e = failure(send(std::make_shared<MemorySource>(fileOf(10)), QString::fromUtf8(c.name)));
        EXPECT_EQ(e.problem(), c.problem) << c.name;
        EXPECT_EQ(e.detail(), c.detail) << c.name;
    }
}

TEST_F(UploaderTest, RepeatedFinishWhileTheServerKeepsReceiving) {
    int finishes = 0;
    api.onFinish = [&]() -> std::optional<ScriptedAnswer> {
        // Two 409 answers to finish are asked again, and the third reaches the normal 202.
        if (++finishes < 3) return ScriptedAnswer::json("{}", 409);  // not yet, nothing changes
        return std::nullopt;
    };
    EXPECT_EQ(runTask(send(std::make_shared<MemorySource>(fileOf(10)))), u"mxc://ravlen.test/assembled"_s);
    EXPECT_EQ(finishes, 3);
}

TEST_F(UploaderTest, PatienceCountsFromTheLastDefiniteAnswerOfTheUpload) {
    useFakeClock = true;
    timing.patience = 1000ms;
    remake();
    // Each try moves the clock on by 100 ms. Part 0 is taken after 8 passing answers; the state
    // requests after it then get the whole patience anew (without the reset they would give up
    // after two tries).
    api.onPart = [&](int, int attempt) -> std::optional<ScriptedAnswer> {
        fakeNow += 100ms;
        if (attempt <= 8) return ScriptedAnswer::json("{}", 503);
        return std::nullopt;
    };
    // Every state request is refused as passing and costs 100 ms, so only patience can end the
    // upload.
    api.onState = [&](int) -> std::optional<ScriptedAnswer> {
        fakeNow += 100ms;
        return ScriptedAnswer::json("{}", 503);
    };
    const auto e = failure(send(std::make_shared<MemorySource>(fileOf(10))));
    EXPECT_EQ(e.problem(), PartUploadProblem::unavailable);
    EXPECT_EQ(api.partAttempts.value(0), 9);
    EXPECT_EQ(api.stateAttempts, 11);  // 1100 ms after the part was taken
    EXPECT_EQ(api.deletes(), 0);       // the key stays for a later try
}

TEST_F(UploaderTest, ADeadlineEndsAServerThatNeverFinishes) {
    useFakeClock = true;
    timing.deadline = 300ms;
    remake();
    // The state stays assembling and each poll costs 50 ms against a 300 ms deadline.
    api.onState = [&](int) -> std::optional<ScriptedAnswer> {
        fakeNow += 50ms;
        return ScriptedAnswer::json(R"({"id":"up1","state":"assembling","part_size":10,"parts":1})");
    };
    const auto e = failure(send(std::make_shared<MemorySource>(fileOf(10))));
    EXPECT_EQ(e.problem(), PartUploadProblem::unavailable);
    EXPECT_EQ(api.stateAttempts, 7);  // the poll after 350 ms is past the deadline
}

TEST_F(UploaderTest, AStopDuringTheTransferForgetsAndDeletes) {
    // The stop is raised while part 0 is answered, so one part is received before the upload ends.
    api.onPart = [&](int, int) -> std::optional<ScriptedAnswer> {
        stop = [] { return true; };
        return std::nullopt;
    };
    timing.workers = 1;
    remake();
    auto source = std::make_shared<MemorySource>(fileOf(30));
    EXPECT_EQ(failure(send(source)).problem(), PartUploadProblem::stopped);
    // A stopped upload deletes its record and closes the source.
    EXPECT_EQ(api.deletes(), 1);
    EXPECT_EQ(source->closed, 1);
    EXPECT_EQ(api.got.size(), 1);

    // A stop before anything was created leaves nothing behind either.
    const int before = server.requests().size();
    // The stop is still raised, so this send ends before creating anything.
    EXPECT_EQ(failure(send(source)).problem(), PartUploadProblem::stopped);
    EXPECT_EQ(server.requests().size(), before);

    // With the stop and hook cleared, the third send completes.
    stop = nullptr;
    api.onPart = nullptr;
    runTask(send(source));
    EXPECT_EQ(api.created, 2);  // the stopped upload was not resumed
}

TEST_F(UploaderTest, AResumedUploadThatFailedMeanwhileIsCreatedAnew) {
    // A 404 on part 0 ends as unavailable and keeps the key k1 for a resume.
    api.onPart = [](int n, int) -> std::optional<ScriptedAnswer> {
        if (n == 0) return ScriptedAnswer::json("{}", 404);
        return std::nullopt;
    };
    EXPECT_EQ(failure(send(std::make_shared<MemorySource>(fileOf(20)))).problem(), PartUploadProblem::unavailable);
    api.onPart = nullptr;
    // On resume, the first state says failed, so the uploader creates a new upload instead of
    // sending parts to it.
    api.onState = [&](int attempt) -> std::optional<ScriptedAnswer> {
        if (attempt == 1) return ScriptedAnswer::json(R"({"id":"up1","state":"failed","part_size":10,"parts":2})");
        return std::nullopt;
    };
    runTask(send(std::make_shared<MemorySource>(fileOf(20))));
    EXPECT_EQ(api.created, 2);
    EXPECT_EQ(api.assembled(), fileOf(20));
}

TEST_F(UploaderTest, MaxSizeNeverFails) {
    struct Case {
        ScriptedAnswer answer;
        std::optional<qint64> size;
    };
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    // Only a 200 with a positive integer max_size yields a value, and 4294967296 shows it is not
    // cut to 32 bits. Every other answer yields nothing rather than throwing.
    const Case cases[] = {
        {dropped, std::nullopt},  // first, on a fresh connection, so that nothing retries it
        {ScriptedAnswer::json(R"({"max_size":4294967296})"), 4294967296},
        {ScriptedAnswer::json(R"({"max_size":0})"), std::nullopt},
        {ScriptedAnswer::json(R"({"max_size":"5"})"), std::nullopt},
        {ScriptedAnswer::json(R"({"max_size":5.0})"), std::nullopt},
        {ScriptedAnswer::json(R"([5])"), std::nullopt},
        {ScriptedAnswer::json("nope"), std::nullopt},
        {ScriptedAnswer::json(R"({"max_size":5})", 201), std::nullopt},
        {ScriptedAnswer::json(R"({"max_size":5})", 503), std::nullopt},  // asked once, not repeated
    };
    for (const auto& c : cases) {
        server.on("GET", root + u"/config"_s, c.answer);
        EXPECT_EQ(runTask(uploader->maxSize()), c.size) << c.answer.status;
    }
    // Nine calls made nine requests, so no answer, the 503 included, was repeated.
    EXPECT_EQ(requestsTo("GET", u"/config"_s), 9);
}

TEST(FilePartSource, ReadsEachPartAtItsOffset) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.bin"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is 10,000,001 bytes with 'z' as its last byte.
        ASSERT_TRUE(f.resize(10'000'001));  // sparse: no 10 MB written
        f.seek(10'000'000);
        f.write("z");
    }
    const auto source = FilePartSource::open(path);
    EXPECT_EQ(source->length(), 10'000'001);
    // Asking for 1,000,000 bytes at offset 10,000,000 returns only the one byte left.
    EXPECT_EQ(runTask(source->read(10'000'000, 1'000'000)), QByteArray("z"));
    EXPECT_EQ(runTask(source->read(0, 3)), QByteArray(3, '\0'));

    QFile::remove(path);
    // Reading after the file is removed throws, and opening a missing path or a directory throws
    // too.
    EXPECT_THROW(runTask(source->read(0, 3)), PartSourceError);
    EXPECT_THROW(FilePartSource::open(path), PartSourceError);
    EXPECT_THROW(FilePartSource::open(dir.path()), PartSourceError);
}

TEST_F(UploaderTest, AReadFailurePassesThroughAndKeepsTheKey) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"gone.bin"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fileOf(20));
    }
    auto source = FilePartSource::open(path);
    // The file is removed after a successful open, so the first part read fails.
    QFile::remove(path);
    // The read error passes through as PartSourceError, not PartUploadFailed, and nothing is
    // deleted, so the key stays usable.
    EXPECT_THROW(runTask(send(source)), PartSourceError);
    EXPECT_EQ(api.deletes(), 0);
}
