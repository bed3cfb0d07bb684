// What memscale-report's comparison costs as sets grow: Compare over two
// sets of n runs each (the Mann-Whitney U test at every worker count), for
// n up to 100,000, beside the count over all pairs that U once came from.
// The closing lines give the time for 100,000 runs a set and how the cost
// grows from 10,000 to 100,000 (10x for n log n would be about 12x; the
// count over all pairs grows 100x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "bench_context.h"
#include "compare/compare.h"
#include "core/memscale.h"
#include "judge/judge.h"
#include "saved/saved.h"

namespace {

using Clock = std::chrono::steady_clock;

// The largest sets the comparison must take in well under a second.
constexpr int kLargestSet = 100000;

// n complete runs with times around base ms, the same every time.
std::vector<Run> Runs(int n, Millis base, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<Millis> spread(0, base / 5);
  std::vector<Run> runs;
  for (int i = 0; i < n; ++i) {
    Run run{"bench", 1, {}, RunEnd::kComplete, 0, {}, Failure::kNone, ""};
    for (int t = 1; t <= MAX_THREADS; ++t) run.ms.push_back(base * t + spread(random));
    runs.push_back(run);
  }
  return runs;
}

std::vector<Set> Sets(int n) {
  return {{"a", Runs(n, 100, 1), Machine{}, {}}, {"b", Runs(n, 110, 2), Machine{}, {}}};
}

void BM_Compare(benchmark::State& state) {
  const std::vector<Set> sets = Sets(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Comparison c = JudgeComparison(sets);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Compare)->Arg(1000)->Arg(10000)->Arg(kLargestSet)->Unit(benchmark::kMillisecond);

// U by counting every pair, as a yardstick of the quadratic cost.
double PairwiseU(const std::vector<Millis>& a, const std::vector<Millis>& b) {
  double u = 0;
  for (Millis x : a) {
    for (Millis y : b) u += x > y ? 1 : x == y ? 0.5 : 0;
  }
  return u;
}

std::vector<Millis> Times(int n, Millis base, unsigned seed) {
  std::vector<Millis> times;
  for (const Run& run : Runs(n, base, seed)) times.push_back(run.ms[0]);
  return times;
}

void BM_UFromRanks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Millis> a = Times(n, 100, 1), b = Times(n, 110, 2);
  for (auto _ : state) benchmark::DoNotOptimize(MannWhitney(a, b));
}
BENCHMARK(BM_UFromRanks)->Arg(10000)->Arg(kLargestSet)->Unit(benchmark::kMillisecond);

void BM_UFromEveryPair(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Millis> a = Times(n, 100, 1), b = Times(n, 110, 2);
  for (auto _ : state) benchmark::DoNotOptimize(PairwiseU(a, b));
}
BENCHMARK(BM_UFromEveryPair)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Median seconds of Compare over sets of n runs, from a few repetitions.
double CompareSeconds(int n) {
  const std::vector<Set> sets = Sets(n);
  std::vector<double> seconds;
  for (int k = 0; k < 5; ++k) {
    const Clock::time_point start = Clock::now();
    Comparison c = JudgeComparison(sets);
    benchmark::DoNotOptimize(c);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

// ---- memscale-report itself on saved results of growing size ----

// What saved results normally hold: a few runs, one sweep's curve, the
// NUMA nodes of a two-socket server.
constexpr int kNormalRuns = 10;
constexpr int kNormalPoints = 24;
constexpr int kNormalNodes = 2;

// Saved results of runs complete runs, a curve of points points and nodes
// NUMA nodes, as memscale-report writes them, in a file of its own.
std::string SavedFile(int runs, int points, int nodes) {
  Machine machine;
  machine.cpus = 2 * nodes;
  machine.cpu_model = "bench";
  for (int k = 0; k < nodes; ++k) {
    machine.numa_nodes.push_back({k, std::to_string(2 * k) + "-" + std::to_string(2 * k + 1),
                                  64LL << 30});
  }
  Measured measured;
  for (int k = 0; k < points; ++k) {
    // Rising slowly, the worst case of the levels' search.
    measured.hierarchy.points.push_back({1, (k + 1) * (1LL << 20), 30 + 0.01 * k, false});
  }
  measured.hierarchy.cpus = machine.cpus;
  char name[] = "/tmp/report-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "";
  close(fd);
  // Written by a child of its own, so that this process never grows by
  // it: a program started later counts this one's peak as its own.
  const pid_t writer = fork();
  if (writer == 0) {
    const std::vector<Run> made = Runs(runs, 100, 3);
    std::ofstream out(name);
    WriteJson(out, made, JudgeRuns(machine, measured, made), {}, machine, measured, "bench");
    out.close();
    _exit(out ? 0 : 1);
  }
  int status = 0;
  if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0) return "";
  return name;
}

struct Peak {
  double seconds;
  double megabytes;  // peak resident memory
};

// memscale-report with args, its output thrown away: how long it took and
// the most memory it held.
Peak RunReport(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(REPORT_BIN)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const Clock::time_point start = Clock::now();
  if (posix_spawn(&pid, REPORT_BIN, &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return {-1, -1};
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return {-1, -1};
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          usage.ru_maxrss / 1024.0};
}

// Time and peak memory of a report against the size of each part of its
// input at 1, 10, 100 and 1000 times the normal size (the curve only as
// far as the reader takes one), and the growth of time from 100 to 1000.
void GrowthTable() {
  const double base = RunReport({"--version"}).megabytes;
  printf("\nmemscale-report on saved results (table): time and peak memory above the "
         "program's own %.1f MB\n", base);
  printf("%-12s %8s %9s %9s %12s %14s\n", "part", "x normal", "count", "file MB", "seconds",
         "memory MB");
  struct Part {
    const char* name;
    int normal;
    int most;  // the most the reader takes
  };
  const Part parts[] = {{"runs", kNormalRuns, 1000000}, {"curve points", kNormalPoints, 1000},
                        {"NUMA nodes", kNormalNodes, 1024}};
  for (const Part& part : parts) {
    double seconds[4] = {};
    int i = 0;
    for (int times : {1, 10, 100, 1000}) {
      const int count = std::min(part.normal * times, part.most);
      const bool runs = part.name[0] == 'r', points = part.name[0] == 'c';
      const std::string file = SavedFile(runs ? count : kNormalRuns,
                                         points ? count : kNormalPoints,
                                         !runs && !points ? count : kNormalNodes);
      std::ifstream in(file, std::ios::ate | std::ios::binary);
      const double file_mb = static_cast<double>(in.tellg()) / 1e6;
      const Peak p = RunReport({file});
      unlink(file.c_str());
      seconds[i++] = p.seconds;
      printf("%-12s %8d %9d %9.2f %12.3f %14.1f\n", part.name, times, count, file_mb, p.seconds,
             p.megabytes - base);
    }
    printf("%-12s from 100 x to 1000 x the time grows %.1f x (linear: 10 x)\n", part.name,
           seconds[3] / seconds[2]);
  }
}

// The levels of a curve of n slowly rising points, in the program itself:
// the fastest of a few.
double LevelsSeconds(int n) {
  Hierarchy h;
  for (int k = 0; k < n; ++k) {
    h.points.push_back({1, (k + 1) * (1LL << 20), 30 + 0.01 * k, false});
  }
  h.cpus = 2;
  double fastest = 1e9;
  for (int k = 0; k < 5; ++k) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(AllLevels(h));
    fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  PrintBenchContext("report_bench");
  // First, while this process is small: a program it starts counts its
  // peak memory as that program's own.
  GrowthTable();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double small = CompareSeconds(kLargestSet / 10), large = CompareSeconds(kLargestSet);
  printf("\ncomparison of two sets of %d runs each: %.0f ms (goal: well under 1 s)\n",
         kLargestSet, large * 1e3);
  printf(
      "from %d to %d runs a set the time grows %.1f x (n log n: about 12 x; every pair: 100 x)\n",
      kLargestSet / 10, kLargestSet, large / small);
  const double levels_small = LevelsSeconds(24000), levels_large = LevelsSeconds(240000);
  printf("levels of a curve of 240,000 points: %.3f s; from 24,000 the time grows %.1f x "
         "(n log n: about 12 x)\n",
         levels_large, levels_large / levels_small);
  return 0;
}
