// State the jog module shares with every thread of the program: the one
// command client and the motion gates the watch threads set. Each value is
// written whole and read without a lock; the client serialises its own
// exchanges.
#pragma once

#include "link/rblib3.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

namespace jog_state {

// The one command client; empty until start-up makes it, cleared when the
// link is lost. Always take a copy (rb()) before use.
std::shared_ptr<rblib3::Robot> rb();
void set_rb(std::shared_ptr<rblib3::Robot> client);

extern std::atomic<bool> rb_opened;

// One-line status text shown by the status feed; the last writer wins.
QString stsmsg();
void set_stsmsg(const QString &text);
extern std::atomic<bool> flag_stsmsg;

// Motion gates (true = no alarm), written by the alarm watch.
extern std::atomic<bool> ret_singular, near_singular, ret_spdlimit, ret_anglimit;
extern std::atomic<bool> ret_moving, ret_jnt_moving;

} // namespace jog_state
