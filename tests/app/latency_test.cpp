// --latency: latency at rest and under load, saved and drawn beside a hostile
// name.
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "app/cli.h"

namespace {

// --latency measures here and saves what it measured with the limiter;
// read back, it is shown again with the same limiter. Its two charts go to
// the file named and to the one beside it, a hostile name kept as data.
TEST(Latency, MeasuresSavesAndDrawsBesideAHostileName) {
  const std::string chart = ScratchDir() + "/it's $(touch x); \"q\".svg";
  const Result r =
      RunProgram(Launch{REPORT_BIN, {"--latency", "--json", "--plot", chart}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("measured latency in "), std::string::npos) << r.err;
  ExpectValidAgainstItsSchema(r.out);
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

}  // namespace
