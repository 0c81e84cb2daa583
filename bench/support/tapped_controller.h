// The benchmarks' common link set-up: a working directory of its own beside
// the staged forms, the host's devices, a virtual controller on loopback and a
// command client that reaches it through a wire tap, so that every frame is
// timed where it crosses the link.
#pragma once

#include "tests/jog/wire_tap.h"
#include "tests/support/sim_process.h"
#include "tests/support/work_dir.h"

#include "device/device.h"
#include "link/rblib3.h"

#include <cstdio>
#include <memory>

namespace benchpendant {

struct TappedController {
    simtest::WorkDir wd;
    bool devices = [] {
        device::setDevices(device::makeHostDevices());
        return true;
    }();
    simtest::SimProcess sim;
    WireTap tap{sim.commandPort()};
    std::shared_ptr<rblib3::Robot> rb = std::make_shared<rblib3::Robot>("127.0.0.1", tap.port());

    // Opens the client; says why on stderr when it cannot.
    bool open() {
        if (rb->open()) return true;
        std::fprintf(stderr, "cannot open the command link\n");
        return false;
    }
};

} // namespace benchpendant
