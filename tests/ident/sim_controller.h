// A virtual controller with its secure shell on loopback and the controller-side
// scripts installed, for tests that run the status reader and the watches over
// the real link.
//
//   SimController c({"--model", "QMJ0600A"});
//   VEXO reader(c.userSettings(), hooks);   // status script over secure shell
//   c.sim->controlOk("alarm singular on");
#pragma once

#include "app/sessions.h"
#include "controller_env.h"
#include "gui_wait.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace simtest {

class SimController {
public:
    explicit SimController(std::vector<std::string> extra = {}) : env_(std::move(extra)) {
        env_.installControllerSet();
        QDir().mkpath(env_.path("/tmp"));
        dir = env_.dir.path().toStdString();
        root = env_.root().toStdString();
        sim = std::move(env_.sim);
    }

    platform::ssh::SshSettings userSettings() const { return withTimeout(userSession(env_.settings)); }
    platform::ssh::SshSettings rootSettings() const { return withTimeout(rootSession(env_.settings)); }

private:
    static platform::ssh::SshSettings withTimeout(platform::ssh::SshSettings s) {
        s.timeoutSeconds = 20;
        return s;
    }
    ControllerEnv env_; // made first, removed last: the controller stops before its folder goes

public:
    std::string dir, root;
    std::unique_ptr<SimProcess> sim;
};

} // namespace simtest
