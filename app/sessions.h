// Secure-shell settings for the controller's two accounts, from the pendant's settings.
#pragma once

#include "app/settings.h"
#include "platform/ssh/ssh.h"

platform::ssh::SshSettings userSession(const Settings &s);
platform::ssh::SshSettings rootSession(const Settings &s);
