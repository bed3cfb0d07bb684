// Whether the machine was busy while the runs went on: its load, the time
// the hypervisor took, and trials whose runs spread far beyond the others'.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "judge/judge.h"

namespace {

// The share of CPU time taken by the hypervisor above which a set of runs
// counts as made on a shared machine: a quiet guest loses well under 1 %.
constexpr double kStealShare = 0.02;
// The share of all CPU time other processes may take while the runs go on
// before the set counts as made beside other work: a quiet system's
// daemons take well under 1 %, and a tenth of the CPUs' time overlaps
// enough trials to move their times.
constexpr double kOtherShare = 0.10;

// share in per cent: one decimal, or as many more (up to four) as it takes
// not to read as the threshold it was found above.
std::string Percent(double share, double threshold) {
  char text[32], limit[32];
  for (int decimals = 1; decimals <= 4; ++decimals) {
    snprintf(text, sizeof text, "%.*f", decimals, 100 * share);
    snprintf(limit, sizeof limit, "%.*f", decimals, 100 * threshold);
    if (strcmp(text, limit) != 0) break;
  }
  return text;
}
// A trial's runs spread far beyond the others' when its slowest run took at
// least kSpreadFloor times its fastest, and that excess is kSpreadFactor
// times the median trial's; judged only with kSpreadRuns runs or more.
constexpr double kSpreadFloor = 1.25;
constexpr double kSpreadFactor = 3;
constexpr int kSpreadRuns = 3;

}  // namespace

std::vector<std::string> BusyNotes(const Machine& machine, const std::vector<Row>& rows) {
  std::vector<std::string> notes;
  char text[256];
  // What ran beside the runs, counted over them; the load average when they
  // began is a decaying mean of the minute before, and only context.
  if (machine.other_share > kOtherShare) {
    snprintf(text, sizeof text,
             "busy: other processes took %s %% of the CPU time while the runs went on: other "
             "work ran beside them",
             Percent(machine.other_share, kOtherShare).c_str());
    notes.push_back(text);
  }
  if (machine.steal_share > kStealShare) {
    snprintf(text, sizeof text,
             "busy: the hypervisor took %s %% of the CPU time while the runs went on (steal "
             "time): other guests shared the CPUs",
             Percent(machine.steal_share, kStealShare).c_str());
    notes.push_back(text);
  }
  // A trial whose runs spread far more than the others': something else ran
  // during some of its runs.
  std::vector<double> spreads;
  for (const Row& r : rows) {
    if (r.runs >= kSpreadRuns && r.best_ms > 0) spreads.push_back(double(r.max_ms) / r.best_ms);
  }
  if (spreads.size() >= 2) {
    std::vector<double> sorted = spreads;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (const Row& r : rows) {
      if (r.runs < kSpreadRuns || r.best_ms <= 0) continue;
      const double spread = double(r.max_ms) / r.best_ms;
      if (spread >= kSpreadFloor && spread - 1 >= kSpreadFactor * (median - 1)) {
        snprintf(text, sizeof text,
                 "busy: N = %d: its slowest run took %.2f x its fastest, far beyond the other "
                 "trials (%.2f x at the median): something else ran during some runs",
                 r.n, spread, median);
        notes.push_back(text);
      }
    }
  }
  return notes;
}
