/*
 * Runs the configured installer on a package path, waits for it, and sorts its exit status into an
 * outcome with a message to show. Around that, it exchanges two small files in a working
 * directory: one is written with the running version, the other is read once and removed.
 * install() changes no member, so what it does depends on installCommand and the path alone.
 */
#include "update/self_update.h"

#include "platform/log.h"
#include "platform/ssh/ssh.h"

#include "platform/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

namespace {

// The defaults describe a program that never started. `err` is what the program itself wrote,
// `error` is why it could not be run or ended abnormally.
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
    // With its input closed, a program that asks a question reads end of file instead of waiting
    // forever, which matters because the wait below has no time limit.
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

QString SelfUpdate::installerPath(const QString &path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
    return QFileInfo(path).absoluteFilePath();
}

QString SelfUpdate::convert_space_in_path(const QString &path) {
    return QString::fromStdString(platform::ssh::shellQuote(path.toStdString()));
}

SelfUpdate::Result SelfUpdate::install(const QString &path) const {
    Result result;
    // The quoted form is for the log only. The installer gets the plain path, since no shell would
    // strip the quotes.
    qCInfo(lcUpdate).noquote() << "update: installing" << convert_space_in_path(path);
    const Run r = runProgram(installCommand, {installerPath(path)});
    result.exitStatus = r.normalExit ? r.status : -1;
    result.message = QString::fromUtf8(r.err).trimmed();
    for (const QByteArray &line : r.out.split('\n'))
        if (!line.isEmpty()) qCInfo(lcUpdate).noquote() << QString::fromUtf8(line);
    // Tested before the status values, because the exit code means nothing unless the program
    // ended normally.
    if (!r.started || !r.normalExit) {
        result.outcome = Outcome::Failed;
        if (result.message.isEmpty()) result.message = r.error;
    } else if (r.status == 0) {
        result.outcome = Outcome::Installed;
    } else if (r.status == 1) {
        result.outcome = Outcome::PackageError;
        // Only the first line of a refusal is kept; with status 2 the whole text stays.
        result.message = result.message.section(QLatin1Char('\n'), 0, 0);
        if (result.message.isEmpty()) result.message = QStringLiteral("refused");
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

namespace {
// Both names are agreed with the update helper, so a change here must be made there too.
const char *const kRunningMark = "update-started";
const char *const kRestoredNote = "update-restored";
} // namespace

void SelfUpdate::markRunning(const QString &dir, const QString &version) {
    try {
        platform::saveFile(QDir(dir).filePath(kRunningMark).toStdString(), version.toStdString() + "\n");
    } catch (const std::exception &e) {
        // Then a trial counts this start as failed; the pendant runs on.
        qCWarning(lcUpdate).noquote() << "update: cannot mark the version running:" << e.what();
    }
}

std::optional<QString> SelfUpdate::takeRestoredNote(const QString &dir) {
    QFile note(QDir(dir).filePath(kRestoredNote));
    // No note is the ordinary case, so nothing is logged.
    if (!note.open(QIODevice::ReadOnly)) return std::nullopt;
    QString failed, restored;
    // Reading stops at 4096 bytes, whatever the size of the file. Lines may come in either order,
    // unknown ones are skipped, and a repeated key takes its last value.
    for (const QByteArray &line : note.read(4096).split('\n')) {
        if (line.startsWith("failed=")) failed = QString::fromUtf8(line.mid(7));
        if (line.startsWith("restored=")) restored = QString::fromUtf8(line.mid(9));
    }
    note.close();
    // Removed before the fields are checked, so an incomplete note is used up as well and does not
    // return at the next call. If removal fails, the text is still returned.
    if (!note.remove()) qCWarning(lcUpdate).noquote() << "update: cannot remove" << note.fileName();
    if (failed.isEmpty() || restored.isEmpty()) return std::nullopt;
    return QStringLiteral("The update to %1 did not start; %2 was restored.").arg(failed, restored);
}
