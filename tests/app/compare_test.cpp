// --compare: sets side by side, in a table, CSV, JSON and a chart, and a
// saved comparison read back.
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
  // The answer first: each set against the baseline, and the runs too few.
  EXPECT_EQ(r.out.find("answer: set 2 (one \"$(touch marker)\") against set 1 (base): "),
            r.out.find('\n') + 1)
      << r.out;
  EXPECT_NE(r.out.find("; set 3 (crlf_run.txt) against set 1 (base): "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nhow sure: 3, 1 and 1 runs: fewer than 5 a set"), std::string::npos)
      << r.out;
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

}  // namespace
