// What 2 MiB pages change, measured on the sweep's pool: the memory level
// on memscale's arrays and on arrays as large advised for 2 MiB pages, at
// one thread and at the whole pool, in interleaved rounds, with what the
// system granted each kind of array.
#include "measure/pool.h"

namespace {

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

}  // namespace

int PageSizeRounds(long long granted, long long bytes) {
  const bool none = granted >= 0 && static_cast<double>(granted) < kGrantedShare * bytes;
  return none ? 1 : kPageSizeRounds;
}

bool MeasurePageSizes(std::vector<PoolWorker>* pool, long long thread_bytes,
                      long long total_bytes, const std::function<bool()>& stop,
                      PageSizes* sizes, std::string* error) {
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
  // Reading smaps walks every page of the arrays (0.1 s for 2 GiB here):
  // the first huge array's pages come from the same reading.
  const std::vector<long long> told = HugeBytesAt(starts);
  ChasePagesGranted(&workers[0].huge, told[1]);
  if (workers[0].huge.page_bytes < kHugePageBytes) sizes->why_not_huge = workers[0].huge.why;
  std::vector<int> counts = {1};
  if (most > 1) counts.push_back(most);
  long long all_bytes = 0;
  for (const PoolWorker& w : workers) all_bytes += static_cast<long long>(w.count * sizeof(int32_t));
  const int rounds = PageSizeRounds(GrantedOf(workers, told, most, true), all_bytes);
  for (int round = 0; round < rounds; ++round) {
    for (int t : counts) {
      for (int turn = 0; turn < 2; ++turn) {
        if (stop()) return true;
        const bool huge = (turn == 0) == (round % 2 == 1);
        // The fastest of the sweep's repetitions, as for the sweep's own
        // points: a single pass, soon after gigabytes of new arrays were
        // faulted in, caught the host's pauses and spread the rounds too
        // wide to judge.
        ScalingPoint measured;
        if (!MeasurePoint(pool, t, thread_bytes, total_bytes, huge, &measured, error)) {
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
  if (!PoolClock(&ended, error)) return false;
  sizes->seconds = ended - began;
  return true;
}

