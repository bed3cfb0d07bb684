// memscale run end to end as a user runs it: its report lines, its failure
// lines and its exit status. The fault cases run memscale_fault, the same
// driver and worker linked with a test double (fault_double.cpp) that makes
// thread creation or allocation fail where MEMSCALE_FAULT says, and that
// checks in every trial that no worker starts its passes before all of the
// trial's workers are ready.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

constexpr long kLeastTrialMs = 1;

// What memscale_fault says of each trial whose timed interval it watched.
const char kWitnesses[] = "(trial [1-8]: start read with all [1-8] workers ready and prepared, "
                          "end read after all [1-8] ended\n)*";

struct Case {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> env;
  Stdout stdout_mode;
  int reports;              // report lines for trials 1..reports
  const char* failure;      // the line after them, or null
  int status;
  const char* err;          // regex the whole of standard error must match
};

const Case kCases[] = {
    {"CompleteRun", MEMSCALE_BIN, {}, {}, Stdout::kCaptured, 8, nullptr, 0, ""},
    {"InputChangesNothing", MEMSCALE_BIN, {"--threads", "2", "-n", "17", "x y"},
     {"MEMSCALE_THREADS=2", "MEMSCALE_FAULT=create 1 0"}, Stdout::kCaptured, 8, nullptr, 0, ""},
    {"NoWorkerStartsBeforeAllAreReady", MEMSCALE_FAULT_BIN, {}, {}, Stdout::kCaptured, 8, nullptr,
     0, kWitnesses},
    {"CreationFailsInTheFirstTrial", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 1 0"},
     Stdout::kCaptured, 0, "Thread #0 creation failed", 1, kWitnesses},
    {"CreationFailsForALaterSlot", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 4 2"},
     Stdout::kCaptured, 3, "Thread #2 creation failed", 1, kWitnesses},
    {"CreationFailsForTheLastSlot", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 3 2"},
     Stdout::kCaptured, 2, "Thread #2 creation failed", 1, kWitnesses},
    {"AllocationFailsInTheFirstTrial", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=alloc 1 0"},
     Stdout::kCaptured, 0, "Thread #0 allocation failed", 1, kWitnesses},
    {"AllocationFailsForOneOfSeveral", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=alloc 3 1"},
     Stdout::kCaptured, 2, "Thread #1 allocation failed", 1, kWitnesses},
    {"StandardOutputOnAFullDisk", MEMSCALE_BIN, {}, {}, Stdout::kDiskFull, 0, nullptr, 1,
     "memscale: cannot write to standard output: File too large\n"},
    {"StandardOutputClosed", MEMSCALE_BIN, {}, {}, Stdout::kClosed, 0, nullptr, 1,
     "memscale: cannot write to standard output: Bad file descriptor\n"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Memscale : public ::testing::TestWithParam<Case> {};

TEST_P(Memscale, PrintsItsLinesAndTellsTheTruthInItsStatus) {
  const Case& c = GetParam();
  const Result r = RunProgram(Launch{c.program, c.args, c.env, "/dev/null", c.stdout_mode});

  EXPECT_EQ(r.status, c.status);
  EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << "standard error:\n" << r.err;

  std::vector<std::string> lines;
  std::string::size_type from = 0, nl;
  while ((nl = r.out.find('\n', from)) != std::string::npos) {
    lines.push_back(r.out.substr(from, nl - from));
    from = nl + 1;
  }
  EXPECT_EQ(from, r.out.size()) << "output does not end in a newline";
  ASSERT_EQ(lines.size(), static_cast<size_t>(c.reports + (c.failure ? 1 : 0))) << r.out;
  for (int n = 1; n <= c.reports; ++n) {
    const std::regex report("NumThread=" + std::to_string(n) + "\t([0-9]+)\t");
    std::smatch ms;
    ASSERT_TRUE(std::regex_match(lines[n - 1], ms, report)) << "line " << n << ": " << lines[n - 1];
    // A trial streams at least 8 GB: no machine does that in under a
    // millisecond, so a 0 means the clock was read in the wrong place.
    EXPECT_GE(std::stol(ms[1]), kLeastTrialMs) << "line " << n;
  }
  if (c.failure) {
    EXPECT_EQ(lines.back(), c.failure);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Memscale, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// The timed interval holds what it must, in each trial: memscale_fault
// watches the clock readings and the signals (see fault_double.cpp). The
// run is cut short after trial N by a worker that cannot be started in the
// next, so each case runs only the trials it needs.
struct IntervalCase {
  int trial;
};

const IntervalCase kIntervalCases[] = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}};

void PrintTo(const IntervalCase& c, std::ostream* os) { *os << "trial " << c.trial; }

class TimedInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(TimedInterval, StartsWhenAllArePreparedAndEndsWhenAllHaveEnded) {
  const int n = GetParam().trial;
  std::vector<std::string> env;
  if (n < 8) env.push_back("MEMSCALE_FAULT=create " + std::to_string(n + 1) + " 0");
  const Result r = RunProgram(Launch{MEMSCALE_FAULT_BIN, {}, env, "/dev/null", Stdout::kCaptured});
  EXPECT_EQ(r.status, n < 8 ? 1 : 0) << r.err;
  EXPECT_EQ(r.err.find("breach"), std::string::npos) << r.err;
  const std::string witness = "trial " + std::to_string(n) + ": start read with all " +
                              std::to_string(n) + " workers ready and prepared, end read after "
                              "all " + std::to_string(n) + " ended\n";
  EXPECT_NE(r.err.find(witness), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Trials, TimedInterval, ::testing::ValuesIn(kIntervalCases),
                         [](const ::testing::TestParamInfo<IntervalCase>& info) {
                           return "Trial" + std::to_string(info.param.trial);
                         });

}  // namespace
