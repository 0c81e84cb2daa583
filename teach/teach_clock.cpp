/*
 * Supplies date-time text from an installed function, or from the host's clock while none is set.
 */
#include "teach/teach_clock.h"

#include <ctime>
#include <mutex>

namespace teachclock {

namespace {
std::mutex mu;
TextSource installed;
} // namespace

void setTextSource(TextSource source) {
    std::lock_guard<std::mutex> lock(mu);
    installed = std::move(source);
}

std::string text() {
    // Copied under the lock but called after its release, so a source may itself call
    // setTextSource() without a deadlock.
    TextSource source;
    {
        std::lock_guard<std::mutex> lock(mu);
        source = installed;
    }
    return source ? source() : hostText();
}

std::string hostText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

} // namespace teachclock
