// This machine's cache hierarchy as measured: bandwidth of the pass that
// memscale times over working sets from about 1 MiB up, at one thread and
// at the most threads the runs had, and what the curve tells of each trial.
//
// The levels and verdicts are pure functions of the curve (hierarchy.cpp);
// the sweep that measures it is hierarchy_measure.cpp, and what the system
// says of its spare memory and page faults is hierarchy_posix.cpp or
// hierarchy_win.cpp.
#ifndef MEMSCALE_REPORT_HIERARCHY_H
#define MEMSCALE_REPORT_HIERARCHY_H

#include <string>
#include <vector>

// One point of the curve: threads each with a private array of bytes /
// threads, the fastest of a few repetitions of the same passes.
struct CurvePoint {
  int threads;
  long long bytes;   // the total working set over all threads
  double gbps;       // aggregate bandwidth, decimal GB/s, read and write
  bool discarded;    // the system paged in or swapped during it: not used

  bool operator==(const CurvePoint& o) const {
    return threads == o.threads && bytes == o.bytes && gbps == o.gbps &&
           discarded == o.discarded;
  }
};

// The measured curve, as the measurement left it; empty when not measured.
struct Hierarchy {
  std::vector<CurvePoint> points;   // by threads, then by size, as measured
  double seconds = 0;               // how long the measurement took
  long long limit_bytes = 0;        // the largest working set the memory allowed
  bool faults_checked = false;      // whether the system told its major faults
  int cpus = 0;                     // the CPUs the measurement could use

  bool measured() const { return !points.empty(); }
};

// What the curve of one thread count shows.
struct Levels {
  int threads = 0;
  // The curve ends on a plateau that begins at least kPastDrop times past
  // the last drop: then memory_gbps is the memory level M. Otherwise it is
  // the level the curve ended on, not confirmed as main memory.
  bool confirmed = false;
  double memory_gbps = 0;          // M, the plateau the curve ends on
  long long memory_from_bytes = 0; // the smallest size of that plateau
  double cache_gbps = 0;           // C, the plateau before the last drop; 0 when none
  long long knee_bytes = 0;        // K, the largest size at or above sqrt(C x M); 0 when none
  long long past_knee_bytes = 0;   // the size measured next after K: the knee lies between
  long long largest_bytes = 0;     // the largest size measured
};

// Neighbouring points of a plateau lie within this share of its level. On
// a quiet machine they agree within a few per cent; on a shared virtual
// machine the bandwidth drifts between points by about this much, even
// with the curve smoothed by a running median of three points.
constexpr double kLevelBand = 0.15;
// The fewest points of a plateau the curve ends on.
constexpr int kPlateauPoints = 3;
// The plateau the curve ends on must reach this many times past the last
// size above it before it counts as main memory.
constexpr long long kPastDrop = 4;
// A trial's bandwidth within this share of a level is at that level.
constexpr double kNearLevel = 0.15;
// Where the memory level is not confirmed, only working sets this many
// times below the knee are called cache.
constexpr long long kClearlyBelow = 2;

// The smallest working set the curve of threads must reach before its
// memory level counts as confirmed: one doubling past every trial judged
// at that thread count (with cpus CPUs, 0 when unknown), so that the curve
// covers them. A plateau that ends earlier may be a cache's.
long long CoverBytes(int threads, int cpus);

// The levels of the points of one thread count (discarded points left out),
// in order of size; the memory level is confirmed only from cover bytes on.
Levels FindLevels(const std::vector<CurvePoint>& curve, int threads, long long cover);
// The levels of every thread count the hierarchy holds, fewest threads first.
std::vector<Levels> AllLevels(const Hierarchy& hierarchy);

// What a trial timed, and why the report says so.
struct Verdict {
  std::string timed;   // "cache", "memory", "between" or "unknown"
  std::string reason;
};

// The trial with n workers, at aggregate bandwidth gbps (resolved: the
// clock gave it one), on a machine whose workers had cpus CPUs (0 when
// unknown), judged by the measured levels: its bandwidth against C and M at
// c = min(n, cpus) threads, checked against its working set (n arrays)
// against the knee K. Between two measured thread counts the levels are
// interpolated on a log scale of threads.
Verdict JudgeByMeasurement(int n, double gbps, bool resolved, int cpus,
                           const std::vector<Levels>& levels);

// A working set for people: "1.4 MiB", "40 MiB".
std::string SizeText(long long bytes);

// ---- the measurement (hierarchy_measure.cpp) ----

// Timed repetitions of each point; the fastest is the point.
constexpr int kSweepRepetitions = 5;

// The most seconds one thread count's sweep may take, with what the sweep
// before it left unused: the two sweeps stay within 10 s on any machine.
constexpr double kSweepBudgetSeconds = 4.5;

// Measures the curve at one thread and at min(8, cpus) threads, each sweep
// upward from kFirstBytes in steps of about sqrt(2) until FindLevels
// confirms the memory level, the memory the system can spare is reached, or
// the sweep's time is spent. budget_seconds bounds each sweep, and largest
// (0: no bound beyond the memory) the working set. Returns false with
// *error when the layer's calls fail.
bool MeasureHierarchy(int cpus, double budget_seconds, long long largest, Hierarchy* hierarchy,
                      std::string* error);

// ---- what the system tells (hierarchy_posix.cpp / hierarchy_win.cpp) ----

// Half of the memory the system could give now without swapping, within
// any memory limit of this process's control group; 0 when unknown.
long long SpareMemoryBytes();
// Major page faults of this process so far (pages read from disk or swap);
// -1 when the system does not tell.
long long MajorFaults();

// The pure parts of reading them, for tests: MemAvailable in bytes from
// /proc/meminfo's text (0 when absent); the control group's path from
// /proc/self/cgroup's text (the unified hierarchy's "0::" line; "" when
// none); a memory.max or memory.current value in bytes (-1 for "max" or
// anything unreadable).
long long ParseMemAvailable(const std::string& meminfo);
std::string ParseCgroupPath(const std::string& cgroup);
long long ParseCgroupBytes(const std::string& value);

#endif  // MEMSCALE_REPORT_HIERARCHY_H
