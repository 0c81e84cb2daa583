// The one command link as start-up opens it, for end-to-end tests.
#pragma once

#include "app/command_link.h"
#include "link/rblib3.h"

#include <memory>

// Opens the command link start-up would open and makes it the shared client;
// null when it cannot be opened.
inline std::shared_ptr<rblib3::Robot> openSharedLink(int port) {
    auto rb = std::make_shared<rblib3::Robot>("127.0.0.1", port);
    if (!rb->open()) return nullptr;
    commandlink::setClient(rb);
    commandlink::opened = true;
    return rb;
}
