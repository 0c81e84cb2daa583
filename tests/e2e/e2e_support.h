// The one command link as start-up opens it, for end-to-end tests.
#pragma once

#include "link/rblib3.h"
#include "link/shared_client.h"

#include <memory>

// Opens the command link start-up would open and makes it the shared client;
// null when it cannot be opened.
inline std::shared_ptr<rblib3::Robot> openSharedLink(int port) {
    auto rb = std::make_shared<rblib3::Robot>("127.0.0.1", port);
    if (!rb->open()) return nullptr;
    rblib3::set_rb(rb);
    rblib3::rb_opened = true;
    return rb;
}
