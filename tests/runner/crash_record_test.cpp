#include "runner/crash_records.h"
#include "runner/watchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child process: arms the watchdog with the crash hooks and crashes as asked. The
// at-fork handler that never returns stands for a lock that the crashed thread holds (the
// allocator's, for an abort from a corrupted heap).
[[noreturn]] void crashWithForkBlocked(const std::string& folder, int signal) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // the crash is wanted, a core file of it is not
    Watchdog::Environment env = Watchdog::systemEnvironment();
    env.runThread = false;
    env.installCrashHooks = [](Watchdog& watchdog) { installCrashHooks(watchdog, "/bin/true"); };
    auto* watchdog = new Watchdog(env);
    watchdog->start(folder);
    ::pthread_atfork(
        [] {
            for (;;) ::pause();
        },
        nullptr, nullptr);
    if (signal == SIGABRT) std::abort();
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    ::_exit(3);
}

}  // namespace

TEST(CrashRecord, TheLineIsWrittenAndTheProcessEndsWhateverTheCrashedThreadHolds) {
    struct Case {
        const char* why;
        int signal;
        const char* code;
    };
    const Case cases[] = {
        {"an abort", SIGABRT, R"("code":"abort")"},
        {"a write through a null pointer", SIGSEGV, R"("code":"0xc0000005")"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) crashWithForkBlocked(folder, c.signal);
        int status = 0;
        QElapsedTimer waited;
        waited.start();
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && waited.elapsed() < 20000) QThread::msleep(20);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << c.why << ": the crashed process hung in its crash handler";
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.why << ": status " << status;
        QFile log(dir.filePath(QStringLiteral("freezes.log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.why;
        const QByteArray text = log.readAll();
        EXPECT_TRUE(text.contains(R"("event":"crash")")) << c.why << ": " << text.constData();
        EXPECT_TRUE(text.contains(c.code)) << c.why << ": " << text.constData();
        EXPECT_TRUE(text.contains(R"("dump":"crash-)")) << c.why << ": " << text.constData();
    }
}
