// The thread-count sweep: how aggregate bandwidth grows with the threads
// at the memory level, with memscale's own pass. For each placement one
// pool of threads is started, each pinned to its CPU before it allocates,
// prepares and first-touches its private array (so that its pages lie on
// its own NUMA node) and makes one untimed pass. A point of t threads then
// wakes the first t of the pool and releases them together for each timed
// repetition of AddOnePass, as the hierarchy sweep releases its own
// (release.cpp): no wait ever takes more than one handle, whatever the
// number of threads.
#include <algorithm>
#include <random>

#include "core/memscale.h"
#include "measure/measure.h"
#include "measure/system.h"
#include "measure/scaling.h"
#include "measure/release.h"

namespace {

constexpr double kBytesPerGB = 1e9;
// The shuffles' fixed seed: the same order of counts on every run.
constexpr unsigned kShuffleSeed = 20261214;
// Processors per group, as the layer and Windows count them.
constexpr int kGroupProcessors = static_cast<int>(sizeof(KAFFINITY) * 8);
// Each thread's array is a whole number of 64-byte lines.
constexpr long long kLineBytes = 64;

struct PoolWorker {
  int cpu = -1;        // where it is placed
  size_t count = 0;    // elements of its array: the most any point it joins uses
  int32_t* array = nullptr;
  bool pinned = false;
  HANDLE go = nullptr;  // set by the sweep when the worker has a point to join
  HANDLE thread = nullptr;
  int ran_on[2] = {-1, -1};  // the CPU at the start and at the end of its passes
};

// What the sweep gives the workers it wakes: written before their go
// events are set, read after.
struct PointOrder {
  size_t count = 0;  // elements each uses
  int passes = 0;    // per repetition
  bool quit = false;
};
PointOrder g_order;

// The release of a pool's workers, made once.
Release g_release;
static_assert(kScalingRepetitions <= kMostReleaseRepetitions, "a release holds every repetition");

int CurrentCpu() {
  PROCESSOR_NUMBER number;
  GetCurrentProcessorNumberEx(&number);
  return number.Group == 0xFFFF ? -1 : number.Group * kGroupProcessors + number.Number;
}

DWORD WINAPI PoolThread(LPVOID param) {
  PoolWorker* w = static_cast<PoolWorker*>(param);
  GROUP_AFFINITY affinity = {};
  affinity.Group = static_cast<WORD>(w->cpu / kGroupProcessors);
  affinity.Mask = static_cast<KAFFINITY>(1) << (w->cpu % kGroupProcessors);
  w->pinned = SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr) != FALSE;
  // Allocated and first touched once pinned: its pages lie on its node.
  w->array = AllocArray(w->count);
  if (w->array != nullptr) {
    PrepareArray(w->array, w->count);
    AddOnePass(w->array, w->count);
    EscapeAndClobber(w->array);
  }
  ArriveReady(&g_release);
  for (;;) {
    AwaitEvent(w->go);
    if (!ResetEvent(w->go)) WorkerFailed("ResetEvent");
    if (g_order.quit) break;
    const size_t count = std::min(g_order.count, w->count);
    const int passes = g_order.passes;
    ArriveReady(&g_release);
    for (int r = 0; r < kScalingRepetitions; ++r) {
      AwaitStart(&g_release, r);
      if (r == 0) w->ran_on[0] = CurrentCpu();
      for (int pass = 0; pass < passes; ++pass) {
        AddOnePass(w->array, count);
        EscapeAndClobber(w->array);
      }
      if (r == kScalingRepetitions - 1) w->ran_on[1] = CurrentCpu();
      ArriveDone(&g_release, r);
    }
  }
  FreeArray(w->array);
  return 0;
}

// The elements of each thread's array at t threads: at least thread_bytes,
// and together at least total_bytes; whole lines.
size_t CountAt(int threads, long long thread_bytes, long long total_bytes) {
  const long long bytes = std::max(thread_bytes, (total_bytes + threads - 1) / threads);
  return static_cast<size_t>((bytes + kLineBytes - 1) / kLineBytes * kLineBytes / 4);
}

// Ends the pool's workers and waits for each; false with *error on failure.
bool EndPool(std::vector<PoolWorker>* pool, std::string* error) {
  g_order.quit = true;
  bool ok = true;
  for (PoolWorker& w : *pool) {
    if (w.thread != nullptr && !SetEvent(w.go)) ok = false;
  }
  for (PoolWorker& w : *pool) {
    if (w.thread != nullptr && WaitForSingleObject(w.thread, INFINITE) != WAIT_OBJECT_0) ok = false;
  }
  if (!ok) *error = "ending the measuring threads failed";
  return ok;
}

// One point: the first threads of the pool, released together for each
// repetition; the fastest repetition's bandwidth.
bool MeasurePoint(std::vector<PoolWorker>* pool, int threads, long long thread_bytes,
                  long long total_bytes, ScalingPoint* point, std::string* error) {
  const size_t count = CountAt(threads, thread_bytes, total_bytes);
  const long long moved_per_pass = 2LL * static_cast<long long>(count) * 4;
  g_order.count = count;
  g_order.passes = static_cast<int>(
      std::max(1LL, (kScalingRepetitionBytes + moved_per_pass - 1) / moved_per_pass));
  g_order.quit = false;
  if (!ArmRelease(&g_release, threads, error)) return false;
  for (int k = 0; k < threads; ++k) {
    if (!SetEvent((*pool)[k].go)) {
      *error = "SetEvent failed";
      return false;
    }
  }
  if (!AwaitReady(&g_release, error)) return false;
  double fastest = 0;
  for (int r = 0; r < kScalingRepetitions; ++r) {
    double seconds = 0;
    if (!RunRepetition(&g_release, r, &seconds, error)) return false;
    if (r == 0 || seconds < fastest) fastest = seconds;
  }
  point->threads = threads;
  point->gbps = fastest > 0 ? static_cast<double>(g_order.passes) * moved_per_pass * threads /
                                  fastest / kBytesPerGB
                            : 0;
  point->cpus.clear();
  point->ran_on.clear();
  point->moved = false;
  for (int k = 0; k < threads; ++k) {
    const PoolWorker& w = (*pool)[k];
    point->cpus.push_back(w.cpu);
    for (int at : w.ran_on) {
      point->ran_on.push_back(at);
      point->moved = point->moved || (at >= 0 && at != w.cpu);
    }
  }
  return true;
}

}  // namespace

double ScalingBudgetSeconds(int usable_cpus) {
  // 10 s on two CPUs, 30 s on 192.
  constexpr double kLeast = 10, kMost = 30;
  constexpr int kSmall = 2, kLarge = 192;
  const double share = std::min(1.0, std::max(0.0, static_cast<double>(usable_cpus - kSmall) /
                                                       (kLarge - kSmall)));
  return kLeast + share * (kMost - kLeast);
}

bool MeasureScaling(const std::vector<PlacedOrder>& orders, const std::vector<int>& counts,
                    long long thread_bytes, long long total_bytes, double budget_seconds,
                    const std::function<bool()>& stop, Probe* probe, Scaling* scaling,
                    std::string* error) {
  *scaling = Scaling();
  scaling->counts = counts;
  scaling->rounds_asked = kScalingRounds;
  scaling->budget_seconds = budget_seconds;
  scaling->total_bytes = total_bytes;
  if (counts.empty() || orders.empty()) return true;
  if (!MakeRelease(&g_release, error)) return false;
  double began = 0;
  if (!ReleaseClock(g_release, &began, error)) return false;
  const double deadline = began + budget_seconds;
  // The rounds of every placement, each placement with its own pool.
  std::vector<int> complete(orders.size(), 0);
  for (size_t o = 0; o < orders.size(); ++o) {
    const PlacedOrder& order = orders[o];
    scaling->placements.push_back(order.placement);
    const int most = std::min(*std::max_element(counts.begin(), counts.end()),
                              static_cast<int>(order.cpus.size()));
    std::vector<PoolWorker> pool(most);
    if (!ArmRelease(&g_release, most, error)) return false;
    for (int k = 0; k < most; ++k) {
      pool[k].cpu = order.cpus[k];
      pool[k].count = CountAt(k + 1, thread_bytes, total_bytes);
      pool[k].go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      if (pool[k].go == nullptr) {
        *error = "CreateEventA failed";
        return false;
      }
      pool[k].thread = CreateThread(nullptr, 0, PoolThread, &pool[k], 0, nullptr);
      if (pool[k].thread == nullptr) {
        // The workers started wait for an order that never comes; they end
        // with the process.
        *error = "CreateThread failed";
        return false;
      }
    }
    if (!AwaitReady(&g_release, error)) return false;
    bool arrays = true, pages_told = true;
    PlacementPages pages{order.placement, {}};
    for (const PoolWorker& w : pool) {
      arrays = arrays && w.array != nullptr;
      scaling->pinned = scaling->pinned && w.pinned;
      // Where its pages lie, asked here while the workers wait: the
      // system's NUMA library is not safe to start from many threads.
      PageCount counted;
      if (w.array != nullptr && pages_told &&
          CountPagesOffNode(w.array, w.count * sizeof(int32_t), w.cpu, &counted)) {
        pages.pages.sampled += counted.sampled;
        pages.pages.elsewhere += counted.elsewhere;
      } else {
        pages_told = false;
      }
    }
    if (pages_told && !pool.empty()) scaling->pages.push_back(pages);
    if (!arrays) {
      EndPool(&pool, error);
      *error = "a measuring thread got no array";
      return false;
    }
    // Each placement may take its share of the budget and what the ones
    // before left of theirs.
    const double until = began + budget_seconds * (o + 1) / orders.size();
    std::mt19937 shuffle(kShuffleSeed);
    double round_cost = 0;
    for (int round = 0; round < kScalingRounds; ++round) {
      double round_began = 0;
      if (!ReleaseClock(g_release, &round_began, error)) return false;
      if (round > 0 && round_began + round_cost > std::min(until, deadline)) break;
      std::vector<int> shuffled;
      for (int t : counts) {
        if (t <= most) shuffled.push_back(t);
      }
      std::shuffle(shuffled.begin(), shuffled.end(), shuffle);
      // The probe while the pool waits: the memory as the round finds it.
      const double probe_gbps = probe != nullptr ? RunProbe(probe) : 0;
      // The first round is always made whole, whatever the pool's arrays
      // took to prepare: without it there is no curve.
      bool stopped = false;
      for (int t : shuffled) {
        if (stop()) {
          stopped = true;
          break;
        }
        ScalingPoint point;
        point.placement = order.placement;
        point.round = round;
        point.probe_gbps = probe_gbps;
        if (!MeasurePoint(&pool, t, thread_bytes, total_bytes, &point, error)) return false;
        scaling->points.push_back(point);
      }
      double round_ended = 0;
      if (!ReleaseClock(g_release, &round_ended, error)) return false;
      round_cost = round_ended - round_began;
      if (stopped) break;
      ++complete[o];
    }
    // The pool's events stay made until the program ends: the layer closes
    // no handles, and a sweep makes at most one pool per placement.
    if (!EndPool(&pool, error)) return false;
  }
  scaling->rounds = *std::min_element(complete.begin(), complete.end());
  double ended = 0;
  if (!ReleaseClock(g_release, &ended, error)) return false;
  scaling->seconds = ended - began;
  return true;
}
