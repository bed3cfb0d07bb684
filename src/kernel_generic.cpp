// AddOnePass on processors without a hand-written version.
#include "kernel_variants.h"
#include "memscale.h"

void AddOnePass(int32_t* array, size_t count) { AddOnePassPortable(array, count); }
