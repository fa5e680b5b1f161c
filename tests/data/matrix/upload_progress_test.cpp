/*
 * Tests CountedUpload, which hands an in-memory body to the connection through read, reports
 * progress at the end of each 65536-byte slice, and asks a stop callback between slices whether to
 * go on. It also tests countedUpload, which puts such an upload in place of a request's body only
 * for a POST to the media upload route with a registered transaction. The last test checks the
 * reply returned for a stopped upload.
 */
#include "data/matrix/upload_progress.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using matrix_chat_service::CountedUpload;

namespace {

// Each byte gets i*7 cut to a char, so the body is not uniform and the drained copy is compared
// byte by byte.
QByteArray bodyOf(qint64 size) {
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) body[i] = char(i * 7);
    return body;
}

// Reads the whole body the way the connection does, `ask` bytes at a time.
QByteArray drain(CountedUpload& upload, qint64 ask, bool* failed = nullptr) {
    QByteArray out;
    QByteArray piece(ask, Qt::Uninitialized);
    for (;;) {
        // A negative count means the upload refused to go on, and zero means the body is done.
        const qint64 n = upload.read(piece.data(), ask);
        if (n < 0) {
            if (failed) *failed = true;
            return out;
        }
        if (n == 0) return out;
        out.append(piece.constData(), n);
    }
}

}  // namespace

TEST(CountedUploads, HandTheBodyOverInSlicesAndReportEachSliceEnd) {
    struct Case {
        qint64 size;
        qint64 ask;  // what the connection asks for at a time
        QList<qint64> progress;
    };
    // With 200000 bytes read 16384 at a time, reports come at 65536, 131072 and 196608, then at
    // the full 200000. An empty body reads nothing and reports nothing.
    const Case cases[] = {
        {65536, 65536, {65536}},  // exactly one slice: one report with the full length
        {65537, 65536, {65536, 65537}},
        {200000, 16384, {65536, 131072, 196608, 200000}},  // smaller reads still report per slice
        {150000, 1 << 20, {65536, 131072, 150000}},        // a larger read gets one slice, not more
        {0, 65536, {}},
    };
    for (const auto& c : cases) {
        QList<qint64> progress;
        const QByteArray body = bodyOf(c.size);
        // The stop callback always answers false, so every case reads to the end.
        CountedUpload upload(
            body, [&](qint64 sent) { progress.append(sent); }, [] { return false; });
        EXPECT_EQ(upload.size(), c.size);
        EXPECT_EQ(drain(upload, c.ask), body) << c.size;
        EXPECT_EQ(progress, c.progress) << c.size << " by " << c.ask;
    }
}

TEST(CountedUploads, AStopBetweenSlicesEndsTheBodyBeforeTheNextSlice) {
    QList<qint64> progress;
    bool stop = false;
    CountedUpload upload(
        bodyOf(300000),
        [&](qint64 sent) {
            progress.append(sent);
            // Asking to stop at the report of 131072 makes the next read fail. Exactly two slices,
            // 131072 bytes, come out.
            if (sent == 131072) stop = true;
        },
        [&] { return stop; });
    bool failed = false;
    const QByteArray sent = drain(upload, 16384, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(sent.size(), 131072);
    EXPECT_EQ(progress, (QList<qint64>{65536, 131072}));
}

TEST(CountedUploads, OnlyAnUploadOfATransactionIsCounted) {
    const auto upload = [](QByteArray method, QString path) {
        http::Request r;
        r.method = method;
        r.url = QUrl(u"http://127.0.0.1:1"_s + path);
        r.body = "bytes";
        return r;
    };
    auto withSource = upload("POST", u"/_matrix/media/v3/upload"_s);
    // This request already carries a body source, so countedUpload must leave it alone.
    withSource.bodySource = std::make_shared<CountedUpload>("x", nullptr, nullptr);
    struct Case {
        const char* why;
        http::Request request;
        std::optional<QString> txid;
        bool counted;
    };
    const Case cases[] = {
        {"an upload of a transaction", upload("POST", u"/_matrix/media/v3/upload"_s), u"t1"_s, true},
        {"no transaction registered", upload("POST", u"/_matrix/media/v3/upload"_s), std::nullopt, false},
        {"another route", upload("POST", u"/_matrix/client/v3/upload/x"_s), u"t1"_s, false},
        {"not a POST", upload("PUT", u"/_matrix/media/v3/upload"_s), u"t1"_s, false},
        {"a body that is not in memory", withSource, u"t1"_s, false},
    };
    for (const auto& c : cases) {
        QList<qint64> progress;
        matrix_chat_service::UploadHooks hooks;
        hooks.progress = [&](const QString&, qint64 sent, qint64) { progress.append(sent); };
        const auto out = matrix_chat_service::countedUpload(c.request, c.txid, hooks);
        // Counted means countedUpload put a new body source in place of the request's own.
        // Otherwise the body must come out unchanged and no progress may be reported.
        const bool counted = out.bodySource && out.bodySource != c.request.bodySource;
        EXPECT_EQ(counted, c.counted) << c.why;
        if (!counted) {
            EXPECT_EQ(out.body, c.request.body) << c.why;
            EXPECT_TRUE(progress.isEmpty()) << c.why;
        }
    }
}

TEST(CountedUploads, AStoppedUploadAnswersAsTheServersRefusal) {
    const auto reply = matrix_chat_service::stoppedUploadReply();
    EXPECT_EQ(reply.status(), 499);
    EXPECT_EQ(reply.errcode(), u"M_UNKNOWN"_s);
    EXPECT_EQ(reply.message(), u"The upload was stopped on the phone"_s);
}
