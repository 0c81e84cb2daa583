/*
 * Keeps a clock as an atomic offset in seconds from the host's time, so it keeps running between
 * calls. Only the offset is saved, not a time; an empty file name turns saving and loading into
 * no-ops.
 */
#include "sim/services/controller_clock.h"

#include "sim/services/files.h"

#include <fstream>
#include <sstream>

namespace sim::services {

ControllerClock::ControllerClock(std::string hardwareFile) : file_(std::move(hardwareFile)) {
    loadHardware();
}

std::time_t ControllerClock::now() const {
    return std::time(nullptr) + static_cast<std::time_t>(offset_.load());
}

void ControllerClock::set(std::time_t t) { offset_ = static_cast<long long>(t - std::time(nullptr)); }

void ControllerClock::saveHardware() {
    if (file_.empty()) return;
    writeFileAtomically(file_, std::to_string(offset_.load()) + "\n", 0600);
}

void ControllerClock::loadHardware() {
    if (file_.empty()) return;
    std::ifstream in(file_);
    long long v = 0;
    // A missing or unreadable number leaves the current offset as it was.
    if (in >> v) offset_ = v;
}

} // namespace sim::services
