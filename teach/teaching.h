// The pendant's link for teach files: one secure-shell session and one FTP
// session to the controller (user account), kept for the life of the
// application. Runs the controller's preprocessor for a program, downloads
// and uploads teach files, and sets or clears the teach-mode marker.
#pragma once

#include "platform/ftp/ftp.h"
#include "platform/pyjson.h"
#include "platform/ssh/ssh.h"
#include "teach/teach_file_link.h"

#include <QString>
#include <stdexcept>

class TeachTransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Teaching_data : public TeachFileLink {
public:
    // Opens both sessions; throws platform::ssh::SshError or
    // platform::ftp::FtpError when either cannot be opened. Teach files are
    // exchanged in the home folder of the FTP account.
    // How teach files travel: by FTP (the controller's own service, whose
    // login crosses the network in clear), or by secure copy over the
    // verified secure-shell session, when no FTP session is opened at all.
    enum class Transfer { Ftp, SecureCopy };

    // Teach files larger than `fileLimit` bytes (0: none) are not downloaded.
    Teaching_data(const platform::ssh::SshSettings &ssh, const platform::ftp::FtpSettings &ftp,
                  std::uint64_t fileLimit = 0, Transfer transfer = Transfer::Ftp);

    // The preprocessor's result code for `name` (3001 ready; 3002-3004 refused).
    // Throws TeachTransferError when no code can be read.
    int pre_processor(const QString &name) override;
    // Downloads `name` into the working directory and returns it parsed. A
    // failed download leaves an existing local copy as it was.
    pyjson::Value Json_Store(const QString &name) override;
    // Uploads the local file `name`; failures are printed, nothing else.
    void Json_Update(const QString &name) override;
    // Throws TeachTransferError.
    void upload(const QString &name) override;
    void fetch(const QString &name, const QString &localPath) override;
    void TeachMode_on() override;
    void TeachMode_off() override;
    // Opens a session with the same settings, runs "ls" in the home folder
    // and closes it again: listing must not disturb this link's own session.
    QStringList listHome() override;
    std::uint64_t fileLimit() const override { return fileLimit_; }

    // The controller folder teach files are exchanged in.
    const std::string &home() const { return home_; }

private:
    void runMarkerCommand(const std::string &command);
    // The controller's file `name` into `localPath`, whole or not at all.
    void receive(const QString &name, const std::string &localPath);
    std::string remotePath(const QString &name) const;

    platform::ssh::SshSettings sshSettings_;
    platform::ssh::SshSession ssh_;
    platform::ftp::FtpSession ftp_;
    std::string home_;
    std::uint64_t fileLimit_;
    Transfer transfer_;
};
