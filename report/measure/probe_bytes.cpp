// The probe's array: how large, on this machine. A file of its own, apart
// from the measurement, so that a test build can script the probe at link
// time and keep this.
#include <algorithm>

#include "measure/measure.h"
#include "measure/probe.h"

namespace {

// The array's bounds: past any cache one thread fills on most processors
// (128 MiB), and small enough that a pass takes tens of milliseconds at a
// few GB/s (1 GiB).
constexpr long long kProbeLeast = 128LL << 20;
constexpr long long kProbeMost = 1LL << 30;
// Past the cache one thread can fill: twice one instance of it.
constexpr long long kProbePastCache = 2;

}  // namespace

long long ProbeBytes(const Machine& machine) {
  long long bytes = kProbeLeast;
  if (const Cache* last = LastLevelCache(machine)) bytes = std::max(bytes, kProbePastCache * last->bytes);
  bytes = std::min(bytes, kProbeMost);
  const long long spare = SpareMemoryBytes();
  if (spare > 0 && bytes > spare) return spare >= kProbeLeast ? spare : 0;
  return bytes;
}
