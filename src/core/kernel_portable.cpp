// The pass in plain C++: the compiler vectorizes it for the target's
// baseline, and it is what runs where there is no hand-written version.
#include "core/kernel_variants.h"

void AddOnePassPortable(int32_t* array, size_t count) {
  for (size_t i = 0; i < count; ++i) array[i] += 1;
}
