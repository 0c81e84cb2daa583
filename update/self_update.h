// Installs a new pendant package with the system package manager: checks that
// the file is a package of this pendant, runs the installer with the path as
// one argument (no shell in between) and sorts its exit into the outcomes the
// setting page shows.
#pragma once

#include <QString>
#include <QStringList>

class SelfUpdate {
public:
    // The pendant's own package name; any other package is refused.
    static constexpr const char *kPackageName = "qx90-pendant";

    // Program and leading arguments; the package path is appended as the last
    // argument. Tests point these at a package database of their own.
    QStringList installCommand{QStringLiteral("sudo"), QStringLiteral("dpkg"),
                               QStringLiteral("--force-overwrite"), QStringLiteral("-i")};
    QStringList inspectCommand{QStringLiteral("dpkg-deb"), QStringLiteral("--field")};

    enum class Outcome {
        Installed,      // exit status 0
        PackageError,   // exit status 1, or not a package of this pendant
        InstallerError, // exit status 2: the installer's message is shown
        Failed,         // anything else (could not start, crashed, other status)
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        int exitStatus = -1;
        QString message; // the installer's error output (UTF-8), or why it did not run
    };

    // The package name recorded in `path`, or an empty text when it is not a
    // Debian package (or cannot be read).
    QString packageName(const QString &path) const;
    // Checks the package, then installs it. Blocks until the installer ends.
    Result install(const QString &path) const;

    // `path` as one shell word: every character the shell treats specially is
    // quoted. Used where the path is shown in a command-like form (the log).
    static QString convert_space_in_path(const QString &path);
    // The path handed to the installer: relative paths are made absolute so
    // that a name starting with "-" is never read as an option.
    static QString installerPath(const QString &path);
};
