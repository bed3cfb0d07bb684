// Whether the machine was busy while the runs went on: its load, the time
// the hypervisor took, and trials whose runs spread far beyond the others'.
#include <algorithm>
#include <cstdio>

#include "judge/judge.h"

namespace {

// The share of CPU time taken by the hypervisor above which a set of runs
// counts as made on a shared machine: a quiet guest loses well under 1 %.
constexpr double kStealShare = 0.02;
// A trial's runs spread far beyond the others' when its slowest run took at
// least kSpreadFloor times its fastest, and that excess is kSpreadFactor
// times the median trial's; judged only with kSpreadRuns runs or more.
constexpr double kSpreadFloor = 1.25;
constexpr double kSpreadFactor = 3;
constexpr int kSpreadRuns = 3;

}  // namespace

std::vector<std::string> BusyNotes(const Machine& machine, const std::vector<Row>& rows) {
  std::vector<std::string> notes;
  const int cpus = WorkerCpus(machine);
  char text[256];
  if (machine.load_average >= 0 && cpus > 0 && machine.load_average > cpus) {
    snprintf(text, sizeof text,
             "busy: when the runs began the load average was %.2f, above the %d CPU%s the runs "
             "could use: other work ran beside them",
             machine.load_average, cpus, cpus == 1 ? "" : "s");
    notes.push_back(text);
  }
  if (machine.steal_share > kStealShare) {
    snprintf(text, sizeof text,
             "busy: the hypervisor took %.1f %% of the CPU time while the runs went on (steal "
             "time): other guests shared the CPUs",
             100 * machine.steal_share);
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
