// The command lines the virtual controller's secure shell serves. A line is
// split into words the way a POSIX shell would (quotes and backslashes), but
// never handed to a shell: each served command is carried out here, or runs
// the installed script directly with an argument list.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim::services {

class ControllerClock;

// Splits a command line into words, undoing POSIX shell quoting. Returns
// nullopt when the line uses shell syntax this controller does not serve
// (pipes, redirections, separators, substitutions) or has an open quote.
std::optional<std::vector<std::string>> shellSplit(const std::string &line);

// The operands among words[from ...]; the letters of the options before "--"
// are appended to `options`.
std::vector<std::string> operandsAfterOptions(const std::vector<std::string> &w, std::size_t from,
                                              std::string &options);

// Controller paths ("/opt/qx90/...", the account's home, "/tmp/...") as
// files inside the controller root folder. Nothing outside the mapped folders
// is reachable, whatever ".." or symbolic links a path holds.
class RootFs {
public:
    RootFs(std::string root, std::string home);
    // The host path for controller path `path` (relative paths start at the
    // account's home), or nullopt when it lies outside the mapped folders.
    std::optional<std::string> resolve(const std::string &path) const;
    const std::string &root() const { return root_; }
    const std::string &home() const { return home_; }
    // Host folder of the account's home.
    std::string hostHome() const { return root_ + home_; }

    std::vector<std::string> mappedFolders() const;
    // True for a host path that is the root, a mapped folder or a folder on the
    // way to one (symbolic links followed): those keep the simulator's modes.
    bool isMappedFolder(const std::string &host) const;

private:
    std::string root_; // host folder, no trailing slash
    std::string home_; // controller path of the account's home
};

// What a served command talks to: the channel's streams.
class CommandIo {
public:
    virtual ~CommandIo() = default;
    virtual void out(const std::string &data) = 0;
    virtual void err(const std::string &data) = 0;
    // Reads up to `len` bytes of the client's input; 0 at its end.
    virtual std::size_t in(char *buf, std::size_t len) = 0;
    // True once the client has closed the channel (a running child is ended).
    virtual bool clientGone() = 0;
};

struct CommandEnv {
    const RootFs *fs = nullptr;
    ControllerClock *clock = nullptr;
    std::string python = "/usr/bin/python3";
    std::vector<std::string> scriptEnv; // "NAME=value" entries for scripts
    const std::atomic<bool> *stopping = nullptr;
};

// Runs one command line; returns its exit status (127 for what is not served).
int runCommand(const std::string &line, const CommandEnv &env, CommandIo &io);

} // namespace sim::services
