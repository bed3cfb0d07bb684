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
    {"NoWorkerStartsBeforeAllAreReady", MEMSCALE_FAULT_BIN, {}, {}, Stdout::kCaptured, 8, nullptr, 0, ""},
    {"CreationFailsInTheFirstTrial", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 1 0"},
     Stdout::kCaptured, 0, "Thread #0 creation failed", 1, ""},
    {"CreationFailsForALaterSlot", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 4 2"},
     Stdout::kCaptured, 3, "Thread #2 creation failed", 1, ""},
    {"CreationFailsForTheLastSlot", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=create 3 2"},
     Stdout::kCaptured, 2, "Thread #2 creation failed", 1, ""},
    {"AllocationFailsInTheFirstTrial", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=alloc 1 0"},
     Stdout::kCaptured, 0, "Thread #0 allocation failed", 1, ""},
    {"AllocationFailsForOneOfSeveral", MEMSCALE_FAULT_BIN, {}, {"MEMSCALE_FAULT=alloc 3 1"},
     Stdout::kCaptured, 2, "Thread #1 allocation failed", 1, ""},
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
    const std::regex report("NumThread=" + std::to_string(n) + "\t[0-9]+\t");
    EXPECT_TRUE(std::regex_match(lines[n - 1], report)) << "line " << n << ": " << lines[n - 1];
  }
  if (c.failure) {
    EXPECT_EQ(lines.back(), c.failure);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Memscale, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
