// Whether the machine was quiet while the runs went on or the caches were
// measured.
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

// ---- was the machine quiet? ----

// A busy finding as a case expects it: its kind and its figure (the share
// of the CPU time, or the trial's spread).
struct Found {
  BusyKind kind;
  double figure;
  int at = 0;  // kSpread: the trial; kRemeasured, kRose: the threads
};

std::vector<Found> FoundOf(const std::vector<::Busy>& busy) {
  std::vector<Found> found;
  for (const ::Busy& b : busy) {
    switch (b.kind) {
      case BusyKind::kOtherProcesses:
      case BusyKind::kHypervisor:
        found.push_back({b.kind, b.share});
        break;
      case BusyKind::kSpread:
        found.push_back({b.kind, std::round(100 * b.spread) / 100, b.n});
        break;
      case BusyKind::kRemeasured:
        found.push_back({b.kind, static_cast<double>(b.sizes.size()), b.threads});
        break;
      case BusyKind::kRose:
        found.push_back({b.kind, b.high_gbps / b.low_gbps, b.threads});
        break;
    }
  }
  return found;
}

bool operator==(const Found& a, const Found& b) {
  return a.kind == b.kind && std::fabs(a.figure - b.figure) < 1e-9 && a.at == b.at;
}
void PrintTo(const Found& f, std::ostream* os) {
  *os << "{kind " << static_cast<int>(f.kind) << ", " << f.figure << ", at " << f.at << "}";
}

struct BusyCase {
  const char* name;
  int usable_cpus;
  double other, steal;
  std::vector<std::vector<Millis>> runs;
  std::vector<Found> want;  // the busy findings, in order
};

const std::vector<Millis> kQuiet = {100, 105, 180, 300, 380, 440, 560, 640};
// Round times, so that each trial's spread is an exact ratio.
const std::vector<Millis> kFlat = {100, 200, 300, 400, 500, 600, 700, 800};

const BusyCase kBusyCases[] = {
    {"Quiet", 2, 0.005, 0.001, {kQuiet, kQuiet, kQuiet}, {}},
    {"UnknownOtherWorkAndSteal", 2, -1, -1, {kQuiet, kQuiet, kQuiet}, {}},
    // Other processes taking a tenth of the CPU time is still quiet; more
    // is not.
    {"OtherWorkAtATenth", 2, 0.10, 0, {kQuiet}, {}},
    {"OtherWorkAboveATenth", 2, 0.23, 0, {kQuiet}, {{BusyKind::kOtherProcesses, 0.23}}},
    {"OtherWorkJustAboveATenth", 1, 0.10004, 0, {kQuiet}, {{BusyKind::kOtherProcesses, 0.10004}}},
    // Steal of 2 % is a quiet guest's; above it, the CPUs were shared.
    {"StealAtTwoPercent", 2, 0, 0.02, {kQuiet}, {}},
    {"StealAboveTwoPercent", 2, 0, 0.034, {kQuiet}, {{BusyKind::kHypervisor, 0.034}}},
    {"StealJustAboveTwoPercent", 2, 0, 0.0201, {kQuiet}, {{BusyKind::kHypervisor, 0.0201}}},
    {"BothAboveTheirShares", 2, 0.5, 0.1, {kQuiet},
     {{BusyKind::kOtherProcesses, 0.5}, {BusyKind::kHypervisor, 0.1}}},
    // One trial whose runs spread far beyond the others'.
    {"OneTrialSpreadsFar", 2, 0, 0,
     {kQuiet, kQuiet, {100, 105, 180, 480, 380, 440, 560, 640}}, {{BusyKind::kSpread, 1.60, 4}}},
    // Every trial spread alike: a noisy machine, not one trial's outlier.
    {"AllTrialsSpreadAlike", 2, 0, 0,
     {kQuiet, {130, 137, 234, 390, 494, 572, 728, 832}, kQuiet}, {}},
    // The floor: a trial at 1.30 x its fastest beside quiet ones is named,
    // one at 1.24 x is not.
    {"OneTrialAtOnePointThirty", 2, 0, 0,
     {kFlat, kFlat, {100, 200, 300, 520, 500, 600, 700, 800}}, {{BusyKind::kSpread, 1.30, 4}}},
    {"OneTrialJustBelowTheFloor", 2, 0, 0, {kFlat, kFlat, {100, 200, 300, 496, 500, 600, 700, 800}},
     {}},
    // The factor: 1.26 x against a median of 1.10 x is less than three times
    // the median's excess.
    {"FactorOfTheMedianSpread", 2, 0, 0,
     {kFlat, {110, 220, 330, 504, 550, 660, 770, 880}, kFlat}, {}},
    // The median, not the quietest trial: seven at 1.3 x and one at 1.0 x
    // are a noisy machine.
    {"SevenSpreadOneQuiet", 2, 0, 0,
     {kFlat, {100, 260, 390, 520, 650, 780, 910, 1040}, kFlat}, {}},
    // With fewer than 3 runs no spread is judged.
    {"TwoRunsOnly", 2, 0, 0, {kQuiet, {100, 105, 180, 480, 380, 440, 560, 640}}, {}},
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyRuns : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyRuns, FindsWhatKeptTheMachineBusy) {
  const BusyCase& c = GetParam();
  Machine m = WithUsable(8, c.usable_cpus, {});
  m.other_share = c.other;
  m.steal_share = c.steal;
  // The load average when the runs began is context, never a busy finding:
  // it is a decaying mean of the minute before.
  m.load_average = 50;
  std::vector<::Run> runs;
  for (const std::vector<Millis>& ms : c.runs) runs.push_back(Times(ms));
  const std::vector<::Busy> busy = RunsBusy(m, Summarize(runs));
  EXPECT_EQ(FoundOf(busy), c.want);
  for (const ::Busy& b : busy) EXPECT_EQ(b.during, BusyDuring::kRuns);
}

INSTANTIATE_TEST_SUITE_P(Sets, BusyRuns, ::testing::ValuesIn(kBusyCases),
                         [](const ::testing::TestParamInfo<BusyCase>& info) {
                           return std::string(info.param.name);
                         });

// The measurement of the caches found busy: what else took the CPUs while
// it went on, the points something slowed, measured again or not.
struct MeasuringCase {
  const char* name;
  double other, steal;
  int raised;      // index of a point raised by half; -1 for none
  int remeasured;  // index of a point marked measured again; -1 for none
  std::vector<size_t> disturbed;
  std::vector<Found> want;
};

const MeasuringCase kMeasuringCases[] = {
    {"Quiet", 0.01, 0.001, -1, -1, {}, {}},
    {"OtherWorkWhileMeasuring", 0.2, 0, -1, -1, {}, {{BusyKind::kOtherProcesses, 0.2}}},
    {"StealWhileMeasuring", -1, 0.05, -1, -1, {}, {{BusyKind::kHypervisor, 0.05}}},
    // The one-thread curve at 22 GB/s from 64 MiB: one point half again as
    // fast as the one before it, which something slowed.
    {"RiseAfterTheDrop", -1, -1, 15, -1, {14}, {{BusyKind::kRose, 1.5, 1}}},
    // A rise of a third is within what two points of one level may differ.
    {"RiseWithinTwoBands", -1, -1, 15, -1, {}, {}},
    // The slowed point measured again and now in line: said so, no rise.
    {"MeasuredAgainAndInLine", -1, -1, -1, 14, {}, {{BusyKind::kRemeasured, 1, 1}}},
    // Measured again and still slower: both found.
    {"MeasuredAgainAndStillSlow", -1, -1, 15, 14, {14},
     {{BusyKind::kRemeasured, 1, 1}, {BusyKind::kRose, 1.5, 1}}},
};

class BusyMeasuring : public ::testing::TestWithParam<MeasuringCase> {};

TEST_P(BusyMeasuring, FindsWhatDisturbedTheMeasurement) {
  const MeasuringCase& c = GetParam();
  Hierarchy h = IntelGuest();
  h.other_share = c.other;
  h.steal_share = c.steal;
  if (c.raised >= 0) h.points[c.raised].gbps *= c.want.empty() ? 1.33 : 1.5;
  if (c.remeasured >= 0) h.points[c.remeasured].remeasured = true;
  const std::vector<::Busy> busy = ::MeasuringBusy(h);
  EXPECT_EQ(FoundOf(busy), c.want) << ::testing::PrintToString(h.points);
  for (const ::Busy& b : busy) {
    EXPECT_EQ(b.during, BusyDuring::kCaches);
    if (b.kind == BusyKind::kRose) {
      EXPECT_EQ(b.remeasured, c.remeasured >= 0);
    }
  }
  EXPECT_EQ(DisturbedPoints(h), c.disturbed);
}

// A point the system paged during is left out: the one before it is held
// against the one after it.
TEST(BusyMeasuring, DiscardedPointsAreSkipped) {
  Hierarchy h = IntelGuest();
  h.points[15].gbps *= 1.5;
  h.points[15].discarded = true;
  EXPECT_EQ(DisturbedPoints(h), std::vector<size_t>{});
  h.points[16].gbps *= 1.5;
  EXPECT_EQ(DisturbedPoints(h), std::vector<size_t>{14});
}

INSTANTIATE_TEST_SUITE_P(Curves, BusyMeasuring, ::testing::ValuesIn(kMeasuringCases),
                         [](const ::testing::TestParamInfo<MeasuringCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
