// AddOnePass by explicit dispatch, for targets whose loader cannot bind
// multiversioned functions (32-bit Windows): the processor's features are
// read once, before main, and AddOnePass calls through the version chosen
// then. The choice is the same as by multiversioning: AVX-512, AVX2, else
// the SSE2 that the build requires.
#include "kernel_variants.h"
#include "memscale.h"

namespace {

void (*ChooseVersion())(int32_t*, size_t) {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return AddOnePassAvx512;
  if (__builtin_cpu_supports("avx2")) return AddOnePassAvx2;
  return AddOnePassSse2;
}

void (*const g_chosen)(int32_t*, size_t) = ChooseVersion();

}  // namespace

void AddOnePass(int32_t* array, size_t count) { g_chosen(array, count); }
