#pragma once

#include "runner/watchdog.h"

#include <cstdint>
#include <ctime>
#include <string>

// Crash and freeze records next to freezes.log. A dump here is a core file of the
// process taken by the program's own dump mode (through gcore); where that cannot run,
// the log line alone remains.

// Installs the fatal-signal handlers that write the crash line; once per process. The dump
// copy is this program itself unless dumpProgram names another (tests).
void installCrashHooks(Watchdog& watchdog, const char* dumpProgram = nullptr);

// Run by the watch thread after 15 s of freeze: at most one freeze dump an hour.
FreezeDump writeFreezeDump(const std::string& folder);

// Keeps the newest `keep` *.dmp files of the folder. Safe inside a signal handler.
void pruneDumps(const char* folder, int keep);

// YYYYMMDD-HHMMSS of a Unix time shifted by the given offset from UTC, without the
// C library's time zone lock (so a signal handler can use it).
void formatStamp(std::int64_t unixSeconds, long utcOffsetSeconds, char out[16]);

// Starts the dump copy of the program for this process into path, in its own process
// group, and waits for it up to limitMs; true when it ended with 0. Safe inside a signal
// handler once installCrashHooks has run.
bool runDumpCopy(const char* path, int limitMs);
