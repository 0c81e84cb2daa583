// What a test of the whole pendant needs around it:
//
//   PendantWorkDir wd;                 // a working directory with the staged
//                                      // forms, pictures, fonts and "org"
//   SharedCommandLink link(port);      // the one command client, open, shared
//
// Needs pendant_add_test's PENDANT_STAGE_DIR.
#pragma once

#include "link/rblib3.h"
#include "motion/jog_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

struct PendantWorkDir {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    PendantWorkDir() {
        const QString stage = PENDANT_STAGE_DIR;
        QDir(dir.path()).mkdir("wd");
        for (const char *res : {"_uiFiles", "image", "Font"})
            QFile::link(stage + "/" + res, dir.filePath(res));
        QFile::copy(stage + "/wd/org", dir.filePath("wd/org"));
        QDir::setCurrent(dir.filePath("wd"));
    }
    ~PendantWorkDir() { QDir::setCurrent(previous); }
};

// Opens a command client to 127.0.0.1:port and makes it the shared one, as
// start-up does; the shared one is cleared again at the end.
struct SharedCommandLink {
    std::shared_ptr<rblib3::Robot> rb;
    explicit SharedCommandLink(int port) : rb(std::make_shared<rblib3::Robot>("127.0.0.1", port)) {
        if (!rb->open()) throw std::runtime_error("the command link did not open");
        jog_state::set_rb(rb);
        jog_state::rb_opened = true;
    }
    ~SharedCommandLink() {
        jog_state::set_rb(nullptr);
        jog_state::rb_opened = false;
    }
};
