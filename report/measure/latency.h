// How long one load takes when each address comes from the load before it
// (a chase): by working set at rest, with several chains in one thread, and
// under load from memscale's own pass on the other CPUs. The chase itself
// (chase.cpp), its plan (latency_plan.cpp), the measurement with its threads
// (latency.cpp) and the memory it chases, asked for in 2 MiB pages
// (chase_memory_posix.cpp / chase_memory_win.cpp). What was measured, not
// what it means (judge/). Part of measure/'s offer, beside measure.h.
#ifndef MEMSCALE_REPORT_MEASURE_LATENCY_H
#define MEMSCALE_REPORT_MEASURE_LATENCY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "measure/reasons.h"
#include "measure/rounds.h"

// ---- what was measured ----

// One latency figure: the median of its repetitions and their range.
struct LatencyFigure {
  double ns = 0;       // per load
  double ns_low = 0;   // the fastest repetition
  double ns_high = 0;  // the slowest
};
// At rest: one thread alone chasing through every line of bytes.
struct RestLatency {
  long long bytes = 0;
  LatencyFigure latency;
};
// chains independent chases interleaved in one thread at the memory level:
// ns is the time of one round, one load of each chain, in the fastest of
// its repetitions.
struct ChainsLatency {
  int chains = 0;
  double ns = 0;
};
// Under load: the chase at the memory level while load_threads run the pass
// with a pause between blocks; throttle is the share of their time paused
// (0: no pause; 1: idle). gbps is what they moved over the chase's interval.
struct LoadedLatency {
  double throttle = 0;
  int load_threads = 0;
  double gbps = 0;
  LatencyFigure latency;
};

// Repetitions of each figure, and the rounds under load asked: the median
// and the range of three.
constexpr int kLatencyRepetitions = 3;
// Repetitions of each count of chains; the fastest counts.
constexpr int kChainRepetitions = 5;

struct Latency {
  long long page_bytes = 0;          // the pages the memory-level chase got; 0: not told
  PagesWhy pages_why;                // why not 2 MiB pages, where not
  WorkingSetBasis basis = WorkingSetBasis::kNothingTold;  // what the largest size was taken from
  long long basis_bytes = 0;         // the size it was 4 x of
  std::vector<RestLatency> at_rest;  // by size, as measured
  long long memory_bytes = 0;        // the size the chains and the loaded chase run over
  std::vector<ChainsLatency> chains;
  double one_thread_gbps = 0;        // the pass by one thread over memory_bytes; 0: not measured
  int chase_cpu = -1;
  std::vector<int> load_cpus;
  bool pinned = true;                 // every thread of it could be pinned where planned
  std::vector<LoadedLatency> loaded;  // by throttle, heaviest first
  int loaded_rounds = 0;              // the rounds under load the figures are made of
  int rounds_to_decide = 0;           // of those, past the rounds asked
  RoundsEnded ended = RoundsEnded::kAsked;
  NotLoaded not_loaded = NotLoaded::kLoaded;  // why latency under load was not measured
  std::vector<LeftOut> left_out;      // what the budget, the memory or an interrupt left out
  double seconds = 0;
  double budget_seconds = 0;
  double other_share = -1;  // CPU time other processes took meanwhile; -1: not told
  double steal_share = -1;  // and the hypervisor
  bool measured() const { return !at_rest.empty(); }
};

// ---- the chase (chase.cpp) ----

// A cache line: the chase visits each once per cycle.
constexpr size_t kChaseLineBytes = 64;
// Lays one pseudo-random cycle through all lines of memory, keyed by seed:
// the first word of each line points at the line after it. Laid by the
// thread that will chase it, its pages lie on that thread's node.
void LayChase(void* memory, size_t lines, uint64_t seed);
// Follows loads dependent loads from start; returns where it ended.
void* Chase(void* start, size_t loads);
// How long a load takes chasing from start, in repetitions: a warm-up of
// warm loads sets how many loads make a repetition take about seconds
// (never fewer than least); now tells the time in seconds. The ns per load
// of each repetition; *end is where the chase ended. The chase at rest and
// the node matrix's time their chases with it.
std::vector<double> TimeChaseLoads(void* start, size_t warm, size_t least, double seconds,
                                   int repetitions, const std::function<double()>& now,
                                   void** end);
// Follows rounds rounds of chains (1 to kMostChains) chases at once; at[k]
// is where chain k starts and is left where it ended.
constexpr int kMostChains = 32;
void ChaseChains(void** at, int chains, size_t rounds);

// ---- the memory it chases (chase_memory_*.cpp) ----

struct ChaseMemory {
  void* start = nullptr;
  size_t bytes = 0;
  void* mapped = nullptr;     // what to give back
  size_t mapped_bytes = 0;
  long long page_bytes = 0;   // the pages it got, where told; 0: not told
  PagesWhy why;               // why not large pages, where not
};
// bytes of memory, asked for in 2 MiB pages where the system allows;
// false when there is none. Call ChasePages after the first writes.
bool AllocChaseMemory(size_t bytes, ChaseMemory* memory);
// Finds what pages the system granted, once written; with granted, from
// what HugeBytesAt already told of it, without asking again.
void ChasePages(ChaseMemory* memory);
void ChasePagesGranted(ChaseMemory* memory, long long granted);
void FreeChaseMemory(ChaseMemory* memory);
// How far apart the least and the most of a range's 2 MiB pages may lie
// and still be told: one page, the part of the last one past an array's
// end that its advised mapping rounds up to.
constexpr long long kHugeRangeSlack = 2LL << 20;
// The bytes in 2 MiB pages of the range of bytes at address, as
// /proc/self/smaps' text tells of the mapping holding it; -1 where no
// mapping holds the whole range, or where the mapping is so much larger
// that its huge pages may lie in or out of the range (more than
// kHugeRangeSlack apart). Never more than bytes. (Pure, for tests.)
long long ParseHugeBytes(const std::string& smaps, uint64_t address, uint64_t bytes);
// The same over mappings read once, for many ranges: a sweep of thousands
// of threads asks about two ranges a thread of a smaps that holds three
// mappings a thread, and a scan of the text per range grows with their
// product. (Pure, for tests.)
struct SmapsMapping {
  uint64_t low, high;     // [low, high)
  long long huge_bytes;   // AnonHugePages
};
std::vector<SmapsMapping> ParseSmaps(const std::string& smaps);  // by low
long long HugeBytesIn(const std::vector<SmapsMapping>& mappings, uint64_t address,
                      uint64_t bytes);
// A range of memory whose pages are asked about.
struct MemoryRange {
  const void* start;
  size_t bytes;
};
// The bytes in 2 MiB pages of each of ranges, as ParseHugeBytes tells them,
// the system asked once for all; -1 where it does not tell (Windows, whose
// ordinary memory is never in large pages and whose AllocChaseMemory says
// what it got in page_bytes).
std::vector<long long> HugeBytesAt(const std::vector<MemoryRange>& ranges);
// Why memory of bytes advised for 2 MiB pages got granted bytes of them,
// where it got less than kGrantedShare: thp_enabled is Linux's
// transparent_hugepage/enabled ("always [madvise] never"); no reason where
// the memory counts as in 2 MiB pages. (Pure, for tests.)
constexpr double kGrantedShare = 0.5;
PagesWhy HugePagesWhy(long long granted, long long bytes, const std::string& thp_enabled);

// ---- the plan (latency_plan.cpp) ----

struct LatencyPlan {
  std::vector<long long> sizes;   // 16 KiB and up by sqrt(2) past 4x the basis
  WorkingSetBasis basis = WorkingSetBasis::kNothingTold;  // what the largest size was taken from
  long long basis_bytes = 0;      // the size it is 4 x of
  int chase_cpu = -1;
  std::vector<int> load_cpus;
  bool pinned = true;                 // every thread of it could be pinned where planned     // the other usable CPUs in spread order, the chase's SMT sibling left idle
  std::vector<int> chains;        // 1, 2, 4 ... kMostChains
  std::vector<double> throttles;  // the load's shares of time paused, heaviest first, idle last
  double budget_seconds = 0;
};
// The plan on places (the usable CPUs), past 4x the larger of the largest
// knee measured and the reported last-level cache (0: unknown).
LatencyPlan PlanLatency(const std::vector<CpuPlace>& places, long long knee_bytes,
                        long long cache_bytes);
// The budget on usable_cpus CPUs: 9 s on two, growing to 30 s on 192.
double LatencyBudgetSeconds(int usable_cpus);

// ---- the measurement (latency.cpp) ----

// Measures by plan: at rest by size, the chains at the largest size, then
// under load, as the budget allows; stop, asked between measurements, ends
// it early (an interrupt). What is left out is named in latency->left_out.
// open, where set, is asked after the rounds under load asked, and after
// each more, with the figures so far: while it says the answer is open and
// the budget holds another round, another is made, up to three times as
// many (latency->ended says what ended them). A figure's range holds its
// median with 75 % confidence: the least and the most of three rounds,
// narrower as rounds are added. False with *error when the layer's calls
// fail.
bool MeasureLatency(const LatencyPlan& plan, const std::function<bool()>& stop,
                    Latency* latency, std::string* error,
                    const std::function<bool(const Latency&)>& open = nullptr);

#endif  // MEMSCALE_REPORT_MEASURE_LATENCY_H
