// memscale's lines read into runs, and runs refused with the line and why.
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
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"
#include "report_notes.h"
#include "report_parts.h"

namespace {

// ---- reading ----

struct RunShape {
  // Finished trials, which is the number of times the run must hold.
  size_t trials;
  RunEnd end;
  // Counted from 1, and equal to the worker count of the trial that failed: after two finished
  // trials a failure belongs to trial 3. It is 0 in the rows whose run did not fail.
  int failed_trial;
  // Worker numbers count from 0, so trial 3 can list 0, 1 and 2, in rising order.
  std::vector<int> failed_slots;
  Failure failure;
};

// One input with either the runs it must give or the line and reason of its refusal; error_line
// decides which half the test looks at.
struct ParseCase {
  const char* name;
  const char* input;
  std::vector<RunShape> runs;  // when the input is good
  // Counted from 1, blank lines included, which leaves 0 free to mean a good input.
  int error_line;              // 0 when the input is good
  const char* error_why;       // part of the reason
};

// These strings are named constants because ParseCase keeps a bare pointer: the text of a
// temporary would be gone before the test ran. They also have to stand above kParseCases, as
// objects in one file are initialised from top to bottom.
const std::string kTwoRuns = std::string(kRun) + kRun;
const std::string kRunThenFailure = std::string(kRun) + "Thread #0 creation failed\n";

// Eight finished trials make a run complete. The last three values are fillers here, since the
// test compares them only for a failed run.
const RunShape kComplete{8, RunEnd::kComplete, 0, {}, Failure::kNone};
// A complete run as copy and paste leaves it: spaces for tabs, trailing
// blanks lost or added, blank lines before and after.
const char kPastedRun[] =
    "\n  \nNumThread=1 10\nNumThread=2  20 \nNumThread=3\t \t30\t\t\nNumThread=4\t40\n"
    "NumThread=5\t50\t\nNumThread=6 60\t\nNumThread=7\t70 \nNumThread=8\t80\n\n\t\n";
const std::string kPastedRuns = std::string(kPastedRun) + kPastedRun;
// Lines longer than any memscale prints, otherwise well formed.
const std::string kOverLongReport = "NumThread=1" + std::string(kMaxLineBytes, ' ') + "10\n";

const ParseCase kParseCases[] = {
    {"OneRun", kRun, {kComplete}, 0, ""},
    {"CrLfEndings",
     "NumThread=1\t10\t\r\nNumThread=2\t20\t\r\nNumThread=3\t30\t\r\nNumThread=4\t40\t\r\n"
     "NumThread=5\t50\t\r\nNumThread=6\t60\t\r\nNumThread=7\t70\t\r\nNumThread=8\t80\t\r\n",
     {kComplete}, 0, ""},
    {"RunsBackToBack", kTwoRuns.c_str(), {kComplete, kComplete}, 0, ""},
    {"NoFinalNewline", "NumThread=1\t10\t\nNumThread=2\t20\t",
     {{2, RunEnd::kInterrupted, 0, {}, Failure::kNone}}, 0, ""},
    {"CreationFailsMidRun", "NumThread=1\t10\t\nNumThread=2\t20\t\nThread #1 creation failed\n",
     {{2, RunEnd::kFailed, 3, {1}, Failure::kCreation}}, 0, ""},
    {"AllocationFailsInTheFirstTrial", "Thread #0 allocation failed\n",
     {{0, RunEnd::kFailed, 1, {0}, Failure::kAllocation}}, 0, ""},
    // memscale prints a line for every worker of the trial that got no array.
    {"SeveralAllocationFailuresAreOneFailedTrial",
     "NumThread=1\t10\t\nThread #0 allocation failed\nThread #1 allocation failed\n",
     {{1, RunEnd::kFailed, 2, {0, 1}, Failure::kAllocation}}, 0, ""},
    {"SomeWorkersOfATrialFailAllocation",
     "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=3\t30\t\nThread #1 allocation failed\n"
     "Thread #3 allocation failed\nNumThread=1\t11\t\n",
     {{3, RunEnd::kFailed, 4, {1, 3}, Failure::kAllocation}, {1, RunEnd::kInterrupted, 0, {}, Failure::kNone}}, 0, ""},
    // A lower slot cannot continue the list: it is the next run failing.
    {"LowerSlotStartsTheNextRun",
     "NumThread=1\t10\t\nThread #1 allocation failed\nThread #0 allocation failed\n",
     {{1, RunEnd::kFailed, 2, {1}, Failure::kAllocation}, {0, RunEnd::kFailed, 1, {0}, Failure::kAllocation}}, 0,
     ""},
    {"CreationFailureAfterAllocationFailuresIsTheNextRun",
     "Thread #0 allocation failed\nThread #0 creation failed\n",
     {{0, RunEnd::kFailed, 1, {0}, Failure::kAllocation}, {0, RunEnd::kFailed, 1, {0}, Failure::kCreation}}, 0, ""},
    {"CreationFailureNeverListsAFurtherWorker",
     "NumThread=1\t10\t\nThread #0 creation failed\nThread #1 creation failed\n", {}, 3,
     "the trial with 1 worker has no worker #1"},
    {"FailureAfterACompleteRunStartsANewRun", kRunThenFailure.c_str(),
     {kComplete, {0, RunEnd::kFailed, 1, {0}, Failure::kCreation}}, 0, ""},
    {"LinesStopMidRun", "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=3\t30\t\n",
     {{3, RunEnd::kInterrupted, 0, {}, Failure::kNone}}, 0, ""},
    {"NewRunCutsTheLastShort", "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=1\t11\t\n",
     {{2, RunEnd::kInterrupted, 0, {}, Failure::kNone}, {1, RunEnd::kInterrupted, 0, {}, Failure::kNone}}, 0, ""},
    {"EmptyInput", "", {}, 0, ""},
    {"OnlyBlankLines", "\n \t\n\r\n", {}, 0, ""},
    {"NotAMemscaleLine", "NumThread=1\t10\t\nhello\n", {}, 2, "not a line of memscale's output"},
    // Copy and paste: blanks for the tabs, blank lines between and after runs.
    {"PastedRuns", kPastedRuns.c_str(), {kComplete, kComplete}, 0, ""},
    {"SpacesForTabs", "NumThread=1 10 \n", {{1, RunEnd::kInterrupted, 0, {}, Failure::kNone}}, 0, ""},
    {"MissingTrailingTab", "NumThread=1\t10\n", {{1, RunEnd::kInterrupted, 0, {}, Failure::kNone}}, 0, ""},
    {"FailureLineWithTrailingBlanks", "NumThread=1\t10\t\nThread #1 creation failed \t\n",
     {{1, RunEnd::kFailed, 2, {1}, Failure::kCreation}}, 0, ""},
    {"BlankLineAfterAnUnfinishedRun", "NumThread=1\t10\t\n\n",
     {{1, RunEnd::kInterrupted, 0, {}, Failure::kNone}}, 0, ""},
    {"BlankLineInsideARun", "NumThread=1\t10\t\n\nNumThread=2\t20\t\n", {}, 3,
     "line 2 is blank, inside a run"},
    {"BlankLineBeforeAFailure", "NumThread=1\t10\t\n \nThread #0 creation failed\n", {}, 3,
     "line 2 is blank, inside a run"},
    {"BlankLineInsideAFailureList",
     "NumThread=1\t10\t\nThread #0 allocation failed\n\nThread #1 allocation failed\n", {}, 4,
     "the trial with 1 worker has no worker #1"},
    {"NoBlankBetweenTheFields", "NumThread=110\t\n", {}, 1, "not a line"},
    {"LineLongerThanAnyOfMemscales", kOverLongReport.c_str(), {}, 1, "not a line"},
    {"NegativeTime", "NumThread=1\t-3\t\n", {}, 1, "not a line"},
    {"SkippedTrial", "NumThread=1\t10\t\nNumThread=3\t30\t\n", {}, 2, "expected NumThread=2"},
    {"RunNotStartingAtOne", "NumThread=2\t20\t\n", {}, 1, "expected NumThread=1"},
    {"WorkerCountTooHigh", "NumThread=9\t90\t\n", {}, 1, "out of range"},
    {"WorkerCountZero", "NumThread=0\t0\t\n", {}, 1, "out of range"},
    {"FailedWorkerNotInItsTrial", "NumThread=1\t10\t\nThread #2 creation failed\n", {}, 2,
     "has no worker #2"},
    {"UnknownFailure", "Thread #0 launch failed\n", {}, 1, "not a line"},
    // Near misses of a report line: each differs from one in a single place.
    {"TrailingJunk", "NumThread=1\t10\tjunk\n", {}, 1, "not a line"},
    {"LeadingSpace", " NumThread=1\t10\t\n", {}, 1, "not a line"},
    {"LowerCaseName", "numthread=1\t10\t\n", {}, 1, "not a line"},
    {"SignedWorkerCount", "NumThread=+1\t10\t\n", {}, 1, "not a line"},
    {"HexadecimalTime", "NumThread=1\t0x10\t\n", {}, 1, "not a line"},
    {"FractionalTime", "NumThread=1\t10.5\t\n", {}, 1, "not a line"},
    {"TimeWiderThan32Bits", "NumThread=1\t12345678901\t\n", {}, 1, "not a line"},
    {"CarriageReturnInside", "NumThread=1\t10\r\t\n", {}, 1, "not a line"},
    {"FailureLineWithJunk", "Thread #0 creation failed!\n", {}, 1, "not a line"},
    {"FailureLineWithoutSlot", "Thread # creation failed\n", {}, 1, "not a line"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing case would be shown as raw bytes and not by its name.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; it only ties the row type to the tests below.
class Parse : public ::testing::TestWithParam<ParseCase> {};

// Each row is parsed from memory under a made-up source name, and then goes down one of two paths:
// a refusal is checked for source, line and reason, a success for the shape of each run.
TEST_P(Parse, ReadsRunsOrStopsAtTheFirstBadLine) {
  const ParseCase& c = GetParam();
  std::istringstream in(c.input);
  // The leading :: is needed inside a test body, where plain Run would name the member function of
  // testing::Test.
  std::vector<::Run> runs;
  ParseError error{};
  const bool ok = ParseRuns(in, "input.txt", &runs, &error);
  if (c.error_line != 0) {
    ASSERT_FALSE(ok);
    EXPECT_EQ(error.source, "input.txt");
    EXPECT_EQ(error.line, c.error_line);
    // Only a part of the reason is looked for, so the words around it may change without touching
    // the table. The full text is printed when the part is missing.
    EXPECT_NE(error.why.find(c.error_why), std::string::npos) << error.why;
    // A refused input has no expected runs, so whatever was read before the bad line is not
    // checked.
    return;
  }
  ASSERT_TRUE(ok) << error.line << ": " << error.why;
  // This has to stop the test on a mismatch, because the loop indexes the expected runs by the
  // same i.
  ASSERT_EQ(runs.size(), c.runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    EXPECT_EQ(runs[i].ms.size(), c.runs[i].trials);
    EXPECT_EQ(runs[i].end, c.runs[i].end);
    // For other endings the failure fields are left out of the comparison, so the table makes no
    // promise about them.
    if (c.runs[i].end == RunEnd::kFailed) {
      EXPECT_EQ(runs[i].failed_trial, c.runs[i].failed_trial);
      EXPECT_EQ(runs[i].failed_slots, c.runs[i].failed_slots);
      EXPECT_EQ(runs[i].failure, c.runs[i].failure);
    }
  }
}

// The table above checks only how many times a run holds; here the values and their order are
// checked too.
TEST(ParseTimes, KeepsEachTrialsTimeInOrder) {
  std::istringstream in(kRun);
  std::vector<::Run> runs;
  ParseError error{};
  ASSERT_TRUE(ParseRuns(in, "input.txt", &runs, &error));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].ms, (std::vector<Millis>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(runs[0].first_line, 1);
}

// Ten digits, the most memscale prints, are held exactly on every target.
TEST(ParseTimes, TenDigitsAreHeldExactly) {
  // Both values are too large for 32 bits, whose highest unsigned value is 4294967295. The second
  // is exactly 2^32 and would wrap to 0 in a narrower type. Eleven digits are refused, as the row
  // TimeWiderThan32Bits shows.
  std::istringstream in("NumThread=1\t9999999999\t\nNumThread=2\t4294967296\t\n");
  std::vector<::Run> runs;
  ParseError error{};
  ASSERT_TRUE(ParseRuns(in, "input.txt", &runs, &error)) << error.why;
  EXPECT_EQ(runs[0].ms, (std::vector<Millis>{9999999999LL, 4294967296LL}));
}

// A pasted run starts where its first report line is, after the blank lines.
TEST(ParseTimes, PastedRunsStartAtTheirFirstReportLine) {
  std::istringstream in(kPastedRuns);
  std::vector<::Run> runs;
  ParseError error{};
  ASSERT_TRUE(ParseRuns(in, "input.txt", &runs, &error)) << error.why;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].first_line, 3);
  // The twelve lines of the first copy and the two blank ones that open the second come before it:
  // 12 + 2 + 1 = 15.
  EXPECT_EQ(runs[1].first_line, 15);
  EXPECT_EQ(runs[1].ms, (std::vector<Millis>{10, 20, 30, 40, 50, 60, 70, 80}));
}

// The lines memscale's failures may leave, described.
struct EndCase {
  // Becomes the last part of the test's name.
  const char* name;
  // Must hold exactly one run that parses, since the test describes runs[0] and stops on any other
  // count.
  const char* input;
  const char* description;
};

// The rows cover the wording that changes with the counts: "worker" or "workers", "its array" or
// "their arrays", and "no trial", "trial 1" or "trials 1-2" finished. In ThreeWorkersWithoutArrays
// two trials finish, so the failing one has 3 workers and all of #0, #1 and #2 are listed.
const EndCase kEndCases[] = {
    {"OneWorkerNotStarted", "NumThread=1\t10\t\nThread #1 creation failed\n",
     "incomplete: worker #1 could not be started in the trial with 2 workers (creation failed); "
     "trial 1 finished"},
    {"OneWorkerWithoutArray", "Thread #0 allocation failed\n",
     "incomplete: worker #0 could not get its array in the trial with 1 worker (allocation "
     "failed); no trial finished"},
    {"TwoWorkersWithoutArrays",
     "NumThread=1\t10\t\nThread #0 allocation failed\nThread #1 allocation failed\n",
     "incomplete: workers #0 and #1 could not get their arrays in the trial with 2 workers "
     "(allocation failed); trial 1 finished"},
    {"ThreeWorkersWithoutArrays",
     "NumThread=1\t10\t\nNumThread=2\t20\t\nThread #0 allocation failed\n"
     "Thread #1 allocation failed\nThread #2 allocation failed\n",
     "incomplete: workers #0, #1 and #2 could not get their arrays in the trial with 3 workers "
     "(allocation failed); trials 1-2 finished"},
    {"LinesStop", "NumThread=1\t10\t\nNumThread=2\t20\t\n",
     "incomplete: the lines stop without a failure line; trials 1-2 finished"},
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// A fixture separate from Parse, because a fixture takes a single parameter type.
class RunEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnds, AreDescribedWithEveryWorkerThatFailed) {
  std::istringstream in(GetParam().input);
  std::vector<::Run> runs;
  ParseError error{};
  ASSERT_TRUE(ParseRuns(in, "input.txt", &runs, &error)) << error.why;
  ASSERT_EQ(runs.size(), 1u);
  // The whole sentence is compared, unlike the parse reasons above, so any change of wording in
  // DescribeEnd has to be made in the table as well.
  EXPECT_EQ(DescribeEnd(runs[0]), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnds, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           // GoogleTest wants these names unique and made of letters and digits,
                           // so a new row needs a name without spaces or dashes that no other row
                           // of its table has.
                           return std::string(info.param.name);
                         });

// The prefix Cases may be used again because the fixture differs. A row can be run alone by its
// full name, such as Cases/Parse.ReadsRunsOrStopsAtTheFirstBadLine/OneRun.
INSTANTIATE_TEST_SUITE_P(Cases, Parse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
