// Every document memscale-report writes, read back on machines of 1 to
// 4,096 CPUs: the sweep, its page sizes, its probe and latency measured for
// real on the pool the layer's double (scaling_double.cpp) places on that
// many CPUs, kept as saved (as the program keeps them), then each kind of
// document written, read back with nothing left out or mended, and written
// again byte for byte. What only a big machine shows (a sweep of thousands
// of threads, saturation past the runs' eight workers, sums over every
// thread) comes through here on a machine of two.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "fleet/fleet.h"
#include "judge/judge.h"
#include "measure/latency.h"
#include "measure/measure.h"
#include "measure/probe.h"
#include "measure/scaling.h"
#include "output/latency.h"
#include "output/output.h"
#include "saved/saved.h"
#include "measure/scaling_double.h"

namespace {

constexpr long long kKiB = 1LL << 10;
constexpr long long kMiB = 1LL << 20;
// Each thread's array and each repetition's bytes: small, so that thousands
// of threads make their rounds in seconds on any machine; the figures
// are a cache's, which this test does not judge.
constexpr long long kThreadBytes = 64 * kKiB;
// The latency load's arrays are at least kScalingThreadBytes each: this
// many load threads is what a test machine holds at once.
constexpr size_t kMostLoadThreads = 8;
// CPUs a socket and a last-level cache serve on the machines pretended.
constexpr int kCoresPerSocket = 64;
constexpr int kCacheCpus = 16;

// A machine of cpus CPUs as the system would tell it: sockets of 64 cores,
// each core two threads where it has more than one, one node a socket.
Machine MachineOf(int cpus) {
  Machine m;
  m.cpu_model = "AMD EPYC pretended";
  m.cpus = cpus;
  m.usable_cpus = cpus;
  m.caches = {{3, "Unified", 32 * kMiB, std::min(cpus, kCacheCpus)}};
  m.thp = "madvise";
  m.page_bytes = 4096;
  m.memory_bytes = 64LL << 30;
  m.os = "Linux";
  m.governor = "performance";
  m.host = "pretended-" + std::to_string(cpus);
  return m;
}

std::vector<CpuPlace> PlacesOf(int cpus) {
  std::vector<CpuPlace> places;
  const int cores = std::max(1, cpus / 2);
  for (int cpu = 0; cpu < cpus; ++cpu) {
    const int core = cpus == 1 ? 0 : cpu % cores;
    places.push_back({cpu, core / kCoresPerSocket, core % kCoresPerSocket, core / kCoresPerSocket});
  }
  return places;
}

// A curve of one thread and of the most the runs had: a cache level to
// 16 MiB, the memory level past it.
Hierarchy CurveOf(int cpus) {
  Hierarchy h;
  h.cpus = cpus;
  h.seconds = 3.5;
  h.faults_checked = true;
  for (int threads : {1, std::min(cpus, 8)}) {
    if (threads == 1 && !h.points.empty()) break;
    for (long long bytes = 1 * kMiB; bytes <= 256 * kMiB; bytes *= 2) {
      const double gbps = (bytes <= 16 * kMiB ? 100.0 : 20.0) * threads;
      h.points.push_back({threads, bytes, gbps, false, false});
    }
  }
  return h;
}

// Three runs of memscale that grew to eight workers.
std::vector<Run> RunsOf() {
  std::vector<Run> runs;
  for (int k = 0; k < 3; ++k) {
    runs.push_back({"run " + std::to_string(k + 1), 1 + 9 * k,
                    {500, 520, 560, 610, 660, 720, 780, 840}, RunEnd::kComplete, 0, {}, Failure::kNone, ""});
  }
  return runs;
}

// The measurements of a machine of cpus CPUs, through the real path.
bool MeasureOn(int cpus, const Machine& machine, Measured* measured, std::string* error) {
  PretendCpus(cpus);
  const std::vector<CpuPlace> places = PlacesOf(cpus);
  measured->hierarchy = CurveOf(cpus);
  const ScalingPlan plan = PlanScaling(places, cpus, 16 * kMiB, 32 * kMiB);
  Probe probe;
  if (!OpenProbe(1 * kMiB, &probe, error)) return false;
  measured->page_sizes = PageSizes();
  measured->page_sizes.system_page_bytes = machine.page_bytes;
  SweepAsks asks;
  asks.page_sizes = &measured->page_sizes;
  asks.repetition_bytes = kThreadBytes;
  const bool swept = MeasureScaling(plan.orders, plan.counts, kThreadBytes, 0, 0.5,
                                    [] { return false; }, &probe, &measured->scaling, error, asks);
  CloseProbe(&probe);
  if (!swept) return false;
  LatencyPlan latency = PlanLatency(places, 16 * kMiB, 32 * kMiB);
  latency.sizes = {32 * kKiB, 4 * kMiB};
  latency.chains = {1, 2};
  latency.throttles = {0, 1};
  latency.budget_seconds = 2;
  if (latency.load_cpus.size() > kMostLoadThreads) latency.load_cpus.resize(kMostLoadThreads);
  return MeasureLatency(latency, [] { return false; }, &measured->latency, error);
}

// Each kind of document, written from what was read, as the program
// writes it.
Provenance Pretended() {
  Provenance p;
  p.origin = Origin::kDocument;
  p.told = "pretended";
  return p;
}

std::string Results(const Machine& machine, const Measured& measured, const std::vector<Run>& runs) {
  const RunsReport report = JudgeRuns(machine, measured, runs);
  std::ostringstream out;
  WriteJson(out, runs, report,
            {NoteTexts(RunsNotes(report, machine, measured, Pretended(), Detail::kFull)),
             VerdictsWords(report.verdicts), LimiterWords(report.latency.limiter)},
            machine, measured, "pretended");
  return out.str();
}
std::string Sweep(const Machine& machine, const Measured& measured) {
  ScalingReport report = JudgeScaling(measured.scaling);
  report.page_sizes = JudgePageSizes(measured.page_sizes, machine.thp);
  const LatencyReport latency = JudgeLatency(measured.latency, measured.scaling);
  std::ostringstream out;
  WriteScalingJson(out, machine, measured, JudgeCurve(machine, measured.hierarchy), report,
                   latency,
                   {NoteTexts(ScalingNotes(machine, measured.scaling, report)), {},
                    LimiterWords(latency.limiter)},
                   "pretended");
  return out.str();
}
// Latency saved alone holds no sweep: it is judged as the file holds it, as
// the program judges latency measured alone.
std::string LatencyAlone(const Machine& machine, const Measured& measured) {
  const LatencyReport report = JudgeLatency(measured.latency, Scaling());
  std::ostringstream out;
  WriteLatencyJson(out, machine, measured, report,
                   {NoteTexts(LatencyNotes(measured.latency, report)), {}, LimiterWords(report.limiter)},
                   "pretended");
  return out.str();
}
std::string CurveAlone(const Machine& machine, const Measured& measured) {
  const CurveReport curve = JudgeCurve(machine, measured.hierarchy);
  std::ostringstream out;
  WriteCurveJson(out, machine, measured, curve,
                 {NoteTexts(HierarchyNotes(machine, measured.hierarchy, curve)), {}, ""}, "pretended");
  return out.str();
}
std::string Comparison(const std::vector<Set>& sets) {
  std::ostringstream out;
  WriteComparisonJson(out, sets, JudgeComparison(sets));
  return out.str();
}
std::string FleetOf(const std::vector<FleetMachine>& machines) {
  std::ostringstream out;
  WriteFleetJson(out, machines, JudgeFleet(machines), {});
  return out.str();
}

struct Read {
  std::vector<Run> runs;
  Machine machine;
  Measured measured;
  std::vector<Set> sets;
};

// Reads a document back: it must be read whole, nothing left out or mended.
Read ReadBack(const std::string& json, const std::string& what) {
  Read r;
  std::string why;
  std::vector<std::string> said;
  EXPECT_TRUE(ReadSavedResults(json, &r.runs, &r.machine, &r.measured, &why, &said, &r.sets))
      << what << ": " << why;
  EXPECT_TRUE(said.empty()) << what << ": " << (said.empty() ? "" : said.front());
  return r;
}

class MachineSizes : public ::testing::TestWithParam<int> {};

TEST_P(MachineSizes, EveryDocumentReadsBackTheSame) {
  const int cpus = GetParam();
  const Machine machine = MachineOf(cpus);
  Measured measured;
  std::string error;
  ASSERT_TRUE(MeasureOn(cpus, machine, &measured, &error)) << error;
  PretendCpus(kDoubleCpus);
  ASSERT_TRUE(measured.scaling.measured());
  EXPECT_EQ(measured.scaling.counts.back(), cpus);
  // As the program keeps it: what a reader would refuse is a fault here.
  std::vector<std::string> said;
  EXPECT_TRUE(AsSaved(machine, JudgeRows(machine, measured, {}), &measured, &said)) << (said.empty() ? "" : said.front());
  ASSERT_TRUE(measured.scaling.measured());
  // Page sizes like for like: both sizes over the same bytes at each
  // count, and never more granted than those bytes.
  for (const PageSizePoint& p : measured.page_sizes.points) {
    EXPECT_EQ(p.bytes, p.threads * kThreadBytes) << p.threads << " threads";
    EXPECT_LE(p.granted_bytes, p.bytes) << p.threads << " threads";
  }
  const std::vector<::Run> runs = RunsOf();

  const std::string results = Results(machine, measured, runs);
  Read r = ReadBack(results, "results");
  EXPECT_EQ(r.runs.size(), runs.size());
  EXPECT_EQ(Results(r.machine, r.measured, r.runs), results);

  const std::string sweep = Sweep(machine, measured);
  r = ReadBack(sweep, "sweep");
  EXPECT_EQ(r.measured.scaling.points.size(), measured.scaling.points.size());
  EXPECT_EQ(r.measured.page_sizes.points.size(), measured.page_sizes.points.size());
  EXPECT_EQ(Sweep(r.machine, r.measured), sweep);

  const std::string latency = LatencyAlone(machine, measured);
  r = ReadBack(latency, "latency");
  EXPECT_EQ(LatencyAlone(r.machine, r.measured), latency);

  const std::string curve = CurveAlone(machine, measured);
  r = ReadBack(curve, "curve");
  EXPECT_EQ(CurveAlone(r.machine, r.measured), curve);

  const std::vector<Set> sets = {{"a", runs, machine, Pretended(), measured},
                                 {"b", runs, machine, Pretended(), measured}};
  const std::string comparison = Comparison(sets);
  r = ReadBack(comparison, "comparison");
  ASSERT_EQ(r.sets.size(), 2u);
  for (const Set& s : r.sets) EXPECT_EQ(s.runs.size(), runs.size());
  EXPECT_EQ(Comparison(r.sets), comparison);

  const std::vector<FleetMachine> fleet(
      3, SummarizeForFleet("pretended.json", machine, measured, runs));
  const std::string saved_fleet = FleetOf(fleet);
  std::vector<FleetMachine> fleet_back;
  std::vector<FleetSkipped> skipped;
  ASSERT_TRUE(ReadFleetJson(saved_fleet, &fleet_back, &skipped, &error)) << error;
  EXPECT_EQ(FleetOf(fleet_back), saved_fleet);
}

INSTANTIATE_TEST_SUITE_P(Pretended, MachineSizes, ::testing::Values(1, 2, 15, 64, 192, 4096),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Cpus";
                         });

}  // namespace
