// Heap settings for a long-running program on a board with little memory.
#pragma once

namespace platform {

// Lets all threads share at most `arenas` malloc arenas. Otherwise glibc gives
// threads arenas of their own (up to eight per core), whose free pages no
// other thread reuses. Call before any thread starts.
void limitHeapArenas(int arenas);

// Gives every block of `bytes` or more pages of its own, handed back to the
// system when it is freed. Without it glibc raises that bound to the largest
// block freed so far: once a full-screen picture is dropped, later ones are
// carved from the heap and their pages stay with the program.
void returnLargeBlocks(int bytes);

// Hands the heap's free pages back to the system.
void releaseFreeHeap();

} // namespace platform
