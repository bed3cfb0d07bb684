// memscale-report run as a user runs it, on fixtures of real memscale output
// captured on the development machine. Every file a case makes lives in a
// folder of this test process's own, so parallel runs never share one.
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

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = FIXTURES_DIR;

std::string Fixture(const char* name) { return kFixtures + "/" + name; }

// A file holding text, in this process's folder.
std::string TextFile(const std::string& name, const std::string& text) {
  const std::string path = ScratchDir() + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
    ADD_FAILURE() << "cannot write " << path;
  }
  return path;
}

// A new empty folder in this process's folder.
std::string Folder(const std::string& name) {
  const std::string path = ScratchDir() + "/" + name;
  fs::create_directories(path);
  return path;
}

// The names in a folder.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

bool IsSvg(const std::string& data) {
  return data.rfind("<?xml", 0) == 0 && data.find("<svg") != std::string::npos &&
         data.find("</svg>") != std::string::npos;
}

bool IsPng(const std::string& data) {
  const std::string magic("\x89PNG\r\n\x1a\n", 8);
  return data.rfind(magic, 0) == 0 && data.size() > 20 &&
         data.compare(data.size() - 8, 4, "IEND") == 0;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string stdin_path;
  std::vector<std::string> env;
  int status;
  const char* out;  // regex searched for in standard output ("" : no check)
  const char* err;  // regex searched for in standard error ("" : must be empty)
};

const std::string kBadFile = TextFile("bad.txt", "NumThread=1\t95\t\nNumThread=2\t104\t\nready\n");
const std::string kEmptyFile = TextFile("empty.txt", "");
// A run as copy and paste leaves it: spaces for tabs, a trailing tab lost,
// blank lines around it.
const std::string kPastedFile = TextFile(
    "pasted.txt",
    "\nNumThread=1 98\nNumThread=2   105 \nNumThread=3\t180\nNumThread=4\t300\t\n"
    "NumThread=5 380\nNumThread=6 440\nNumThread=7 560\nNumThread=8 640\n\n\n");
const std::string kForeignJson = TextFile("foreign.json", "{\"context\": {}, \"benchmarks\": []}\n");
const std::string kFutureJson =
    TextFile("future.json", "{\"format\": \"memscale-report-results\", \"format_version\": 7}\n");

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

// A folder with no programs in it, as PATH for the case without gnuplot.
const std::string kEmptyDir = Folder("no-programs");

const char kTableRows[] =
    " 1 +1 +[0-9]+ [^\n]*\n 2 [^\n]*\n 3 [^\n]*\n 4 [^\n]*\n 5 [^\n]*\n 6 [^\n]*\n 7 [^\n]*\n"
    " 8 [^\n]*\n";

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

const Case kCases[] = {
    {"OneRunFromAFile", {Fixture("one_run.txt")}, "/dev/null", {}, 0,
     "1 run, 1 complete\ndecimal GB/s; a trial with N workers moves N x 8.389 GB", ""},
    {"TableHasARowPerWorkerCount", {Fixture("one_run.txt")}, "/dev/null", {}, 0, kTableRows, ""},
    {"SeveralRunsFromStandardInput", {"--no-measure"}, Fixture("three_runs.txt"), {}, 0,
     "3 runs, 3 complete[^]* 1 +3 +95 +129\\.0 +95-137 +88\\.30 +65\\.03 ", ""},
    {"DashIsStandardInput", {Fixture("one_run.txt"), "-"}, Fixture("three_runs.txt"), {}, 0,
     "4 runs, 4 complete", ""},
    {"CrLfLineEndings", {Fixture("crlf_run.txt")}, "/dev/null", {}, 0, "1 run, 1 complete", ""},
    {"IncompleteRunIsShownWithItsFailure", {Fixture("complete_then_incomplete.txt")}, "/dev/null",
     {}, 0,
     " 4 +2 [^]* 5 +1 [^]*run 2 \\([^)]*, line 9\\): incomplete: worker #3 could not get its "
     "array in the trial with 5 workers \\(allocation failed\\); trials 1-4 finished",
     ""},
    {"Csv", {"--csv", Fixture("one_run.txt")}, "/dev/null", {}, 0,
     "^n,runs,best_ms,median_ms,min_ms,max_ms,gbps_best,gbps_median,gbps_per_worker,speedup,"
     "efficiency,below_resolution,timed\n1,1,98,98\\.0,98,98,85\\.598,",
     ""},
    {"CsvSendsRunEndsToStandardError", {"--csv", Fixture("complete_then_incomplete.txt")},
     "/dev/null", {}, 0, "", "worker #3 could not get its array"},
    {"Json", {"--json", Fixture("one_run.txt")}, "/dev/null", {}, 0,
     "^\\{\n  \"format\": \"memscale-report-results\",\n  \"format_version\": 1,[^]*"
     "\"rows\": \\[\n    \\{\n      \"n\": 1,\n      \"runs\": 1,\n      \"best_ms\": 98,",
     ""},
    {"JsonOfSomeoneElse", {kForeignJson}, "/dev/null", {}, 2, "^$",
     "^memscale-report: [^\n]*foreign\\.json: JSON, but not memscale-report's saved results"},
    {"JsonOfANewerVersion", {kFutureJson}, "/dev/null", {}, 2, "^$",
     "^memscale-report: [^\n]*future\\.json: saved results of format version 7"},
    {"LineThatIsNotMemscales", {kBadFile}, "/dev/null", {}, 2, "^$",
     "bad\\.txt:3: not a line of memscale's output: ready\n"},
    {"EmptyInput", {kEmptyFile}, "/dev/null", {}, 2, "^$",
     "^memscale-report: no memscale output in [^\n]*/empty\\.txt\n$"},
    {"EmptyStandardInput", {}, "/dev/null", {}, 2, "^$",
     "^memscale-report: no memscale output in <stdin>\n$"},
    {"DevNullIsNamed", {"/dev/null"}, "/dev/null", {}, 2, "^$",
     "^memscale-report: no memscale output in /dev/null\n$"},
    // memscale under a memory limit: one line for each worker without an array.
    {"SeveralWorkersWithoutArrays", {Fixture("allocation_failures.txt")}, "/dev/null", {}, 0,
     "1 run, 0 complete[^]* 1 +1 +[0-9]+ [^]*\nrun 1 \\([^)]*, line 1\\): incomplete: workers #0 "
     "and #1 could not get their arrays in the trial with 2 workers \\(allocation failed\\); "
     "trial 1 finished\n",
     ""},
    {"PastedRun", {kPastedFile}, "/dev/null", {}, 0, "1 run, 1 complete", ""},
    {"OneCpuIsSingular", {kPastedFile}, "/dev/null", {}, 0, "(logical CPUs?[,:)]|CPUs unknown)",
     ""},
    // --option=value as well as --option value.
    {"PlotEqualsValue", {"--plot=chart.pdf", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--plot writes \\.svg or \\.png files: chart\\.pdf\n"},
    {"RepeatEqualsValue", {"--repeat=0"}, "/dev/null", {}, 2, "^$", "--repeat takes a count"},
    {"RepeatEqualsNothing", {"--repeat="}, "/dev/null", {}, 2, "^$", "--repeat takes a count"},
    {"CsvTakesNoValue", {"--csv=yes", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--csv takes no value: --csv=yes\n"},
    {"UnknownOptionWithValue", {"--fast=1"}, "/dev/null", {}, 2, "^$", "unknown option --fast=1\n"},
    {"RepeatEqualsOneRunsIt", {"--repeat=1", "--csv"}, "/dev/null", {}, 0, "^n,runs,", "run 1 of 1"},
    {"MissingFile", {"/nonexistent/runs.txt"}, "/dev/null", {}, 2, "^$",
     "^memscale-report: /nonexistent/runs.txt: No such file or directory\n$"},
    {"UnknownOption", {"--fast"}, "/dev/null", {}, 2, "^$",
     "^memscale-report: unknown option --fast\nmemscale-report: --help tells the usage\n$"},
    {"PlotNeedsSvgOrPng", {"--plot", "chart.pdf", Fixture("one_run.txt")}, "/dev/null", {}, 2,
     "^$", "\\.svg or \\.png"},
    {"RepeatNeedsACount", {"--repeat", "zero"}, "/dev/null", {}, 2, "^$", "--repeat takes"},
    {"RepeatTakesAuto", {"--repeat", "Auto"}, "/dev/null", {}, 2, "^$",
     "--repeat takes a count from 1 to 1000, or auto"},
    {"PrecisionWithoutAuto", {"--repeat", "3", "--precision", "2"}, "/dev/null", {}, 2, "^$",
     "--precision and --budget go with --repeat auto"},
    {"BudgetAlone", {"--budget=10", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--precision and --budget go with --repeat auto"},
    {"PrecisionOutOfRange", {"--repeat", "auto", "--precision", "0"}, "/dev/null", {}, 2, "^$",
     "--precision takes a share in per cent from 0.1 to 50: 0"},
    {"PrecisionNotANumber", {"--repeat", "auto", "--precision", "2%"}, "/dev/null", {}, 2, "^$",
     "--precision takes a share in per cent from 0.1 to 50: 2%"},
    {"BudgetNeedsSeconds", {"--repeat", "auto", "--budget"}, "/dev/null", {}, 2, "^$",
     "--budget needs seconds"},
    {"BudgetBeyondADay", {"--repeat", "auto", "--budget", "1e9"}, "/dev/null", {}, 2, "^$",
     "--budget takes seconds from 1 to 86400"},
    {"RepeatAutoReadsNoFiles", {"--repeat", "auto", Fixture("one_run.txt")}, "/dev/null", {}, 2,
     "^$", "--repeat reads no files"},
    {"Version", {"--version"}, "/dev/null", {}, 0, "^memscale-report [0-9]+\\.[0-9]+\\.[0-9]+\n$",
     ""},
    {"CompareNeedsTwoSets", {"--compare", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--compare takes two or more files"},
    {"RepeatReadsNoFiles", {"--repeat", "2", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--repeat reads no files"},
    {"RepeatWithCompare", {"--repeat", "3", "--compare", Fixture("one_run.txt"),
     Fixture("three_runs.txt")}, "/dev/null", {}, 2, "^$",
     "--compare reads saved results; it runs nothing \\(no --repeat\\)"},
    // gnuplot is looked for before any work: no report, no run, no measurement.
    {"PlotWithoutGnuplot", {"--plot", ScratchDir() + "/never.svg", Fixture("one_run.txt")},
     "/dev/null", {"PATH=" + kEmptyDir}, 1, "^$",
     "^memscale-report: cannot draw the chart [^\n]*never\\.svg: gnuplot not found[^\n]*\n$"},
    {"RepeatPlotWithoutGnuplot", {"--repeat", "1", "--plot", ScratchDir() + "/never.png"},
     "/dev/null", {"PATH=" + kEmptyDir}, 1, "^$",
     "^memscale-report: cannot draw the chart [^\n]*never\\.png: gnuplot not found[^\n]*\n$"},
    {"HierarchyPlotWithoutGnuplot", {"--hierarchy", "--plot", ScratchDir() + "/never.svg"},
     "/dev/null", {"PATH=" + kEmptyDir}, 1, "^$", "^memscale-report: cannot draw the chart"},
    {"ScalingPlotWithoutGnuplot", {"--scaling", "--plot", ScratchDir() + "/never.svg"},
     "/dev/null", {"PATH=" + kEmptyDir}, 1, "^$", "^memscale-report: cannot draw the chart"},
    // --latency: measured here, alone or with the sweep; it reads no runs.
    {"LatencyWithFilesNotMadeHere", {"--latency", Fixture("one_run.txt")}, "/dev/null", {}, 2,
     "^$", "--latency goes with FILEs only where --measure says they were made here"},
    {"LatencyWithNoMeasure", {"--latency", "--no-measure"}, "/dev/null", {}, 2, "^$",
     "--latency measures here: alone, with --scaling, or with runs made here"},
    {"LatencyWithCompare",
     {"--latency", "--compare", Fixture("one_run.txt"), Fixture("three_runs.txt")}, "/dev/null",
     {}, 2, "^$", "--latency measures here: alone, with --scaling, or with runs made here"},
    {"LatencyWithHierarchy", {"--latency", "--hierarchy"}, "/dev/null", {}, 2, "^$",
     "--latency measures here: alone, with --scaling, or with runs made here"},
    {"LatencyTakesNoValue", {"--latency=yes"}, "/dev/null", {}, 2, "^$",
     "--latency takes no value"},
    {"PeakNotWithLatencyAlone", {"--latency", "--peak", "100"}, "/dev/null", {}, 2, "^$",
     "--peak goes with --scaling or a report of runs"},
    {"LatencyPlotWithoutGnuplot", {"--latency", "--plot", ScratchDir() + "/never.svg"},
     "/dev/null", {"PATH=" + kEmptyDir}, 1, "^$", "^memscale-report: cannot draw the chart"},
    // --peak: a bandwidth, stated with runs or the sweep only.
    {"PeakOfNothing", {"--peak", "0", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--peak takes a bandwidth in GB/s from 0.001 to 1000000: 0\n"},
    {"PeakAsWords", {"--peak=fast", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--peak takes a bandwidth in GB/s"},
    {"PeakNotANumber", {"--peak", "nan", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--peak takes a bandwidth in GB/s"},
    {"PeakMissing", {"--peak"}, "/dev/null", {}, 2, "^$", "--peak needs a bandwidth in GB/s"},
    {"PeakNotWithCompare",
     {"--compare", "--peak", "100", Fixture("one_run.txt"), Fixture("three_runs.txt")},
     "/dev/null", {}, 2, "^$", "--peak goes with --scaling or a report of runs"},
    {"PeakWithRuns", {"--peak", "400", Fixture("one_run.txt")}, "/dev/null", {}, 0,
     "note: stated peak 400\\.0 GB/s \\(--peak: the user's figure, not measured\\): memscale's "
     "highest trial 159\\.78 GB/s at N = 2: 40 %\n",
     ""},
    // Measured above what the user stated: the statement is named wrong.
    {"PeakBelowWhatWasMeasured", {"--peak", "100", Fixture("one_run.txt")}, "/dev/null", {}, 0,
     "note: stated peak 100\\.0 GB/s \\(--peak: the user's figure, not measured\\), but "
     "bandwidth was measured above it: it is not this machine's limit; memscale's highest trial "
     "159\\.78 GB/s at N = 2: 160 %\n",
     ""},
    {"HierarchyReadsNoRuns", {"--hierarchy", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--hierarchy reads no runs"},
    {"MeasureOrNot", {"--measure", "--no-measure", Fixture("one_run.txt")}, "/dev/null", {}, 2,
     "^$", "--no-measure goes with neither --measure nor --hierarchy"},
    {"CurveIsSvgOrPng", {"--curve", "curve.pdf"}, "/dev/null", {}, 2, "^$",
     "--curve writes .svg or .png files"},
    // A named file of lines is not measured: no curve to draw.
    {"CurveNeedsAMeasuredCurve", {"--curve", ScratchDir() + "/none.svg", Fixture("one_run.txt")},
     "/dev/null", {}, 2, "1 run, 1 complete", "no measured curve to draw in [^\n]*none\\.svg"},
    {"RepeatRunsTheMemscaleBesideIt", {"--no-measure", "--repeat", "1"}, "/dev/null", {}, 0,
     "1 run, 1 complete", "^memscale-report: run 1 of 1 \\([^)]*/memscale\\) \\.\\.\\.\n$"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Report : public ::testing::TestWithParam<Case> {};

TEST_P(Report, WritesItsReportOrSaysWhatIsWrong) {
  const Case& c = GetParam();
  const Result r = RunProgram(Launch{REPORT_BIN, c.args, c.env, c.stdin_path, Stdout::kCaptured});
  EXPECT_EQ(r.status, c.status) << r.err;
  if (*c.out) {
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << "standard output:\n" << r.out;
  }
  if (*c.err) {
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << "standard error:\n" << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Report, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Cases, Report, ::testing::ValuesIn(kCases),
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

// Sets compared: saved JSON beside raw lines, labels, and one curve per set
// in the chart, whatever the labels hold.
TEST(Compare, TableAndOneCurvePerSet) {
  const Result saved = RunProgram(Launch{REPORT_BIN, {"--json", Fixture("three_runs.txt")}, {}});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string json = TextFile("compare-base.json", saved.out);
  const std::string folder = Folder("compare");
  const Result r = RunProgram(Launch{REPORT_BIN,
                                     {"--compare", "--plot", "cmp.svg", "base=" + json,
                                      "one \"$(touch marker)\"=" + Fixture("one_run.txt"),
                                      Fixture("crlf_run.txt")},
                                     {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("set 1: base, 3 runs"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set 2: one \"$(touch marker)\", 1 run"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set 3: crlf_run.txt, 1 run"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set 2 has 1 run"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set 2 / set 1: "), std::string::npos) << r.out;
  EXPECT_EQ(Listing(folder), std::set<std::string>{"cmp.svg"});
  const std::string svg = ReadFile(folder + "/cmp.svg");
  for (const char* title : {"<title>base</title>", "<title>one \"$(touch marker)\"</title>",
                            "<title>crlf_run.txt</title>"}) {
    EXPECT_NE(svg.find(title), std::string::npos) << title;
  }
}

// Two machines' saved results, each with its page sizes measured: the
// comparison shows what 2 MiB pages change on each.
TEST(Compare, ShowsEachSetsPageSizes) {
  const nlohmann::json pages =
      nlohmann::json::parse(ReadFile(Fixture("sweep_page_sizes.json")))["page_sizes"];
  nlohmann::json a = nlohmann::json::parse(ReadFile(Fixture("server_192.json")));
  a["page_sizes"] = pages;
  nlohmann::json b = a;
  // The second machine: 2 MiB pages change nothing there.
  for (auto& point : b["page_sizes"]["points"]) {
    if (point["page_bytes"] == 2097152) point["gbps"] = point["gbps"].get<double>() / 1.22;
  }
  const std::string first = TextFile("pages-a.json", a.dump());
  const std::string second = TextFile("pages-b.json", b.dump());
  const Result r =
      RunProgram(Launch{REPORT_BIN, {"--compare", first, second}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t one = r.out.find("2 MiB pages: one thread moves 19.9 GB/s with them, 22 % more");
  EXPECT_NE(one, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 MiB pages: page size does not limit this machine", one),
            std::string::npos)
      << r.out;
}

TEST(Compare, JsonAndCsvCarryTheSameFigures) {
  const std::vector<std::string> sets = {"a=" + Fixture("three_runs.txt"),
                                         "b=" + Fixture("one_run.txt")};
  std::vector<std::string> json_args = {"--compare", "--json"}, csv_args = {"--compare", "--csv"};
  json_args.insert(json_args.end(), sets.begin(), sets.end());
  csv_args.insert(csv_args.end(), sets.begin(), sets.end());
  const Result json = RunProgram(Launch{REPORT_BIN, json_args, {}});
  const Result csv = RunProgram(Launch{REPORT_BIN, csv_args, {}});
  ASSERT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(csv.status, 0) << csv.err;
  const nlohmann::json parsed = nlohmann::json::parse(json.out);
  EXPECT_EQ(parsed["format"], "memscale-report-comparison");
  EXPECT_EQ(parsed["sets"][1]["label"], "b");
  EXPECT_EQ(parsed["sets"][1]["few_runs"], true);
  // N = 2: set b took 105 ms, set a's median is 131 ms: 131 / 105 = 1.247619.
  EXPECT_DOUBLE_EQ(parsed["rows"][1]["sets"][1]["gbps_median"], 159.783);
  EXPECT_DOUBLE_EQ(parsed["rows"][1]["sets"][1]["change_pct"], 24.762);
  EXPECT_NE(csv.out.find("\n2,2,\"b\",1,159.783,159.783,24.762,"), std::string::npos) << csv.out;
  // The JSON keeps what the comparison computed: each set's machine as the
  // object saved results carry, its times per run, and per N the runs and
  // whether p was exact.
  EXPECT_TRUE(parsed["sets"][0]["machine"].is_object());
  EXPECT_TRUE(parsed["sets"][0]["machine"].contains("logical_cpus"));
  EXPECT_EQ(parsed["sets"][0]["times_ms"].size(), 3u);
  EXPECT_EQ(parsed["sets"][1]["times_ms"][0].size(), 8u);
  EXPECT_EQ(parsed["rows"][1]["sets"][0]["runs"], 3);
  EXPECT_EQ(parsed["rows"][1]["sets"][1]["runs"], 1);
  EXPECT_EQ(parsed["rows"][1]["sets"][1]["p_exact"], true);
  EXPECT_TRUE(parsed["rows"][1]["sets"][0]["p_exact"].is_null());
}

// A saved comparison reads back: shown, saved and drawn again as it was
// made, and its sets compared again beside others. One saved before the
// sets kept their runs whole is read from its times, said.
TEST(Compare, ASavedComparisonReadsBackAsItWasMade) {
  const std::vector<std::string> sets = {"server=" + Fixture("server_192.json"),
                                         "lines \"<b>\"=" + Fixture("three_runs.txt")};
  std::vector<std::string> json_args = {"--compare", "--json"}, table_args = {"--compare"};
  json_args.insert(json_args.end(), sets.begin(), sets.end());
  table_args.insert(table_args.end(), sets.begin(), sets.end());
  const Result made = RunProgram(Launch{REPORT_BIN, json_args, {}});
  const Result table = RunProgram(Launch{REPORT_BIN, table_args, {}});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(table.status, 0) << table.err;
  const std::string saved = TextFile("comparison.json", made.out);
  // Shown and saved again: the same bytes.
  const Result shown = RunProgram(Launch{REPORT_BIN, {saved}, {}, "/dev/null"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(shown.out, table.out);
  const Result again = RunProgram(Launch{REPORT_BIN, {"--json", saved}, {}, "/dev/null"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, made.out);
  // Drawn again, each set a curve.
  const std::string folder = Folder("comparison-again");
  const Result drawn = RunProgram(
      Launch{REPORT_BIN, {"--plot", "again.svg", saved}, {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::string svg = ReadFile(folder + "/again.svg");
  EXPECT_NE(svg.find("<title>server</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>lines \"&lt;b>\"</title>"), std::string::npos) << svg;
  // Its sets beside another, compared again.
  const Result more =
      RunProgram(Launch{REPORT_BIN, {"--compare", saved, Fixture("one_run.txt")}, {}, "/dev/null"});
  ASSERT_EQ(more.status, 0) << more.err;
  EXPECT_NE(more.out.find("set 1: server, 3 runs"), std::string::npos) << more.out;
  EXPECT_NE(more.out.find("set 2: lines \"<b>\", 3 runs"), std::string::npos) << more.out;
  EXPECT_NE(more.out.find("set 3: one_run.txt, 1 run"), std::string::npos) << more.out;
  // Pooled with other inputs it is not: status 2, said why.
  const Result pooled =
      RunProgram(Launch{REPORT_BIN, {saved, Fixture("one_run.txt")}, {}, "/dev/null"});
  EXPECT_EQ(pooled.status, 2);
  EXPECT_NE(pooled.err.find("a saved comparison is shown alone"), std::string::npos) << pooled.err;

  // Saved before its sets kept their runs whole: read from the times.
  nlohmann::json before = nlohmann::json::parse(made.out);
  for (auto& set : before["sets"]) set.erase("saved");
  const std::string old = TextFile("comparison-before.json", before.dump(2));
  const Result old_shown = RunProgram(Launch{REPORT_BIN, {old}, {}, "/dev/null"});
  ASSERT_EQ(old_shown.status, 0) << old_shown.err;
  EXPECT_NE(old_shown.err.find("sets[0]: saved before comparisons kept their runs whole"),
            std::string::npos)
      << old_shown.err;
  EXPECT_NE(old_shown.out.find("set 2: lines \"<b>\", 3 runs"), std::string::npos)
      << old_shown.out;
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

// --repeat refuses a chart it cannot write before its first run.
TEST(ChartPath, RepeatRefusesBeforeItsFirstRun) {
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--repeat", "3", "--plot", ScratchDir() + "/missing/c.svg"}, {}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("run 1 of 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cannot write the chart"), std::string::npos) << r.err;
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

// ---- a report a person reads on one screen ----

// A terminal of 100 columns by 40 lines holds the default report, and no
// note wraps to more than 3 lines; --verbose and --json keep all of it.
struct Screen {
  const char* name;
  std::vector<std::string> args;
};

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
  // The answer, the verdicts and the busy note are in both.
  for (const char* kept : {"note: aggregate bandwidth stops growing at N = 2",
                           "note: what each trial timed", "note: busy: N = 1"}) {
    EXPECT_NE(brief.out.find(kept), std::string::npos) << kept << "\n" << brief.out;
    EXPECT_NE(verbose.out.find(kept), std::string::npos) << kept << "\n" << verbose.out;
  }
}

// Every option --help names is in the manual page, and every option the
// page names is in --help.
TEST(ManualPage, NamesEveryOptionOfHelp) {
  const Result help = RunProgram(Launch{REPORT_BIN, {"--help"}, {}});
  ASSERT_EQ(help.status, 0);
  const std::string page = ReadFile(MAN_PAGE);
  ASSERT_FALSE(page.empty());
  // Options as each text writes them: "--no-measure", "\\-\\-no\\-measure".
  const auto options = [](const std::string& text, const std::string& dash) {
    std::set<std::string> found;
    const std::regex option(dash + dash + "([a-z]+(" + dash + "[a-z]+)*)");
    for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) {
      found.insert(std::regex_replace((*i)[1].str(), std::regex(dash), "-"));
    }
    return found;
  };
  const std::set<std::string> in_help = options(help.out, "-");
  const std::set<std::string> in_page = options(page, "\\\\-");
  EXPECT_GE(in_help.size(), 11u) << help.out;
  EXPECT_EQ(in_help, in_page);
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

// ---- --repeat trusts only a memscale that ends as a complete run does ----

struct StandIn {
  const char* name;
  std::string script;   // the stand-in memscale, a shell script
  std::vector<std::string> args;
  int status;
  const char* out;      // regex searched in standard output; "^$": nothing
  const char* err;      // regex searched in standard error
};

const char kEightLines[] =
    "printf 'NumThread=1\\t98\\t\\nNumThread=2\\t105\\t\\nNumThread=3\\t180\\t\\n"
    "NumThread=4\\t300\\t\\nNumThread=5\\t380\\t\\nNumThread=6\\t440\\t\\n"
    "NumThread=7\\t560\\t\\nNumThread=8\\t640\\t\\n'\n";

const StandIn kStandIns[] = {
    {"CompleteRuns", kEightLines, {"--no-measure", "--repeat", "2"}, 0, "2 runs, 2 complete",
     "run 2 of 2 \\([^)]*/memscale\\) \\.\\.\\.\n$"},
    // memscale's own failure: the line, then status 1. The run is reported,
    // the runs after it are not made, and the status says so.
    {"FailureLineAndStatusOne",
     "printf 'NumThread=1\\t98\\t\\nThread #1 creation failed\\n'; exit 1\n",
     {"--no-measure", "--repeat", "3"}, 1,
     "1 run, 0 complete[^]*worker #1 could not be started in the trial with 2 workers",
     "run 1 ended with status 1\nmemscale-report: runs 2-3 not made\n$"},
    {"SeveralAllocationFailures",
     "printf 'NumThread=1\\t98\\t\\nThread #0 allocation failed\\nThread #1 allocation "
     "failed\\n'; exit 1\n",
     {"--no-measure", "--repeat", "2", "--json"}, 1, "\"slots\": \\[\n *0,\n *1\n *\\]",
     "run 1 ended with status 1\nmemscale-report: run 2 not made\n$"},
    {"KilledBySignal", "kill -9 $$\n", {"--no-measure", "--repeat", "1"}, 1, "^$",
     "run 1 was killed by signal 9 \\(Killed\\)\n$"},
    {"KilledAfterSomeLines",
     "printf 'NumThread=1\\t98\\t\\nNumThread=2\\t105\\t\\n'; kill -9 $$\n",
     {"--no-measure", "--repeat", "1"}, 1, "1 run, 0 complete[^]*the lines stop without a failure line",
     "run 1 was killed by signal 9"},
    {"KilledInsideALine",
     "printf 'NumThread=1\\t98\\t\\nNumThread=2\\t10'; kill -9 $$\n",
     {"--no-measure", "--repeat", "1"}, 1, "1 run, 0 complete[^]*trial 1 finished",
     "memscale run 1:2: the last line is cut off [^\n]*: NumThread=2\\\\x0910\n[^]*"
     "run 1 was killed by signal 9"},
    // A memscale that keeps every CPU busy for a second: that time is this
    // process tree's own, not other work's, and the share saved stays well
    // below the 0.9 it would be were it counted (another test beside it
    // takes at most about half).
    {"OwnWorkIsNotOtherWork",
     "n=$(nproc); i=0; while [ $i -lt $n ]; do timeout 1 sh -c 'while :; do :; done' & "
     "i=$((i + 1)); done; wait\n" + std::string(kEightLines),
     {"--no-measure", "--repeat", "1", "--json"}, 0,
     "\"other_work_share\": (0|0\\.[0-7][0-9]*|0\\.8[0-4][0-9]*),", ""},
    {"NothingPrintedStatusThree", "exit 3\n", {"--no-measure", "--repeat", "1"}, 1, "^$",
     "run 1 ended with status 3, without a line of output\n$"},
    {"StatusZeroWithoutACompleteRun", "printf 'NumThread=1\\t98\\t\\n'\n", {"--no-measure", "--repeat", "1"},
     1, "1 run, 0 complete", "run 1 ended with status 0 without one complete run in its output\n$"},
    {"NotMemscalesLines", "echo hello\n", {"--no-measure", "--repeat", "1"}, 1, "^$",
     "memscale run 1:1: not a line of memscale's output: hello\n"},
    {"SecondRunFails", std::string("if [ -e ran ]; then exit 2; fi; touch ran; ") + kEightLines,
     {"--no-measure", "--repeat", "2"}, 1, "1 run, 1 complete", "run 2 ended with status 2, without a line of output\n$"},
};

void PrintTo(const StandIn& c, std::ostream* os) { *os << c.name; }

class RepeatWith : public ::testing::TestWithParam<StandIn> {};

TEST_P(RepeatWith, ReportsWhatRanAndAnHonestStatus) {
  const StandIn& c = GetParam();
  const std::string folder = Folder(std::string("stand-in-") + c.name);
  // The probe before each run scripted: these cases are about how memscale
  // ended, and need not fill a gigabyte before each run.
  fs::copy_file(PROBE_REPORT_BIN, folder + "/memscale-report");
  const std::string script = folder + "/memscale";
  TextFile(std::string("stand-in-") + c.name + "/memscale", std::string("#!/bin/sh\n") + c.script);
  chmod(script.c_str(), 0755);
  const Result r = RunProgram(
      Launch{folder + "/memscale-report", c.args, {}, "/dev/null", Stdout::kCaptured, folder});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << "standard output:\n" << r.out;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << "standard error:\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatWith, ::testing::ValuesIn(kStandIns),
                         [](const ::testing::TestParamInfo<StandIn>& info) {
                           return std::string(info.param.name);
                         });

// ---- --repeat auto runs until every median is precise, within a budget ----

// A stand-in memscale whose k-th run (counted in a file in its folder)
// takes t = base + step x (k % 2) ms per worker, N x t in all, after
// sleeping the seconds given.
std::string Alternating(int base, int step, const char* sleep) {
  return std::string("k=$(cat count 2>/dev/null || echo 0); k=$((k + 1)); echo $k > count\n") +
         "t=$((" + std::to_string(base) + " + " + std::to_string(step) + " * (k % 2)))\n" +
         "sleep " + sleep + "\n" +
         "n=1; while [ $n -le 8 ]; do printf 'NumThread=%d\\t%d\\t\\n' $n $((t * n)); "
         "n=$((n + 1)); done\n";
}

// The probe before each run gives these figures, one a line, then 20 GB/s.
struct Scripted {
  StandIn run;
  const char* probes;
};

const Scripted kUntilPrecise[] = {
    // 100 or 101 ms: no interval from 3 runs, so 6 are planned, and their
    // intervals lie within 1 % of the medians.
    {{"StopsWhenPrecise", Alternating(100, 1, "0"), {"--no-measure", "--repeat", "auto"}, 0,
      "6 runs, 6 complete\n[^]*95 % interval of the median bandwidth, from the runs' order "
      "statistics: N = 1 ",
      "3 runs: no interval yet \\(it takes 6 runs\\), \u00b12.0 % asked: about 6 runs in all\n"
      "[^]*6 runs: the widest interval is \u00b1[01]\\.[0-9] % \\(N = [1-8]\\): every median "
      "within \u00b12.0 %\n"},
     ""},
    // The probe before run 5 fell to a third: that run is left out and one
    // more is made in its place.
    {{"ReplacesADisturbedRun", Alternating(100, 1, "0"), {"--no-measure", "--repeat", "auto"}, 0,
      "7 runs, 7 complete, 1 disturbed \\(left out\\)\n[^]*disturbed, left out of best and "
      "median: 1 of 7 runs: the memory was busier than at rest: something outside this system "
      "\\(another tenant\\) used it \\(one thread's memory bandwidth probed just before each "
      "run: run 5 6.0 GB/s against 20.0 GB/s at rest",
      "6 runs \\(1 disturbed\\): no interval yet[^]*about 7 runs in all\n[^]*7 runs \\(1 "
      "disturbed\\): the widest interval is [^]*every median within"},
     "20\n20\n20\n20\n6\n20\n20\n"},
    // A precision the spread allows, asked for with --precision.
    {{"PrecisionAsked", Alternating(100, 4, "0"),
      {"--no-measure", "--repeat=auto", "--precision", "5", "--json"}, 0,
      "\"interval\": \\{\n *\"low\": [0-9.]+,\n *\"high\": [0-9.]+,\n *\"level\": 0.96"
      "[^]*\"probe_gbps\": 20.0,\n *\"disturbed\": false",
      "every median within \u00b15.0 %\n"},
     ""},
    // 100 or 200 ms, a third of a second each, one second of budget: the
    // budget ends first, and the report names the N short of the precision
    // with the runs each would need (how many depends on whether a loaded
    // machine made 2 runs or 3 in the second).
    {{"StopsAtTheBudget", Alternating(100, 100, "0.3"),
      {"--no-measure", "--repeat", "auto", "--budget", "1", "--json"}, 0,
      "\"runs_needed\": [0-9]+[^]*not yet within \u00b12 % when the budget ended, the medians "
      "would need: N = 1-8 about [0-9]+ runs",
      "the budget of 1 s ends before another run: [1-3] runs? made\n"},
     ""},
};

class RepeatUntilPrecise : public ::testing::TestWithParam<Scripted> {};

TEST_P(RepeatUntilPrecise, StopsWhenPreciseOrAtTheBudget) {
  const StandIn& c = GetParam().run;
  const std::string folder = Folder(std::string("until-precise-") + c.name);
  fs::copy_file(PROBE_REPORT_BIN, folder + "/memscale-report");
  TextFile(std::string("until-precise-") + c.name + "/probes", GetParam().probes);
  TextFile(std::string("until-precise-") + c.name + "/memscale", "#!/bin/sh\n" + c.script);
  chmod((folder + "/memscale").c_str(), 0755);
  const Result r = RunProgram(
      Launch{folder + "/memscale-report", c.args, {}, "/dev/null", Stdout::kCaptured, folder});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << "standard output:\n" << r.out;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << "standard error:\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatUntilPrecise, ::testing::ValuesIn(kUntilPrecise),
                         [](const ::testing::TestParamInfo<Scripted>& info) {
                           return std::string(info.param.run.name);
                         });

// ---- --configs: memscale under each configuration, in shuffled rounds ----

// A folder with memscale-report and a stand-in memscale that notes each run
// in the file "ran" and prints eight lines; and a stand-in prefix, "rec",
// that writes its arguments one per line into "args" before it runs its
// last one.
std::string ConfigsFolder(const std::string& name) {
  const std::string folder = Folder(name);
  fs::copy_file(PROBE_REPORT_BIN, folder + "/memscale-report");
  TextFile(name + "/memscale", std::string("#!/bin/sh\necho run >> ran\n") + kEightLines);
  TextFile(name + "/rec",
           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> args; done\n"
           "for a in \"$@\"; do last=$a; done\nexec \"$last\"\n");
  chmod((folder + "/memscale").c_str(), 0755);
  chmod((folder + "/rec").c_str(), 0755);
  return folder;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every round runs every configuration once, round after round.
TEST(Configs, EachRoundRunsEveryConfigurationOnce) {
  const std::string folder = ConfigsFolder("configs-rounds");
  const Result r = RunProgram(Launch{folder + "/memscale-report",
                                     {"--configs", "--no-measure", "--repeat", "4", "a=", "b=",
                                      "c="},
                                     {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::pair<int, std::string>> runs;
  const std::regex line("memscale-report: round ([0-9]+), ([abc]) \\.\\.\\.");
  for (std::sregex_iterator m(r.err.begin(), r.err.end(), line), end; m != end; ++m) {
    runs.emplace_back(std::stoi((*m)[1]), (*m)[2]);
  }
  ASSERT_EQ(runs.size(), 12u) << r.err;
  for (int round = 1; round <= 4; ++round) {
    std::set<std::string> labels;
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(runs[(round - 1) * 3 + k].first, round) << r.err;
      labels.insert(runs[(round - 1) * 3 + k].second);
    }
    EXPECT_EQ(labels, (std::set<std::string>{"a", "b", "c"})) << r.err;
  }
  EXPECT_NE(r.out.find("comparison of 3 sets"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set 2: b, 4 runs"), std::string::npos) << r.out;
}

// A command with quotes, blanks, ";", "$()" and a glob is split into words
// here and run without a shell: the prefix gets each word as it was, and
// nothing a shell would have run has run. The label is data too.
TEST(Configs, RunNoShell) {
  const std::string folder = ConfigsFolder("configs-no-shell");
  const std::string label = "l;$(touch label-ran) `touch tick` \"q\"";
  const Result r = RunProgram(Launch{
      folder + "/memscale-report",
      {"--configs", "--no-measure", "--repeat", "1", "--json", "plain=",
       label + "=./rec 'a b' \"$(touch sub-ran)\" ; 'x\"y' * && touch and-ran"},
      {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* ran : {"label-ran", "tick", "sub-ran", "and-ran"}) {
    EXPECT_FALSE(fs::exists(folder + "/" + ran)) << ran;
  }
  EXPECT_EQ(Read(folder + "/args"), "a b\n$(touch sub-ran)\n;\nx\"y\n*\n&&\ntouch\nand-ran\n" +
                                        folder + "/memscale\n");
  const nlohmann::json json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["sets"][1]["label"], label);
  EXPECT_EQ(json["sets"][1]["command"],
            nlohmann::json({"./rec", "a b", "$(touch sub-ran)", ";", "x\"y", "*", "&&", "touch",
                            "and-ran"}));
  EXPECT_FALSE(json["sets"][0].contains("command"));
  // Read back, the hostile label and the command are data, and the same.
  const std::string saved = folder + "/configs.json";
  std::ofstream(saved) << r.out;
  const Result again = RunProgram(Launch{folder + "/memscale-report", {"--json", saved}, {},
                                         "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, r.out);
  for (const char* ran : {"label-ran", "tick", "sub-ran", "and-ran"}) {
    EXPECT_FALSE(fs::exists(folder + "/" + ran)) << ran;
  }
}

// What is wrong with the configurations is said before any run, status 2.
struct BadConfigs {
  const char* name;
  std::vector<std::string> args;
  const char* err;
};

const BadConfigs kBadConfigs[] = {
    {"UnknownProgram", {"a=", "b=no-such-program-xyz -c 0"},
     "--configs: b: no program no-such-program-xyz to run"},
    {"ProgramIsAFolder", {"a=", "b=/tmp"}, "--configs: b: no program /tmp to run"},
    {"QuoteNotClosed", {"a=", "b=taskset -c '0"},
     "--configs: b: a single quote at character 12 is not closed"},
    {"NoLabel", {"a=", "=taskset"}, "--configs takes LABEL=COMMAND"},
    {"NoEquals", {"a=", "taskset"}, "--configs takes LABEL=COMMAND"},
    {"OneConfiguration", {"a="}, "--configs takes two or more LABEL=COMMAND"},
    {"LabelTwice", {"a=", "a=taskset -c 0"}, "--configs: the label a is given twice"},
    {"WithCompare", {"--compare", "a=", "b="}, "--configs runs memscale under each"},
    {"WithScaling", {"--scaling", "a=", "b="}, "--configs runs memscale under each"},
};

class ConfigsRefused : public ::testing::TestWithParam<BadConfigs> {};

TEST_P(ConfigsRefused, BeforeAnyRun) {
  const BadConfigs& c = GetParam();
  const std::string folder = ConfigsFolder(std::string("configs-bad-") + c.name);
  std::vector<std::string> args = {"--configs", "--no-measure"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result r = RunProgram(
      Launch{folder + "/memscale-report", args, {}, "/dev/null", Stdout::kCaptured, folder});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(folder + "/ran")) << "memscale ran";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigsRefused, ::testing::ValuesIn(kBadConfigs),
                         [](const ::testing::TestParamInfo<BadConfigs>& info) {
                           return std::string(info.param.name);
                         });

// Ctrl-C during the second of three runs: the runs so far are reported and
// saved with their status, memscale is ended, no chart file is left, and
// the status says interrupted.
TEST(Interrupted, RepeatReportsTheRunsSoFar) {
  const std::string folder = Folder("stand-in-interrupted");
  fs::copy_file(REPORT_BIN, folder + "/memscale-report");
  TextFile("stand-in-interrupted/memscale",
           std::string("#!/bin/sh\n") +
               "if [ -e ran ]; then printf 'NumThread=1\\t98\\t\\n'; echo $$ > waiting.pid; "
               "echo 'stand-in waiting' >&2; exec sleep 60; fi\n"
               "touch ran\n" + kEightLines);
  chmod((folder + "/memscale").c_str(), 0755);
  Launch launch{folder + "/memscale-report",
                {"--repeat", "3", "--json", "--plot", "c.svg"},
                {},
                "/dev/null",
                Stdout::kCaptured,
                folder};
  launch.signal = SIGINT;
  launch.signal_after = "stand-in waiting";
  const Result r = RunProgram(launch);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("run 2 was interrupted: the runs so far are reported\n"
                       "memscale-report: run 3 not made\n"),
            std::string::npos)
      << r.err;
  const nlohmann::json saved = nlohmann::json::parse(r.out);
  ASSERT_EQ(saved["runs"].size(), 2u) << r.out;
  EXPECT_TRUE(saved["runs"][0]["complete"]);
  EXPECT_FALSE(saved["runs"][1]["complete"]);
  EXPECT_EQ(saved["runs"][1]["ms"], nlohmann::json::array({98}));
  EXPECT_EQ(saved["runs"][1]["end"], "interrupted: stopped by the user (Ctrl-C); trial 1 finished");
  EXPECT_EQ(saved["runs"][1]["interrupted"], true);
  EXPECT_EQ(saved["runs"][0]["interrupted"], false);
  // Read back, the run is still the one the user stopped.
  const Result again = RunProgram(
      Launch{REPORT_BIN, {TextFile("interrupted.json", r.out)}, {}, "/dev/null"});
  EXPECT_NE(again.out.find("interrupted: stopped by the user (Ctrl-C); trial 1 finished"),
            std::string::npos)
      << again.out;
  const pid_t waiting = std::stoi(ReadFile(folder + "/waiting.pid"));
  EXPECT_NE(kill(waiting, 0), 0) << "memscale still runs";
  EXPECT_EQ(Listing(folder), (std::set<std::string>{"memscale", "memscale-report", "ran",
                                                    "waiting.pid"}));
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

// gnuplot reads escapes in quoted text; the legend still shows each label
// exactly as it was given, and a spreadsheet never runs one as a formula.
TEST(Compare, LegendAndCsvShowLabelsAsGiven) {
  const std::vector<std::string> labels = {"C:\\new\\tab", "x\\101y", "say \"hi\""};
  std::vector<std::string> args = {"--compare", "--plot", "labels.svg"};
  for (const std::string& label : labels) args.push_back(label + "=" + Fixture("one_run.txt"));
  // Without a label, the file's name is the set's label: a file named =1+2.
  const std::string folder = Folder("labels");
  fs::copy_file(Fixture("one_run.txt"), folder + "/=1+2");
  args.push_back("=1+2");
  const Result r = RunProgram(Launch{REPORT_BIN, args, {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = ReadFile(folder + "/labels.svg");
  for (const char* title : {"<title>C:\\new\\tab</title>", "<title>x\\101y</title>",
                            "<title>say \"hi\"</title>", "<title>=1+2</title>"}) {
    EXPECT_NE(svg.find(title), std::string::npos) << title << "\n" << svg.substr(0, 3000);
  }
  args[1] = "--csv";
  args.erase(args.begin() + 2);
  const Result csv = RunProgram(Launch{REPORT_BIN, args, {}, "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("\n1,4,\"'=1+2\",1,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\n1,3,\"say \"\"hi\"\"\",1,"), std::string::npos) << csv.out;
}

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

}  // namespace

namespace {

// ---- this machine's caches, measured where the runs are made here ----

const char kMeasured[] =
    "memscale-report: measured the caches in [0-9]+\\.[0-9] s \\([0-9]+ points"
    "(, [0-9]+ measured again)?\\)\n";

// Standard input is memscale run here: its trials are judged by the curve
// measured now, which the saved results keep, and read back anywhere the
// same verdicts and the curve's chart come from them.
TEST(MeasuredHere, StandardInputIsJudgedByTheCurveAndSavedWithIt) {
  const std::string chart = ScratchDir() + "/curve.svg";
  const Result r =
      RunProgram(Launch{REPORT_BIN, {"--json", "--curve", chart}, {}, Fixture("three_runs.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(kMeasured))) << r.err;
  const nlohmann::json json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["verdict_basis"], "measured");
  ASSERT_TRUE(json["hierarchy"].is_object());
  EXPECT_FALSE(json["hierarchy"]["points"].empty());
  EXPECT_EQ(json["hierarchy"]["points"][0]["threads"], 1);
  const std::set<std::string> verdicts = {"cache", "memory", "between", "unknown"};
  for (const auto& row : json["rows"]) {
    EXPECT_EQ(verdicts.count(row["timed"].get<std::string>()), 1u) << row;
  }
  EXPECT_TRUE(IsSvg(ReadFile(chart)));

  const std::string saved = TextFile("measured.json", r.out);
  const std::string again_chart = ScratchDir() + "/again.svg";
  const Result again =
      RunProgram(Launch{REPORT_BIN, {"--json", "--curve", again_chart, saved}, {}});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");  // read back, nothing is measured
  const nlohmann::json back = nlohmann::json::parse(again.out);
  EXPECT_EQ(back["verdict_basis"], "measured");
  // The same rows and verdicts. A reason quotes the levels to one decimal,
  // found again from the curve as saved (three decimals): a level that lay
  // within 0.0005 of a tenth's edge may be quoted a tenth apart, so the
  // reasons are held to be there, not to be the same text.
  ASSERT_EQ(back["rows"].size(), json["rows"].size());
  for (size_t i = 0; i < json["rows"].size(); ++i) {
    nlohmann::json row = json["rows"][i], row_back = back["rows"][i];
    EXPECT_FALSE(row_back["timed_reason"].get<std::string>().empty());
    row.erase("timed_reason");
    row_back.erase("timed_reason");
    EXPECT_EQ(row_back, row);
  }
  // The same curve and levels (its figures as saved, to three decimals).
  const std::string svg = ReadFile(again_chart);
  EXPECT_TRUE(IsSvg(svg));
  // A line for each thread count measured, however many CPUs this machine has.
  std::set<int> counts;
  for (const auto& point : json["hierarchy"]["points"]) counts.insert(point["threads"].get<int>());
  for (int threads : counts) {
    const std::string title =
        "<title>" + std::to_string(threads) + (threads == 1 ? " thread" : " threads") + "</title>";
    EXPECT_NE(svg.find(title), std::string::npos) << title;
  }
}

// Named files of lines may come from another machine: judged by the
// reported size unless --measure says they were made here.
TEST(MeasuredHere, NamedFilesOnlyWithMeasure) {
  const Result named = RunProgram(Launch{REPORT_BIN, {"--json", Fixture("one_run.txt")}, {}});
  ASSERT_EQ(named.status, 0) << named.err;
  const nlohmann::json json = nlohmann::json::parse(named.out);
  EXPECT_EQ(json["verdict_basis"], "reported size");
  EXPECT_TRUE(json["hierarchy"].is_null());
  const Result measured =
      RunProgram(Launch{REPORT_BIN, {"--measure", Fixture("one_run.txt")}, {}});
  ASSERT_EQ(measured.status, 0) << measured.err;
  EXPECT_TRUE(std::regex_search(measured.err, std::regex(kMeasured))) << measured.err;
  EXPECT_NE(measured.out.find("(made on this machine, as --measure says)"), std::string::npos);
  EXPECT_NE(measured.out.find("note: measured hierarchy (the pass memscale times"),
            std::string::npos)
      << measured.out;
  EXPECT_NE(measured.out.find("note: what each trial timed, by the measured curve: N = 1"),
            std::string::npos)
      << measured.out;
}

// --hierarchy: the curve alone, one line per point, one and two threads.
TEST(MeasuredHere, HierarchyAloneGivesTheCurve) {
  const Result r = RunProgram(Launch{REPORT_BIN, {"--hierarchy", "--csv"}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(kMeasured))) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("threads,bytes,gbps,discarded,remeasured\n"
                        "(1,[0-9]+,[0-9]+\\.[0-9]{3},(true|false),(true|false)\n)+"
                        "([2-8],[0-9]+,[0-9]+\\.[0-9]{3},(true|false),(true|false)\n)*")))
      << r.out;
  // Saved, it reads back: the same curve, named as the file's.
  const Result saved = RunProgram(Launch{REPORT_BIN, {"--hierarchy", "--json"}, {}, "/dev/null"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string file = TextFile("curve-alone.json", saved.out);
  const Result again = RunProgram(Launch{REPORT_BIN, {"--json", file}, {}, "/dev/null"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(nlohmann::json::parse(again.out)["hierarchy"], nlohmann::json::parse(saved.out)["hierarchy"]);
  const Result shown = RunProgram(Launch{REPORT_BIN, {"--verbose", file}, {}, "/dev/null"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("(as saved with the curve in " + file + ")"), std::string::npos)
      << shown.out;
}

// ---- bandwidth by threads, pinned ----

// --scaling alone: a row per point of every round, each thread count of
// every placement measured, the saturation point saved with the sweep.
TEST(Scaling, AloneMeasuresEveryCountPinned) {
  const std::string chart = ScratchDir() + "/threads.svg";
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--scaling", "--json", "--plot", chart}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("measured bandwidth by threads in [0-9.]+ s \\(([1-5] of 5 rounds|"
                        "[0-9]+ rounds: 5 asked, [0-9]+ more to decide)\\)")))
      << r.err;
  const nlohmann::json json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["format"], "memscale-report-scaling");
  const nlohmann::json& s = json["scaling"];
  ASSERT_TRUE(s.is_object()) << r.out;
  std::set<std::pair<std::string, int>> measured;
  for (const auto& p : s["points"]) {
    measured.insert({p["placement"].get<std::string>(), p["threads"].get<int>()});
    EXPECT_EQ(p["cpus"].size(), p["threads"].get<size_t>());
    EXPECT_GT(p["gbps"].get<double>(), 0);
  }
  for (const auto& placement : s["placements"]) {
    for (const auto& t : s["counts"]) {
      EXPECT_EQ(measured.count({placement.get<std::string>(), t.get<int>()}), 1u) << t;
    }
  }
  ASSERT_EQ(s["saturation"].size(), s["placements"].size());
  // How long it took depends on the machine's load: the budget is held by
  // the scripted clock's cases (scaling_many_test).
  // The chart has a line for each placement measured.
  const std::string svg = ReadFile(chart);
  for (const auto& placement : s["placements"]) {
    const std::string title =
        "<title>" + placement.get<std::string>() + ", pinned: best of the rounds</title>";
    EXPECT_NE(svg.find(title), std::string::npos) << title;
  }
}

// --latency measures here and saves what it measured with the limiter;
// read back, it is shown again with the same limiter. Its two charts go to
// the file named and to the one beside it, a hostile name kept as data.
TEST(Latency, MeasuresSavesAndDrawsBesideAHostileName) {
  const std::string chart = ScratchDir() + "/it's $(touch x); \"q\".svg";
  const Result r =
      RunProgram(Launch{REPORT_BIN, {"--latency", "--json", "--plot", chart}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("measured latency in "), std::string::npos) << r.err;
  const nlohmann::json json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["format"], "memscale-report-latency");
  const nlohmann::json& l = json["latency"];
  ASSERT_TRUE(l.is_object()) << r.out;
  EXPECT_GE(l["at_rest"].size(), 2u);
  EXPECT_EQ(l["at_rest"][0]["bytes"], 16384);
  for (const auto& point : l["at_rest"]) EXPECT_GT(point["ns"].get<double>(), 0);
  const std::set<std::string> kinds = {"memory system", "core concurrency", "shared CPUs",
                                       "pages off node", "cannot tell"};
  EXPECT_EQ(kinds.count(l["limiter"]["kind"].get<std::string>()), 1u) << l["limiter"];
  EXPECT_FALSE(l["limiter"]["evidence"].get<std::string>().empty());
  const std::string sizes = ScratchDir() + "/it's $(touch x); \"q\"-sizes.svg";
  EXPECT_NE(ReadFile(sizes).find("<svg"), std::string::npos) << "no chart by size";
  if (!l["loaded"].empty()) {
    EXPECT_NE(ReadFile(chart).find("<svg"), std::string::npos) << "no chart under load";
  }
  // Read back: shown again, the limiter found again from the figures.
  const std::string saved = TextFile("latency.json", r.out);
  const Result shown = RunProgram(Launch{REPORT_BIN, {"--verbose", saved}, {}, "/dev/null"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("note: limiter: " + l["limiter"]["evidence"].get<std::string>()),
            std::string::npos)
      << shown.out;
}

// A sweep saved alone reads back: shown as it was measured, its chart and
// the curve that sized it drawn, saved again with whose it is; --compare,
// which sets runs side by side, says what the file is.
TEST(Scaling, ASweepSavedAloneReadsBack) {
  const Result measured =
      RunProgram(Launch{REPORT_BIN, {"--scaling", "--json"}, {}, "/dev/null"});
  ASSERT_EQ(measured.status, 0) << measured.err;
  const std::string saved = TextFile("sweep.json", measured.out);
  const nlohmann::json json = nlohmann::json::parse(measured.out);
  ASSERT_TRUE(json["hierarchy"].is_object()) << "the curve that sized the sweep";
  EXPECT_EQ(json["machine"]["memscale_version"], MEMSCALE_VERSION);
  // Each round was probed before its points, and judged; the probe comes
  // back below with the rest of the points.
  EXPECT_NE(measured.err.find("measured bandwidth by threads in "), std::string::npos);
  for (const auto& point : json["scaling"]["points"]) {
    EXPECT_GT(point["probe_gbps"].get<double>(), 0) << point;
    EXPECT_TRUE(point["disturbed"].is_boolean()) << point;
  }

  const Result table = RunProgram(Launch{REPORT_BIN, {saved}, {}, "/dev/null"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "");
  EXPECT_NE(table.out.find("aggregate bandwidth by threads at the memory level"),
            std::string::npos) << table.out;
  EXPECT_NE(table.out.find("(as saved with the sweep in " + saved + ")"), std::string::npos)
      << table.out;

  const std::string chart = ScratchDir() + "/saved-sweep.svg";
  const std::string curve = ScratchDir() + "/saved-curve.svg";
  const Result drawn =
      RunProgram(Launch{REPORT_BIN, {"--plot", chart, "--curve", curve, saved}, {}, "/dev/null"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_TRUE(IsSvg(ReadFile(chart)));
  EXPECT_NE(ReadFile(chart).find(", pinned: best of the rounds</title>"), std::string::npos);
  EXPECT_TRUE(IsSvg(ReadFile(curve)));

  const Result again = RunProgram(Launch{REPORT_BIN, {"--json", saved}, {}, "/dev/null"});
  ASSERT_EQ(again.status, 0) << again.err;
  nlohmann::json resaved = nlohmann::json::parse(again.out);
  EXPECT_EQ(resaved["machine"]["whose"], "as saved with the sweep in " + saved);
  // What was measured comes back as it was; the saturation point is found
  // again from the points as saved (rounded), and agrees.
  nlohmann::json points = json["scaling"];
  nlohmann::json points_again = resaved["scaling"];
  for (const char* field : {"outcome", "threads", "low", "high"}) {
    EXPECT_EQ(points_again["saturation"][0][field], points["saturation"][0][field]) << field;
  }
  points.erase("saturation");
  points_again.erase("saturation");
  EXPECT_EQ(points_again, points);
  // The curve's points as measured; its levels are found again from the
  // points as saved (rounded), so a figure of theirs may differ in its last
  // decimal.
  nlohmann::json measured_curve = json["hierarchy"];
  nlohmann::json curve_again = resaved["hierarchy"];
  measured_curve.erase("levels");
  curve_again.erase("levels");
  EXPECT_EQ(curve_again, measured_curve);

  const Result compared =
      RunProgram(Launch{REPORT_BIN, {"--compare", saved, saved}, {}, "/dev/null"});
  EXPECT_EQ(compared.status, 2);
  EXPECT_NE(compared.err.find("a thread sweep saved alone (--scaling --json), without runs"),
            std::string::npos) << compared.err;
}

// Under an affinity of one CPU, one thread on that CPU.
TEST(Scaling, OneUsableCpuMeasuresOneThread) {
  const std::string taskset = "/usr/bin/taskset";
  if (access(taskset.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << taskset;
  const Result r =
      RunProgram(Launch{taskset, {"-c", "0", REPORT_BIN, "--scaling", "--csv"}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("threads,placement,round,gbps,gbps_per_thread,moved,cpus\n"
                        "(1,spread,[0-4],[0-9.]+,[0-9.]+,false,\"0\"\n)+")))
      << r.out;
}

TEST(Scaling, MeasuresAlone) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--scaling", Fixture("one_run.txt")},
        std::vector<std::string>{"--scaling", "--curve", ScratchDir() + "/s.svg"},
        std::vector<std::string>{"--scaling", "--hierarchy"},
        std::vector<std::string>{"--scaling", "--repeat", "1"}}) {
    const Result r = RunProgram(Launch{REPORT_BIN, args, {}, "/dev/null"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--scaling measures alone"), std::string::npos) << r.err;
  }
}

// A saved server of 192 CPUs whose trials still grew at N = 8: its chart
// puts the trials on the pinned curves of both placements.
TEST(Scaling, TheRunsChartShowsTheTrialsOnThePinnedCurve) {
  const std::string chart = ScratchDir() + "/server.svg";
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--plot", chart, Fixture("server_192.json")}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("measured here with threads pinned: saturates at 32 threads (32-32) at "
                       "359.9 GB/s, spread; saturates at 128 threads (128-128) at 369.4 GB/s, "
                       "compact"),
            std::string::npos)
      << r.out;
  const std::string svg = ReadFile(chart);
  for (const char* title :
       {"<title>spread saturates at 32</title>",
        "<title>spread: its 95 % interval, 32-32 threads</title>",
        "<title>compact saturates at 128</title>",
        "<title>compact plateau: 369.4 GB/s</title>",
        "<title>memscale trial N, unpinned: slowest to fastest run</title>",
        "<title>timed main memory</title>"}) {
    EXPECT_NE(svg.find(title), std::string::npos) << title;
  }
}

// Runs from standard input that still grew at N = 8: the sweep is measured
// with them, named in the headline, saved, and read back with the file.
TEST(Scaling, RunsThatStillGrewAreJudgedByThePinnedSweep) {
  // From 8.4 GB/s at N = 1 to 16 at N = 8: slow enough for any machine's
  // memory, so that no figure is beyond what its curve allows.
  const int times[] = {999, 1864, 2517, 3050, 3495, 3872, 4194, 4194};
  std::string lines;
  for (int n = 1; n <= 8; ++n) {
    lines += "NumThread=" + std::to_string(n) + "\t" + std::to_string(times[n - 1]) + "\t\n";
  }
  const std::string grew = TextFile("grew.txt", lines);
  const Result made = RunProgram(Launch{REPORT_BIN, {"--json"}, {}, grew});
  ASSERT_EQ(made.status, 0) << made.err;
  const nlohmann::json json = nlohmann::json::parse(made.out);
  ASSERT_TRUE(json["scaling"].is_object()) << made.out;
  const std::string saved = TextFile("grew.json", made.out);
  // In full: on a machine of many CPUs the sweep's note runs past a screen.
  for (const Result& r : {RunProgram(Launch{REPORT_BIN, {"--verbose", saved}, {}, "/dev/null"})}) {
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("still grew through N = 8 (the highest best bandwidth is the last "
                         "trial's, 16.00 GB/s at N = 8); measured here with threads pinned: "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("memscale's unpinned trials against it at the same threads"),
              std::string::npos)
        << r.out;
  }
  // --no-measure: neither the caches nor the threads.
  const Result quick = RunProgram(Launch{REPORT_BIN, {"--no-measure", "--json"}, {}, grew});
  ASSERT_EQ(quick.status, 0) << quick.err;
  EXPECT_TRUE(nlohmann::json::parse(quick.out)["scaling"].is_null());
}


// ---- the report written whole to --output, and other tools' formats ----

// --output writes the report there whole: it replaces a file already there
// in one step, leaves no temporary file beside it, and writes nothing to
// standard output; {node} is Slurm's node name, else the host name.
TEST(Output, WritesTheReportWholeInPlace) {
  const std::string folder = Folder("output-whole");
  TextFile("output-whole/r.json", "an older report");
  const Result r = RunProgram(Launch{REPORT_BIN,
                                     {"--json", "--output", folder + "/r.json",
                                      Fixture("three_runs.txt")},
                                     {},
                                     "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const Result shown =
      RunProgram(Launch{REPORT_BIN, {"--json", Fixture("three_runs.txt")}, {}, "/dev/null"});
  EXPECT_EQ(ReadFile(folder + "/r.json"), shown.out);
  EXPECT_EQ(Listing(folder), std::set<std::string>{"r.json"});

  const Result node = RunProgram(Launch{REPORT_BIN,
                                        {"--format", "openmetrics", "--output",
                                         folder + "/{node}.prom", Fixture("three_runs.txt")},
                                        {"SLURMD_NODENAME=cn-017"},
                                        "/dev/null"});
  ASSERT_EQ(node.status, 0) << node.err;
  EXPECT_NE(ReadFile(folder + "/cn-017.prom").find("# EOF\n"), std::string::npos);
}

// A node name that could take the file elsewhere, or hold what no file
// name should, is refused before anything is run or written.
struct HostileNode {
  const char* name;
  std::string node;
};
const HostileNode kHostileNodes[] = {
    {"UpAFolder", "../x"},    {"Dots", ".."},          {"Slash", "a/b"},
    {"Absolute", "/etc/x"},   {"LineFeed", "a\nb"},    {"Escape", "a\x1b[2J"},
    {"Empty", ""},            {"Space", "a b"},
};
class OutputNode : public ::testing::TestWithParam<HostileNode> {};
TEST_P(OutputNode, ThatCouldLeaveTheFolderIsRefused) {
  const std::string folder = Folder(std::string("output-node-") + GetParam().name);
  const Result r = RunProgram(Launch{REPORT_BIN,
                                     {"--output", folder + "/in/{node}.json", "--json",
                                      Fixture("three_runs.txt")},
                                     {"SLURMD_NODENAME=" + GetParam().node},
                                     "/dev/null"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("cannot be part of a file name"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "shown as data";
  EXPECT_TRUE(Listing(folder).empty());
  EXPECT_EQ(r.out, "");
}
INSTANTIATE_TEST_SUITE_P(Names, OutputNode, ::testing::ValuesIn(kHostileNodes),
                         [](const ::testing::TestParamInfo<HostileNode>& info) {
                           return std::string(info.param.name);
                         });

// A folder that takes no file is said before any run, with status 1.
TEST(Output, IntoAMissingFolderIsSaidFirst) {
  const Result r = RunProgram(Launch{REPORT_BIN,
                                     {"--output", ScratchDir() + "/no-such/r.json", "--repeat",
                                      "1", "--no-measure"},
                                     {},
                                     "/dev/null"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write the report to"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("run 1"), std::string::npos) << "nothing ran";
}

// Ctrl-C during the runs: a run cut short is no node's result, so no file
// appears, not even in part, and no temporary one is left.
TEST(Output, InterruptedLeavesNoFile) {
  const std::string folder = Folder("output-interrupted");
  fs::copy_file(REPORT_BIN, folder + "/memscale-report");
  TextFile("output-interrupted/memscale",
           std::string("#!/bin/sh\n") +
               "if [ -e ran ]; then printf 'NumThread=1\\t98\\t\\n'; "
               "echo 'stand-in waiting' >&2; exec sleep 60; fi\n"
               "touch ran\n" + kEightLines);
  chmod((folder + "/memscale").c_str(), 0755);
  Launch launch{folder + "/memscale-report",
                {"--repeat", "3", "--no-measure", "--json", "--output", "out/r.json"},
                {},
                "/dev/null",
                Stdout::kCaptured,
                folder};
  fs::create_directories(folder + "/out");
  launch.signal = SIGINT;
  launch.signal_after = "stand-in waiting";
  const Result r = RunProgram(launch);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("out/r.json not written"), std::string::npos) << r.err;
  EXPECT_TRUE(Listing(folder + "/out").empty());
  EXPECT_EQ(r.out, "");
}

// Formats the options refuse, each said with status 2.
struct BadFormat {
  const char* name;
  std::vector<std::string> args;
  const char* err;
};
const BadFormat kBadFormats[] = {
    {"Unknown", {"--format", "xml", "a.txt"}, "--format takes table, csv, json, gbench or openmetrics"},
    {"TwoFormats", {"--csv", "--format", "json", "a.txt"}, "choose one format"},
    {"GbenchOfASweep", {"--format", "gbench", "--scaling"}, "--format gbench gives a report of runs"},
    {"GbenchOfAComparison", {"--format", "gbench", "--compare", "a", "b"},
     "--format gbench gives a report of runs"},
    {"OpenMetricsOfAComparison", {"--format", "openmetrics", "--compare", "a", "b"},
     "--format openmetrics gives"},
    {"OutputWithoutName", {"--output=", "a.txt"}, "--output needs a file name"},
};
class FormatsRefused : public ::testing::TestWithParam<BadFormat> {};
TEST_P(FormatsRefused, WithStatus2) {
  const Result r = RunProgram(Launch{REPORT_BIN, GetParam().args, {}, "/dev/null"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
}
INSTANTIATE_TEST_SUITE_P(Cases, FormatsRefused, ::testing::ValuesIn(kBadFormats),
                         [](const ::testing::TestParamInfo<BadFormat>& info) {
                           return std::string(info.param.name);
                         });

// A saved curve alone has no benchmark's figures: said, status 2.
TEST(Formats, GbenchOfASavedSweepIsSaid) {
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--format", "gbench", Fixture("sweep_two_cpus.json")}, {}, "/dev/null"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("this report has no gbench form"), std::string::npos) << r.err;
}

// The program a peer tool installs, or "" where it is not installed here.
std::string Installed(const std::string& path) { return fs::exists(path) ? path : ""; }

// Google Benchmark's compare.py reads two gbench files of saved results and
// prints its table, with its U test per worker count over the repetitions.
TEST(Formats, CompareDotPyReadsTwoGbenchFiles) {
  const std::string compare = Installed("/usr/share/benchmark/compare.py");
  if (compare.empty()) GTEST_SKIP() << "compare.py not installed (Debian libbenchmark-tools)";
  std::vector<std::string> files;
  for (const char* input : {"three_runs.txt", "eight_cpus.json"}) {
    const Result r =
        RunProgram(Launch{REPORT_BIN, {"--format", "gbench", Fixture(input)}, {}, "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
    files.push_back(TextFile(std::string(input) + ".gbench.json", r.out));
  }
  const Result table =
      RunProgram(Launch{"/usr/bin/python3", {compare, "benchmarks", files[0], files[1]}, {},
                        "/dev/null"});
  ASSERT_EQ(table.status, 0) << table.err << table.out;
  for (int n = 1; n <= 8; ++n) {
    EXPECT_NE(table.out.find("memscale/threads:" + std::to_string(n) + "_pvalue"),
              std::string::npos)
        << table.out;
  }
}

// promtool, Prometheus' own checker, passes the OpenMetrics text of runs
// with a sweep and of latency, as node_exporter's text-file folder takes it.
TEST(Formats, PromtoolPassesTheOpenMetricsText) {
  const std::string promtool = Installed("/usr/bin/promtool");
  if (promtool.empty()) GTEST_SKIP() << "promtool not installed (Debian prometheus)";
  for (const char* input : {"server_192.json", "latency_two_cpus.json", "sweep_two_cpus.json"}) {
    const std::string prom = ScratchDir() + "/" + input + ".prom";
    const Result r = RunProgram(Launch{REPORT_BIN,
                                       {"--format", "openmetrics", "--output", prom, Fixture(input)},
                                       {},
                                       "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Result check = RunProgram(Launch{promtool, {"check", "metrics"}, {}, prom});
    EXPECT_EQ(check.status, 0) << input << ": " << check.out << check.err;
  }
}


// ---- --fleet: many machines' saved results ----

// A folder of twins saved as memscale-report saves them, one with two
// modules taken out and its sweep slower, beside files that are not
// results: the slow one is named with its cause, the others are left out
// with theirs, and a hidden file (a result still being written) is not read.
TEST(Fleet, FindsTheMachineThatLostTwoModules) {
  const std::string folder = Folder("fleet");
  const nlohmann::json base = nlohmann::json::parse(ReadFile(Fixture("server_192.json")));
  for (int k = 0; k < 5; ++k) {
    nlohmann::json twin = base;
    twin["machine"]["host"] = "cn-" + std::to_string(k);
    if (k == 2) {
      twin["machine"]["memory_devices"][3]["bytes"] = 0;
      twin["machine"]["memory_devices"][15]["bytes"] = 0;
      twin["machine"]["memory_bytes"] = twin["machine"]["memory_bytes"].get<long long>() - (64LL << 30);
      for (auto& point : twin["scaling"]["points"]) point["gbps"] = point["gbps"].get<double>() * 0.8;
    }
    TextFile("fleet/cn-" + std::to_string(k) + ".json", twin.dump());
  }
  TextFile("fleet/cut.json", base.dump().substr(0, 5000));
  TextFile("fleet/lines.txt", ReadFile(Fixture("three_runs.txt")));
  TextFile("fleet/it's \x1b[2J\n.json", "{}");
  TextFile("fleet/.memscale-report-1-0.tmp", "{");
  const Result r = RunProgram(Launch{REPORT_BIN, {"--fleet", "--json", folder}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json fleet = nlohmann::json::parse(r.out)["fleet"];
  ASSERT_EQ(fleet["groups"].size(), 1u) << r.out;
  const nlohmann::json& machines = fleet["groups"][0]["machines"];
  ASSERT_EQ(machines.size(), 5u);
  for (const auto& m : machines) {
    EXPECT_EQ(m["outlier"], m["host"] == "cn-2") << m;
  }
  EXPECT_EQ(machines[2]["cause"], "22 of 24 slots populated (group: 24 of 24 slots populated); "
                                  "704 GiB memory (group: 768 GiB memory)");
  EXPECT_EQ(fleet["left_out"].size(), 3u) << fleet["left_out"];
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a file's name shown as data";
  EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << r.err;

  const Result table = RunProgram(Launch{REPORT_BIN, {"--fleet", folder}, {}, "/dev/null"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("5 machines in 1 group, 1 below its group, 3 files left out"),
            std::string::npos)
      << table.out;
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);

  // The saved fleet reads back: shown and saved again the same, hostile
  // file names and all, and read with more by --fleet.
  const std::string saved = TextFile("fleet.json", r.out);
  const Result shown = RunProgram(Launch{REPORT_BIN, {saved}, {}, "/dev/null"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, table.out);
  EXPECT_EQ(shown.err, table.err);
  const Result again = RunProgram(Launch{REPORT_BIN, {"--json", saved}, {}, "/dev/null"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, r.out);
  const Result more = RunProgram(Launch{REPORT_BIN, {"--fleet", saved, folder + "/cn-0.json"}, {},
                                        "/dev/null"});
  ASSERT_EQ(more.status, 0) << more.err;
  EXPECT_NE(more.out.find("6 machines in 1 group"), std::string::npos) << more.out;
  // One cut short is refused, status 2, with the field.
  nlohmann::json cut = nlohmann::json::parse(r.out);
  cut["machines"][1].erase("figure");
  const Result bad = RunProgram(
      Launch{REPORT_BIN, {TextFile("fleet-cut.json", cut.dump())}, {}, "/dev/null"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("a saved fleet, malformed: machines[1].figure: missing"),
            std::string::npos)
      << bad.err;
}

// The fleet's chart, drawn by gnuplot: machines named as a shell or
// gnuplot would read code, and a processor name the same, run nothing; the
// chart shows the machine below its group by its name.
TEST(Fleet, DrawsTheChartWithHostileNamesAsData) {
  const std::string folder = Folder("fleet-chart");
  const nlohmann::json base = nlohmann::json::parse(ReadFile(Fixture("server_192.json")));
  const std::string hostile[] = {"cn\"; system \"touch marker", "cn'; system('touch marker'); '",
                                 "`touch marker`", "cn\nEOD\nplot '<touch marker'"};
  for (int k = 0; k < 8; ++k) {
    nlohmann::json twin = base;
    twin["machine"]["host"] = k < 4 ? hostile[k] : "cn-" + std::to_string(k);
    if (k == 1) twin["machine"]["cpu_model"] = "EPYC\"; system \"touch marker";
    if (k == 0) {
      for (auto& point : twin["scaling"]["points"]) point["gbps"] = point["gbps"].get<double>() * 0.7;
    }
    TextFile("fleet-chart/cn-" + std::to_string(k) + ".json", twin.dump());
  }
  const Result r = RunProgram(Launch{REPORT_BIN, {"--fleet", "--plot", "fleet.svg", "."}, {},
                                     "/dev/null", Stdout::kCaptured, folder});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(folder + "/marker"));
  EXPECT_FALSE(fs::exists(ScratchDir() + "/marker"));
  const std::string chart = ReadFile(folder + "/fleet.svg");
  ASSERT_TRUE(IsSvg(chart)) << chart.substr(0, 200);
  EXPECT_NE(chart.find(">cn\"; system \"touch marker<"), std::string::npos);
  EXPECT_NE(r.out.find("2 groups, 1 below its group"), std::string::npos) << r.out;
}

// Nothing readable: said, with status 2; options that are not the fleet's
// are refused.
TEST(Fleet, NothingReadableIsStatus2) {
  TextFile("fleet-none.json", "{\"format\": \"other\"}");
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--fleet", ScratchDir() + "/fleet-none.json"}, {}, "/dev/null"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("no saved results to compare in the fleet"), std::string::npos) << r.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fleet"}, {"--fleet", "--scaling", "a"},
        {"--fleet", "--curve", "a.svg", "a"}, {"--fleet", "--format", "gbench", "a"}}) {
    const Result refused = RunProgram(Launch{REPORT_BIN, args, {}, "/dev/null"});
    EXPECT_EQ(refused.status, 2) << args.back();
    EXPECT_NE(refused.err.find("--fleet"), std::string::npos) << refused.err;
  }
}

}  // namespace
