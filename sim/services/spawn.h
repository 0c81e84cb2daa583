// Starting helper programs (scripts, the FTP server) from a threaded server:
// posix_spawn with an explicit argument list and environment, never a shell.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace sim::services {

struct SpawnOptions {
    std::vector<std::string> argv; // argv[0] is the program's full path
    std::vector<std::string> env;  // "NAME=value"; the child sees only these
    std::string cwd;
    bool pipeStdin = false; // otherwise /dev/null
    bool pipeStdout = true; // otherwise inherited
    bool pipeStderr = true; // otherwise inherited
    bool ownGroup = true;   // own process group, so that it can be ended as a whole
};

struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1; // our ends of the pipes that were asked for
};

// Throws std::runtime_error when the program cannot be started.
Child spawnChild(const SpawnOptions &options);

// Waits for the child; returns its exit status as a shell reports it
// (128 + signal number for a child ended by a signal).
int waitChild(pid_t pid);

} // namespace sim::services
