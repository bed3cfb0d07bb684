// What the machine means for the runs, in the notes, and the headline.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"
#include "report_notes.h"
#include "report_parts.h"

namespace {

// ---- what the machine means for the runs ----


struct NotesCase {
  const char* name;
  Machine machine;
  std::vector<std::string> want;  // each must be one of the notes
  Measured measured = {};         // what was measured with the runs
};

// Notes where the caches were measured: the levels, each trial's verdict,
// the reported size that the measurement contradicts, the hypervisor.
TEST(MeasuredNotes, JudgeByTheCurveAndNameTheReportedSizeThatIsWrong) {
  Machine m = WithCaches(2, {{3, "Unified", 480LL << 20, 2}});
  m.hypervisor = {1, "KVM"};
  Measured measured;
  measured.hierarchy = IntelGuest();
  const std::vector<Row> rows = Summarize({Times(kGuestTimes)});
  std::vector<std::string> timed;
  for (const Verdict& v : JudgeTrials(m, measured.hierarchy, rows)) timed.push_back(TimedName(v.timed));
  EXPECT_EQ(timed, (std::vector<std::string>{"cache", "cache", "memory", "memory", "memory",
                                              "memory", "memory", "memory"}));
  EXPECT_TRUE(JudgeRows(m, measured, rows).measured_basis);
  const std::vector<std::string> notes = NotesOf(m, measured, Provenance(), rows, Detail::kFull);
  const std::string all = ::testing::PrintToString(notes);
  for (const char* want :
       {"likely cause: from N = 3 workers share the 2 logical CPUs they could use; and the "
        "cache: the trial with N = 2 timed the cache, by the measured curve",
        "1 thread: cache level 54.0 GB/s up to 45 MiB, memory level 22.0 GB/s from 64 MiB",
        "what each trial timed, by the measured curve: N = 1-2 the cache",
        "N = 3-8 main memory",
        "the system reports an L3 of 480 MiB; measured, bandwidth falls to the memory level "
        "between 45 MiB and 64 MiB (1 thread), 64 MiB and 128 MiB (2 threads): the reported "
        "size is not what these runs could use; verdicts use the measurement",
        "the system runs under a hypervisor (KVM)"}) {
    EXPECT_NE(all.find(want), std::string::npos) << "missing: " << want << "\nnotes: " << all;
  }
  // A sweep that ran out of memory before its memory level: said so, and
  // its trials are not called memory.
  std::vector<CurvePoint> cut;
  for (const CurvePoint& p : measured.hierarchy.points) {
    if (p.threads == 2 || p.bytes <= (48 << 20)) cut.push_back(p);
  }
  measured.hierarchy.points = cut;
  const std::string cut_notes =
      ::testing::PrintToString(NotesOf(m, measured, Provenance(), rows, Detail::kFull));
  EXPECT_NE(cut_notes.find("1 thread: cache level 108.0 GB/s up to 1.4 MiB, memory level not "
                           "confirmed (largest size tried: 45 MiB); 2 threads: "),
            std::string::npos)
      << cut_notes;
  EXPECT_NE(cut_notes.find("falls to the memory level between 64 MiB and 128 MiB (2 threads): "),
            std::string::npos)
      << cut_notes;
  EXPECT_EQ(JudgeTrials(m, measured.hierarchy, rows)[0].timed, Timed::kUnknown);
  // A two-thread sweep that stopped short: N = 2-8 share one reason, said once.
  cut.clear();
  for (const CurvePoint& p : IntelGuest().points) {
    if (p.threads == 1 || p.bytes <= (96 << 20)) cut.push_back(p);
  }
  measured.hierarchy.points = cut;
  const std::string once = ::testing::PrintToString(NotesOf(m, measured, Provenance(), rows, Detail::kFull));
  EXPECT_NE(once.find("; N = 2-8 unknown: the measured curve shows no drop from a cache level at "
                      "2 threads up to 91 MiB\""),
            std::string::npos)
      << once;
  // Where the curve was not measured, the same runs are judged by the
  // reported size, and say so.
  measured.hierarchy = Hierarchy();
  EXPECT_FALSE(JudgeRows(m, measured, rows).measured_basis);
  for (const Verdict& v : JudgeTrials(m, measured.hierarchy, rows)) {
    EXPECT_EQ(v.timed, Timed::kCache);
    EXPECT_EQ(VerdictWords(v), "by the reported cache size, not measured");
  }
}

const char kStops[] =
    "aggregate bandwidth stops growing at N = 3 (the first N within 5 % of the highest)"
    ": 157.29 GB/s; the highest is 161.32 GB/s at N = 5";

const NotesCase kNotesCases[] = {
    {"SmallCacheTimesMemory", WithCaches(16, {{3, "Unified", 2 << 20, 16}}),
     {std::string(kStops) + "; likely cause: main memory bandwidth",
      "the machine has 16 logical CPUs",
      kReported + "last-level cache (L3, from sysfs) 2 MiB; N = 1-8: at least 4 x the cache: these trials "
      "time main memory"}},
    // 40 MiB holds exactly the arrays of N = 1; 4 x 40 MiB is reached at N = 4.
    {"ExactFit", WithCaches(4, {{2, "Unified", 1 << 20, 1}, {3, "Unified", 40 << 20, 4}}),
     {std::string(kStops) + "; likely cause: the cache: the arrays of N = 3 lie within 4 x the "
                            "last-level cache",
      "the machine has 4 logical CPUs: workers share CPUs from N = 5 on",
      kReported + "last-level cache (L3, from sysfs) 40 MiB; N = 1: the arrays fit in it: these trials time "
      "the cache, not main memory; N = 2-3: the cache still holds much of the arrays (less than "
      "4 x its size); N = 4-8: at least 4 x the cache: these trials time main memory"}},
    // Two instances of 32 MiB, one per four CPUs: 64 MiB in all.
    {"TwoInstances", WithCaches(8, {{3, "Unified", 32 << 20, 4}}),
     {kReported + "last-level cache (L3, from sysfs) 64 MiB in all (2 x 32 MiB); N = 1: the arrays fit in "
      "it: these trials time the cache, not main memory; N = 2-6: the cache still holds much of "
      "the arrays (less than 4 x its size); N = 7-8: at least 4 x the cache: these trials time "
      "main memory"}},
    {"SharingNotTold", WithCaches(2, {{3, "Unified", 512 << 20, 0}}),
     {std::string(kStops) + "; likely cause: from N = 3 workers share the 2 logical CPUs they "
                            "could use; and the cache: the arrays of N = 3 lie within 4 x the "
                            "last-level cache",
      kReported + "last-level cache (L3, from sysfs) 512 MiB (how many CPUs share it is not told: the size "
      "of one instance); N = 1-8: the arrays fit in it: these trials time the cache, not main "
      "memory"}},
    {"NothingKnown", WithCaches(0, {}),
     {kStops,
      "the number of CPUs is unknown: the report cannot tell where workers share CPUs",
      "last-level cache unknown (neither the system nor the processor tells it), and the caches "
      "were not measured: the report cannot tell whether a trial timed the cache or main "
      "memory"}},
    // The runs were confined to one of eight CPUs (taskset, an affinity mask).
    {"ConfinedToOneCpu", WithUsable(8, 1, {{3, "Unified", 8 << 20, 8}}),
     {std::string(kStops) + "; likely cause: from N = 2 workers share the 1 logical CPU they "
                            "could use",
      "the machine has 8 logical CPUs, of which the runs could use 1: workers share CPUs from "
      "N = 2 on"}},
    // One CPU: the singular, and sharing from the second worker on.
    {"OneCpu", WithCaches(1, {{3, "Unified", 8 << 20, 1}}),
     {std::string(kStops) + "; likely cause: from N = 2 workers share the 1 logical CPU they "
                            "could use",
      "the machine has 1 logical CPU: workers share CPUs from N = 2 on"}},
    // Eight CPUs and more: every worker has one of its own.
    {"EightCpus", WithCaches(8, {{3, "Unified", 8 << 20, 8}}), {"the machine has 8 logical CPUs"}},
    {"SixtyFourCpus", WithCaches(64, {{3, "Unified", 8 << 20, 64}}),
     {"the machine has 64 logical CPUs"}},
    // Only the lower levels told: the highest data or unified level told is
    // taken as the last, and an instruction cache, however large, never is.
    {"OnlyLowerLevelsTold",
     WithCaches(4, {{1, "Data", 32 << 10, 1}, {2, "Unified", 1 << 20, 1},
                    {3, "Instruction", 512 << 20, 4}}),
     {kReported + "last-level cache (L2, from sysfs) 4 MiB in all (4 x 1 MiB); N = 1-8: at least 4 x the "
      "cache: these trials time main memory"}},
    // The largest counts a saved file may hold do not overflow the cache total.
    {"LargestCountsASavedFileMayHold", WithCaches(1 << 20, {{3, "Unified", 1LL << 40, 1}}),
     {kReported + "last-level cache (L3, from sysfs) 1099511627776 MiB in all (1048576 x 1048576 MiB); N = 1-8: "
      "the arrays fit in it: these trials time the cache, not main memory"}},
    // The pass version and why: each version's figure, as the choice saw it.
    {"PassKernelMeasured", WithCaches(8, {{3, "Unified", 8 << 20, 8}}),
     {"pass kernel: AVX2, the fastest of SSE2/AVX2/AVX-512 measured on one 40 MiB array (SSE2 "
      "51.5, AVX2 54.2, AVX-512 47.1 GB/s; within 3 %, or the rounds' spread where wider, the "
      "widest is kept), as memscale chooses before its first trial"},
     BoundPass("AVX2", {{"SSE2", 51.5}, {"AVX2", 54.25}, {"AVX-512", 47.125}})},
    {"PassKernelAlone", WithCaches(8, {{3, "Unified", 8 << 20, 8}}),
     {"pass kernel: portable, the only version for this processor"}, BoundPass("portable", {})},
    {"GovernorThatMovesTheClock", WithCaches(8, {{3, "Unified", 8 << 20, 8}}, "powersave"),
     {"the CPU frequency governor is 'powersave', not 'performance': clock changes may spread "
      "the times"}},
};

void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

class Notes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(Notes, SayWhereBandwidthStopsAndWhatTheMachineMeans) {
  const NotesCase& c = GetParam();
  const std::vector<std::string> notes =
      NotesOf(c.machine, c.measured, Provenance(), Summarize(kPlateauRun), Detail::kFull);
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0].rfind("aggregate bandwidth stops growing at N = 3", 0), 0u) << notes[0];
  EXPECT_EQ(notes[1].rfind("machine: ", 0), 0u) << notes[1];
  EXPECT_NE(notes[1].find("(measured here)"), std::string::npos) << notes[1];
  // An unknown governor is said to be unknown, never left out.
  EXPECT_NE(notes[1].find(c.machine.governor.empty() ? ", governor unknown"
                                                     : ", governor " + c.machine.governor),
            std::string::npos)
      << notes[1];
  for (const std::string& want : c.want) {
    EXPECT_NE(std::find(notes.begin(), notes.end(), want), notes.end())
        << "missing: " << want << "\nnotes:\n" << ::testing::PrintToString(notes);
  }
}

// Where bandwidth never stopped growing, the headline says so and names no
// cause: shared CPUs cannot explain a limit that was not reached.
struct HeadlineCase {
  const char* name;
  std::vector<Millis> ms;  // one run
  const char* headline;
};

const HeadlineCase kHeadlines[] = {
    // Every trial 100 ms: N x 83.89 GB/s, growing to the last.
    {"GrowsThroughEight", {100, 100, 100, 100, 100, 100, 100, 100},
     "aggregate bandwidth still grew through N = 8 (the highest best bandwidth is the last "
     "trial's, 671.09 GB/s at N = 8): the limit lies beyond eight workers"},
    {"GrowsThroughTheLastTrialThatFinished", {100, 100, 100},
     "aggregate bandwidth still grew through N = 3 (the highest best bandwidth is the last "
     "trial's, 251.66 GB/s at N = 3): the limit lies beyond the trials that finished"},
    // A CPU hog beside the runs: 83.89 GB/s at N = 1, 90.08 at N = 8, the
    // rest below. Not growing is not a limit with a cause.
    {"FlatWithinTheBandOfOneWorker", {100, 200, 300, 400, 500, 600, 700, 745},
     "aggregate bandwidth did not grow with the workers: the highest best bandwidth, 90.08 GB/s "
     "at N = 8, is within 15 % of N = 1's 83.89 GB/s"},
    {"FlatWithOneWorkerTheFastest", {100, 210, 320, 430, 540, 650, 760, 870},
     "aggregate bandwidth did not grow with the workers: the highest best bandwidth, 83.89 GB/s "
     "at N = 1, is within 15 % of N = 1's 83.89 GB/s"},
    // Just past the band: 1.16 x one worker's grew, and the headline says
    // where it stopped.
    {"JustPastTheBand", {100, 200, 300, 400, 500, 600, 700, 690},
     "aggregate bandwidth still grew through N = 8 (the highest best bandwidth is the last "
     "trial's, 97.26 GB/s at N = 8): the limit lies beyond eight workers"},
    // The highest at N = 8, but N = 7 within 5 % of it: it stopped at 7.
    {"HighestLastButFlatBefore", {100, 100, 100, 100, 100, 100, 100, 110},
     "aggregate bandwidth stops growing at N = 7 (the first N within 5 % of the highest)"
     ": 587.20 GB/s; the highest is 610.08 GB/s at N = 8; likely cause: from "
     "N = 3 workers share the 2 logical CPUs they could use"},
};

void PrintTo(const HeadlineCase& c, std::ostream* os) { *os << c.name; }

class Headlines : public ::testing::TestWithParam<HeadlineCase> {};

TEST_P(Headlines, NeverClaimALimitTheFiguresDoNotShow) {
  const Machine two_cpus = WithCaches(2, {});
  const std::vector<std::string> notes =
      NotesOf(two_cpus, Measured{}, Provenance(), Summarize({Times(GetParam().ms)}), Detail::kFull);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], GetParam().headline);
}

INSTANTIATE_TEST_SUITE_P(Runs, Headlines, ::testing::ValuesIn(kHeadlines),
                         [](const ::testing::TestParamInfo<HeadlineCase>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Machines, Notes, ::testing::ValuesIn(kNotesCases),
                         [](const ::testing::TestParamInfo<NotesCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// Runs made while other work took the CPUs say so before the headline, in
// the brief report too; quiet runs do not.
TEST(BusyRuns, SaySoBeforeTheHeadline) {
  Machine machine;
  machine.other_share = 0.63;
  for (Detail detail : {Detail::kBrief, Detail::kFull}) {
    const std::vector<std::string> notes =
        NotesOf(machine, Measured(), Provenance(), Summarize(kPlateauRun), detail);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0],
              "measured while other work took 63.0 % of the CPU time: these figures are lower "
              "bounds");
    EXPECT_EQ(notes[1].rfind("aggregate bandwidth", 0), 0u) << notes[1];
  }
  machine.other_share = 0.02;
  const std::vector<std::string> quiet =
      NotesOf(machine, Measured(), Provenance(), Summarize(kPlateauRun), Detail::kFull);
  EXPECT_EQ(quiet[0].rfind("aggregate bandwidth", 0), 0u) << quiet[0];
}

// How precise each median is: its interval from six runs on, the runs it
// takes where there are fewer, nothing for one run; and where runs were
// made for a precision the budget cut short, the runs each N still needs.
struct IntervalsCase {
  const char* name;
  int runs;                    // runs of kPlateauRun's times, each a little slower
  double precision;            // asked for; 0: none
  int needed_at_8;             // runs_needed set on N = 8 (with a precision)
  std::vector<std::string> in; // in the note, in order; empty: no note at all
};

const IntervalsCase kIntervals[] = {
    {"one_run_says_nothing", 1, 0, 0, {}},
    {"three_runs_ask_for_six",
     3,
     0,
     0,
     {"95 % interval of the median bandwidth, from the runs' order statistics: none for N = 1-8: "
      "it takes at least 6 runs"}},
    {"six_runs_give_each_median_its_interval",
     6,
     0,
     0,
     {"95 % interval of the median bandwidth, from the runs' order statistics: N = 1 ",
      " GB/s (\u00b1", "N = 8 "}},
    {"the_budget_ended_first",
     6,
     0.5,
     40,
     {"N = 8 ", "; not yet within \u00b150 % when the budget ended, the medians would need: N = 8 "
                "about 40 runs"}},
    {"neighbours_needing_the_same_are_said_once",
     3,
     0.02,
     0,
     {"; not yet within \u00b12 % when the budget ended, the medians would need: N = 1-8 about 6 "
      "runs"}},
};

class Intervals : public ::testing::TestWithParam<IntervalsCase> {};

TEST_P(Intervals, SayHowPreciseEachMedianIs) {
  const IntervalsCase& c = GetParam();
  std::vector<::Run> runs;
  for (int k = 0; k < c.runs; ++k) {
    ::Run run = kPlateauRun[0];
    for (Millis& ms : run.ms) ms += k;
    runs.push_back(run);
  }
  const Machine machine;
  RunsReport report = JudgeRuns(machine, Measured(), runs);
  report.precision = c.precision;
  for (Row& r : report.rows) {
    if (c.precision > 0) r.runs_needed = std::max(r.runs, RunsNeeded(r, c.precision));
  }
  if (c.needed_at_8 > 0) report.rows.back().runs_needed = c.needed_at_8;
  std::string note;
  for (const Note& n : RunsNotes(report, machine, Measured(), Provenance(), Detail::kFull)) {
    if (n.kind == NoteKind::kIntervals) note = n.text;
  }
  if (c.in.empty()) {
    EXPECT_EQ(note, "");
    return;
  }
  size_t at = 0;
  for (const std::string& part : c.in) {
    const size_t found = note.find(part, at);
    ASSERT_NE(found, std::string::npos) << "\"" << part << "\" in " << note;
    at = found + part.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Intervals, ::testing::ValuesIn(kIntervals),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs made here with --latency: the limiter right after the headline, the
// rest of latency's notes at the end; runs without it carry none of them.
TEST(LatencyWithRuns, TheLimiterFollowsTheHeadline) {
  Measured measured;
  Latency& l = measured.latency;
  l.at_rest = {{32 << 10, {1.2, 1.1, 1.3}}, {256LL << 20, {110, 108, 112}}};
  l.memory_bytes = 256LL << 20;
  l.loaded = {{0, 7, 182, {290, 285, 296}}, {0.2, 7, 180, {262, 258, 270}}, {1, 0, 0, {110, 108, 112}}};
  const Machine machine;
  const std::vector<std::string> with =
      NotesOf(machine, measured, Provenance(), Summarize(kPlateauRun), Detail::kFull);
  ASSERT_GE(with.size(), 3u);
  EXPECT_EQ(with[0].rfind("aggregate bandwidth", 0), 0u) << with[0];
  EXPECT_EQ(with[1].rfind("limiter: the memory system: latency under the heaviest load 2.6x", 0),
            0u)
      << with[1];
  EXPECT_NE(std::find_if(with.begin(), with.end(),
                         [](const std::string& n) { return n.rfind("latency at rest: ", 0) == 0; }),
            with.end());
  const std::vector<std::string> without =
      NotesOf(machine, Measured(), Provenance(), Summarize(kPlateauRun), Detail::kFull);
  for (const std::string& note : without) {
    EXPECT_EQ(note.find("limiter"), std::string::npos) << note;
    EXPECT_EQ(note.find("latency"), std::string::npos) << note;
  }
}

// Runs made here with a sweep one of whose rounds something outside slowed:
// the sweep's note counts it out, and in full the sweep's notes name it.
TEST(SweepWithRuns, SaysWhichRoundsWereLeftOut) {
  Measured measured;
  Scaling& s = measured.scaling;
  s.counts = {1, 2};
  s.placements = {"spread"};
  s.rounds = s.rounds_asked = 5;
  const double probes[] = {20.1, 19.9, 11.2, 20, 20.2};
  for (int round = 0; round < 5; ++round) {
    for (int threads : {1, 2}) {
      ScalingPoint p;
      p.threads = threads;
      p.placement = "spread";
      p.round = round;
      p.gbps = (round == 2 ? 12 : 20) * threads;
      p.probe_gbps = probes[round];
      p.cpus = std::vector<int>(threads, 0);
      s.points.push_back(p);
    }
  }
  const std::vector<std::string> notes =
      NotesOf(Machine(), measured, Provenance(), Summarize(kPlateauRun), Detail::kFull);
  const auto has = [&notes](const std::string& start) {
    return std::any_of(notes.begin(), notes.end(),
                       [&start](const std::string& n) { return n.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(has("bandwidth by threads, measured here with threads pinned (5 rounds, 1 disturbed, "
                  "left out): "));
  EXPECT_TRUE(has("bandwidth by threads: disturbed, left out of best and median: 1 of 5 rounds"));
}

}  // namespace
