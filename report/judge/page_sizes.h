// What 2 MiB pages change, judged from the memory level measured on both
// page sizes in interleaved rounds (page_sizes.cpp): per thread count the
// ratio of the two with its interval, and one verdict for the note and
// every format. Part of judge/'s offer, beside judge.h and report.h.
#ifndef MEMSCALE_REPORT_JUDGE_PAGE_SIZES_H
#define MEMSCALE_REPORT_JUDGE_PAGE_SIZES_H

#include <string>
#include <vector>

#include "measure/measure.h"
#include "runs/runs.h"

// A ratio counts as a change of page size's only from this far off 1: the
// interleaved rounds of one thread on a shared guest agree within a few
// per cent, and a smaller gain is no reason to change a setting.
constexpr double kPageSizeFloor = 0.03;

enum class PageSizeVerdict {
  kNotMeasured,
  kNotGranted,   // the arrays advised for 2 MiB pages got too few of them
  kBothHuge,     // memscale's own arrays got 2 MiB pages too: nothing to compare
  kFaster,       // 2 MiB pages move more, beyond the noise and the floor
  kSlower,       // less
  kWithinNoise,  // page size does not limit this machine: the interval lies within the floor
  kUnclear,      // the rounds spread too much to tell
};

// One thread count: the medians over the rounds and the paired ratio.
struct PageSizeRatio {
  int threads = 0;
  double system_gbps = 0;  // memscale's arrays, the median of the rounds
  double huge_gbps = 0;    // the arrays advised for 2 MiB pages
  int rounds = 0;          // rounds with both
  double ratio = 0;        // the median of the rounds' huge / system
  Interval interval;       // of that median, from order statistics (kIntervalLevel where 6 rounds)
  long long system_granted = -1, huge_granted = -1;  // bytes in 2 MiB pages; -1: not told
  long long bytes = 0;     // the threads' arrays of one page size
  PageSizeVerdict verdict = PageSizeVerdict::kNotMeasured;
};

struct PageSizeEffect {
  PageSizeVerdict verdict = PageSizeVerdict::kNotMeasured;  // one thread's, which leads
  std::vector<PageSizeRatio> ratios;  // one thread first, then all the sweep's threads
  std::string why_not_huge;           // as measured
  std::string thp;                    // the transparent huge page mode the system tells; "" not told
  long long system_page_bytes = 0;
};
PageSizeEffect JudgePageSizes(const PageSizes& sizes, const std::string& thp);

// Where 2 MiB pages made one thread clearly faster, the limiter counts page
// size among the causes (Limiter::page_size_gain).
struct Limiter;
void CountPageSize(const PageSizeEffect& effect, Limiter* limiter);

// The verdict's name in saved results: "faster", "within noise", ...
const char* PageSizeVerdictName(PageSizeVerdict verdict);

#endif  // MEMSCALE_REPORT_JUDGE_PAGE_SIZES_H
