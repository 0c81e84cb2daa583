// The virtual controller and a pendant run folder laid out as on the pendant:
// wd/ with the template teach file, the controller-side set and settings that
// reach the controller, the staged forms, pictures and fonts beside it. For the tests and
// benchmarks that run the whole pendant program as a process of its own.
//
// Needs pendant_add_test's PENDANT_STAGE_DIR and the qx90-sim program built.
#pragma once

#include "controller_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

struct PendantRunFolder {
    ControllerEnv env;
    QTemporaryDir run;

    PendantRunFolder() {
        env.installControllerSet();
        ControllerEnv::writeFile(env.path("/home/qx90usr/pick.py"), "");
        const QString stage = PENDANT_STAGE_DIR;
        QDir(run.path()).mkdir("wd");
        for (const char *res : {"_uiFiles", "image", "Font"})
            QFile::link(stage + "/" + res, run.filePath(res));
        QFile::copy(stage + "/wd/org", run.filePath("wd/org"));
        // The controller-side set it installs when the controller's version differs.
        for (const char *set : {"opt_qx90_lib", "opt_qx90_tools", "usr_lib_python2.7_sitepackage"})
            QFile::link(stage + "/wd/" + set, run.filePath(QStringLiteral("wd/") + set));
        QString error;
        if (!env.settings.save(run.filePath("wd/pendant.conf"), &error))
            throw std::runtime_error(error.toStdString());
    }
    QString workDir() const { return run.filePath("wd"); }
};
