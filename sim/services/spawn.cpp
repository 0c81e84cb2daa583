/*
 * Starts a child program with posix_spawn and later collects its exit status. spawnChild() makes
 * the pipes, describes in file actions and attributes how the child is to be set up, spawns it,
 * then closes the ends that belong to the child. The caller owns the returned pipe ends and must
 * close them. A started child also needs one waitChild() call, or it stays behind as a zombie.
 */
#include "sim/services/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace sim::services {

namespace {

// The pointers refer into v's strings, so v must outlive the result unchanged; the null pointer
// ends the list.
std::vector<char *> cArray(const std::vector<std::string> &v) {
    std::vector<char *> out;
    out.reserve(v.size() + 1);
    for (const auto &s : v)
        out.push_back(const_cast<char *>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

void closeFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

Child spawnChild(const SpawnOptions &o) {
    if (o.argv.empty()) throw std::runtime_error("spawn: no program");
    // The -1 values let closeAll() run at any stage, skipping pipes that were not made.
    int inP[2] = {-1, -1}, outP[2] = {-1, -1}, errP[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *p : {inP, outP, errP}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    // O_CLOEXEC keeps these ends out of programs that other threads start meanwhile; dup2 leaves
    // the flag off the child's copies.
    if ((o.pipeStdin && pipe2(inP, O_CLOEXEC) != 0) || (o.pipeStdout && pipe2(outP, O_CLOEXEC) != 0) ||
        (o.pipeStderr && pipe2(errP, O_CLOEXEC) != 0)) {
        closeAll();
        throw std::runtime_error(std::string("spawn: pipe: ") + std::strerror(errno));
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (o.pipeStdin)
        posix_spawn_file_actions_adddup2(&fa, inP[0], 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (o.pipeStdout) posix_spawn_file_actions_adddup2(&fa, outP[1], 1);
    if (o.pipeStderr) posix_spawn_file_actions_adddup2(&fa, errP[1], 2);
    if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());
    // Network sockets of the server must not live on in a script that detaches.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, and the services ignore SIGPIPE, so the child
    // gets the default action back.
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (o.ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    auto argv = cArray(o.argv);
    auto envp = cArray(o.env);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno.
    const int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        closeAll();
        throw std::runtime_error("cannot start " + o.argv[0] + ": " + std::strerror(rc));
    }
    Child c;
    c.pid = pid;
    // Our copies of the child's write ends must go, or reading would not reach end of file after
    // the child exits.
    closeFd(inP[0]);
    closeFd(outP[1]);
    closeFd(errP[1]);
    c.in = inP[1];
    c.out = outP[0];
    c.err = errP[0];
    return c;
}

int waitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace sim::services
