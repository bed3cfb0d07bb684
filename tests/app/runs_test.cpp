// memscale-report on memscale's lines and saved results, as a user runs it:
// inputs as they arrive, the table, the chart, saved results read back,
// inputs refused, one screen, standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "app/cli.h"

namespace {

// ---- inputs as they arrive: cut off by a writer that stopped, or made on Windows ----

// memscale's lines of one whole run, as one_run.txt holds them.
const std::string kWholeRun =
    "NumThread=1\t98\t\nNumThread=2\t105\t\nNumThread=3\t170\t\nNumThread=4\t253\t\n"
    "NumThread=5\t348\t\nNumThread=6\t455\t\nNumThread=7\t539\t\nNumThread=8\t621\t\n";
// The run with its last count bytes cut off.
std::string CutRun(size_t count) { return kWholeRun.substr(0, kWholeRun.size() - count); }

// text (ASCII) in UTF-16, little or big endian, with or without a byte-order mark.
std::string Utf16(const std::string& text, bool little, bool mark) {
  std::string out;
  const auto unit = [&](unsigned char c) {
    out += little ? std::string{static_cast<char>(c), '\0'} : std::string{'\0', static_cast<char>(c)};
  };
  if (mark) out += little ? "\xff\xfe" : "\xfe\xff";
  for (char c : text) unit(static_cast<unsigned char>(c));
  return out;
}

// What PowerShell writes: CR LF line ends.
std::string WithCrLf(const std::string& text) {
  return std::regex_replace(text, std::regex("\n"), "\r\n");
}

const std::string kCutInFigure = TextFile("cut-in-figure.txt", CutRun(3));
const std::string kCutAfterCount = TextFile("cut-after-count.txt", CutRun(5));
const std::string kCutInFailure =
    TextFile("cut-in-failure.txt", CutRun(17) + "Thread #2 crea");
const std::string kCutAlone = TextFile("cut-alone.txt", "NumThread=1\t9");
const std::string kNoLastLineEnd = TextFile("no-last-line-end.txt", CutRun(1));
const std::string kNoLastTab = TextFile("no-last-tab.txt", CutRun(2) + "\n");
const std::string kFailureWithoutLineEnd =
    TextFile("failure-without-line-end.txt", CutRun(17) + "Thread #2 creation failed");
const std::string kUtf8WithMark = TextFile("utf8-mark.txt", "\xef\xbb\xbf" + kWholeRun);
const std::string kUtf16LeWithMark =
    TextFile("utf16le-mark.txt", Utf16(WithCrLf(kWholeRun), true, true));
const std::string kUtf16LeNoMark =
    TextFile("utf16le.txt", Utf16(WithCrLf(kWholeRun), true, false));
const std::string kUtf16BeWithMark =
    TextFile("utf16be-mark.txt", Utf16(WithCrLf(kWholeRun), false, true));
const std::string kUtf16BeNoMark = TextFile("utf16be.txt", Utf16(kWholeRun, false, false));
// Saved results as Windows' editors and PowerShell save them again.
const std::string kSavedWithMark =
    TextFile("saved-mark.json", "\xef\xbb\xbf" + ReadFile(Fixture("eight_cpus.json")));
const std::string kSavedInUtf16 =
    TextFile("saved-utf16.json", Utf16(WithCrLf(ReadFile(Fixture("eight_cpus.json"))), true, true));

// A line longer than a message shows.
const std::string kLongLine = TextFile("long-line.txt", std::string(100, 'x') + "\n");

// Two files joined byte for byte: the second one's mark lies inside a line.
const std::string kMarkInsideALine =
    TextFile("mark-inside.txt", "NumThread=1\t98\t\n\xef\xbb\xbfNumThread=2\t105\t\n");

// How a cut-off last line is said: named, left out, and how to keep it.
#define CUT_OFF(file, line, text)                                                         \
  "^memscale-report: [^\n]*" file ":" line ": the last line is cut off \\(it ends with " \
  "neither the tab after its figure nor a line end, so its figure may have lost digits\\) " \
  "and is left out: " text "\nmemscale-report: if it was whole, end it with a tab or a line end\n"

// Inputs as they arrive. A last line that a writer stopped in the middle of
// is named and never taken as a trial; a line that lost only its tab, or
// only its line end, is whole. Files made on Windows read as any other.
const Case kInputCases[] = {
    {"CutInsideTheFigure", {kCutInFigure}, "/dev/null", {}, 0,
     "1 run, 0 complete[^]*trials 1-7 finished",
     CUT_OFF("cut-in-figure\\.txt", "8", "NumThread=8\\\\x0962") "$"},
    {"CutBeforeTheFigure", {kCutAfterCount}, "/dev/null", {}, 0, "1 run, 0 complete",
     CUT_OFF("cut-after-count\\.txt", "8", "NumThread=8\\\\x09") "$"},
    {"CutInsideAFailureLine", {kCutInFailure}, "/dev/null", {}, 0,
     "1 run, 0 complete[^]*trials 1-7 finished",
     CUT_OFF("cut-in-failure\\.txt", "8", "Thread #2 crea") "$"},
    {"CutCsvStillSaysIt", {"--csv", kCutInFigure}, "/dev/null", {}, 0, "\n7,1,539,",
     CUT_OFF("cut-in-figure\\.txt", "8", "NumThread=8\\\\x0962")},
    {"OnlyALineCutOff", {kCutAlone}, "/dev/null", {}, 2, "^$",
     CUT_OFF("cut-alone\\.txt", "1", "NumThread=1\\\\x099")
         "memscale-report: no memscale output in [^\n]*cut-alone\\.txt\n$"},
    {"LastLineWithoutLineEnd", {kNoLastLineEnd}, "/dev/null", {}, 0, "1 run, 1 complete", ""},
    {"LastLineWithoutTab", {kNoLastTab}, "/dev/null", {}, 0, "1 run, 1 complete", ""},
    {"FailureLineWithoutLineEnd", {kFailureWithoutLineEnd}, "/dev/null", {}, 0,
     "worker #2 could not be started in the trial with 8 workers", ""},
    {"CutFromStandardInput", {"--no-measure"}, kCutInFigure, {}, 0, "1 run, 0 complete",
     CUT_OFF("<stdin>", "8", "NumThread=8\\\\x0962")},
    {"Utf8WithByteOrderMark", {kUtf8WithMark}, "/dev/null", {}, 0, "1 run, 1 complete", ""},
    {"Utf16LittleEndianWithMark", {kUtf16LeWithMark}, "/dev/null", {}, 0, "1 run, 1 complete",
     ""},
    {"Utf16LittleEndianWithoutMark", {kUtf16LeNoMark}, "/dev/null", {}, 0, "1 run, 1 complete",
     ""},
    {"Utf16BigEndianWithMark", {kUtf16BeWithMark}, "/dev/null", {}, 0, "1 run, 1 complete", ""},
    {"Utf16BigEndianWithoutMark", {kUtf16BeNoMark}, "/dev/null", {}, 0, "1 run, 1 complete", ""},
    {"Utf16FromStandardInput", {"--no-measure"}, kUtf16LeWithMark, {}, 0, "1 run, 1 complete", ""},
    {"SavedResultsWithAMark", {kSavedWithMark}, "/dev/null", {}, 0, "runs?, [0-9]+ complete", ""},
    {"SavedResultsInUtf16", {kSavedInUtf16}, "/dev/null", {}, 0, "runs?, [0-9]+ complete", ""},
    // Where the locale is not UTF-8, the cut is marked in ASCII.
    {"CutMarkedInAsciiUnderTheCLocale", {kLongLine}, "/dev/null", {"LC_ALL=C"}, 2, "^$",
     "long-line\\.txt:1: not a line of memscale's output: x{80}\\.\\.\\.\n"},
    {"CutMarkedInUtf8UnderAUtf8Locale", {kLongLine}, "/dev/null", {"LC_ALL=C.UTF-8"}, 2, "^$",
     "long-line\\.txt:1: not a line of memscale's output: x{80}\xe2\x80\xa6\n"},
    {"MarkInsideALineIsShown", {kMarkInsideALine}, "/dev/null", {}, 2, "^$",
     "mark-inside\\.txt:2: not a line of memscale's output: \\\\ufeffNumThread=2"},
};

class Report : public ::testing::TestWithParam<Case> {};

TEST_P(Report, WritesItsReportOrSaysWhatIsWrong) { CheckCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Inputs, Report, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// The chart, drawn by gnuplot from a fixture: the SVG holds each series.
TEST(ReportChart, SvgHoldsItsSeriesAndAxes) {
  const std::string chart = ScratchDir() + "/scaling.svg";
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--plot", chart, Fixture("three_runs.txt")}, {}, "/dev/null",
             Stdout::kCaptured});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = ReadFile(chart);
  ASSERT_NE(svg.find("<svg"), std::string::npos) << "no SVG written";
  for (const char* title : {"<title>best</title>", "<title>median</title>",
                            "<title>slowest to fastest run</title>",
                            "<title>ideal linear scaling from N = 1</title>"}) {
    EXPECT_NE(svg.find(title), std::string::npos) << title;
  }
  EXPECT_NE(svg.find("workers N (threads)"), std::string::npos);
  EXPECT_NE(svg.find("aggregate bandwidth (GB/s"), std::string::npos);
  // Each series is drawn as a path with points along it.
  const std::regex path("<path");
  EXPECT_GE(std::distance(std::sregex_iterator(svg.begin(), svg.end(), path),
                          std::sregex_iterator()),
            4);
}

TEST(ReportChart, PngIsAPng) {
  const std::string chart = ScratchDir() + "/scaling.png";
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--plot", chart, Fixture("one_run.txt")}, {}, "/dev/null",
             Stdout::kCaptured});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(IsPng(ReadFile(chart)));
}

// Saved results read back give the same table, and say whose machine the
// notes describe.
TEST(SavedResults, ReadBackGiveTheSameReport) {
  const Result saved = RunProgram(Launch{REPORT_BIN, {"--json", Fixture("three_runs.txt")}, {}});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string json = TextFile("saved.json", saved.out);
  const Result direct = RunProgram(Launch{REPORT_BIN, {Fixture("three_runs.txt")}, {}});
  const Result again = RunProgram(Launch{REPORT_BIN, {json}, {}});
  ASSERT_EQ(again.status, 0) << again.err;
  const auto table = [](const std::string& out) { return out.substr(0, out.find("\nnote: ")); };
  EXPECT_EQ(table(again.out), table(direct.out));
  EXPECT_NE(again.out.find("(as saved with the runs in " + json + ")"), std::string::npos)
      << again.out;
  EXPECT_NE(direct.out.find("(assumed: this machine, though the files may have been made on "
                            "another)"),
            std::string::npos)
      << direct.out;
  // And its JSON again carries the same runs.
  const Result json_again = RunProgram(Launch{REPORT_BIN, {"--json", json}, {}});
  EXPECT_EQ(nlohmann::json::parse(json_again.out)["runs"].size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(json_again.out)["rows"],
            nlohmann::json::parse(saved.out)["rows"]);
}

// ---- a chart's file name is only ever a file name ----

struct ChartName {
  const char* name;
  const char* file;  // the --plot argument, also the name the chart must have
};

// Names that a shell or gnuplot would read as code. Each would leave a file
// named "marker" (or another stray file) where the command ran.
const ChartName kChartNames[] = {
    {"PipeToACommand", "|touch marker #.svg"},
    {"PipeToACommandPng", "|touch marker.png"},
    {"SingleQuote", "it's.svg"},
    {"DoubledSingleQuote", "a''b.svg"},
    {"DoubleQuotes", "say \"touch marker\".svg"},
    {"Backticks", "`touch marker`.svg"},
    {"CommandSubstitution", "$(touch marker).svg"},
    {"GnuplotSystemCall", "x'; system('touch marker'); '.svg"},
    {"Semicolon", "a; touch marker;.png"},
    {"Spaces", "my scaling chart.svg"},
    {"NonAscii", "Bandbreite \xc3\xbc\xe5\x9b\xb3.svg"},
    {"LineBreak", "two\nlines.svg"},
    {"NotUtf8", "chart-\xff.png"},
};

void PrintTo(const ChartName& c, std::ostream* os) { *os << c.name; }

class HostileChartName : public ::testing::TestWithParam<ChartName> {};

TEST_P(HostileChartName, IsWrittenUnderExactlyThatNameAndRunsNothing) {
  const ChartName& c = GetParam();
  const std::string folder = Folder(std::string("chart-") + c.name);
  const Result r = RunProgram(Launch{REPORT_BIN, {"--plot", c.file, Fixture("three_runs.txt")},
                                     {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("3 runs, 3 complete"), std::string::npos) << r.out;
  // The chart and nothing else: no marker, no temporary file left over.
  EXPECT_EQ(Listing(folder), std::set<std::string>{c.file});
  EXPECT_FALSE(fs::exists(ScratchDir() + "/marker"));
  const std::string chart = ReadFile(folder + "/" + c.file);
  const std::string file = c.file;
  if (file.compare(file.size() - 4, 4, ".png") == 0) {
    EXPECT_TRUE(IsPng(chart)) << chart.size() << " bytes";
  } else {
    EXPECT_TRUE(IsSvg(chart)) << chart.substr(0, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, HostileChartName, ::testing::ValuesIn(kChartNames),
                         [](const ::testing::TestParamInfo<ChartName>& info) {
                           return std::string(info.param.name);
                         });

// A chart that cannot be written or drawn: the report on standard output is
// whole and clean, the reason is named, and no chart, half or old, is
// damaged.
struct ChartFailure {
  const char* name;
  std::vector<std::string> args;    // before the input file
  std::vector<std::string> env;
  const char* err;                  // regex searched in standard error
  bool reported;                    // the JSON report was written before the failure
};

// A stand-in for gnuplot that reads its script, writes half a picture and fails.
const std::string kFailingGnuplotDir = [] {
  const std::string dir = Folder("failing-gnuplot");
  const std::string path = TextFile("failing-gnuplot/gnuplot",
                                    "#!/bin/sh\ncat >/dev/null\nprintf '<?xml version=\"1.0\"?><svg'\nexit 3\n");
  chmod(path.c_str(), 0755);
  return dir;
}();
const std::string kOldChart = TextFile("old.svg", "the chart before");
const std::string kChartFolder = Folder("a-folder.svg");

const ChartFailure kChartFailures[] = {
    // A chart that cannot be put where it is asked for is refused before
    // anything is read, run or measured: no report, nothing left.
    {"MissingFolder", {"--plot", ScratchDir() + "/missing/c.svg"}, {},
     "^memscale-report: cannot write the chart [^\n]*/missing/c\\.svg: No such file or "
     "directory\n$", false},
    {"NameIsAFolder", {"--plot", kChartFolder}, {},
     "^memscale-report: cannot write the chart [^\n]*/a-folder\\.svg: Is a directory\n$", false},
    {"CurveInAMissingFolder", {"--curve", ScratchDir() + "/missing/c.png"}, {},
     "^memscale-report: cannot write the chart [^\n]*/missing/c\\.png: No such file or "
     "directory\n$", false},
    // gnuplot's own failure comes after the report, which stays whole.
    {"GnuplotFails", {"--plot", kOldChart}, {"PATH=" + kFailingGnuplotDir + ":/usr/bin:/bin"},
     "^memscale-report: gnuplot failed to draw [^\n]*/old\\.svg \\(status 3\\)\n$", true},
};

void PrintTo(const ChartFailure& c, std::ostream* os) { *os << c.name; }

class FailedChart : public ::testing::TestWithParam<ChartFailure> {};

TEST_P(FailedChart, LeavesTheJsonWholeAndNamesTheReason) {
  const ChartFailure& c = GetParam();
  std::vector<std::string> args = {"--json"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(Fixture("three_runs.txt"));
  const std::set<std::string> before = Listing(ScratchDir());
  const Result r = RunProgram(Launch{REPORT_BIN, args, c.env, "/dev/null", Stdout::kCaptured});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << "standard error:\n" << r.err;
  if (c.reported) {
    EXPECT_NO_THROW(nlohmann::json::parse(r.out)) << r.out;
  } else {
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Listing(ScratchDir()), before) << "a file was left behind";
  EXPECT_EQ(Listing(kChartFolder), std::set<std::string>{});
  EXPECT_EQ(ReadFile(kOldChart), "the chart before");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedChart, ::testing::ValuesIn(kChartFailures),
                         [](const ::testing::TestParamInfo<ChartFailure>& info) {
                           return std::string(info.param.name);
                         });

// ---- inputs that are not what they claim, and output that cannot go out ----

const std::string kOverLongLine =
    TextFile("long.txt", "NumThread=1\t95\t\n" + std::string(1 << 20, 'x') + "\n");
const std::string kEscapeLine =
    TextFile("escape.txt", "\x1b]0;owned\x07\x1b[2J\x1b[31mred\tand\\not utf-8: \xff\xfe\n");

struct BadInput {
  const char* name;
  std::vector<std::string> args;
  std::string stdin_path;  // "": closed
  Stdout stdout_mode;
  int status;
  std::string err;         // regex the whole of standard error must match
  size_t memory_limit = 0; // bytes of address space; 0: none
};

const std::string kWhatALineIs =
    "memscale-report: memscale's lines are \"NumThread=N<TAB>ms<TAB>\", \"Thread #k creation "
    "failed\" and \"Thread #k allocation failed\"\n";

// A file of size bytes that begins with head, the rest a hole: it takes no
// room on the disk, and reads as zero bytes.
std::string SparseFile(const std::string& name, const std::string& head, off_t size) {
  const std::string path = TextFile(name, head);
  if (truncate(path.c_str(), size) != 0) ADD_FAILURE() << "cannot grow " << path;
  return path;
}

// Inputs far larger than any real one: the reading stops early, and the
// memory it takes stays within a bound whatever the size.
constexpr off_t kHugeInput = 1LL << 30;
constexpr size_t kMemoryBound = 256u << 20;
const std::string kHugeJson = SparseFile("huge.json", "{\"format\": ", kHugeInput);
const std::string kHugeLines = SparseFile("huge.txt", "NumThread=1\t95\t\n", kHugeInput);
const std::string kOverflowJson = TextFile("overflow.json", "{\"a\":1e400}");

const std::string kDeepJson =
    TextFile("deep.json", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"b\":0}");

// Saved results of two machines: the same runs, another processor.
const std::string kSavedHere = [] {
  const Result r = RunProgram(Launch{REPORT_BIN, {"--json", Fixture("one_run.txt")}, {}});
  return TextFile("here.json", r.out);
}();
const std::string kSavedElsewhere = [] {
  nlohmann::json json = nlohmann::json::parse(ReadFile(kSavedHere));
  json["machine"]["cpu_model"] = "Another CPU";
  return TextFile("elsewhere.json", json.dump());
}();

const BadInput kBadInputs[] = {
    {"Directory", {ScratchDir()}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*: Is a directory\n"},
    {"DirectoryAfterAGoodFile", {Fixture("one_run.txt"), ScratchDir()}, "/dev/null",
     Stdout::kCaptured, 2, "memscale-report: [^\n]*: Is a directory\n"},
    {"FileThatFailsToRead", {"/proc/self/mem"}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: /proc/self/mem: Input/output error\n"},
    {"DashWithStandardInputClosed", {"-"}, "", Stdout::kCaptured, 2,
     "memscale-report: <stdin>: Bad file descriptor\n"},
    {"NoFileWithStandardInputClosed", {}, "", Stdout::kCaptured, 2,
     "memscale-report: <stdin>: Bad file descriptor\n"},
    // A file opened while descriptor 0 is closed must not pass for standard input.
    {"FileThenDashWithStandardInputClosed", {Fixture("one_run.txt"), "-"}, "", Stdout::kCaptured,
     2, "memscale-report: <stdin>: Bad file descriptor\n"},
    // At most 80 characters of a bad line, cut with an ellipsis.
    {"OverLongLine", {kOverLongLine}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*long\\.txt:2: not a line of memscale's output: x{80}\xe2\x80\xa6\n" +
         kWhatALineIs},
    {"EscapeSequencesAndInvalidBytes", {kEscapeLine}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*escape\\.txt:1: not a line of memscale's output: "
     "\\\\x1b\\]0;owned\\\\x07\\\\x1b\\[2J\\\\x1b\\[31mred\\\\x09and\\\\\\\\not utf-8: "
     "\\\\xff\\\\xfe\n" +
         kWhatALineIs},
    // Input without end: /dev/zero never ends and holds no line break.
    {"EndlessInputWithoutALineBreak", {}, "/dev/zero", Stdout::kCaptured, 2,
     "memscale-report: <stdin>:1: not a line of memscale's output: (\\\\x00){80}\xe2\x80\xa6\n" +
         kWhatALineIs,
     kMemoryBound},
    {"HugeSavedResults", {kHugeJson}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*huge\\.json: larger than any saved results \\(more than 32 MiB\\): "
     "not memscale-report's\n",
     kMemoryBound},
    {"HugeLineAfterAGoodOne", {kHugeLines}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*huge\\.txt:2: not a line of memscale's output: (\\\\x00){80}\xe2\x80\xa6\n" +
         kWhatALineIs,
     kMemoryBound},
    {"NumberBeyondADouble", {kOverflowJson}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*overflow\\.json: not valid JSON at a: [^\n]*1e400[^\n]*\n"},
    {"DeepNesting", {kDeepJson}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*deep\\.json: JSON nested more than 16 levels deep: not "
     "memscale-report's saved results\n"},
    {"NumberBeyondADoubleToCompare", {"--compare", Fixture("one_run.txt"), kOverflowJson},
     "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*overflow\\.json: not valid JSON at a: [^\n]*\n"},
    // Saved runs of two machines are not pooled under the first one's name.
    {"TwoMachinesArePooledNever", {kSavedHere, kSavedElsewhere}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: [^\n]*elsewhere\\.json and [^\n]*here\\.json were saved on different "
     "machines, and their runs are not pooled; to set them side by side: memscale-report "
     "--compare FILE FILE \\.\\.\\.\nmemscale-report:   [^\n]*here\\.json: [^\n]*\n"
     "memscale-report:   [^\n]*elsewhere\\.json: Another CPU, [^\n]*\n"},
    {"MeasureIsForLinesMadeHere", {"--measure", kSavedHere}, "/dev/null", Stdout::kCaptured, 2,
     "memscale-report: --measure is for memscale's lines made here; saved results carry their "
     "machine as measured when they were saved\n"},
    {"HelpWithStandardOutputClosed", {"--help"}, "/dev/null", Stdout::kClosed, 1,
     "memscale-report: cannot write to standard output\n"},
    {"HelpOnAFullDisk", {"--help"}, "/dev/null", Stdout::kDiskFull, 1,
     "memscale-report: cannot write to standard output\n"},
    {"VersionWithStandardOutputClosed", {"--version"}, "/dev/null", Stdout::kClosed, 1,
     "memscale-report: cannot write to standard output\n"},
    {"ReportWithStandardOutputClosed", {Fixture("one_run.txt")}, "/dev/null", Stdout::kClosed, 1,
     "memscale-report: cannot write to standard output\n"},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class Refuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(Refuses, WithTheReasonAndAnHonestStatus) {
  const BadInput& c = GetParam();
  Launch launch{REPORT_BIN, c.args, {}, c.stdin_path, c.stdout_mode};
  launch.memory_limit = c.memory_limit;
  const Result r = RunProgram(launch);
  EXPECT_EQ(r.status, c.status);
  EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << "standard error:\n" << r.err;
  if (c.stdout_mode == Stdout::kCaptured) {
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Refuses, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

// One more complete run than a set may hold: refused at that run's first
// line, within the memory bound.
TEST(TooManyRuns, AreRefusedAtTheFirstRunPastTheBound) {
  std::string run;
  for (int n = 1; n <= 8; ++n) run += "NumThread=" + std::to_string(n) + "\t9\t\n";
  std::string all;
  for (int k = 0; k <= 100000; ++k) all += run;
  Launch launch{REPORT_BIN, {TextFile("too-many-runs.txt", all)}, {}, "/dev/null"};
  launch.memory_limit = kMemoryBound;
  const Result r = RunProgram(launch);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("memscale-report: [^\n]*too-many-runs\\.txt:800001: more than 100000 "
                        "runs: more than any set of runs holds: NumThread=1\\\\x099\\\\x09\n")))
      << r.err;
}

// Saved runs of one machine pool; the order of the files changes nothing.
TEST(SavedResults, RunsOfOneMachinePool) {
  const Result r = RunProgram(Launch{REPORT_BIN, {kSavedHere, Fixture("one_run.txt"), kSavedHere}, {}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 runs, 3 complete"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; the other inputs are assumed to come from the same machine)"),
            std::string::npos)
      << r.out;
}

// ---- a report a person reads on one screen ----

// A terminal of 100 columns by 40 lines holds the default report, and no
// note wraps to more than 3 lines; --verbose and --json keep all of it.
struct Screen {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const Screen& c, std::ostream* os) { *os << c.name; }

const Screen kScreens[] = {
    {"TwoCpuGuestMeasured", {Fixture("two_cpus_guest.json")}},
    {"EightCpusMeasured", {Fixture("eight_cpus.json")}},
    // A sweep past eight threads, and a stated peak: two more notes.
    {"ServerWithASweepAndAPeak", {"--peak", "921.6", Fixture("server_192.json")}},
    {"ByTheReportedCacheSize", {"--no-measure", Fixture("three_runs.txt")}},
    {"IncompleteRuns", {Fixture("complete_then_incomplete.txt")}},
    {"TwoMachinesCompared",
     {"--compare", Fixture("two_cpus_guest.json"), Fixture("eight_cpus.json")}},
};

// The lines text takes on a screen columns wide: an empty line takes one.
std::vector<size_t> ScreenLines(const std::string& text, size_t columns) {
  std::vector<size_t> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::max<size_t>(1, (line.size() + columns - 1) / columns));
  }
  return lines;
}

class OneScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(OneScreen, HoldsTheDefaultReport) {
  const Result r = RunProgram(Launch{REPORT_BIN, GetParam().args, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<size_t> lines = ScreenLines(r.out, 100);
  EXPECT_LE(std::accumulate(lines.begin(), lines.end(), size_t{0}), 40u) << r.out;
  EXPECT_LE(*std::max_element(lines.begin(), lines.end()), 3u) << r.out;
  // The table's rows are not wrapped at all.
  const size_t header = r.out.find("\n N ");
  ASSERT_NE(header, std::string::npos) << r.out;
  EXPECT_LE(r.out.find('\n', header + 1) - header - 1, 100u) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Reports, OneScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::string(info.param.name);
                         });

// A window narrower than the table (COLUMNS=60): each note is wrapped into
// lines of at most 60 characters, indented under its text, and says every
// word it says on a wide screen, even where the fixtures' folder makes a
// file name longer than a line; the table's rows stay whole.
class NarrowWindow : public ::testing::TestWithParam<Screen> {};

// The characters of a UTF-8 line.
size_t Characters(const std::string& line) {
  size_t n = 0;
  for (char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST_P(NarrowWindow, FitsTheNotesWithoutLosingAWord) {
  const Result wide = RunProgram(Launch{REPORT_BIN, GetParam().args, {}, "/dev/null"});
  const Result narrow =
      RunProgram(Launch{REPORT_BIN, GetParam().args, {"COLUMNS=60"}, "/dev/null"});
  ASSERT_EQ(narrow.status, 0) << narrow.err;
  // The notes of each, one string of words per note.
  const auto notes = [](const std::string& out, bool check_width) {
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("note: ", 0) == 0) {
        found.push_back(line.substr(6));
      } else if (line.rfind("      ", 0) == 0 && !found.empty()) {
        found.back() += " " + line.substr(6);
      } else {
        continue;
      }
      if (check_width) {
        EXPECT_LE(Characters(line), 60u) << line;
      }
    }
    return found;
  };
  // Compared without their blanks: a word longer than a line (a long file
  // name) is broken inside, and no blank may be told from a break there.
  const auto unblanked = [](std::vector<std::string> notes) {
    for (std::string& note : notes) note.erase(std::remove(note.begin(), note.end(), ' '), note.end());
    return notes;
  };
  const std::vector<std::string> wide_notes = notes(wide.out, false);
  EXPECT_EQ(unblanked(notes(narrow.out, true)), unblanked(wide_notes)) << narrow.out;
  for (const std::string& note : wide_notes) {
    // The levels of every thread count measured stay in the brief note.
    if (note.rfind("measured hierarchy", 0) == 0) {
      EXPECT_EQ(note.find("--verbose says the rest"), std::string::npos) << note;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, NarrowWindow, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::string(info.param.name);
                         });

// What the default leaves out, --verbose and --json say.
TEST(OneScreen, VerboseAndJsonSayTheRest) {
  const std::string saved = Fixture("two_cpus_guest.json");
  const Result brief = RunProgram(Launch{REPORT_BIN, {saved}, {}});
  const Result verbose = RunProgram(Launch{REPORT_BIN, {"--verbose", saved}, {}});
  const Result json = RunProgram(Launch{REPORT_BIN, {"--json", saved}, {}});
  ASSERT_EQ(brief.status, 0) << brief.err;
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  ASSERT_EQ(json.status, 0) << json.err;
  std::string json_notes;
  const nlohmann::json parsed = nlohmann::json::parse(json.out);
  for (const auto& note : parsed["notes"]) {
    json_notes += note.get<std::string>() + "\n";
  }
  for (const char* detail : {"note: context: ", "note: pass kernel: ", "governor unknown",
                             "L1d 48 KiB", "efficiency = speedup / N"}) {
    EXPECT_EQ(brief.out.find(detail), std::string::npos) << detail << "\n" << brief.out;
    EXPECT_NE(verbose.out.find(detail), std::string::npos) << detail << "\n" << verbose.out;
  }
  for (const char* detail : {"context: ", "pass kernel: ", "governor unknown", "L1d 48 KiB"}) {
    EXPECT_NE(json_notes.find(detail), std::string::npos) << detail << "\n" << json_notes;
  }
  // The answer and the busy note are in both; the evidence behind the
  // verdicts in --verbose, which the brief report says once.
  for (const char* kept : {"\nwhere: bandwidth stops growing at N = 2", "\nwhy: ",
                           "\nhow sure: 3 runs", "note: busy: N = 1"}) {
    EXPECT_NE(brief.out.find(kept), std::string::npos) << kept << "\n" << brief.out;
    EXPECT_NE(verbose.out.find(kept), std::string::npos) << kept << "\n" << verbose.out;
  }
  for (const char* evidence : {"note: aggregate bandwidth stops growing at N = 2",
                               "note: what each trial timed"}) {
    EXPECT_EQ(brief.out.find(evidence), std::string::npos) << evidence << "\n" << brief.out;
    EXPECT_NE(verbose.out.find(evidence), std::string::npos) << evidence << "\n" << verbose.out;
  }
  EXPECT_NE(brief.out.find("more notes, with the method and the evidence behind each verdict: "
                           "--verbose"),
            std::string::npos)
      << brief.out;
  size_t notes = 0;
  for (size_t at = brief.out.find("\nnote: "); at != std::string::npos;
       at = brief.out.find("\nnote: ", at + 1)) {
    ++notes;
  }
  constexpr size_t kShownAtMost = 5 + 1;  // a screen's worth, and the line that says there are more
  EXPECT_LE(notes, kShownAtMost) << brief.out;
}

// Saved inputs pooled keep each one's busy notes, and use the newest curve
// saved with them, named, in either order of the files.
TEST(SavedResults, PoolingDoesNotDependOnTheOrder) {
  nlohmann::json quiet = nlohmann::json::parse(ReadFile(kSavedHere));
  quiet["machine"]["other_work_share"] = 0.01;
  quiet["machine"]["date"] = "2026-01-01T00:00:00Z";
  // An older curve saved with the quiet runs: the newest is used whatever
  // the order of the files.
  quiet["hierarchy"] = nlohmann::json::parse(
      "{\"measured_seconds\": 6.5, \"limit_bytes\": null, \"major_faults_checked\": true, "
      "\"cpus\": 2, \"points\": [{\"threads\": 1, \"bytes\": 1048576, \"gbps\": 20.5, "
      "\"discarded\": false}]}");
  nlohmann::json busy = quiet;
  busy["machine"]["other_work_share"] = 0.5;
  busy["machine"]["date"] = "2026-02-01T00:00:00Z";
  busy["hierarchy"] = nlohmann::json::parse(
      "{\"measured_seconds\": 6.5, \"limit_bytes\": null, \"major_faults_checked\": true, "
      "\"cpus\": 2, \"points\": [{\"threads\": 1, \"bytes\": 1048576, \"gbps\": 50.5, "
      "\"discarded\": false}]}");
  const std::string quiet_file = TextFile("quiet.json", quiet.dump());
  const std::string busy_file = TextFile("busy.json", busy.dump());
  nlohmann::json reports[2];
  const std::vector<std::string> orders[2] = {{quiet_file, busy_file}, {busy_file, quiet_file}};
  for (int k = 0; k < 2; ++k) {
    const Result r = RunProgram(Launch{REPORT_BIN, {"--json", orders[k][0], orders[k][1]}, {}});
    ASSERT_EQ(r.status, 0) << r.err;
    reports[k] = nlohmann::json::parse(r.out);
    const std::string notes = reports[k]["notes"].dump();
    EXPECT_NE(notes.find("busy: " + busy_file + ": other processes took 50.0 % of the CPU time"),
              std::string::npos)
        << notes;
    EXPECT_EQ(notes.find("took 1.0 %"), std::string::npos) << notes;
    EXPECT_EQ(reports[k]["verdict_basis"], "measured");
    EXPECT_NE(reports[k]["machine"]["whose"].get<std::string>().find(
                  "; the caches as measured with " + busy_file),
              std::string::npos)
        << reports[k]["machine"]["whose"];
  }
  EXPECT_EQ(reports[0]["rows"], reports[1]["rows"]);
  EXPECT_EQ(reports[0]["hierarchy"], reports[1]["hierarchy"]);
  EXPECT_EQ(reports[0]["hierarchy"]["points"][0]["gbps"], 50.5) << reports[0]["hierarchy"];
}

// The pass version is measured for runs taken to be made here (standard
// input), never claimed for files that may come from another machine.
TEST(SavedResults, PassKernelIsMeasuredOnlyForRunsMadeHere) {
  const Result piped = RunProgram(Launch{REPORT_BIN, {"--json"}, {}, Fixture("three_runs.txt")});
  ASSERT_EQ(piped.status, 0) << piped.err;
  const nlohmann::json here = nlohmann::json::parse(piped.out);
  const std::set<std::string> versions = {"SSE2", "AVX2", "AVX-512", "portable"};
  ASSERT_TRUE(here["machine"]["pass_kernel"].is_object()) << here["machine"];
  EXPECT_EQ(versions.count(here["machine"]["pass_kernel"]["bound"].get<std::string>()), 1u);
  for (const auto& measured : here["machine"]["pass_kernel"]["measured"]) {
    EXPECT_EQ(versions.count(measured["version"].get<std::string>()), 1u);
    EXPECT_GT(measured["gbps"].get<double>(), 0);
  }
  const Result named = RunProgram(Launch{REPORT_BIN, {"--json", Fixture("three_runs.txt")}, {}});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(nlohmann::json::parse(named.out)["machine"]["pass_kernel"].is_null());
  // When runs were made is known only for --repeat: a file on standard
  // input may be old, and today's date is not its date.
  EXPECT_TRUE(here["machine"]["date"].is_null()) << here["machine"];
  EXPECT_TRUE(nlohmann::json::parse(named.out)["machine"]["date"].is_null());
}

// ---- charts with nothing to draw, and legends that show labels as given ----

const std::string kZeroRuns = TextFile(
    "zero.txt",
    "NumThread=1\t0\t\nNumThread=2\t0\t\nNumThread=3\t0\t\nNumThread=4\t0\t\n"
    "NumThread=5\t0\t\nNumThread=6\t0\t\nNumThread=7\t0\t\nNumThread=8\t0\t\n");
const std::string kFailedAtOnce = TextFile("failed-at-once.txt", "Thread #0 creation failed\n");

struct NothingToDraw {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;  // regex the whole of standard error must match
  bool drawn;
};

const NothingToDraw kNothingToDraw[] = {
    {"AllTrialsZero", {kZeroRuns}, 1,
     "memscale-report: nothing to draw in [^\n]*\\.svg: no trial finished with a time of 1 ms "
     "or more, and a 0 ms trial has no bandwidth to draw\n",
     false},
    {"NoTrialFinished", {kFailedAtOnce}, 1, "memscale-report: nothing to draw in [^\n]*\n", false},
    {"CompareWithNothingInAnySet", {"--compare", kZeroRuns, kFailedAtOnce}, 1,
     "memscale-report: nothing to draw in [^\n]*\n", false},
    {"CompareLeavesOutOneSet", {"--compare", Fixture("one_run.txt"), "zero=" + kZeroRuns}, 0,
     "memscale-report: set 2 \\(zero\\) is not in the chart: no trial finished with a time of 1 "
     "ms or more, and a 0 ms trial has no bandwidth to draw\n",
     true},
};

void PrintTo(const NothingToDraw& c, std::ostream* os) { *os << c.name; }

class Chart : public ::testing::TestWithParam<NothingToDraw> {};

TEST_P(Chart, SaysPlainlyWhenThereIsNothingToDraw) {
  const NothingToDraw& c = GetParam();
  const std::string folder = Folder(std::string("nothing-") + c.name);
  std::vector<std::string> args = {"--plot", "c.svg"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result r = RunProgram(Launch{REPORT_BIN, args, {}, "/dev/null", Stdout::kCaptured, folder});
  EXPECT_EQ(r.status, c.status);
  EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << "standard error:\n" << r.err;
  EXPECT_NE(r.out, "");  // the report itself is whole
  EXPECT_EQ(Listing(folder), c.drawn ? std::set<std::string>{"c.svg"} : std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Chart, ::testing::ValuesIn(kNothingToDraw),
                         [](const ::testing::TestParamInfo<NothingToDraw>& info) {
                           return std::string(info.param.name);
                         });

// At a terminal, standard input waits for a person: the report says what it
// reads, and the end-of-file key ends it.
TEST(StandardInput, AtATerminalSaysWhatItReads) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string user_side = ptsname(terminal);
  // Ctrl-D at the start of a line: the reader sees the end of the input.
  ASSERT_EQ(write(terminal, "\x04", 1), 1);
  const Result r = RunProgram(Launch{REPORT_BIN, {}, {}, user_side});
  close(terminal);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "memscale-report: reading memscale's output from standard input (end it with Ctrl-D, "
            "or Ctrl-Z and Enter on Windows; --help tells more)\n"
            "memscale-report: no memscale output in <stdin>\n");
  // Not at a terminal, nothing is said before the input is read.
  const Result piped = RunProgram(Launch{REPORT_BIN, {"--no-measure"}, {}, Fixture("one_run.txt")});
  EXPECT_EQ(piped.err, "");
}

// A file name that is not UTF-8 still gives JSON that a strict reader takes.
TEST(Json, IsValidUtf8WhateverTheFileNames) {
  const std::string name = Folder("not-utf8") + "/run-\xff\xc3(.txt";
  fs::copy_file(Fixture("complete_then_incomplete.txt"), name);
  const Result r = RunProgram(Launch{REPORT_BIN, {"--json", name}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json json;
  ASSERT_NO_THROW(json = nlohmann::json::parse(r.out)) << r.out;
  const std::string source = json["runs"][0]["source"];
  EXPECT_NE(source.find("/run-\xef\xbf\xbd\xef\xbf\xbd(.txt"), std::string::npos) << source;
}

// A curve saved alone (--hierarchy --json) is drawn by --curve, and judges
// the runs it is given with.
TEST(SavedResults, ACurveSavedAloneIsDrawnAndJudges) {
  nlohmann::json curve = nlohmann::json::parse(ReadFile(kSavedHere));
  curve["format"] = "memscale-report-hierarchy";
  for (const char* key : {"unit", "bytes_per_worker_per_trial", "verdict_basis", "rows", "runs"}) {
    curve.erase(key);
  }
  nlohmann::json points = nlohmann::json::array();
  for (double mib : {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}) {
    points.push_back({{"threads", 1},
                      {"bytes", static_cast<long long>(mib * 1048576)},
                      {"gbps", mib <= 16 ? 100 : mib <= 32 ? 70 : 30},
                      {"discarded", false}});
  }
  curve["hierarchy"] = {{"measured_seconds", 2.5}, {"limit_bytes", nullptr},
                        {"major_faults_checked", true}, {"cpus", 1}, {"points", points}};
  const std::string file = TextFile("curve.json", curve.dump());
  const std::string chart = ScratchDir() + "/curve.svg";
  const Result drawn = RunProgram(Launch{REPORT_BIN, {"--curve", chart, file}, {}});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_TRUE(IsSvg(ReadFile(chart)));
  const Result judged = RunProgram(Launch{REPORT_BIN, {"--json", Fixture("one_run.txt"), file}, {}});
  ASSERT_EQ(judged.status, 0) << judged.err;
  EXPECT_EQ(nlohmann::json::parse(judged.out)["verdict_basis"], "measured") << judged.out;
}

}  // namespace
