// The thread-count sweep: how aggregate bandwidth grows with the threads
// at the memory level, with memscale's own pass. For each placement one
// pool of threads is started, each pinned to its CPU before it allocates,
// prepares and first-touches its private array (so that its pages lie on
// its own NUMA node) and makes one untimed pass. A point of t threads then
// wakes the first t of the pool and releases them together for each timed
// repetition of AddOnePass, as the hierarchy sweep releases its own
// (release.cpp): no wait ever takes more than one handle, whatever the
// number of threads. Where asked, the first placement's pool also holds
// arrays advised for 2 MiB pages, and after its rounds measures the memory
// level on both page sizes in interleaved rounds.
#include <algorithm>
#include <random>

#include "core/memscale.h"
#include "measure/measure.h"
#include "measure/system.h"
#include "measure/scaling.h"
#include "measure/latency.h"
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
  ChaseMemory huge;            // where asked: an array as large, advised for 2 MiB pages
  int32_t* huge_array = nullptr;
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
  int repetitions = kScalingRepetitions;
  bool huge = false; // on the arrays advised for 2 MiB pages
  bool make_huge = false;  // first make them, where not made yet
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
    // Made only when the page sizes are measured, after the sweep's
    // rounds: the sweep's budget is not spent on them. Pinned, as the first.
    if (g_order.make_huge && w->huge_array == nullptr &&
        AllocChaseMemory(w->count * sizeof(int32_t), &w->huge)) {
      w->huge_array = static_cast<int32_t*>(w->huge.start);
      PrepareArray(w->huge_array, w->count);
      AddOnePass(w->huge_array, w->count);
      EscapeAndClobber(w->huge_array);
    }
    const size_t count = std::min(g_order.count, w->count);
    const int passes = g_order.passes;
    const int repetitions = g_order.repetitions;
    int32_t* array = g_order.huge ? w->huge_array : w->array;
    ArriveReady(&g_release);
    for (int r = 0; r < repetitions; ++r) {
      AwaitStart(&g_release, r);
      if (r == 0) w->ran_on[0] = CurrentCpu();
      for (int pass = 0; pass < passes; ++pass) {
        AddOnePass(array, count);
        EscapeAndClobber(array);
      }
      if (r == repetitions - 1) w->ran_on[1] = CurrentCpu();
      ArriveDone(&g_release, r);
    }
  }
  FreeArray(w->array);
  FreeChaseMemory(&w->huge);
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
// of repetitions, on memscale's arrays or the huge-page ones; the fastest
// repetition's bandwidth.
bool MeasurePoint(std::vector<PoolWorker>* pool, int threads, long long thread_bytes,
                  long long total_bytes, int repetitions, bool huge, ScalingPoint* point,
                  std::string* error) {
  const size_t count = CountAt(threads, thread_bytes, total_bytes);
  const long long moved_per_pass = 2LL * static_cast<long long>(count) * 4;
  g_order.count = count;
  g_order.passes = static_cast<int>(
      std::max(1LL, (kScalingRepetitionBytes + moved_per_pass - 1) / moved_per_pass));
  g_order.repetitions = repetitions;
  g_order.huge = huge;
  g_order.make_huge = false;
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
  for (int r = 0; r < repetitions; ++r) {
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

// What the system granted the first threads' arrays (memscale's, or the
// huge-page ones) in 2 MiB pages, summed from told (two per worker, as
// HugeBytesAt gave them); -1 where it does not tell. Where nothing is told
// (Windows), the huge-page arrays got what their allocation said.
long long GrantedOf(const std::vector<PoolWorker>& pool, const std::vector<long long>& told,
                    int threads, bool huge) {
  long long granted = 0;
  for (int k = 0; k < threads; ++k) {
    const PoolWorker& w = pool[k];
    long long one = told[2 * k + (huge ? 1 : 0)];
    if (one < 0 && huge && w.huge.page_bytes > 0) {
      one = w.huge.page_bytes >= kHugePageBytes ? static_cast<long long>(w.huge.bytes) : 0;
    }
    if (one < 0) return -1;
    granted += one;
  }
  return granted;
}

// The memory level on memscale's arrays and on the huge-page ones, at one
// thread and at the whole pool, in kPageSizeRounds rounds that take the two
// page sizes in turn, which goes first alternating. One repetition each:
// the rounds, not the repetitions, give the spread. stop ends it early.
bool MeasurePageSizes(std::vector<PoolWorker>* pool, long long thread_bytes,
                      long long total_bytes, const std::function<bool()>& stop,
                      PageSizes* sizes, std::string* error) {
  std::vector<PoolWorker>& workers = *pool;
  const long long system_page = sizes->system_page_bytes;
  *sizes = PageSizes();
  sizes->system_page_bytes = system_page;
  if (stop()) return true;
  double began = 0, ended = 0;
  if (!ReleaseClock(g_release, &began, error)) return false;
  // Every worker makes its huge-page array, and no repetition follows.
  const int most = static_cast<int>(workers.size());
  g_order = PointOrder();
  g_order.make_huge = true;
  g_order.repetitions = 0;
  if (!ArmRelease(&g_release, most, error)) return false;
  for (PoolWorker& w : workers) {
    if (!SetEvent(w.go)) {
      *error = "SetEvent failed";
      return false;
    }
  }
  if (!AwaitReady(&g_release, error)) return false;
  for (const PoolWorker& w : workers) {
    if (w.huge_array == nullptr) {
      sizes->why_not_huge = "no memory for the arrays advised for 2 MiB pages";
      return true;
    }
  }
  // What the system granted, asked once while the workers wait.
  std::vector<const void*> starts;
  for (const PoolWorker& w : workers) {
    starts.push_back(w.array);
    starts.push_back(w.huge.start);
  }
  const std::vector<long long> told = HugeBytesAt(starts);
  ChasePages(&workers[0].huge);
  if (workers[0].huge.page_bytes < kHugePageBytes) sizes->why_not_huge = workers[0].huge.why;
  std::vector<int> counts = {1};
  if (most > 1) counts.push_back(most);
  for (int round = 0; round < kPageSizeRounds; ++round) {
    for (int t : counts) {
      for (int turn = 0; turn < 2; ++turn) {
        if (stop()) return true;
        const bool huge = (turn == 0) == (round % 2 == 1);
        ScalingPoint measured;
        if (!MeasurePoint(pool, t, thread_bytes, total_bytes, 1, huge, &measured, error)) {
          return false;
        }
        PageSizePoint point;
        point.page_bytes = huge ? kHugePageBytes : system_page;
        point.threads = t;
        point.round = round;
        point.gbps = measured.gbps;
        // The threads' arrays whole: what the system granted is told of them.
        for (int k = 0; k < t; ++k) {
          point.bytes += static_cast<long long>(workers[k].count * sizeof(int32_t));
        }
        point.granted_bytes = GrantedOf(workers, told, t, huge);
        sizes->points.push_back(point);
      }
    }
  }
  if (!ReleaseClock(g_release, &ended, error)) return false;
  sizes->seconds = ended - began;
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
                    std::string* error, PageSizes* page_sizes) {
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
        if (!MeasurePoint(&pool, t, thread_bytes, total_bytes, kScalingRepetitions, false, &point,
                          error)) {
          return false;
        }
        scaling->points.push_back(point);
      }
      double round_ended = 0;
      if (!ReleaseClock(g_release, &round_ended, error)) return false;
      round_cost = round_ended - round_began;
      if (stopped) break;
      ++complete[o];
    }
    // The first placement's pool, the sweep's spread, measures the page sizes.
    if (page_sizes != nullptr && o == 0 &&
        !MeasurePageSizes(&pool, thread_bytes, total_bytes, stop, page_sizes, error)) {
      return false;
    }
    // The pool's events stay made until the program ends: the layer closes
    // no handles, and a sweep makes at most one pool per placement.
    if (!EndPool(&pool, error)) return false;
  }
  scaling->rounds = *std::min_element(complete.begin(), complete.end());
  double ended = 0;
  if (!ReleaseClock(g_release, &ended, error)) return false;
  // The sweep's own time: the page sizes tell theirs.
  scaling->seconds = ended - began - (page_sizes != nullptr ? page_sizes->seconds : 0);
  return true;
}
