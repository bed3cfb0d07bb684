// memscale-report's command line: what each mode takes, what goes together
// and what is refused, with its status; the manual page against --help.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "app/cli.h"

namespace {

// The first two lines read as trials and only the third is foreign, so LineThatIsNotMemscales can
// demand "bad.txt:3" and show that lines are counted from 1 and that good lines before a bad one
// do not rescue the file. TextFile runs while the statics are initialised, in the order they are
// defined. These paths must therefore stay above kCases, which takes them into its argument lists.
const std::string kBadFile = TextFile("bad.txt", "NumThread=1\t95\t\nNumThread=2\t104\t\nready\n");
// Holds no bytes at all. EmptyInput anchors its pattern at both ends, so the one message naming
// this path must be everything on standard error, with status 2 and nothing on standard output.
const std::string kEmptyFile = TextFile("empty.txt", "");
// A run as copy and paste leaves it: spaces for tabs, a trailing tab lost,
// blank lines around it.
const std::string kPastedFile = TextFile(
    "pasted.txt",
    "\nNumThread=1 98\nNumThread=2   105 \nNumThread=3\t180\nNumThread=4\t300\t\n"
    "NumThread=5 380\nNumThread=6 440\nNumThread=7 560\nNumThread=8 640\n\n\n");
// Well-formed JSON without a "format" member, its two keys being those Google Benchmark writes at
// the top level. It must be refused as somebody else's JSON, which is a different answer from the
// one for a line that cannot be read.
const std::string kForeignJson = TextFile("foreign.json", "{\"context\": {}, \"benchmarks\": []}\n");
// The format name is right and only the version is unknown: the Json case shows version 1 being
// written. The 7 is repeated in the pattern of JsonOfANewerVersion, so the two change together,
// and it has to stay above any version the program reads.
const std::string kFutureJson =
    TextFile("future.json", "{\"format\": \"memscale-report-results\", \"format_version\": 7}\n");

// A folder with no programs in it, as PATH for the case without gnuplot.
const std::string kEmptyDir = Folder("no-programs");

// A pattern for eight table rows that must follow one another directly: [^\n]* cannot leave its
// line, so a missing, extra or reordered row breaks the match. Row 1 also pins its next columns,
// one run and then a whole number such as 98. The later rows are held only to their worker count,
// since their figures are not what this case is about.
const char kTableRows[] =
    " 1 +1 +[0-9]+ [^\n]*\n 2 [^\n]*\n 3 [^\n]*\n 4 [^\n]*\n 5 [^\n]*\n 6 [^\n]*\n 7 [^\n]*\n"
    " 8 [^\n]*\n";

const Case kCases[] = {
    {"OneRunFromAFile", {Fixture("one_run.txt")}, "/dev/null", {}, 0,
     "1 run, 1 complete\nwhere: [^\n]*\nwhy: [^\n]*\nhow sure: [^\n]*\ndecimal GB/s; N workers move "
     "N x 8.389 GB", ""},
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
    // --no-measure: the option is what is checked, not the caches.
    {"RepeatEqualsOneRunsIt", {"--repeat=1", "--no-measure", "--csv"}, "/dev/null", {}, 0,
     "^n,runs,", "run 1 of 1"},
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

// Carries no state or set-up of its own; it only ties the parameter type to the suite. GoogleTest
// builds a fresh instance for every row, so nothing passes from one case to the next through it.
class CommandLine : public ::testing::TestWithParam<Case> {};

// The body stays this small because a row holds everything that differs between cases. A new check
// of the command line is normally a new row, not a new test.
TEST_P(CommandLine, IsTakenOrRefusedWithTheReason) { CheckCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Replaces GoogleTest's default numbering, which would shift whenever a
                           // row is inserted. The names must be unique and made of letters, digits
                           // and underscores only, or GoogleTest stops when it registers the
                           // suite.
                           return std::string(info.param.name);
                         });

// Every option --help names is in the manual page, and every option the
// page names is in --help.
TEST(ManualPage, NamesEveryOptionOfHelp) {
  // Run with neither files nor a changed environment; the options are then taken from standard
  // output alone, so help text sent to standard error would count as missing.
  const Result help = RunProgram(Launch{REPORT_BIN, {"--help"}, {}});
  // Fatal, because the text of a failed run would only produce a misleading list of differences
  // below.
  ASSERT_EQ(help.status, 0);
  // The page is read as its source, not as man displays it, which is why its hyphens still carry
  // backslashes.
  const std::string page = ReadFile(MAN_PAGE);
  // Stops here on an empty page, which would otherwise be reported as every option missing from
  // it.
  ASSERT_FALSE(page.empty());
  // Options as each text writes them: "--no-measure", "\\-\\-no\\-measure".
  const auto options = [](const std::string& text, const std::string& dash) {
    // A set, so that neither the order of the options nor how often a text mentions one affects
    // the comparison.
    std::set<std::string> found;
    // The dash argument is itself a piece of a regular expression and is pasted in three times:
    // twice for the leading pair, once between words. Group 1 is the name without that pair:
    // "--repeat=1" yields "repeat". Only lower-case letters are matched, so an option with a digit
    // in its name would be cut short at the digit, and short options with one dash are not seen.
    const std::regex option(dash + dash + "([a-z]+(" + dash + "[a-z]+)*)");
    // The iterator refers to both the text and the expression while it runs, so the expression is
    // a named variable and not a temporary.
    for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) {
      // Brings both spellings to one form: the page's "no\-measure" becomes "no-measure", and the
      // help's is left as it was. Without this, names of several words would never compare equal.
      found.insert(std::regex_replace((*i)[1].str(), std::regex(dash), "-"));
    }
    return found;
  };
  // The help is plain text, so its dash is a bare hyphen.
  const std::set<std::string> in_help = options(help.out, "-");
  // After C++ unescaping this is two backslashes and a hyphen, which the expression reads as one
  // literal backslash and then a hyphen. An option written in the page with bare hyphens is
  // therefore not found, and the comparison fails.
  const std::set<std::string> in_page = options(page, "\\\\-");
  // Guards against an empty success: if the expression matched nothing in either text, two empty
  // sets would be equal. It is a floor, so adding options needs no change here, while going below
  // eleven does.
  EXPECT_GE(in_help.size(), 11u) << help.out;
  // Equality checks both directions at once. It covers the names only; what each text says about
  // an option is not compared.
  EXPECT_EQ(in_help, in_page);
}

}  // namespace
