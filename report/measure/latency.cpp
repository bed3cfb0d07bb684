// Latency as one thread's chase sees it. A chasing thread, pinned to the
// plan's CPU, makes and first writes each array itself, so that its pages
// lie on its node: at rest it chases each size of the plan alone; at the
// largest, it interleaves independent chains (the lines one core keeps in
// flight) and times memscale's pass alone (one thread's bandwidth). Then
// load threads on the other CPUs run memscale's pass in blocks with a pause
// between them, at each level of the plan, while the thread chases; the
// bytes they moved are counted over exactly the interval of the chase.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/memscale.h"
#include "measure/latency.h"
#include "measure/measure.h"
#include "measure/release.h"
#include "measure/scaling.h"
#include "measure/system.h"

namespace {

// The chase's fixed seed: the same cycle on every run.
constexpr uint64_t kChaseSeed = 20261215;
// Rounds under load where its answer is still open after those asked: up
// to three times as many in all, within the budget.
constexpr int kMostLoadedRounds = 3 * kLatencyRepetitions;
// A figure's range holds its median with at least this confidence: that
// of the least and the most of three, which is what rounds added narrow.
constexpr double kFigureCoverage = 0.75;
// A repetition chases at least this long: far above the counter's step,
// short enough for every size within the budget.
constexpr double kRepetitionSeconds = 0.005;
// Loads of the warm-up, which also estimates the time per load: enough to
// time, and never more than a short pass through a large array.
constexpr size_t kLeastLoads = 1 << 12;
constexpr size_t kMostWarmLoads = 1 << 16;
// Rounds of a repetition of the chains: at the memory level, a millisecond
// and more, far above the counter's step.
constexpr size_t kChainRounds = 8192;
// Under load, each chase lasts this long: the load threads' blocks counted
// over it are many, so one block more or less is below a per cent.
constexpr double kLoadedSeconds = 0.02;
// After the load's level changes, the chase waits this long, and at least
// two blocks with their pause, before it counts: every load thread has taken
// the new level.
constexpr double kSettleSeconds = 0.002;
// Settles at most to wait for every load thread to stop: 100 ms in all.
constexpr int kMostIdleWaits = 50;
// A load thread moves this much of its array between pauses.
constexpr long long kBlockBytes = 256LL << 10;
// The share of the budget the sizes at rest may take, and with the chains.
constexpr double kRestShare = 0.5;
constexpr double kChainsShare = 0.6;
// Passes of one thread's bandwidth: the fastest counts.
constexpr int kOneThreadPasses = 3;

// Where the chases end: read by no one, it keeps them from being dropped.
void* volatile g_sink = nullptr;

struct LoadWorker {
  int cpu = -1;
  int32_t* array = nullptr;
  size_t count = 0;
  bool pinned = false;
  HANDLE run = nullptr;   // set while the load runs; reset to idle
  HANDLE thread = nullptr;
  alignas(64) std::atomic<long long> moved{0};  // bytes read and written so far
};

// What the chasing thread sets for the load threads.
std::atomic<long long> g_pause_ticks{0};
std::atomic<bool> g_quit{false};
LARGE_INTEGER g_frequency = {};
Release g_load_release;

long long Ticks() {
  LARGE_INTEGER now;
  if (!QueryPerformanceCounter(&now)) WorkerFailed("QueryPerformanceCounter");
  return now.QuadPart;
}
double Seconds(long long ticks) { return static_cast<double>(ticks) / g_frequency.QuadPart; }

DWORD WINAPI LoadThread(LPVOID param) {
  LoadWorker* w = static_cast<LoadWorker*>(param);
  w->pinned = PinWorker(w->cpu);
  // Made and first touched once pinned, as the sweep's arrays are.
  w->array = MakeWarmArray(w->count);
  ArriveReady(&g_load_release);
  const size_t block = static_cast<size_t>(kBlockBytes / sizeof(int32_t));
  size_t at = 0;
  for (;;) {
    AwaitEvent(w->run);
    if (g_quit.load()) break;
    if (w->array == nullptr) continue;
    const size_t count = std::min(block, w->count - at);
    AddOnePass(w->array + at, count);
    EscapeAndClobber(w->array);
    at = at + count == w->count ? 0 : at + count;
    // Only this thread writes its count; the chase reads it.
    w->moved.store(w->moved.load(std::memory_order_relaxed) +
                       2 * static_cast<long long>(count * sizeof(int32_t)),
                   std::memory_order_relaxed);
    const long long pause = g_pause_ticks.load(std::memory_order_relaxed);
    if (pause > 0) {
      const long long until = Ticks() + pause;
      while (Ticks() < until) {
      }
    }
  }
  FreeArray(w->array);
  return 0;
}

// What the chasing thread is given and leaves.
struct Job {
  const LatencyPlan* plan = nullptr;
  const std::function<bool()>* stop = nullptr;
  const std::function<bool(const Latency&)>* open = nullptr;  // may be empty
  Latency* latency = nullptr;
  long long began = 0;  // ticks
  std::string error;
};

bool PastShare(const Job& job, double share) {
  return Seconds(Ticks() - job.began) > share * job.plan->budget_seconds;
}

// The chance that the k-th least and the k-th most of n draws hold their
// median: 1 - 2 P(Binomial(n, 1/2) < k).
double MedianCoverage(int n, int k) {
  double below = 0, term = std::ldexp(1.0, -n);  // C(n, 0) / 2^n
  for (int i = 0; i < k; ++i) {
    below += term;
    term = term * (n - i) / (i + 1);
  }
  return 1 - 2 * below;
}

// The median, and the order statistics that hold it with kFigureCoverage:
// of up to five the least and the most, of more the k-th from either end.
LatencyFigure FigureOf(std::vector<double> ns) {
  std::sort(ns.begin(), ns.end());
  const int n = static_cast<int>(ns.size());
  int k = 1;
  for (int j = 2; 2 * j <= n; ++j) {
    if (MedianCoverage(n, j) >= kFigureCoverage) k = j;
  }
  return {ns[n / 2], ns[k - 1], ns[n - k]};
}

// The time per load at start, chasing a cycle of lines.
LatencyFigure TimeChase(void* start, size_t lines) {
  const size_t warm = std::min(std::max(lines, kLeastLoads), kMostWarmLoads);
  void* end = nullptr;
  const std::vector<double> ns =
      TimeChaseLoads(start, warm, kLeastLoads, kRepetitionSeconds, kLatencyRepetitions,
                     [] { return Seconds(Ticks()); }, &end);
  g_sink = end;
  return FigureOf(ns);
}

// A chase array of bytes, laid by this thread; false when there is no
// memory. *lay_seconds: how long its first writes took.
bool MakeChase(long long bytes, ChaseMemory* memory, double* lay_seconds) {
  if (!AllocChaseMemory(static_cast<size_t>(bytes), memory)) return false;
  const long long began = Ticks();
  LayChase(memory->start, static_cast<size_t>(bytes) / kChaseLineBytes, kChaseSeed);
  *lay_seconds = Seconds(Ticks() - began);
  ChasePages(memory);
  return true;
}

// The chains at the memory level: each starts where the one before will
// have ended after every repetition, so that none loads lines another has
// just brought in, and the walk to the starts stays short on any size.
void TimeChains(Job* job, const ChaseMemory& memory) {
  Latency* latency = job->latency;
  const size_t lines = memory.bytes / kChaseLineBytes;
  for (int chains : job->plan->chains) {
    if ((*job->stop)() || PastShare(*job, kChainsShare)) {
      latency->left_out.push_back({LeftOutKind::kChainsFrom, chains, 0});
      return;
    }
    const size_t rounds =
        std::max<size_t>(1, std::min(kChainRounds, lines / (chains * kChainRepetitions)));
    void* at[kMostChains];
    void* p = memory.start;
    for (int k = 0; k < chains; ++k) {
      at[k] = p;
      p = Chase(p, rounds * kChainRepetitions);
    }
    // The fastest repetition: what the core can keep in flight shows in its
    // best round; a repetition the system paused only comes out slower.
    double fastest = 0;
    for (int r = 0; r < kChainRepetitions; ++r) {
      const long long t = Ticks();
      ChaseChains(at, chains, rounds);
      const double ns = Seconds(Ticks() - t) / rounds * kNsPerSecond;
      if (r == 0 || ns < fastest) fastest = ns;
    }
    g_sink = at[0];
    latency->chains.push_back({chains, fastest});
  }
}

// memscale's pass by this thread alone over bytes: the fastest pass.
void TimeOneThread(Job* job, long long bytes) {
  const size_t count = static_cast<size_t>(bytes / static_cast<long long>(sizeof(int32_t)));
  int32_t* array = AllocArray(count);
  if (array == nullptr) {
    job->latency->left_out.push_back({LeftOutKind::kOneThreadNoMemory, 0, 0});
    return;
  }
  PrepareArray(array, count);
  AddOnePass(array, count);
  EscapeAndClobber(array);
  double fastest = 0;
  for (int r = 0; r < kOneThreadPasses; ++r) {
    const long long t = Ticks();
    AddOnePass(array, count);
    EscapeAndClobber(array);
    const double s = Seconds(Ticks() - t);
    if (r == 0 || s < fastest) fastest = s;
  }
  FreeArray(array);
  if (fastest > 0) job->latency->one_thread_gbps = 2.0 * bytes / fastest / kBytesPerGB;
}

long long MovedSoFar(const std::vector<LoadWorker>& pool) {
  long long sum = 0;
  for (const LoadWorker& w : pool) sum += w.moved.load(std::memory_order_relaxed);
  return sum;
}

bool SetRun(std::vector<LoadWorker>* pool, bool run) {
  for (LoadWorker& w : *pool) {
    if (!(run ? SetEvent(w.run) : ResetEvent(w.run))) return false;
  }
  return true;
}

void Settle(double seconds) {
  const long long until = Ticks() + static_cast<long long>(seconds * g_frequency.QuadPart);
  while (Ticks() < until) {
  }
}

// The chase under the load's levels, in rounds that take the levels in
// turn, each level's figure the median of its rounds.
bool TimeLoaded(Job* job, const ChaseMemory& memory, double rest_ns) {
  const LatencyPlan& plan = *job->plan;
  Latency* latency = job->latency;
  std::vector<LoadWorker> pool(plan.load_cpus.size());
  if (!ArmRelease(&g_load_release, static_cast<int>(pool.size()), &job->error)) return false;
  g_quit = false;
  g_pause_ticks = 0;
  for (size_t k = 0; k < pool.size(); ++k) {
    pool[k].cpu = plan.load_cpus[k];
    // Together at least the memory level's size: the load's traffic goes to
    // memory, not to a cache that holds the chase's array.
    pool[k].count = static_cast<size_t>(
        std::max(kScalingThreadBytes, static_cast<long long>(memory.bytes) /
                                          static_cast<long long>(pool.size())) /
        static_cast<long long>(sizeof(int32_t)));
    pool[k].run = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (pool[k].run == nullptr) {
      job->error = "CreateEventA failed";
      return false;
    }
    pool[k].thread = CreateThread(nullptr, 0, LoadThread, &pool[k], 0, nullptr);
    if (pool[k].thread == nullptr) {
      // Those started wait for a run that never comes; they end with the process.
      job->error = "CreateThread failed";
      return false;
    }
  }
  if (!AwaitReady(&g_load_release, &job->error)) return false;
  bool arrays = true;
  for (const LoadWorker& w : pool) {
    arrays = arrays && w.array != nullptr;
    latency->pinned = latency->pinned && w.pinned;
  }
  // The time of one block at full load, for the pauses.
  double block_seconds = 0;
  if (arrays) {
    if (!SetRun(&pool, true)) {
      job->error = "SetEvent failed";
      return false;
    }
    Settle(kSettleSeconds);
    const long long m0 = MovedSoFar(pool), t0 = Ticks();
    Settle(kLoadedSeconds);
    const double rate = (MovedSoFar(pool) - m0) / Seconds(Ticks() - t0) / pool.size();
    block_seconds = rate > 0 ? 2.0 * kBlockBytes / rate : kSettleSeconds;
  }
  const size_t loads = std::max<size_t>(kLeastLoads, static_cast<size_t>(
                                                         kLoadedSeconds / (rest_ns / kNsPerSecond)));
  std::vector<std::vector<double>> ns(plan.throttles.size()), gbps(plan.throttles.size());
  void* p = memory.start;
  int rounds = 0;
  // The figures of the rounds so far, by level.
  const auto figures = [&](Latency* into) {
    into->loaded.clear();
    for (size_t level = 0; rounds > 0 && level < plan.throttles.size(); ++level) {
      LoadedLatency l;
      l.throttle = plan.throttles[level];
      l.load_threads = l.throttle >= 1 ? 0 : static_cast<int>(pool.size());
      l.latency = FigureOf(ns[level]);
      l.gbps = FigureOf(gbps[level]).ns;
      into->loaded.push_back(l);
    }
    into->loaded_rounds = rounds;
  };
  // Past the rounds asked, more while the answer is open.
  const auto open = [&] {
    Latency so_far = *latency;
    figures(&so_far);
    return (*job->open)(so_far);
  };
  RoundsController controller;
  controller.asked = kLatencyRepetitions;
  controller.most = kMostLoadedRounds;
  controller.deciding = *job->open != nullptr;
  controller.deadline = plan.budget_seconds;
  while (arrays) {
    const long long round_began = Ticks();
    if (!NextRound(&controller, Seconds(round_began - job->began), open)) {
      if (controller.short_of_asked) {
        latency->left_out.push_back(
            {LeftOutKind::kLoadedRounds, kLatencyRepetitions - controller.made, kLatencyRepetitions});
      }
      break;
    }
    if ((*job->stop)()) break;
    const int round = controller.made;
    // Each round takes the levels from another one on.
    for (size_t i = 0; i < plan.throttles.size(); ++i) {
      const size_t level = (i + round) % plan.throttles.size();
      const double share = plan.throttles[level];
      const bool idle = share >= 1;
      const double pause = idle ? 0 : block_seconds * share / (1 - share);
      g_pause_ticks = static_cast<long long>(pause * g_frequency.QuadPart);
      if (!SetRun(&pool, !idle)) {
        job->error = "SetEvent failed";
        return false;
      }
      Settle(std::max(kSettleSeconds, 2 * (block_seconds + pause)));
      // Idle: until no thread is still in its last block (one the system
      // paused mid-block finishes it late), as long as it takes within a bound.
      for (int wait = 0; idle && wait < kMostIdleWaits; ++wait) {
        const long long before = MovedSoFar(pool);
        Settle(kSettleSeconds);
        if (MovedSoFar(pool) == before) break;
      }
      const long long m0 = MovedSoFar(pool), t0 = Ticks();
      p = Chase(p, loads);
      const long long t1 = Ticks(), m1 = MovedSoFar(pool);
      ns[level].push_back(Seconds(t1 - t0) / loads * kNsPerSecond);
      gbps[level].push_back((m1 - m0) / Seconds(t1 - t0) / kBytesPerGB);
    }
    ++rounds;
    RoundMade(&controller, Seconds(round_began - job->began), Seconds(Ticks() - job->began));
  }
  if (controller.deciding) RoundsDone(&controller, open);
  latency->ended = controller.ended;
  latency->rounds_to_decide = controller.past_asked;
  g_sink = p;
  g_quit = true;
  bool ended = SetRun(&pool, true);
  for (LoadWorker& w : pool) {
    ended = ended && WaitForSingleObject(w.thread, INFINITE) == WAIT_OBJECT_0;
  }
  if (!ended) {
    job->error = "ending the load threads failed";
    return false;
  }
  if (!arrays) {
    latency->not_loaded = NotLoaded::kNoArray;
    return true;
  }
  figures(latency);
  return true;
}

DWORD WINAPI ChaseThread(LPVOID param) {
  Job* job = static_cast<Job*>(param);
  const LatencyPlan& plan = *job->plan;
  Latency* latency = job->latency;
  latency->pinned = PinWorker(plan.chase_cpu);
  ChaseMemory memory;
  // What the size before took, for what the next will: laying an array
  // costs in proportion to its bytes (its pages, its stores); the rest
  // (asking for it, the warm-up and the repetitions) about the same at
  // every size.
  double last_lay = 0, last_rest = 0;
  for (size_t i = 0; i < plan.sizes.size(); ++i) {
    const long long bytes = plan.sizes[i];
    const double next_seconds =
        i == 0 ? 0 : last_lay * static_cast<double>(bytes) / plan.sizes[i - 1] + last_rest;
    const long long size_began = Ticks();
    if (i > 0 && ((*job->stop)() ||
                  Seconds(size_began - job->began) + next_seconds >
                      kRestShare * plan.budget_seconds)) {
      latency->left_out.push_back({LeftOutKind::kSizesBudget, bytes, 0});
      break;
    }
    FreeChaseMemory(&memory);
    double lay = 0;
    if (!MakeChase(bytes, &memory, &lay)) {
      latency->left_out.push_back({LeftOutKind::kSizesNoMemory, bytes, 0});
      break;
    }
    latency->at_rest.push_back({bytes, TimeChase(memory.start, bytes / kChaseLineBytes)});
    last_lay = lay;
    last_rest = Seconds(Ticks() - size_began) - lay;
  }
  if (memory.start == nullptr) return 0;
  // The largest size chased is the memory level for what follows.
  latency->memory_bytes = static_cast<long long>(memory.bytes);
  latency->page_bytes = memory.page_bytes;
  latency->pages_why = memory.why;
  TimeChains(job, memory);
  const double rest_ns = latency->at_rest.back().latency.ns;
  if (!(*job->stop)()) TimeOneThread(job, latency->memory_bytes);
  if (plan.load_cpus.empty()) {
    latency->not_loaded = NotLoaded::kOneCpu;
  } else if ((*job->stop)()) {
    latency->left_out.push_back({LeftOutKind::kLoadedInterrupted, 0, 0});
  } else if (!TimeLoaded(job, memory, rest_ns)) {
    FreeChaseMemory(&memory);
    return 1;
  }
  FreeChaseMemory(&memory);
  return 0;
}

}  // namespace

bool MeasureLatency(const LatencyPlan& plan, const std::function<bool()>& stop,
                    Latency* latency, std::string* error,
                    const std::function<bool(const Latency&)>& open) {
  *latency = Latency();
  latency->budget_seconds = plan.budget_seconds;
  latency->chase_cpu = plan.chase_cpu;
  latency->load_cpus = plan.load_cpus;
  latency->basis = plan.basis;
  latency->basis_bytes = plan.basis_bytes;
  if (plan.sizes.empty()) return true;
  if (!QueryPerformanceFrequency(&g_frequency) || g_frequency.QuadPart <= 0) {
    *error = "QueryPerformanceFrequency failed";
    return false;
  }
  if (!MakeRelease(&g_load_release, error)) return false;
  Job job;
  job.plan = &plan;
  job.stop = &stop;
  job.open = &open;
  job.latency = latency;
  job.began = Ticks();
  HANDLE thread = CreateThread(nullptr, 0, ChaseThread, &job, 0, nullptr);
  if (thread == nullptr) {
    *error = "CreateThread failed";
    return false;
  }
  if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) {
    *error = "WaitForSingleObject failed";
    return false;
  }
  if (!job.error.empty()) {
    *error = job.error;
    return false;
  }
  latency->seconds = Seconds(Ticks() - job.began);
  return true;
}
