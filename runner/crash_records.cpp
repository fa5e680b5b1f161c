#include "runner/crash_records.h"

#include "runner/line_buffer.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <dirent.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace {

Watchdog* crashWatchdog = nullptr;
char ownExe[4096];
long stampOffset = 0;  // the UTC offset when the hooks were installed

void sleepMs(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    ::nanosleep(&t, nullptr);
}

// The process ended within the limit with exit code 0. A copy still running at the
// limit is killed with its whole group (gcore and the debugger it runs).
bool waitForCopy(pid_t child, int limitMs) {
    int status = 0;
    for (int waited = 0;; waited += 20) {
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0) return false;
        if (waited >= limitMs) break;
        sleepMs(20);
    }
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

bool hasSuffix(const char* name, const char* suffix) {
    const size_t n = std::strlen(name), m = std::strlen(suffix);
    return n >= m && std::strcmp(name + n - m, suffix) == 0;
}

// Calls visit(name, modification time) for each regular file of the folder.
template <typename Visit>
void forEachFile(const char* folder, Visit visit) {
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            struct stat st {};
            if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                visit(dir, entry->d_name, st.st_mtim);
        }
    }
    ::close(dir);
}

bool newer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::uint32_t exceptionCode(int signal) {
    // The codes app's diagnostics know from the other platform, so one reader serves both.
    switch (signal) {
    case SIGSEGV:
    case SIGBUS: return 0xc0000005;  // access violation
    case SIGILL: return 0xc000001d;  // illegal instruction
    case SIGFPE: return 0xc0000094;  // integer division by zero
    default: return 0xe0000000u | std::uint32_t(signal);
    }
}

std::uint64_t instructionAddress(const siginfo_t* info, void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (uc) return std::uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (uc) return std::uint64_t(uc->uc_mcontext.pc);
#endif
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
}

std::uint64_t hexValue(const char*& p) {
    std::uint64_t v = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') v = v * 16 + std::uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f') v = v * 16 + std::uint64_t(c - 'a' + 10);
        else return v;
    }
}

// The mapped file that holds the address: its name (plain ASCII, never a quote) and the
// address's offset from the file's load base. False when no file mapping holds it.
bool moduleOf(std::uint64_t address, char name[261], std::uint64_t* offset) {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char line[1024];
    size_t used = 0;
    bool found = false;
    char buffer[4096];
    for (ssize_t n; !found && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < n && !found; ++i) {
            if (buffer[i] != '\n') {
                if (used + 1 < sizeof line) line[used++] = buffer[i];
                continue;
            }
            line[used] = 0;
            used = 0;
            const char* p = line;
            const std::uint64_t start = hexValue(p);
            if (*p++ != '-') continue;
            const std::uint64_t end = hexValue(p);
            if (address < start || address >= end) continue;
            while (*p && *p != ' ') ++p;  // perms
            while (*p == ' ') ++p;
            const std::uint64_t fileOffset = hexValue(p);
            for (int field = 0; field < 2; ++field) {  // device, inode
                while (*p == ' ') ++p;
                while (*p && *p != ' ') ++p;
            }
            while (*p == ' ') ++p;
            if (*p != '/') return ::close(fd), false;  // anonymous or a pseudo mapping
            const char* base = std::strrchr(p, '/') + 1;
            size_t k = 0;
            for (; base[k] && k < 260; ++k) {
                const unsigned char c = static_cast<unsigned char>(base[k]);
                name[k] = (c < 0x20 || c > 0x7e || c == '"' || c == '\\') ? '?' : char(c);
            }
            name[k] = 0;
            *offset = address - (start - fileOffset);
            found = true;
        }
    }
    ::close(fd);
    return found;
}

void writeCrash(Watchdog& watchdog, int signal, const siginfo_t* info, void* context) {
    const char* folder = watchdog.folderForCrash();
    if (!folder || !*folder) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t unixMs = std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec / 1000000);
    const std::uint32_t thread = std::uint32_t(::gettid());
    LineBuffer line;
    line.text("{\"event\":\"crash\",\"time\":").decimal(unixMs);
    if (signal != SIGABRT) {
        const std::uint64_t address = instructionAddress(info, context);
        char module[261] = "?";
        std::uint64_t offset = address;
        moduleOf(address, module, &offset);
        line.text(",\"code\":\"0x").hex(exceptionCode(signal), 8).text("\",\"address\":\"0x").hex(address);
        line.text("\",\"module\":\"").text(module).text("+0x").hex(offset).text("\"");
    } else {
        line.text(",\"code\":\"abort\"");
    }
    line.text(",\"thread\":").decimal(thread).text(",");
    pruneDumps(folder, 2);
    char stamp[16];
    formatStamp(now.tv_sec, stampOffset, stamp);
    char name[32] = "crash-";
    std::strcat(name, stamp);
    std::strcat(name, ".dmp");
    appendCountersFragment(line, readProcessCounters());
    if (watchdog.isDisarmed()) line.text(",\"ending\":true");
    line.text(",\"dump\":\"").text(name).text("\"}\n");
    // One append of the whole line, without the folder lock, which the crashed thread
    // may hold: appends of whole lines do not interleave.
    char path[4400];
    path[0] = 0;
    if (std::strlen(folder) + 40 >= sizeof path) return;
    std::strcat(std::strcat(std::strcat(path, folder), "/"), name);
    char logPath[4400] = "";
    std::strcat(std::strcat(logPath, folder), "/freezes.log");
    const int fd = ::open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        [[maybe_unused]] auto n = ::write(fd, line.c_str(), line.size());
        ::close(fd);
    }
    runDumpCopy(path, 30000);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (crashWatchdog && crashWatchdog->beginCrash()) writeCrash(*crashWatchdog, signal, info, context);
    errno = savedErrno;
    // The handler was reset to the default action on entry: a fault ends the process
    // when the instruction runs again; a sent signal is delivered once more.
    if (!info || info->si_code <= 0) ::raise(signal);
}

}  // namespace

void formatStamp(std::int64_t unixSeconds, long utcOffsetSeconds, char out[16]) {
    const std::int64_t local = unixSeconds + utcOffsetSeconds;
    std::int64_t days = local / 86400, rest = local % 86400;
    if (rest < 0) rest += 86400, --days;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const std::int64_t parts[6] = {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    int at = 0;
    for (int i = 0; i < 6; ++i) {
        if (i == 3) out[at++] = '-';
        std::int64_t v = parts[i];
        for (int d = widths[i] - 1; d >= 0; --d) {
            out[at + d] = char('0' + v % 10);
            v /= 10;
        }
        at += widths[i];
    }
    out[at] = 0;
}

void pruneDumps(const char* folder, int keep) {
    struct Dump {
        char name[256];
        timespec time;
    };
    // Bounded on the stack: a signal handler may run this.
    constexpr int capacity = 64;
    Dump dumps[capacity];
    int count = 0;
    forEachFile(folder, [&](int, const char* name, const timespec& time) {
        if (!hasSuffix(name, ".dmp") || std::strlen(name) >= sizeof dumps[0].name || count == capacity) return;
        std::strcpy(dumps[count].name, name);
        dumps[count].time = time;
        ++count;
    });
    for (int i = 1; i < count; ++i)  // insertion sort, newest first
        for (int j = i; j > 0 && newer(dumps[j].time, dumps[j - 1].time); --j) std::swap(dumps[j], dumps[j - 1]);
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    for (int i = keep; i < count; ++i) ::unlinkat(dir, dumps[i].name, 0);
    ::close(dir);
}

bool runDumpCopy(const char* path, int limitMs) {
    if (!ownExe[0]) return false;
    char pid[24];
    LineBuffer digits;
    digits.decimal(std::uint32_t(::getpid()));
    std::strcpy(pid, digits.c_str());
    // Not fork(): it runs the at-fork handlers and takes the allocator's locks, which the
    // crashed thread may hold (an abort from a corrupted heap), and would never return.
    const pid_t child = ::_Fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
        }
        char dumpSwitch[] = "--ravlen-dump";
        char* argv[] = {ownExe, dumpSwitch, pid, const_cast<char*>(path), nullptr};
        ::execve(ownExe, argv, environ);
        ::_exit(127);
    }
    ::setpgid(child, child);
    return waitForCopy(child, limitMs);
}

void installCrashHooks(Watchdog& watchdog, const char* dumpProgram) {
    crashWatchdog = &watchdog;
    if (dumpProgram) {
        std::strncpy(ownExe, dumpProgram, sizeof ownExe - 1);
    } else {
        const ssize_t n = ::readlink("/proc/self/exe", ownExe, sizeof ownExe - 1);
        ownExe[n > 0 ? n : 0] = 0;
    }
    const time_t now = ::time(nullptr);
    tm local{};
    if (::localtime_r(&now, &local)) stampOffset = local.tm_gmtoff;
    // Under Yama's ptrace rules only ancestors may attach; this lets the program's own
    // dump copies (descendants of this process) take the dump, and nobody else.
    ::prctl(PR_SET_PTRACER, ::getpid(), 0, 0, 0);
    // The handlers run on their own stack, so a stack overflow is recorded too.
    static char alternateStack[256 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(s, &action, nullptr);
}

FreezeDump writeFreezeDump(const std::string& folder) {
    timespec newest{0, 0};
    bool any = false;
    forEachFile(folder.c_str(), [&](int, const char* name, const timespec& time) {
        if (std::strncmp(name, "freeze-", 7) != 0 || !hasSuffix(name, ".dmp")) return;
        if (!any || newer(time, newest)) newest = time;
        any = true;
    });
    const time_t now = ::time(nullptr);
    // Unsigned, so a file time in the future counts as old.
    if (any && std::uint64_t(now - newest.tv_sec) < 3600) return {"one an hour", false};
    pruneDumps(folder.c_str(), 2);
    tm local{};
    ::localtime_r(&now, &local);
    char stamp[16];
    formatStamp(now, local.tm_gmtoff, stamp);
    const std::string name = std::string("freeze-") + stamp + ".dmp";
    if (!ownExe[0]) return {"no exe", false};
    const std::string path = folder + "/" + name;
    const std::string pid = std::to_string(::getpid());
    char dumpSwitch[] = "--ravlen-dump";
    char* argv[] = {ownExe, dumpSwitch, const_cast<char*>(pid.c_str()), const_cast<char*>(path.c_str()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&files, 0, 1);
    posix_spawn_file_actions_adddup2(&files, 0, 2);
    pid_t child = 0;
    const int started = ::posix_spawn(&child, ownExe, &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return {"no process", false};
    if (!waitForCopy(child, 60000)) return {"failed", false};
    return {name, true};
}
