// A test allocator for the worker: can refuse the array, and looks at the
// array's contents at the moment the worker releases it.
#ifndef MEMSCALE_TESTS_ALLOC_DOUBLE_H
#define MEMSCALE_TESTS_ALLOC_DOUBLE_H

#include <stdint.h>

struct AllocDouble {
  bool refuse;             // the next AllocWorkArray returns null
  int allocs;              // arrays handed out
  int frees;               // arrays released
  int64_t first_wrong;     // index of the first element != i + PASS_COUNT at release, or -1
  int32_t first_value;     // element 0 at release
  int32_t last_value;      // element ELEMENT_COUNT - 1 at release
};

extern AllocDouble g_alloc;

void ResetAllocDouble();

#endif
