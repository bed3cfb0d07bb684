// The worker's array comes from the C library's allocator, zero-filled;
// calloc and free are safe to call from several threads at once.
#include <stdlib.h>

#include "memscale.h"

int32_t* AllocWorkArray(void) {
  return static_cast<int32_t*>(calloc(ELEMENT_COUNT, sizeof(int32_t)));
}

void FreeWorkArray(int32_t* array) { free(array); }
