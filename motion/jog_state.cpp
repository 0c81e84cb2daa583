/*
 * Keeps the jog status text behind a mutex, because a QString cannot be read while another thread
 * assigns it; the gates are independent atomics needing no lock.
 */
#include "jog_state.h"

namespace jog_state {

namespace {
std::mutex mutex;
QString message;
} // namespace

std::atomic<bool> flag_stsmsg{false};
std::atomic<bool> ret_singular{true}, near_singular{true}, ret_spdlimit{true}, ret_anglimit{true};
std::atomic<bool> ret_moving{false}, ret_jnt_moving{false};

QString stsmsg() {
    std::lock_guard<std::mutex> lock(mutex);
    return message;
}

void set_stsmsg(const QString &text) {
    std::lock_guard<std::mutex> lock(mutex);
    message = text;
}

} // namespace jog_state
