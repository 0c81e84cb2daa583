// The served side of scp: one file to (-t) or from (-f) the controller.
#pragma once

#include "sim/services/commands.h"

namespace sim::services {

// Runs "scp -t PATH" or "scp -f PATH" (options p, d and v accepted).
int serveScp(const std::vector<std::string> &w, const CommandEnv &env, CommandIo &io);

} // namespace sim::services
