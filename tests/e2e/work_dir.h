// A working directory with the forms, pictures and fonts beside it, as on the
// pendant; the process works in it while the object lives.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
