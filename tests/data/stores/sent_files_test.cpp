/*
 * Checks the record of media already sent and the SentFiles cache that maps a file key to it.
 * sentFileKey hashes the whole file content and puts the kind before it. SentMedia reads message
 * content only when it has an mxc address, and writes it back. SentFiles loads its JSON file,
 * keeps at most limit entries and drops the one with the oldest "at" time. It writes the file
 * again when entries change, and forgets entries by address.
 */
#include "data/stores/sent_files.h"

#include "data/model/chat_error.h"
#include "platform/json/json.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;

namespace {

// Builds m.file content around url with time at. It dereferences the result, so url must be an mxc
// address.
SentMedia media(const QString& url, qint64 at) {
    return *SentMedia::fromContent(*json::parseObject(u"{\"msgtype\": \"m.file\", \"url\": \""_s + url + u"\"}"_s), at);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(SentMedia, ReadsOnlyContentAddresses) {
    struct Case {
        const char* content;
        bool read;
    };
    const Case cases[] = {
        {R"({"msgtype": "m.image", "url": "mxc://s/a", "info": {"w": 1}})", true},
        {R"({"msgtype": "m.image", "url": "https://s/a"})", false},
        {R"({"url": "mxc://s/a"})", false},
        {R"({"msgtype": "m.image", "url": "mxc://s/a", "info": 5})", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SentMedia::fromContent(*json::parseObject(c.content), 1).has_value(), c.read) << c.content;
    const auto m =
        *SentMedia::fromContent(*json::parseObject(R"({"msgtype": "m.image", "url": "mxc://s/a", "info": 5})"), 1);
    // An info value that is not an object is read as an empty object.
    EXPECT_TRUE(m.info.empty());
    // content puts the given name in both body and filename, in this fixed key order.
    EXPECT_EQ(json::write(m.content(u"a.png"_s)),
              R"({"msgtype":"m.image","body":"a.png","filename":"a.png","url":"mxc://s/a","info":{}})");
    EXPECT_EQ(json::write(m.toJson()), R"({"msgtype":"m.image","url":"mxc://s/a","info":{},"at":1})");
}

TEST(SentFiles, KeysByTheWholeContent) {
    QTemporaryDir dir;
    const QString a = dir.filePath(u"a"_s), b = dir.filePath(u"b"_s);
    // Same size, differing only in the middle of a large file: once a shared key, now two.
    QByteArray big(5 * 1024 * 1024, 'x');
    writeFile(a, big);
    big[2 * 1024 * 1024 + 700000] = 'y';
    writeFile(b, big);
    const QString keyA = runTask(sent_files::sentFileKey(a, u"file"_s));
    EXPECT_NE(keyA, runTask(sent_files::sentFileKey(b, u"file"_s)));
    EXPECT_EQ(keyA, runTask(sent_files::sentFileKey(a, u"file"_s)));
    EXPECT_TRUE(keyA.startsWith(u"file::"_s));
    // The key is the 6 characters of "file::" followed by 64 hex digits.
    EXPECT_EQ(keyA.size(), 6 + 64);

    writeFile(a, "abc");
    EXPECT_EQ(runTask(sent_files::sentFileKey(a, u"photo"_s)),
              u"photo::ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    // A file that cannot be read throws ChatException instead of returning a key.
    EXPECT_THROW(runTask(sent_files::sentFileKey(dir.filePath(u"missing"_s), u"file"_s)), ChatException);
}

TEST(SentFiles, RemembersUpToTheLimitAndSurvives) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"media/sent_files.json"_s);
    // A stored entry without "at" counts as time 0 and goes first.
    QDir().mkpath(dir.filePath(u"media"_s));
    // "old" has no "at", so it is read as time 0. "bad" has a number as its url and is dropped on
    // load.
    writeFile(path, R"({"old": {"msgtype": "m.file", "url": "mxc://s/old", "info": {}}, "bad": {"url": 5}})");
    auto files = std::make_shared<SentFiles>(path);
    EXPECT_EQ(runTask(files->lookup(u"old"_s))->at, 0);
    EXPECT_FALSE(runTask(files->lookup(u"bad"_s)));
    // Adds k1 to k(limit−1); together with "old" this fills the cache to exactly limit.
    for (int i = 1; i < SentFiles::limit; ++i)
        runTask(files->remember(u"k%1"_s.arg(i), media(u"mxc://s/%1"_s.arg(i), 1000 + i)));
    EXPECT_TRUE(runTask(files->lookup(u"old"_s)));                      // 500 entries: nothing goes yet
    runTask(files->remember(u"k1"_s, media(u"mxc://s/new1"_s, 5000)));  // replacing does not grow
    EXPECT_TRUE(runTask(files->lookup(u"old"_s)));
    // k500 is a new key and takes the count past limit, so the entry with the oldest time, "old"
    // at 0, is dropped.
    runTask(files->remember(u"k500"_s, media(u"mxc://s/500"_s, 6000)));
    EXPECT_FALSE(runTask(files->lookup(u"old"_s)));
    EXPECT_EQ(runTask(files->lookup(u"k1"_s))->url, u"mxc://s/new1"_s);

    auto reopened = std::make_shared<SentFiles>(path);
    EXPECT_EQ(runTask(reopened->lookup(u"k500"_s))->at, 6000);
    // The file holds exactly limit entries, and no ".tmp" file is left behind.
    EXPECT_EQ(sent_files::decode(readFile(path)).size(), SentFiles::limit);
    EXPECT_FALSE(QFile::exists(path + u".tmp"_s));
}

TEST(SentFiles, ForgetsByAddressAndWritesOnlyOnChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sent_files.json"_s);
    auto files = std::make_shared<SentFiles>(path);
    runTask(files->remember(u"a"_s, media(u"mxc://s/x"_s, 1)));
    runTask(files->remember(u"b"_s, media(u"mxc://s/x"_s, 2)));
    runTask(files->remember(u"c"_s, media(u"mxc://s/y"_s, 3)));
    // With the file removed, its absence later shows whether a call wrote it again.
    QFile::remove(path);
    // No entry has this address, so nothing changes and the file is not written.
    runTask(files->forgetUrl(u"mxc://s/nobody"_s));
    EXPECT_FALSE(QFile::exists(path));
    runTask(files->forgetUrl(u"mxc://s/x"_s));
    const auto kept = sent_files::decode(readFile(path));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].first, u"c"_s);
}

TEST(SentFiles, ACorruptFileIsEmptyAndReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sent_files.json"_s);
    writeFile(path, "{not json");
    // Text that is not JSON loads as an empty cache, and the first remember replaces the file with
    // valid JSON.
    auto files = std::make_shared<SentFiles>(path);
    EXPECT_FALSE(runTask(files->lookup(u"a"_s)));
    runTask(files->remember(u"a"_s, media(u"mxc://s/a"_s, 1)));
    EXPECT_EQ(sent_files::decode(readFile(path)).size(), 1);
}
