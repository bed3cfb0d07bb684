// The probe between runs: one thread, memscale's pass, an array past the
// cache, for about 50 ms.
#include "measure/probe.h"

#include <algorithm>
#include <vector>

#include "measure/measure.h"
#include "measure/system.h"

namespace {

// Each pass reads and writes every element.
constexpr double kAccessesPerElement = 2;

}  // namespace


bool OpenProbe(long long bytes, Probe* probe, std::string* error) {
  if (!QueryPerformanceFrequency(&probe->frequency) || probe->frequency.QuadPart <= 0) {
    *error = "the performance counter cannot be read";
    return false;
  }
  // Whole elements only, a remainder under four bytes being dropped: 128 MiB gives 33,554,432
  // elements.
  probe->count = static_cast<size_t>(bytes / static_cast<long long>(sizeof(int32_t)));
  probe->array = AllocArray(probe->count);
  if (probe->array == nullptr) {
    *error = "no memory for its array of " + std::to_string(bytes >> 20) + " MiB";
    return false;
  }
  PrepareArray(probe->array, probe->count);
  return true;
}

double RunProbe(Probe* probe) {
  LARGE_INTEGER began, start, now;
  if (!QueryPerformanceCounter(&began)) return 0;
  std::vector<double> passes;
  double seconds = 0;
  // Both limits must be met: passes of 30 ms go past 50 ms after two, yet a third is made; passes
  // of 5 ms go on to about ten.
  do {
    if (!QueryPerformanceCounter(&start)) return 0;
    AddOnePass(probe->array, probe->count);
    EscapeAndClobber(probe->array);
    if (!QueryPerformanceCounter(&now)) return 0;
    const double pass = static_cast<double>(now.QuadPart - start.QuadPart) /
                        static_cast<double>(probe->frequency.QuadPart);
    passes.push_back(pass);
    seconds = static_cast<double>(now.QuadPart - began.QuadPart) /
              static_cast<double>(probe->frequency.QuadPart);
  } while (seconds < kProbeSeconds || static_cast<int>(passes.size()) < kProbePasses);
  std::sort(passes.begin(), passes.end());
  // The upper middle where the count is even: of four sorted passes, the third fastest.
  const double median = passes[passes.size() / 2];
  // Guards the division below; a failed counter read returns the same 0, so 0 means no reading.
  if (median <= 0) return 0;
  // For example, 33,554,432 elements at 8 bytes each in a median of 0.02 s make about 13.4 GB/s.
  return kAccessesPerElement * sizeof(int32_t) * static_cast<double>(probe->count) / median /
         kBytesPerGB;
}

void CloseProbe(Probe* probe) {
  FreeArray(probe->array);
  probe->array = nullptr;
}
