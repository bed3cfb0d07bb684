// Measurements made here: the pass version memscale binds, where this
// machine's caches end, and bandwidth by threads as its plan says.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>

#include "app/app.h"
#include "core/memscale.h"
#include "judge/judge.h"
#include "output/output.h"
#include "process/process.h"
#include "saved/saved.h"
#include "text/text.h"
#include "measure/latency.h"
#include "measure/matrix.h"
#include "measure/scaling.h"

namespace {

// What was measured, kept as its saved results read back, so that the
// report made now and one made from them later are the same. A figure
// that would not read back is this program's fault: said, and left out
// as a reader would leave it.
void KeepAsSaved(const Machine& machine, Measured* measured) {
  std::vector<std::string> said;
  if (AsSaved(machine, JudgeRows(machine, *measured, {}), measured, &said)) return;
  for (const std::string& line : said) {
    std::cerr << "memscale-report: a fault of this program: as saved, " << Printable(line)
              << "\n";
  }
}

}  // namespace

bool StartMeasuringHere(Machine* machine, Measured* measured) {
  *machine = ReadThisMachine();
  // What is measured here runs memscale's own pass, of this build.
  machine->version = MEMSCALE_VERSION;
  *measured = Measured();
  if (MeasurePassKernel(measured)) return true;
  std::cerr << "memscale-report: QueryPerformanceCounter failed\n";
  return false;
}

// Measures where this machine's caches end, with the pass memscale binds
// here (MeasurePassKernel binds it first). Says how long it took; on
// failure says so, and no hierarchy is kept.
void MeasureCaches(Measured* measured) {
  std::cerr << "memscale-report: measuring where this machine's caches end (at most "
            << static_cast<int>(2 * kHierarchyBudgetSeconds + 1) << " s) ..." << std::endl;
  std::string error;
  const Machine machine = ReadThisMachine();
  const int cpus = WorkerCpus(machine);
  // An interrupt ends the sweep after the point it came in.
  const HierarchyDone done = [cpus](const std::vector<CurvePoint>& points, int threads) {
    return Interrupted() || MemoryLevelConfirmed(points, threads, cpus);
  };
  // What else took the CPUs while measuring, counted as for the runs.
  const OthersCount others = StartCountingOthers();
  bool swept = MeasureHierarchy(cpus, kHierarchyBudgetSeconds, 0, done, &measured->hierarchy, &error);
  // Points something slowed are measured once more, in what the sweeps
  // left of their time.
  const std::vector<size_t> disturbed = DisturbedPoints(measured->hierarchy);
  if (swept && !disturbed.empty() && !Interrupted()) {
    swept = MeasureAgain(disturbed, 2 * kHierarchyBudgetSeconds - measured->hierarchy.seconds,
                         &measured->hierarchy, &error);
  }
  if (swept) {
    StopCountingOthers(others, &measured->hierarchy.other_share,
                       &measured->hierarchy.steal_share);
  }
  if (!swept) {
    measured->hierarchy = Hierarchy();
    std::cerr << "memscale-report: the caches could not be measured (" << error
              << "): verdicts use the reported cache size\n";
    return;
  }
  if (Interrupted()) {
    measured->hierarchy = Hierarchy();
    std::cerr << "memscale-report: interrupted: the caches were not measured\n";
    return;
  }
  char took[96];
  int again = 0;
  for (const CurvePoint& p : measured->hierarchy.points) again += p.remeasured;
  snprintf(took, sizeof took, "measured the caches in %.1f s (%zu points%s)",
           measured->hierarchy.seconds, measured->hierarchy.points.size(),
           again > 0 ? (", " + std::to_string(again) + " measured again").c_str() : "");
  std::cerr << "memscale-report: " << took << "\n";
  KeepAsSaved(machine, measured);
}

// What only a measurement on this machine tells, for runs made here: the
// pass version memscale binds, and, unless only that is wanted, the caches.
void MeasureHere(RunSet* set, bool caches) {
  if (!set->here || set->runs.empty()) return;
  if (!MeasurePassKernel(&set->measured)) {
    std::cerr << "memscale-report: QueryPerformanceCounter failed: the pass kernel is unknown\n";
  }
  // The pass versions' figures as saved, whether or not the caches are
  // measured (or can be) after them.
  KeepAsSaved(set->machine, &set->measured);
  if (!caches) return;
  MeasureCaches(&set->measured);
  // Past eight workers, where the runs ask for it. (The report is judged
  // again once the sweep is in.)
  if (!Interrupted() && SweepWanted(set->machine, set->measured, set->runs)) {
    MeasureScalingHere(set->machine, &set->measured);
  }
}

bool MeasureScalingHere(const Machine& machine, Measured* measured) {
  const std::vector<int> usable = UsableCpus();
  if (usable.empty()) {
    std::cerr << "memscale-report: the system does not tell which CPUs this process may use: "
                 "bandwidth by threads not measured\n";
    return false;
  }
  const long long knee = LargestKnee(measured->hierarchy);
  bool one_instance = false;
  const ScalingPlan plan =
      PlanScaling(ThisMachineCpuPlaces(usable), static_cast<int>(usable.size()), knee,
                  std::max(0LL, LastLevelCacheTotal(machine, &one_instance)));
  const long long spare = SpareMemoryBytes();
  if (spare > 0 && plan.needed_bytes > spare) {
    std::cerr << "memscale-report: bandwidth by threads not measured: its arrays need "
              << SizeText(plan.needed_bytes) << ", more than half the memory the system can spare ("
              << SizeText(spare) << ")\n";
    return false;
  }
  std::cerr << "memscale-report: measuring bandwidth by threads on " << usable.size()
            << (usable.size() == 1 ? " usable CPU (" : " usable CPUs (") << plan.counts.size()
            << (plan.counts.size() == 1 ? " thread count, " : " thread counts, ")
            << plan.orders.size() << (plan.orders.size() == 1 ? " placement" : " placements")
            << ", at most " << static_cast<int>(plan.budget_seconds) << " s) ..." << std::endl;
  std::string error;
  // The probe before each round, where its array fits beside the pool's.
  Probe probe;
  const long long probe_bytes = ProbeBytes(machine);
  bool probing = false;
  if (probe_bytes <= 0 || (spare > 0 && plan.needed_bytes + probe_bytes > spare)) {
    error = "the system can spare too little memory for its array";
  } else {
    probing = OpenProbe(probe_bytes, &probe, &error);
  }
  if (!probing) {
    std::cerr << "memscale-report: no probe of the memory between the rounds (" << error
              << "): rounds made while something outside this system used it cannot be told\n";
  }
  // The page sizes on the sweep's pool, where a second array per thread,
  // advised for 2 MiB pages, fits beside the first and the probe's.
  const long long probe_needs = probing ? probe_bytes : 0;
  const bool page_sizes = spare <= 0 || 2 * plan.needed_bytes + probe_needs <= spare;
  measured->page_sizes = PageSizes();
  measured->page_sizes.system_page_bytes = machine.page_bytes;
  if (!page_sizes) {
    std::cerr << "memscale-report: the memory level on 2 MiB pages not measured: a second "
                 "array per thread needs " << SizeText(plan.needed_bytes)
              << " more than the memory the system can spare (" << SizeText(spare) << ")\n";
  }
  // Past the rounds asked, more while the first placement's saturation
  // point is still open: its rounds disagree.
  SweepAsks asks;
  asks.page_sizes = page_sizes ? &measured->page_sizes : nullptr;
  asks.open = [](const Scaling& s) {
    const std::vector<Saturation> found = JudgeScaling(s).saturations;
    return !found.empty() && SaturationOpen(found.front());
  };
  const OthersCount others = StartCountingOthers();
  const bool swept =
      MeasureScaling(plan.orders, plan.counts, kScalingThreadBytes, plan.total_bytes,
                     plan.budget_seconds, Interrupted, probing ? &probe : nullptr,
                     &measured->scaling, &error, asks);
  if (probing) CloseProbe(&probe);
  if (!swept) {
    measured->scaling = Scaling();
    measured->page_sizes = PageSizes();
    std::cerr << "memscale-report: bandwidth by threads could not be measured (" << error
              << ")\n";
    return false;
  }
  measured->scaling.basis = plan.basis;
  StopCountingOthers(others, &measured->scaling.other_share, &measured->scaling.steal_share);
  char took[96];
  const Scaling& swept_now = measured->scaling;
  if (swept_now.rounds_to_decide > 0) {
    snprintf(took, sizeof took,
             "measured bandwidth by threads in %.1f s (%d rounds: %d asked, %d more to decide)",
             swept_now.seconds, swept_now.rounds_asked + swept_now.rounds_to_decide,
             swept_now.rounds_asked, swept_now.rounds_to_decide);
  } else {
    snprintf(took, sizeof took, "measured bandwidth by threads in %.1f s (%d of %d rounds)",
             swept_now.seconds, swept_now.rounds, swept_now.rounds_asked);
  }
  std::cerr << "memscale-report: " << took << "\n";
  if (measured->page_sizes.measured()) {
    snprintf(took, sizeof took, "measured the memory level on both page sizes in %.1f s",
             measured->page_sizes.seconds);
    std::cerr << "memscale-report: " << took << "\n";
  }
  KeepAsSaved(machine, measured);
  return true;
}


bool MeasureLatencyHere(const Machine& machine, Measured* measured) {
  const std::vector<int> usable = UsableCpus();
  const long long knee = LargestKnee(measured->hierarchy);
  bool one_instance = false;
  const LatencyPlan plan = PlanLatency(ThisMachineCpuPlaces(usable), knee,
                                       std::max(0LL, LastLevelCacheTotal(machine, &one_instance)));
  // The largest chase and one thread's pass over as much, and the load
  // threads' arrays.
  const long long needed =
      2 * plan.sizes.back() +
      std::max(plan.sizes.back(),
               static_cast<long long>(plan.load_cpus.size()) * kScalingThreadBytes);
  const long long spare = SpareMemoryBytes();
  if (spare > 0 && needed > spare) {
    std::cerr << "memscale-report: latency not measured: its arrays need " << SizeText(needed)
              << ", more than half the memory the system can spare (" << SizeText(spare)
              << ")\n";
    return false;
  }
  std::cerr << "memscale-report: measuring latency on " << std::max<size_t>(1, usable.size())
            << (usable.size() > 1 ? " usable CPUs (" : " usable CPU (") << plan.sizes.size()
            << " sizes to " << SizeText(plan.sizes.back()) << ", " << plan.throttles.size()
            << " load levels, at most " << static_cast<int>(plan.budget_seconds) << " s) ..."
            << std::endl;
  std::string error;
  const OthersCount others = StartCountingOthers();
  // Past the rounds under load asked, more while the limiter is open and
  // more rounds could decide it.
  const Scaling& sweep = measured->scaling;
  const auto open = [&sweep](const Latency& so_far) {
    return LimiterOpen(JudgeLatency(so_far, sweep).limiter);
  };
  if (!MeasureLatency(plan, Interrupted, &measured->latency, &error, open)) {
    measured->latency = Latency();
    std::cerr << "memscale-report: latency could not be measured (" << error << ")\n";
    return false;
  }
  if (!measured->latency.measured()) {
    const std::vector<LeftOut>& left = measured->latency.left_out;
    std::cerr << "memscale-report: latency could not be measured ("
              << (left.empty() ? std::string("interrupted") : LeftOutWords(left.front())) << ")\n";
    measured->latency = Latency();
    return false;
  }
  StopCountingOthers(others, &measured->latency.other_share, &measured->latency.steal_share);
  char took[96];
  snprintf(took, sizeof took, "measured latency in %.1f s", measured->latency.seconds);
  std::cerr << "memscale-report: " << took << "\n";
  KeepAsSaved(machine, measured);
  return true;
}

bool SeveralNodes(const Machine& machine) {
  if (machine.numa_nodes.size() > 1) return true;
  // Windows tells its nodes by where each CPU sits.
  std::set<int> nodes;
  for (const CpuPlace& p : ThisMachineCpuPlaces(UsableCpus())) {
    if (p.node >= 0) nodes.insert(p.node);
  }
  return nodes.size() > 1;
}

bool MeasureMatrixHere(const Machine& machine, Measured* measured) {
  const std::vector<int> usable = UsableCpus();
  if (usable.empty()) {
    std::cerr << "memscale-report: the system does not tell which CPUs this process may use: "
                 "the node matrix not measured\n";
    return false;
  }
  bool one_instance = false;
  const Cache* llc = LastLevelCache(machine);
  const MatrixPlan plan =
      PlanMatrix(ThisMachineCpuPlaces(usable), machine.numa_nodes,
                 std::max(0LL, LastLevelCacheTotal(machine, &one_instance)),
                 llc != nullptr ? llc->bytes : 0);
  // The largest cell's arrays and its chase at once.
  long long needed = plan.latency_bytes;
  size_t most = 0;
  for (const MatrixRow& row : plan.rows) most = std::max(most, row.cpus.size());
  for (long long k = 1; k <= static_cast<long long>(most); ++k) {
    needed += std::max(kScalingThreadBytes, (plan.total_bytes + k - 1) / k);
  }
  const long long spare = SpareMemoryBytes();
  if (spare > 0 && needed > spare) {
    std::cerr << "memscale-report: the node matrix not measured: its arrays need "
              << SizeText(needed) << ", more than half the memory the system can spare ("
              << SizeText(spare) << ")\n";
    return false;
  }
  std::cerr << "memscale-report: measuring bandwidth and latency node by node ("
            << plan.rows.size() << " x " << plan.columns.size() << ", at most "
            << static_cast<int>(plan.budget_seconds + 1) << " s) ..." << std::endl;
  std::string error;
  if (!MeasureMatrix(plan, Interrupted, &measured->matrix, &error)) {
    measured->matrix = NodeMatrix();
    std::cerr << "memscale-report: the node matrix could not be measured (" << error << ")\n";
    return false;
  }
  char took[96];
  snprintf(took, sizeof took, "measured the node matrix in %.1f s", measured->matrix.seconds);
  std::cerr << "memscale-report: " << took << "\n";
  KeepAsSaved(machine, measured);
  return true;
}
