// The desktop services against real files in temporary folders, and the window channel
// played by a recording function.

#include "data/providers/settings_controller.h"
#include "data/providers/verified_people.h"
#include "data/stores/settings_store.h"
#include "features/desktop/autostart.h"
#include "features/desktop/call_tones.h"
#include "data/stores/downloads.h"
#include "features/desktop/file_opening.h"
#include "platform/desktop/autostart_entry.h"
#include "platform/desktop/kept_mark.h"
#include "tests/support/run_task.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::runTask;

namespace {

// Truncates any existing file at path before writing. A failed open stops only this void helper
// through ASSERT_TRUE, so the calling test records the failure and keeps running.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Reads the whole file, or returns an empty array when it cannot be opened, so a missing file
// reads the same as an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets an environment variable for the test's span.
struct EnvScope {
    // The name and the old value are held as copies, so the destructor can restore them after the
    // caller's pointer is gone. `had` is needed because qgetenv gives an empty array both for an
    // unset variable and for one set to empty.
    QByteArray name, before;
    bool had;
    // Members are set in declaration order (name, before, had), so the old value and whether it
    // existed are both read before qputenv replaces the value.
    EnvScope(const char* n, const QString& value) : name(n), before(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        qputenv(n, value.toUtf8());
    }
    // Puts the old value back when there was one, otherwise unsets the variable, so a variable
    // that was absent is not left behind set to empty. Nested scopes on one variable undo in
    // reverse order.
    ~EnvScope() {
        if (had) qputenv(name.constData(), before);
        else qunsetenv(name.constData());
    }
};

// Every window-channel call, answered by `answer`.
struct RecordedCalls {
    // Each call in arrival order, as the method name with its arguments.
    QList<QPair<QString, QVariant>> calls;
    // By default every method answers true. Tests swap in std::nullopt for an error answer, or an
    // empty QVariant.
    std::function<std::optional<QVariant>(const QString&)> answer = [](const QString&) { return QVariant(true); };
    // The returned function captures this, so every WindowCall made here must not outlive this
    // object. A call is recorded before `answer` runs, so calls that get an error answer are
    // counted too.
    WindowCall call() {
        return [this](QString method, QVariant arguments) -> QCoro::Task<std::optional<QVariant>> {
            calls.append({method, arguments});
            co_return answer(method);
        };
    }
};

}  // namespace

// The entry is written under the autostart folder of the temporary config home. Its Exec line
// quotes the program path and adds --autostart.
TEST(XdgAutostart, WrittenAndRemovedInTheConfigHome) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    EnvScope env("XDG_CONFIG_HOME", config.path());
    // The path holds spaces, so the Exec line must quote it, as checked below.
    const QString program = u"/opt/Nolm by Ravlen/RavlenChat"_s;
    XdgAutostart autostart(program);
    EXPECT_EQ(autostart.folder(), config.path() + u"/autostart"_s);
    EXPECT_FALSE(runTask(autostart.isOn()));
    runTask(autostart.setOn(true));
    const QString entry = config.path() + u"/autostart/ravlenchat.desktop"_s;
    const QString text = QString::fromUtf8(readFile(entry));
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s));
    EXPECT_TRUE(text.contains(u"\nExec=\"/opt/Nolm by Ravlen/RavlenChat\" --autostart\n"_s)) << text.toStdString();
    EXPECT_TRUE(runTask(autostart.isOn()));
    // Written for another copy of the program: off, and turning on overwrites it.
    EXPECT_FALSE(runTask(XdgAutostart(u"/elsewhere/RavlenChat"_s).isOn()));
    // There is one entry file, whichever program path writes it. isOn is true only when the
    // entry's program is this instance's, so the last writer owns it.
    runTask(XdgAutostart(u"/elsewhere/RavlenChat"_s).setOn(true));
    EXPECT_FALSE(runTask(autostart.isOn()));
    runTask(autostart.setOn(true));
    EXPECT_TRUE(runTask(autostart.isOn()));
    // The desktop told to skip it: off.
    writeFile(entry, readFile(entry) + "Hidden=true\n");
    // Appending Hidden=true leaves the Exec line matching, so the off that follows comes from the
    // Hidden key alone.
    EXPECT_FALSE(runTask(autostart.isOn()));
    runTask(autostart.setOn(false));
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Removing an entry that is already gone returns without throwing.
    runTask(autostart.setOn(false));  // nothing to remove is no failure
    // No file with a .part suffix is left beside the entry after these writes and removals.
    EXPECT_FALSE(QFileInfo::exists(entry + u".part"_s));
}

TEST(XdgAutostart, UnwritablePathsFailToTurnOn) {
    QTemporaryDir config;
    EnvScope env("XDG_CONFIG_HOME", config.path());
    // A program path containing a newline is refused with AutostartException instead of being
    // written.
    XdgAutostart broken(u"/opt/a\nb/RavlenChat"_s);
    EXPECT_THROW(runTask(broken.setOn(true)), AutostartException);
    // A file where the folder should be.
    writeFile(config.path() + u"/autostart"_s, "x");
    // A plain file named autostart stands where the folder must be created, so turning on throws.
    EXPECT_THROW(runTask(XdgAutostart(u"/opt/R"_s).setOn(true)), AutostartException);
    // A relative XDG_CONFIG_HOME is not used; the folder falls back to .config/autostart in the
    // home folder. This scope is destroyed before `env`, so the temporary path is restored first
    // and then the original value.
    EnvScope relative("XDG_CONFIG_HOME", u"relative/config"_s);
    EXPECT_EQ(xdg_autostart::autostartFolder(), QDir::homePath() + u"/.config/autostart"_s);
}

TEST(KeptMark, AttributeOrSideRecordRoundTrip) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"report.pdf"_s);
    writeFile(file, "pdf");
    const QByteArray mark(downloads::kInternetMark);
    // Returns where the mark went: a user attribute, a side record in the file's folder, or
    // nowhere. Either of the first two passes, because attribute support depends on the file
    // system holding the temporary folder.
    const auto where = kept_mark::mark(file, mark);
    ASSERT_NE(where, kept_mark::Where::nowhere);
    EXPECT_EQ(kept_mark::markOf(file), mark);
    // With an attribute, no .kept-from-internet side record is created in the folder.
    if (where == kept_mark::Where::attribute) {
        EXPECT_EQ(kept_mark::attributeOf(file), mark);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(u".kept-from-internet"_s)));
    } else {
        std::cout << "[   NOTE   ] the file system refused user attributes; the side record holds the mark\n";
    }
    // The side record on its own, as file systems without attributes use it.
    const QString other = dir.filePath(u"odd name\nwith line.txt"_s);
    // A name with a space and a newline must still round-trip through the side record.
    writeFile(other, "x");
    EXPECT_TRUE(kept_mark::addToSideRecord(other, mark));
    EXPECT_EQ(kept_mark::sideRecordOf(other), mark);
    // A file that was never added reads as no value, not as an empty mark.
    EXPECT_FALSE(kept_mark::sideRecordOf(dir.filePath(u"never.txt"_s)).has_value());
    // Marking a file that does not exist reports nowhere instead of throwing.
    EXPECT_EQ(kept_mark::mark(dir.filePath(u"missing"_s), mark), kept_mark::Where::nowhere);
}

TEST(Downloads, KeepsOneCopyPerContent) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Downloads/Nolm by Ravlen"_s);
    const QString source = dir.filePath(u"cache-1"_s), other = dir.filePath(u"cache-2"_s),
                  third = dir.filePath(u"cache-3"_s);
    writeFile(source, "first");
    writeFile(other, "second");
    writeFile(third, "third!");
    // The source gets the owner execute bit, so the check below shows that the kept copy drops it.
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder does not exist yet, so keepIn creates it. It returns the path of the kept copy.
    const QString kept = downloads::keepIn(folder, source, u"report.pdf"_s);
    EXPECT_EQ(kept, folder + u"/report.pdf"_s);
    EXPECT_FALSE(QFileInfo(kept).permissions() & QFile::ExeOwner);  // a kept copy never runs
    EXPECT_EQ(kept_mark::markOf(kept), QByteArray(downloads::kInternetMark));
    // The same content under the same name returns the existing path. Different content takes the
    // next free name: "second" goes to report (1).pdf and "third!" to report (2).pdf.
    EXPECT_EQ(downloads::keepIn(folder, source, u"report.pdf"_s), kept);  // the same file again: no copy
    EXPECT_EQ(downloads::keepIn(folder, other, u"report.pdf"_s), folder + u"/report (1).pdf"_s);
    EXPECT_EQ(downloads::keepIn(folder, third, u"report.pdf"_s), folder + u"/report (2).pdf"_s);
    // Exactly 3 files shows that repeating `source` made no fourth copy.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
    // A name from someone else cannot leave the folder or hide.
    EXPECT_EQ(downloads::keepIn(folder, source, u"../../escape.pdf"_s), folder + u"/escape.pdf"_s);
    // Folder parts of the given name are dropped and a leading dot is stripped. So
    // "../../escape.pdf" lands as escape.pdf inside the folder, and ".hidden" lands as hidden.
    EXPECT_EQ(downloads::keepIn(folder, source, u".hidden"_s), folder + u"/hidden"_s);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"escape.pdf"_s)));
    // A link planted under the name is not written through.
    QFile::link(dir.filePath(u"target"_s), folder + u"/link.txt"_s);
    // The link points at a file that does not exist. keepIn still treats the name as taken and
    // picks link (1).txt. The target staying absent shows that nothing was written through the
    // link.
    EXPECT_EQ(downloads::keepIn(folder, source, u"link.txt"_s), folder + u"/link (1).txt"_s);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"target"_s)));
    // A source file that does not exist throws ChatException.
    EXPECT_THROW(downloads::keepIn(folder, dir.filePath(u"missing"_s), u"x"_s), ChatException);
}

TEST(Downloads, LargeFilesCompareHeadAndTail) {
    QTemporaryDir dir;
    struct Case {
        qint64 size;
        bool same;
    };
    // At kWholeCompareLimit bytes the whole contents are compared, so the one changed byte makes
    // the files differ. One byte more and only the head and tail are compared, so the same files
    // count as equal.
    for (const Case c : {Case{downloads::kWholeCompareLimit, false}, Case{downloads::kWholeCompareLimit + 1, true}}) {
        QByteArray a(c.size, 'a');
        QByteArray b = a;
        // The changed byte sits at size/2, far from both ends, so only a whole comparison can see
        // it.
        b[c.size / 2] = 'b';  // differs only in the middle
        writeFile(dir.filePath(u"a"_s), a);
        writeFile(dir.filePath(u"b"_s), b);
        EXPECT_EQ(downloads::same(dir.filePath(u"a"_s), dir.filePath(u"b"_s)), c.same) << c.size;
    }
    // Here "a" still holds the last, longer contents, so files of different lengths compare
    // unequal.
    writeFile(dir.filePath(u"c"_s), "short");
    EXPECT_FALSE(downloads::same(dir.filePath(u"a"_s), dir.filePath(u"c"_s)));
}

TEST(CallTones, FilesWrittenOnceAndPlayedOverTheChannel) {
    QTemporaryDir dir;
    RecordedCalls runner;
    int shown = 0;
    // The options, in order: a sound player sending over the recorded channel, a cache folder for
    // generated tones, no system ringtone, and a callback that `shown` counts.
    CallTones tones({std::make_shared<RunnerSoundPlayer>(runner.call()), dir.filePath(u"cache/tones"_s), std::nullopt,
                     [&shown]() -> QCoro::Task<void> {
                         ++shown;
                         co_return;
                     }});
    runTask(tones.ring());
    EXPECT_EQ(shown, 1);
    const QString ringtone = dir.filePath(u"cache/tones/ringtone.wav"_s);
    ASSERT_EQ(runner.calls.size(), 1);
    EXPECT_EQ(runner.calls[0].first, u"playSound"_s);
    // ring plays the cached ringtone through playSound with loop true. The cache folders are
    // created on the way.
    EXPECT_EQ(runner.calls[0].second.toMap(), (QVariantMap{{u"path"_s, ringtone}, {u"loop"_s, true}}));
    EXPECT_EQ(QFileInfo(ringtone).size(), 48044);
    // Other tones play once, with loop false.
    runTask(tones.tone(CallTone::busy));
    EXPECT_EQ(runner.calls.last().second.toMap().value(u"loop"_s), QVariant(false));
    EXPECT_EQ(QFileInfo(dir.filePath(u"cache/tones/busy.wav"_s)).size(), 24044);
    // An existing file is never rewritten; a deleted one comes back.
    writeFile(ringtone, "kept");
    // An existing ringtone file is played as it is, not regenerated. After it is removed, the next
    // ring writes it again.
    runTask(tones.ring());
    EXPECT_EQ(readFile(ringtone), "kept");
    QFile::remove(ringtone);
    runTask(tones.ring());
    EXPECT_EQ(QFileInfo(ringtone).size(), 48044);
    // Both tone(stop) and stopRinging send stopSound, checked below as the last two calls.
    runTask(tones.tone(CallTone::stop));
    runTask(tones.stopRinging());
    EXPECT_EQ(runner.calls[runner.calls.size() - 2].first, u"stopSound"_s);
    EXPECT_EQ(runner.calls.last().first, u"stopSound"_s);
    // The system's ringtone when it exists.
    const QString system = dir.filePath(u"Ring.wav"_s);
    // When the system ringtone path is given and the file exists, ring plays that path instead of
    // a generated tone.
    writeFile(system, "wav");
    // The empty braces leave the callback empty.
    CallTones withSystem({std::make_shared<RunnerSoundPlayer>(runner.call()), dir.filePath(u"t2"_s), system, {}});
    runTask(withSystem.ring());
    EXPECT_EQ(runner.calls.last().second.toMap().value(u"path"_s), QVariant(system));
    // An error answer is no failure; a channel nobody serves is passed on.
    runner.answer = [](const QString&) { return std::nullopt; };
    // With an error answer, tone still returns normally.
    runTask(tones.tone(CallTone::end));
    // A channel throwing WindowCallUnavailable makes stop throw the same exception.
    RunnerSoundPlayer unserved([](QString method, QVariant) -> QCoro::Task<std::optional<QVariant>> {
        throw WindowCallUnavailable(method);
        // This co_return makes the lambda a coroutine, so it returns the Task type that
        // RunnerSoundPlayer takes.
        co_return std::nullopt;
    });
    EXPECT_THROW(runTask(unserved.stop()), WindowCallUnavailable);
}

TEST(RunnerFileOpener, AnswersOfTheProgram) {
    RecordedCalls runner;
    RunnerFileOpener opener(runner.call());
    // open, openWith and showInFolder send shellOpen, openWith and showInFolder on the channel.
    // Each returns true on a true answer.
    EXPECT_TRUE(runTask(opener.open(u"/x/a.pdf"_s, u"application/pdf"_s)));
    EXPECT_TRUE(runTask(opener.openWith(u"/x/a"_s)));
    EXPECT_TRUE(runTask(opener.showInFolder(u"/x/a"_s)));
    ASSERT_EQ(runner.calls.size(), 3);
    // shellOpen carries only the path; the mime type given to open is not sent.
    EXPECT_EQ(runner.calls[0], (QPair<QString, QVariant>{u"shellOpen"_s, u"/x/a.pdf"_s}));
    EXPECT_EQ(runner.calls[1].first, u"openWith"_s);
    EXPECT_EQ(runner.calls[2].first, u"showInFolder"_s);
    // An error answer and an empty answer both make open return false.
    runner.answer = [](const QString&) { return std::nullopt; };  // "bad-args"
    EXPECT_FALSE(runTask(opener.open(u"/x/a.pdf"_s)));
    runner.answer = [](const QString&) { return QVariant(); };  // an empty answer
    EXPECT_FALSE(runTask(opener.open(u"/x/a.pdf"_s)));
}

namespace {

// A container with the settings in memory, an empty verified set and a recording opener.
struct OpeningFixture {
    // `home` serves as the config home and holds both the Downloads folder and the received cache
    // files.
    QTemporaryDir home;
    // Held by pointer so it can be created in the constructor body. It is destroyed before `home`,
    // restoring the variable while the folder still exists.
    std::unique_ptr<EnvScope> config;
    RecordedCalls runner;
    std::shared_ptr<SettingsStore> store = std::make_shared<MemorySettingsStore>();
    std::unique_ptr<prov::Container> container;
    // Parent widget passed to openOnComputer, which the launch questions are shown for.
    QWidget view;
    QString downloads;

    OpeningFixture() {
        // The Downloads folder of the user-dirs file in the config home.
        config = std::make_unique<EnvScope>("XDG_CONFIG_HOME", home.path());
        downloads = home.filePath(u"Downloads"_s);
        QDir().mkpath(downloads);
        // The user-dirs file in the config home names the Downloads folder. downloadsFolder,
        // checked in the test below, adds the program's own subfolder under it.
        writeFile(home.filePath(u"user-dirs.dirs"_s), "XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
        // The container takes the in-memory settings store and an opener that sends over the
        // recorded channel.
        container = std::make_unique<prov::Container>(std::vector<prov::Override>{
            app_settings::settingsStoreProvider.overrideWithValue(store),
            file_opener::fileOpenerProvider.overrideWithValue(std::make_shared<RunnerFileOpener>(runner.call())),
        });
    }

    // Stands for a received file's cache copy, written as cache-<name> in `home`.
    QString received(const QString& name, const QByteArray& bytes) {
        const QString path = home.filePath(u"cache-"_s + name);
        writeFile(path, bytes);
        return path;
    }

    // Waits for the question, then presses the button of `key` with the check box as given.
    static void answerQuestion(const QString& key, bool remember) {
        // Polls all widgets for a visible LaunchQuestion, up to 200 times at 10 ms apart, about
        // two seconds. It runs from a zero-delay timer that fires while runTask is running the
        // event loop.
        LaunchQuestion* question = nullptr;
        for (int i = 0; i < 200 && !question; ++i) {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* q = dynamic_cast<LaunchQuestion*>(w); q && q->isVisible()) question = q;
            if (!question) QTest::qWait(10);
        }
        ASSERT_NE(question, nullptr);
        // The check box is set before the click, so the answer carries the remember choice.
        question->remember()->setChecked(remember);
        // `key` is the button's object name.
        auto* button = question->findChild<QWidget*>(key);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

}  // namespace

TEST(OpenOnComputer, KeepsAsksRemembersOpens) {
    OpeningFixture f;
    // downloadsFolder returns an optional, dereferenced below after this check.
    const auto folder = downloads::downloadsFolder();
    ASSERT_EQ(folder, f.downloads + u"/Nolm by Ravlen"_s);
    // A harmless kind opens at once from its kept copy.
    const QString pdf = f.received(u"1"_s, "pdf");
    EXPECT_EQ(runTask(open_file::openOnComputer(&f.view, *f.container, pdf, u"@a:x"_s, u"report.pdf"_s)), true);
    // The opened path is the kept copy in the downloads folder, not the cache file.
    EXPECT_EQ(f.runner.calls.last(), (QPair<QString, QVariant>{u"shellOpen"_s, *folder + u"/report.pdf"_s}));
    // No extension: the choice of a program, without a question.
    runTask(open_file::openOnComputer(&f.view, *f.container, f.received(u"2"_s, "n"), u"@a:x"_s, u"notes"_s));
    // A name without an extension goes to openWith, and no question is shown.
    EXPECT_EQ(f.runner.calls.last().first, u"openWith"_s);
    // A program asks; cancel opens nothing and remembers nothing, but the copy stays.
    const qsizetype before = f.runner.calls.size();
    // The task is made first. The timer then answers the question while runTask drives the task
    // inside its event loop.
    auto cancelled =
        open_file::openOnComputer(&f.view, *f.container, f.received(u"3"_s, "MZ"), u"@a:x"_s, u"setup.exe"_s);
    QTimer::singleShot(0, [] { OpeningFixture::answerQuestion(u"launch-cancel"_s, true); });
    // Cancel gives no value and makes no channel call, even with remember checked.
    EXPECT_EQ(runTask(std::move(cancelled)), std::nullopt);
    EXPECT_EQ(f.runner.calls.size(), before);
    EXPECT_TRUE(QFileInfo::exists(*folder + u"/setup.exe"_s));
    EXPECT_TRUE(f.container->read(app_settings::settingsProvider).noWarningExtensions.isEmpty());
    // Run with "Remember for this file type": opened, and exe opens without asking from then on.
    auto sure = open_file::openOnComputer(&f.view, *f.container, f.received(u"3"_s, "MZ"), u"@a:x"_s, u"setup.exe"_s);
    QTimer::singleShot(0, [] { OpeningFixture::answerQuestion(u"launch-sure"_s, true); });
    EXPECT_EQ(runTask(std::move(sure)), true);
    EXPECT_EQ(f.container->read(app_settings::settingsProvider).noWarningExtensions, QSet<QString>{u"exe"_s});
    // No answer is scheduled here, so this task finishes only because exe is now remembered and no
    // question is asked.
    EXPECT_EQ(
        runTask(open_file::openOnComputer(&f.view, *f.container, f.received(u"4"_s, "MZ2"), u"@a:x"_s, u"tool.exe"_s)),
        true);
    // "Don't ask me again" on the IP question turns the warning off and remembers no kind.
    auto page = open_file::openOnComputer(&f.view, *f.container, f.received(u"5"_s, "<p>"), u"@a:x"_s, u"page.html"_s);
    QTimer::singleShot(0, [] { OpeningFixture::answerQuestion(u"launch-sure"_s, true); });
    EXPECT_EQ(runTask(std::move(page)), true);
    const AppSettings after = f.container->read(app_settings::settingsProvider);
    EXPECT_FALSE(after.ipRevealWarning);
    EXPECT_EQ(after.noWarningExtensions, QSet<QString>{u"exe"_s});
}

TEST(LaunchQuestion, TextsAndMarkedExtension) {
    // The first argument picks the language: false gives English, true gives Russian. The check
    // kind picks the wording.
    EXPECT_EQ(open_file::questionText(false, LaunchCheck::warnExecutable, u"exe"_s),
              u"This file has the extension .exe\nIt may harm your computer.\nAre you sure you want to run it?"_s);
    EXPECT_EQ(open_file::questionText(true, LaunchCheck::warnOther, u"qqq"_s),
              u"Это файл формата .qqq.\nВы точно хотите его открыть?"_s);
    QWidget view;
    LaunchQuestion question(&view, LaunchCheck::warnOther, u"qqq"_s);
    // The message shows the extension, with its dot, in a bold span.
    EXPECT_TRUE(question.messageText().contains(u"<span style=\"font-weight:600\">.qqq</span>"_s));
    EXPECT_FALSE(question.remember()->isChecked());
    question.show();
    // A tap anywhere on the row toggles the box, on its label as on the box itself.
    auto* row = question.findChild<QWidget*>(u"launch-remember"_s);
    // The click lands near the row's right end, away from the box, and still toggles it. A click
    // on the box itself toggles it back exactly once.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 20, row->height() / 2));
    EXPECT_TRUE(question.remember()->isChecked());
    QTest::mouseClick(question.remember(), Qt::LeftButton);
    EXPECT_FALSE(question.remember()->isChecked());
}
