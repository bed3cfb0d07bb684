// Whether the figures can be trusted as they stand: the measured levels
// checked against what memory allows, and a machine that other work kept
// busy while the runs or the measurements went on. Part of judge/'s offer,
// beside judge.h and report.h.
#ifndef MEMSCALE_REPORT_JUDGE_TRUST_H
#define MEMSCALE_REPORT_JUDGE_TRUST_H

#include <string>
#include <vector>

#include "judge/judge.h"
#include "runs/runs.h"

// ---- the levels against what memory allows (level_checks.cpp) ----

// The first check the measured levels fail, in the order they are made.
enum class LevelCheck {
  kPassed,
  kMemoryFell,   // more threads gave a memory level lower beyond the band
  kCacheFell,    // more threads gave a cache level lower beyond the band
  kLevelsClose,  // a cache level not clearly above its memory level
};
struct LevelsCheck {
  LevelCheck failed = LevelCheck::kPassed;
  int fewer = 0, more = 0;         // the thread counts compared; kLevelsClose: both the one
  double fewer_gbps = 0, more_gbps = 0;  // their levels; kLevelsClose: cache and memory
};
// The levels of a curve, fewest threads first, against those rules.
LevelsCheck CheckLevels(const std::vector<Levels>& levels);
// "the memory level at 2 threads (22.3 GB/s) lies below 1 thread's (43.9
// GB/s) by more than the band"; "" when the levels passed.
std::string LevelsCheckWords(const LevelsCheck& check);

// ---- runs made while something outside used the memory (disturbed.cpp) ----

// The probes beside the runs, judged: a run whose probe fell clearly below
// the probes' level at rest was disturbed, and takes no part in the figures.
struct DisturbedRuns {
  int probed = 0;           // runs with a probe beside them
  bool judged = false;      // enough of them to tell a level at rest
  double rest_gbps = 0;     // that level: the median of the probes' upper half
  double spread_gbps = 0;   // their robust spread about it
  double limit_gbps = 0;    // a probe below this was disturbed
  int total = 0;            // the runs judged
  std::vector<size_t> runs; // the disturbed runs, as indices into them
  std::vector<double> run_gbps;  // the disturbed runs' probes
};
DisturbedRuns FindDisturbed(const std::vector<Run>& runs);
// The runs that were not disturbed, in their order.
std::vector<Run> Undisturbed(const std::vector<Run>& runs, const DisturbedRuns& disturbed);
// "disturbed, left out of best and median: ..."; "" when none was.
std::string DisturbedWords(const DisturbedRuns& disturbed);

// The thread sweep's rounds judged alike, by the probe made just before
// each round.
struct SweepRound {
  std::string placement;
  int round = 0;
  double probe_gbps = 0;
};
struct DisturbedRounds {
  std::vector<SweepRound> rounds;  // the probed rounds, in the order measured
  DisturbedRuns judged;            // its runs: indices into rounds
};
DisturbedRounds FindDisturbedRounds(const Scaling& scaling);
// Whether the point was measured in a round judged disturbed.
bool InDisturbedRound(const DisturbedRounds& disturbed, const ScalingPoint& point);
// The points that count: those of the rounds not disturbed, in their
// order. A placement's thread count that only disturbed rounds measured
// keeps its points: a figure to judge, rather than none.
std::vector<const ScalingPoint*> CountedPoints(const Scaling& scaling);
// As DisturbedWords, of the sweep's rounds; "" when none was.
std::string DisturbedRoundsWords(const DisturbedRounds& disturbed);

// ---- a machine other work kept busy (busy.cpp) ----

// The largest share of the CPU time other processes took during the runs or
// any measurement made with them, and whether it passes the busy share.
struct BusyFirst {
  bool busy = false;
  double share = -1;  // -1: nothing told
};
BusyFirst FindBusyFirst(const Machine& machine, const Measured& measured);
// "measured while other work took 63 % of the CPU time: these figures are
// lower bounds"; "" when not busy.
std::string BusyFirstWords(const BusyFirst& busy);
// Whether sets were measured under different busy shares: one of them busy,
// and two of them further apart than the busy share.
bool BusySharesDiffer(const std::vector<BusyFirst>& sets);

#endif  // MEMSCALE_REPORT_JUDGE_TRUST_H
