/*
 * Watches the UI thread from a thread of its own: the UI side calls ping(), and every 500 ms
 * look() compares the last ping with the monotonic clock. A ping older than 5 s opens a freeze and
 * writes a line to freezes.log, at 15 s one dump is tried, at 60 s one late line follows, and the
 * next ping writes the end line. Clocks, counters, the debugger check and the dump come through
 * Environment, so tests can call look() by hand. Until start() names the folder, appendLog writes
 * nothing.
 */
#include "runner/watchdog.h"

#include "runner/crash_records.h"
#include "runner/line_buffer.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::int64_t clockMs(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    // Seconds and nanoseconds become whole milliseconds: 12 s and 345678901 ns give 12345.
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool tracerAttached() {
    char text[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One read of at most 4095 bytes leaves room for the terminating zero written below.
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = 0;
    const char* p = std::strstr(text, "TracerPid:");
    if (!p) return false;
    // 10 is the length of "TracerPid:"; after the blanks, any first digit but 0 means a tracer is
    // attached.
    p += 10;
    while (*p == ' ' || *p == '\t') ++p;
    return *p != '0';
}

std::uint32_t threadId() {
    return std::uint32_t(::gettid());
}

std::string oneDecimal(double v) {
    char text[64];
    // One digit after the point: an age of 15234 ms divided by 1000 prints as 15.2.
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

}  // namespace

Watchdog::Environment Watchdog::systemEnvironment() {
    Environment env;
    // CLOCK_MONOTONIC does not count time spent suspended, so a sleeping machine is never
    // taken for a frozen program.
    env.monotonicMs = [] { return clockMs(CLOCK_MONOTONIC); };
    env.unixMs = [] { return std::uint64_t(clockMs(CLOCK_REALTIME)); };
    env.counters = readProcessCounters;
    env.debuggerAttached = tracerAttached;
    env.writeFreezeDump = writeFreezeDump;
    env.installCrashHooks = [](Watchdog& watchdog) { installCrashHooks(watchdog); };
    return env;
}

Watchdog& Watchdog::instance() {
    static Watchdog* watchdog = new Watchdog(systemEnvironment());
    return *watchdog;
}

Watchdog::Watchdog(Environment environment) : env_(std::move(environment)) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(stopLock_);
        stopFlag_ = true;
    }
    stopSignal_.notify_all();
    // Joining here ends the watch thread before the members it reads are destroyed.
    if (watchThread_.joinable()) watchThread_.join();
}

void Watchdog::start(const std::string& folder) {
    {
        std::lock_guard lock(folderLock_);
        folder_ = folder;
        // The crash handler reads this copy without a lock; old copies stay valid.
        crashFolder_.store(strdup(folder.c_str()));
    }
    // Dumps and the log hold what the process held: the folder is the user's alone, also when an
    // older version made it open to others.
    ::mkdir(folder.c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    // Later calls only move the folder. The UI thread id, the crash hooks and the watch thread are
    // set up by the first call alone, so the first caller's thread is the one that every freeze
    // line names.
    if (started_.exchange(true)) return;
    uiThread_ = threadId();
    if (env_.installCrashHooks) env_.installCrashHooks(*this);
    if (env_.runThread) watchThread_ = std::thread([this] { watchLoop(); });
}

void Watchdog::ping() {
    pingTime_.store(env_.monotonicMs());
}

std::int64_t Watchdog::pingAge() const {
    const auto t = pingTime_.load();
    return t == 0 ? -1 : env_.monotonicMs() - t;
}

std::int64_t Watchdog::lookAge() const {
    const auto t = lookTime_.load();
    return t == 0 ? -1 : env_.monotonicMs() - t;
}

std::string Watchdog::folder() const {
    std::lock_guard lock(folderLock_);
    return folder_;
}

void Watchdog::disarm(const char* how) {
    // Nothing is written before start() or after the first disarm.
    if (!started_.load() || disarmed_.exchange(true)) return;
    LineBuffer line;
    line.text("{\"event\":\"disarm\",\"time\":").decimal(env_.unixMs()).text(",\"how\":\"").text(how).text("\"}");
    appendLog(line.c_str());
}

void Watchdog::appendLog(const std::string& line) {
    std::lock_guard lock(folderLock_);
    if (folder_.empty()) return;
    const std::string path = folder_ + "/freezes.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    const std::string whole = line + '\n';
    // The line and its newline go out in one write to a file opened for appending.
    [[maybe_unused]] auto n = ::write(fd, whole.data(), whole.size());
    ::close(fd);
}

void Watchdog::recordCleanExit(const char* how) {
    const std::string folder = this->folder();
    if (folder.empty()) return;
    const std::string path = folder + "/clean_exit";
    // Created only when absent, in one step: the first writer's reason stands.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    LineBuffer line;
    line.text("{\"time\":").decimal(env_.unixMs()).text(",\"how\":\"").text(how).text("\"}\n");
    [[maybe_unused]] auto n = ::write(fd, line.c_str(), line.size());
    ::close(fd);
}

void Watchdog::stop() {
    // When the app has already disarmed with its own reason, this disarm writes nothing and that
    // reason stands.
    disarm("loop-end");
    {
        std::lock_guard lock(stopLock_);
        stopFlag_ = true;
    }
    stopSignal_.notify_all();
    if (watchThread_.joinable()) watchThread_.join();
}

void Watchdog::watchLoop() {
    LineBuffer watch;
    watch.text("{\"event\":\"watch\",\"time\":")
        .decimal(env_.unixMs())
        .text(",\"pid\":")
        .decimal(std::uint32_t(::getpid()));
    watch.text(",\"thread\":").decimal(uiThread_).text("}");
    appendLog(watch.c_str());
    std::unique_lock lock(stopLock_);
    for (;;) {
        // The flag is checked before and after each wait, so a stop() during the wait ends the
        // loop without one more look.
        if (stopFlag_) return;
        stopSignal_.wait_for(lock, std::chrono::milliseconds(500));
        if (stopFlag_) return;
        // The lock is released during look() so that stop() can set the flag while a look is
        // writing to the log.
        lock.unlock();
        look();
        lock.lock();
    }
}

void Watchdog::writeFreezeLine(std::uint64_t start, std::int64_t age, const char* tail) {
    std::string line = "{\"event\":\"freeze\",\"start\":" + std::to_string(start) +
                       ",\"after\":" + oneDecimal(age / 1000.0) + ",\"thread\":" + std::to_string(uiThread_) + "," +
                       countersFragment(env_.counters());
    appendLog(line + tail + "}");
}

void Watchdog::look() {
    const std::int64_t ping = pingTime_.load();
    const std::int64_t now = env_.monotonicMs();
    // This is stored on every look, including the skipped ones, so lookAge() shows whether this
    // thread still runs.
    lookTime_.store(now);
    // With no ping yet, after a disarm, during a crash or under a debugger, no freeze is kept; a
    // freeze already under way is dropped without an end line.
    if (ping == 0 || disarmed_.load() || crashing_.load() || env_.debuggerAttached()) {
        freeze_.underWay = false;
        return;
    }
    const std::int64_t age = now - ping;
    if (freeze_.underWay) {
        // A new ping ends the freeze. Its length runs from the last ping before the freeze to the
        // first one after it: pings at 10000 and 27300 give 17.3 seconds.
        if (ping != freeze_.ping) {
            appendLog("{\"event\":\"end\",\"start\":" + std::to_string(freeze_.start) + ",\"seconds\":" +
                      oneDecimal((ping - freeze_.ping) / 1000.0) + "," + countersFragment(env_.counters()) + "}");
            freeze_.underWay = false;
        } else if (!freeze_.dumpTried && age >= 15000) {
            freeze_.dumpTried = true;
            const std::string folder = this->folder();
            const FreezeDump dump = env_.writeFreezeDump ? env_.writeFreezeDump(folder) : FreezeDump{"failed", false};
            const std::string tail = (dump.written ? ",\"dump\":\"" : ",\"no_dump\":\"") + dump.text + "\"";
            writeFreezeLine(freeze_.start, age, tail.c_str());
        } else if (freeze_.dumpTried && !freeze_.lateWritten && age >= 60000) {
            freeze_.lateWritten = true;
            writeFreezeLine(freeze_.start, age, "");
        }
    }
    // This also runs right after an end line, where the new ping makes age small, so a new freeze
    // starts only once that ping is 5 s old.
    if (!freeze_.underWay && age >= 5000) {
        // The start is given in wall-clock time: the ping's monotonic time plus the current gap
        // between the two clocks. With ping 40000, now 46000 and unixMs 900000, the start is
        // 894000.
        freeze_ = {true, ping, std::uint64_t(ping + (std::int64_t(env_.unixMs()) - now)), false, false};
        writeFreezeLine(freeze_.start, age, "");
    }
}
