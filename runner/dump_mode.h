#pragma once

#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

// The program started as `RavlenChat --ravlen-dump <pid> <path>` only writes a dump of
// that process and exits; the watchdog starts such a copy for a frozen or crashed run.
struct DumpRequest {
    std::uint32_t pid = 0;
    std::string path;

    bool operator==(const DumpRequest&) const = default;
};

// Exactly four entries (program, switch, id, path); the id is read up to its first
// non-digit (no digits give 0). Any other shape is an ordinary command line.
std::optional<DumpRequest> dumpRequestOf(const std::vector<std::string>& argv);

// 0 written, 1 the file cannot be created or the dump failed (no partial file remains),
// 2 the process cannot be opened.
int runDumpMode(const DumpRequest& request);

// Writes a core file of the process into path with gcore; true when it was written.
bool writeCoreDump(std::uint32_t pid, const std::string& path);
