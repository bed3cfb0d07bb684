// The thread-count sweep's pool (pool.cpp): one thread per CPU of a
// placement, each pinned before it allocates and first touches its private
// array, so that its pages lie on its own NUMA node. A point wakes the
// first threads of the pool and releases them together for each timed
// repetition (release.cpp). The sweep's rounds (scaling.cpp) and the page
// sizes (page_sizes.cpp) both measure on it. Internal to measure/: no other
// folder includes it.
#ifndef MEMSCALE_REPORT_MEASURE_POOL_H
#define MEMSCALE_REPORT_MEASURE_POOL_H

#include <functional>
#include <string>
#include <vector>

#include "core/memscale.h"
#include "measure/latency.h"
#include "measure/measure.h"
#include "measure/system.h"

struct PoolWorker {
  int cpu = -1;        // where it is placed
  size_t count = 0;    // elements of its array: the most any point it joins uses
  int32_t* array = nullptr;
  int memory_node = -1;  // where set, its array is bound to this node, not made where it runs
  NodeMemory bound;      // then: that array's memory
  ChaseMemory huge;            // where asked: an array as large, advised for 2 MiB pages
  int32_t* huge_array = nullptr;
  bool pinned = false;
  HANDLE go = nullptr;  // set by the sweep when the worker has a point to join
  HANDLE thread = nullptr;
  int ran_on[2] = {-1, -1};  // the CPU at the start and at the end of its passes
};

// The elements of each thread's array at t threads: at least thread_bytes,
// and together at least total_bytes; whole lines.
size_t CountAt(int threads, long long thread_bytes, long long total_bytes);

// Starts one worker per CPU of cpus, the k-th with an array for a point of
// k + 1 threads, and waits until each has made its array and one untimed
// pass; a worker without the memory keeps its array null. memory_node,
// where not -1, is the node every array is bound to. False with *error
// when the layer's calls fail; the workers started then wait for an order
// that never comes and end with the process.
bool StartPool(const std::vector<int>& cpus, long long thread_bytes, long long total_bytes,
               std::vector<PoolWorker>* pool, std::string* error, int memory_node = -1);
// Ends the pool's workers and waits for each; false with *error on failure.
bool EndPool(std::vector<PoolWorker>* pool, std::string* error);

// One point: the first threads of the pool, released together for each
// of kScalingRepetitions, each moving at least repetition_bytes a thread,
// on memscale's arrays or the huge-page ones; the fastest repetition's
// bandwidth.
bool MeasurePoint(std::vector<PoolWorker>* pool, int threads, long long thread_bytes,
                  long long total_bytes, long long repetition_bytes, bool huge,
                  ScalingPoint* point, std::string* error);
// Every worker makes its array advised for 2 MiB pages, where not made yet,
// pinned as the first; a worker without the memory keeps huge_array null.
bool MakeHugeArrays(std::vector<PoolWorker>* pool, std::string* error);

// Now by the pool's performance counter, in seconds.
bool PoolClock(double* seconds, std::string* error);

// ---- measured on the pool (page_sizes.cpp) ----

// The memory level on memscale's arrays and on huge-page ones it makes
// first, at one thread and at the whole pool, in kPageSizeRounds rounds
// that take the two page sizes in turn, which goes first alternating. Each
// point the fastest of kScalingRepetitions, as the sweep's; the rounds give
// the spread. stop ends it early.
// sizes->system_page_bytes is what memscale's arrays ask for; the rest is
// filled in. False with *error when the layer's calls fail.
bool MeasurePageSizes(std::vector<PoolWorker>* pool, long long thread_bytes,
                      long long total_bytes, long long repetition_bytes,
                      const std::function<bool()>& stop, PageSizes* sizes, std::string* error);
// The rounds MeasurePageSizes makes where the advised arrays of bytes got
// granted bytes in 2 MiB pages (-1: not told): kPageSizeRounds, but one
// where they got less than kGrantedShare. Then both arrays lie in the same
// pages: one round shows it, and more would compare them with themselves.
int PageSizeRounds(long long granted, long long bytes);

#endif  // MEMSCALE_REPORT_MEASURE_POOL_H
