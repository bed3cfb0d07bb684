// Releasing measuring threads together: one event and one counter per step.
#include "measure/release.h"

#include <cstdio>
#include <cstdlib>

namespace {


// One more worker has arrived; the last one sets event.
void Arrive(std::atomic<int>* left, HANDLE event) {
  // fetch_sub returns the count before its subtraction, so just one worker sees 1: of three armed,
  // they see 3, 2 and 1 in whatever order they come.
  if (left->fetch_sub(1) == 1 && !SetEvent(event)) WorkerFailed("SetEvent");
}

// Manual reset, and clear at first: one SetEvent lets every waiter through, and the event stays
// set, so a worker that comes to wait late still passes.
HANDLE ManualEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

bool MakeRelease(Release* release, std::string* error) {
  if (release->ready != nullptr) return true;
  if (!QueryPerformanceFrequency(&release->frequency) || release->frequency.QuadPart <= 0) {
    *error = "QueryPerformanceFrequency failed";
    return false;
  }
  HANDLE ready = ManualEvent();
  bool all = ready != nullptr;
  // The call stands before "&& all", so each event is still attempted after one has failed.
  for (HANDLE& h : release->start) all = (h = ManualEvent()) != nullptr && all;
  for (HANDLE& h : release->done) all = (h = ManualEvent()) != nullptr && all;
  if (!all) {
    *error = "CreateEventA failed";
    return false;
  }
  release->ready = ready;  // last: made means every event is made
  return true;
}

bool ArmRelease(Release* release, int workers, std::string* error) {
  // Events stay set after use, so they must be cleared before the next workers arrive, or a wait
  // would pass at once on the last point's signal.
  bool reset = ResetEvent(release->ready) != FALSE;
  for (int r = 0; r < kMostReleaseRepetitions; ++r) {
    // The earlier result stands last, so a failure at one repetition does not keep the later ones
    // from being cleared.
    reset = ResetEvent(release->start[r]) && ResetEvent(release->done[r]) && reset;
    release->done_left[r] = workers;
  }
  release->ready_left = workers;
  if (!reset) *error = "ResetEvent failed";
  return reset;
}

bool AwaitReady(Release* release, std::string* error) {
  if (WaitForSingleObject(release->ready, INFINITE) == WAIT_OBJECT_0) return true;
  *error = "WaitForSingleObject failed";
  return false;
}

bool ReleaseClock(const Release& release, double* seconds, std::string* error) {
  LARGE_INTEGER now;
  if (!QueryPerformanceCounter(&now)) {
    *error = "QueryPerformanceCounter failed";
    return false;
  }
  *seconds = static_cast<double>(now.QuadPart) / static_cast<double>(release.frequency.QuadPart);
  return true;
}

// r runs from 0 to kMostReleaseRepetitions - 1, and each serves once per arming, as its events
// stay set and its count is used up. The time spans from before the release to after the last
// arrival, so waking the threads is part of it.
bool RunRepetition(Release* release, int r, double* seconds, std::string* error) {
  double start = 0, end = 0;
  if (!ReleaseClock(*release, &start, error)) return false;
  if (!SetEvent(release->start[r])) {
    *error = "SetEvent failed";
    return false;
  }
  if (WaitForSingleObject(release->done[r], INFINITE) != WAIT_OBJECT_0) {
    *error = "WaitForSingleObject failed";
    return false;
  }
  if (!ReleaseClock(*release, &end, error)) return false;
  *seconds = end - start;
  return true;
}

void ArriveReady(Release* release) { Arrive(&release->ready_left, release->ready); }

void AwaitStart(Release* release, int r) { AwaitEvent(release->start[r]); }

void ArriveDone(Release* release, int r) { Arrive(&release->done_left[r], release->done[r]); }

void AwaitEvent(HANDLE event) {
  if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) WorkerFailed("WaitForSingleObject");
}

void WorkerFailed(const char* what) {
  fprintf(stderr, "memscale-report: a measuring thread's %s failed\n", what);
  exit(1);
}

bool PinWorker(int cpu) {
  if (cpu < 0) return false;
  // Zeroed whole, as Windows refuses an affinity whose reserved fields are not zero.
  GROUP_AFFINITY affinity = {};
  // With 64 processors to a group, cpu 70 is group 1, bit 6.
  affinity.Group = static_cast<WORD>(cpu / kGroupProcessors);
  // Widened before the shift, as a plain int could not hold the bits past 31.
  affinity.Mask = static_cast<KAFFINITY>(1) << (cpu % kGroupProcessors);
  return SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr) != FALSE;
}

void WarmArray(int32_t* array, size_t count) {
  PrepareArray(array, count);
  AddOnePass(array, count);
  EscapeAndClobber(array);
}

int32_t* MakeWarmArray(size_t count) {
  int32_t* array = AllocArray(count);
  if (array != nullptr) WarmArray(array, count);
  return array;
}
