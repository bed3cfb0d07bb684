// --hierarchy and the caches measured where the runs are made here: the
// curve, judged, saved and drawn.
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
      RunProgram(Launch{REPORT_BIN, {"--verbose", "--measure", Fixture("one_run.txt")}, {}});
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
  ExpectValidAgainstItsSchema(saved.out);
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


}  // namespace
