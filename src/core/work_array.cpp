// The worker's array comes from the C library's allocator, zero-filled;
// calloc and free are safe to call from several threads at once.
#include <stdlib.h>

#include "core/memscale.h"

int32_t* AllocWorkArray(void) { return AllocArray(ELEMENT_COUNT); }

void FreeWorkArray(int32_t* array) { FreeArray(array); }

int32_t* AllocArray(size_t count) {
  return static_cast<int32_t*>(calloc(count, sizeof(int32_t)));
}

void FreeArray(int32_t* array) { free(array); }
