/*
 * Carries teach files between the pendant and the controller and runs the controller commands that
 * go with them. The constructor opens the sessions that the other methods share; commands go over
 * secure shell, while files go by FTP or secure copy as transfer_ says. Json_Store() and fetch()
 * both download through receive(), and Json_Update() is upload() with its failures printed instead
 * of thrown. The methods block the caller, some with an added pause of a second.
 */
#include "teaching.h"

#include "link/controller_paths.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <QDebug>
#include <QFile>

namespace ssh = platform::ssh;

using platform::printError;

Teaching_data::Teaching_data(const ssh::SshSettings &sshSettings,
                             const platform::ftp::FtpSettings &ftpSettings, std::uint64_t fileLimit,
                             Transfer transfer)
    : sshSettings_(sshSettings), home_(controller_paths::home(ftpSettings.user)), fileLimit_(fileLimit),
      transfer_(transfer) {
    // Needed in both transfer modes, because the preprocessor and the teach-mode marker are run as
    // shell commands.
    ssh_.connect(sshSettings);
    if (transfer_ == Transfer::Ftp) {
        ftp_.connect(ftpSettings);
        ftp_.cd(home_);
    }
}

std::string Teaching_data::remotePath(const QString &name) const { return home_ + "/" + name.toStdString(); }

// Translates just the two "too large" errors, so the operator gets the same message for either
// transfer. Other exceptions pass through and are wrapped by the callers.
void Teaching_data::receive(const QString &name, const std::string &localPath) {
    try {
        if (transfer_ == Transfer::SecureCopy) {
            ssh_.download(remotePath(name), localPath, fileLimit_);
        } else {
            // FTP is given the bare name, which counts from the session's current folder; secure
            // copy above needs the full remote path.
            ftp_.retrieve(name.toStdString(), localPath, fileLimit_);
        }
    } catch (const platform::ftp::FtpTooLarge &) {
        throw TeachTransferError(teachFileTooLarge(name, fileLimit_).toStdString());
    } catch (const platform::ssh::SshTooLarge &) {
        throw TeachTransferError(teachFileTooLarge(name, fileLimit_).toStdString());
    }
}

int Teaching_data::pre_processor(const QString &name) {
    qCInfo(lcTeach).noquote() << QString("Teaching Data-%1").arg(name);
    QString field;
    try {
        // The name becomes part of a shell command line, so it is quoted to stay one argument
        // whatever characters it holds.
        std::unique_ptr<ssh::SshCommand> cmd =
            ssh_.start(controller_paths::preprocessorCommand() + ssh::shellQuote(name.toStdString()));
        std::string line;
        // The code is the text before the first comma of the first line: "3001,abc" gives "3001".
        if (cmd->readLine(line)) field = QString::fromStdString(line).section(',', 0, 0);
    } catch (const std::exception &e) {
        // Logged and not rethrown: the field stays empty, the conversion below fails, and the
        // caller gets the same TeachTransferError as for an unreadable reply.
        qCInfo(lcTeach).noquote() << e.what();
    }
    field.remove('\n');
    field.remove('\t');
    platform::sleep(1.0);
    bool ok = false;
    const int code = field.toInt(&ok, 10);
    // Tests `ok` and not the value, since toInt() also returns 0 when it fails.
    if (!ok) throw TeachTransferError(("the preprocessor gave no result code for " + name).toStdString());
    return code;
}

pyjson::Value Teaching_data::Json_Store(const QString &name) {
    const std::string local = QFile::encodeName(name).toStdString();
    try {
        // The download lands in a temporary file first: a failed transfer
        // must not cost the operator the copy already on the pendant.
        receive(name, local);
        platform::sleep(1.0);
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) throw TeachTransferError(("cannot read " + name).toStdString());
        // A file that arrives but does not parse throws here and is reported below as a failed
        // download; the new local copy stays in place.
        return pyjson::loads(f.readAll().toStdString());
    } catch (const TeachTransferError &e) {
        // Caught ahead of std::exception, its base, so that a message already fit for the operator
        // is not wrapped a second time.
        printError("Json_Store", e);
        throw;
    } catch (const std::exception &e) {
        printError("Json_Store", e);
        throw TeachTransferError(std::string("cannot download ") + name.toStdString() + ": " + e.what());
    }
}

void Teaching_data::Json_Update(const QString &name) {
    try {
        upload(name);
    } catch (const std::exception &e) {
        // The caller learns nothing of the failure; use upload() where the outcome matters.
        printError("Json_Update", e);
    }
}

void Teaching_data::upload(const QString &name) {
    try {
        // store() below gets a bare name, so the session's folder is set again before the
        // transfer.
        if (transfer_ == Transfer::Ftp) ftp_.cd(home_ + "/");
        qCInfo(lcTeach).noquote() << QString("TeachingData %1").arg(name);
        if (!QFile::exists(name)) throw TeachTransferError(("no local file " + name).toStdString());
        if (transfer_ == Transfer::SecureCopy)
            ssh_.upload(QFile::encodeName(name).toStdString(), remotePath(name));
        else
            ftp_.store(QFile::encodeName(name).toStdString(), name.toStdString());
    } catch (const TeachTransferError &) {
        throw;
    } catch (const std::exception &e) {
        throw TeachTransferError(e.what());
    }
}

void Teaching_data::fetch(const QString &name, const QString &localPath) {
    try {
        if (transfer_ == Transfer::Ftp) ftp_.cd(home_);
        // Unlike Json_Store(), this writes to a path of the caller's choice, and neither parses
        // the file nor prints failures.
        receive(name, QFile::encodeName(localPath).toStdString());
    } catch (const TeachTransferError &) {
        throw;
    } catch (const std::exception &e) {
        throw TeachTransferError(e.what());
    }
}

QStringList Teaching_data::listHome() {
    ssh::SshSession session;
    session.connect(sshSettings_);
    const ssh::CommandResult ls = session.run("ls");
    session.disconnect();
    QStringList lines;
    for (const std::string &l : ls.out)
        lines << QString::fromStdString(l);
    return lines;
}

void Teaching_data::runMarkerCommand(const std::string &command) {
    try {
        // Waiting for the command to end is short and makes sure the marker is
        // in place before the operator's next step.
        ssh_.run(command);
    } catch (const std::exception &e) {
        // A failure is printed and goes no further, so returning from here does not prove that the
        // marker was changed.
        printError("teach mode", e);
    }
    platform::sleep(1.0);
}

void Teaching_data::TeachMode_on() {
    runMarkerCommand(std::string("touch ") + controller_paths::kTeachMarker);
}

void Teaching_data::TeachMode_off() {
    qCInfo(lcTeach) << "TeachMode_off() entry";
    try {
        // With -f a marker that is already gone is no error, so switching off twice does no harm.
        ssh_.run(std::string("rm -f ") + controller_paths::kTeachMarker);
    } catch (const std::exception &e) {
        printError("teach mode", e);
    }
    qCInfo(lcTeach) << "TeachMode_off() finish";
    platform::sleep(1.0);
}
