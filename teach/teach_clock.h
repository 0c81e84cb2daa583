// Where teach data gets its date-time stamps: the pendant clock's text,
// YYYY-MM-DD hh:mm:ss. The application points this at the pendant's clock at
// start; until then (and in tools) the host's local time is used.
#pragma once

#include <functional>
#include <string>

namespace teachclock {

using TextSource = std::function<std::string()>;

// Installs the source of clock texts; an empty function restores the host clock.
void setTextSource(TextSource source);
// The current clock text from the installed source.
std::string text();
// The host's local time as a clock text.
std::string hostText();

} // namespace teachclock
