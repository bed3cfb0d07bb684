/*
 * Replaces the worker's allocator, counting calls and recording in g_alloc what the array holds
 * just before it is freed.
 */
#include "alloc_double.h"

#include <stdlib.h>

#include "core/memscale.h"

AllocDouble g_alloc;

void ResetAllocDouble() { g_alloc = AllocDouble{false, 0, 0, -1, 0, 0}; }

int32_t* AllocWorkArray(void) {
  // A refusal is not counted, and repeats until refuse is cleared.
  if (g_alloc.refuse) return nullptr;
  ++g_alloc.allocs;
  return static_cast<int32_t*>(calloc(ELEMENT_COUNT, sizeof(int32_t)));
}

void FreeWorkArray(int32_t* array) {
  ++g_alloc.frees;
  g_alloc.first_wrong = -1;
  for (int64_t i = 0; i < ELEMENT_COUNT; ++i) {
    if (array[i] != i + PASS_COUNT) {
      g_alloc.first_wrong = i;
      break;
    }
  }
  // These reads must come before free, and need a non-null array.
  g_alloc.first_value = array[0];
  g_alloc.last_value = array[ELEMENT_COUNT - 1];
  free(array);
}
