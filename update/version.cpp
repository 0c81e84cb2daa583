#include "version.h"

#include "link/controller_paths.h"
#include "platform/save_file.h"
#include "update/library_machine.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace ssh = platform::ssh;

namespace {

// The whole text replaces the file at once; a crash never leaves half a version.
void writeWhole(const QString &path, const QString &text) {
    // The folder may not exist yet on a first run, and the save below needs it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        platform::saveFile(QFile::encodeName(path).toStdString(), text.toUtf8().toStdString());
    } catch (const std::runtime_error &e) {
        // Rethrown as SshError so that callers handle a failed local write like a failed transfer.
        throw ssh::SshError(e.what());
    }
}

// The first line with its line break, as a line reader hands it over: a file
// holding "1.0.3.7\n" therefore does not match "1.0.3.7".
QString firstLine(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readLine());
}

// "1.0.3.7.2" gives 1, 0, 3, 7, so a fifth part does not count in the comparison; a shorter text
// gives fewer parts.
QStringList firstFour(const QString &text) { return text.split('.').mid(0, 4); }

} // namespace

// The folders end in "/" because version_update appends bare file names to them.
VersionUpdate::Paths VersionUpdate::Paths::pendantHardware() {
    // The working directory the pendant's Debian package installs.
    const QString wd = "/var/lib/qx90-pendant/wd/";
    return {wd + "home_pi_JX_exeFiles_dist/TP_version", wd + "opt_qx90_lib/", wd + "opt_qx90_tools/",
            wd + "usr_lib_python2.7_sitepackage/"};
}

VersionUpdate::Paths VersionUpdate::Paths::developmentHost() {
    return {"home_pi_JX_exeFiles_dist/TP_version", "opt_qx90_lib/", "opt_qx90_tools/",
            "usr_lib_python2.7_sitepackage/"};
}

VersionUpdate::VersionUpdate(const ssh::SshSettings &root, Paths paths) : paths_(std::move(paths)) {
    session_.connect(root);
}

VersionUpdate::~VersionUpdate() { session_.disconnect(); }

VersionUpdate::Check VersionUpdate::version_check() {
    const ssh::CommandResult ls = session_.run("ls " + controller_paths::versionFile());
    // Any error output from ls is taken as a missing file. A starting version is then uploaded, so
    // that the download below has something to fetch.
    if (!ls.err.empty()) {
        writeWhole(paths_.localCopy, "1.0.0.0");
        session_.upload(QFile::encodeName(paths_.localCopy).toStdString(), controller_paths::versionFile());
    }
    try {
        session_.download(controller_paths::versionFile(), QFile::encodeName(paths_.localCopy).toStdString());
    } catch (const ssh::SshError &e) {
        // The comparison then uses the previous local copy.
        std::printf("%s\n", e.what());
        std::fflush(stdout);
    }
    Check c;
    c.controllerText = firstLine(paths_.localCopy);
    c.pendantVersion = version_;
    // The size test keeps two equal but short versions, such as "1.0" and "1.0", from counting as
    // the same. An empty controller text splits into one empty part and so differs from any
    // four-part version.
    c.same = firstFour(c.controllerText) == firstFour(version_) && firstFour(version_).size() == 4;
    // Prepares the file that version_update uploads as the controller's new version.
    if (!c.same) writeWhole(paths_.localCopy, version_);
    return c;
}

// Judges by exit status, unlike the ls in version_check, so warnings on the error output of a
// successful command do not throw. The error text quotes the first error line, or for example
// "exit status 3" if there is none.
void VersionUpdate::run(const QString &command) {
    const ssh::CommandResult r = session_.run(command.toStdString());
    if (r.exitStatus != 0) {
        const QString why = r.err.empty() ? QString("exit status %1").arg(r.exitStatus)
                                          : QString::fromStdString(r.err.front());
        throw ssh::SshError(QString("'%1' failed: %2").arg(command, why).toStdString());
    }
}

void VersionUpdate::checkLibraryMachine() {
    const ssh::CommandResult r = session_.run("uname -m");
    if (r.exitStatus != 0 || r.out.empty())
        throw ssh::SshError("the controller did not tell its processor ('uname -m' exit status " +
                            std::to_string(r.exitStatus) + ")");
    const QString why = library_machine::mismatch(paths_.libDir + controller_paths::kStatusLibrary,
                                                  QString::fromStdString(r.out.front()));
    if (!why.isEmpty())
        throw ssh::SshError(
            ("controller set not installed, the controller keeps its own: " + why).toStdString());
}

void VersionUpdate::version_update() {
    auto copy = [&](const QString &local, const QString &remote) {
        session_.upload(QFile::encodeName(local).toStdString(), remote.toStdString());
    };
    namespace cp = controller_paths;
    // Before anything is copied: a library the controller's Python cannot
    // load would stop its status script, and the set goes together.
    checkLibraryMachine();
    copy(paths_.libDir + cp::kStatusLibrary, QString::fromStdString(cp::library()));
    for (const char *f : cp::kToolScripts)
        copy(paths_.toolsDir + f, QString::fromStdString(cp::tool(f)));
    for (const char *f : cp::kSiteScripts)
        copy(paths_.siteDir + f, QString(cp::kSiteDir) + f);
    for (const char *f : cp::kToolScripts) {
        // The shell runs the watcher script directly: it needs Unix line ends.
        if (cp::tool(f) == cp::socketChecker())
            run(QString::fromStdString("dos2unix " + cp::socketChecker()));
        run(QString::fromStdString("chmod 755 " + cp::tool(f)));
    }
    for (const char *f : cp::kSiteScripts)
        run(QString("chmod 755 ") + cp::kSiteDir + f);
    run(QString::fromStdString("chmod 755 " + cp::library()));
    // Last: until the whole set is in place the controller's version still
    // differs, and the next start installs it again.
    copy(paths_.localCopy, QString::fromStdString(cp::versionFile()));
}

bool VersionUpdate::disconnect() {
    session_.disconnect();
    return true;
}
