/*
 * Adjusts glibc's allocator for the whole process through mallopt() and malloc_trim().
 */
#include "heap.h"

#include <malloc.h>

namespace platform {

void limitHeapArenas(int arenas) { mallopt(M_ARENA_MAX, arenas); }

void returnLargeBlocks(int bytes) { mallopt(M_MMAP_THRESHOLD, bytes); }

void releaseFreeHeap() { malloc_trim(0); }

} // namespace platform
