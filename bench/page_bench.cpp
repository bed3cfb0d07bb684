// What the page-size measurement shows and costs, in one run of 5 rounds:
//   1. the sweep's one-thread point (memscale's pass over memscale's own
//      array) against a plain AVX-512 loop (AVX2 or plain where the CPU
//      lacks it) over an array of the same size and pages, and their
//      spread over the rounds;
//   2. the figure on arrays advised for 2 MiB pages against the same loop
//      over such an array;
//   3. the measurement's cost: the sweep with it against the sweep without.
// All pinned to the first usable CPU; each round takes every figure, the
// sweep's point and the plain loop on 4 KiB pages in alternating order.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_context.h"
#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/latency.h"
#include "measure/measure.h"
#include "measure/scaling.h"

namespace {

using Clock = std::chrono::steady_clock;

// The measurement: one thread over one 1 GiB array.
constexpr long long kArrayBytes = 1LL << 30;
constexpr int kRounds = 5;
const std::function<bool()> kNever = [] { return false; };

__attribute__((target("avx512f"))) void AddOneAvx512(int32_t* a, size_t n) {
  for (size_t i = 0; i < n; ++i) a[i] += 1;
}
__attribute__((target("avx2"))) void AddOneAvx2(int32_t* a, size_t n) {
  for (size_t i = 0; i < n; ++i) a[i] += 1;
}
void AddOnePlain(int32_t* a, size_t n) {
  for (size_t i = 0; i < n; ++i) a[i] += 1;
}

// The plain loop over a: the fastest of the sweep's repetitions of one
// pass, in decimal GB/s, read and written.
double PlainLoop(int32_t* a, size_t n) {
  void (*pass)(int32_t*, size_t) = __builtin_cpu_supports("avx512f") ? AddOneAvx512
                                   : __builtin_cpu_supports("avx2")  ? AddOneAvx2
                                                                     : AddOnePlain;
  pass(a, n);  // first touch and an untimed pass
  __asm__ __volatile__("" : : "g"(a) : "memory");
  double fastest = 0;
  for (int r = 0; r < kScalingRepetitions; ++r) {
    const Clock::time_point start = Clock::now();
    pass(a, n);
    __asm__ __volatile__("" : : "g"(a) : "memory");
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (r == 0 || s < fastest) fastest = s;
  }
  return 2.0 * static_cast<double>(n) * sizeof(int32_t) / fastest / 1e9;
}

double Spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return (v.back() - v.front()) / v[v.size() / 2];
}

}  // namespace

int main() {
  PrintBenchContext("page_bench");
  const std::vector<int> usable = UsableCpus();
  if (usable.empty()) {
    fprintf(stderr, "page_bench: the CPUs this process may use are not told\n");
    return 1;
  }
  const int cpu = usable.front();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  const size_t count = kArrayBytes / sizeof(int32_t);
  printf("page_bench: one thread on CPU %d, arrays of 1 GiB, %d rounds; the plain loop: %s\n", cpu,
         kRounds,
         __builtin_cpu_supports("avx512f") ? "AVX-512" : __builtin_cpu_supports("avx2") ? "AVX2"
                                                                                        : "plain");
  printf("round  sweep 1T  loop 4K  pages 4K  pages 2M  loop 2M  2M granted  cost s  pages s\n");
  std::vector<double> sweep, loop_small, small, huge, loop_huge, cost, pages, timed;
  for (int round = 0; round < kRounds; ++round) {
    Scaling s;
    PageSizes sizes;
    sizes.system_page_bytes = 4096;
    std::string error;
    // The plain loop over memscale's kind of array goes first in odd
    // rounds, the sweep in even ones: neither always comes right after the
    // frees of the rounds before.
    const auto loop_on_small = [&] {
      int32_t* a = static_cast<int32_t*>(calloc(count, sizeof(int32_t)));
      if (a == nullptr) return false;
      loop_small.push_back(PlainLoop(a, count));
      free(a);
      return true;
    };
    if (round % 2 == 1 && !loop_on_small()) return 1;
    // The sweep alone (its first round, whole), then with the page sizes.
    const Clock::time_point plain_began = Clock::now();
    if (!MeasureScaling({{"spread", {cpu}}}, {1}, kArrayBytes, 0, 0, kNever, nullptr, &s,
                        &error)) {
      fprintf(stderr, "page_bench: %s\n", error.c_str());
      return 1;
    }
    const double alone = std::chrono::duration<double>(Clock::now() - plain_began).count();
    sweep.push_back(s.points.front().gbps);
    if (round % 2 == 0 && !loop_on_small()) return 1;
    const Clock::time_point with_began = Clock::now();
    SweepAsks asks;
    asks.page_sizes = &sizes;
    if (!MeasureScaling({{"spread", {cpu}}}, {1}, kArrayBytes, 0, 0, kNever, nullptr, &s, &error,
                        asks)) {
      fprintf(stderr, "page_bench: %s\n", error.c_str());
      return 1;
    }
    cost.push_back(std::chrono::duration<double>(Clock::now() - with_began).count() - alone);
    pages.push_back(sizes.seconds);
    // The timed passes alone: each point's repetitions make one pass over
    // each thread's whole array (1 GiB moves more than a repetition's least).
    double passes_seconds = 0;
    for (const PageSizePoint& p : sizes.points) {
      if (p.gbps > 0) {
        passes_seconds += kScalingRepetitions * 2.0 * static_cast<double>(p.bytes) / (p.gbps * 1e9);
      }
    }
    timed.push_back(passes_seconds);
    const PageSizeEffect effect = JudgePageSizes(sizes, "");
    if (effect.ratios.empty()) {
      fprintf(stderr, "page_bench: no page sizes measured\n");
      return 1;
    }
    small.push_back(effect.ratios.front().system_gbps);
    huge.push_back(effect.ratios.front().huge_gbps);
    // The plain loop over an array advised for 2 MiB pages.
    ChaseMemory memory;
    if (!AllocChaseMemory(kArrayBytes, &memory)) return 1;
    loop_huge.push_back(PlainLoop(static_cast<int32_t*>(memory.start), count));
    ChasePages(&memory);
    // The loop's own array marked where it got no 2 MiB pages.
    const char* loop_mark = memory.page_bytes == kHugePageBytes ? " " : "*";
    const long long granted = sizes.points[1].granted_bytes;
    FreeChaseMemory(&memory);
    printf("%5d  %8.1f  %7.1f  %8.1f  %8.1f  %6.1f%s  %6lld MiB  %6.2f  %8.2f\n", round,
           sweep.back(), loop_small.back(), small.back(), huge.back(), loop_huge.back(), loop_mark,
           granted >> 20, cost.back(), sizes.seconds);
  }
  printf("(*: the loop's array got no 2 MiB pages)\n");
  printf("the sweep's one-thread point / the plain loop, medians: %.3f (goal >= 0.97)\n",
         Median(sweep) / Median(loop_small));
  printf("spread over the rounds, (highest - lowest) / median: sweep %.1f %%, loop %.1f %%\n",
         100 * Spread(sweep), 100 * Spread(loop_small));
  printf("  the page sizes' own figures, each a median of their rounds: 4 KiB %.1f %%, 2 MiB %.1f "
         "%%; the loop on 2 MiB pages %.1f %%\n",
         100 * Spread(small), 100 * Spread(huge), 100 * Spread(loop_huge));
  printf("2 MiB pages / the plain loop on 2 MiB pages, medians: %.3f (goal >= 0.97)\n",
         Median(huge) / Median(loop_huge));
  printf("2 MiB against 4 KiB pages, the measurement's medians: %.3f\n", Median(huge) / Median(small));
  printf("the measurement's cost against the sweep alone, median: %.2f s (goal <= 2 s); the "
         "page sizes' own time (making the arrays advised for 2 MiB pages, then the rounds): "
         "%.2f s, of it the timed passes %.2f s\n", Median(cost), Median(pages), Median(timed));
  return 0;
}
