// What 2 MiB pages change, measured on the sweep's pool: the memory level
// on memscale's arrays and on arrays as large advised for 2 MiB pages, at
// one thread and at the whole pool, in interleaved rounds, with what the
// system granted each kind of array.
#include "measure/pool.h"

#include <algorithm>

namespace {

// Where the system's word on a page size is asked: the arrays of the
// first threads, as far as a point of threads uses them.
struct PointPages {
  int threads = 0;
  size_t count = 0;         // elements each thread's point uses
  size_t first_told = 0;    // where its threads' figures begin in the reading
};

// The bytes of a point of threads that lie in 2 MiB pages, on memscale's
// arrays or the huge-page ones, summed over its threads from told (two a
// thread, memscale's first); -1 where it is not told for every thread.
// Where nothing is told (Windows), the huge-page arrays got what their
// allocation said.
long long GrantedOf(const std::vector<PoolWorker>& pool, const std::vector<long long>& told,
                    const PointPages& at, bool huge) {
  const long long thread_bytes = static_cast<long long>(at.count * sizeof(int32_t));
  long long granted = 0;
  for (int k = 0; k < at.threads; ++k) {
    long long one = told[at.first_told + 2 * k + (huge ? 1 : 0)];
    if (one < 0 && huge && pool[k].huge.page_bytes > 0) {
      one = pool[k].huge.page_bytes >= kHugePageBytes ? thread_bytes : 0;
    }
    if (one < 0) return -1;
    granted += std::min(one, thread_bytes);
  }
  return granted;
}

}  // namespace

int PageSizeRounds(long long granted, long long bytes) {
  const bool none = granted >= 0 && static_cast<double>(granted) < kGrantedShare * bytes;
  return none ? 1 : kPageSizeRounds;
}

bool MeasurePageSizes(std::vector<PoolWorker>* pool, long long thread_bytes,
                      long long total_bytes, long long repetition_bytes,
                      const std::function<bool()>& stop, PageSizes* sizes, std::string* error) {
  std::vector<PoolWorker>& workers = *pool;
  const long long system_page = sizes->system_page_bytes;
  *sizes = PageSizes();
  sizes->system_page_bytes = system_page;
  if (stop()) return true;
  double began = 0, ended = 0;
  if (!PoolClock(&began, error)) return false;
  const int most = static_cast<int>(workers.size());
  if (!MakeHugeArrays(pool, error)) return false;
  for (const PoolWorker& w : workers) {
    if (w.huge_array == nullptr) {
      sizes->why_not_huge.reason = NoHugePages::kNoMemory;
      return true;
    }
  }
  // What the system granted the part of each array that each point uses:
  // asked once, while the workers wait.
  std::vector<int> counts = {1};
  if (most > 1) counts.push_back(most);
  std::vector<PointPages> at;
  std::vector<MemoryRange> ranges;
  for (int t : counts) {
    PointPages point;
    point.threads = t;
    point.count = CountAt(t, thread_bytes, total_bytes);
    point.first_told = ranges.size();
    for (int k = 0; k < t; ++k) {
      const size_t bytes = std::min(point.count, workers[k].count) * sizeof(int32_t);
      ranges.push_back({workers[k].array, bytes});
      ranges.push_back({workers[k].huge.start, bytes});
    }
    at.push_back(point);
  }
  // Reading smaps walks every page of the arrays (0.1 s for 2 GiB here):
  // the first huge array's pages come from the same reading. One thread
  // uses all of the first worker's array.
  const std::vector<long long> told = HugeBytesAt(ranges);
  ChasePagesGranted(&workers[0].huge, told[1]);
  if (workers[0].huge.page_bytes < kHugePageBytes) sizes->why_not_huge = workers[0].huge.why;
  const PointPages& all = at.back();
  const int rounds =
      PageSizeRounds(GrantedOf(workers, told, all, true),
                     static_cast<long long>(all.threads * all.count * sizeof(int32_t)));
  for (int round = 0; round < rounds; ++round) {
    for (const PointPages& point_pages : at) {
      const int t = point_pages.threads;
      for (int turn = 0; turn < 2; ++turn) {
        if (stop()) return true;
        const bool huge = (turn == 0) == (round % 2 == 1);
        // The fastest of the sweep's repetitions, as for the sweep's own
        // points: a single pass, soon after gigabytes of new arrays were
        // faulted in, caught the host's pauses and spread the rounds too
        // wide to judge.
        ScalingPoint measured;
        if (!MeasurePoint(pool, t, thread_bytes, total_bytes, repetition_bytes, huge, &measured,
                          error)) {
          return false;
        }
        PageSizePoint point;
        point.page_bytes = huge ? kHugePageBytes : system_page;
        point.threads = t;
        point.round = round;
        point.gbps = measured.gbps;
        // What the point moved over, the same on both page sizes, and of
        // that what lay in 2 MiB pages.
        point.bytes = static_cast<long long>(t * point_pages.count * sizeof(int32_t));
        point.granted_bytes = GrantedOf(workers, told, point_pages, huge);
        sizes->points.push_back(point);
      }
    }
  }
  if (!PoolClock(&ended, error)) return false;
  sizes->seconds = ended - began;
  return true;
}

