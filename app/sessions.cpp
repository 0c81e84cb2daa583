/*
 * Copies address, port and login out of Settings into the structs the SSH and FTP code takes. Both
 * SSH accounts go through session(), so they differ only in name and password. Later changes to
 * Settings do not reach a struct already built.
 */
#include "sessions.h"

namespace {

platform::ssh::SshSettings session(const Settings &s, const QString &user, const QString &password) {
    platform::ssh::SshSettings out;
    out.host = s.controllerAddress.toStdString();
    out.port = s.sshPort;
    out.user = user.toStdString();
    out.password = password.toStdString();
    out.knownHostsFile = s.knownHosts.toStdString();
    return out;
}

} // namespace

platform::ssh::SshSettings userSession(const Settings &s) { return session(s, s.userName, s.userPassword); }
platform::ssh::SshSettings rootSession(const Settings &s) { return session(s, s.rootName, s.rootPassword); }

platform::ftp::FtpSettings userFtp(const Settings &s) {
    platform::ftp::FtpSettings out;
    out.host = s.controllerAddress.toStdString();
    out.port = s.ftpPort;
    out.user = s.userName.toStdString();
    out.password = s.userPassword.toStdString();
    return out;
}

// Works on its own copy, so the caller's settings keep their flag.
platform::ssh::SshSettings reopening(platform::ssh::SshSettings s) {
    s.reopenClosed = true;
    return s;
}
