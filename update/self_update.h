// Installs a new pendant package through the root-owned update helper: the
// helper checks the package's signature, name, architecture and version, then
// runs the package manager. The path goes over as one argument (no shell in
// between) and the helper's exit sorts into the outcomes the setting page shows.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class SelfUpdate {
public:
    // Program and leading arguments; the package path is appended as the last
    // argument. Tests point these at the helper working on a scratch root.
    QStringList installCommand{QStringLiteral("sudo"),
                               QStringLiteral("/usr/lib/qx90-pendant/install-update")};

    enum class Outcome {
        Installed,      // exit status 0
        PackageError,   // exit status 1: refused (unsigned, untrusted, not this pendant's, older)
        InstallerError, // exit status 2: the package manager's message is shown
        Failed,         // anything else (could not start, crashed, other status)
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        int exitStatus = -1;
        // The installer's error output (UTF-8), or why it did not run; for a
        // refused package, why it was refused.
        QString message;
    };

    // Installs the package. Blocks until the helper ends.
    Result install(const QString &path) const;

    // `path` as one shell word: every character the shell treats specially is
    // quoted. Used where the path is shown in a command-like form (the log).
    static QString convert_space_in_path(const QString &path);
    // The path handed to the installer: relative paths are made absolute so
    // that a name starting with "-" is never read as an option.
    static QString installerPath(const QString &path);

    // A freshly installed version stays on trial until it runs; the helper
    // reads this mark (in the working directory `dir`) before the next start.
    static void markRunning(const QString &dir, const QString &version);
    // The helper's note that an update did not start and the version before it
    // was put back, as the text to show; the note is used up. Empty: none.
    static std::optional<QString> takeRestoredNote(const QString &dir);
};
