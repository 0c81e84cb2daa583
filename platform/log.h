// The program's log categories, one per module. Records go through Qt's
// logging to the program-wide handler (model/history.h), which writes them in
// the same form whatever their category; the category lets a run tell the
// modules apart and filter them. Text the command client, the I/O layer and
// the command-line tools owe to standard output does not go through here.
//
// Defined inline so that every library reaches them without linking one more.
#pragma once

#include <QLoggingCategory>

#include <cstdio>
#include <exception>

inline Q_LOGGING_CATEGORY(lcApp, "qx90.app");
inline Q_LOGGING_CATEGORY(lcLink, "qx90.link");
inline Q_LOGGING_CATEGORY(lcTeach, "qx90.teach");
inline Q_LOGGING_CATEGORY(lcMotion, "qx90.motion");
inline Q_LOGGING_CATEGORY(lcIo, "qx90.io");
inline Q_LOGGING_CATEGORY(lcUi, "qx90.ui");
inline Q_LOGGING_CATEGORY(lcDevice, "qx90.device");
inline Q_LOGGING_CATEGORY(lcUpdate, "qx90.update");
inline Q_LOGGING_CATEGORY(lcPlatform, "qx90.platform");
inline Q_LOGGING_CATEGORY(lcSim, "qx90.sim");

namespace platform {

// An error the console is owed as it happens, "where: what", on standard
// output (and flushed: the program may be stopped before the buffer fills).
inline void printError(const char *where, const std::exception &e) {
    std::printf("%s: %s\n", where, e.what());
    std::fflush(stdout);
}

} // namespace platform
