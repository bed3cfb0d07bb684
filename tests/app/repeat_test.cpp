// --repeat and --repeat auto: memscale run here, trusted only when it ends as
// a complete run does, until every median is precise or the budget ends.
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

// --repeat refuses a chart it cannot write before its first run.
TEST(ChartPath, RepeatRefusesBeforeItsFirstRun) {
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--repeat", "3", "--plot", ScratchDir() + "/missing/c.svg"}, {}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("run 1 of 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cannot write the chart"), std::string::npos) << r.err;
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
void PrintTo(const Scripted& c, std::ostream* os) { *os << c.run.name; }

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
  // Saved, the runs read back with the same notes, the N the budget left
  // short of the precision asked among them; all but the machine's, which
  // says whose the runs are: made here, then saved.
  if (std::find(c.args.begin(), c.args.end(), "--json") == c.args.end() || r.status != 0) return;
  const std::string saved =
      TextFile(std::string("until-precise-") + c.name + "/saved.json", r.out);
  const Result again = RunProgram(Launch{REPORT_BIN, {"--json", saved}, {}, "/dev/null"});
  ASSERT_EQ(again.status, 0) << again.err;
  ExpectValidAgainstItsSchema(r.out);
  const auto notes = [](const std::string& text) {
    const nlohmann::json document = nlohmann::json::parse(text);
    std::vector<std::string> kept;
    for (const auto& note : document.at("notes")) {
      if (note.get<std::string>().rfind("machine: ", 0) != 0) kept.push_back(note);
    }
    return kept;
  };
  const std::vector<std::string> made = notes(r.out), read = notes(again.out);
  ASSERT_FALSE(made.empty());
  ASSERT_EQ(read.size(), made.size()) << again.out;
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(read[i], made[i]);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatUntilPrecise, ::testing::ValuesIn(kUntilPrecise),
                         [](const ::testing::TestParamInfo<Scripted>& info) {
                           return std::string(info.param.run.name);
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

}  // namespace

namespace {

// The same as a page: the runs so far in it, its charts not drawn and said
// so, and the page reads back as those runs.
TEST(Interrupted, ThePageHoldsTheRunsSoFar) {
  const std::string folder = Folder("stand-in-interrupted-page");
  TextFile("stand-in-interrupted-page/memscale",
           std::string("#!/bin/sh\n") +
               "if [ -e ran ]; then printf 'NumThread=1\\t98\\t\\n'; "
               "echo 'stand-in waiting' >&2; exec sleep 60; fi\n"
               "touch ran\n" + kEightLines);
  chmod((folder + "/memscale").c_str(), 0755);
  fs::copy_file(REPORT_BIN, folder + "/memscale-report");
  Launch launch{folder + "/memscale-report", {"--repeat", "3", "--format", "html"}, {},
                "/dev/null", Stdout::kCaptured, folder};
  launch.signal = SIGINT;
  launch.signal_after = "stand-in waiting";
  const Result r = RunProgram(launch);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.out.find("<p>No chart: interrupted before it was drawn.</p>"), std::string::npos)
      << r.out.substr(0, 2000);
  EXPECT_EQ(r.out.find("<svg"), std::string::npos);
  const Result again = RunProgram(
      Launch{REPORT_BIN, {"--json", TextFile("interrupted.html", r.out)}, {}, "/dev/null"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(nlohmann::json::parse(again.out)["runs"].size(), 2u) << again.out;
}

}  // namespace
