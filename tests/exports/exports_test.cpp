// Other tools' formats: Google Benchmark's JSON as compare.py reads it, and
// the OpenMetrics text, whose label values no outside text can break out of.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exports/exports.h"
#include "judge/judge.h"

namespace {

::Run Complete(std::vector<Millis> ms) {
  ::Run run{};
  run.end = ms.size() == 8 ? RunEnd::kComplete : RunEnd::kInterrupted;
  run.ms = std::move(ms);
  return run;
}

nlohmann::json Gbench(const std::vector<::Run>& runs, const Machine& machine = Machine()) {
  std::ostringstream out;
  WriteGbench(out, runs, machine);
  return nlohmann::json::parse(out.str());
}

// ---- Google Benchmark's JSON ----

// Per worker count: each run a repetition, then mean, median, stddev and cv
// (Google Benchmark's sample standard deviation), by name as it names them.
TEST(Gbench, OneBenchmarkPerWorkerCountWithRepetitionsAndAggregates) {
  const std::vector<::Run> runs = {Complete({100, 100, 100, 100, 100, 100, 100, 100}),
                                   Complete({110, 100, 100, 100, 100, 100, 100, 100}),
                                   Complete({120, 100, 100, 100, 100, 100, 100, 100})};
  const nlohmann::json j = Gbench(runs);
  const nlohmann::json& b = j["benchmarks"];
  ASSERT_EQ(b.size(), 8u * (3 + 4));
  // The first worker count: 100, 110, 120 ms.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(b[k]["name"], "memscale/threads:1");
    EXPECT_EQ(b[k]["run_type"], "iteration");
    EXPECT_EQ(b[k]["repetitions"], 3);
    EXPECT_EQ(b[k]["repetition_index"], k);
    EXPECT_EQ(b[k]["threads"], 1);
    EXPECT_EQ(b[k]["time_unit"], "ms");
    EXPECT_EQ(b[k]["real_time"], 100 + 10 * k);
    EXPECT_EQ(b[k]["cpu_time"], b[k]["real_time"]);
    EXPECT_NEAR(b[k]["bytes_per_second"].get<double>(), TrialBytes(1) / ((100 + 10 * k) / 1e3),
                1);
  }
  const struct {
    const char* name;
    double value;
  } aggregates[] = {{"mean", 110}, {"median", 110}, {"stddev", 10}, {"cv", 10.0 / 110}};
  for (int k = 0; k < 4; ++k) {
    const nlohmann::json& a = b[3 + k];
    EXPECT_EQ(a["name"], std::string("memscale/threads:1_") + aggregates[k].name);
    EXPECT_EQ(a["run_name"], "memscale/threads:1");
    EXPECT_EQ(a["run_type"], "aggregate");
    EXPECT_EQ(a["aggregate_name"], aggregates[k].name);
    EXPECT_NEAR(a["real_time"].get<double>(), aggregates[k].value, 1e-9) << aggregates[k].name;
    EXPECT_EQ(a.contains("bytes_per_second"), k < 2) << "a spread has no bandwidth";
  }
  EXPECT_EQ(b[7]["name"], "memscale/threads:2");
  EXPECT_EQ(b[7 * 7 + 3 + 1]["name"], "memscale/threads:8_median");
}

// What reaches the file is what the runs finished: a run cut short counts
// where its trials finished; a 0 ms trial has a time and no bandwidth.
TEST(Gbench, OnlyFinishedTrialsAndNoBandwidthBeyondTheClock) {
  const nlohmann::json j =
      Gbench({Complete({0, 100, 100, 100, 100, 100, 100, 100}), Complete({10, 90})});
  std::map<std::string, int> repetitions;
  for (const auto& e : j["benchmarks"]) {
    if (e["run_type"] == "iteration") ++repetitions[e["name"].get<std::string>()];
  }
  EXPECT_EQ(repetitions["memscale/threads:1"], 2);
  EXPECT_EQ(repetitions["memscale/threads:2"], 2);
  EXPECT_EQ(repetitions["memscale/threads:3"], 1);
  EXPECT_EQ(j["benchmarks"][0]["real_time"], 0);
  EXPECT_FALSE(j["benchmarks"][0].contains("bytes_per_second"));
  EXPECT_EQ(Gbench({})["benchmarks"].size(), 0u);
}

// The machine goes to the context as Google Benchmark names it; what
// memscale does not measure is said, not made up; text that is not UTF-8
// is replaced rather than failing the file.
TEST(Gbench, TheMachineInTheContext) {
  Machine m;
  m.host = "node-7\xff";
  m.cpus = 192;
  m.caches = {{3, "Unified", 32 << 20, 16}};
  const nlohmann::json c = Gbench({Complete({100})}, m)["context"];
  EXPECT_EQ(c["num_cpus"], 192);
  EXPECT_EQ(c["host_name"], "node-7\xef\xbf\xbd");
  EXPECT_EQ(c["caches"][0]["size"], 32 << 20);
  EXPECT_EQ(c["caches"][0]["num_sharing"], 16);
  EXPECT_NE(c["cpu_time_note"].get<std::string>().find("cpu_time repeats real_time"),
            std::string::npos);
}

// ---- OpenMetrics text ----

std::string Metrics(const Machine& machine, const Measured& measured, const std::vector<Row>& rows) {
  std::ostringstream out;
  WriteOpenMetrics(out, machine, measured, rows, JudgeScaling(measured.scaling));
  return out.str();
}

// A label value holds whatever the system or a saved file told: it stays
// inside its quotes, and no line of its own ever starts.
struct LabelCase {
  const char* name;
  std::string host;
  std::string quoted;
};
const LabelCase kLabels[] = {
    {"plain", "node-7", "\"node-7\""},
    {"quote_and_brace", "a\"} 1\nfake_metric 2", "\"a\\\"} 1\\nfake_metric 2\""},
    {"backslash", "a\\", "\"a\\\\\""},
    {"not_utf8", "a\xff", "\"a\xef\xbf\xbd\""},
    {"empty", "", "\"\""},
};
class Labels : public ::testing::TestWithParam<LabelCase> {};
TEST_P(Labels, StayWithinTheirQuotes) {
  Machine m;
  m.host = GetParam().host;
  const std::string text = Metrics(m, Measured(), {});
  EXPECT_NE(text.find("memscale_machine_info{host=" + GetParam().quoted + ","), std::string::npos)
      << text;
  EXPECT_EQ(text.find("\nfake_metric"), std::string::npos) << text;
}
INSTANTIATE_TEST_SUITE_P(Values, Labels, ::testing::ValuesIn(kLabels),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                           return std::string(info.param.name);
                         });

// Every line is a HELP, a TYPE or a sample of the family they announced,
// each family once; the text ends with "# EOF".
TEST(OpenMetrics, FamiliesOnceInTheirUnitsEndingWithEof) {
  Measured measured;
  Scaling& s = measured.scaling;
  s.counts = {1, 2, 4};
  s.placements = {"spread"};
  s.rounds = 1;
  for (int t : {1, 2, 4}) {
    ScalingPoint p;
    p.threads = t;
    p.placement = "spread";
    p.gbps = t == 1 ? 10 : 20;
    p.cpus = std::vector<int>(t, 0);
    s.points.push_back(p);
  }
  measured.latency.at_rest = {{256LL << 20, {110, 100, 120}}};
  Row row{};
  row.n = 1;
  row.runs = 3;
  row.gbps_best = 12.5;
  row.best_resolved = true;
  const std::string text = Metrics(Machine(), measured, {row});
  ASSERT_GE(text.size(), 6u);
  EXPECT_EQ(text.substr(text.size() - 6), "# EOF\n");
  for (const char* line :
       {"memscale_trial_bandwidth_bytes_per_second{threads=\"1\",statistic=\"best\"} 1.25e+10\n",
        "memscale_bandwidth_bytes_per_second{threads=\"2\",placement=\"spread\","
        "statistic=\"best\"} 2e+10\n",
        "memscale_saturation_threads{placement=\"spread\"} 2\n",
        "memscale_latency_seconds{bytes=\"268435456\"} 1.1e-07\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // No unresolved median: a row without one gives none.
  EXPECT_EQ(text.find("statistic=\"median\"} 0"), std::string::npos) << text;
  std::istringstream lines(text);
  std::string line, family;
  std::set<std::string> seen;
  while (std::getline(lines, line)) {
    if (line == "# EOF") {
      EXPECT_FALSE(std::getline(lines, line)) << "after # EOF: " << line;
      break;
    }
    if (line.rfind("# HELP ", 0) == 0) {
      family = line.substr(7, line.find(' ', 7) - 7);
      EXPECT_TRUE(seen.insert(family).second) << family << " twice";
      continue;
    }
    ASSERT_FALSE(family.empty()) << line;
    if (line.rfind("# TYPE ", 0) == 0) {
      EXPECT_EQ(line, "# TYPE " + family + " gauge");
      continue;
    }
    EXPECT_EQ(line.rfind(family, 0), 0u) << line;
  }
}

// A sweep that did not reach a plateau names no saturation point.
TEST(OpenMetrics, NoSaturationWhereNotReached) {
  Measured measured;
  Scaling& s = measured.scaling;
  s.counts = {1, 2};
  s.placements = {"spread"};
  for (int t : {1, 2}) {
    ScalingPoint p;
    p.threads = t;
    p.placement = "spread";
    p.gbps = 10.0 * t;
    p.cpus = std::vector<int>(t, 0);
    s.points.push_back(p);
  }
  EXPECT_EQ(Metrics(Machine(), measured, {}).find("memscale_saturation_threads"),
            std::string::npos);
}

}  // namespace
