// State the jog module shares with every thread of the program: the status
// text and the motion gates the watch threads set. Each value is written whole
// and read without a lock.
#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

namespace jog_state {

// One-line status text shown by the status feed; the last writer wins.
QString stsmsg();
void set_stsmsg(const QString &text);
extern std::atomic<bool> flag_stsmsg;

// Motion gates (true = no alarm), written by the alarm watch.
extern std::atomic<bool> ret_singular, near_singular, ret_spdlimit, ret_anglimit;
extern std::atomic<bool> ret_moving, ret_jnt_moving;

} // namespace jog_state
