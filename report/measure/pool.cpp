// The thread-count sweep's pool: each worker pinned to its CPU before it
// allocates, prepares and first-touches its private array, then one
// untimed pass. A point wakes the first t workers and releases them
// together for each timed repetition of AddOnePass, as the hierarchy sweep
// releases its own (release.cpp): no wait ever takes more than one handle,
// whatever the number of threads. On an order, each also makes an array as
// large advised for 2 MiB pages.
#include "measure/pool.h"

#include <algorithm>

#include "measure/release.h"
#include "measure/scaling.h"
#include "measure/system.h"

namespace {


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
Release g_pool_release;
static_assert(kScalingRepetitions <= kMostReleaseRepetitions, "a release holds every repetition");

int CurrentCpu() {
  PROCESSOR_NUMBER number;
  GetCurrentProcessorNumberEx(&number);
  return number.Group == 0xFFFF ? -1 : number.Group * kGroupProcessors + number.Number;
}

DWORD WINAPI PoolThread(LPVOID param) {
  PoolWorker* w = static_cast<PoolWorker*>(param);
  w->pinned = PinWorker(w->cpu);
  // Allocated and first touched once pinned: its pages lie on its node,
  // or on the node it is bound to.
  if (w->memory_node < 0) {
    w->array = MakeWarmArray(w->count);
  } else if (AllocOnNode(w->count * sizeof(int32_t), w->memory_node, &w->bound)) {
    w->array = static_cast<int32_t*>(w->bound.start);
    WarmArray(w->array, w->count);
  }
  ArriveReady(&g_pool_release);
  for (;;) {
    AwaitEvent(w->go);
    if (!ResetEvent(w->go)) WorkerFailed("ResetEvent");
    if (g_order.quit) break;
    // Made only when the page sizes are measured, after the sweep's
    // rounds: the sweep's budget is not spent on them. Pinned, as the first.
    if (g_order.make_huge && w->huge_array == nullptr &&
        AllocChaseMemory(w->count * sizeof(int32_t), &w->huge)) {
      w->huge_array = static_cast<int32_t*>(w->huge.start);
      WarmArray(w->huge_array, w->count);
    }
    const size_t count = std::min(g_order.count, w->count);
    const int passes = g_order.passes;
    const int repetitions = g_order.repetitions;
    int32_t* array = g_order.huge ? w->huge_array : w->array;
    ArriveReady(&g_pool_release);
    for (int r = 0; r < repetitions; ++r) {
      AwaitStart(&g_pool_release, r);
      if (r == 0) w->ran_on[0] = CurrentCpu();
      for (int pass = 0; pass < passes; ++pass) {
        AddOnePass(array, count);
        EscapeAndClobber(array);
      }
      if (r == repetitions - 1) w->ran_on[1] = CurrentCpu();
      ArriveDone(&g_pool_release, r);
    }
  }
  if (w->memory_node < 0) {
    FreeArray(w->array);
  } else if (!FreeOnNode(&w->bound)) {
    WorkerFailed("VirtualFree");
  }
  FreeChaseMemory(&w->huge);
  return 0;
}

// Wakes every worker of the pool with the order in g_order, and waits until
// each has said it is ready.
bool OrderAll(std::vector<PoolWorker>* pool, std::string* error) {
  if (!ArmRelease(&g_pool_release, static_cast<int>(pool->size()), error)) return false;
  for (PoolWorker& w : *pool) {
    if (!SetEvent(w.go)) {
      *error = "SetEvent failed";
      return false;
    }
  }
  return AwaitReady(&g_pool_release, error);
}

}  // namespace

size_t CountAt(int threads, long long thread_bytes, long long total_bytes) {
  const long long bytes = std::max(thread_bytes, (total_bytes + threads - 1) / threads);
  return static_cast<size_t>((bytes + kLineBytes - 1) / kLineBytes * kLineBytes / 4);
}

bool StartPool(const std::vector<int>& cpus, long long thread_bytes, long long total_bytes,
               std::vector<PoolWorker>* pool, std::string* error, int memory_node) {
  if (!MakeRelease(&g_pool_release, error)) return false;
  const int most = static_cast<int>(cpus.size());
  *pool = std::vector<PoolWorker>(most);
  if (!ArmRelease(&g_pool_release, most, error)) return false;
  for (int k = 0; k < most; ++k) {
    PoolWorker& w = (*pool)[k];
    w.cpu = cpus[k];
    w.count = CountAt(k + 1, thread_bytes, total_bytes);
    w.memory_node = memory_node;
    w.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (w.go == nullptr) {
      *error = "CreateEventA failed";
      return false;
    }
    w.thread = CreateThread(nullptr, 0, PoolThread, &w, 0, nullptr);
    if (w.thread == nullptr) {
      *error = "CreateThread failed";
      return false;
    }
  }
  return AwaitReady(&g_pool_release, error);
}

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

bool MeasurePoint(std::vector<PoolWorker>* pool, int threads, long long thread_bytes,
                  long long total_bytes, long long repetition_bytes, bool huge,
                  ScalingPoint* point, std::string* error) {
  const int repetitions = kScalingRepetitions;
  const size_t count = CountAt(threads, thread_bytes, total_bytes);
  const long long moved_per_pass = 2LL * static_cast<long long>(count) * 4;
  g_order.count = count;
  g_order.passes = static_cast<int>(
      std::max(1LL, (repetition_bytes + moved_per_pass - 1) / moved_per_pass));
  g_order.repetitions = repetitions;
  g_order.huge = huge;
  g_order.make_huge = false;
  g_order.quit = false;
  if (!ArmRelease(&g_pool_release, threads, error)) return false;
  for (int k = 0; k < threads; ++k) {
    if (!SetEvent((*pool)[k].go)) {
      *error = "SetEvent failed";
      return false;
    }
  }
  if (!AwaitReady(&g_pool_release, error)) return false;
  double fastest = 0, slowest = 0;
  for (int r = 0; r < repetitions; ++r) {
    double seconds = 0;
    if (!RunRepetition(&g_pool_release, r, &seconds, error)) return false;
    if (r == 0 || seconds < fastest) fastest = seconds;
    slowest = std::max(slowest, seconds);
  }
  const double moved = static_cast<double>(g_order.passes) * moved_per_pass * threads / kBytesPerGB;
  point->threads = threads;
  point->gbps = fastest > 0 ? moved / fastest : 0;
  // The spread within the round, beside the spread between rounds.
  point->slowest_gbps = slowest > 0 ? moved / slowest : 0;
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

bool MakeHugeArrays(std::vector<PoolWorker>* pool, std::string* error) {
  g_order = PointOrder();
  g_order.make_huge = true;
  g_order.repetitions = 0;
  return OrderAll(pool, error);
}

bool PoolClock(double* seconds, std::string* error) {
  if (!MakeRelease(&g_pool_release, error)) return false;
  return ReleaseClock(g_pool_release, seconds, error);
}
