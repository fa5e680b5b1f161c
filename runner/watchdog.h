#pragma once

#include "runner/process_counters.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The result of one freeze dump attempt: the dump's file name when one was written,
// else the reason ("one an hour", "no exe", "no process", "failed").
struct FreezeDump {
    std::string text;
    bool written = false;
};

// Notices when the UI thread stops pinging and writes what it saw into freezes.log in
// the diagnostics folder that app names; records the clean end of a run in clean_exit.
// The line formats are read by app's diagnostics at the next start.
class Watchdog {
public:
    // What the watchdog reads from the world; tests replace the clocks and the dump.
    struct Environment {
        std::function<std::int64_t()> monotonicMs;  // stops while the machine sleeps
        std::function<std::uint64_t()> unixMs;
        std::function<ProcessCounters()> counters;
        std::function<bool()> debuggerAttached;
        std::function<FreezeDump(const std::string& folder)> writeFreezeDump;
        std::function<void(Watchdog&)> installCrashHooks;
        bool runThread = true;  // tests drive look() themselves
    };
    static Environment systemEnvironment();

    // The one watchdog of the process; never destroyed.
    static Watchdog& instance();

    explicit Watchdog(Environment environment);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Sets the folder (and creates it); the first call arms the watchdog.
    void start(const std::string& folder);
    void ping();
    std::int64_t pingAge() const;  // -1 before the first ping
    std::int64_t lookAge() const;  // -1 before the first look
    // Writes the disarm line once; the first reason stands.
    void disarm(const char* how);
    // Writes clean_exit when the file does not exist yet.
    void recordCleanExit(const char* how);
    // Disarms with "loop-end", ends the watch thread and waits for it.
    void stop();
    void appendLog(const std::string& line);

    // One look of the watch thread: what it does every 500 ms.
    void look();

    std::string folder() const;
    bool isStarted() const { return started_.load(); }
    bool isDisarmed() const { return disarmed_.load(); }
    // True for the first caller only: the crash that gets recorded.
    bool beginCrash() { return !crashing_.exchange(true); }
    std::uint32_t uiThread() const { return uiThread_; }
    // The folder as a C string that a signal handler may read: replaced, never freed.
    const char* folderForCrash() const { return crashFolder_.load(); }

    static constexpr const char* appStopReason = "app-stop";

private:
    void watchLoop();
    void writeFreezeLine(std::uint64_t start, std::int64_t age, const char* tail);

    Environment env_;
    mutable std::mutex folderLock_;
    std::string folder_;
    std::atomic<const char*> crashFolder_{nullptr};
    std::atomic<std::int64_t> pingTime_{0};
    std::atomic<std::int64_t> lookTime_{0};
    std::atomic<bool> disarmed_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> crashing_{false};
    std::uint32_t uiThread_ = 0;
    std::thread watchThread_;
    std::mutex stopLock_;
    bool stopFlag_ = false;
    std::condition_variable stopSignal_;

    // Only the watch thread touches the freeze under way.
    struct Freeze {
        bool underWay = false;
        std::int64_t ping = 0;
        std::uint64_t start = 0;
        bool dumpTried = false;
        bool lateWritten = false;
    } freeze_;
};
