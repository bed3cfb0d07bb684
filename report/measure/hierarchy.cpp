// The curve over working sets that measures this machine's hierarchy with memscale's own
// work: each thread allocates and prepares a private array as memscale's
// workers do, makes one untimed pass, and then all are released together
// for each timed repetition of AddOnePass, the pass memscale times.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/memscale.h"
#include "measure/measure.h"
#include "measure/system.h"
#include "measure/release.h"

namespace {

// The first working set: within the L2 of the processors of the last
// decade, so that the curve starts at a cache level.
constexpr long long kFirstBytes = 1LL << 20;
// Each size is about sqrt(2) times the one before: two points per doubling.
constexpr double kStep = 1.4142135623730951;
// A repetition makes enough passes to move at least this much: long enough
// for the counter and for the release of the threads to vanish in it.
constexpr long long kBytesPerRepetition = 256LL << 20;
// Where the system tells no spare memory, the sweep stays within this.
constexpr long long kUnknownSpareBytes = 1LL << 30;
// The largest working set the sweep ever tries, whatever the memory: 4 x
// past the largest last-level caches there are. (A 32-bit process stops
// earlier, where its address space gives no more.)
constexpr long long kLargestBytes = 4LL << 30;

// What a sweep worker is given and tells.
struct Worker {
  size_t count;       // elements of its array
  int passes;         // passes per repetition
  bool failed;        // it got no array
};

// The release of the sweep's workers, made once.
Release g_hierarchy_release;
static_assert(kHierarchyRepetitions <= kMostReleaseRepetitions, "a release holds every repetition");
// Set before the release when some worker got no array: the others then
// pass through the repetitions without working.
volatile bool g_abandon = false;

DWORD WINAPI HierarchyWorker(LPVOID param) {
  Worker* w = static_cast<Worker*>(param);
  int32_t* array = MakeWarmArray(w->count);
  w->failed = array == nullptr;
  ArriveReady(&g_hierarchy_release);
  for (int r = 0; r < kHierarchyRepetitions; ++r) {
    AwaitStart(&g_hierarchy_release, r);
    if (array != nullptr && !g_abandon) {
      for (int pass = 0; pass < w->passes; ++pass) {
        AddOnePass(array, w->count);
        EscapeAndClobber(array);
      }
    }
    ArriveDone(&g_hierarchy_release, r);
  }
  FreeArray(array);
  return 0;
}

enum class Outcome { kMeasured, kNoMemory, kFailed };

// One point: threads workers over bytes in all. Sets *point, or tells why not.
Outcome MeasurePoint(int threads, long long bytes, CurvePoint* point, std::string* error) {
  if (!ArmRelease(&g_hierarchy_release, threads, error)) return Outcome::kFailed;
  g_abandon = false;
  const size_t count = static_cast<size_t>(bytes / threads / sizeof(int32_t));
  const long long moved_per_pass = 2LL * bytes;  // read and write
  const int passes = static_cast<int>(
      std::max(1LL, (kBytesPerRepetition + moved_per_pass - 1) / moved_per_pass));
  Worker workers[MAX_THREADS];
  HANDLE handles[MAX_THREADS];
  const long long faults_before = MajorFaults();
  for (int k = 0; k < threads; ++k) {
    workers[k] = {count, passes, false};
    handles[k] = CreateThread(nullptr, 0, HierarchyWorker, &workers[k], 0, nullptr);
    if (handles[k] == nullptr) {
      // The workers started wait for a release that never comes; they end
      // with the process.
      *error = "CreateThread failed";
      return Outcome::kFailed;
    }
  }
  if (!AwaitReady(&g_hierarchy_release, error)) return Outcome::kFailed;
  for (int k = 0; k < threads; ++k) g_abandon = g_abandon || workers[k].failed;
  double seconds[kHierarchyRepetitions];
  for (int r = 0; r < kHierarchyRepetitions; ++r) {
    if (!RunRepetition(&g_hierarchy_release, r, &seconds[r], error)) return Outcome::kFailed;
  }
  for (int k = 0; k < threads; ++k) {
    if (WaitForSingleObject(handles[k], INFINITE) != WAIT_OBJECT_0) {
      *error = "WaitForSingleObject failed";
      return Outcome::kFailed;
    }
  }
  if (g_abandon) return Outcome::kNoMemory;
  const long long faults_after = MajorFaults();
  // The fastest repetition: what else runs on a shared machine can only
  // slow a repetition down, as it can only slow memscale's best run.
  const double fastest = *std::min_element(seconds, seconds + kHierarchyRepetitions);
  const double moved = static_cast<double>(passes) * 2.0 * threads * count * sizeof(int32_t);
  point->threads = threads;
  // In 64 bits: on a 32-bit system threads x count x 4 may pass 2^32.
  point->bytes = static_cast<long long>(threads) * static_cast<long long>(count) *
                 static_cast<long long>(sizeof(int32_t));
  point->gbps = fastest > 0 ? moved / fastest / kBytesPerGB : 0;
  point->discarded = faults_before >= 0 && faults_after > faults_before;
  return Outcome::kMeasured;
}

// The working set of step k for threads, rounded down to whole lines each.
long long SizeAt(int k, int threads) {
  const double bytes = kFirstBytes * std::pow(kStep, k);
  const long long unit = kLineBytes * threads;
  return std::max(unit, static_cast<long long>(bytes) / unit * unit);
}

}  // namespace

bool MeasureAgain(const std::vector<size_t>& which, double budget_seconds, Hierarchy* hierarchy,
                  std::string* error) {
  if (!MakeRelease(&g_hierarchy_release, error)) return false;
  double began = 0, now = 0;
  if (!ReleaseClock(g_hierarchy_release, &began, error)) return false;
  now = began;
  for (size_t index : which) {
    if (index >= hierarchy->points.size()) continue;
    CurvePoint& old = hierarchy->points[index];
    // What the point cost at its measured bandwidth: the timed repetitions,
    // and about as much again for the arrays' allocation and preparation
    // and the untimed pass.
    const double moved =
        static_cast<double>(std::max(kBytesPerRepetition, 2 * old.bytes)) * kHierarchyRepetitions;
    const double cost = old.gbps > 0 ? 2 * moved / (old.gbps * kBytesPerGB) : budget_seconds;
    if (now + cost > began + budget_seconds) continue;
    CurvePoint point;
    const Outcome outcome = MeasurePoint(old.threads, old.bytes, &point, error);
    if (outcome == Outcome::kFailed) return false;
    if (!ReleaseClock(g_hierarchy_release, &now, error)) return false;
    if (outcome == Outcome::kNoMemory || point.discarded) continue;
    old.gbps = std::max(old.gbps, point.gbps);
    old.remeasured = true;
  }
  hierarchy->seconds += now - began;
  return true;
}

bool MeasureHierarchy(int cpus, double budget_seconds, long long largest, const HierarchyDone& done,
                      Hierarchy* hierarchy, std::string* error) {
  *hierarchy = Hierarchy();
  if (!MakeRelease(&g_hierarchy_release, error)) return false;
  const long long spare = SpareMemoryBytes();
  long long limit = std::min(spare > 0 ? spare : kUnknownSpareBytes, kLargestBytes);
  if (largest > 0) limit = std::min(limit, largest);
  hierarchy->limit_bytes = limit;
  hierarchy->faults_checked = MajorFaults() >= 0;
  hierarchy->cpus = cpus;
  double began = 0;
  if (!ReleaseClock(g_hierarchy_release, &began, error)) return false;
  const int most = std::max(1, std::min(cpus, static_cast<int>(MAX_THREADS)));
  std::vector<int> counts = {1};
  if (most > 1) counts.push_back(most);
  for (size_t sweep = 0; sweep < counts.size(); ++sweep) {
    const int threads = counts[sweep];
    // Each sweep may take its share of the budget and what the ones before
    // left of theirs.
    const double until = began + budget_seconds * (sweep + 1);
    double last_cost = 0, now = 0;
    if (!ReleaseClock(g_hierarchy_release, &now, error)) return false;
    for (int k = 0;; ++k) {
      const long long bytes = SizeAt(k, threads);
      if (bytes > limit) break;
      // The next point costs about what this one did, scaled by its size:
      // stop before the budget is spent. Each sweep makes its first point
      // (a few tens of milliseconds) whatever the sweep before it took.
      const double next_cost = last_cost * kStep;
      if (k > 0 && now + next_cost > until) break;
      CurvePoint point;
      const Outcome outcome = MeasurePoint(threads, bytes, &point, error);
      if (outcome == Outcome::kFailed) return false;
      if (outcome == Outcome::kNoMemory) break;
      hierarchy->points.push_back(point);
      const double before = now;
      if (!ReleaseClock(g_hierarchy_release, &now, error)) return false;
      last_cost = now - before;
      if (done(hierarchy->points, threads)) break;
    }
  }
  double ended = 0;
  if (!ReleaseClock(g_hierarchy_release, &ended, error)) return false;
  hierarchy->seconds = ended - began;
  return true;
}
