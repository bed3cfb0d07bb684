// What the system tells the sweeps of their pages and faults, and the pure
// parsers of its files, tested on fixtures. Internal to measure/: no other
// folder includes it.
#ifndef MEMSCALE_REPORT_MEASURE_SYSTEM_H
#define MEMSCALE_REPORT_MEASURE_SYSTEM_H

#include <cstddef>
#include <string>

#include "core/units.h"
#include "measure/measure.h"

// A cache line of the processors memscale runs on: arrays are whole lines.
constexpr long long kLineBytes = 64;

// ---- where pages lie (pages_numa.cpp, pages_win.cpp, pages_none.cpp) ----

// Counts the pages, of a sample spread over the array at start of bytes,
// that lie on another NUMA node than cpu's; false where the system does
// not tell (pages_numa.cpp, where libnuma was there to build with;
// pages_none.cpp).
bool CountPagesOffNode(const void* start, size_t bytes, int cpu, PageCount* count);
// The same against node itself.
bool CountPagesOff(const void* start, size_t bytes, int node, PageCount* count);

// Memory bound to one NUMA node: its pages are made there on first touch,
// whichever CPU touches it.
struct NodeMemory {
  void* start = nullptr;
  size_t bytes = 0;
};
// bytes bound to node; false where the system cannot bind (see
// CanBindMemory, matrix.h) or has no memory for it.
bool AllocOnNode(size_t bytes, int node, NodeMemory* memory);
// False where the system refused to take it back.
bool FreeOnNode(NodeMemory* memory);

// ---- page faults and the system's files (memory_posix.cpp / memory_win.cpp, memory.cpp) ----

// Major page faults of this process so far (pages read from disk or swap);
// -1 when the system does not tell.
long long MajorFaults();

// The pure parts of reading them (memory.cpp), for tests: MemAvailable in
// bytes from /proc/meminfo's text (0 when absent); the control group's path
// from /proc/self/cgroup's text (the unified hierarchy's "0::" line; ""
// when none); a memory.max or memory.current value in bytes (-1 for "max"
// or anything unreadable).
long long ParseMemAvailable(const std::string& meminfo);
std::string ParseCgroupPath(const std::string& cgroup);
long long ParseCgroupBytes(const std::string& value);

#endif  // MEMSCALE_REPORT_MEASURE_SYSTEM_H
