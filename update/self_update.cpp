/*
 * Installs a package through two runs of external programs, both made by runProgram. install first
 * asks packageName for the name recorded in the file and stops unless it equals kPackageName; only
 * then does it start the installer and sort its exit into an Outcome with a message. Both runs
 * block the calling thread without a time limit. Failures come back as an empty name or in the
 * Result.
 */
#include "update/self_update.h"

#include "platform/log.h"
#include "platform/ssh/ssh.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

namespace {

// If the program never starts, status stays -1 and normalExit false, so callers test the two flags
// before they use status.
struct Run {
    bool started = false;
    bool normalExit = false;
    int status = -1;
    QByteArray out, err;
    QString error;
};

// Runs `command` followed by `extra` as an argument list and waits for its end.
Run runProgram(const QStringList &command, const QStringList &extra) {
    Run r;
    if (command.isEmpty()) {
        r.error = QStringLiteral("no command configured");
        return r;
    }
    QProcess p;
    p.start(command.first(), command.mid(1) + extra);
    if (!p.waitForStarted(-1)) {
        r.error = p.errorString();
        return r;
    }
    r.started = true;
    // A program that reads its standard input now gets end-of-file at once and does not wait for
    // an answer nobody can give.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.normalExit = p.exitStatus() == QProcess::NormalExit;
    r.status = p.exitCode();
    if (!r.normalExit) r.error = p.errorString();
    return r;
}

} // namespace

// With the working directory /tmp, "-x.deb" becomes "/tmp/-x.deb"; an empty path stays empty.
QString SelfUpdate::installerPath(const QString &path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
    return QFileInfo(path).absoluteFilePath();
}

QString SelfUpdate::convert_space_in_path(const QString &path) {
    return QString::fromStdString(platform::ssh::shellQuote(path.toStdString()));
}

QString SelfUpdate::packageName(const QString &path) const {
    if (path.isEmpty()) return {};
    const Run r = runProgram(inspectCommand, {installerPath(path), QStringLiteral("Package")});
    if (!r.started || !r.normalExit || r.status != 0) return {};
    return QString::fromUtf8(r.out).trimmed();
}

SelfUpdate::Result SelfUpdate::install(const QString &path) const {
    Result result;
    const QString name = packageName(path);
    // The empty name of an unreadable file differs too, so it is refused here before the installer
    // starts.
    if (name != QLatin1String(kPackageName)) {
        qCWarning(lcUpdate).noquote()
            << QStringLiteral("update: refused %1 (package: %2)")
                   .arg(convert_space_in_path(path),
                        name.isEmpty() ? QStringLiteral("not a Debian package") : name);
        result.outcome = Outcome::PackageError;
        return result;
    }
    qCInfo(lcUpdate).noquote() << "update: installing" << convert_space_in_path(path);
    const Run r = runProgram(installCommand, {installerPath(path)});
    // The exit code means nothing after a crash, so -1 is reported for it.
    result.exitStatus = r.normalExit ? r.status : -1;
    result.message = QString::fromUtf8(r.err).trimmed();
    if (!r.started || !r.normalExit) {
        result.outcome = Outcome::Failed;
        // The installer's own words win; the process error fills in only when it printed nothing,
        // as when it could not start.
        if (result.message.isEmpty()) result.message = r.error;
    } else if (r.status == 0) {
        result.outcome = Outcome::Installed;
    } else if (r.status == 1) {
        result.outcome = Outcome::PackageError;
    } else if (r.status == 2) {
        result.outcome = Outcome::InstallerError;
    } else {
        result.outcome = Outcome::Failed;
        if (result.message.isEmpty())
            result.message = QStringLiteral("the installer ended with status %1").arg(r.status);
    }
    qCInfo(lcUpdate).noquote() << "update: installer exit status" << result.exitStatus;
    if (result.outcome != Outcome::Installed && !result.message.isEmpty())
        qCWarning(lcUpdate).noquote() << "update: installer said:" << result.message;
    return result;
}
