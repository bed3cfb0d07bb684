// --scaling: the thread-count sweep at the memory level on this machine.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "judge/judge.h"
#include "output/output.h"
#include "process/process.h"
#include "saved/saved.h"
#include "text/text.h"

namespace {

// The working set of a point is at least this many times the cache it must
// overflow, as for memscale's own trials.
constexpr long long kPastCache = 4;

}  // namespace

bool MeasureScalingHere(const Machine& machine, Measured* measured) {
  const std::vector<int> usable = UsableCpus();
  if (usable.empty()) {
    std::cerr << "memscale-report: the system does not tell which CPUs this process may use: "
                 "bandwidth by threads not measured\n";
    return false;
  }
  const std::vector<CpuPlace> places = ThisMachineCpuPlaces(usable);
  std::vector<PlacedOrder> orders = {
      {PlacementName(Placement::kSpread), PlacementOrder(places, Placement::kSpread)},
      {PlacementName(Placement::kCompact), PlacementOrder(places, Placement::kCompact)}};
  // The same CPUs in the same order: measured once.
  if (orders[0].cpus == orders[1].cpus) orders.pop_back();
  const std::vector<int> counts = ScalingCounts(places);
  // The least working set of a point: past the cache, by the larger of the
  // knee measured here and the cache the system reports. A knee moves with
  // the noise of the curve from run to run; the larger bound never shrinks
  // with it, and a reported cache larger than the guest can use costs only
  // time, never a point within the cache.
  long long knee = 0;
  for (const Levels& l : AllLevels(measured->hierarchy)) knee = std::max(knee, l.knee_bytes);
  bool one_instance = false;
  const long long cache = LastLevelCacheTotal(machine, &one_instance);
  long long total = 0;
  std::string basis = "no cache size measured or told: memscale's 40 MiB per thread";
  if (knee > 0 && knee >= cache) {
    total = kPastCache * knee;
    basis = cache > 0 ? "4 x the largest knee measured here, above the reported last-level cache"
                      : "4 x the largest knee measured here";
  } else if (cache > 0) {
    total = kPastCache * cache;
    basis = knee > 0 ? "4 x the reported last-level cache, above the largest knee measured here"
                     : "4 x the reported last-level cache, not measured";
  }
  // Every array of the pool at once, within what the system can spare.
  long long needed = 0;
  const int most = counts.empty() ? 0 : counts.back();
  for (int k = 1; k <= most; ++k) needed += std::max(kScalingThreadBytes, (total + k - 1) / k);
  const long long spare = SpareMemoryBytes();
  if (spare > 0 && needed > spare) {
    std::cerr << "memscale-report: bandwidth by threads not measured: its arrays need "
              << SizeText(needed) << ", more than half the memory the system can spare ("
              << SizeText(spare) << ")\n";
    return false;
  }
  const double budget = ScalingBudgetSeconds(static_cast<int>(usable.size()));
  std::cerr << "memscale-report: measuring bandwidth by threads on " << usable.size()
            << (usable.size() == 1 ? " usable CPU (" : " usable CPUs (") << counts.size()
            << (counts.size() == 1 ? " thread count, " : " thread counts, ") << orders.size()
            << (orders.size() == 1 ? " placement" : " placements") << ", at most "
            << static_cast<int>(budget) << " s) ..." << std::endl;
  std::string error;
  const OthersCount others = StartCountingOthers();
  if (!MeasureScaling(orders, counts, kScalingThreadBytes, total, budget, Interrupted,
                      &measured->scaling, &error)) {
    measured->scaling = Scaling();
    std::cerr << "memscale-report: bandwidth by threads could not be measured (" << error
              << ")\n";
    return false;
  }
  measured->scaling.basis = basis;
  StopCountingOthers(others, &measured->scaling.other_share, &measured->scaling.steal_share);
  char took[96];
  snprintf(took, sizeof took, "measured bandwidth by threads in %.1f s (%d of %d rounds)",
           measured->scaling.seconds, measured->scaling.rounds, measured->scaling.rounds_asked);
  std::cerr << "memscale-report: " << took << "\n";
  return true;
}

int ShowSweep(const Options& options, const Machine& machine, const Measured& measured,
              const std::string& whose) {
  const Scaling& scaling = measured.scaling;
  const ScalingReport report = JudgeScaling(scaling);
  const std::vector<Saturation>& saturations = report.saturations;
  std::vector<std::string> notes = ScalingNotes(machine, scaling, report);
  const std::string peak = PeakNote(measured.stated_peak_gbps, saturations, {});
  if (!peak.empty()) notes.insert(notes.begin() + saturations.size(), peak);
  if (!whose.empty()) {
    const Detail detail =
        options.format == Format::kTable && !options.verbose ? Detail::kBrief : Detail::kFull;
    notes.push_back("machine: " + DescribeMachine(machine, measured, detail) + " (" + whose + ")");
  }
  switch (options.format) {
    case Format::kTable:
      WriteScalingTable(std::cout, scaling, notes,
                        options.verbose ? Detail::kFull : Detail::kBrief,
                        measured.stated_peak_gbps);
      break;
    case Format::kCsv:
      WriteScalingCsv(std::cout, scaling);
      break;
    case Format::kJson:
      WriteScalingJson(std::cout, machine, measured, JudgeCurve(machine, measured.hierarchy), report, notes,
                       whose.empty() ? "measured here" : whose);
      break;
  }
  if (!Written()) return kToolFailed;
  if (options.plot.empty()) return kOk;
  const std::string script =
      ScalingGnuplotScript(scaling, saturations, {}, EndsWithIgnoringCase(options.plot, ".png"),
                           !report.busy.empty());
  if (script.empty()) return NothingToDraw(options.plot, kNoScalingPoint);
  return Plot(script, options.plot);
}

int ShowScaling(const Options& options) {
  Machine machine;
  Measured measured;
  if (!StartMeasuringHere(&machine, &measured)) return kToolFailed;
  // The caches first: the sweep's arrays reach past the knee they show, or
  // past the reported cache where that is larger.
  MeasureCaches(&measured);
  if (Interrupted()) return kInterrupted;
  if (!MeasureScalingHere(machine, &measured)) return kToolFailed;
  measured.stated_peak_gbps = options.peak_gbps;
  return ShowSweep(options, machine, measured, "");
}
