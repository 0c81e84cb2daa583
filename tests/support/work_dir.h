// A working directory in a temporary folder with the staged forms, pictures
// and fonts beside it, as on the pendant. The test runs in it while the
// object lives; files the pendant writes (history, logs) land there.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifndef PENDANT_STAGE_DIR
#error "work_dir.h needs PENDANT_STAGE_DIR (set by pendant_add_test)"
#endif

namespace simtest {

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
    QString wd() const { return dir.filePath("wd"); }
    QString file(const QString &name) const { return dir.filePath("wd/" + name); }
};

} // namespace simtest

using simtest::WorkDir;
