#include "runner/dump_mode.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

std::optional<DumpRequest> dumpRequestOf(const std::vector<std::string>& argv) {
    if (argv.size() != 4 || argv[1] != "--ravlen-dump") return std::nullopt;
    std::uint64_t pid = 0;
    for (char c : argv[2]) {
        if (c < '0' || c > '9') break;
        pid = (pid * 10 + std::uint64_t(c - '0')) & 0xffffffffu;
    }
    return DumpRequest{std::uint32_t(pid), argv[3]};
}

bool writeCoreDump(std::uint32_t pid, const std::string& path) {
    // gcore appends ".<pid>" to the prefix it is given; the result is then renamed.
    const std::string prefix = path + ".part";
    const std::string written = prefix + "." + std::to_string(pid);
    const std::string id = std::to_string(pid);
    char program[] = "gcore";
    char output[] = "-o";
    char* argv[] = {program, output, const_cast<char*>(prefix.c_str()), const_cast<char*>(id.c_str()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&files, 0, 1);
    posix_spawn_file_actions_adddup2(&files, 0, 2);
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, "gcore", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (started != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A core file holds the access token and messages: the user's alone, whatever gcore made.
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::chmod(written.c_str(), 0600) == 0 &&
                    ::rename(written.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(written.c_str());
    return ok;
}

int runDumpMode(const DumpRequest& request) {
    // gcore creates its file with the umask's mode; nobody else may read it even while it grows.
    ::umask(077);
    if (request.pid == 0 || ::kill(pid_t(request.pid), 0) != 0) return 2;
    const int fd = ::open(request.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    ::close(fd);
    if (writeCoreDump(request.pid, request.path)) return 0;
    ::unlink(request.path.c_str());
    return 1;
}
