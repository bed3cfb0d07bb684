// What memscale's timed interval costs, beside yardsticks, in one run:
//   - the shipped pass kernel (the version the selection binds on this
//     machine) on one 40 MiB array, in bytes per second (each pass reads and
//     writes every byte: 2 x 40 MiB a pass), beside every version this
//     processor has, a hand-written intrinsics loop for the widest vector
//     unit present, the plain loop as the compiler vectorizes it, and the
//     same loop scalar; and which version the selection binds over repeated
//     selections, to show that the choice is stable;
//   - the time from setting the start signal to the last of 8 waiting
//     threads running, for our event layer and for a bare mutex and
//     condition variable;
//   - the cost of releasing one prepared 40 MiB array.
// The closing lines give the ratios the project aims at.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <random>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

#include "bench_context.h"
#include "core/kernel_select.h"
#include "core/kernel_variants.h"
#include "core/memscale.h"
#include "reference_kernels.h"

namespace {

using Clock = std::chrono::steady_clock;

// Threads released together, as in memscale's largest trial.
constexpr int kWaiters = MAX_THREADS;
// Bytes a pass moves over one array: every element read and written.
constexpr double kBytesPerPass = 2.0 * ELEMENT_COUNT * sizeof(int32_t);

// A prepared array, as a worker has it when it reports ready.
int32_t* PreparedArray() {
  int32_t* a = AllocWorkArray();
  if (a == nullptr) {
    fprintf(stderr, "memscale_bench: no memory for a 40 MiB array\n");
    exit(EXIT_FAILURE);
  }
  for (int32_t i = 0; i < ELEMENT_COUNT; ++i) a[i] = i;
  return a;
}

void Passes(benchmark::State& state, void (*pass)(int32_t*, size_t)) {
  int32_t* a = PreparedArray();
  for (auto _ : state) {
    pass(a, ELEMENT_COUNT);
    EscapeAndClobber(a);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytesPerPass));
  FreeWorkArray(a);
}

// The bench's name of a version: "sse2", "avx2", "avx512".
const char* VersionSuffix(int version) {
  return version == PASS_AVX512 ? "avx512" : version == PASS_AVX2 ? "avx2" : "sse2";
}

bool Has(const char* feature) {
  __builtin_cpu_init();
  return std::string(feature) == "avx512f" ? __builtin_cpu_supports("avx512f")
                                           : __builtin_cpu_supports("avx2");
}

// ---- release latency ----

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Our events, used as memscale uses them. Rounds alternate between two sets
// of signals so that one set can be cleared while the next round runs.
void ReleaseWithEvents(benchmark::State& state) {
  HANDLE start[2], ready[2][kWaiters];
  for (int p = 0; p < 2; ++p) {
    start[p] = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (HANDLE& r : ready[p]) r = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  Clock::time_point woke[kWaiters];
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0;; ++round) {
        const int p = round % 2;
        WaitForSingleObject(start[p], INFINITE);
        woke[i] = Clock::now();
        SetEvent(ready[p][i]);
        if (stop.load()) return;
      }
    });
  }
  int round = 0;
  for (auto _ : state) {
    const int p = round++ % 2;
    const Clock::time_point set = Clock::now();
    SetEvent(start[p]);
    WaitForMultipleObjects(kWaiters, ready[p], TRUE, INFINITE);
    state.SetIterationTime(Seconds(set, *std::max_element(woke, woke + kWaiters)));
    ResetEvent(start[p]);
    for (HANDLE r : ready[p]) ResetEvent(r);
  }
  stop = true;
  const int p = round % 2;
  SetEvent(start[p]);
  for (std::thread& t : threads) t.join();
}

// The same rhythm on a bare mutex and condition variable.
void ReleaseWithConditionVariable(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable start_cv, done_cv;
  long generation = 0;
  int done = 0;
  bool stop = false;
  Clock::time_point woke[kWaiters];
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&, i] {
      long seen = 0;
      for (;;) {
        std::unique_lock<std::mutex> hold(lock);
        start_cv.wait(hold, [&] { return generation != seen; });
        seen = generation;
        woke[i] = Clock::now();
        if (++done == kWaiters) done_cv.notify_one();
        if (stop) return;
      }
    });
  }
  for (auto _ : state) {
    const Clock::time_point set = Clock::now();
    {
      std::lock_guard<std::mutex> hold(lock);
      ++generation;
      start_cv.notify_all();
    }
    std::unique_lock<std::mutex> hold(lock);
    done_cv.wait(hold, [&] { return done == kWaiters; });
    done = 0;
    state.SetIterationTime(Seconds(set, *std::max_element(woke, woke + kWaiters)));
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
    ++generation;
    start_cv.notify_all();
  }
  for (std::thread& t : threads) t.join();
}

// ---- release of an array ----

void ReleaseArray(benchmark::State& state) {
  for (auto _ : state) {
    int32_t* a = PreparedArray();
    EscapeAndClobber(a);
    const Clock::time_point before = Clock::now();
    FreeWorkArray(a);
    state.SetIterationTime(Seconds(before, Clock::now()));
  }
}

// Keeps the median of each benchmark's repetitions for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      const std::string name = run.run_name.function_name;
      auto bytes = run.counters.find("bytes_per_second");
      bytes_per_second[name] = bytes == run.counters.end() ? 0 : double(bytes->second);
      seconds[name] = run.GetAdjustedRealTime();  // in the run's time unit
    }
  }
  std::map<std::string, double> bytes_per_second;
  std::map<std::string, double> seconds;
};

// Repetitions of each measurement; the ratios use their medians.
constexpr int kRepetitions = 9;
// Selections made in a row to show how stable the choice is, as that many
// runs of memscale would make them.
constexpr int kSelections = 10;
// The closing ratio's own measurement: rounds in which every kernel runs a
// few passes in turn, in an order shuffled each round, so that the slow and
// fast spells of a shared machine (they last seconds, and move the figures
// by a third here) fall on all kernels alike.
constexpr int kRatioRounds = 21;
constexpr int kRatioPasses = 5;
constexpr unsigned kRatioSeed = 1;  // the same orders in every run

struct Kernel {
  std::string name;
  void (*pass)(int32_t*, size_t);
};

// Median bytes per second of each kernel over the interleaved rounds.
std::vector<double> InterleavedRates(const std::vector<Kernel>& kernels) {
  int32_t* a = PreparedArray();
  std::vector<std::vector<double>> samples(kernels.size());
  std::vector<size_t> order(kernels.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::mt19937 shuffle(kRatioSeed);
  for (int round = 0; round < kRatioRounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (size_t which : order) {
      const Clock::time_point before = Clock::now();
      for (int pass = 0; pass < kRatioPasses; ++pass) {
        kernels[which].pass(a, ELEMENT_COUNT);
        EscapeAndClobber(a);
      }
      samples[which].push_back(kRatioPasses * kBytesPerPass / Seconds(before, Clock::now()));
    }
  }
  FreeWorkArray(a);
  std::vector<double> rates;
  for (std::vector<double>& s : samples) {
    std::sort(s.begin(), s.end());
    rates.push_back(s[s.size() / 2]);
  }
  return rates;
}
// Arrays released per repetition of the release measurement.
constexpr int kReleaseIterations = 20;

}  // namespace

int main(int argc, char** argv) {
  PrintBenchContext("memscale_bench");
  // Repetitions of different benchmarks are interleaved in random order, so
  // a slow spell of this shared machine does not fall on one of them alone.
  // A flag given on the command line comes later and wins.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int args_count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&args_count, args.data());

  // The selection, as memscale makes it before its first trial, several
  // times over: which version each binds. The last one stays bound for
  // "kernel/shipped".
  int chosen_count[PASS_VERSIONS] = {};
  double rates[PASS_VERSIONS] = {};
  int bound = -1;
  std::vector<double> selection_seconds;
  for (int k = 0; k < kSelections; ++k) {
    const Clock::time_point before = Clock::now();
    bound = SelectPassVersion(rates);
    selection_seconds.push_back(Seconds(before, Clock::now()));
    if (bound < 0) {
      fprintf(stderr, "memscale_bench: QueryPerformanceCounter failed\n");
      return 1;
    }
    ++chosen_count[bound];
  }

  auto repeat = [](benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
  };
  repeat(benchmark::RegisterBenchmark("kernel/shipped", Passes, AddOnePass)
             ->Unit(benchmark::kMillisecond));
  // Every version this processor has, by name.
  struct {
    int version;
    const char* name;
    void (*pass)(int32_t*, size_t);
  } const versions[] = {{PASS_SSE2, "kernel/version_sse2", AddOnePassSse2},
                        {PASS_AVX2, "kernel/version_avx2", AddOnePassAvx2},
                        {PASS_AVX512, "kernel/version_avx512", AddOnePassAvx512}};
  for (const auto& v : versions) {
    if (PassVersionAvailable(v.version)) {
      repeat(benchmark::RegisterBenchmark(v.name, Passes, v.pass)->Unit(benchmark::kMillisecond));
    }
  }
  if (Has("avx512f")) {
    repeat(benchmark::RegisterBenchmark("kernel/reference_avx512", Passes, ReferenceAvx512)
               ->Unit(benchmark::kMillisecond));
  } else if (Has("avx2")) {
    repeat(benchmark::RegisterBenchmark("kernel/reference_avx2", Passes, ReferenceAvx2)
               ->Unit(benchmark::kMillisecond));
  }
  repeat(benchmark::RegisterBenchmark("kernel/plain_loop", Passes, PlainLoop)
             ->Unit(benchmark::kMillisecond));
  repeat(benchmark::RegisterBenchmark("kernel/scalar_loop", Passes, ScalarLoop)
             ->Unit(benchmark::kMillisecond));
  repeat(benchmark::RegisterBenchmark("release_latency/events", ReleaseWithEvents)
             ->UseManualTime()->Unit(benchmark::kMicrosecond));
  repeat(benchmark::RegisterBenchmark("release_latency/condition_variable",
                                      ReleaseWithConditionVariable)
             ->UseManualTime()->Unit(benchmark::kMicrosecond));
  // Preparing each array takes far longer than releasing it: a fixed count
  // keeps the run short.
  repeat(benchmark::RegisterBenchmark("free_40MiB_array", ReleaseArray)
             ->UseManualTime()->Iterations(kReleaseIterations)->Unit(benchmark::kMicrosecond));

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Shipped against every version and yardstick, interleaved.
  std::vector<Kernel> kernels = {{"shipped", AddOnePass}};
  for (const auto& v : versions) {
    if (PassVersionAvailable(v.version)) kernels.push_back({v.name + 7, v.pass});
  }
  if (Has("avx512f")) kernels.push_back({"reference_avx512", ReferenceAvx512});
  if (!Has("avx512f") && Has("avx2")) kernels.push_back({"reference_avx2", ReferenceAvx2});
  kernels.push_back({"plain_loop", PlainLoop});
  kernels.push_back({"scalar_loop", ScalarLoop});
  const std::vector<double> interleaved = InterleavedRates(kernels);
  size_t best = 1;
  for (size_t k = 1; k < kernels.size(); ++k) {
    if (interleaved[k] > interleaved[best]) best = k;
  }
  printf("\n");
  std::string chosen, measured;
  for (int v = 0; v < PASS_VERSIONS; ++v) {
    char part[64];
    if (chosen_count[v] > 0) {
      snprintf(part, sizeof part, "%s%s %d of %d", chosen.empty() ? "" : ", ", PassVersionName(v),
               chosen_count[v], kSelections);
      chosen += part;
    }
    if (rates[v] > 0) {
      snprintf(part, sizeof part, "%s%s %.1f", measured.empty() ? "" : ", ", PassVersionName(v),
               rates[v] / 1e9);
      measured += part;
    }
  }
  std::sort(selection_seconds.begin(), selection_seconds.end());
  printf("selection, %d times as memscale makes it: %s (the last measured %s GB/s; %s bound); "
         "each took %.0f ms (median; goal <= 300 ms)\n",
         kSelections, chosen.c_str(), measured.c_str(), PassVersionName(bound),
         selection_seconds[selection_seconds.size() / 2] * 1e3);
  std::string all;
  for (size_t k = 0; k < kernels.size(); ++k) {
    char part[64];
    snprintf(part, sizeof part, "%s%s %.1f", k == 0 ? "" : ", ", kernels[k].name.c_str(),
             interleaved[k] / 1e9);
    all += part;
  }
  printf("kernels interleaved (%d rounds of %d passes, medians): %s GB/s\n", kRatioRounds,
         kRatioPasses, all.c_str());
  printf("kernel: shipped (%s) %.1f GB/s, best of every version and yardstick %s %.1f GB/s: "
         "%.1f%% (goal >= 95%%)\n",
         PassVersionName(bound), interleaved[0] / 1e9, kernels[best].name.c_str(),
         interleaved[best] / 1e9, 100.0 * interleaved[0] / interleaved[best]);
  // The shipped kernel is one of the versions: the two figures of the same
  // code show how far this machine's noise alone moves the ratio.
  for (size_t k = 1; k < kernels.size(); ++k) {
    if (kernels[k].name == std::string("version_") + VersionSuffix(bound)) {
      printf("noise: shipped against the same code called as %s: %.1f%%\n", kernels[k].name.c_str(),
             100.0 * interleaved[0] / interleaved[k]);
    }
  }
  const auto& s = reporter.seconds;
  const auto events = s.find("release_latency/events");
  const auto cv = s.find("release_latency/condition_variable");
  if (events != s.end() && cv != s.end() && cv->second > 0) {
    printf("release of 8 waiters: events %.1f us, condition variable %.1f us: %.2fx "
           "(goal <= 1.5x)\n",
           events->second, cv->second, events->second / cv->second);
  }
  const auto freed = s.find("free_40MiB_array");
  if (freed != s.end()) printf("release of one 40 MiB array: %.1f us\n", freed->second);
  return 0;
}
