#include "heap.h"

#include <malloc.h>

namespace platform {

void limitHeapArenas(int arenas) { mallopt(M_ARENA_MAX, arenas); }

void releaseFreeHeap() { malloc_trim(0); }

} // namespace platform
