// The program's one command client, shared by every thread. Start-up creates
// it; the link watch empties it when the link is lost. Each value is written
// whole; the client serialises its own exchanges.
#pragma once

#include "link/rblib3.h"

#include <atomic>
#include <memory>

namespace rblib3 {

// Empty until start-up makes it, cleared when the link is lost. Always take a
// copy (rb()) before use.
std::shared_ptr<Robot> rb();
void set_rb(std::shared_ptr<Robot> client);

// False until the client's first successful open.
extern std::atomic<bool> rb_opened;

} // namespace rblib3
