// memscale-report run as a user runs it, on fixtures of real memscale output
// captured on the development machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// Runs the built report program as a child process and judges it by its exit status, standard
// output and standard error. Each row of a case table becomes one parameterized test, while two
// further tests have a chart drawn and read the file back. Input comes from the fixtures folder or
// from small files written to the temp folder while this file's globals are initialized. Those
// globals initialize in the order they are defined, so the paths must stay above the table that
// copies them.
const std::string kFixtures = FIXTURES_DIR;

std::string Fixture(const char* name) { return kFixtures + "/" + name; }

// A file holding text, made for one case.
std::string TextFile(const std::string& name, const std::string& text) {
  // TempDir() ends in a path separator, so the name is appended directly.
  const std::string path = ::testing::TempDir() + name;
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

// One run of the program and what it must give. Cases that feed nothing on standard input name
// /dev/null, so the program meets end of file there at once.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string stdin_path;
  std::vector<std::string> env;
  int status;
  const char* out;  // regex searched for in standard output ("" : no check)
  const char* err;  // regex searched for in standard error ("" : must be empty)
};

// Two good lines and then a bad one: the case using it expects the error at bad.txt:3 and nothing
// on standard output, so the good lines before it yield no partial report.
const std::string kBadFile = TextFile("bad.txt", "NumThread=1\t95\t\nNumThread=2\t104\t\nready\n");
const std::string kEmptyFile = TextFile("empty.txt", "");
// A folder with no programs in it, as PATH for the case without gnuplot.
const std::string kEmptyDir = ::testing::TempDir();

// Each [^\n]* stops at its line's end, so the rows for 1 to 8 workers must follow one another
// directly; a missing, repeated or reordered row fails the match.
const char kTableRows[] =
    " 1 +1 +[0-9]+ [^\n]*\n 2 [^\n]*\n 3 [^\n]*\n 4 [^\n]*\n 5 [^\n]*\n 6 [^\n]*\n 7 [^\n]*\n"
    " 8 [^\n]*\n";

// Status 2 goes with bad usage or input and an empty standard output, which takes "^$" because ""
// would skip the check. Status 1 is the chart that fails after the table is already out. [^] also
// matches newlines, so a pattern can span lines. In the incomplete fixture the second run finishes
// trials 1-4 only, hence 2 runs in row 4 but 1 in row 5.
const Case kCases[] = {
    {"OneRunFromAFile", {Fixture("one_run.txt")}, "/dev/null", {}, 0,
     "1 run, 1 complete\nbandwidth in decimal GB/s", ""},
    {"TableHasARowPerWorkerCount", {Fixture("one_run.txt")}, "/dev/null", {}, 0, kTableRows, ""},
    {"SeveralRunsFromStandardInput", {}, Fixture("three_runs.txt"), {}, 0,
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
     "efficiency,below_resolution\n1,1,98,98\\.0,98,98,85\\.598,",
     ""},
    {"CsvSendsRunEndsToStandardError", {"--csv", Fixture("complete_then_incomplete.txt")},
     "/dev/null", {}, 0, "", "worker #3 could not get its array"},
    {"Json", {"--json", Fixture("one_run.txt")}, "/dev/null", {}, 0,
     "^\\{\n  \"unit\": \"bandwidth in decimal GB/s[^]*\"rows\": \\[\n    \\{\"n\": 1, \"runs\": 1, "
     "\"best_ms\": 98,",
     ""},
    {"LineThatIsNotMemscales", {kBadFile}, "/dev/null", {}, 2, "^$",
     "bad\\.txt:3: not a line of memscale's output: ready\n"},
    {"EmptyInput", {kEmptyFile}, "/dev/null", {}, 2, "^$", "no memscale output in the input"},
    {"MissingFile", {"/nonexistent/runs.txt"}, "/dev/null", {}, 2, "^$",
     "cannot open /nonexistent/runs.txt"},
    {"UnknownOption", {"--fast"}, "/dev/null", {}, 2, "^$", "unknown option --fast\nusage:"},
    {"PlotNeedsSvgOrPng", {"--plot", "chart.pdf", Fixture("one_run.txt")}, "/dev/null", {}, 2,
     "^$", "\\.svg or \\.png"},
    {"RepeatNeedsACount", {"--repeat", "zero"}, "/dev/null", {}, 2, "^$", "--repeat takes"},
    {"RepeatReadsNoFiles", {"--repeat", "2", Fixture("one_run.txt")}, "/dev/null", {}, 2, "^$",
     "--repeat reads no files"},
    {"PlotWithoutGnuplot", {"--plot", ::testing::TempDir() + "never.svg", Fixture("one_run.txt")},
     "/dev/null", {"PATH=" + kEmptyDir}, 1, "1 run, 1 complete",
     "cannot draw [^\n]*never\\.svg: gnuplot not found"},
    {"RepeatRunsTheMemscaleBesideIt", {"--repeat", "1"}, "/dev/null", {}, 0,
     "1 run, 1 complete", "^memscale-report: run 1 of 1 \\([^)]*/memscale\\) \\.\\.\\.\n$"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Case's namespace;
// failures then show the case's name.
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

INSTANTIATE_TEST_SUITE_P(Cases, Report, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest needs these names unique and made of letters, digits or
                           // underscores.
                           return std::string(info.param.name);
                         });

// The chart, drawn by gnuplot from a fixture: the SVG holds each series.
TEST(ReportChart, SvgHoldsItsSeriesAndAxes) {
  const std::string chart = ::testing::TempDir() + "scaling.svg";
  // The temp folder outlives a test run, so an old chart is removed first; otherwise it could pass
  // for a new one.
  unlink(chart.c_str());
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
  // Four is one path for each title checked above; more are allowed.
  EXPECT_GE(std::distance(std::sregex_iterator(svg.begin(), svg.end(), path),
                          std::sregex_iterator()),
            4);
}

TEST(ReportChart, PngIsAPng) {
  const std::string chart = ::testing::TempDir() + "scaling.png";
  unlink(chart.c_str());
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--plot", chart, Fixture("one_run.txt")}, {}, "/dev/null",
             Stdout::kCaptured});
  ASSERT_EQ(r.status, 0) << r.err;
  // The length is that of the PNG signature. A shorter file gives a shorter substr, which compares
  // unequal instead of throwing.
  EXPECT_EQ(ReadFile(chart).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
