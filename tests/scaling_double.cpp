// A test double of the platform layer's processor calls for the
// thread-count sweep, wrapped around SetThreadGroupAffinity and
// GetCurrentProcessorNumberEx (ld --wrap): it pretends a machine of
// kCpus CPUs in groups of 64, so that a sweep places threads past the
// first group on a machine of two. A thread "pinned" to CPU k is told it
// runs on k; the system still runs it wherever it likes.
#include "core/memscale.h"

namespace {

constexpr int kCpus = 256;
constexpr int kGroup = static_cast<int>(sizeof(KAFFINITY) * 8);
thread_local int t_cpu = -1;

}  // namespace

extern "C" BOOL __wrap_SetThreadGroupAffinity(HANDLE, const GROUP_AFFINITY* affinity,
                                              GROUP_AFFINITY* previous) {
  if (affinity == nullptr || previous != nullptr || affinity->Mask == 0) return FALSE;
  int cpu = -1;
  for (int k = 0; k < kGroup; ++k) {
    if (affinity->Mask >> k & 1) {
      if (cpu >= 0) return FALSE;  // the sweep pins each thread to one CPU
      cpu = affinity->Group * kGroup + k;
    }
  }
  if (cpu >= kCpus) return FALSE;
  t_cpu = cpu;
  return TRUE;
}

extern "C" void __wrap_GetCurrentProcessorNumberEx(PROCESSOR_NUMBER* number) {
  number->Group = t_cpu < 0 ? 0xFFFF : static_cast<WORD>(t_cpu / kGroup);
  number->Number = t_cpu < 0 ? 0xFF : static_cast<BYTE>(t_cpu % kGroup);
  number->Reserved = 0;
}
