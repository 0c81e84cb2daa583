/*
 * Turns SSH settings into an opener whose runners connect when built and disconnect when
 * destroyed, so a connection lasts as long as its runner.
 */
#include "device/controller_session.h"

namespace device {

namespace {
class SshRunner : public CommandRunner {
public:
    explicit SshRunner(const platform::ssh::SshSettings &settings) { session_.connect(settings); }
    ~SshRunner() override { session_.disconnect(); }
    CommandOutput run(const std::string &commandLine) override {
        platform::ssh::CommandResult r = session_.run(commandLine);
        return {std::move(r.out), std::move(r.err), r.exitStatus};
    }

private:
    platform::ssh::SshSession session_;
};
} // namespace

SessionOpener sshSessionOpener(platform::ssh::SshSettings settings) {
    // The closure keeps its own copy of the settings for later calls.
    return [settings] { return std::unique_ptr<CommandRunner>(std::make_unique<SshRunner>(settings)); };
}

} // namespace device
