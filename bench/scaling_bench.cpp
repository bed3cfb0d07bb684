// What the thread-count sweep costs and how much of the machine it shows,
// in one run:
//   1. its aggregate bandwidth with every usable CPU against a plain
//      hand-written update loop run by as many threads, pinned to the same
//      CPUs, over arrays of the same size, the two measured in alternating
//      rounds so that a slow spell of a shared machine falls on both; and
//      two threads on two CPUs against two pinned to one;
//   2. the wall time of the sweep memscale-report --scaling makes here,
//      against its budget;
//   3. the cost model of the README for a two-socket server of 192 CPUs.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "bench_context.h"
#include "judge/judge.h"
#include "machine/machine.h"
#include "machine/placement.h"
#include "measure/measure.h"
#include "measure/scaling.h"

namespace {

// Alternating rounds of the sweep's point and the hand-written loop.
constexpr int kRounds = 7;
const std::function<bool()> kNever = [] { return false; };

// One round of the hand-written loop: threads pinned to cpus, each over
// its own array of count elements, released together; the fastest of the
// sweep's repetitions, in decimal GB/s.
double HandWritten(const std::vector<int>& cpus, size_t count, int passes) {
  const int threads = static_cast<int>(cpus.size());
  std::atomic<int> ready{0}, done{0};
  std::atomic<int> go{-1};
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) {
    pool.emplace_back([&, k] {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpus[k], &set);
      pthread_setaffinity_np(pthread_self(), sizeof set, &set);
      std::vector<int32_t> a(count);
      for (size_t i = 0; i < count; ++i) a[i] = static_cast<int32_t>(i);
      for (size_t i = 0; i < count; ++i) a[i] += 1;
      ready.fetch_add(1);
      for (int r = 0; r < kScalingRepetitions; ++r) {
        while (go.load() < r) std::this_thread::yield();
        for (int p = 0; p < passes; ++p) {
          int32_t* d = a.data();
          for (size_t i = 0; i < count; ++i) d[i] += 1;
          __asm__ __volatile__("" : : "g"(d) : "memory");
        }
        done.fetch_add(1);
      }
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  double fastest = 0;
  for (int r = 0; r < kScalingRepetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    go.store(r);
    while (done.load() < threads * (r + 1)) std::this_thread::yield();
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r == 0 || s < fastest) fastest = s;
  }
  for (std::thread& t : pool) t.join();
  return 2.0 * count * sizeof(int32_t) * passes * threads / fastest / 1e9;
}

// The README's cost model: seconds of a sweep over counts on a machine
// whose memory gives per_thread GB/s to one thread and at most highest in
// all, with total_bytes the least working set of a point.
double CostModel(const std::vector<int>& counts, double per_thread, double highest,
                 long long total_bytes, int placements) {
  double round = 0;
  for (int t : counts) {
    const long long bytes = std::max(kScalingThreadBytes, (total_bytes + t - 1) / t);
    const long long passes =
        std::max(1LL, (kScalingRepetitionBytes + 2 * bytes - 1) / (2 * bytes));
    const double moved = 2.0 * bytes * passes * t;
    round += kScalingRepetitions * moved / (std::min(per_thread * t, highest) * 1e9);
  }
  return round * kScalingRounds * placements;
}

}  // namespace

int main() {
  PrintBenchContext("scaling_bench");
  const std::vector<int> usable = UsableCpus();
  if (usable.empty()) {
    fprintf(stderr, "scaling_bench: the CPUs this process may use are not told\n");
    return 1;
  }
  const std::vector<CpuPlace> places = ThisMachineCpuPlaces(usable);
  const std::vector<int> order = PlacementOrder(places, Placement::kSpread);
  const int threads = static_cast<int>(order.size());
  const size_t count = kScalingThreadBytes / sizeof(int32_t);
  const int passes = static_cast<int>(
      std::max(1LL, kScalingRepetitionBytes / (2 * kScalingThreadBytes)));

  // 1. The sweep's point at every usable CPU against the hand-written loop.
  double sweep = 0, hand = 0;
  for (int round = 0; round < kRounds; ++round) {
    Scaling s;
    std::string error;
    if (!MeasureScaling({{"spread", order}}, {threads}, kScalingThreadBytes, 0, 0, kNever, nullptr, &s,
                        &error)) {
      fprintf(stderr, "scaling_bench: %s\n", error.c_str());
      return 1;
    }
    sweep = std::max(sweep, BestByThreads(s, "spread")[threads]);
    hand = std::max(hand, HandWritten(order, count, passes));
  }
  printf("bandwidth with %d threads pinned spread, 40 MiB each, best of %d rounds:\n", threads,
         kRounds);
  printf("  the sweep's point            %8.1f GB/s\n", sweep);
  printf("  a hand-written update loop   %8.1f GB/s\n", hand);
  printf("  sweep / hand-written         %8.3f\n", sweep / hand);

  // Two threads on two CPUs against two pinned to one, alternating rounds.
  if (threads >= 2) {
    double apart = 0, shared = 0;
    for (int round = 0; round < kRounds; ++round) {
      Scaling s;
      std::string error;
      if (!MeasureScaling({{"two", {order[0], order[1]}}, {"one", {order[0], order[0]}}}, {2},
                          kScalingThreadBytes, 0, 0, kNever, nullptr, &s, &error)) {
        fprintf(stderr, "scaling_bench: %s\n", error.c_str());
        return 1;
      }
      apart = std::max(apart, BestByThreads(s, "two")[2]);
      shared = std::max(shared, BestByThreads(s, "one")[2]);
    }
    printf("2 threads on 2 CPUs %.1f GB/s, on one CPU %.1f GB/s: %.2f x\n", apart, shared,
           apart / shared);
  }

  // 2. The sweep memscale-report --scaling makes here, against its budget.
  const std::vector<int> counts = ScalingCounts(places);
  const double budget = ScalingBudgetSeconds(threads);
  const auto began = std::chrono::steady_clock::now();
  Scaling s;
  std::string error;
  std::vector<PlacedOrder> orders = {{"spread", order},
                                     {"compact", PlacementOrder(places, Placement::kCompact)}};
  if (orders[0].cpus == orders[1].cpus) orders.pop_back();
  if (!MeasureScaling(orders, counts, kScalingThreadBytes, 0, budget, kNever, nullptr, &s, &error)) {
    fprintf(stderr, "scaling_bench: %s\n", error.c_str());
    return 1;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  printf("the sweep here: %zu counts, %zu placement(s), %d of %d rounds in %.1f s "
         "(wall %.1f s), budget %.0f s\n",
         counts.size(), orders.size(), s.rounds, s.rounds_asked, s.seconds, wall, budget);

  // 3. The cost model for 2 x 96 cores x 2 threads, 4 NUMA nodes.
  std::vector<CpuPlace> server;
  for (int cpu = 0; cpu < 192; ++cpu) {
    const int core = cpu % 96;
    server.push_back({cpu, core / 48, core % 48, core / 24});
  }
  const std::vector<int> server_counts = ScalingCounts(server);
  // Two sockets of 12 DDR5-4800 channels (921.6 GB/s peak), about 700 GB/s
  // sustained; about 20 GB/s for one core; the knee at 256 MiB.
  const double model = CostModel(server_counts, 20, 700, 4LL * (256 << 20), 2);
  printf("cost model, 192 CPUs (2 x 48 cores x 2 threads, 4 nodes): %zu counts, 2 placements, "
         "%d rounds of %d repetitions: %.1f s of passes; budget %.0f s\n",
         server_counts.size(), kScalingRounds, kScalingRepetitions, model,
         ScalingBudgetSeconds(192));
  return 0;
}
