// Releasing measuring threads together, shared by the hierarchy sweep
// (hierarchy.cpp), the thread-count sweep's pool (pool.cpp) and the latency
// work's load threads (latency.cpp), with the setup each worker makes
// first: pinned, then its array made and warmed. The workers say
// they are ready, the sweep releases them together for each timed
// repetition and waits until all have made it. Each step goes through one
// event and one counter, whatever the number of workers: no wait ever takes
// more than one handle, so that more workers than one Windows wait takes
// (64) are released alike. Internal to measure/: no other folder includes
// it.
#ifndef MEMSCALE_REPORT_MEASURE_RELEASE_H
#define MEMSCALE_REPORT_MEASURE_RELEASE_H

#include <atomic>
#include <string>

#include "core/memscale.h"

// Processors per group, as the layer and Windows count them.
constexpr int kGroupProcessors = static_cast<int>(sizeof(KAFFINITY) * 8);

// The most timed repetitions one point of either sweep makes.
constexpr int kMostReleaseRepetitions = 8;

struct Release {
  HANDLE ready = nullptr;                     // set by the last worker to be ready
  HANDLE start[kMostReleaseRepetitions] = {};  // set by the sweep to release repetition r
  HANDLE done[kMostReleaseRepetitions] = {};   // set by the last worker to make repetition r
  std::atomic<int> ready_left{0};
  std::atomic<int> done_left[kMostReleaseRepetitions] = {};
  LARGE_INTEGER frequency = {};
};

// ---- the sweep's side: false with *error on failure ----

// Makes the events and reads the counter's frequency, once for the
// program: the layer closes no handles.
bool MakeRelease(Release* release, std::string* error);
// Readies it for workers to come: every event clear, every count at workers.
bool ArmRelease(Release* release, int workers, std::string* error);
// Waits until every worker armed for has said it is ready.
bool AwaitReady(Release* release, std::string* error);
// Releases repetition r and waits until every worker has made it; *seconds
// is how long that took by the performance counter.
bool RunRepetition(Release* release, int r, double* seconds, std::string* error);
// Now by the performance counter, in seconds.
bool ReleaseClock(const Release& release, double* seconds, std::string* error);

// ---- a worker's side: a failure ends the program, having said what
// failed, as the sweep would wait for this worker for ever ----

void ArriveReady(Release* release);
void AwaitStart(Release* release, int r);
void ArriveDone(Release* release, int r);
// Waits for event, a worker's own.
void AwaitEvent(HANDLE event);
[[noreturn]] void WorkerFailed(const char* what);

// ---- a worker's setup, before it says it is ready ----

// Pins the calling thread to cpu; false where it is not pinned (cpu -1,
// or the layer refused).
bool PinWorker(int cpu);
// Prepares array and makes one untimed pass over it, so that its pages are
// faulted in and the code and the lines are where the timed passes will
// find them.
void WarmArray(int32_t* array, size_t count);
// An array of count elements, allocated by the calling thread and warmed;
// null without the memory. Called once pinned, its pages lie on the
// thread's own node.
int32_t* MakeWarmArray(size_t count);

#endif  // MEMSCALE_REPORT_MEASURE_RELEASE_H
