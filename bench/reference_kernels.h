/*
 * Interchangeable loops that add 1 in place to n elements; n may be 0.
 */
#ifndef MEMSCALE_BENCH_REFERENCE_KERNELS_H
#define MEMSCALE_BENCH_REFERENCE_KERNELS_H

#include <stddef.h>
#include <stdint.h>

void PlainLoop(int32_t* a, size_t n);
void ScalarLoop(int32_t* a, size_t n);
/* Does not check for AVX2 itself, so callers must. */
void ReferenceAvx2(int32_t* a, size_t n);
/* Needs AVX-512F, likewise unchecked; the last n % 32 elements go one by one. */
void ReferenceAvx512(int32_t* a, size_t n);

#endif
