// --scaling: bandwidth by threads, pinned, measured, saved alone and read
// back, and the runs held against it.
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

// A sweep saved alone reads back: shown as it was measured, its chart and
// the curve that sized it drawn, saved again with whose it is; --compare,
// which sets runs side by side, says what the file is.
TEST(Scaling, ASweepSavedAloneReadsBack) {
  const Result measured =
      RunProgram(Launch{REPORT_BIN, {"--scaling", "--json"}, {}, "/dev/null"});
  ASSERT_EQ(measured.status, 0) << measured.err;
  ExpectValidAgainstItsSchema(measured.out);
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
  EXPECT_NE(r.out.find("\nwhere: bandwidth stops growing at 32 threads (pinned, spread), 357.2 GB/s"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("measured here with threads pinned (5 rounds): saturates at 32 threads "
                       "(32-32) at 357.2 GB/s, spread; saturates at 128 threads (128-128) at "
                       "364.9 GB/s, compact"),
            std::string::npos)
      << r.out;
  const std::string svg = ReadFile(chart);
  for (const char* title :
       {"<title>spread saturates at 32</title>",
        "<title>spread: its 95 % interval, 32-32 threads</title>",
        "<title>compact saturates at 128</title>",
        "<title>compact plateau of every round: 364.9 GB/s</title>",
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

}  // namespace
