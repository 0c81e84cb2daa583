// Secure-shell settings for the controller's two accounts, from the pendant's settings.
#pragma once

#include "model/settings.h"
#include "platform/ftp/ftp.h"
#include "platform/ssh/ssh.h"

platform::ssh::SshSettings userSession(const Settings &s);
platform::ssh::SshSettings rootSession(const Settings &s);
// FTP for teach files, as the user account.
platform::ftp::FtpSettings userFtp(const Settings &s);

// The same settings for an owner whose calls may come long apart (teach files,
// version check, clock): a session the controller closed meanwhile is opened
// again once for the call that finds it closed.
platform::ssh::SshSettings reopening(platform::ssh::SshSettings s);
