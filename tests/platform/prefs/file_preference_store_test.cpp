/*
 * Checks FilePreferenceStore against the files it actually leaves on disk. Fixtures are written
 * and read raw with writeBytes and readBytes, and stores are opened to completion with openStore.
 * The tests cover the file as a single JSON object, values of other kinds passing through
 * untouched, and broken files set aside under numbered .broken names. They also cover missing
 * folders, failed writes, writes staged in a .part file before a rename, the order in which
 * concurrent writes land, two stores merging into one file, reloads, and writes that finish after
 * the last reference is dropped.
 */
#include "platform/json/json.h"
#include "prefs_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using prefs::FilePreferenceStore;
using prefs::PrefsError;
using prefstest::openStore;
using prefstest::readBytes;
using prefstest::startTracked;
using prefstest::writeBytes;
using testsupport::runTask;
using testsupport::spinFor;
using testsupport::spinUntil;

namespace {

// `folder_` is declared before `path_`, so it already exists when `path_` is built from its path.
// Each test gets its own folder.
class FileStore : public ::testing::Test {
protected:
    QTemporaryDir folder_;
    QString path_ = folder_.path() + u"/preferences.json"_s;

    // A file that does not parse as an object records a failure and yields an empty object.
    boost::json::object onDisk() const {
        auto object = json::parseObject(readBytes(path_));
        EXPECT_TRUE(object) << "the file is not a JSON object";
        return object.value_or(boost::json::object{});
    }
};

TEST_F(FileStore, ValuesSurviveReopeningAsOneJsonObject) {
    {
        auto store = openStore(path_);
        EXPECT_TRUE(store->keys().isEmpty());
        EXPECT_FALSE(store->brokenCopy());
        runTask(store->setString(u"settings"_s, u"{\"a\":1}"_s));
        runTask(store->setString(u"drafts"_s, u"черновик"_s));
        runTask(store->setInt(u"vless_fetched_at"_s, 1700000000123));
        runTask(store->setString(u"gone"_s, u"x"_s));
        runTask(store->remove(u"gone"_s));
    }
    const auto object = onDisk();
    // Three keys remain; "gone" was written and then removed.
    EXPECT_EQ(object.size(), 3u);
    EXPECT_TRUE(object.at("vless_fetched_at").is_int64());  // an integer, not 1.7e12
    EXPECT_EQ(object.at("settings").as_string(), "{\"a\":1}");
    // Neither side file is left over once the writes have finished.
    EXPECT_FALSE(QFileInfo::exists(path_ + u".part"_s));
    EXPECT_FALSE(QFileInfo::exists(path_ + u".lock"_s));

    // A second open reads every value back, including the Cyrillic string and the 64-bit integer.
    auto again = openStore(path_);
    EXPECT_EQ(again->getString(u"settings"_s), u"{\"a\":1}"_s);
    EXPECT_EQ(again->getString(u"drafts"_s), u"черновик"_s);
    EXPECT_EQ(again->getInt(u"vless_fetched_at"_s), 1700000000123);
    EXPECT_EQ(again->getString(u"gone"_s), std::nullopt);
}

TEST_F(FileStore, ValuesOfOtherKindsInTheFileAreKeptAsTheyAre) {
    // The fixture holds a bool, a double, an integral-valued double, a nested object and a string.
    // Only "name" is a kind the store reads as a string.
    writeBytes(path_, R"({"flag":true,"ratio":0.5,"five":5.0,"nested":{"a":[1]},"name":"x"})");
    auto store = openStore(path_);
    // A boolean is not a string, so it reads as absent.
    EXPECT_EQ(store->getString(u"flag"_s), std::nullopt);
    EXPECT_EQ(store->getInt(u"five"_s), std::nullopt);  // 5.0 is not an integer
    // Writing one key rewrites the file. Every other entry must come out unchanged, and "five"
    // must stay a double.
    runTask(store->setString(u"name"_s, u"y"_s));

    const auto object = onDisk();
    EXPECT_EQ(object.at("flag"), boost::json::value(true));
    EXPECT_EQ(object.at("ratio"), boost::json::value(0.5));
    EXPECT_TRUE(object.at("five").is_double());
    EXPECT_EQ(json::write(object.at("nested")), R"({"a":[1]})");
    EXPECT_EQ(object.at("name").as_string(), "y");
}

TEST_F(FileStore, BrokenFileOpensEmptyAndIsKeptAside) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each case has the store open with no keys and the bytes copied unchanged to path.broken.
    const Case cases[] = {
        {"garbage", "not json at all"},
        {"truncated", R"({"settings":"{\"a\":)"},
        {"not an object", R"(["settings"])"},
        {"empty", ""},
        {"invalid utf-8", "{\"a\":\"\xff\xfe\"}"},
        {"trailing text", R"({"a":"1"} {"b":"2"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps the first copy named .broken. In a shared folder, later cases
        // would get .broken.2, .broken.3 and so on.
        QTemporaryDir folder;
        const QString path = folder.path() + u"/preferences.json"_s;
        writeBytes(path, c.bytes);

        auto store = openStore(path);
        EXPECT_TRUE(store->keys().isEmpty());
        // ASSERT, so the reads below never run against a path the store did not report.
        ASSERT_EQ(store->brokenCopy(), path + u".broken"_s);
        EXPECT_EQ(readBytes(path + u".broken"_s), c.bytes);  // byte for byte

        runTask(store->setString(u"a"_s, u"new"_s));
        EXPECT_EQ(readBytes(path + u".broken"_s), c.bytes);  // a write does not touch the copy
        // The first write after opening replaces the broken file with a valid one.
        EXPECT_EQ(openStore(path)->getString(u"a"_s), u"new"_s);
    }
}

TEST_F(FileStore, AnEarlierBrokenCopyIsNeverReplaced) {
    // An existing .broken pushes the next copy to .broken.2 and the one after to .broken.3.
    // Numbering starts at 2 and no earlier copy is overwritten.
    writeBytes(path_ + u".broken"_s, "first");
    writeBytes(path_, "second");
    EXPECT_EQ(openStore(path_)->brokenCopy(), path_ + u".broken.2"_s);
    writeBytes(path_, "third");
    EXPECT_EQ(openStore(path_)->brokenCopy(), path_ + u".broken.3"_s);
    EXPECT_EQ(readBytes(path_ + u".broken"_s), "first");
    EXPECT_EQ(readBytes(path_ + u".broken.2"_s), "second");
    EXPECT_EQ(readBytes(path_ + u".broken.3"_s), "third");
}

TEST_F(FileStore, OpeningMakesMissingFoldersAndFailsWhereItCannot) {
    // Three missing folder levels are created on the first write.
    const QString nested = folder_.path() + u"/a/b/c/preferences.json"_s;
    runTask(openStore(nested)->setString(u"k"_s, u"v"_s));
    EXPECT_TRUE(QFileInfo(nested).isFile());

    writeBytes(folder_.path() + u"/plain-file"_s, "x");
    // Three paths that cannot work: a regular file where a folder must be, a deeper path under
    // that file, and an empty path. Each must make open throw PrefsError.
    for (const QString& path : QStringList{folder_.path() + u"/plain-file/preferences.json"_s,
                                           folder_.path() + u"/plain-file/deeper/preferences.json"_s, QString()}) {
        EXPECT_THROW(runTask(FilePreferenceStore::open(path)), PrefsError) << path.toStdString();
    }
}

TEST_F(FileStore, FailedWriteIsReportedAndCarriedByTheNextWrite) {
    const QString sub = folder_.path() + u"/sub"_s;
    const QString path = sub + u"/preferences.json"_s;
    auto store = openStore(path);
    runTask(store->setString(u"kept"_s, u"1"_s));

    // The folder turns into a file: nothing can be written beside the preferences.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    writeBytes(sub, "in the way");
    EXPECT_THROW(runTask(store->setString(u"lost?"_s, u"2"_s)), PrefsError);
    EXPECT_EQ(store->getString(u"lost?"_s), u"2"_s);  // memory keeps it for the run
    // The failed write leaves the blocking file untouched.
    EXPECT_EQ(readBytes(sub), "in the way");

    // With the folder back, the next write saves the whole in-memory state, so the value whose
    // write failed reaches disk too.
    ASSERT_TRUE(QFile::remove(sub));
    ASSERT_TRUE(QDir().mkpath(sub));
    runTask(store->setString(u"later"_s, u"3"_s));
    auto again = openStore(path);
    EXPECT_EQ(again->getString(u"lost?"_s), u"2"_s);
    EXPECT_EQ(again->getString(u"later"_s), u"3"_s);
}

TEST_F(FileStore, WriteInterruptedBeforeTheRenameLeavesTheOldFileWhole) {
    runTask(openStore(path_)->setString(u"settings"_s, u"old"_s));
    const QByteArray before = readBytes(path_);

    prefs::Changes changes;
    changes.insert(u"settings"_s, json::toValue(u"new"_s));
    // Called directly with one change. The returned false stops it, and the checks below show the
    // .part file was written but never renamed over the real one.
    EXPECT_THROW(prefs::applyToPrefsFile(path_, changes, {}, [] { return false; }), PrefsError);
    // The real file is byte for byte what it was before.
    EXPECT_EQ(readBytes(path_), before);
    EXPECT_TRUE(readBytes(path_ + u".part"_s).contains("new"));  // it got as far as the rename

    // The next run reads the old value and writes over the stale part file.
    auto store = openStore(path_);
    EXPECT_EQ(store->getString(u"settings"_s), u"old"_s);
    // The leftover .part file is not treated as damage.
    EXPECT_FALSE(store->brokenCopy());
    runTask(store->setString(u"settings"_s, u"newer"_s));
    EXPECT_EQ(openStore(path_)->getString(u"settings"_s), u"newer"_s);
    // The next successful write replaces the stale .part file and renames it, so none is left.
    EXPECT_FALSE(QFileInfo::exists(path_ + u".part"_s));
}

// Reads the counter as it stands on disk when a write reports that it landed.
QCoro::Task<void> writeAndLook(std::shared_ptr<FilePreferenceStore> store, qint64 n, QString path,
                               std::shared_ptr<qint64> seenOnDisk) {
    auto writing = store->setInt(u"n"_s, n);
    co_await std::move(writing);
    // -1 stands for an unreadable file or a missing key, and either one fails the later `>= n`
    // check.
    const auto object = json::parseObject(readBytes(path));
    *seenOnDisk = object ? json::readInt(*object, "n").valueOr(-1) : -1;
}

TEST_F(FileStore, WritesLandInCallOrder) {
    auto store = openStore(path_);
    constexpr int count = 40;
    std::vector<std::shared_ptr<prefstest::Outcome>> outcomes;
    std::vector<std::shared_ptr<qint64>> seen;
    // For each n, two writes are started without waiting: "n" set to n and a new key "kN". Eighty
    // tasks are in flight and interleaved.
    for (int n = 1; n <= count; ++n) {
        seen.push_back(std::make_shared<qint64>(0));
        outcomes.push_back(startTracked(writeAndLook(store, n, path_, seen.back())));
        outcomes.push_back(startTracked(store->setString(u"k%1"_s.arg(n), QString::number(n))));
        EXPECT_EQ(store->getInt(u"n"_s), n);  // memory is newest at once
        if (n % 4 == 0) spinFor(2ms);         // let some batches start between calls
    }
    // Waits until all eighty tasks report done.
    ASSERT_TRUE(spinUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->done; }); }));
    for (const auto& o : outcomes) EXPECT_FALSE(o->failed);
    // When write n has landed, the disk holds n or a newer value, never an older one.
    for (int n = 1; n <= count; ++n) EXPECT_GE(*seen[n - 1], n) << "write " << n;

    const auto object = onDisk();
    EXPECT_EQ(json::readInt(object, "n").value, count);
    // 41 keys: k1 to k40 plus "n".
    EXPECT_EQ(object.size(), size_t(count + 1));
}

TEST_F(FileStore, TwoStoresOnOneFileKeepEachOthersKeys) {
    auto a = openStore(path_);
    auto b = openStore(path_);
    runTask(a->setString(u"fromA"_s, u"1"_s));
    // A write merges into what the file holds now, not just into the writer's own memory.
    runTask(b->setString(u"fromB"_s, u"2"_s));  // b never saw fromA, and must not erase it
    runTask(b->setInt(u"count"_s, 7));

    EXPECT_EQ(a->getString(u"fromB"_s), std::nullopt);  // not before a reload
    runTask(a->reload());
    EXPECT_EQ(a->getString(u"fromB"_s), u"2"_s);
    EXPECT_EQ(a->getInt(u"count"_s), 7);

    // A removal merges the same way. b's reload finds fromA still there and fromB gone.
    runTask(a->remove(u"fromB"_s));
    runTask(b->reload());
    EXPECT_EQ(b->getString(u"fromA"_s), u"1"_s);
    EXPECT_EQ(b->getString(u"fromB"_s), std::nullopt);
}

TEST_F(FileStore, ReloadKeepsWritesThatAreStillOnTheirWay) {
    auto mine = openStore(path_);
    auto other = openStore(path_);
    runTask(other->setString(u"other"_s, u"o"_s));

    // A write in flight, then a reload right behind it.
    auto inFlight = startTracked(mine->setString(u"before"_s, u"1"_s));
    auto reload = startTracked(mine->reload());
    // A write made while the reload is reading.
    auto during = startTracked(mine->setString(u"during"_s, u"2"_s));
    EXPECT_EQ(mine->getString(u"during"_s), u"2"_s);
    ASSERT_TRUE(spinUntil([&] { return inFlight->done && reload->done && during->done; }));
    EXPECT_FALSE(inFlight->failed || reload->failed || during->failed);

    // The reload did not wipe values whose writes had not yet landed when it read the file.
    EXPECT_EQ(mine->getString(u"before"_s), u"1"_s);
    EXPECT_EQ(mine->getString(u"during"_s), u"2"_s);
    EXPECT_EQ(mine->getString(u"other"_s), u"o"_s);
    auto fresh = openStore(path_);
    // A fresh store sees all three keys on disk, listed in sorted order.
    EXPECT_EQ(fresh->keys(), (QStringList{u"before"_s, u"during"_s, u"other"_s}));
}

TEST_F(FileStore, ReloadSetsABrokenFileAsideAndStartsEmpty) {
    auto store = openStore(path_);
    runTask(store->setString(u"a"_s, u"1"_s));
    // The file is damaged from outside after a successful write.
    writeBytes(path_, "{oops");
    runTask(store->reload());
    // The reload drops "a" from memory and starts empty.
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_EQ(store->brokenCopy(), path_ + u".broken"_s);
    EXPECT_EQ(readBytes(path_ + u".broken"_s), "{oops");
}

TEST_F(FileStore, WriteOverAFileBrokenSinceOpeningKeepsItAside) {
    auto store = openStore(path_);
    runTask(store->setString(u"a"_s, u"1"_s));
    // Damage made after opening is only seen when the next write reads the file.
    writeBytes(path_, "[damaged]");
    runTask(store->setString(u"b"_s, u"2"_s));
    EXPECT_EQ(readBytes(path_ + u".broken"_s), "[damaged]");
    // What this store knew is written again rather than lost with the damaged file.
    EXPECT_EQ(openStore(path_)->keys(), (QStringList{u"a"_s, u"b"_s}));
}

TEST_F(FileStore, PendingWritesLandAfterTheLastReferenceIsGone) {
    // The store is a temporary whose only reference ends with this statement. The write still
    // finishes and persists.
    auto outcome = startTracked(openStore(path_)->setString(u"k"_s, u"v"_s));
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->failed);
    EXPECT_EQ(openStore(path_)->getString(u"k"_s), u"v"_s);
}

}  // namespace
