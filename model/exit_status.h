// The statuses the pendant program ends with. The start-up unit tells them
// apart: it starts the program again after a lost link or a failed start, not
// after the power dialog's choices, and powers the board off after Yes.
#pragma once

#include <atomic>

namespace exitstatus {

constexpr int kStopped = 0;       // a stop request (SIGTERM, Ctrl-C), or the window closed otherwise
constexpr int kStartupFailed = 1; // start-up ended with an error
constexpr int kPowerOff = 10;     // Power -> Yes
constexpr int kReboot = 11;       // Power -> Reboot (the reboot has been asked for)
constexpr int kLinkLost = 12;     // the controller stopped answering

inline std::atomic<int> &endingStatus() {
    static std::atomic<int> status{kStopped};
    return status;
}

// Why the program is ending; the first reason given wins.
inline void setEnding(int status) {
    int none = kStopped;
    endingStatus().compare_exchange_strong(none, status);
}

// The reason given, kStopped when none was.
inline int ending() { return endingStatus().load(); }

// Forgets the reason (tests that end several windows in one process).
inline void resetEnding() { endingStatus() = kStopped; }

} // namespace exitstatus
