// What each trial timed: by the measured curve where there is one, else by
// the reported last-level cache and the field's 4 x rule.
#include <algorithm>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"

Fit FitOf(int n, long long cache_total) {
  if (cache_total <= 0) return Fit::kUnknown;
  const long long working_set = n * kArrayBytes;
  if (working_set <= cache_total) return Fit::kFits;
  if (working_set < kMemoryFactor * cache_total) return Fit::kMostlyCached;
  return Fit::kMemory;
}

std::vector<Verdict> JudgeTrials(const Machine& machine, const Hierarchy& hierarchy,
                                 const std::vector<Row>& rows) {
  return JudgeTrials(machine, hierarchy, AllLevels(hierarchy), rows);
}

std::vector<Verdict> JudgeTrials(const Machine& machine, const Hierarchy& hierarchy,
                                 const std::vector<Levels>& levels, const std::vector<Row>& rows,
                                 const std::map<int, double>& sweep_best) {
  std::vector<Verdict> verdicts;
  if (hierarchy.measured()) {
    // Levels memory cannot give: the curve was disturbed, and says nothing.
    const LevelsCheck check = CheckLevels(levels);
    if (check.failed != FailedLevelsCheck::kPassed) {
      Verdict disturbed;
      disturbed.timed = Timed::kUnknown;
      disturbed.why = VerdictWhy::kCurveDisturbed;
      disturbed.check = check;
      return std::vector<Verdict>(rows.size(), disturbed);
    }
    const int cpus = WorkerCpus(machine);
    for (const Row& r : rows) {
      // The sweep at the threads that ran at once, where it measured them.
      const auto at = sweep_best.find(cpus > 0 ? std::min(r.n, cpus) : r.n);
      const double sweep = at != sweep_best.end() ? at->second : 0;
      verdicts.push_back(JudgeByMeasurement(r.n, r.gbps_best, r.best_resolved, cpus, levels,
                                            sweep));
    }
    return verdicts;
  }
  bool one_instance = false;
  const long long total = LastLevelCacheTotal(machine, &one_instance);
  // In the order of Fit.
  static const Timed kTimed[] = {Timed::kCache, Timed::kBetween, Timed::kMemory, Timed::kUnknown};
  for (const Row& r : rows) {
    const Fit fit = FitOf(r.n, total);
    Verdict v;
    v.timed = kTimed[static_cast<int>(fit)];
    v.why = fit == Fit::kUnknown ? VerdictWhy::kCacheUnknown : VerdictWhy::kReportedCache;
    verdicts.push_back(v);
  }
  return verdicts;
}



