// The probe before each run against a real neighbour: streaming loops on a
// quarter of the CPUs during a random half of 20 runs. Each "run" stands for one
// of memscale: a second of memscale's pass on the first CPU. Prints how
// many of the runs with the neighbour the probes marked disturbed, and how
// many of the quiet ones; asserts nothing.
//   cmake --build build --target neighbour_bench && ./build/neighbour_bench
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "bench_context.h"
#include "core/memscale.h"
#include "judge/judge.h"
#include "machine/machine.h"
#include "measure/probe.h"

namespace {

constexpr int kRuns = 20;
// A run's length: memscale's runs take seconds; one is enough to stand
// for one here.
constexpr double kRunSeconds = 1.0;
// Each neighbour thread's array: far past any cache.
constexpr size_t kNeighbourBytes = size_t{256} << 20;
// The neighbour takes one CPU in this many: a co-tenant of a quarter of
// the host, a size that matters on any CPU count. One streaming thread on
// a machine of 15 or 200 CPUs moves too little to slow anything.
constexpr int kCpusPerNeighbour = 4;

void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) {
    fprintf(stderr, "neighbour_bench: cannot pin to CPU %d\n", cpu);
  }
}

}  // namespace

int main() {
  PrintBenchContext("neighbour_bench");
  const int cpus = static_cast<int>(std::thread::hardware_concurrency());
  if (cpus < 2) {
    printf("neighbour_bench: needs two CPUs, one for the runs and one for the neighbour\n");
    return 0;
  }
  PinTo(0);
  Probe probe;
  std::string error;
  const Machine machine = ReadThisMachine();
  if (!OpenProbe(ProbeBytes(machine), &probe, &error)) {
    fprintf(stderr, "neighbour_bench: %s\n", error.c_str());
    return 1;
  }
  const size_t count = kNeighbourBytes / sizeof(int32_t);
  const int neighbours = std::max(1, std::min(cpus - 1, cpus / kCpusPerNeighbour));
  std::vector<int32_t*> neighbour_arrays;
  for (int j = 0; j < neighbours; ++j) {
    neighbour_arrays.push_back(AllocArray(count));
    if (neighbour_arrays.back() == nullptr) return 1;
    PrepareArray(neighbour_arrays.back(), count);
  }
  int32_t* run_array = AllocArray(count);
  if (run_array == nullptr) return 1;
  PrepareArray(run_array, count);
  printf("neighbour: %d streaming thread%s on CPUs 1-%d of %d\n", neighbours,
         neighbours == 1 ? "" : "s", neighbours, cpus);

  // A random half of the runs get the neighbour.
  std::vector<bool> with(kRuns, false);
  for (int k = 0; k < kRuns / 2; ++k) with[k] = true;
  std::mt19937 rng(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::shuffle(with.begin(), with.end(), rng);

  std::vector<::Run> runs;
  for (int k = 0; k < kRuns; ++k) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> neighbour;
    for (int j = 0; with[k] && j < neighbours; ++j) {
      neighbour.emplace_back([&, j] {
        PinTo(1 + j);
        int32_t* array = neighbour_arrays[j];
        while (!stop.load(std::memory_order_relaxed)) {
          AddOnePass(array, count);
          EscapeAndClobber(array);
        }
      });
    }
    if (with[k]) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // under way
    ::Run run{};
    run.ms = {1};
    run.end = RunEnd::kInterrupted;
    run.probe_gbps = RunProbe(&probe);
    const auto began = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() <
           kRunSeconds) {
      AddOnePass(run_array, count);
      EscapeAndClobber(run_array);
    }
    stop = true;
    for (std::thread& t : neighbour) t.join();
    runs.push_back(run);
    printf("run %2d %-14s probe %6.2f GB/s\n", k + 1, with[k] ? "with neighbour" : "quiet",
           run.probe_gbps);
  }
  printf("probes (with neighbour marked *):");
  for (int k = 0; k < kRuns; ++k) printf(" %s%.2f", with[k] ? "*" : "", runs[k].probe_gbps);
  printf("\n");
  const DisturbedRuns d = FindDisturbed(runs);
  int marked_with = 0, marked_quiet = 0;
  for (size_t i : d.runs) (with[i] ? marked_with : marked_quiet)++;
  printf("at rest %.2f GB/s, spread %.2f, below %.2f counts\n", d.rest_gbps, d.spread_gbps,
         d.limit_gbps);
  printf("marked disturbed: %d of %d runs with the neighbour (goal >= 9), %d of %d quiet runs "
         "(goal <= 1)\n",
         marked_with, kRuns / 2, marked_quiet, kRuns - kRuns / 2);
  CloseProbe(&probe);
  for (int32_t* a : neighbour_arrays) FreeArray(a);
  FreeArray(run_array);
  return 0;
}
