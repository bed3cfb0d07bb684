// The pass versions of x86: which ones this processor can run, read from
// its features once, and the one AddOnePass calls. The widest one is bound
// when the program loads; the driver binds the measured fastest before its
// first trial. Every pass then calls the bound version directly; nothing is
// decided inside the timed interval.
#include "core/kernel_select.h"
#include "core/kernel_variants.h"
#include "core/memscale.h"

namespace {

void (*g_bound)(int32_t*, size_t) = nullptr;
int g_bound_version = -1;

}  // namespace

bool PassVersionAvailable(int version) {
  __builtin_cpu_init();
  switch (version) {
    case PASS_SSE2:
      return __builtin_cpu_supports("sse2");
    case PASS_AVX2:
      return __builtin_cpu_supports("avx2");
    case PASS_AVX512:
      return __builtin_cpu_supports("avx512f");
    default:
      return false;  // the plain loop is no rival to SSE2 here: the same code
  }
}

int DefaultPassVersion(void) {
  if (PassVersionAvailable(PASS_AVX512)) return PASS_AVX512;
  if (PassVersionAvailable(PASS_AVX2)) return PASS_AVX2;
  return PASS_SSE2;  // the 32-bit build requires SSE2, and x86-64 has it
}

void RunPassVersion(int version, int32_t* array, size_t count) {
  switch (version) {
    case PASS_AVX512:
      AddOnePassAvx512(array, count);
      break;
    case PASS_AVX2:
      AddOnePassAvx2(array, count);
      break;
    case PASS_SSE2:
      AddOnePassSse2(array, count);
      break;
    default:
      AddOnePassPortable(array, count);
      break;
  }
}

void BindPassVersion(int version) {
  switch (version) {
    case PASS_AVX512:
      g_bound = AddOnePassAvx512;
      break;
    case PASS_AVX2:
      g_bound = AddOnePassAvx2;
      break;
    case PASS_SSE2:
      g_bound = AddOnePassSse2;
      break;
    default:
      g_bound = AddOnePassPortable;
      break;
  }
  g_bound_version = version;
}

int BoundPassVersion(void) {
  if (g_bound == nullptr) BindPassVersion(DefaultPassVersion());
  return g_bound_version;
}

void AddOnePass(int32_t* array, size_t count) { g_bound(array, count); }

namespace {

// Binds the default while the program loads, before main and any thread.
[[maybe_unused]] const int g_loaded = BoundPassVersion();

}  // namespace
