// How old the screen's last "still held" may be before a hold-to-run motion
// is stopped. The jog engine's guard keeps kHoldLimit unless the settings
// name another; kHoldLimitRange bounds a setting, so that none turns the
// guard off.
#pragma once

#include <chrono>

namespace holdlimit {

inline constexpr std::chrono::milliseconds kHoldLimit{250};
// Only a board far slower than the pendant's (an emulated one) needs more.
inline constexpr std::chrono::milliseconds kHoldLimitRange[2] = {std::chrono::milliseconds{100},
                                                                 std::chrono::milliseconds{5000}};

} // namespace holdlimit
