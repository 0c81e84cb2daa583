// The controller session the device module uses for the clock commands: a new
// secure-shell session (root account, host key checked) for every call.
#pragma once

#include "device/device.h"
#include "platform/ssh/ssh.h"

namespace device {

SessionOpener sshSessionOpener(platform::ssh::SshSettings settings);

} // namespace device
