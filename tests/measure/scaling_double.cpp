// A test double of the platform layer's processor calls for the
// thread-count sweep, wrapped around SetThreadGroupAffinity and
// GetCurrentProcessorNumberEx (ld --wrap): it pretends a machine of
// kDoubleCpus CPUs (or as many as a test says) in groups of 64, so that a sweep places threads past the
// first group on a machine of two. A thread "pinned" to CPU k is told it
// runs on k; the system still runs it wherever it likes. A CPU past those
// cannot be pinned to, and a thread that is not pinned is not told where
// it runs. The clock (QueryPerformanceCounter) is the layer's own until a
// test scripts it (scaling_double.h).
#include "scaling_double.h"

#include <atomic>
#include <mutex>

#include "core/memscale.h"

extern "C" BOOL __real_QueryPerformanceCounter(LARGE_INTEGER* count);

namespace {

std::atomic<int> g_cpus{kDoubleCpus};
constexpr int kGroup = static_cast<int>(sizeof(KAFFINITY) * 8);
thread_local int t_cpu = -1;
// Ticks a second: the layer's counter counts nanoseconds.
constexpr double kTicks = 1e9;

std::mutex g_clock_lock;
bool g_scripted = false;
std::set<int> g_slow;
int g_readings = 0;
long long g_now = 0;

}  // namespace

void ScriptClock(const std::set<int>& slow) {
  std::lock_guard<std::mutex> lock(g_clock_lock);
  g_scripted = true;
  g_slow = slow;
  g_readings = 0;
  g_now = 0;
}

void PretendCpus(int cpus) { g_cpus = cpus; }

void RealClock() {
  std::lock_guard<std::mutex> lock(g_clock_lock);
  g_scripted = false;
}

extern "C" BOOL __wrap_QueryPerformanceCounter(LARGE_INTEGER* count) {
  {
    std::lock_guard<std::mutex> lock(g_clock_lock);
    if (g_scripted) {
      ++g_readings;
      g_now += static_cast<long long>((g_slow.count(g_readings) ? kClockLongStep : kClockStep) *
                                      kTicks);
      count->QuadPart = g_now;
      return TRUE;
    }
  }
  return __real_QueryPerformanceCounter(count);
}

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
  if (cpu >= g_cpus.load()) return FALSE;
  t_cpu = cpu;
  return TRUE;
}

extern "C" void __wrap_GetCurrentProcessorNumberEx(PROCESSOR_NUMBER* number) {
  number->Group = t_cpu < 0 ? 0xFFFF : static_cast<WORD>(t_cpu / kGroup);
  number->Number = t_cpu < 0 ? 0xFF : static_cast<BYTE>(t_cpu % kGroup);
  number->Reserved = 0;
}
