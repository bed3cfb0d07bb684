// --output and --format: the report written whole in place, hostile names
// refused, and formats refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "app/cli.h"

namespace {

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
void PrintTo(const HostileNode& c, std::ostream* os) { *os << c.name; }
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
void PrintTo(const BadFormat& c, std::ostream* os) { *os << c.name; }
const BadFormat kBadFormats[] = {
    {"Unknown", {"--format", "xml", "a.txt"}, "--format takes table, csv, json, gbench, openmetrics, html or markdown"},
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

}  // namespace
