// --fleet: many machines' saved results, the one below its twins named, the
// chart with hostile names as data.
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
  ExpectValidAgainstItsSchema(r.out);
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

// Twins measured node by node, one with a node short of its siblings and
// its sweep slower: named with that cause, measured, though its system
// tells nothing different; the saved fleet and its page read back.
TEST(Fleet, NamesTheMachineWithASlowNode) {
  const std::string folder = Folder("fleet-nodes");
  const nlohmann::json base = nlohmann::json::parse(ReadFile(Fixture("nodes_4_cxl.json")));
  for (int k = 0; k < 4; ++k) {
    nlohmann::json twin = base;
    twin["machine"]["host"] = "cn-" + std::to_string(k);
    for (auto& cell : twin["node_matrix"]["cells"]) {
      if (k == 1 || cell["cpu_node"] != 3 || cell["memory_node"] != 3) continue;
      for (auto& g : cell["gbps"]) g = g.get<double>() * 176.0 / 128.0;
    }
    if (k == 1) {
      for (auto& point : twin["scaling"]["points"]) point["gbps"] = point["gbps"].get<double>() * 0.85;
    }
    TextFile("fleet-nodes/cn-" + std::to_string(k) + ".json", twin.dump());
  }
  const Result r = RunProgram(Launch{REPORT_BIN, {"--fleet", "--json", folder}, {}, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectValidAgainstItsSchema(r.out);
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  const nlohmann::json& machines = doc["fleet"]["groups"][0]["machines"];
  ASSERT_EQ(machines.size(), 4u);
  for (const auto& m : machines) EXPECT_EQ(m["outlier"], m["host"] == "cn-1") << m;
  EXPECT_EQ(machines[1]["cause"],
            "node 3's own memory measured clearly below the other nodes' (group: its own nodes "
            "alike)");
  EXPECT_EQ(machines[1]["differences"][0]["kind"], "slow_node");
  EXPECT_EQ(doc["machines"][1]["slow_nodes"], nlohmann::json::array({3}));
  EXPECT_EQ(doc["machines"][0]["slow_nodes"], nlohmann::json::array());
  // Saved, and as a page: each reads back as the fleet it holds.
  const std::string saved = TextFile("fleet-nodes.json", r.out);
  const Result again = RunProgram(Launch{REPORT_BIN, {"--json", saved}, {}, "/dev/null"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, r.out);
  const Result page = RunProgram(Launch{
      REPORT_BIN, {"--fleet", "--format", "html", "--output", folder + ".html", folder}, {},
      "/dev/null"});
  ASSERT_EQ(page.status, 0) << page.err;
  const Result from_page =
      RunProgram(Launch{REPORT_BIN, {"--json", folder + ".html"}, {}, "/dev/null"});
  ASSERT_EQ(from_page.status, 0) << from_page.err;
  EXPECT_EQ(from_page.out, r.out);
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
