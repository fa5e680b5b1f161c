/*
 * Checks how a per-owner Telegram contact book is turned into JSON text and back, and how the
 * file-backed store keeps it on disk. The helpers build one-entry books, read and write raw files,
 * and open a store by running its async open to the end. Each store test then runs the tasks from
 * save and clear and checks the file or a reopened store. A save changes what initial returns as
 * soon as it is called, before its write task runs. Empty books and clear delete the file, writes
 * are applied in call order, and write failures are dropped without an error.
 */
#include "data/stores/file_telegram_contacts.h"

#include "platform/json/json.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Builds a book with one login holding one peer-to-name entry; book("l","1","A") gives accounts
// {"l":{"1":"A"}}.
TelegramContactBook book(const QString& login, const QString& peer, const QString& name) {
    TelegramContactBook b;
    b.accounts[login][peer] = name;
    return b;
}

QString readText(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty string, so a missing file compares as "".
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    // A fatal assertion in a void helper returns from the helper only; the test itself goes on and
    // reports the failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Runs the async open to completion, so each test gets a ready store or a thrown error.
std::shared_ptr<FileTelegramContactsStore> open(const QString& path) {
    return testsupport::runTask(FileTelegramContactsStore::open(path));
}

}  // namespace

TEST(TelegramContactsText, DecodesOnlyTheOwnersBook) {
    const auto anna = book(u"login1"_s, u"100"_s, u"Bob"_s);
    const QString text = telegram_contacts::encodeTelegramContacts(anna, u"@anna:x"_s);
    // The exact text fixes the key order: owner first, then accounts nested as login, then peer,
    // then name.
    EXPECT_EQ(text, uR"({"owner":"@anna:x","accounts":{"login1":{"100":"Bob"}}})"_s);
    EXPECT_EQ(telegram_contacts::decodeTelegramContacts(text, u"@anna:x"_s), anna);

    struct Case {
        std::optional<QString> text;
        std::optional<QString> owner;
    };
    // Each text must decode to an empty book: wrong owner, no owner, no text, text that is not
    // JSON, a top-level array, and an accounts member that is an array instead of an object.
    const Case empty[] = {
        {text, u"@bob:x"_s},          {text, std::nullopt},
        {std::nullopt, u"@anna:x"_s}, {u"not json"_s, u"@anna:x"_s},
        {u"[1]"_s, u"@anna:x"_s},     {uR"({"owner":"@anna:x","accounts":[]})"_s, u"@anna:x"_s},
    };
    for (const auto& c : empty)
        EXPECT_TRUE(telegram_contacts::decodeTelegramContacts(c.text, c.owner).isEmpty())
            << c.text.value_or(u"-"_s).toStdString();

    // Entries of the wrong shape are skipped, the rest kept.
    const auto mixed = telegram_contacts::decodeTelegramContacts(
        uR"({"owner":"@a:x","accounts":{"l1":{"1":"One","2":2},"l2":"bad"}})"_s, u"@a:x"_s);
    // Only "1":"One" survives, because "2" maps to a number and "l2" maps to a string instead of
    // an object.
    EXPECT_EQ(mixed, book(u"l1"_s, u"1"_s, u"One"_s));
}

TEST(FileTelegramContactsStore, SavesThroughAPartFileAndReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"app/sub/telegram_contacts.json"_s);  // folders made on write
    auto store = open(path);
    EXPECT_TRUE(store->initial(u"@anna:x"_s).isEmpty());

    const auto anna = book(u"login1"_s, u"100"_s, u"Bob"_s);
    // The save task is held but not run yet, so the next check sees only the in-memory update.
    auto saving = store->save(anna, u"@anna:x"_s);
    EXPECT_EQ(store->initial(u"@anna:x"_s), anna);  // seen before the file is written
    testsupport::runTask(std::move(saving));
    EXPECT_TRUE(QFile::exists(path));
    // Once the save finishes, the final file exists and no ".part" file is left next to it.
    EXPECT_FALSE(QFile::exists(path + u".part"_s));

    auto reopened = open(path);
    EXPECT_EQ(reopened->initial(u"@anna:x"_s), anna);
    EXPECT_TRUE(reopened->initial(u"@bob:x"_s).isEmpty());  // another user's book is not shown
}

TEST(FileTelegramContactsStore, EmptyBookAndClearDeleteTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"telegram_contacts.json"_s);
    auto store = open(path);
    testsupport::runTask(store->save(book(u"l"_s, u"1"_s, u"A"_s), u"@a:x"_s));
    ASSERT_TRUE(QFile::exists(path));

    TelegramContactBook emptyAccounts;
    // A login with no peers counts as an empty book, so saving it deletes the file instead of
    // writing an empty object.
    emptyAccounts.accounts[u"l"_s] = {};
    testsupport::runTask(store->save(emptyAccounts, u"@a:x"_s));
    EXPECT_FALSE(QFile::exists(path));

    testsupport::runTask(store->save(book(u"l"_s, u"1"_s, u"A"_s), u"@a:x"_s));
    testsupport::runTask(store->clear());
    EXPECT_FALSE(QFile::exists(path));
    // Besides deleting the file, clear also empties the book held in memory.
    EXPECT_TRUE(store->initial(u"@a:x"_s).isEmpty());
}

TEST(FileTelegramContactsStore, WritesRunInOrderAndTheLastOneWins) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"telegram_contacts.json"_s);
    auto store = open(path);
    std::vector<QCoro::Task<void>> writes;
    // All twenty saves, the clear and the last save are created first and run only afterwards, so
    // the store has to apply them in the order they were called.
    for (int i = 0; i < 20; ++i) writes.push_back(store->save(book(u"l"_s, u"1"_s, QString::number(i)), u"@a:x"_s));
    writes.push_back(store->clear());
    writes.push_back(store->save(book(u"l"_s, u"1"_s, u"last"_s), u"@a:x"_s));
    for (auto& w : writes) testsupport::runTask(std::move(w));
    // A fresh store reads the file, so this checks what was written to disk, not memory.
    EXPECT_EQ(open(path)->initial(u"@a:x"_s), book(u"l"_s, u"1"_s, u"last"_s));
}

TEST(FileTelegramContactsStore, UnreadableOrFailingFilesAreNotReported) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath(u"garbage.json"_s);
    writeText(garbage, "{not json");
    // A file that is not valid JSON opens as an empty book instead of failing the open.
    EXPECT_TRUE(open(garbage)->initial(u"@a:x"_s).isEmpty());

    // The target's folder is a file: the write fails silently, the queue goes on.
    writeText(dir.filePath(u"blocker"_s), "x");
    // The target's parent path is a regular file, so the folders it needs cannot be created.
    auto blocked = open(dir.filePath(u"blocker/telegram_contacts.json"_s));
    testsupport::runTask(blocked->save(book(u"l"_s, u"1"_s, u"A"_s), u"@a:x"_s));
    testsupport::runTask(blocked->clear());
    // Neither the failed save nor the clear touched the blocking file.
    EXPECT_EQ(readText(dir.filePath(u"blocker"_s)), u"x"_s);
}
