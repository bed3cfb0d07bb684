// memscale-report's parts: reading memscale's lines, the figures per worker
// count, the notes on the machine, and the three output formats.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "memscale.h"
#include "report.h"

namespace {

// ---- reading ----

struct RunShape {
  size_t trials;
  RunEnd end;
  int failed_trial;
  int failed_slot;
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

const RunShape kComplete{8, RunEnd::kComplete, 0, 0, ""};

const ParseCase kParseCases[] = {
    {"OneRun", kRun, {kComplete}, 0, ""},
    {"CrLfEndings",
     "NumThread=1\t10\t\r\nNumThread=2\t20\t\r\nNumThread=3\t30\t\r\nNumThread=4\t40\t\r\n"
     "NumThread=5\t50\t\r\nNumThread=6\t60\t\r\nNumThread=7\t70\t\r\nNumThread=8\t80\t\r\n",
     {kComplete}, 0, ""},
    {"RunsBackToBack", kTwoRuns.c_str(), {kComplete, kComplete}, 0, ""},
    {"NoFinalNewline", "NumThread=1\t10\t\nNumThread=2\t20\t",
     {{2, RunEnd::kInterrupted, 0, 0, ""}}, 0, ""},
    {"CreationFailsMidRun", "NumThread=1\t10\t\nNumThread=2\t20\t\nThread #1 creation failed\n",
     {{2, RunEnd::kFailed, 3, 1, "creation"}}, 0, ""},
    {"AllocationFailsInTheFirstTrial", "Thread #0 allocation failed\n",
     {{0, RunEnd::kFailed, 1, 0, "allocation"}}, 0, ""},
    {"FailureAfterACompleteRunStartsANewRun", kRunThenFailure.c_str(),
     {kComplete, {0, RunEnd::kFailed, 1, 0, "creation"}}, 0, ""},
    {"LinesStopMidRun", "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=3\t30\t\n",
     {{3, RunEnd::kInterrupted, 0, 0, ""}}, 0, ""},
    {"NewRunCutsTheLastShort", "NumThread=1\t10\t\nNumThread=2\t20\t\nNumThread=1\t11\t\n",
     {{2, RunEnd::kInterrupted, 0, 0, ""}, {1, RunEnd::kInterrupted, 0, 0, ""}}, 0, ""},
    {"EmptyInput", "", {}, 0, ""},
    {"NotAMemscaleLine", "NumThread=1\t10\t\nhello\n", {}, 2, "not a line of memscale's output"},
    {"EmptyLine", "NumThread=1\t10\t\n\nNumThread=2\t20\t\n", {}, 2, "not a line"},
    {"SpacesForTabs", "NumThread=1 10 \n", {}, 1, "not a line"},
    {"MissingTrailingTab", "NumThread=1\t10\n", {}, 1, "not a line"},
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
    {"TrailingSpace", "NumThread=1\t10\t \n", {}, 1, "not a line"},
    {"TwoTrailingTabs", "NumThread=1\t10\t\t\n", {}, 1, "not a line"},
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
      EXPECT_EQ(runs[i].failed_slot, c.runs[i].failed_slot);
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
  EXPECT_EQ(runs[0].ms, (std::vector<long>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(runs[0].first_line, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Parse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- figures, against hand-computed values ----

// One trial with one worker moves 100 passes x 10485760 elements x 4 bytes x 2.
constexpr double kOneWorkerBytes = 8388608000.0;
constexpr double kTolerance = 1e-9;

::Run Times(std::vector<long> ms) { return ::Run{"t", 1, ms, RunEnd::kInterrupted, 0, 0, ""}; }

TEST(Figures, TrialBytesComeFromTheBuildsConstants) {
  EXPECT_DOUBLE_EQ(TrialBytes(1), kOneWorkerBytes);
  EXPECT_DOUBLE_EQ(TrialBytes(MAX_THREADS), MAX_THREADS * kOneWorkerBytes);
}

struct FigureCase {
  const char* name;
  std::vector<std::vector<long>> runs;  // times per run, trial 1 first
  int n;
  int count;
  long best;
  double median;
  long max;
  double gbps_best;     // NAN: below the clock's resolution
  double gbps_median;
  double speedup;       // NAN: unknown
};

const FigureCase kFigureCases[] = {
    // 8388608000 bytes in 100 ms: 83.88608 GB/s.
    {"OneRunOneWorker", {{100}}, 1, 1, 100, 100, 100, 83.88608, 83.88608, 1},
    // Two workers: twice the bytes. Best 125 ms: 134.217728 GB/s; speedup 2 x 100 / 125.
    {"TwoWorkersBestOfThree", {{100, 125}, {110, 150}, {120, 140}}, 2, 3, 125, 140, 150,
     134.217728, 119.8372571428571, 1.6},
    // An even count: the median is the mean of the middle two.
    {"EvenCountMedian", {{100}, {120}, {110}, {200}}, 1, 4, 100, 115, 200, 83.88608,
     72.94441739130435, 1},
    // Only runs that reached the trial count.
    {"ShorterRunsLeftOut", {{100, 200}, {90}}, 2, 1, 200, 200, 200, 83.88608, 83.88608, 0.9},
    // A trial of 0 ms has no finite bandwidth, and the speedup is unknown.
    {"ZeroMillisecondTrial", {{0, 10}}, 1, 1, 0, 0, 0, NAN, NAN, NAN},
    {"ZeroMillisecondBaseline", {{0, 10}}, 2, 1, 10, 10, 10, 1677.7216, 1677.7216, NAN},
};

void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class Figures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(Figures, MatchHandComputedValues) {
  const FigureCase& c = GetParam();
  std::vector<::Run> runs;
  for (const std::vector<long>& ms : c.runs) runs.push_back(Times(ms));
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

struct Cache {
  const char* level;
  const char* type;
  const char* size;
};

struct ContextCase {
  const char* name;
  const char* online;  // null: no file
  std::vector<Cache> caches;
  int cpus;
  long long llc_bytes;
  std::vector<std::string> notes;
};

const std::vector<Cache> kEpycCaches = {
    {"1", "Data", "32K"}, {"1", "Instruction", "32K"}, {"2", "Unified", "1024K"},
    {"3", "Unified", "98304K"}};

const ContextCase kContextCases[] = {
    {"TwoCpusNinetySixMiB", "0-1", kEpycCaches, 2, 96LL << 20,
     {"this machine has 2 logical CPUs: workers share CPUs from N = 3 on",
      "last-level cache 96 MiB: trials up to N = 2 fit in the last-level cache: they time the "
      "cache, not main memory"}},
    {"ManyCpusSmallCache", "0-7,16-23", {{"1", "Data", "48K"}, {"2", "Unified", "2M"}}, 16,
     2LL << 20, {"this machine has 16 logical CPUs", "last-level cache 2 MiB: no trial fits in it"}},
    {"CacheHoldsEveryTrial", "0", {{"3", "Unified", "512M"}}, 1, 512LL << 20,
     {"this machine has 1 logical CPUs: workers share CPUs from N = 2 on",
      "last-level cache 512 MiB: every trial fits in it: they time the cache, not main memory"}},
    {"InstructionCacheIsNotTheLastLevel", "0-3",
     {{"2", "Unified", "1024K"}, {"3", "Instruction", "65536K"}}, 4, 1LL << 20,
     {"this machine has 4 logical CPUs: workers share CPUs from N = 5 on",
      "last-level cache 1 MiB: no trial fits in it"}},
    {"NothingTold", nullptr, {}, 0, 0, {}},
};

void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

class MachineContext : public ::testing::TestWithParam<ContextCase> {};

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text << "\n";
}

TEST_P(MachineContext, ReadsSysfsAndNotesWhatItMeans) {
  const ContextCase& c = GetParam();
  char root_template[] = "/tmp/memscale-sysfs-XXXXXX";
  const std::string root = mkdtemp(root_template);
  const std::string cpu = root + "/devices/system/cpu";
  ASSERT_EQ(system(("mkdir -p " + cpu + "/cpu0/cache").c_str()), 0);
  if (c.online) WriteText(cpu + "/online", c.online);
  for (size_t i = 0; i < c.caches.size(); ++i) {
    const std::string dir = cpu + "/cpu0/cache/index" + std::to_string(i);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    WriteText(dir + "/level", c.caches[i].level);
    WriteText(dir + "/type", c.caches[i].type);
    WriteText(dir + "/size", c.caches[i].size);
  }
  const Context context = ReadContext(root);
  EXPECT_EQ(context.cpus, c.cpus);
  EXPECT_EQ(context.llc_bytes, c.llc_bytes);
  EXPECT_EQ(ContextNotes(context), c.notes);
  ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MachineContext, ::testing::ValuesIn(kContextCases),
                         [](const ::testing::TestParamInfo<ContextCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- output formats: a trial below the clock's resolution never shows as
// infinity or as a number ----

TEST(Formats, BelowResolutionIsNamedNeverInfinite) {
  const std::vector<::Run> runs = {Times({0, 10})};
  const std::vector<Row> rows = Summarize(runs);
  std::ostringstream table, csv, json;
  WriteTable(table, runs, rows, {});
  WriteCsv(csv, rows);
  WriteJson(json, runs, rows, {});
  for (const std::string& text : {table.str(), csv.str(), json.str()}) {
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  }
  EXPECT_NE(table.str().find("<1ms"), std::string::npos);
  EXPECT_NE(csv.str().find("\n1,1,0,0.0,0,0,,,,,,true\n"), std::string::npos) << csv.str();
  EXPECT_NE(json.str().find("\"gbps_best\": null"), std::string::npos);
  EXPECT_NE(json.str().find("\"below_resolution\": true"), std::string::npos);
}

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
            "speedup,efficiency,below_resolution\n"
            "1,3,100,120.0,100,140,83.886,69.905,83.886,1.000,1.000,false\n"
            "2,3,125,150.0,125,200,134.218,111.848,67.109,1.600,0.800,false\n");
}

TEST(Formats, JsonCarriesEachFieldsOwnFigure) {
  std::ostringstream out;
  WriteJson(out, kThreeRuns, Summarize(kThreeRuns), {"a note"});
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
  EXPECT_EQ(json["runs"][1]["ms"], (std::vector<long>{140, 200}));
  EXPECT_EQ(json["notes"], (std::vector<std::string>{"a note"}));
}

TEST(Formats, TableCarriesEachColumnsOwnFigure) {
  std::ostringstream table;
  WriteTable(table, kThreeRuns, Summarize(kThreeRuns), {});
  EXPECT_NE(table.str().find("\n 1     3      100      120.0         100-140      83.89        "
                             "69.91        83.89     1.00        1.00\n"
                             " 2     3      125      150.0         125-200     134.22       "
                             "111.85        67.11     1.60        0.80\n"),
            std::string::npos)
      << table.str();
}

// ---- the chart's script ----

// gnuplot writes the picture on its standard output: the script names no file.
TEST(Chart, WritesToStandardOutputNeverToAFile) {
  const std::vector<Row> rows = Summarize({Times({100, 125})});
  for (const bool png : {false, true}) {
    const std::string script = GnuplotScript(rows, png);
    EXPECT_EQ(script.find("set output"), std::string::npos) << script;
    EXPECT_NE(script.find(png ? "set terminal pngcairo" : "set terminal svg"), std::string::npos);
  }
}

TEST(Chart, HoldsEverySeriesAndLeavesUnresolvedPointsOut) {
  const std::vector<Row> rows = Summarize({Times({100, 0})});
  const std::string script = GnuplotScript(rows, false);
  // N, best, median, slowest, fastest, ideal.
  EXPECT_NE(script.find("\n1 83.886 83.886 83.886 83.886 83.886\n"), std::string::npos) << script;
  EXPECT_NE(script.find("\n2 NaN NaN NaN NaN 167.772\n"), std::string::npos) << script;
  for (const char* title : {"'best'", "'median'", "'slowest to fastest run'",
                            "'ideal linear scaling from N = 1'"}) {
    EXPECT_NE(script.find(title), std::string::npos) << title;
  }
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

INSTANTIATE_TEST_SUITE_P(Cases, OutsideText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
