// What the latency measurement costs and whether its chase is a fair one,
// in one run:
//   1. the memory-level latency at rest as the measurement's chase gives it,
//      against a plain hand-written loop of dependent loads over the very
//      same array, in alternating rounds so that a slow spell of a shared
//      machine falls on both;
//   2. the wall time of the measurement memscale-report --latency makes here,
//      against its budget;
//   3. the cost model of the README for a two-socket server of 192 CPUs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_context.h"
#include "machine/machine.h"
#include "measure/latency.h"

namespace {

constexpr long long kMemoryBytes = 256LL << 20;
constexpr size_t kLoads = 1 << 20;
constexpr int kRounds = 7;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The plain loop: what anyone would write.
__attribute__((noinline)) void* HandWritten(void* p, size_t loads) {
  for (size_t i = 0; i < loads; ++i) p = *static_cast<void**>(p);
  return p;
}

void* volatile g_sink;

}  // namespace

int main() {
  PrintBenchContext("latency_bench");
  // 1. the chase against the plain loop, over one array.
  ChaseMemory memory;
  if (!AllocChaseMemory(kMemoryBytes, &memory)) return 1;
  LayChase(memory.start, kMemoryBytes / kChaseLineBytes, 1);
  ChasePages(&memory);
  std::vector<double> ours, plain;
  void* p = Chase(memory.start, kLoads);
  for (int r = 0; r < kRounds; ++r) {
    double t = Now();
    p = Chase(p, kLoads);
    ours.push_back((Now() - t) / kLoads * 1e9);
    t = Now();
    p = HandWritten(p, kLoads);
    plain.push_back((Now() - t) / kLoads * 1e9);
  }
  g_sink = p;
  const long long page_bytes = memory.page_bytes;
  FreeChaseMemory(&memory);
  std::sort(ours.begin(), ours.end());
  std::sort(plain.begin(), plain.end());
  const double a = ours[kRounds / 2], b = plain[kRounds / 2];
  std::printf("memory-level latency at rest over %lld MiB (%lld-byte pages), medians of %d "
              "alternating rounds:\n  the measurement's chase %.1f ns, a plain hand-written "
              "chase %.1f ns: %.3f (goal: within 5 %%)\n",
              kMemoryBytes >> 20, page_bytes, kRounds, a, b, a / b);

  // 2. the whole measurement, as --latency makes it here.
  const std::vector<int> usable = UsableCpus();
  const Machine machine = ReadThisMachine();
  bool one = false;
  const LatencyPlan plan = PlanLatency(ThisMachineCpuPlaces(usable), 0,
                                       std::max(0LL, LastLevelCacheTotal(machine, &one)));
  Latency latency;
  std::string error;
  const double began = Now();
  if (!MeasureLatency(plan, [] { return false; }, &latency, &error)) {
    std::printf("the measurement failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("--latency's measurement here: %.1f s wall of a %.0f s budget (%zu of %zu sizes, "
              "%zu levels under load, parts left out: %zu)\n",
              Now() - began, plan.budget_seconds, latency.at_rest.size(), plan.sizes.size(),
              latency.loaded.size(), latency.left_out.size());

  // 3. the cost model: a server of 2 x 48 cores x 2 threads, 256 MiB of
  // last-level cache in all, memory at 110 ns at rest; the sizes to 1 GiB,
  // each faulted in and laid (about 20 ns a line: scattered stores, each a
  // miss, a few in flight, as measured here) and chased (warm-up and 3 repetitions of
  // 5 ms); the chains (3 x 8192 rounds each, and the walk to their starts);
  // the 94 load threads' arrays of 40 MiB first touched in parallel (about
  // 1 s); 9 levels x 3 rounds of 20 ms chases after their settling.
  const double ns = 110e-9;
  double sizes = 0;
  for (long long bytes = 16 << 10; bytes < 4 * (256LL << 20); bytes = bytes * 1414 / 1000) {
    const double lines = static_cast<double>(bytes) / kChaseLineBytes;
    sizes += lines * 20e-9 + std::min(lines, 65536.0) * ns + 3 * 0.005;
  }
  double chains = 0;
  for (int k = 1; k <= kMostChains; k *= 2) chains += 3 * 8192 * ns + k * 3 * 8192 * ns;  // the repetitions, the walk
  const double loaded = 1 + 9 * 3 * (0.02 + 0.004);
  std::printf("cost model, 192 CPUs: sizes %.1f s + chains %.1f s + one thread's pass 0.1 s + "
              "load %.1f s = %.1f s (budget %.0f s)\n",
              sizes, chains, loaded, sizes + chains + 0.1 + loaded, LatencyBudgetSeconds(192));
  return 0;
}
