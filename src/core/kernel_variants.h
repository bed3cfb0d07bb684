// The pass kernel in one version per vector unit. Each adds 1 to
// array[0..count) in place, element by element in ascending order, and
// works for any count and any 4-byte-aligned start. AddOnePass (memscale.h)
// runs the one bound by kernel_select.h: the fastest this machine runs.
#ifndef MEMSCALE_KERNEL_VARIANTS_H
#define MEMSCALE_KERNEL_VARIANTS_H

#include <stddef.h>
#include <stdint.h>

// Plain C++, for any processor.
void AddOnePassPortable(int32_t* array, size_t count);

// x86 only: each may run only where the processor (and the system) has
// the unit its name gives.
void AddOnePassSse2(int32_t* array, size_t count);
void AddOnePassAvx2(int32_t* array, size_t count);
void AddOnePassAvx512(int32_t* array, size_t count);

#endif  // MEMSCALE_KERNEL_VARIANTS_H
