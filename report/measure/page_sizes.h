// What 2 MiB pages change: the memory level measured on memscale's own
// arrays (its allocator's pages, 4 KiB where the system gives nothing
// larger) and on arrays advised for 2 MiB pages, at one thread and at all
// the sweep's threads, in interleaved rounds on the sweep's pool
// (page_sizes.cpp). Part of measure/'s offer, through measure.h.
#ifndef MEMSCALE_REPORT_MEASURE_PAGE_SIZES_H
#define MEMSCALE_REPORT_MEASURE_PAGE_SIZES_H

#include <string>
#include <vector>

#include "measure/reasons.h"

// A huge page of the x86 and Arm servers memscale runs on.
constexpr long long kHugePageBytes = 2LL << 20;
// Interleaved rounds: the fewest whose lowest and highest ratio hold the
// median ratio with 95 % confidence (the order statistics' interval).
constexpr int kPageSizeRounds = 6;

// One round's figure of one page size at one thread count.
struct PageSizePoint {
  long long page_bytes = 0;     // asked for: the system's page (memscale's arrays) or 2 MiB
  int threads = 0;
  int round = 0;                // from 0
  double gbps = 0;              // aggregate, decimal GB/s, read and write
  long long bytes = 0;          // what the point's threads passed over together, alike on both sizes
  long long granted_bytes = -1; // of those, in 2 MiB pages as the system tells; -1: not told
};

struct PageSizes {
  long long system_page_bytes = 0;   // what memscale's arrays ask for
  std::vector<PageSizePoint> points; // in the order measured
  PagesWhy why_not_huge;             // why the advised arrays got no 2 MiB pages, where not
  double seconds = 0;                // its time: the huge-page arrays made, then the rounds
  bool measured() const { return !points.empty(); }
};

#endif  // MEMSCALE_REPORT_MEASURE_PAGE_SIZES_H
