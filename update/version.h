// Keeps the controller-side scripts in step with this pendant: compares the
// controller's version file with the pendant's version and, when they differ,
// installs the pendant's set of scripts and library on the controller.
#pragma once

#include "platform/ssh/ssh.h"

#include <pendant_version.h>

#include <QString>
#include <QStringList>

constexpr const char *PENDANT_VERSION = PENDANT_VERSION_TEXT;

class VersionUpdate {
public:
    // Where the set to install and the local copy of the version file live.
    struct Paths {
        QString localCopy;
        QString libDir;   // libqx90shm.so
        QString toolsDir; // the scripts for controller_paths::kToolsDir
        QString siteDir;  // the script packages for site-packages
        // The pendant hardware's fixed folders, and the same set relative to the
        // working directory on a development host.
        static Paths pendantHardware();
        static Paths developmentHost();
    };

    struct Check {
        bool same = false;
        QString controllerText; // first line of the controller's file, as read
        QString pendantVersion;
    };

    // Opens the session to the controller as the root account (throws
    // platform::ssh::SshError / HostKeyError).
    VersionUpdate(const platform::ssh::SshSettings &root, Paths paths);
    ~VersionUpdate();

    Check version_check();
    // Copies the set and fixes its modes; throws on any failed copy or
    // command, and before copying anything when the library is not for the
    // controller's processor.
    void version_update();
    bool disconnect();

private:
    void run(const QString &command);
    void checkLibraryMachine();

    platform::ssh::SshSession session_;
    Paths paths_;
    QString version_ = PENDANT_VERSION;
};
