// Figures no memory gives: a trial whose best time is shorter than its work
// allows, by what one worker did or by what was measured on the machine.
// Such a figure comes from a cut or edited line or a clock that jumped; it
// is named, and no conclusion rests on it.
#include <algorithm>

#include "judge/judge.h"
#include "judge/rules.h"

namespace {

// The fastest the measured curve allows for the trial with n workers on
// cpus CPUs (0 when unknown): each point's bandwidth scaled to min(n, cpus)
// threads, as no level grows faster than the threads that share it; 0 when
// nothing was measured.
double FastestMeasured(const Hierarchy& hierarchy, int n, int cpus) {
  const int threads = cpus > 0 ? std::min(n, cpus) : n;
  double fastest = 0;
  for (const CurvePoint& p : hierarchy.points) {
    if (p.discarded || p.threads <= 0) continue;
    const double scale = std::max(1.0, static_cast<double>(threads) / p.threads);
    fastest = std::max(fastest, p.gbps * scale);
  }
  return fastest;
}

}  // namespace

void JudgeReach(const Machine& machine, const Hierarchy& hierarchy, std::vector<Row>* rows) {
  const Row* one = nullptr;  // one worker's trial, when its own figure is plausible
  const int cpus = WorkerCpus(machine);
  for (Row& r : *rows) {
    r.reach = Reach::kPlausible;
    r.reach_limit_gbps = 0;
    if (!r.best_resolved) continue;
    const double limit = kBeyondMeasured * FastestMeasured(hierarchy, r.n, cpus);
    if (limit > 0 && r.gbps_best > limit) {
      r.reach = Reach::kAboveMeasured;
      r.reach_limit_gbps = limit;
    } else if (one != nullptr && r.n > 1 &&
               static_cast<double>(one->best_ms) / (r.best_ms + kClockStepMs) >
                   1 + kSpeedupSlack) {
      // n x t(1) / t(n) > n x (1 + slack), with t(n) given the clock's step.
      r.reach = Reach::kAboveSpeedup;
    }
    if (r.n == 1 && r.reach == Reach::kPlausible) one = &r;
  }
}
