// What a test of the whole pendant needs around it:
//
//   PendantWorkDir wd;                 // a working directory with the staged
//                                      // forms, pictures, fonts and "org"
//   SharedCommandLink link(port);      // the one command client, open, shared
//
// Needs pendant_add_test's PENDANT_STAGE_DIR.
#pragma once

#include "app/command_link.h"
#include "link/rblib3.h"
#include "work_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

using PendantWorkDir = simtest::WorkDir;

// Opens a command client to 127.0.0.1:port and makes it the shared one, as
// start-up does; the shared one is cleared again at the end.
struct SharedCommandLink {
    std::shared_ptr<rblib3::Robot> rb;
    explicit SharedCommandLink(int port) : rb(std::make_shared<rblib3::Robot>("127.0.0.1", port)) {
        if (!rb->open()) throw std::runtime_error("the command link did not open");
        commandlink::setClient(rb);
        commandlink::opened = true;
    }
    ~SharedCommandLink() {
        commandlink::setClient(nullptr);
        commandlink::opened = false;
    }
};
