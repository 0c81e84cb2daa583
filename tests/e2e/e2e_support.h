// What the end-to-end tests share: the pendant's working directory and the
// one command link.
#pragma once

#include "link/rblib3.h"
#include "motion/jog_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A working directory with the forms, pictures and fonts beside it, as on the
// pendant; the process works in it while the object lives.
struct WorkDir {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    WorkDir() {
        const QString stage = PENDANT_STAGE_DIR;
        QDir(dir.path()).mkdir("wd");
        for (const char *res : {"_uiFiles", "image", "Font"})
            QFile::link(stage + "/" + res, dir.filePath(res));
        QFile::copy(stage + "/wd/org", dir.filePath("wd/org"));
        QDir::setCurrent(dir.filePath("wd"));
    }
    ~WorkDir() { QDir::setCurrent(previous); }
};

// Opens the command link start-up would open and makes it the shared client;
// null when it cannot be opened.
inline std::shared_ptr<rblib3::Robot> openSharedLink(int port) {
    auto rb = std::make_shared<rblib3::Robot>("127.0.0.1", port);
    if (!rb->open()) return nullptr;
    jog_state::set_rb(rb);
    jog_state::rb_opened = true;
    return rb;
}
