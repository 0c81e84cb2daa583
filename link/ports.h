// The controller's service ports. The command port is the same on a real
// controller and on the virtual one; secure shell and FTP use the standard
// ports on a real controller, and unprivileged ones on the virtual controller
// so that it runs without administrator rights. scripts/ports.sh reads the
// numbers from here.
#pragma once

namespace ports {

constexpr int kCommand = 12345;
constexpr int kControllerSsh = 22;
constexpr int kControllerFtp = 21;
constexpr int kVirtualSsh = 2222;
constexpr int kVirtualFtp = 2121;

} // namespace ports
