// memscale-report's parts: reading memscale's lines, the figures per worker
// count, the notes on the machine, and the three output formats.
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

namespace {

// ---- reading ----

struct RunShape {
  size_t trials;
  RunEnd end;
  int failed_trial;
  std::vector<int> failed_slots;
  const char* failure;
};

struct ParseCase {
  const char* name;
  const char* input;
  std::vector<RunShape> runs;  // when the input is good
  int error_line;              // 0 when the input is good
  const char* error_why;       // part of the reason
};

// The lines of one complete run; the times are 10, 20, ... 80 ms.
const char kRun[] =
    "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=3\t30\t\nNumThread=4\t40\t\n"
    "NumThread=5\t50\t\nNumThread=6\t60\t\nNumThread=7\t70\t\nNumThread=8\t80\t\n";
const std::string kTwoRuns = std::string(kRun) + kRun;
const std::string kRunThenFailure = std::string(kRun) + "Thread #0 creation failed\n";

const RunShape kComplete{8, RunEnd::kComplete, 0, {}, ""};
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
     {{2, RunEnd::kInterrupted, 0, {}, ""}}, 0, ""},
    {"CreationFailsMidRun", "NumThread=1\t10\t\nNumThread=2\t20\t\nThread #1 creation failed\n",
     {{2, RunEnd::kFailed, 3, {1}, "creation"}}, 0, ""},
    {"AllocationFailsInTheFirstTrial", "Thread #0 allocation failed\n",
     {{0, RunEnd::kFailed, 1, {0}, "allocation"}}, 0, ""},
    // memscale prints a line for every worker of the trial that got no array.
    {"SeveralAllocationFailuresAreOneFailedTrial",
     "NumThread=1\t10\t\nThread #0 allocation failed\nThread #1 allocation failed\n",
     {{1, RunEnd::kFailed, 2, {0, 1}, "allocation"}}, 0, ""},
    {"SomeWorkersOfATrialFailAllocation",
     "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=3\t30\t\nThread #1 allocation failed\n"
     "Thread #3 allocation failed\nNumThread=1\t11\t\n",
     {{3, RunEnd::kFailed, 4, {1, 3}, "allocation"}, {1, RunEnd::kInterrupted, 0, {}, ""}}, 0, ""},
    // A lower slot cannot continue the list: it is the next run failing.
    {"LowerSlotStartsTheNextRun",
     "NumThread=1\t10\t\nThread #1 allocation failed\nThread #0 allocation failed\n",
     {{1, RunEnd::kFailed, 2, {1}, "allocation"}, {0, RunEnd::kFailed, 1, {0}, "allocation"}}, 0,
     ""},
    {"CreationFailureAfterAllocationFailuresIsTheNextRun",
     "Thread #0 allocation failed\nThread #0 creation failed\n",
     {{0, RunEnd::kFailed, 1, {0}, "allocation"}, {0, RunEnd::kFailed, 1, {0}, "creation"}}, 0, ""},
    {"CreationFailureNeverListsAFurtherWorker",
     "NumThread=1\t10\t\nThread #0 creation failed\nThread #1 creation failed\n", {}, 3,
     "the trial with 1 worker has no worker #1"},
    {"FailureAfterACompleteRunStartsANewRun", kRunThenFailure.c_str(),
     {kComplete, {0, RunEnd::kFailed, 1, {0}, "creation"}}, 0, ""},
    {"LinesStopMidRun", "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=3\t30\t\n",
     {{3, RunEnd::kInterrupted, 0, {}, ""}}, 0, ""},
    {"NewRunCutsTheLastShort", "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=1\t11\t\n",
     {{2, RunEnd::kInterrupted, 0, {}, ""}, {1, RunEnd::kInterrupted, 0, {}, ""}}, 0, ""},
    {"EmptyInput", "", {}, 0, ""},
    {"OnlyBlankLines", "\n \t\n\r\n", {}, 0, ""},
    {"NotAMemscaleLine", "NumThread=1\t10\t\nhello\n", {}, 2, "not a line of memscale's output"},
    // Copy and paste: blanks for the tabs, blank lines between and after runs.
    {"PastedRuns", kPastedRuns.c_str(), {kComplete, kComplete}, 0, ""},
    {"SpacesForTabs", "NumThread=1 10 \n", {{1, RunEnd::kInterrupted, 0, {}, ""}}, 0, ""},
    {"MissingTrailingTab", "NumThread=1\t10\n", {{1, RunEnd::kInterrupted, 0, {}, ""}}, 0, ""},
    {"FailureLineWithTrailingBlanks", "NumThread=1\t10\t\nThread #1 creation failed \t\n",
     {{1, RunEnd::kFailed, 2, {1}, "creation"}}, 0, ""},
    {"BlankLineAfterAnUnfinishedRun", "NumThread=1\t10\t\n\n",
     {{1, RunEnd::kInterrupted, 0, {}, ""}}, 0, ""},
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

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsRunsOrStopsAtTheFirstBadLine) {
  const ParseCase& c = GetParam();
  std::istringstream in(c.input);
  std::vector<::Run> runs;
  ParseError error{};
  const bool ok = ParseRuns(in, "input.txt", &runs, &error);
  if (c.error_line != 0) {
    ASSERT_FALSE(ok);
    EXPECT_EQ(error.source, "input.txt");
    EXPECT_EQ(error.line, c.error_line);
    EXPECT_NE(error.why.find(c.error_why), std::string::npos) << error.why;
    return;
  }
  ASSERT_TRUE(ok) << error.line << ": " << error.why;
  ASSERT_EQ(runs.size(), c.runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    EXPECT_EQ(runs[i].ms.size(), c.runs[i].trials);
    EXPECT_EQ(runs[i].end, c.runs[i].end);
    if (c.runs[i].end == RunEnd::kFailed) {
      EXPECT_EQ(runs[i].failed_trial, c.runs[i].failed_trial);
      EXPECT_EQ(runs[i].failed_slots, c.runs[i].failed_slots);
      EXPECT_EQ(runs[i].failure, c.runs[i].failure);
    }
  }
}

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
  EXPECT_EQ(runs[1].first_line, 15);
  EXPECT_EQ(runs[1].ms, (std::vector<Millis>{10, 20, 30, 40, 50, 60, 70, 80}));
}

// The lines memscale's failures may leave, described.
struct EndCase {
  const char* name;
  const char* input;
  const char* description;
};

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

class RunEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnds, AreDescribedWithEveryWorkerThatFailed) {
  std::istringstream in(GetParam().input);
  std::vector<::Run> runs;
  ParseError error{};
  ASSERT_TRUE(ParseRuns(in, "input.txt", &runs, &error)) << error.why;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(DescribeEnd(runs[0]), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnds, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Cases, Parse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- figures, against hand-computed values ----

// One trial with one worker moves 100 passes x 10485760 elements x 4 bytes x 2.
constexpr double kOneWorkerBytes = 8388608000.0;
constexpr double kTolerance = 1e-9;

::Run Times(std::vector<Millis> ms) {
  return ::Run{"t", 1, ms, RunEnd::kInterrupted, 0, {}, "", ""};
}

TEST(Figures, TrialBytesComeFromTheBuildsConstants) {
  EXPECT_DOUBLE_EQ(TrialBytes(1), kOneWorkerBytes);
  EXPECT_DOUBLE_EQ(TrialBytes(MAX_THREADS), MAX_THREADS * kOneWorkerBytes);
}

struct FigureCase {
  const char* name;
  std::vector<std::vector<Millis>> runs;  // times per run, trial 1 first
  int n;
  int count;
  Millis best;
  double median;
  Millis max;
  double gbps_best;     // NAN: below the clock's resolution
  double gbps_median;
  double speedup;       // NAN: unknown
  double gbps_slowest;  // from the longest time, the band's lower edge
};

const FigureCase kFigureCases[] = {
    // 8388608000 bytes in 100 ms: 83.88608 GB/s.
    {"OneRunOneWorker", {{100}}, 1, 1, 100, 100, 100, 83.88608, 83.88608, 1, 83.88608},
    // Two workers: twice the bytes. Best 125 ms: 134.217728 GB/s; speedup 2 x 100 / 125;
    // slowest 150 ms: 111.8481066 GB/s.
    {"TwoWorkersBestOfThree", {{100, 125}, {110, 150}, {120, 140}}, 2, 3, 125, 140, 150,
     134.217728, 119.8372571428571, 1.6, 111.84810666666667},
    // An even count: the median is the mean of the middle two.
    {"EvenCountMedian", {{100}, {120}, {110}, {200}}, 1, 4, 100, 115, 200, 83.88608,
     72.94441739130435, 1, 41.94304},
    // Only runs that reached the trial count.
    {"ShorterRunsLeftOut", {{100, 200}, {90}}, 2, 1, 200, 200, 200, 83.88608, 83.88608, 0.9,
     83.88608},
    // A trial of 0 ms has no finite bandwidth, and the speedup is unknown.
    {"ZeroMillisecondTrial", {{0, 10}}, 1, 1, 0, 0, 0, NAN, NAN, NAN, NAN},
    {"ZeroMillisecondBaseline", {{0, 10}}, 2, 1, 10, 10, 10, 1677.7216, 1677.7216, NAN, 1677.7216},
    // The median of 0, 0 and 5 ms is below the resolution; the slowest run is not.
    {"MedianBelowResolution", {{0}, {0}, {5}}, 1, 3, 0, 0, 5, NAN, NAN, NAN, 1677.7216},
    // The median of 0 and 5 ms is 2.5 ms: resolved, though the best is not.
    {"HalfMillisecondMedian", {{0}, {5}}, 1, 2, 0, 2.5, 5, NAN, 3355.4432, NAN, 1677.7216},
    // Times of ten digits: the median of two is their mean, exact.
    {"TenDigitTimes", {{9999999999LL}, {9999999997LL}}, 1, 2, 9999999997LL, 9999999998.0,
     9999999999LL, 8.388608002516583e-07, 8.388608001677722e-07, 1, 8.388608000838861e-07},
};

void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class Figures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(Figures, MatchHandComputedValues) {
  const FigureCase& c = GetParam();
  std::vector<::Run> runs;
  for (const std::vector<Millis>& ms : c.runs) runs.push_back(Times(ms));
  const std::vector<Row> rows = Summarize(runs);
  ASSERT_GE(static_cast<int>(rows.size()), c.n);
  const Row& r = rows[c.n - 1];
  EXPECT_EQ(r.n, c.n);
  EXPECT_EQ(r.runs, c.count);
  EXPECT_EQ(r.best_ms, c.best);
  EXPECT_DOUBLE_EQ(r.median_ms, c.median);
  EXPECT_EQ(r.max_ms, c.max);
  EXPECT_EQ(r.best_resolved, !std::isnan(c.gbps_best));
  if (r.best_resolved) {
    EXPECT_NEAR(r.gbps_best, c.gbps_best, kTolerance);
    EXPECT_NEAR(r.gbps_per_worker, c.gbps_best / c.n, kTolerance);
  }
  EXPECT_EQ(r.median_resolved, !std::isnan(c.gbps_median));
  if (r.median_resolved) {
    EXPECT_NEAR(r.gbps_median, c.gbps_median, kTolerance);
  }
  EXPECT_EQ(r.worst_resolved, !std::isnan(c.gbps_slowest));
  if (r.worst_resolved) {
    EXPECT_NEAR(r.gbps_worst, c.gbps_slowest, kTolerance);
  }
  EXPECT_EQ(r.speedup_known, !std::isnan(c.speedup));
  if (r.speedup_known) {
    EXPECT_NEAR(r.speedup, c.speedup, kTolerance);
    EXPECT_NEAR(r.efficiency, c.speedup / c.n, kTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Figures, ::testing::ValuesIn(kFigureCases),
                         [](const ::testing::TestParamInfo<FigureCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the machine, from a sysfs tree made for each case ----

struct SysfsCache {
  const char* level;
  const char* type;
  const char* size;
  const char* shared;  // shared_cpu_list; null: no file
};

struct SysfsCase {
  const char* name;
  const char* online;  // null: no file
  std::vector<SysfsCache> caches;
  const char* governor;  // null: no file
  const char* thp;       // null: no file
  int cpus;
  std::vector<Cache> want;
  const char* want_governor;
  const char* want_thp;
};

const SysfsCase kSysfsCases[] = {
    {"EpycWithSharing", "0-1",
     {{"1", "Data", "32K", "0-1"}, {"1", "Instruction", "32K", "0-1"},
      {"2", "Unified", "1024K", "0-1"}, {"3", "Unified", "98304K", "0-1"}},
     "performance", "always [madvise] never", 2,
     {{1, "Data", 32 << 10, 2}, {1, "Instruction", 32 << 10, 2}, {2, "Unified", 1 << 20, 2},
      {3, "Unified", 96LL << 20, 2}},
     "performance", "madvise"},
    {"SharingListsWithGaps", "0-7,16-23", {{"3", "Unified", "32M", "0-3,16-19"}}, "powersave",
     nullptr, 16, {{3, "Unified", 32LL << 20, 8}}, "powersave", ""},
    {"NoSharingFile", "0", {{"2", "Unified", "2M", nullptr}}, nullptr, "[always] madvise never",
     1, {{2, "Unified", 2LL << 20, 0}}, "", "always"},
    {"NothingTold", nullptr, {}, nullptr, nullptr, 0, {}, "", ""},
};

void PrintTo(const SysfsCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

// Found by argument-dependent lookup: Cache lives in the global namespace,
// so this must too.
std::ostream& operator<<(std::ostream& os, const Cache& c) {
  return os << "L" << c.level << " " << c.type << " " << c.bytes << " bytes /" << c.shared_cpus;
}

namespace {

class Sysfs : public ::testing::TestWithParam<SysfsCase> {};

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text << "\n";
}

TEST_P(Sysfs, ReadsWhatLinuxTells) {
  const SysfsCase& c = GetParam();
  char root_template[] = "/tmp/memscale-sysfs-XXXXXX";
  const std::string root = mkdtemp(root_template);
  const std::string cpu = root + "/devices/system/cpu";
  std::filesystem::create_directories(cpu + "/cpu0/cache");
  std::filesystem::create_directories(cpu + "/cpu0/cpufreq");
  std::filesystem::create_directories(root + "/kernel/mm/transparent_hugepage");
  if (c.online) WriteText(cpu + "/online", c.online);
  if (c.governor) WriteText(cpu + "/cpu0/cpufreq/scaling_governor", c.governor);
  if (c.thp) WriteText(root + "/kernel/mm/transparent_hugepage/enabled", c.thp);
  for (size_t i = 0; i < c.caches.size(); ++i) {
    const std::string dir = cpu + "/cpu0/cache/index" + std::to_string(i);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    WriteText(dir + "/level", c.caches[i].level);
    WriteText(dir + "/type", c.caches[i].type);
    WriteText(dir + "/size", c.caches[i].size);
    if (c.caches[i].shared) WriteText(dir + "/shared_cpu_list", c.caches[i].shared);
  }
  Machine machine;
  ReadSysfs(root, &machine);
  EXPECT_EQ(machine.cpus, c.cpus);
  EXPECT_EQ(machine.caches, c.want);
  EXPECT_EQ(machine.cache_source, c.want.empty() ? "" : "sysfs");
  EXPECT_EQ(machine.governor, c.want_governor);
  EXPECT_EQ(machine.thp, c.want_thp);
  std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sysfs, ::testing::ValuesIn(kSysfsCases),
                         [](const ::testing::TestParamInfo<SysfsCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the memory slots, from SMBIOS tables made for each case ----

// A structure of the table: its formatted part (header included) and its
// strings.
std::string Structure(std::string formatted, const std::vector<std::string>& strings) {
  std::string s = formatted;
  for (const std::string& text : strings) s += text + '\0';
  s += strings.empty() ? std::string(2, '\0') : std::string(1, '\0');
  return s;
}

void PutWord(std::string* s, size_t at, unsigned value) {
  (*s)[at] = static_cast<char>(value & 0xFF);
  (*s)[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void PutDword(std::string* s, size_t at, unsigned long value) {
  PutWord(s, at, value & 0xFFFF);
  PutWord(s, at + 2, value >> 16 & 0xFFFF);
}

// A memory device (type 17) of the given formatted length, as versions of
// SMBIOS lay it out: 0x15 (2.1), 0x28 (2.8), 0x5C (3.3). Fields past the
// length are not written.
struct Slot {
  size_t length;
  unsigned size;          // the size word: MiB, bit 15 KiB, 0x7FFF extended, 0xFFFF unknown
  unsigned type;          // the memory type byte
  unsigned speed;         // rated, MT/s; 0xFFFF: the extended one
  unsigned configured;    // MT/s; 0xFFFF: the extended one
  unsigned long extended_size, extended_speed, extended_configured;
  std::string locator;
};

std::string MemoryDevice17(const Slot& d) {
  std::string s(d.length, '\0');
  s[0] = 17;
  s[1] = static_cast<char>(d.length);
  PutWord(&s, 0x0C, d.size);
  s[0x10] = d.locator.empty() ? 0 : 1;
  s[0x12] = static_cast<char>(d.type);
  if (d.length >= 0x17) PutWord(&s, 0x15, d.speed);
  if (d.length >= 0x20) PutDword(&s, 0x1C, d.extended_size);
  if (d.length >= 0x22) PutWord(&s, 0x20, d.configured);
  if (d.length >= 0x58) PutDword(&s, 0x54, d.extended_speed);
  if (d.length >= 0x5C) PutDword(&s, 0x58, d.extended_configured);
  return Structure(s, d.locator.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{d.locator});
}

// Other structures the table holds: the firmware (type 0) with strings, a
// memory array (type 16) without, and the end (type 127).
const std::string kFirmware = Structure(std::string("\x00\x18\x00\x00\x01\x02", 6) +
                                            std::string(0x18 - 6, '\0'),
                                        {"Vendor Inc.", "1.2.3"});
const std::string kMemoryArray = Structure(std::string("\x10\x17\x01\x00", 4) +
                                               std::string(0x17 - 4, '\0'),
                                           {});
const std::string kEnd = Structure(std::string("\x7F\x04\xFF\xFF", 4), {});

constexpr unsigned kDdr4 = 0x1A, kDdr5 = 0x22, kUnknownType = 0x02;

std::string Slots(const std::vector<Slot>& slots, int times = 1) {
  std::string table = kFirmware + kMemoryArray;
  for (int k = 0; k < times; ++k) {
    for (const Slot& d : slots) table += MemoryDevice17(d);
  }
  return table + kEnd;
}

const Slot kDimm = {0x28, 4096, kDdr4, 2666, 2666, 0, 0, 0, "A1"};

struct SmbiosCase {
  const char* name;
  std::string table;
  const char* described;
  std::vector<std::string> locators;   // of every slot read, in order
};

const SmbiosCase kSmbiosCases[] = {
    // A server's channels, half filled: 32 GiB DDR5 at 4800 beside empty
    // slots. 32 GiB is past the size word's 32767 MiB: the extended size.
    {"ServerHalfFilled",
     Slots({{0x5C, 0x7FFF, kDdr5, 4800, 4800, 32768, 0, 0, "P0 CHANNEL A"},
            {0x5C, 0, kUnknownType, 0, 0, 0, 0, 0, "P0 CHANNEL B"}},
           8),
     "8 x DDR5-4800, 256 GiB, 8 slots empty",
     {"P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A",
      "P0 CHANNEL B", "P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A", "P0 CHANNEL B",
      "P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A",
      "P0 CHANNEL B"}},
    // Firmware that says "Unknown" for the speed (0): told as such.
    {"SpeedUnknown", Slots({{0x28, 8192, kDdr4, 0, 0, 0, 0, 0, "DIMM0"}}, 2),
     "2 x DDR4 (speed not told), 16 GiB", {"DIMM0", "DIMM0"}},
    // Run below their rating.
    {"SlowerThanRated", Slots({{0x28, 16384, kDdr4, 3200, 2933, 0, 0, 0, "A1"}}, 4),
     "4 x DDR4-2933 (rated 3200), 64 GiB", {"A1", "A1", "A1", "A1"}},
    // Sizes and speeds past the words: the extended fields.
    {"Extended", Slots({{0x5C, 0x7FFF, kDdr5, 0xFFFF, 0xFFFF, 65536, 8800, 8000, "A1"}}),
     "1 x DDR5-8000 (rated 8800), 64 GiB", {"A1"}},
    // SMBIOS 2.1: no speed fields at all; size in KiB.
    {"Version21", Slots({{0x15, 0x8000 | 16384, 0x0F, 0, 0, 0, 0, 0, ""}}),
     "1 x SDRAM (speed not told), 16 MiB", {""}},
    // Size not told, type not one named.
    {"SizeAndTypeUnknown", Slots({{0x28, 0xFFFF, kUnknownType, 2400, 2400, 0, 0, 0, "X"}}),
     "1 x memory of unknown type at 2400 MT/s (1 device of unknown size)", {"X"}},
    // Only empty slots.
    {"AllEmpty", Slots({{0x28, 0, kUnknownType, 0, 0, 0, 0, 0, "A1"}}, 2), "2 slots empty",
     {"A1", "A1"}},
    // A table cut inside a device: the devices before it are kept.
    {"CutShort",
     Slots({kDimm, kDimm}).substr(0, kFirmware.size() + kMemoryArray.size() +
                                         MemoryDevice17(kDimm).size() + 20),
     "1 x DDR4-2666, 4 GiB", {"A1"}},
    {"Nothing", "", "", {}},
    // Exactly 1 GiB in all, from one device or two.
    {"OneGiB", Slots({{0x28, 1024, kDdr4, 2666, 2666, 0, 0, 0, "A1"}}), "1 x DDR4-2666, 1 GiB",
     {"A1"}},
    {"OneGiBInTwo", Slots({{0x28, 512, kDdr4, 2666, 2666, 0, 0, 0, "A1"}}, 2),
     "2 x DDR4-2666, 1 GiB", {"A1", "A1"}},
    // More devices of the largest size SMBIOS states than a 64-bit count of
    // bytes holds: 4100 x (2^31 - 1) MiB, told in full.
    {"LargestDevicesBeyondAnyCount",
     Slots({{0x5C, 0x7FFF, kDdr5, 4800, 4800, 0x7FFFFFFF, 0, 0, ""}}, 4100),
     "4100 x DDR5-4800, 8598323196 GiB", std::vector<std::string>(4100, "")},
};

void PrintTo(const SmbiosCase& c, std::ostream* os) { *os << c.name; }

class Smbios : public ::testing::TestWithParam<SmbiosCase> {};

TEST_P(Smbios, EverySlotAndItsSummary) {
  const SmbiosCase& c = GetParam();
  const std::vector<MemoryDevice> devices = MemoryDevicesFromSmbios(c.table);
  std::vector<std::string> locators;
  for (const MemoryDevice& d : devices) locators.push_back(d.locator);
  EXPECT_EQ(locators, c.locators);
  EXPECT_EQ(DescribeMemoryDevices(devices), c.described);
}

INSTANTIATE_TEST_SUITE_P(Tables, Smbios, ::testing::ValuesIn(kSmbiosCases),
                         [](const ::testing::TestParamInfo<SmbiosCase>& info) {
                           return std::string(info.param.name);
                         });

// Linux's copy of the table under sysfs: read where readable, and said to be
// unread where it is not (then the JSON holds null, not an empty list).
TEST(Smbios, ReadFromSysfsWhereReadable) {
  char root_template[] = "/tmp/memscale-smbios-XXXXXX";
  const std::string root = mkdtemp(root_template);
  Machine unread;
  ReadSysfs(root, &unread);
  EXPECT_FALSE(unread.memory_devices_read);
  std::filesystem::create_directories(root + "/firmware/dmi/tables");
  std::ofstream(root + "/firmware/dmi/tables/DMI", std::ios::binary)
      << Slots({{0x28, 16384, kDdr4, 3200, 3200, 0, 0, 0, "A1"}}, 2);
  Machine read;
  ReadSysfs(root, &read);
  std::filesystem::remove_all(root);
  EXPECT_TRUE(read.memory_devices_read);
  EXPECT_EQ(DescribeMemoryDevices(read.memory_devices), "2 x DDR4-3200, 32 GiB");
}

// ---- the caches a processor tells through CPUID, from register tables ----

struct Leaf {
  uint32_t leaf, subleaf;
  uint32_t eax, ebx, ecx, edx;
};

// A vendor string as leaf 0 gives it: EBX, EDX, ECX.
uint32_t Chars(const char* four) {
  uint32_t value;
  memcpy(&value, four, 4);
  return value;
}

struct CpuidCase {
  const char* name;
  std::vector<Leaf> leaves;  // every other query gives zeros
  const char* source;
  std::vector<Cache> want;
};

// Sizes by hand: ways x partitions x line x sets.
const CpuidCase kCpuidCases[] = {
    {"IntelLeaf4",
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {0x80000000, 0, 0x80000008, 0, 0, 0},
      // L1d: 8 ways x 64 B x 64 sets = 32 KiB, 2 threads.
      {4, 0, 0x00004021, 0x01C0003F, 63, 0},
      // L1i: the same size.
      {4, 1, 0x00004022, 0x01C0003F, 63, 0},
      // L2: 4 ways x 64 B x 1024 sets = 256 KiB, 2 threads.
      {4, 2, 0x00004043, 0x00C0003F, 1023, 0},
      // L3: 16 ways x 64 B x 8192 sets = 8 MiB, 16 threads.
      {4, 3, 0x0003C063, 0x03C0003F, 8191, 0}},
     "CPUID leaf 4",
     {{1, "Data", 32 << 10, 2}, {1, "Instruction", 32 << 10, 2}, {2, "Unified", 256 << 10, 2},
      {3, "Unified", 8 << 20, 16}}},
    // Two partitions: 16 ways x 2 partitions x 64 B x 8192 sets = 16 MiB.
    {"IntelLeaf4TwoPartitions",
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {0x80000000, 0, 0x80000008, 0, 0, 0},
      {4, 0, 0x0003C063, 0x03C0103F, 8191, 0}},
     "CPUID leaf 4",
     {{3, "Unified", 16 << 20, 16}}},
    {"AmdLeaf8000001D",
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {0x80000000, 0, 0x80000021, 0, 0, 0},
      {0x80000001, 0, 0, 0, 1u << 22, 0},
      {0x8000001D, 0, 0x00004021, 0x01C0003F, 63, 0},
      // L2: 8 ways x 64 B x 1024 sets = 512 KiB.
      {0x8000001D, 1, 0x00004043, 0x01C0003F, 1023, 0},
      // L3: 16 ways x 64 B x 32768 sets = 32 MiB, 16 threads.
      {0x8000001D, 2, 0x0003C063, 0x03C0003F, 32767, 0},
      // The legacy leaf is there too, and must not be used.
      {0x80000006, 0, 0, 0, 0x02006140, 0x02009140}},
     "CPUID leaf 0x8000001D",
     {{1, "Data", 32 << 10, 2}, {2, "Unified", 512 << 10, 2}, {3, "Unified", 32 << 20, 16}}},
    // The development machine's guest: no topology extensions, so sizes only.
    {"AmdWithoutLeaf8000001D",
     {{0, 0, 0x0D, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {0x80000000, 0, 0x80000021, 0, 0, 0},
      {0x80000001, 0, 0, 0, 0x440001F1, 0},
      // L1d: ECX[31:24] = 0x30 KiB.
      {0x80000005, 0, 0xFF60FF40, 0xFF60FF40, 0x300C0140, 0x20080140},
      // L2: ECX[31:16] = 0x400 KiB; L3: EDX[31:18] = 1016 x 512 KiB.
      {0x80000006, 0, 0x40802040, 0x60804040, 0x04006140, 0x0FE09140}},
     "CPUID leaf 0x80000006",
     {{1, "Data", 48 << 10, 0}, {2, "Unified", 1 << 20, 0}, {3, "Unified", 1016LL * 512 << 10, 0}}},
    // A part (or a hypervisor) that describes no cache at all.
    {"NothingTold",
     {{0, 0, 0x01, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {0x80000000, 0, 0x80000000, 0, 0, 0}},
     "", {}},
    // Cache types 4 to 31 are reserved: skipped, the list goes on.
    {"ReservedTypeIsSkipped",
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {4, 0, 0x00004021, 0x01C0003F, 63, 0},
      {4, 1, 0x00004025, 0x01C0003F, 63, 0},
      {4, 2, 0x00004043, 0x00C0003F, 1023, 0}},
     "CPUID leaf 4", {{1, "Data", 32 << 10, 2}, {2, "Unified", 256 << 10, 2}}},
    // A hypervisor whose list never ends: at most 16 caches are taken.
    {"ListThatNeverEnds",
     [] {
       std::vector<Leaf> leaves = {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")}};
       for (uint32_t sub = 0; sub < 40; ++sub) leaves.push_back({4, sub, 0x00000021, 0, 0, 0});
       return leaves;
     }(),
     "CPUID leaf 4", std::vector<Cache>(16, Cache{1, "Data", 1, 1})},
    // Leaf 4 lies beyond an old Intel part's highest basic leaf: not read.
    {"IntelBelowLeaf4",
     {{0, 0, 0x03, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {4, 0, 0x00004021, 0x01C0003F, 63, 0},
      {0x80000000, 0, 0x80000006, 0, 0, 0},
      {0x80000006, 0, 0, 0, 0x01006040, 0}},
     "CPUID leaf 0x80000006", {{2, "Unified", 256 << 10, 0}}},
    // AMD: leaf 4 is Intel's, never read there.
    {"AmdNeverReadsLeaf4",
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {4, 0, 0x00004021, 0x01C0003F, 63, 0}},
     "", {}},
    // Topology extensions claimed, leaf 0x8000001D empty: the sizes of the
    // legacy leaf (L3: EDX[31:18] = 128 x 512 KiB).
    {"AmdEmptyLeaf8000001DFallsBack",
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {0x80000000, 0, 0x80000021, 0, 0, 0},
      {0x80000001, 0, 0, 0, 1u << 22, 0},
      {0x80000006, 0, 0, 0, 0x02006140, 0x02009140}},
     "CPUID leaf 0x80000006", {{2, "Unified", 512 << 10, 0}, {3, "Unified", 64 << 20, 0}}},
    // A highest extended leaf below 0x80000000 means none.
    {"NoExtendedLeaves",
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {0x80000000, 0, 0x00000016, 0, 0, 0},
      {0x80000006, 0, 0, 0, 0x02006140, 0x02009140}},
     "", {}},
    {"IntelWithEmptyLeaf4FallsBackToItsL2",
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {0x80000000, 0, 0x80000008, 0, 0, 0},
      {0x80000006, 0, 0, 0, 0x01006040, 0}},
     "CPUID leaf 0x80000006", {{2, "Unified", 256 << 10, 0}}},
};

void PrintTo(const CpuidCase& c, std::ostream* os) { *os << c.name; }

class Cpuid : public ::testing::TestWithParam<CpuidCase> {};

TEST_P(Cpuid, DecodesTheCachesTheProcessorTells) {
  const CpuidCase& c = GetParam();
  const CpuidQuery query = [&c](uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    for (const Leaf& l : c.leaves) {
      if (l.leaf == leaf && l.subleaf == subleaf) {
        regs[0] = l.eax, regs[1] = l.ebx, regs[2] = l.ecx, regs[3] = l.edx;
      }
    }
  };
  std::string source = "stale";
  EXPECT_EQ(DecodeCpuidCaches(query, &source), c.want);
  EXPECT_EQ(source, c.source);
}

INSTANTIATE_TEST_SUITE_P(Parts, Cpuid, ::testing::ValuesIn(kCpuidCases),
                         [](const ::testing::TestParamInfo<CpuidCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Cpuid, BrandStringIsTrimmed) {
  const char brand[49] = "  AMD EPYC 9B45 128-Core Processor              ";
  const CpuidQuery query = [&brand](uint32_t leaf, uint32_t, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0x80000000) regs[0] = 0x80000008;
    if (leaf >= 0x80000002 && leaf <= 0x80000004) memcpy(regs, brand + 16 * (leaf - 0x80000002), 16);
  };
  EXPECT_EQ(DecodeCpuidBrand(query), "AMD EPYC 9B45 128-Core Processor");
}

// ---- the context of the runs: machines as text fixtures of sysfs, /proc
// and CPUID registers ----

struct ContextCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path under the root, text
  std::vector<Leaf> leaves;                                // CPUID; every other query gives 0
  // What must be read; -1, 0 and "" stay unknown.
  std::string vendor;
  int family, model, stepping;
  int sockets, cores_per_socket, threads_per_core;
  std::vector<NumaNode> numa;
  std::string system_product, thp_defrag;
  int hypervisor_present;
  const char* hypervisor_vendor;
  std::string brand;
  double load;
};

std::vector<std::pair<std::string, std::string>> Topology(
    std::vector<std::pair<int, int>> package_core) {
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t cpu = 0; cpu < package_core.size(); ++cpu) {
    const std::string dir = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    files.push_back({dir + "physical_package_id", std::to_string(package_core[cpu].first)});
    files.push_back({dir + "core_id", std::to_string(package_core[cpu].second)});
  }
  return files;
}

template <typename T>
std::vector<T> Joined(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const ContextCase kContextCases[] = {
    // Bare metal, two sockets of two cores, a NUMA node each.
    {"TwoSocketNumaServer",
     Joined(Topology({{0, 0}, {0, 1}, {1, 0}, {1, 1}}),
            {{"sys/devices/system/cpu/online", "0-3"},
             {"sys/devices/system/node/online", "0-1"},
             {"sys/devices/system/node/node0/cpulist", "0-1"},
             {"sys/devices/system/node/node0/meminfo", "Node 0 MemTotal:       16777216 kB\n"
                                                       "Node 0 MemFree:         1000 kB"},
             {"sys/devices/system/node/node1/cpulist", "2-3"},
             {"sys/devices/system/node/node1/meminfo", "Node 1 MemTotal:       8388608 kB"},
             {"sys/kernel/mm/transparent_hugepage/defrag",
              "always defer defer+madvise [madvise] never"},
             {"sys/class/dmi/id/sys_vendor", "Dell Inc."},
             {"sys/class/dmi/id/product_name", "PowerEdge R750"},
             {"proc/loadavg", "0.42 0.30 0.20 1/512 4242"}}),
     {{0, 0, 0x1B, Chars("Genu"), Chars("ntel"), Chars("ineI")}, {1, 0, 0x000606A6, 0, 0, 0}},
     "GenuineIntel", 6, 0x6A, 6, 2, 2, 1,
     {{0, "0-1", 16LL << 30}, {1, "2-3", 8LL << 30}},
     "Dell Inc. PowerEdge R750", "madvise", 0, "", "", 0.42},
    // A KVM guest whose brand is masked: the signature still tells the part.
    {"KvmGuestWithAMaskedBrand",
     Joined(Topology({{0, 0}, {0, 0}}),
            {{"sys/devices/system/cpu/online", "0-1"},
             {"sys/class/dmi/id/sys_vendor", "QEMU"},
             {"sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)"},
             {"proc/loadavg", "3.10 1.00 0.50 3/120 99"}}),
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {1, 0, 0x00050654, 0, 1u << 31, 0},
      {0x40000000, 0, 0x40000001, Chars("KVMK"), Chars("VMKV"), Chars("M\0\0\0")},
      {0x80000000, 0, 0x80000004, 0, 0, 0},
      {0x80000002, 0, Chars("Inte"), Chars("l(R)"), Chars(" Xeo"), Chars("n(R)")},
      {0x80000003, 0, Chars(" Pro"), Chars("cess"), Chars("or\0\0"), 0}},
     "GenuineIntel", 6, 0x55, 4, 1, 1, 2, {}, "QEMU Standard PC (Q35 + ICH9, 2009)", "",
     1, "KVM", "Intel(R) Xeon(R) Processor", 3.10},
    // A machine that tells neither NUMA nor topology nor load: all unknown.
    {"NoNumaNorTopology",
     {{"sys/devices/system/cpu/online", "0-7"}},
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")}, {1, 0, 0x00A10F11, 0, 0, 0}},
     "AuthenticAMD", 0x19, 0x11, 1, 0, 0, 0, {}, "", "", 0, "", "", -1},
    // Xen names itself under /sys/hypervisor where CPUID is silent.
    {"XenThroughSysfs",
     {{"sys/hypervisor/type", "xen"}},
     {},
     "", -1, -1, -1, 0, 0, 0, {}, "", "", 1, "xen", "", -1},
};

void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

class Context : public ::testing::TestWithParam<ContextCase> {};

TEST_P(Context, EachFieldReadsRightOrStaysUnknown) {
  const ContextCase& c = GetParam();
  char root_template[] = "/tmp/memscale-context-XXXXXX";
  const std::string root = mkdtemp(root_template);
  for (const auto& file : c.files) {
    const std::string path = root + "/" + file.first;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteText(path, file.second);
  }
  const CpuidQuery query = [&c](uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    for (const Leaf& l : c.leaves) {
      if (l.leaf == leaf && l.subleaf == subleaf) {
        regs[0] = l.eax, regs[1] = l.ebx, regs[2] = l.ecx, regs[3] = l.edx;
      }
    }
  };
  Machine m;
  ReadSysfs(root + "/sys", &m);
  ReadProc(root + "/proc", &m);
  DecodeCpuidSignature(query, &m);
  if (!c.leaves.empty()) m.hypervisor = DecodeCpuidHypervisor(query);
  std::filesystem::remove_all(root);
  EXPECT_EQ(m.cpu_vendor, c.vendor);
  EXPECT_EQ(m.cpu_family, c.family);
  EXPECT_EQ(m.cpu_model_number, c.model);
  EXPECT_EQ(m.cpu_stepping, c.stepping);
  EXPECT_EQ(m.sockets, c.sockets);
  EXPECT_EQ(m.cores_per_socket, c.cores_per_socket);
  EXPECT_EQ(m.threads_per_core, c.threads_per_core);
  EXPECT_EQ(m.numa_nodes, c.numa);
  EXPECT_EQ(m.system_product, c.system_product);
  EXPECT_EQ(m.thp_defrag, c.thp_defrag);
  EXPECT_EQ(m.hypervisor, (Hypervisor{c.hypervisor_present, c.hypervisor_vendor}));
  EXPECT_EQ(DecodeCpuidBrand(query), c.brand);
  EXPECT_DOUBLE_EQ(m.load_average, c.load);
}

INSTANTIATE_TEST_SUITE_P(Machines, Context, ::testing::ValuesIn(kContextCases),
                         [](const ::testing::TestParamInfo<ContextCase>& info) {
                           return std::string(info.param.name);
                         });

// /proc/stat's first line: the total of the first eight counts, idle and
// iowait the time no one used, the eighth the stolen time.
TEST(ProcStat, TotalIdleAndStolenTime) {
  CpuTimes t;
  EXPECT_TRUE(ParseProcStat("cpu  100 5 50 800 20 3 2 20 7 0", &t));
  EXPECT_EQ(t.total, 1000);
  EXPECT_EQ(t.idle, 820);
  EXPECT_EQ(t.steal, 20);
  EXPECT_TRUE(ParseProcStat("cpu  100 0 50 850", &t));  // neither iowait nor steal told
  EXPECT_EQ(t.total, 1000);
  EXPECT_EQ(t.idle, 850);
  EXPECT_EQ(t.steal, 0);
  EXPECT_FALSE(ParseProcStat("cpu0 1 2 3 4 5 6 7 8", &t));
  EXPECT_FALSE(ParseProcStat("cpu  1 2", &t));
  EXPECT_FALSE(ParseProcStat("cpu  1 -2 3 4", &t));
}

// What other processes took over the runs: the CPU time used (neither idle
// nor stolen) less this process tree's own, as a share of all.
struct OtherWorkCase {
  const char* name;
  CpuTimes before, after;
  long long own;
  bool told;
  double share;
};

const OtherWorkCase kOtherWork[] = {
    // 2 CPUs for 10 s at 100 ticks: 2000 ticks; the runs used 900, the
    // machine 1400: others 500, a quarter.
    {"AHogBesideTheRuns", {0, 0, 0}, {2000, 600, 0}, 900, true, 0.25},
    {"OnlyTheRuns", {0, 0, 0}, {2000, 1100, 0}, 900, true, 0},
    // Rounding of the own ticks may make them a little more than was used.
    {"OwnAboveUsedIsNone", {0, 0, 0}, {2000, 1110, 0}, 900, true, 0},
    // Stolen time is the hypervisor's, not other processes'.
    {"StealIsNotOtherWork", {0, 0, 0}, {2000, 600, 500}, 900, true, 0},
    {"NoTimePassed", {100, 50, 0}, {100, 50, 0}, 0, false, 0},
    {"OwnNotTold", {0, 0, 0}, {2000, 600, 0}, -1, false, 0},
};

class OtherWork : public ::testing::TestWithParam<OtherWorkCase> {};

TEST_P(OtherWork, IsWhatNeitherTheRunsNorIdleTook) {
  const OtherWorkCase& c = GetParam();
  double share = -1;
  EXPECT_EQ(OtherWorkShare(c.before, c.after, c.own, &share), c.told);
  if (c.told) {
    EXPECT_DOUBLE_EQ(share, c.share);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, OtherWork, ::testing::ValuesIn(kOtherWork),
                         [](const ::testing::TestParamInfo<OtherWorkCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- what the machine means for the runs ----

// How a note on the cache starts where the caches were not measured.
const std::string kReported = "by the reported cache size, not measured: ";

// Times that give 83.9, 152.5, 157.3, 159.8, 161.3, 157.3, 158.7, 159.8
// GB/s: the highest at N = 5; the first within 5 % of it (153.2) is N = 3.
const std::vector<::Run> kPlateauRun = {Times({100, 110, 160, 210, 260, 320, 370, 420})};

struct NotesCase {
  const char* name;
  Machine machine;
  std::vector<std::string> want;  // each must be one of the notes
  Measured measured = {};         // what was measured with the runs
};

// What the pass-version race measured: the version bound, each one's rate.
Measured BoundPass(const char* bound, std::vector<PassRate> rates) {
  Measured m;
  m.pass_kernel = bound;
  m.pass_rates = rates;
  return m;
}

Machine WithCaches(int cpus, std::vector<Cache> caches, const char* governor = "") {
  Machine m;
  m.cpus = cpus;
  m.caches = caches;
  m.cache_source = caches.empty() ? "" : "sysfs";
  m.governor = governor;
  return m;
}

Machine WithUsable(int cpus, int usable, std::vector<Cache> caches) {
  Machine m = WithCaches(cpus, caches);
  m.usable_cpus = usable;
  return m;
}

// The hierarchy an Intel guest with 2 CPUs measured: one thread at 108 GB/s
// to 2 MiB, 54 to 32 MiB, 35 at 45 MiB (still above the middle of the two
// levels, so the knee), memory at 22 from 64 MiB; two threads at 110 to
// 64 MiB, memory at 40 from 128 MiB.
Hierarchy IntelGuest() {
  Hierarchy h;
  h.seconds = 6.5;
  h.cpus = 2;
  h.faults_checked = true;
  const double kMiB = 1 << 20;
  for (int k = 0; k <= 19; ++k) {
    const double mib = std::pow(std::sqrt(2.0), k);
    const double one = mib <= 2 ? 108 : mib <= 33 ? 54 : mib < 60 ? 35 : 22;
    const double two = mib <= 65 ? 110 : mib < 120 ? 60 : 40;
    if (mib <= 400) h.points.push_back({1, static_cast<long long>(mib * kMiB), one, false});
    h.points.push_back({2, static_cast<long long>(mib * kMiB), two, false});
  }
  std::stable_sort(h.points.begin(), h.points.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.threads < b.threads; });
  return h;
}

// The runs of that guest: N = 1 and 2 at cache speed, 3 to 8 at memory speed.
const std::vector<Millis> kGuestTimes = {161, 160, 600, 800, 1000, 1200, 1400, 1600};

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
  EXPECT_EQ(VerdictBasis(measured.hierarchy), "measured");
  const std::vector<std::string> notes = NotesOf(m, measured, "here", rows, Detail::kFull);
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
      ::testing::PrintToString(NotesOf(m, measured, "here", rows, Detail::kFull));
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
  const std::string once = ::testing::PrintToString(NotesOf(m, measured, "here", rows, Detail::kFull));
  EXPECT_NE(once.find("; N = 2-8 unknown: the measured curve shows no drop from a cache level at "
                      "2 threads up to 91 MiB\""),
            std::string::npos)
      << once;
  // Where the curve was not measured, the same runs are judged by the
  // reported size, and say so.
  measured.hierarchy = Hierarchy();
  EXPECT_EQ(VerdictBasis(measured.hierarchy), "reported size");
  for (const Verdict& v : JudgeTrials(m, measured.hierarchy, rows)) {
    EXPECT_EQ(v.timed, Timed::kCache);
    EXPECT_EQ(v.reason, "by the reported cache size, not measured");
  }
}

// ---- was the machine quiet? ----

struct BusyCase {
  const char* name;
  int usable_cpus;
  double other, steal;
  std::vector<std::vector<Millis>> runs;
  std::vector<std::string> want;  // the busy notes, in order
};

const std::vector<Millis> kQuiet = {100, 105, 180, 300, 380, 440, 560, 640};
// Round times, so that each trial's spread is an exact ratio.
const std::vector<Millis> kFlat = {100, 200, 300, 400, 500, 600, 700, 800};

const BusyCase kBusyCases[] = {
    {"Quiet", 2, 0.005, 0.001, {kQuiet, kQuiet, kQuiet}, {}},
    {"UnknownOtherWorkAndSteal", 2, -1, -1, {kQuiet, kQuiet, kQuiet}, {}},
    // Other processes taking a tenth of the CPU time is still quiet; more
    // is not, and the figure shows it is above the tenth.
    {"OtherWorkAtATenth", 2, 0.10, 0, {kQuiet}, {}},
    {"OtherWorkAboveATenth", 2, 0.23, 0, {kQuiet},
     {"busy: other processes took 23.0 % of the CPU time while the runs went on: other work ran "
      "beside them"}},
    {"OtherWorkJustAboveATenth", 1, 0.10004, 0, {kQuiet},
     {"busy: other processes took 10.004 % of the CPU time while the runs went on: other work "
      "ran beside them"}},
    // Steal of 2 % is a quiet guest's; above it, the CPUs were shared.
    {"StealAtTwoPercent", 2, 0, 0.02, {kQuiet}, {}},
    {"StealAboveTwoPercent", 2, 0, 0.034, {kQuiet},
     {"busy: the hypervisor took 3.4 % of the CPU time while the runs went on (steal time): "
      "other guests shared the CPUs"}},
    {"StealJustAboveTwoPercent", 2, 0, 0.0201, {kQuiet},
     {"busy: the hypervisor took 2.01 % of the CPU time while the runs went on (steal time): "
      "other guests shared the CPUs"}},
    // One trial whose runs spread far beyond the others'.
    {"OneTrialSpreadsFar", 2, 0, 0,
     {kQuiet, kQuiet, {100, 105, 180, 480, 380, 440, 560, 640}},
     {"busy: N = 4: its slowest run took 1.60 x its fastest, far beyond the other trials "
      "(1.00 x at the median): something else ran during some runs"}},
    // Every trial spread alike: a noisy machine, not one trial's outlier.
    {"AllTrialsSpreadAlike", 2, 0, 0,
     {kQuiet, {130, 137, 234, 390, 494, 572, 728, 832}, kQuiet}, {}},
    // The floor: a trial at 1.30 x its fastest beside quiet ones is named,
    // one at 1.24 x is not.
    {"OneTrialAtOnePointThirty", 2, 0, 0,
     {kFlat, kFlat, {100, 200, 300, 520, 500, 600, 700, 800}},
     {"busy: N = 4: its slowest run took 1.30 x its fastest, far beyond the other trials "
      "(1.00 x at the median): something else ran during some runs"}},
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

class Busy : public ::testing::TestWithParam<BusyCase> {};

TEST_P(Busy, NotesSayWhenTheMachineWasBusy) {
  const BusyCase& c = GetParam();
  Machine m = WithUsable(8, c.usable_cpus, {});
  m.other_share = c.other;
  m.steal_share = c.steal;
  // The load average when the runs began is context, never a busy note:
  // it is a decaying mean of the minute before.
  m.load_average = 50;
  std::vector<::Run> runs;
  for (const std::vector<Millis>& ms : c.runs) runs.push_back(Times(ms));
  EXPECT_EQ(BusyNotes(m, Summarize(runs)), c.want);
}

INSTANTIATE_TEST_SUITE_P(Sets, Busy, ::testing::ValuesIn(kBusyCases),
                         [](const ::testing::TestParamInfo<BusyCase>& info) {
                           return std::string(info.param.name);
                         });

// The measurement of the caches named busy: what else took the CPUs while
// it went on, the points something slowed, measured again or not.
struct MeasuringCase {
  const char* name;
  double other, steal;
  int raised;      // index of a point raised by half; -1 for none
  int remeasured;  // index of a point marked measured again; -1 for none
  std::vector<size_t> disturbed;
  std::vector<std::string> want;
};

const char kRise[] =
    "busy while measuring: at 1 thread the bandwidth rose from 22.0 GB/s at 128 MiB to 33.0 "
    "GB/s at 181 MiB";
const char kRiseMeaning[] =
    ", more than two points within 15 % of one level differ: something slowed the smaller "
    "working set";
const char kMeasuredAgain[] =
    "busy while measuring: at 1 thread 1 point (128 MiB) ran slower than a larger working set, "
    "so something slowed it: measured again, the faster kept";

const MeasuringCase kMeasuringCases[] = {
    {"Quiet", 0.01, 0.001, -1, -1, {}, {}},
    {"OtherWorkWhileMeasuring", 0.2, 0, -1, -1, {},
     {"busy while measuring: other processes took 20.0 % of the CPU time while the caches were "
      "measured: other work ran beside them"}},
    {"StealWhileMeasuring", -1, 0.05, -1, -1, {},
     {"busy while measuring: the hypervisor took 5.0 % of the CPU time while the caches were "
      "measured (steal time): other guests shared the CPUs"}},
    // The one-thread curve at 22 GB/s from 64 MiB: one point half again as
    // fast as the one before it, which something slowed.
    {"RiseAfterTheDrop", -1, -1, 15, -1, {14}, {std::string(kRise) + kRiseMeaning}},
    // A rise of a third is within what two points of one level may differ.
    {"RiseWithinTwoBands", -1, -1, 15, -1, {}, {}},
    // The slowed point measured again and now in line: said so, no rise.
    {"MeasuredAgainAndInLine", -1, -1, -1, 14, {}, {kMeasuredAgain}},
    // Measured again and still slower: both said.
    {"MeasuredAgainAndStillSlow", -1, -1, 15, 14, {14},
     {kMeasuredAgain, std::string(kRise) + ", measured again too" + kRiseMeaning}},
};

class MeasuringBusy : public ::testing::TestWithParam<MeasuringCase> {};

TEST_P(MeasuringBusy, NotesSayWhenTheMeasurementWasDisturbed) {
  const MeasuringCase& c = GetParam();
  Hierarchy h = IntelGuest();
  h.other_share = c.other;
  h.steal_share = c.steal;
  if (c.raised >= 0) h.points[c.raised].gbps *= c.want.empty() ? 1.33 : 1.5;
  if (c.remeasured >= 0) h.points[c.remeasured].remeasured = true;
  EXPECT_EQ(MeasuringBusyNotes(h), c.want) << ::testing::PrintToString(h.points);
  EXPECT_EQ(DisturbedPoints(h), c.disturbed);
}

// A point the system paged during is left out: the one before it is held
// against the one after it.
TEST(MeasuringBusy, DiscardedPointsAreSkipped) {
  Hierarchy h = IntelGuest();
  h.points[15].gbps *= 1.5;
  h.points[15].discarded = true;
  EXPECT_EQ(DisturbedPoints(h), std::vector<size_t>{});
  h.points[16].gbps *= 1.5;
  EXPECT_EQ(DisturbedPoints(h), std::vector<size_t>{14});
}

INSTANTIATE_TEST_SUITE_P(Curves, MeasuringBusy, ::testing::ValuesIn(kMeasuringCases),
                         [](const ::testing::TestParamInfo<MeasuringCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- whether a hypervisor runs the processor, from CPUID registers ----

struct HypervisorCase {
  const char* name;
  uint32_t max_leaf;       // leaf 0 EAX
  uint32_t leaf1_ecx;
  const char* signature;   // leaf 0x40000000 EBX ECX EDX, 12 bytes
  Hypervisor want;
};

const HypervisorCase kHypervisorCases[] = {
    {"Kvm", 0x16, 1u << 31, "KVMKVMKVM\0\0\0", {1, "KVM"}},
    {"HyperV", 0x16, 1u << 31, "Microsoft Hv", {1, "Hyper-V"}},
    {"UnknownSignatureShownAsIs", 0x16, 1u << 31, "NewVisor2026", {1, "NewVisor2026"}},
    {"BitSetNoSignature", 0x16, 1u << 31, "\0\0\0\0\0\0\0\0\0\0\0\0", {1, ""}},
    {"BareMetal", 0x16, 0, "KVMKVMKVM\0\0\0", {0, ""}},
    {"NoLeafOne", 0, 1u << 31, "KVMKVMKVM\0\0\0", {-1, ""}},
};

void PrintTo(const HypervisorCase& c, std::ostream* os) { *os << c.name; }

class Hypervisors : public ::testing::TestWithParam<HypervisorCase> {};

TEST_P(Hypervisors, AreNamedAsCpuidTellsThem) {
  const HypervisorCase& c = GetParam();
  const CpuidQuery query = [&c](uint32_t leaf, uint32_t, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0) regs[0] = c.max_leaf;
    if (leaf == 1) regs[2] = c.leaf1_ecx;
    if (leaf == 0x40000000) {
      memcpy(&regs[1], c.signature, 4);
      memcpy(&regs[2], c.signature + 4, 4);
      memcpy(&regs[3], c.signature + 8, 4);
    }
  };
  EXPECT_EQ(DecodeCpuidHypervisor(query), c.want);
}

INSTANTIATE_TEST_SUITE_P(Signatures, Hypervisors, ::testing::ValuesIn(kHypervisorCases),
                         [](const ::testing::TestParamInfo<HypervisorCase>& info) {
                           return std::string(info.param.name);
                         });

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
      "51.5, AVX2 54.2, AVX-512 47.1 GB/s; within 3 % the widest is kept), as memscale chooses "
      "before its first trial"},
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
      NotesOf(c.machine, c.measured, "made here", Summarize(kPlateauRun), Detail::kFull);
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[0].rfind("aggregate bandwidth stops growing at N = 3", 0), 0u) << notes[0];
  EXPECT_EQ(notes[1].rfind("machine: ", 0), 0u) << notes[1];
  EXPECT_NE(notes[1].find("(made here)"), std::string::npos) << notes[1];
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
      NotesOf(two_cpus, Measured{}, "here", Summarize({Times(GetParam().ms)}), Detail::kFull);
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

// ---- saved results: written, read back, and refused when not ours ----

TEST(SavedResults, RoundTripKeepsRunsFiguresAndMachine) {
  std::istringstream lines(std::string(kRun) + "NumThread=1\t11\t\nNumThread=2\t21\t\n"
                           "Thread #1 allocation failed\nNumThread=1\t12\t\n");
  std::vector<::Run> runs;
  ParseError error{};
  ASSERT_TRUE(ParseRuns(lines, "runs-\xff.txt", &runs, &error));
  Machine machine = WithCaches(2, {{1, "Data", 48 << 10, 0}, {3, "Unified", 32 << 20, 2}},
                               "schedutil");
  machine.cpu_model = "AMD EPYC";
  machine.os = "Linux 6.1";
  machine.memory_bytes = 24LL << 30;
  machine.date = "2026-12-13T17:00:00Z";
  machine.thp = "madvise";
  machine.usable_cpus = 1;
  Measured measured;
  measured.pass_kernel = "AVX2";
  measured.pass_rates = {{"SSE2", 51.5}, {"AVX2", 54.25}, {"AVX-512", 47.125}};
  machine.hypervisor = {1, "KVM"};
  measured.hierarchy = IntelGuest();
  measured.hierarchy.other_share = 0.0625;
  measured.hierarchy.points[3].remeasured = true;
  measured.scaling.basis = "4 x the largest knee measured here";
  measured.scaling.total_bytes = 96 << 20;
  measured.scaling.seconds = 2.5;
  measured.scaling.budget_seconds = 10;
  measured.scaling.rounds = 2;
  measured.scaling.rounds_asked = 5;
  measured.scaling.counts = {1, 2};
  measured.scaling.placements = {"spread", "compact"};
  measured.scaling.pinned = false;
  measured.scaling.other_share = 0.125;
  measured.scaling.points = {{1, "spread", 0, 50.125, {0}, {0, 1}, true},
                             {2, "compact", 1, 90.5, {0, 1}, {0, -1, 1, 1}, false}};
  measured.scaling.pages = {{"spread", {768, 0}}, {"compact", {768, 5}}};
  measured.stated_peak_gbps = 204.8;
  machine.version = "1.0.0";
  machine.host = "build-7";
  machine.system_product = "QEMU Standard PC (Q35 + ICH9, 2009)";
  machine.cpu_vendor = "GenuineIntel";
  machine.cpu_family = 6;
  machine.cpu_model_number = 0x55;
  machine.cpu_stepping = 4;
  machine.sockets = 2;
  machine.cores_per_socket = 16;
  machine.threads_per_core = 2;
  machine.numa_nodes = {{0, "0-15,32-47", 64LL << 30}, {1, "16-31,48-63", 0}};
  machine.memory_devices = {{"P0 CHANNEL A", "DDR5", 4800, 5600, 32LL << 30},
                            {"P0 CHANNEL B", "", 0, 0, 0},
                            {"", "DDR5", 0, 0, -1}};
  machine.memory_devices_read = true;
  machine.usable_cpu_list = "1";
  machine.page_bytes = 4096;
  machine.thp_defrag = "defer";
  machine.load_average = 0.25;
  machine.steal_share = 0.0125;
  machine.other_share = 0.0375;
  runs[0].date = "2026-12-13T17:00:01Z";
  std::ostringstream out;
  WriteJson(out, runs, JudgeRuns(machine, measured, runs), {{NoteKind::kContext, "a note"}},
            machine, measured, "made here");

  std::vector<::Run> back;
  Machine read;
  Measured read_measured;
  std::string why;
  ASSERT_TRUE(ReadSavedResults(out.str(), &back, &read, &read_measured, &why)) << why;
  ASSERT_EQ(back.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    EXPECT_EQ(back[i].ms, runs[i].ms);
    EXPECT_EQ(back[i].end, runs[i].end);
    EXPECT_EQ(back[i].first_line, runs[i].first_line);
    EXPECT_EQ(back[i].failed_trial, runs[i].failed_trial);
    EXPECT_EQ(back[i].failed_slots, runs[i].failed_slots);
    EXPECT_EQ(back[i].failure, runs[i].failure);
    EXPECT_EQ(back[i].source, "runs-\xef\xbf\xbd.txt");
  }
  EXPECT_EQ(read.cpu_model, machine.cpu_model);
  EXPECT_EQ(read.cpus, machine.cpus);
  EXPECT_EQ(read.usable_cpus, machine.usable_cpus);
  EXPECT_EQ(read.caches, machine.caches);
  EXPECT_EQ(read.cache_source, machine.cache_source);
  EXPECT_EQ(read.governor, machine.governor);
  EXPECT_EQ(read.thp, machine.thp);
  EXPECT_EQ(read.os, machine.os);
  EXPECT_EQ(read.memory_bytes, machine.memory_bytes);
  EXPECT_EQ(read_measured.pass_kernel, measured.pass_kernel);
  EXPECT_EQ(read_measured.pass_rates, measured.pass_rates);
  EXPECT_EQ(read.date, machine.date);
  EXPECT_EQ(read.hypervisor, machine.hypervisor);
  EXPECT_EQ(read.version, machine.version);
  EXPECT_EQ(read.host, machine.host);
  EXPECT_EQ(read.system_product, machine.system_product);
  EXPECT_EQ(read.cpu_vendor, machine.cpu_vendor);
  EXPECT_EQ(read.cpu_family, machine.cpu_family);
  EXPECT_EQ(read.cpu_model_number, machine.cpu_model_number);
  EXPECT_EQ(read.cpu_stepping, machine.cpu_stepping);
  EXPECT_EQ(read.sockets, machine.sockets);
  EXPECT_EQ(read.cores_per_socket, machine.cores_per_socket);
  EXPECT_EQ(read.threads_per_core, machine.threads_per_core);
  EXPECT_EQ(read.numa_nodes, machine.numa_nodes);
  EXPECT_EQ(read.memory_devices, machine.memory_devices);
  EXPECT_TRUE(read.memory_devices_read);
  EXPECT_EQ(read.usable_cpu_list, machine.usable_cpu_list);
  EXPECT_EQ(read.page_bytes, machine.page_bytes);
  EXPECT_EQ(read.thp_defrag, machine.thp_defrag);
  EXPECT_DOUBLE_EQ(read.load_average, machine.load_average);
  EXPECT_DOUBLE_EQ(read.steal_share, machine.steal_share);
  EXPECT_DOUBLE_EQ(read.other_share, machine.other_share);
  EXPECT_EQ(back[0].date, runs[0].date);
  EXPECT_EQ(back[1].date, "");
  EXPECT_EQ(read_measured.hierarchy.points, measured.hierarchy.points);
  const Scaling& scaling = read_measured.scaling;
  EXPECT_EQ(scaling.basis, measured.scaling.basis);
  EXPECT_EQ(scaling.total_bytes, measured.scaling.total_bytes);
  EXPECT_EQ(scaling.seconds, measured.scaling.seconds);
  EXPECT_EQ(scaling.budget_seconds, measured.scaling.budget_seconds);
  EXPECT_EQ(scaling.rounds, measured.scaling.rounds);
  EXPECT_EQ(scaling.rounds_asked, measured.scaling.rounds_asked);
  EXPECT_EQ(scaling.counts, measured.scaling.counts);
  EXPECT_EQ(scaling.placements, measured.scaling.placements);
  EXPECT_EQ(scaling.pinned, measured.scaling.pinned);
  EXPECT_EQ(scaling.other_share, measured.scaling.other_share);
  EXPECT_EQ(scaling.steal_share, -1);
  ASSERT_EQ(scaling.points.size(), measured.scaling.points.size());
  for (size_t i = 0; i < scaling.points.size(); ++i) {
    const ScalingPoint& a = scaling.points[i];
    const ScalingPoint& b = measured.scaling.points[i];
    EXPECT_EQ(a.threads, b.threads);
    EXPECT_EQ(a.placement, b.placement);
    EXPECT_EQ(a.round, b.round);
    EXPECT_EQ(a.gbps, b.gbps);
    EXPECT_EQ(a.cpus, b.cpus);
    EXPECT_EQ(a.ran_on, b.ran_on);
    EXPECT_EQ(a.moved, b.moved);
  }
  ASSERT_EQ(scaling.pages.size(), 2u);
  EXPECT_EQ(scaling.pages[1].placement, "compact");
  EXPECT_EQ(scaling.pages[1].pages.sampled, 768);
  EXPECT_EQ(scaling.pages[1].pages.elsewhere, 5);
  EXPECT_EQ(read_measured.stated_peak_gbps, 204.8);
  EXPECT_EQ(read_measured.hierarchy.cpus, measured.hierarchy.cpus);
  EXPECT_EQ(read_measured.hierarchy.faults_checked, measured.hierarchy.faults_checked);
  EXPECT_DOUBLE_EQ(read_measured.hierarchy.seconds, measured.hierarchy.seconds);
  EXPECT_DOUBLE_EQ(read_measured.hierarchy.other_share, measured.hierarchy.other_share);
  EXPECT_DOUBLE_EQ(read_measured.hierarchy.steal_share, -1);
  // The same verdicts, read back anywhere.
  for (size_t i = 0; i < Summarize(runs).size(); ++i) {
    EXPECT_EQ(JudgeTrials(read, read_measured.hierarchy, Summarize(back))[i].timed,
              JudgeTrials(machine, measured.hierarchy, Summarize(runs))[i].timed);
  }
  // The same figures from the runs read back.
  std::ostringstream csv_before, csv_after;
  WriteCsv(csv_before, Summarize(runs));
  WriteCsv(csv_after, Summarize(back));
  EXPECT_EQ(csv_after.str(), csv_before.str());
}

// A curve saved alone (--hierarchy --json) reads back as saved results
// without runs: the machine and the curve.
TEST(SavedResults, ACurveSavedAloneReadsBack) {
  Machine machine = WithCaches(2, {{3, "Unified", 32 << 20, 2}});
  machine.cpu_model = "AMD EPYC";
  Measured measured;
  measured.pass_kernel = "AVX2";
  measured.hierarchy = IntelGuest();
  std::ostringstream out;
  WriteCurveJson(out, machine, measured, JudgeCurve(machine, measured.hierarchy),
                 {{NoteKind::kLevels, "a note"}});
  std::vector<::Run> runs;
  Machine read;
  Measured read_measured;
  std::string why;
  ASSERT_TRUE(ReadSavedResults(out.str(), &runs, &read, &read_measured, &why)) << why;
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(read.cpu_model, "AMD EPYC");
  EXPECT_EQ(read_measured.pass_kernel, "AVX2");
  EXPECT_EQ(read_measured.hierarchy.points, measured.hierarchy.points);
  // Without its curve it is no curve saved alone.
  nlohmann::json spoiled = nlohmann::json::parse(out.str());
  spoiled.erase("hierarchy");
  EXPECT_FALSE(ReadSavedResults(spoiled.dump(), &runs, &read, &read_measured, &why));
  EXPECT_NE(why.find("hierarchy: missing"), std::string::npos) << why;
}

TEST(SavedResults, UnknownsStayUnknownNeverZero) {
  std::ostringstream out;
  WriteJson(out, {Times({100})}, JudgeRuns(Machine{}, Measured{}, {Times({100})}), {}, Machine{},
            Measured{}, "");
  const nlohmann::json json = nlohmann::json::parse(out.str());
  for (const char* key :
       {"cpu_model", "logical_cpus", "cache_source", "governor", "os", "memory_bytes", "date",
        "hypervisor", "memscale_version", "host", "system_product", "cpu", "topology",
        "numa_nodes", "memory_devices", "usable_cpu_list", "page_bytes",
        "transparent_huge_pages_defrag",
        "load_average_at_start", "steal_share", "other_work_share"}) {
    EXPECT_TRUE(json["machine"][key].is_null()) << key;
  }
  EXPECT_TRUE(json["machine"]["caches"].empty());
}

// ---- saved results that no run of memscale-report can have written ----

// A document of saved results, whole and valid, that each case below spoils
// in one place.
const char kSavedMachine[] =
    "{\"cpu_model\": \"AMD EPYC\", \"logical_cpus\": 2, \"caches\": [{\"level\": 3, \"type\": "
    "\"Unified\", \"bytes\": 33554432, \"shared_cpus\": 2}], \"cache_source\": \"sysfs\", "
    "\"governor\": null, \"transparent_huge_pages\": null, \"os\": null, \"memory_bytes\": null, "
    "\"date\": null}";
const char kSavedRun[] =
    "{\"source\": \"a\", \"line\": 1, \"ms\": [1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, "
    "\"failure\": null}";

std::string Saved(const std::string& version, const std::string& machine,
                  const std::string& runs) {
  return "{\"format\": \"memscale-report-results\", \"format_version\": " + version +
         ", \"machine\": " + machine + ", \"runs\": [" + runs + "]}";
}

// text with its one occurrence of from replaced by to.
std::string With(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << from << " in " << text;
    return text;
  }
  return text.replace(at, from.size(), to);
}

std::string SpoiledMachine(const std::string& from, const std::string& to) {
  return Saved("1", With(kSavedMachine, from, to), kSavedRun);
}
std::string SpoiledRun(const std::string& from, const std::string& to) {
  return Saved("1", kSavedMachine, With(kSavedRun, from, to));
}
// A measured curve of one point, as saved results carry it.
const char kSavedPoint[] =
    "{\"threads\": 1, \"bytes\": 1048576, \"gbps\": 50.5, \"discarded\": false}";
std::string SpoiledCurve(const std::string& from, const std::string& to) {
  const std::string curve = "{\"measured_seconds\": 6.5, \"limit_bytes\": null, "
                            "\"major_faults_checked\": true, \"cpus\": 2, \"points\": [" +
                            std::string(kSavedPoint) + "]}";
  const std::string saved = Saved("1", kSavedMachine, kSavedRun);
  return saved.substr(0, saved.size() - 1) + ", \"hierarchy\": " + With(curve, from, to) + "}";
}
// A thread-count sweep of one point of two threads, as saved results carry it.
const char kSavedScaling[] =
    "{\"basis\": \"4 x the largest knee measured here\", \"total_bytes\": 100663296, "
    "\"seconds\": 2.5, \"budget_seconds\": 10, \"rounds\": 1, \"rounds_asked\": 5, "
    "\"counts\": [1, 2], \"placements\": [\"spread\"], \"pinned\": true, "
    "\"other_work_share\": 0.01, \"steal_share\": null, \"points\": "
    "[{\"threads\": 2, \"placement\": \"spread\", \"round\": 0, \"gbps\": 90.5, \"cpus\": [0, 1], "
    "\"ran_on\": [0, 0, 1, null], \"moved\": false}]}";
std::string SpoiledScaling(const std::string& from, const std::string& to) {
  const std::string saved = Saved("1", kSavedMachine, kSavedRun);
  return saved.substr(0, saved.size() - 1) + ", \"scaling\": " + With(kSavedScaling, from, to) +
         "}";
}
// The saved results with one more member at the top.
std::string WithTopLevel(const std::string& member) {
  const std::string saved = Saved("1", kSavedMachine, kSavedRun);
  return saved.substr(0, saved.size() - 1) + ", " + member + "}";
}
std::string Version(const std::string& version) {
  return Saved(version, kSavedMachine, kSavedRun);
}
std::string Nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

struct RefusedCase {
  const char* name;
  std::string json;
  const char* why;  // part of the reason
  // Where not 0, json is the saved run with a source this many bytes long,
  // built inside the case: a table built at start-up would cost every case
  // process of this program the allocations.
  size_t source_bytes = 0;
};

const RefusedCase kRefusedCases[] = {
    {"NotJsonAtAll", "{ this is not json", "not valid JSON"},
    {"SomeoneElsesJson", "{\"benchmarks\": []}", "not memscale-report's saved results"},
    {"AnotherFormat", "{\"format\": \"google-benchmark\"}", "not memscale-report's saved results"},
    // Numbers beyond a double, and nesting deep enough to exhaust a stack.
    {"NumberBeyondADouble", "{\"a\":1e400}", "not valid JSON"},
    {"NumberBeyondADoubleInOurs", SpoiledMachine("\"logical_cpus\": 2", "\"logical_cpus\": 1e400"),
     "not valid JSON"},
    {"DeepNesting", "{\"a\":" + Nested(100000) + ",\"b\":0}", "nested more than 16 levels"},
    {"DeepNestingInOurs", SpoiledMachine("\"AMD EPYC\"", Nested(20)), "nested more than 16 levels"},
    {"TooLarge", "", "larger than any saved results", kMaxSavedBytes},
    // The format version: an integer this program knows.
    {"NewerVersion", Version("2"), "format version 2"},
    {"VersionBeyond32Bits", Version("4294967297"), "format version 4294967297"},
    {"VersionBeyond64Bits", Version("18446744073709551615"), "format version 18446744073709551615"},
    {"VersionAsAHugeFloat", Version("1e300"), "format_version: not an integer"},
    {"VersionAsAFraction", Version("1.9"), "format_version: not an integer"},
    {"VersionAsABoolean", Version("true"), "format_version: not an integer"},
    {"VersionAsAString", Version("\"1\""), "format_version: not an integer"},
    {"VersionZero", Version("0"), "format_version: 0 is out of range"},
    {"VersionNegative", Version("-1"), "format_version: -1 is out of range"},
    // The machine: each field of its type and within its range.
    {"NoMachine", "{\"format\": \"memscale-report-results\", \"format_version\": 1, \"runs\": []}",
     "machine: missing"},
    {"MachineNotAnObject", Saved("1", "[]", kSavedRun), "machine: not an object"},
    {"MissingField", SpoiledMachine("\"os\": null, ", ""), "machine.os: missing"},
    {"ModelNotAString", SpoiledMachine("\"AMD EPYC\"", "5"), "machine.cpu_model: not a string"},
    {"CpusAsAFraction", SpoiledMachine("\"logical_cpus\": 2", "\"logical_cpus\": 2.5"),
     "machine.logical_cpus: not an integer"},
    {"CpusZero", SpoiledMachine("\"logical_cpus\": 2", "\"logical_cpus\": 0"),
     "machine.logical_cpus: 0 is out of range"},
    {"CpusAtTheIntLimit", SpoiledMachine("\"logical_cpus\": 2", "\"logical_cpus\": 2147483647"),
     "machine.logical_cpus: 2147483647 is out of range"},
    {"CachesNotAList",
     Saved("1",
           With(With(kSavedMachine, "\"caches\": [", "\"caches\": {\"a\": ["),
                "], \"cache_source\"", "]}, \"cache_source\""),
           kSavedRun),
     "machine.caches: not a list"},
    {"CacheLevelZero", SpoiledMachine("\"level\": 3", "\"level\": 0"),
     "machine.caches[0].level: 0 is out of range"},
    {"CacheOfNoKnownType", SpoiledMachine("\"Unified\"", "\"Victim\""),
     "machine.caches[0].type: neither Data, Instruction nor Unified"},
    {"CacheBytesNearTheLimit", SpoiledMachine("33554432", "9223372036854775807"),
     "machine.caches[0].bytes: 9223372036854775807 is out of range"},
    {"CacheSharedByNoCpu", SpoiledMachine("\"shared_cpus\": 2", "\"shared_cpus\": 0"),
     "machine.caches[0].shared_cpus: 0 is out of range"},
    {"MemoryNegative", SpoiledMachine("\"memory_bytes\": null", "\"memory_bytes\": -1"),
     "machine.memory_bytes: -1 is out of range"},
    // Runs: what memscale can print, and nothing else.
    {"RunsNotAList",
     "{\"format\": \"memscale-report-results\", \"format_version\": 1, \"machine\": " +
         std::string(kSavedMachine) + ", \"runs\": {}}",
     "runs: not a list"},
    {"LineAsABoolean", SpoiledRun("\"line\": 1", "\"line\": true"), "runs[0].line: not an integer"},
    {"LineZero", SpoiledRun("\"line\": 1", "\"line\": 0"), "runs[0].line: 0 is out of range"},
    {"SourceNotAString", SpoiledRun("\"a\"", "null"), "runs[0].source: not a string"},
    {"FractionalTime", SpoiledRun("[1, 2", "[1.9, 2"), "runs[0].ms[0]: not an integer"},
    {"NegativeTime", SpoiledRun("[1, 2", "[-5, 2"), "runs[0].ms[0]: -5 is out of range"},
    {"ElevenDigitTime", SpoiledRun("[1, 2", "[10000000000, 2"),
     "runs[0].ms[0]: 10000000000 is out of range 0..9999999999"},
    {"TimeAtTheLongLimit", SpoiledRun("[1, 2", "[9223372036854775807, 2"),
     "runs[0].ms[0]: 9223372036854775807 is out of range"},
    {"NineTrials", SpoiledRun("8]", "8, 9]"), "runs[0].ms: more than 8 trials"},
    {"CompleteAsANumber", SpoiledRun("\"complete\": true", "\"complete\": 1"),
     "runs[0].complete: not true or false"},
    {"CompleteRunMissingTrials", SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8]", "[1, 2]"),
     "a complete run without 8 trials"},
    {"CompleteRunWithAFailure",
     SpoiledRun("\"failure\": null", "\"failure\": {\"trial\": 9, \"slot\": 0, \"kind\": \"creation\"}"),
     "a complete run with a failure"},
    {"EightTrialsNotComplete", SpoiledRun("\"complete\": true", "\"complete\": false"),
     "eight trials, yet not complete"},
    {"NoTimeAndNoFailure",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true", "[], \"complete\": false"),
     "a run with no time and no failure"},
    {"FailureInTrialNine",
     SpoiledRun("\"complete\": true, \"failure\": null",
         "\"complete\": false, \"failure\": {\"trial\": 9, \"slot\": 8, \"kind\": \"creation\"}"),
     "a failure after the trial with 8 workers"},
    {"FailureNotInTheNextTrial",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1], \"complete\": false, \"failure\": {\"trial\": 3, \"slot\": 0, \"kind\": "
         "\"creation\"}"),
     "runs[0].failure.trial: 3 is out of range 2..2"},
    {"FailedWorkerNotInItsTrial",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1], \"complete\": false, \"failure\": {\"trial\": 2, \"slot\": 2, \"kind\": "
         "\"creation\"}"),
     "runs[0].failure.slot: 2 is out of range 0..1"},
    {"FailureOfNoKnownKind",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1], \"complete\": false, \"failure\": {\"trial\": 2, \"slot\": 0, \"kind\": \"x\"}"),
     "runs[0].failure.kind: neither creation nor allocation"},
    {"FailedWorkersOutOfOrder",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1, 2], \"complete\": false, \"failure\": {\"trial\": 3, \"slot\": 1, \"slots\": [1, "
         "0], \"kind\": \"allocation\"}"),
     "runs[0].failure.slots[1]: 0 is out of range 2..2"},
    {"SlotNotTheFirstOfSlots",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1, 2], \"complete\": false, \"failure\": {\"trial\": 3, \"slot\": 0, \"slots\": [1, "
         "2], \"kind\": \"allocation\"}"),
     "runs[0].failure.slot: not the first of slots"},
    // The pass kernel: absent or null in older files, else a bound version
    // and what each version measured.
    {"PassKernelWithoutVersion",
     SpoiledMachine("\"date\": null", "\"date\": null, \"pass_kernel\": {\"measured\": []}"),
     "machine.pass_kernel.bound: missing"},
    {"PassKernelRateNegative",
     SpoiledMachine("\"date\": null", "\"date\": null, \"pass_kernel\": {\"bound\": \"AVX2\", "
                                         "\"measured\": [{\"version\": \"AVX2\", \"gbps\": -1}]}"),
     "machine.pass_kernel.measured[0].gbps: not a bandwidth"},
    {"PassKernelRateAString",
     SpoiledMachine("\"date\": null", "\"date\": null, \"pass_kernel\": {\"bound\": \"AVX2\", "
                                         "\"measured\": [{\"version\": \"AVX2\", \"gbps\": \"fast\"}]}"),
     "machine.pass_kernel.measured[0].gbps: not a bandwidth"},
    {"TwoWorkersNotStarted",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1, 2], \"complete\": false, \"failure\": {\"trial\": 3, \"slot\": 0, \"slots\": [0, "
         "1], \"kind\": \"creation\"}"),
     "memscale stops at the first worker it cannot start"},
    // The measured curve: every field typed and in range.
    {"CurveWithNineThreads", SpoiledCurve("\"threads\": 1", "\"threads\": 9"),
     "hierarchy.points[0].threads: 9 is out of range 1..8"},
    {"CurveWithNegativeBandwidth", SpoiledCurve("\"gbps\": 50.5", "\"gbps\": -1"),
     "hierarchy.points[0].gbps: not a number from 0"},
    {"CurveWithoutPoints", SpoiledCurve(kSavedPoint, ""), "hierarchy.points: not a list of 1 to"},
    {"CurveOfNoBytes", SpoiledCurve("\"bytes\": 1048576", "\"bytes\": 0"),
     "hierarchy.points[0].bytes: 0 is out of range"},
    {"DiscardedNotABoolean", SpoiledCurve("\"discarded\": false", "\"discarded\": \"no\""),
     "hierarchy.points[0].discarded: not true or false"},
    {"SecondsAsText", SpoiledCurve("\"measured_seconds\": 6.5", "\"measured_seconds\": \"6\""),
     "hierarchy.measured_seconds: not a number"},
    // The thread-count sweep: every field typed and in range, and whole.
    {"ScalingPointOfNoThreads", SpoiledScaling("\"threads\": 2", "\"threads\": 0"),
     "scaling.points[0].threads: 0 is out of range"},
    {"ScalingPointOfAnotherPlacement",
     SpoiledScaling("\"placement\": \"spread\"", "\"placement\": \"other\""),
     "scaling.points[0].placement: not one of the placements listed"},
    {"ScalingCpusNotOnePerThread", SpoiledScaling("\"cpus\": [0, 1]", "\"cpus\": [0]"),
     "scaling.points[0].cpus: not a list of a CPU per thread"},
    {"ScalingRanOnShort", SpoiledScaling("[0, 0, 1, null]", "[0, 0, 1]"),
     "scaling.points[0].ran_on: not a list of two CPUs per thread"},
    {"ScalingNegativeCpu", SpoiledScaling("[0, 0, 1, null]", "[0, 0, -1, null]"),
     "scaling.points[0].ran_on[2]: -1 is out of range"},
    {"ScalingBandwidthAsText", SpoiledScaling("\"gbps\": 90.5", "\"gbps\": \"fast\""),
     "scaling.points[0].gbps: not a number"},
    {"ScalingWithoutPlacements", SpoiledScaling("[\"spread\"]", "[]"),
     "scaling.placements: not a list of 1 to"},
    {"ScalingPinnedAsText", SpoiledScaling("\"pinned\": true", "\"pinned\": 1"),
     "scaling.pinned: not true or false"},
    {"ScalingRoundsNegative", SpoiledScaling("\"rounds\": 1", "\"rounds\": -1"),
     "scaling.rounds: -1 is out of range"},
    {"ScalingPagesOffNodeAboveSampled",
     SpoiledScaling("\"moved\": false}]", "\"moved\": false}], \"pages\": [{\"placement\": "
                                          "\"spread\", \"sampled\": 10, \"off_node\": 11}]"),
     "scaling.pages[0].off_node: 11 is out of range 0..10"},
    {"ScalingPagesOfAnotherPlacement",
     SpoiledScaling("\"moved\": false}]", "\"moved\": false}], \"pages\": [{\"placement\": "
                                          "\"compact\", \"sampled\": 10, \"off_node\": 0}]"),
     "scaling.pages[0].placement: not one of the placements listed"},
    {"StatedPeakZero", WithTopLevel("\"stated_peak_gbps\": 0"), "stated_peak_gbps: not above 0"},
    {"StatedPeakAsText", WithTopLevel("\"stated_peak_gbps\": \"high\""),
     "stated_peak_gbps: not a number"},
    {"ScalingOtherWorkAboveAll",
     SpoiledScaling("\"other_work_share\": 0.01", "\"other_work_share\": 2"),
     "scaling.other_work_share: not a number from 0 to 1"},
    {"HypervisorPresentAsText",
     SpoiledMachine("\"date\": null", "\"date\": null, \"hypervisor\": {\"present\": \"yes\", "
                                         "\"vendor\": null}"),
     "machine.hypervisor.present: not true or false"},
    // The context: each field typed and in range.
    {"StealAboveAll", SpoiledMachine("\"date\": null", "\"date\": null, \"steal_share\": 1.5"),
     "machine.steal_share: not a number from 0 to 1"},
    {"NoSockets",
     SpoiledMachine("\"date\": null", "\"date\": null, \"topology\": {\"sockets\": 0, "
                                         "\"cores_per_socket\": null, \"threads_per_core\": null}"),
     "machine.topology.sockets: 0 is out of range"},
    {"NumaNodesNotAList",
     SpoiledMachine("\"date\": null", "\"date\": null, \"numa_nodes\": {\"node\": 0}"),
     "machine.numa_nodes: not a list"},
    {"FamilyAsText",
     SpoiledMachine("\"date\": null", "\"date\": null, \"cpu\": {\"vendor\": null, \"family\": "
                                         "\"6\", \"model\": null, \"stepping\": null}"),
     "machine.cpu.family: not an integer"},
    {"RunDateNotText", SpoiledRun("\"failure\": null", "\"failure\": null, \"date\": 5"),
     "runs[0].date: not a string"},
    // A file that contradicts itself, or holds what no system tells.
    {"PageOfOneByte", SpoiledMachine("\"date\": null", "\"date\": null, \"page_bytes\": 1"),
     "machine.page_bytes: not a power of two of at least 1024"},
    {"PageNotAPowerOfTwo",
     SpoiledMachine("\"date\": null", "\"date\": null, \"page_bytes\": 5000"),
     "machine.page_bytes: not a power of two"},
    {"SameNumaNodeTwice",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"numa_nodes\": [{\"node\": 0, \"cpus\": \"0\", "
                    "\"memory_bytes\": null}, {\"node\": 0, \"cpus\": \"1\", \"memory_bytes\": null}]"),
     "machine.numa_nodes[1].node: node 0 twice"},
    {"MemoryDevicesNotAList",
     SpoiledMachine("\"date\": null", "\"date\": null, \"memory_devices\": {}"),
     "machine.memory_devices: not a list of at most 4096 slots"},
    {"MemoryDeviceOfNegativeSize",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"memory_devices\": [{\"locator\": null, \"type\": "
                    "\"DDR4\", \"speed_mts\": null, \"rated_mts\": null, \"bytes\": -1}]"),
     "machine.memory_devices[0].bytes: -1 is out of range"},
    // Larger than SMBIOS can state: eight such summed would pass 2^63.
    {"MemoryDeviceBeyondSmbios",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"memory_devices\": [{\"locator\": null, \"type\": "
                    "\"DDR5\", \"speed_mts\": 4800, \"rated_mts\": null, \"bytes\": "
                    "2251799812636673}]"),
     "machine.memory_devices[0].bytes: 2251799812636673 is out of range"},
    {"MemoryDeviceSpeedZero",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"memory_devices\": [{\"locator\": null, \"type\": "
                    "null, \"speed_mts\": 0, \"rated_mts\": null, \"bytes\": 0}]"),
     "machine.memory_devices[0].speed_mts: 0 is out of range"},
    {"MemoryDeviceTypeTooLong",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"memory_devices\": [{\"locator\": null, \"type\": \"" +
                        std::string(200, 'D') +
                        "\", \"speed_mts\": null, \"rated_mts\": null, \"bytes\": 0}]"),
     "machine.memory_devices[0].type: longer than 192 bytes"},
    {"CpuListAgainstItsCount",
     SpoiledMachine("\"date\": null", "\"date\": null, \"usable_cpus\": 2, "
                                         "\"usable_cpu_list\": \"0-4294967295\""),
     "machine.usable_cpu_list: not a list of CPUs"},
    {"CpuListOfOtherCount",
     SpoiledMachine("\"date\": null", "\"date\": null, \"usable_cpus\": 2, "
                                         "\"usable_cpu_list\": \"0-3\""),
     "machine.usable_cpu_list: names 4 CPUs, but usable_cpus is 2"},
    {"MachineDateNotADate", SpoiledMachine("\"date\": null", "\"date\": \"yesterday\""),
     "machine.date: not a date in UTC as ISO 8601 writes it"},
    {"MachineDateNotUtc",
     SpoiledMachine("\"date\": null", "\"date\": \"2026-12-14T06:40:00+01:00\""),
     "machine.date: not a date in UTC"},
    {"RunDateThirteenthMonth",
     SpoiledRun("\"failure\": null", "\"failure\": null, \"date\": \"2026-13-01T00:00:00Z\""),
     "runs[0].date: not a date in UTC"},
    // Beyond what a double holds, as NaN and infinity would be written: the
    // field is named.
    {"InfinityNamesItsField",
     SpoiledMachine("\"date\": null", "\"date\": null, \"steal_share\": 1e999"),
     "not valid JSON at machine.steal_share: "},
    {"InfinityInARunNamesItsField", SpoiledRun("\"line\": 1", "\"line\": -1e999"),
     "not valid JSON at runs[0].line: "},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, SavedResultsThatAreNotOursOrImpossible) {
  const RefusedCase& c = GetParam();
  std::vector<::Run> runs;
  ::Machine machine;
  Measured measured;
  std::string why;
  const std::string json =
      c.source_bytes == 0 ? c.json
                          : SpoiledRun("\"a\"", "\"" + std::string(c.source_bytes, 'a') + "\"");
  EXPECT_FALSE(ReadSavedResults(json, &runs, &machine, &measured, &why));
  EXPECT_NE(why.find(c.why), std::string::npos) << why;
  EXPECT_TRUE(runs.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

// The document the refused cases spoil is itself read, and so are failures
// saved before "slots" existed.
TEST(SavedResults, TheUnspoiledDocumentIsRead) {
  for (const std::string& json :
       {Saved("1", kSavedMachine, kSavedRun), SpoiledCurve("6.5", "6.5"),
        SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
            "[1], \"complete\": false, \"failure\": {\"trial\": 2, \"slot\": 1, \"kind\": "
            "\"allocation\"}")}) {
    std::vector<::Run> runs;
    ::Machine machine;
    Measured measured;
    std::string why;
    EXPECT_TRUE(ReadSavedResults(json, &runs, &machine, &measured, &why)) << why;
    EXPECT_EQ(runs.size(), 1u);
  }
}

// ---- what the system did not tell is shown as unknown, never as a number ----

struct UnknownCase {
  const char* name;
  std::string machine;  // fields added to the saved machine
  std::string hierarchy;  // the saved curve; "" for none
  std::vector<std::string> want;     // parts the notes hold
  std::vector<std::string> not_want;  // parts they must not hold
};

std::string CurveOf(const std::string& points) {
  return "{\"measured_seconds\": 6.5, \"limit_bytes\": null, \"major_faults_checked\": "
         "true, \"cpus\": 2, \"points\": [" + points + "]}";
}

const UnknownCase kUnknownCases[] = {
    {"FamilyWithoutModelAndStepping",
     "\"cpu\": {\"vendor\": \"GenuineIntel\", \"family\": 6, \"model\": null, "
     "\"stepping\": null}",
     "", {"GenuineIntel family 6 model unknown stepping unknown"}, {"-1"}},
    {"SignatureWithoutVendor",
     "\"cpu\": {\"vendor\": null, \"family\": 6, \"model\": 85, \"stepping\": 4}", "",
     {"CPU vendor unknown family 6 model 85 stepping 4"}, {}},
    {"SocketsAlone",
     "\"topology\": {\"sockets\": 2, \"cores_per_socket\": null, \"threads_per_core\": null}",
     "", {"2 sockets (cores per socket and threads per core unknown)"}, {"0 cores", "0 threads"}},
    {"SingularForms",
     "\"topology\": {\"sockets\": 1, \"cores_per_socket\": 2, \"threads_per_core\": 1}", "",
     {"context: 1 socket x 2 cores x 1 thread"}, {"1 threads"}},
    {"MemorySlots",
     "\"memory_devices\": [{\"locator\": \"A1\", \"type\": \"DDR4\", \"speed_mts\": 2933, "
     "\"rated_mts\": 3200, \"bytes\": 17179869184}, {\"locator\": \"A2\", \"type\": null, "
     "\"speed_mts\": null, \"rated_mts\": null, \"bytes\": 0}]",
     "", {"memory devices (SMBIOS): 1 x DDR4-2933 (rated 3200), 16 GiB, 1 slot empty"}, {}},
    {"MemorySlotsNoneListed", "\"memory_devices\": []", "",
     {"memory devices (SMBIOS): none listed"}, {}},
    {"NodeMemoryNotTold",
     "\"numa_nodes\": [{\"node\": 0, \"cpus\": \"0-1\", \"memory_bytes\": null}]", "",
     {"1 NUMA node (0: CPUs 0-1, memory unknown)"}, {"0.0 GiB"}},
    {"CurvePointsInReverse", "",
     CurveOf("{\"threads\": 1, \"bytes\": 759169024, \"gbps\": 30, \"discarded\": false}, "
             "{\"threads\": 1, \"bytes\": 1048576, \"gbps\": 90, \"discarded\": false}"),
     {"over private arrays from 1.0 MiB up"}, {"from 724 MiB up"}},
    {"EveryPointDiscarded", "",
     CurveOf("{\"threads\": 1, \"bytes\": 1048576, \"gbps\": 90, \"discarded\": true}"),
     {"1 thread: every point discarded (the system paged during each)",
      "every point of the measured curve at 1 thread was discarded"},
     {"largest size tried: 0.0 MiB"}},
};

void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.name; }

class ShownAsUnknown : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(ShownAsUnknown, NeverAsANumber) {
  const UnknownCase& c = GetParam();
  std::string machine = kSavedMachine;
  if (!c.machine.empty()) machine = With(machine, "\"date\": null", "\"date\": null, " + c.machine);
  std::string json = Saved("1", machine, kSavedRun);
  if (!c.hierarchy.empty()) {
    json = json.substr(0, json.size() - 1) + ", \"hierarchy\": " + c.hierarchy + "}";
  }
  std::vector<::Run> runs;
  Machine read;
  Measured measured;
  std::string why;
  ASSERT_TRUE(ReadSavedResults(json, &runs, &read, &measured, &why)) << why;
  std::vector<Row> rows = Summarize(runs);
  const std::string notes = ::testing::PrintToString(NotesOf(read, measured, "saved", rows, Detail::kFull)) +
                            ::testing::PrintToString(
                                JudgeTrials(read, measured.hierarchy, rows)[0].reason);
  for (const std::string& want : c.want) {
    EXPECT_NE(notes.find(want), std::string::npos) << "missing: " << want << "\n" << notes;
  }
  for (const std::string& wrong : c.not_want) {
    EXPECT_EQ(notes.find(wrong), std::string::npos) << "shown: " << wrong << "\n" << notes;
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, ShownAsUnknown, ::testing::ValuesIn(kUnknownCases),
                         [](const ::testing::TestParamInfo<UnknownCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- output formats: a trial below the clock's resolution never shows as
// infinity or as a number ----

TEST(Formats, BelowResolutionIsNamedNeverInfinite) {
  const std::vector<::Run> runs = {Times({0, 10})};
  const std::vector<Row> rows = Summarize(runs);
  std::ostringstream table, csv, json;
  WriteTable(table, runs, rows, {}, Detail::kFull);
  WriteCsv(csv, rows);
  WriteJson(json, runs, JudgeRows(Machine{}, Measured{}, rows), {}, Machine{}, Measured{}, "");
  for (const std::string& text : {table.str(), csv.str(), json.str()}) {
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  }
  // A 0 ms time has no bandwidth, and N = 2 no speedup over it: each column
  // says which, never "<1ms" for what is no time.
  // The table's cells, split at blanks: N, runs, best, median, min-max,
  // GB/s best, GB/s median, GB/s/worker, speedup, efficiency, timed.
  const auto cells = [&table](const std::string& n) {
    std::istringstream lines(table.str());
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      std::vector<std::string> found;
      for (std::string cell; in >> cell;) found.push_back(cell);
      if (found.size() == 11 && found[0] == n) return found;
    }
    return std::vector<std::string>{};
  };
  EXPECT_EQ(cells("1"), (std::vector<std::string>{"1", "1", "0", "0.0", "0-0", "<1ms", "<1ms",
                                                  "<1ms", "n/a", "n/a", "unknown"}))
      << table.str();
  EXPECT_EQ(cells("2"), (std::vector<std::string>{"2", "1", "10", "10.0", "10-10", "1677.72",
                                                  "1677.72", "838.86", "n/a", "n/a", "unknown"}))
      << table.str();
  EXPECT_NE(csv.str().find("\n1,1,0,0.0,0,0,,,,,,true,unknown\n"), std::string::npos) << csv.str();
  EXPECT_NE(json.str().find("\"gbps_best\": null"), std::string::npos);
  EXPECT_NE(json.str().find("\"below_resolution\": true"), std::string::npos);
}

// A note too long for a screen is cut where a part ends and says where the
// rest is; --verbose and a short note are left whole.
struct Cut {
  const char* name;
  std::string note;
  Detail detail;
  std::string line;  // the line as printed, or where it must begin
  bool whole;        // line is the whole line, not its beginning
};

const std::string kLongParts = "first part; " + std::string(260, 'x') + "; " +
                               std::string(100, 'y');
const Cut kCuts[] = {
    {"ShortNoteWhole", "busy: N = 1", Detail::kBrief, "note: busy: N = 1", true},
    {"VerboseKeepsAll", kLongParts, Detail::kFull, "note: " + kLongParts, true},
    {"CutAfterTheLastPartThatFits", kLongParts, Detail::kBrief,
     "note: first part; ... (--verbose says the rest)", true},
    {"OneLongWordCutBeforeACharacter", std::string(250, 'a') + std::string(12, 'b') + "\xc3\xa9" +
     std::string(40, 'c'), Detail::kBrief, "note: " + std::string(250, 'a') + std::string(12, 'b') + "; ...", false},
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

class NoteLines : public ::testing::TestWithParam<Cut> {};

TEST_P(NoteLines, FitThreeLinesOfAScreenUnlessVerbose) {
  const Cut& c = GetParam();
  const std::string line = NoteLine(c.note, c.detail);
  if (c.whole) {
    EXPECT_EQ(line, c.line);
  } else {
    EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
  }
  if (c.detail == Detail::kBrief) {
    EXPECT_LE(line.size(), kScreenColumns * kBriefNoteLines) << line;
    EXPECT_EQ(ValidUtf8(line), line);
  }
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteLines, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                           return std::string(info.param.name);
                         });

// Three runs whose best, median and slowest times differ at each worker
// count, so that no column can stand in for another unnoticed.
//   N = 1: 100, 140, 120 ms -> best 100, median 120, slowest 140
//   N = 2: 125, 200, 150 ms -> best 125, median 150, slowest 200
const std::vector<::Run> kThreeRuns = {Times({100, 125}), Times({140, 200}), Times({120, 150})};

struct FormatRow {
  int n, runs;
  long best_ms;
  double median_ms;
  long min_ms, max_ms;
  double gbps_best, gbps_median, gbps_per_worker, speedup, efficiency;
};

// By hand: a trial with N workers moves N x 8388608000 bytes.
const FormatRow kThreeRunsRows[] = {
    // 8.388608 GB in 0.100 s and in 0.120 s.
    {1, 3, 100, 120.0, 100, 140, 83.886, 69.905, 83.886, 1.000, 1.000},
    // 16.777216 GB in 0.125 s and in 0.150 s; speedup 2 x 100 / 125.
    {2, 3, 125, 150.0, 125, 200, 134.218, 111.848, 67.109, 1.600, 0.800},
};

TEST(Formats, CsvCarriesEachColumnsOwnFigure) {
  std::ostringstream csv;
  WriteCsv(csv, Summarize(kThreeRuns));
  EXPECT_EQ(csv.str(),
            "n,runs,best_ms,median_ms,min_ms,max_ms,gbps_best,gbps_median,gbps_per_worker,"
            "speedup,efficiency,below_resolution,timed\n"
            "1,3,100,120.0,100,140,83.886,69.905,83.886,1.000,1.000,false,unknown\n"
            "2,3,125,150.0,125,200,134.218,111.848,67.109,1.600,0.800,false,unknown\n");
}

TEST(Formats, JsonCarriesEachFieldsOwnFigure) {
  std::ostringstream out;
  WriteJson(out, kThreeRuns, JudgeRuns(Machine{}, Measured{}, kThreeRuns),
            {{NoteKind::kContext, "a note"}}, Machine{}, Measured{}, "");
  const nlohmann::json json = nlohmann::json::parse(out.str());
  ASSERT_EQ(json["rows"].size(), 2u);
  for (const FormatRow& want : kThreeRunsRows) {
    SCOPED_TRACE("N = " + std::to_string(want.n));
    const nlohmann::json& row = json["rows"][want.n - 1];
    EXPECT_EQ(row["n"], want.n);
    EXPECT_EQ(row["runs"], want.runs);
    EXPECT_EQ(row["best_ms"], want.best_ms);
    EXPECT_EQ(row["median_ms"], want.median_ms);
    EXPECT_EQ(row["min_ms"], want.min_ms);
    EXPECT_EQ(row["max_ms"], want.max_ms);
    EXPECT_DOUBLE_EQ(row["gbps_best"], want.gbps_best);
    EXPECT_DOUBLE_EQ(row["gbps_median"], want.gbps_median);
    EXPECT_DOUBLE_EQ(row["gbps_per_worker"], want.gbps_per_worker);
    EXPECT_DOUBLE_EQ(row["speedup"], want.speedup);
    EXPECT_DOUBLE_EQ(row["efficiency"], want.efficiency);
    EXPECT_EQ(row["below_resolution"], false);
  }
  ASSERT_EQ(json["runs"].size(), 3u);
  EXPECT_EQ(json["runs"][1]["ms"], (std::vector<Millis>{140, 200}));
  EXPECT_EQ(json["notes"], (std::vector<std::string>{"a note"}));
}

TEST(Formats, TableCarriesEachColumnsOwnFigure) {
  std::ostringstream table;
  WriteTable(table, kThreeRuns, Summarize(kThreeRuns), {}, Detail::kFull);
  EXPECT_NE(table.str().find("\n 1    3     100     120.0     100-140     83.89       69.91       "
                             "83.89    1.00       1.00  unknown\n"
                             " 2    3     125     150.0     125-200    134.22      111.85       "
                             "67.11    1.60       0.80  unknown\n"),
            std::string::npos)
      << table.str();
}

// ---- the chart's script ----

// gnuplot writes the picture on its standard output: the script names no file.
TEST(Chart, WritesToStandardOutputNeverToAFile) {
  const std::vector<Row> rows = Summarize({Times({100, 125})});
  for (const bool png : {false, true}) {
    const std::string script = GnuplotScript(rows, {}, png);
    EXPECT_EQ(script.find("set output"), std::string::npos) << script;
    EXPECT_NE(script.find(png ? "set terminal pngcairo" : "set terminal svg"), std::string::npos);
  }
}

TEST(Chart, HoldsEverySeriesAndLeavesUnresolvedPointsOut) {
  const std::vector<Row> rows = Summarize({Times({100, 0})});
  const std::string script = GnuplotScript(rows, {}, false);
  // N, best, median, slowest, fastest.
  EXPECT_NE(script.find("\n1 83.886 83.886 83.886 83.886\n"), std::string::npos) << script;
  EXPECT_NE(script.find("\n2 NaN NaN NaN NaN\n"), std::string::npos) << script;
  // Runs that differ: best, median and slowest each in their own column.
  const std::string spread =
      GnuplotScript(Summarize({Times({100}), Times({200}), Times({150})}), {}, false);
  EXPECT_NE(spread.find("\n1 83.886 55.924 41.943 83.886\n"), std::string::npos) << spread;
  for (const char* title : {"'best'", "'median'", "'slowest to fastest run'",
                            "'ideal linear scaling from N = 1'"}) {
    EXPECT_NE(script.find(title), std::string::npos) << title;
  }
  // The key lies outside the plot, where it covers no line.
  EXPECT_NE(script.find("set key outside below"), std::string::npos) << script;
}

// The ideal line goes up to the chart's top and stops there: every point
// of it lies within the axis, the last where it meets the top.
TEST(Chart, IdealLineIsCutAtTheTop) {
  const std::string script = GnuplotScript(Summarize({Times(kGuestTimes)}), {}, false);
  const size_t range = script.find("set yrange [0:");
  ASSERT_NE(range, std::string::npos) << script;
  const double most = std::stod(script.substr(range + 14));
  const size_t from = script.find("$ideal << EOD\n");
  ASSERT_NE(from, std::string::npos) << script;
  std::istringstream ideal(script.substr(from + 14, script.find("EOD", from + 14) - from - 14));
  double n = 0, gbps = 0, last = 0;
  int points = 0;
  while (ideal >> n >> gbps) {
    EXPECT_LE(gbps, most + 0.001) << n;
    last = gbps;
    ++points;
  }
  EXPECT_GE(points, 2);
  EXPECT_NEAR(last, most, 0.001);
}

// A chart of runs the notes call busy is titled so.
TEST(Chart, SaysWhenTheRunsWereBusy) {
  const std::vector<Row> rows = Summarize({Times({100, 125})});
  EXPECT_EQ(GnuplotScript(rows, {}, false, false).find("busy"), std::string::npos);
  EXPECT_NE(GnuplotScript(rows, {}, false, true)
                .find("set title 'memscale: aggregate memory bandwidth by number of workers "
                      "(busy while measured: the notes say how)'"),
            std::string::npos);
}

// The measured memory levels cross the chart, and each trial is marked by
// what it timed, with a key entry for each kind there is and no other.
TEST(Chart, ShowsTheMeasuredLevelsAndEachTrialsVerdict) {
  Machine m = WithCaches(2, {{3, "Unified", 480LL << 20, 2}});
  Hierarchy h = IntelGuest();
  std::vector<Row> rows = Summarize({Times(kGuestTimes)});
  SetVerdicts(m, h, &rows);
  const std::string script = GnuplotScript(rows, AllLevels(h), false);
  for (const char* want :
       {"title 'memory level at 1 thread, measured: 22.0 GB/s'",
        "title 'memory level at 2 threads, measured: 40.0 GB/s'", "title 'timed the cache'",
        "title 'timed main memory'", "$cache << EOD\n1 52.", "$memory << EOD\n3 "}) {
    EXPECT_NE(script.find(want), std::string::npos) << want << "\n" << script;
  }
  for (const char* absent : {"'between cache and memory'", "'what it timed is unknown'"}) {
    EXPECT_EQ(script.find(absent), std::string::npos) << absent << "\n" << script;
  }
  // Not measured: no level, and the trials as judged by the reported size.
  const std::string unmeasured = GnuplotScript(Summarize({Times(kGuestTimes)}), {}, false);
  EXPECT_EQ(unmeasured.find("memory level at"), std::string::npos) << unmeasured;
}

// ---- outside text in messages and in JSON ----

struct TextCase {
  const char* name;
  std::string text;
  size_t limit;
  const char* printable;  // what a message shows
  const char* utf8;       // what JSON carries
};

const TextCase kTextCases[] = {
    {"PlainText", "NumThread=1", 80, "NumThread=1", "NumThread=1"},
    {"ControlCharacters", "a\tb\x1b[2J\x7f", 80, "a\\x09b\\x1b[2J\\x7f", "a\tb\x1b[2J\x7f"},
    {"Backslash", "a\\x1b", 80, "a\\\\x1b", "a\\x1b"},
    {"ValidMultibyte", "\xc3\xbc\xe5\x9b\xb3\xf0\x9f\x98\x80", 80,
     "\xc3\xbc\xe5\x9b\xb3\xf0\x9f\x98\x80", "\xc3\xbc\xe5\x9b\xb3\xf0\x9f\x98\x80"},
    {"StrayContinuationByte", "a\x80z", 80, "a\\x80z", "a\xef\xbf\xbdz"},
    {"OverlongSlash", "\xc0\xaf", 80, "\\xc0\\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"OverlongThreeBytes", "\xe0\x80\xaf", 80, "\\xe0\\x80\\xaf",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"Surrogate", "\xed\xa0\x80", 80, "\\xed\\xa0\\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"AboveUnicode", "\xf4\x90\x80\x80", 80, "\\xf4\\x90\\x80\\x80",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"SequenceCutShort", "\xe2\x82", 80, "\\xe2\\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
    // C1 controls: U+009B starts an escape sequence on some terminals.
    {"C1Controls", "a\xc2\x9b" "2J\xc2\x80", 80, "a\\xc2\\x9b2J\\xc2\\x80",
     "a\xc2\x9b" "2J\xc2\x80"},
    {"FirstCharacterAfterC1", "\xc2\x9f\xc2\xa0", 80, "\\xc2\\x9f\xc2\xa0", "\xc2\x9f\xc2\xa0"},
    // The edges of UTF-8: the last of each length, and the first beyond.
    {"LargestOfEachLength", "\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", 80,
     "\\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
    {"LastBeforeTheSurrogates", "\xed\x9f\xbf", 80, "\xed\x9f\xbf", "\xed\x9f\xbf"},
    {"LeadBytesThatNeverStartOne", "\xf5\x80\x80\x80\xff", 80,
     "\\xf5\\x80\\x80\\x80\\xff",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"OverlongTwoBytes", "\xc1\xbf", 80, "\\xc1\\xbf", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"OverlongFourBytes", "\xf0\x8f\xbf\xbf", 80, "\\xf0\\x8f\\xbf\\xbf",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"FourBytesCutShortAtTheEnd", "a\xf0\x9f\x98", 80, "a\\xf0\\x9f\\x98",
     "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"SequenceBrokenByAnAsciiByte", "\xe2\x82z", 80, "\\xe2\\x82z", "\xef\xbf\xbd\xef\xbf\xbdz"},
    // Characters that show nothing, or turn the line around, are named.
    {"ByteOrderMark", "\xef\xbb\xbfNumThread=1", 80, "\\ufeffNumThread=1",
     "\xef\xbb\xbfNumThread=1"},
    {"ZeroWidthSpace", "a\xe2\x80\x8b" "b", 80, "a\\u200bb", "a\xe2\x80\x8b" "b"},
    {"RightToLeftOverride", "a\xe2\x80\xae" "b", 80, "a\\u202eb", "a\xe2\x80\xae" "b"},
    {"PopDirectionalIsolate", "\xe2\x81\xa9", 80, "\\u2069", "\xe2\x81\xa9"},
    {"VisibleNeighbours", "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0", 80,
     "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0", "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0"},
    {"CutAtTheLimit", "abcdef", 3, "abc\xe2\x80\xa6", "abcdef"},
    {"ExactlyAtTheLimit", "abc", 3, "abc", "abc"},
    {"LimitCountsCharactersNotBytes", "\xc3\xbc\xc3\xbc\xc3\xbc", 2, "\xc3\xbc\xc3\xbc\xe2\x80\xa6",
     "\xc3\xbc\xc3\xbc\xc3\xbc"},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class OutsideText : public ::testing::TestWithParam<TextCase> {};

TEST_P(OutsideText, IsShownEscapedAndCarriedAsValidUtf8) {
  const TextCase& c = GetParam();
  EXPECT_EQ(Printable(c.text, c.limit), c.printable);
  EXPECT_EQ(ValidUtf8(c.text), c.utf8);
}

// Machine fields in notes are cut as lines are, whole characters kept.
TEST(OutsideText, LongFieldsAreShortenedByCharacters) {
  EXPECT_EQ(Shortened("abc", 3), "abc");
  EXPECT_EQ(Shortened("abcd", 3), "abc\xe2\x80\xa6");
  EXPECT_EQ(Shortened("\xc3\xbc\xc3\xbc\xc3\xbc", 2), "\xc3\xbc\xc3\xbc\xe2\x80\xa6");
  EXPECT_EQ(Shortened("\xff\xfe\xfd", 2), "\xff\xfe\xe2\x80\xa6");
  Machine m;
  m.cpu_model = std::string(50 << 20, 'x');
  m.os = std::string(1000, 'y');
  const std::string described = DescribeMachine(m, Measured{}, Detail::kFull);
  EXPECT_LT(described.size(), 400u);
  EXPECT_NE(described.find(std::string(80, 'x') + "\xe2\x80\xa6,"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// ---- the headline past eight workers ----

// Where memscale's trials still grew at N = 8, the saturation point the
// pinned sweep measured stands in for "the limit lies beyond eight workers".
TEST(Headline, NamesThePinnedSaturationWhereTheTrialsStillGrew) {
  const std::vector<Row> rows = Summarize({Times({100, 100, 100, 100, 100, 100, 100, 100})});
  Machine m;
  m.cpus = 32;
  Measured measured;
  EXPECT_NE(Headline(m, measured, rows).find("the limit lies beyond eight workers"),
            std::string::npos);
  Scaling& s = measured.scaling;
  s.placements = {"spread"};
  s.counts = {1, 2, 4, 8, 16, 32};
  const double gbps[] = {10, 20, 40, 80, 150, 152};
  for (int round = 0; round < 3; ++round) {
    for (size_t k = 0; k < s.counts.size(); ++k) {
      s.points.push_back({s.counts[k], "spread", round, gbps[k], {}, {}, false});
    }
  }
  const std::string headline = Headline(m, measured, rows);
  EXPECT_NE(headline.find("still grew through N = 8"), std::string::npos) << headline;
  EXPECT_NE(headline.find("measured here with threads pinned: saturates at 16 threads (16-16) "
                          "at 152.0 GB/s, spread"),
            std::string::npos)
      << headline;
  EXPECT_EQ(headline.find("the limit lies beyond"), std::string::npos) << headline;
}

}  // namespace

namespace {

// ---- figures no memory gives ----

struct ReachCase {
  const char* name;
  std::vector<Millis> times;  // one run
  bool measured;              // judged with the Intel guest's curve
  std::vector<Reach> reach;   // by N
  const char* headline_has;   // the headline rests on the rest
};

constexpr Reach kOk = Reach::kPlausible;
constexpr Reach kFast = Reach::kAboveMeasured;
constexpr Reach kSpeedup = Reach::kAboveSpeedup;

const ReachCase kReachCases[] = {
    {"QuietRun", kGuestTimes, true, {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk},
     "stops growing at N = 2"},
    // memscale's last line cut after two of its three digits.
    {"LastFigureCutShort", {161, 160, 600, 800, 1000, 1200, 1400, 16}, true,
     {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kFast}, "stops growing at N = 2"},
    {"SpeedupWithoutACurve", {98, 1}, false, {kOk, kSpeedup}, "stops growing at N = 1"},
    {"SpeedupOfNoise", {100, 90}, false, {kOk, kOk}, ""},
    // 20 ms against 5: the clock's step alone could make that.
    {"SpeedupWithinTheClocksStep", {20, 5}, false, {kOk, kOk}, ""},
    // One worker's figure beyond reach: no speedup is judged against it.
    {"OneWorkerBeyondReach", {1, 160, 600}, true, {kFast, kOk, kOk}, "stops growing at N = 2"},
    {"NoFigureIsNoVerdict", {98, 0}, false, {kOk, kOk}, ""},
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class Reaches : public ::testing::TestWithParam<ReachCase> {};

TEST_P(Reaches, NamesFiguresNoMemoryGivesAndLeavesThemOutOfTheHeadline) {
  const ReachCase& c = GetParam();
  Machine m = WithCaches(2, {{3, "Unified", 480LL << 20, 2}});
  Measured measured;
  if (c.measured) measured.hierarchy = IntelGuest();
  std::vector<Row> rows = Summarize({Times(c.times)});
  SetVerdicts(m, measured.hierarchy, &rows);
  ASSERT_EQ(rows.size(), c.reach.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(static_cast<int>(rows[i].reach), static_cast<int>(c.reach[i])) << "N = " << i + 1;
  }
  const std::string headline = Headline(m, measured, rows);
  EXPECT_NE(headline.find(c.headline_has), std::string::npos) << headline;
  const std::vector<std::string> notes =
      NotesOf(m, measured, "test", rows, Detail::kFull);
  bool named = false;
  for (const std::string& note : notes) named |= note.rfind("beyond reach of any memory", 0) == 0;
  const bool beyond = std::any_of(rows.begin(), rows.end(),
                                  [](const Row& r) { return r.reach != Reach::kPlausible; });
  EXPECT_EQ(named, beyond);
  for (const Row& r : rows) {
    if (r.reach == Reach::kPlausible) continue;
    char figure[32];
    snprintf(figure, sizeof figure, "%.2f GB/s", r.gbps_best);
    EXPECT_EQ(headline.find(figure), std::string::npos) << headline;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reaches, ::testing::ValuesIn(kReachCases),
                         [](const ::testing::TestParamInfo<ReachCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// ---- the chart of the measured curve ----

// The trials' working sets are ticks above the plot, where their labels
// lie on no point; the key lies below the plot; a level is named as the
// notes name it.
TEST(CurveChart, LabelsAndKeyLieOutsideThePlot) {
  Machine m = WithCaches(2, {{3, "Unified", 480LL << 20, 2}});
  Hierarchy h = IntelGuest();
  // Two threads' last points dropped: its memory level is not confirmed.
  h.points.erase(std::remove_if(h.points.begin(), h.points.end(),
                                [](const CurvePoint& p) {
                                  return p.threads == 2 && p.bytes > (200LL << 20);
                                }),
                 h.points.end());
  const std::string script = CurveGnuplotScript(m, h, AllLevels(h), false);
  EXPECT_NE(script.find("set x2tics ('N=1' 40.0, 'N=2' 80.0, '' 120.0, 'N=4' 160.0"),
            std::string::npos)
      << script;
  EXPECT_EQ(script.find("set label"), std::string::npos) << script;
  EXPECT_NE(script.find("set key outside below"), std::string::npos) << script;
  EXPECT_NE(script.find("title 'memory level, 1 thread: 22.0 GB/s'"), std::string::npos)
      << script;
  EXPECT_NE(script.find("title 'memory level not confirmed, 2 threads: "), std::string::npos)
      << script;
  EXPECT_EQ(script.find("last level"), std::string::npos) << script;
}

}  // namespace

namespace {

// ---- what each trial timed, by the reported cache size ----

struct ReportedCase {
  const char* name;
  long long cache_bytes;            // the last-level cache, one instance for both CPUs
  std::vector<std::string> timed;   // N = 1 to 8
};

const ReportedCase kReportedCases[] = {
    // 40 MiB past 18 MiB, below 4 x: between; 80 MiB and more: memory.
    {"EighteenMiB", 18LL << 20,
     {"between", "memory", "memory", "memory", "memory", "memory", "memory", "memory"}},
    // 4 x 8 MiB is 32 MiB: every trial's arrays lie past it.
    {"EightMiB", 8LL << 20,
     {"memory", "memory", "memory", "memory", "memory", "memory", "memory", "memory"}},
    // 80 MiB fit in 100; 120 to 320 MiB lie within 4 x of it.
    {"HundredMiB", 100LL << 20,
     {"cache", "cache", "between", "between", "between", "between", "between", "between"}},
    {"Unknown", 0,
     {"unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown"}},
};

void PrintTo(const ReportedCase& c, std::ostream* os) { *os << c.name; }

class ByReportedSize : public ::testing::TestWithParam<ReportedCase> {};

// The table's column and the CSV's field say the same for every trial.
TEST_P(ByReportedSize, EachTrialIsJudgedInTheTableAndTheCsv) {
  const ReportedCase& c = GetParam();
  Machine m = c.cache_bytes > 0 ? WithCaches(2, {{3, "Unified", c.cache_bytes, 2}})
                                : WithCaches(2, {});
  const std::vector<::Run> runs = {Times(kGuestTimes)};
  std::vector<Row> rows = Summarize(runs);
  SetVerdicts(m, Hierarchy{}, &rows);
  std::ostringstream table, csv;
  WriteTable(table, runs, rows, {}, Detail::kBrief);
  WriteCsv(csv, rows);
  std::istringstream table_lines(table.str()), csv_lines(csv.str());
  std::vector<std::string> in_table, in_csv;
  for (std::string line; std::getline(table_lines, line);) {
    // A row: its N, then its cells, the last what the trial timed.
    if (line.size() > 2 && line[0] == ' ' && line[1] >= '1' && line[1] <= '8' && line[2] == ' ') {
      in_table.push_back(line.substr(line.rfind(' ') + 1));
    }
  }
  for (std::string line; std::getline(csv_lines, line);) {
    if (line.rfind("n,", 0) != 0) in_csv.push_back(line.substr(line.rfind(',') + 1));
  }
  EXPECT_EQ(in_table, c.timed) << table.str();
  EXPECT_EQ(in_csv, c.timed) << csv.str();
}

INSTANTIATE_TEST_SUITE_P(Caches, ByReportedSize, ::testing::ValuesIn(kReportedCases),
                         [](const ::testing::TestParamInfo<ReportedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
