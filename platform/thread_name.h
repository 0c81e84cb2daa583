// Names the calling thread, so that `top -H`, `ps -L` and a debugger tell the
// program's threads apart. Call it first thing in the thread's body.
#pragma once

namespace platform {

// The kernel keeps 15 characters; longer names are cut rather than refused.
void nameThisThread(const char *name);

} // namespace platform
