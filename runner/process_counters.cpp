/*
 * Reads the process's memory, thread and descriptor counts from /proc/self and writes them as a
 * JSON fragment. readProcessCounters reads status and then smaps_rollup into one stack buffer,
 * picks values by field name (kB, turned into bytes), and counts /proc/self/fd entries with
 * getdents64. appendCountersFragment writes into a caller's LineBuffer, and countersFragment wraps
 * it into a std::string.
 */
#include "runner/process_counters.h"

#include "runner/line_buffer.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Only open, read and getdents: the crash record reads the counters inside a signal handler.
namespace {

// Reads until the buffer is full, end of file or an error, keeping one byte for the terminator: at
// most 4095 bytes for 4096; an unopened file gives 0, as an empty one does.
std::size_t readWhole(const char* path, char* buffer, std::size_t capacity) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t size = 0;
    while (size + 1 < capacity) {
        const ssize_t n = ::read(fd, buffer + size, capacity - 1 - size);
        if (n <= 0) break;
        size += std::size_t(n);
    }
    ::close(fd);
    buffer[size] = 0;
    return size;
}

// The number after "Name:" on its line, 0 when absent.
std::uint64_t field(const char* text, const char* name) {
    const std::size_t n = std::strlen(name);
    for (const char* line = text; line && *line;) {
        // Matches only at the start of a line; "VmRSS:\t  1234 kB" gives 1234.
        if (std::strncmp(line, name, n) == 0) {
            const char* p = line + n;
            while (*p == ' ' || *p == '\t') ++p;
            std::uint64_t v = 0;
            while (*p >= '0' && *p <= '9') v = v * 10 + std::uint64_t(*p++ - '0');
            return v;
        }
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    return 0;
}

std::uint32_t countDescriptors() {
    const int fd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::uint32_t count = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // Skips "." and "..".
            if (entry->d_name[0] != '.') ++count;
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    return count > 0 ? count - 1 : 0;  // not the descriptor that reads the folder
}

}  // namespace

ProcessCounters readProcessCounters() {
    ProcessCounters c;
    char text[4096];
    if (readWhole("/proc/self/status", text, sizeof text)) {
        // The kernel reports these in kB, so 1234 becomes 1263616 bytes.
        c.ws = field(text, "VmRSS:") * 1024;
        c.peakWs = field(text, "VmHWM:") * 1024;
        c.threads = std::uint32_t(field(text, "Threads:"));
    }
    // Without smaps_rollup privateBytes stays 0.
    if (readWhole("/proc/self/smaps_rollup", text, sizeof text))
        c.privateBytes = (field(text, "Private_Clean:") + field(text, "Private_Dirty:")) * 1024;
    c.handles = countDescriptors();
    return c;
}

std::string countersFragment(const ProcessCounters& c) {
    LineBuffer line;
    appendCountersFragment(line, c);
    return line.c_str();
}

void appendCountersFragment(LineBuffer& line, const ProcessCounters& c) {
    line.text("\"ws\":").decimal(c.ws).text(",\"peak_ws\":").decimal(c.peakWs);
    line.text(",\"private\":").decimal(c.privateBytes).text(",\"handles\":").decimal(c.handles);
    line.text(",\"gdi\":").decimal(c.gdi).text(",\"user\":").decimal(c.user).text(",\"threads\":").decimal(c.threads);
}
