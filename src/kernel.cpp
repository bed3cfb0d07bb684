// The pass kernel: one in-place increment of every element, in ascending
// order.
#include "memscale.h"

void AddOnePass(int32_t* array, size_t count) {
  for (size_t i = 0; i < count; ++i) array[i] += 1;
}
