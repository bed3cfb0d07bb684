// AddOnePass by function multiversioning: the compiler emits one version of
// PassForThisCpu per target below and a resolver that the loader runs once,
// at start-up, to bind it to the widest version this processor has. Every
// pass then calls the chosen version directly; nothing is decided inside the
// timed interval.
//
// The versions are called from AddOnePass in this file, not from the worker:
// GCC emits the resolver only in a file that calls the versioned function,
// and a caller elsewhere would be bound silently to the default version.
#include "kernel_variants.h"
#include "memscale.h"

__attribute__((target("default"))) static void PassForThisCpu(int32_t* array, size_t count) {
  AddOnePassSse2(array, count);  // x86-64's baseline has SSE2
}

__attribute__((target("avx2"))) static void PassForThisCpu(int32_t* array, size_t count) {
  AddOnePassAvx2(array, count);
}

__attribute__((target("avx512f"))) static void PassForThisCpu(int32_t* array, size_t count) {
  AddOnePassAvx512(array, count);
}

void AddOnePass(int32_t* array, size_t count) { PassForThisCpu(array, count); }
