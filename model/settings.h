// The pendant's settings, read once at start from "pendant.conf" in the
// working directory (the program reads no command-line options or
// environment variables). Passwords have no built-in values: a missing one is
// reported by `missing()` and logged (by name only) at start.
#pragma once

#include "link/controller_paths.h"
#include "link/ports.h"
#include "link/rblib3.h"
#include "model/hold_limit.h"

#include <QString>
#include <QStringList>

struct LoginAccount {
    QString id;
    QString password;
};

struct Settings {
    QString controllerAddress = "192.168.0.23";
    int commandPort = ports::kCommand;
    int sshPort = ports::kControllerSsh;
    int ftpPort = ports::kControllerFtp;
    double receiveTimeout = rblib3::Robot::kReceiveTimeout;
    QString pendantAddress = "192.168.0.123";
    QString userName = controller_paths::kDefaultUser;
    QString userPassword;
    QString rootName = "root";
    QString rootPassword;
    QString knownHosts = "known_hosts";
    // The largest teach file the pendant reads, in bytes (0: no limit): far
    // above what a program's 100 teach data give, far below what would
    // freeze the screen or fill the memory.
    int teachFileLimit = 2 * 1024 * 1024;
    // How teach files travel: "ftp", the controller's FTP service (its login,
    // the secure shell's password, crosses the cell network in clear), or
    // "scp", secure copy over the verified secure-shell session.
    QString teachTransfer = "ftp";
    // The hold-to-run guard's limit in ms, within holdlimit::kHoldLimitRange.
    int holdLimitMs = static_cast<int>(holdlimit::kHoldLimit.count());
    LoginAccount user, engineer, expert;
    // Service-contact card used when "asInfo.txt" does not exist yet.
    QStringList serviceCard = {"QX90 Robotics Service", "service@qx90.example", "+00 0000 0000",
                               "www.qx90.example"};
    // The program (and leading arguments) that installs a chosen update
    // package; empty: the update helper through sudo. The demo points it at
    // a scratch system of its own.
    QStringList updateCommand;

    static constexpr const char *kFileName = "pendant.conf";
    // The installed pendant's file, set up by the integrator.
    static constexpr const char *kSystemFile = "/etc/qx90-pendant/pendant.conf";

    // The file to read: kFileName in the working directory when there is one
    // (development and demo runs), else `systemFile`.
    static QString location(const QString &systemFile = kSystemFile);
    // True when someone other than the file's owner may read it.
    static bool readableByOthers(const QString &path);

    // Reads `path`; keys absent from the file keep their defaults. Returns false
    // (with `error` set) when the file cannot be read or parsed.
    bool load(const QString &path, QString *error = nullptr);
    // Writes every setting to `path` whole (temporary file, then rename),
    // readable by its owner only.
    bool save(const QString &path, QString *error = nullptr) const;
    // Names of settings that must be configured and are empty.
    QStringList missing() const;
};

// The settings the program was started with (loaded by the entry before
// anything else reads them).
Settings &settings();
