#pragma once

#include <cstdint>
#include <string>

class LineBuffer;

// What the process holds right now, as the run log and the window channel report it.
// On Linux: resident and peak resident set, private resident memory, open file
// descriptors (the process's handles) and threads; the two window-system object counts
// have no counterpart here and stay 0.
struct ProcessCounters {
    std::uint64_t ws = 0;
    std::uint64_t peakWs = 0;
    std::uint64_t privateBytes = 0;
    std::uint32_t handles = 0;
    std::uint32_t gdi = 0;
    std::uint32_t user = 0;
    std::uint32_t threads = 0;

    bool operator==(const ProcessCounters&) const = default;
};

// Reads /proc/self with plain system calls (safe in a signal handler); a value that
// cannot be read stays 0.
ProcessCounters readProcessCounters();

// "ws":..,"peak_ws":..,"private":..,"handles":..,"gdi":..,"user":..,"threads":..
std::string countersFragment(const ProcessCounters& c);
void appendCountersFragment(LineBuffer& line, const ProcessCounters& c);
