/*
 * Checks the local file helpers. markUsed moves a file's modification time forward at most once a
 * day. trimDirectory deletes files by age and by total size, returns the bytes it freed and
 * removes folders it emptied. clearDirectory empties a folder except for the paths it is told to
 * keep. put creates files of a set size with a modification time set back from a fixed now, so
 * results do not depend on the real clock.
 */
#include "data/stores/local_files.h"

#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::runTask;

namespace {

// One fixed instant that every age is measured from; the tests pass it to the helpers as the
// current time.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

// Creates the parent folders, writes size bytes of 'x' and sets the modification time back by age;
// age 48h sets it to now minus 172800 seconds.
QString put(const QTemporaryDir& dir, const QString& name, int size, std::chrono::hours age) {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    f.flush();  // a later flush would move the time again
    f.setFileTime(now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(age).count()),
                  QFileDevice::FileModificationTime);
    return path;
}

QDateTime modified(const QString& path) {
    return QFileInfo(path).lastModified();
}

}  // namespace

TEST(LocalFiles, MarksUseAtMostOnceADay) {
    QTemporaryDir dir;
    const QString f = put(dir, u"a"_s, 1, 0h);
    // One hour later is within a day of the last mark, so the time stays at now.
    runTask(local_files::markUsed(f, now.addSecs(3600)));
    EXPECT_EQ(modified(f), now);
    // A full day later, the mark moves forward to the given time.
    runTask(local_files::markUsed(f, now.addDays(1)));
    EXPECT_EQ(modified(f), now.addDays(1));
}

TEST(LocalFiles, TrimsBySizeAndAge) {
    struct Case {
        const char* what;
        std::optional<std::chrono::milliseconds> maxAge;
        std::optional<qint64> maxBytes;
        QStringList left;
        qint64 freed;
    };
    // Each case starts from three 100-byte files aged 72h, 48h and 1h, 300 bytes in all. With a
    // 250-byte limit, deleting "old" brings the total to 200, so 100 is freed. With a 30h age
    // limit, "old" and "mid" go, freeing 200.
    const Case cases[] = {
        {"size: oldest first until at or below the limit", std::nullopt, 250, {u"new"_s, u"mid"_s}, 100},
        {"age: everything older, whatever the total", 30h, std::nullopt, {u"new"_s}, 200},
        {"neither", std::nullopt, std::nullopt, {u"new"_s, u"mid"_s, u"old"_s}, 0},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        put(dir, u"old"_s, 100, 72h);
        put(dir, u"mid"_s, 100, 48h);
        put(dir, u"new"_s, 100, 1h);
        EXPECT_EQ(runTask(local_files::trimDirectory(dir.path(), c.maxAge, c.maxBytes, now)), c.freed) << c.what;
        // Both lists are sorted, so the comparison does not depend on listing order.
        auto left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        left.sort();
        auto want = c.left;
        want.sort();
        EXPECT_EQ(left, want) << c.what;
    }
}

TEST(LocalFiles, PartFilesAndEmptiedFolders) {
    QTemporaryDir dir;
    const QString fresh = put(dir, u"a/writing.part"_s, 1000, 1h);
    const QString stale = put(dir, u"b/stale.part"_s, 10, 48h);
    put(dir, u"c/keep"_s, 10, 1h);
    put(dir, u"c/old"_s, 10, 72h);
    // With a 24h age limit, stale.part (10 bytes, 48h) and c/old (10 bytes, 72h) are deleted,
    // freeing 20. The 1000-byte part file is only 1h old, so it stays.
    EXPECT_EQ(runTask(local_files::trimDirectory(dir.path(), 24h, std::nullopt, now)), 20);
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(QDir(dir.filePath(u"b"_s)).exists());  // emptied by the trim
    EXPECT_TRUE(QDir(dir.filePath(u"c"_s)).exists());   // still holds a file
    EXPECT_TRUE(QDir(dir.path()).exists());

    // Only the trimmed folder's own files: a size limit of 0 still leaves it standing.
    QTemporaryDir flat;
    put(flat, u"x"_s, 5, 1h);
    EXPECT_EQ(runTask(local_files::trimDirectory(flat.path(), std::nullopt, 0, now)), 5);
    EXPECT_TRUE(QDir(flat.path()).exists());
}

TEST(LocalFiles, NeverFollowsALinkOut) {
    QTemporaryDir outside, cache;
    const QString precious = put(outside, u"precious"_s, 100, 1000h);
    const QString preciousDir = put(outside, u"folder/inner"_s, 100, 1000h);
    // One link to a file and one to a folder outside the cache, both far older than any limit used
    // below.
    QFile::link(precious, cache.filePath(u"file-link"_s));
    QFile::link(outside.filePath(u"folder"_s), cache.filePath(u"dir-link"_s));
    put(cache, u"own"_s, 10, 1000h);

    // Only "own" counts toward the 10 freed bytes, even with a 1h age limit and a size limit of 0;
    // the link targets are not reached.
    EXPECT_EQ(runTask(local_files::trimDirectory(cache.path(), 1h, 0, now)), 10);
    EXPECT_TRUE(QFile::exists(precious));
    EXPECT_TRUE(QFile::exists(preciousDir));

    runTask(local_files::clearDirectory(cache.path(), {}));
    // The System flag also lists broken links, so this checks that the links themselves were
    // removed while their targets remain.
    EXPECT_TRUE(QDir(cache.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
    EXPECT_TRUE(QFile::exists(precious));
    EXPECT_TRUE(QFile::exists(preciousDir));
}

TEST(LocalFiles, ClearingKeepsTheKeptPaths) {
    QTemporaryDir dir;
    put(dir, u"keep/deep/file"_s, 1, 1h);
    put(dir, u"gone/deep/file"_s, 1, 1h);
    put(dir, u"loose"_s, 1, 1h);
    // A differently written form of the kept path counts as the same path.
    runTask(local_files::clearDirectory(dir.path(), {dir.path() + u"/./gone/../keep/"_s}));
    // Only "keep" is left; "gone" and "loose" are removed, so the kept path was matched after "."
    // and ".." were resolved.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"keep"_s});
    EXPECT_TRUE(QFile::exists(dir.filePath(u"keep/deep/file"_s)));
}
