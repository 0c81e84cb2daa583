// Where the controller keeps what the pendant installs there and runs, and
// the commands that reach it. Everything that names a controller path builds
// it from here.
#pragma once

#include <string>

namespace controller_paths {

constexpr const char *kToolsDir = "/opt/qx90/tools/";
constexpr const char *kLibDir = "/opt/qx90/lib/";
constexpr const char *kSiteDir = "/usr/lib/python2.7/site-packages/";
// The teach-mode marker.
constexpr const char *kTeachMarker = "/tmp/tolvar_teach";
constexpr const char *kDefaultUser = "qx90usr";

// The scripts the pendant installs in kToolsDir, and the shared library in kLibDir.
constexpr const char *kToolScripts[] = {"preprocessor.py", "read_position.py", "socket_checker.py",
                                        "socket_checker.sh"};
constexpr const char *kSiteScripts[] = {"qx90sys.py", "tolvarteach.py"};
constexpr const char *kStatusLibrary = "libqx90shm.so";

inline std::string tool(const std::string &name) { return kToolsDir + name; }
inline std::string library() { return std::string(kLibDir) + kStatusLibrary; }

// The controller's copy of the pendant version it was last updated from.
inline std::string versionFile() { return tool("TP_version"); }
// Prints the status record.
inline std::string statusCommand() { return "python " + tool("read_position.py"); }
// Followed by the shell-quoted program name.
inline std::string preprocessorCommand() { return "python " + tool("preprocessor.py") + " "; }
// The link watcher, followed by the shell-quoted pendant address.
inline std::string socketChecker() { return tool("socket_checker.sh"); }

// The home folder of the controller user account `user`: where robot programs
// and their teach files live.
inline std::string home(const std::string &user) { return "/home/" + user; }

} // namespace controller_paths
