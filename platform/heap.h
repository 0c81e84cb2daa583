// Heap settings for a long-running program on a board with little memory.
#pragma once

namespace platform {

// Lets all threads share at most `arenas` malloc arenas. Otherwise glibc gives
// threads arenas of their own (up to eight per core), whose free pages no
// other thread reuses. Call before any thread starts.
void limitHeapArenas(int arenas);

// Hands the heap's free pages back to the system.
void releaseFreeHeap();

} // namespace platform
