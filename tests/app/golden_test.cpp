// memscale-report's every output, byte for byte: the table, the CSV, the
// JSON, the notes and the chart scripts of each fixture in each mode, held
// against the golden files in tests/app/golden. The program under test is
// memscale-report with the machine for memscale's lines fixed (see
// this_machine_double.cpp), and gnuplot is a stand-in that hands its script
// back as the chart, so the files read the same on every machine. The pages
// (--format html) hold their charts as the real gnuplot draws them: their
// golden files, NAME.html, are the pages themselves, as a browser opens them
// (tests/page/browser_check.py), and they are checked only where gnuplot is
// the version that drew them.
//
// To write the golden files again after a change meant to alter the output:
//   MEMSCALE_GOLDEN_WRITE=1 ./build/golden_test
// and read the difference before committing it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// Names made to be taken for markup: a file (a set's label, by its name),
// labels given, and a host name in a saved file (as JSON).
const char kHostileFile[] = "\"><img src=x onerror=alert(1)>.json";
const char kHostileLabel[] = "</script><b>bold</b>";
const char kBidiLabel[] = "\u202eexe.txt";
const char kPipeLabel[] = "a|b";
const char kHostileHost[] = "\"<script>alert(3)</script>\\u202e\"";

// This process's own folder (removed at exit), holding copies of the
// fixtures, so that the reports name them by their plain names, the charts,
// and a gnuplot that answers --version and otherwise writes its script
// where the chart goes; made once.
const std::string& GoldenDir() {
  static const std::string dir = [] {
    const std::string made = ScratchDir();
    fs::copy(FIXTURES_DIR, made, fs::copy_options::recursive);
    const std::string bin = made + "/bin";
    fs::create_directory(bin);
    const std::string gnuplot = bin + "/gnuplot";
    FILE* f = fopen(gnuplot.c_str(), "w");
    if (f == nullptr || fputs("#!/bin/sh\n[ \"$1\" = --version ] && echo 'gnuplot 5.4' && exit 0\n"
                              "exec cat\n", f) < 0 || fclose(f) != 0 ||
        chmod(gnuplot.c_str(), 0755) != 0) {
      perror(gnuplot.c_str());
      abort();
    }
    // Hostile names, which a page and Markdown must show as text: a file
    // named as markup, and a fleet whose host names are.
    fs::copy_file(made + "/quick_start.json", made + "/" + kHostileFile);
    fs::create_directory(made + "/fleet_hostile");
    std::string node = ReadFile(made + "/fleet/node-a.json");
    const std::string host = "\"host\": \"node-a\"";
    node.replace(node.find(host), host.size(), std::string("\"host\": ") + kHostileHost);
    FILE* hostile = fopen((made + "/fleet_hostile/node-a.json").c_str(), "wb");
    if (hostile == nullptr || fputs(node.c_str(), hostile) < 0 || fclose(hostile) != 0) abort();
    for (const char* name : {"node-b.json", "node-c.json"}) {
      fs::copy_file(made + "/fleet/" + name, made + "/fleet_hostile/" + name);
    }
    return made;
  }();
  return dir;
}

struct Golden {
  const char* name;               // the golden file: tests/app/golden/NAME.txt
  std::vector<std::string> args;  // run in the folder of the fixtures
  std::string stdin_name = "";    // a fixture given on standard input
  bool page = false;              // a page: NAME.html, drawn by the real gnuplot
};

// The gnuplot that drew the golden pages' charts: another draws other bytes.
const char kPageGnuplot[] = "gnuplot 5.4 patchlevel 4";

// Every fixture in each way of showing it, the comparison and the modes
// that read saved results.
const Golden kGoldens[] = {
    {"one_run_table", {"one_run.txt"}},
    {"one_run_verbose", {"--verbose", "one_run.txt"}},
    {"one_run_csv", {"--csv", "one_run.txt"}},
    {"one_run_json", {"--json", "one_run.txt"}},
    {"one_run_plot", {"--plot", "chart.svg", "one_run.txt"}},
    {"one_run_peak", {"--peak", "120", "one_run.txt"}},
    {"one_run_stdin", {"--no-measure"}, "one_run.txt"},
    {"one_run_stdin_json", {"--no-measure", "--json"}, "one_run.txt"},
    {"three_runs_table", {"three_runs.txt"}},
    {"three_runs_verbose", {"--verbose", "three_runs.txt"}},
    {"three_runs_csv", {"--csv", "three_runs.txt"}},
    {"three_runs_json", {"--json", "three_runs.txt"}},
    {"three_runs_plot", {"--plot", "chart.png", "three_runs.txt"}},
    {"crlf_run_table", {"crlf_run.txt"}},
    {"crlf_run_json", {"--json", "crlf_run.txt"}},
    {"allocation_failures_table", {"allocation_failures.txt"}},
    {"allocation_failures_verbose", {"--verbose", "allocation_failures.txt"}},
    {"allocation_failures_json", {"--json", "allocation_failures.txt"}},
    {"allocation_failures_plot", {"--plot", "chart.svg", "allocation_failures.txt"}},
    {"complete_then_incomplete_table", {"complete_then_incomplete.txt"}},
    {"complete_then_incomplete_verbose", {"--verbose", "complete_then_incomplete.txt"}},
    {"complete_then_incomplete_csv", {"--csv", "complete_then_incomplete.txt"}},
    {"complete_then_incomplete_json", {"--json", "complete_then_incomplete.txt"}},
    {"eight_cpus_table", {"eight_cpus.json"}},
    {"eight_cpus_verbose", {"--verbose", "eight_cpus.json"}},
    {"eight_cpus_csv", {"--csv", "eight_cpus.json"}},
    {"eight_cpus_json", {"--json", "eight_cpus.json"}},
    {"eight_cpus_plot", {"--plot", "chart.svg", "eight_cpus.json"}},
    {"eight_cpus_curve", {"--curve", "curve.svg", "eight_cpus.json"}},
    {"eight_cpus_peak", {"--peak", "50", "--verbose", "eight_cpus.json"}},
    {"eight_cpus_pooled", {"eight_cpus.json", "eight_cpus.json"}},
    {"server_192_table", {"server_192.json"}},
    {"server_192_verbose", {"--verbose", "server_192.json"}},
    {"server_192_csv", {"--csv", "server_192.json"}},
    {"server_192_json", {"--json", "server_192.json"}},
    {"server_192_plot", {"--plot", "chart.svg", "server_192.json"}},
    {"server_192_curve", {"--curve", "curve.png", "server_192.json"}},
    {"two_cpus_guest_table", {"two_cpus_guest.json"}},
    {"two_cpus_guest_verbose", {"--verbose", "two_cpus_guest.json"}},
    {"two_cpus_guest_csv", {"--csv", "two_cpus_guest.json"}},
    {"two_cpus_guest_json", {"--json", "two_cpus_guest.json"}},
    {"two_cpus_guest_plot", {"--plot", "chart.svg", "two_cpus_guest.json"}},
    {"two_cpus_guest_with_lines", {"two_cpus_guest.json", "one_run.txt"}},
    {"sweep_table", {"sweep_two_cpus.json"}},
    {"sweep_verbose", {"--verbose", "sweep_two_cpus.json"}},
    {"sweep_csv", {"--csv", "sweep_two_cpus.json"}},
    {"sweep_json", {"--json", "sweep_two_cpus.json"}},
    {"sweep_plot", {"--plot", "chart.svg", "sweep_two_cpus.json"}},
    {"sweep_curve", {"--curve", "curve.svg", "sweep_two_cpus.json"}},
    {"sweep_peak", {"--peak", "40", "sweep_two_cpus.json"}},
    {"sweep_disturbed_table", {"sweep_disturbed.json"}},
    {"sweep_disturbed_json", {"--json", "sweep_disturbed.json"}},
    {"sweep_page_sizes_table", {"sweep_page_sizes.json"}},
    {"sweep_page_sizes_json", {"--json", "sweep_page_sizes.json"}},
    {"sweep_page_sizes_plot", {"--plot", "chart.svg", "sweep_page_sizes.json"}},
    {"compare_table", {"--compare", "server=server_192.json", "eight=eight_cpus.json"}},
    {"compare_verbose",
     {"--compare", "--verbose", "server=server_192.json", "eight=eight_cpus.json"}},
    {"compare_csv", {"--compare", "--csv", "server=server_192.json", "eight=eight_cpus.json"}},
    {"compare_json", {"--compare", "--json", "server=server_192.json", "eight=eight_cpus.json"}},
    {"compare_plot",
     {"--compare", "--plot", "chart.svg", "server=server_192.json", "eight=eight_cpus.json"}},
    {"compare_lines", {"--compare", "one_run.txt", "three_runs.txt", "crlf_run.txt"}},
    {"compare_lines_json", {"--compare", "--json", "one_run.txt", "three_runs.txt"}},
    {"compare_guest", {"--compare", "two_cpus_guest.json", "server_192.json"}},
    {"compare_same_machine", {"--compare", "a=eight_cpus.json", "b=eight_cpus.json"}},
    {"different_machines", {"eight_cpus.json", "server_192.json"}},
    // Latency saved alone, shown again: table, notes in full, CSV, JSON and
    // both charts.
    {"latency_table", {"latency_two_cpus.json"}},
    {"latency_verbose", {"--verbose", "latency_two_cpus.json"}},
    {"latency_csv", {"--csv", "latency_two_cpus.json"}},
    {"latency_json", {"--json", "latency_two_cpus.json"}},
    {"latency_plot", {"--plot", "chart.svg", "latency_two_cpus.json"}},
    // Documents saved by real runs on a 15-CPU guest, shown again: the
    // examples of the README and the guide.
    {"quick_start", {"quick_start.json"}},
    {"repeat_auto", {"repeat_auto.json"}},
    {"repeat_auto_verbose", {"--verbose", "repeat_auto.json"}},
    {"quick_start_json", {"--json", "quick_start.json"}},
    {"hierarchy_15_cpus", {"hierarchy_15_cpus.json"}},
    {"hierarchy_15_cpus_json", {"--json", "hierarchy_15_cpus.json"}},
    {"scaling_15_cpus", {"scaling_15_cpus.json"}},
    {"scaling_15_cpus_json", {"--json", "scaling_15_cpus.json"}},
    // The 1 x 1 matrix of the 15-vCPU guest, measured with --matrix.
    {"matrix_15_cpus", {"--verbose", "matrix_15_cpus.json"}},
    // Four nodes of two sockets and a CPU-less CXL node, one node slow.
    {"nodes_4_cxl", {"nodes_4_cxl.json"}},
    {"nodes_4_cxl_verbose", {"--verbose", "nodes_4_cxl.json"}},
    {"nodes_4_cxl_json", {"--json", "nodes_4_cxl.json"}},
    {"latency_15_cpus", {"latency_15_cpus.json"}},
    {"latency_15_cpus_json", {"--json", "latency_15_cpus.json"}},
    {"configs_15_cpus", {"configs_15_cpus.json"}},
    {"configs_15_cpus_json", {"--json", "configs_15_cpus.json"}},
    // A fleet of four twins, one of them slower with less memory.
    {"fleet_table", {"--fleet", "fleet"}},
    {"fleet_csv", {"--fleet", "--csv", "fleet"}},
    {"fleet_json", {"--fleet", "--json", "fleet"}},
    // Other tools' formats.
    {"gbench_runs", {"--format", "gbench", "three_runs.txt"}},
    {"openmetrics_runs", {"--format", "openmetrics", "eight_cpus.json"}},
    {"openmetrics_sweep", {"--format", "openmetrics", "sweep_two_cpus.json"}},
    // The report to share: a page of each mode, and Markdown.
    {"page_runs", {"--format", "html", "quick_start.json"}, "", true},
    {"page_hierarchy", {"--format", "html", "hierarchy_15_cpus.json"}, "", true},
    {"page_scaling", {"--format", "html", "scaling_15_cpus.json"}, "", true},
    {"page_nodes", {"--format", "html", "nodes_4_cxl.json"}, "", true},
    {"page_latency", {"--format", "html", "latency_15_cpus.json"}, "", true},
    {"page_configs", {"--format", "html", "configs_15_cpus.json"}, "", true},
    {"page_fleet", {"--fleet", "--format", "html", "fleet"}, "", true},
    {"page_hostile",
     {"--compare", "--format", "html", std::string(kHostileLabel) + "=quick_start.json",
      kHostileFile, std::string(kBidiLabel) + "=repeat_auto.json"},
     "",
     true},
    {"page_hostile_fleet", {"--fleet", "--format", "html", "fleet_hostile"}, "", true},
    {"markdown_runs", {"--format", "markdown", "quick_start.json"}},
    {"markdown_plot", {"--format", "markdown", "--plot", "chart.svg", "quick_start.json"}},
    {"markdown_hierarchy", {"--format", "markdown", "hierarchy_15_cpus.json"}},
    {"markdown_scaling", {"--format", "markdown", "scaling_15_cpus.json"}},
    {"markdown_nodes", {"--format", "markdown", "nodes_4_cxl.json"}},
    {"markdown_latency", {"--format", "markdown", "latency_15_cpus.json"}},
    {"markdown_configs", {"--format", "markdown", "configs_15_cpus.json"}},
    {"markdown_fleet", {"--fleet", "--format", "markdown", "fleet"}},
    {"markdown_hostile",
     {"--compare", "--format", "markdown", std::string(kPipeLabel) + "=quick_start.json",
      kHostileFile, std::string(kHostileLabel) + "=repeat_auto.json"}},
    {"markdown_hostile_fleet", {"--fleet", "--format", "markdown", "fleet_hostile"}},
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

std::string GoldenPath(const Golden& g) {
  return std::string(GOLDEN_DIR) + "/" + g.name + (g.page ? ".html" : ".txt");
}

// The version of the gnuplot on PATH, as it says it.
std::string GnuplotVersion() {
  FILE* p = popen("gnuplot --version 2>/dev/null", "r");
  if (p == nullptr) return "";
  char line[256] = "";
  const bool read = fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::string version = read ? line : "";
  while (!version.empty() && (version.back() == '\n' || version.back() == ' ')) version.pop_back();
  return version;
}

// The charts a case may draw: the argument after --plot or --curve, and
// latency's beside the --plot file (FILE-sizes, FILE-latency).
std::vector<std::string> Charts(const Golden& g) {
  std::vector<std::string> charts;
  for (size_t i = 0; i + 1 < g.args.size(); ++i) {
    if (g.args[i] == "--plot" || g.args[i] == "--curve") charts.push_back(g.args[i + 1]);
    if (g.args[i] == "--plot") {
      const std::string& file = g.args[i + 1];
      const std::string stem = file.substr(0, file.size() - 4);
      const std::string extension = file.substr(file.size() - 4);
      charts.push_back(stem + "-sizes" + extension);
      charts.push_back(stem + "-latency" + extension);
    }
  }
  return charts;
}
// Whether chart is one latency may draw beside the --plot file: shown only
// where drawn, so that the cases without latency read as before.
bool BesidePlot(const std::string& chart) {
  return chart.find("-sizes.") != std::string::npos ||
         chart.find("-latency.") != std::string::npos;
}

// All the case shows a user, in one text: the command, the exit status,
// standard output, standard error and each chart's script.
std::string Shown(const Golden& g) {
  const std::string dir = GoldenDir();
  for (const std::string& chart : Charts(g)) fs::remove(dir + "/" + chart);
  const std::string path = g.page ? "PATH=/usr/bin:/bin" : "PATH=" + dir + "/bin:/usr/bin:/bin";
  Launch launch{REPORT_BIN, g.args, {path, "COLUMNS=100", "LC_ALL=C.UTF-8", "TZ=UTC"},
                g.stdin_name.empty() ? "/dev/null" : dir + "/" + g.stdin_name};
  launch.cwd = dir;
  const Result r = RunProgram(launch);
  // A page is its standard output alone, written without a word on
  // standard error.
  if (g.page) {
    return r.status == 0 && r.err.empty()
               ? r.out
               : "exit status " + std::to_string(r.status) + "\n" + r.err;
  }
  std::string shown = "$ memscale-report";
  for (const std::string& arg : g.args) shown += " " + arg;
  if (!g.stdin_name.empty()) shown += " < " + g.stdin_name;
  shown += "\nexit status " + std::to_string(r.status) + "\n";
  shown += "--- standard output\n" + r.out;
  shown += "--- standard error\n" + r.err;
  for (const std::string& chart : Charts(g)) {
    const std::string path = dir + "/" + chart;
    if (BesidePlot(chart) && !fs::exists(path)) continue;
    shown += "--- chart " + chart + "\n" + (fs::exists(path) ? ReadFile(path) : "(none)\n");
  }
  return shown;
}

class GoldenReport : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenReport, IsTheSameByteForByte) {
  const Golden& g = GetParam();
  if (g.page && GnuplotVersion() != kPageGnuplot) {
    GTEST_SKIP() << "the golden pages hold the charts of " << kPageGnuplot << "; this gnuplot is "
                 << (GnuplotVersion().empty() ? "none" : GnuplotVersion());
  }
  const std::string shown = Shown(g);
  const char* write = std::getenv("MEMSCALE_GOLDEN_WRITE");
  if (write != nullptr && std::string(write) == "1") {
    FILE* f = fopen(GoldenPath(g).c_str(), "wb");
    ASSERT_NE(f, nullptr) << GoldenPath(g);
    ASSERT_EQ(fwrite(shown.data(), 1, shown.size(), f), shown.size());
    ASSERT_EQ(fclose(f), 0);
    return;
  }
  ASSERT_TRUE(fs::exists(GoldenPath(g))) << "no golden file " << GoldenPath(g);
  EXPECT_EQ(shown, ReadFile(GoldenPath(g))) << "differs from " << GoldenPath(g);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenReport, ::testing::ValuesIn(kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                           return std::string(info.param.name);
                         });

// Every golden file belongs to a case: none is left over from a case that
// was renamed or dropped.
TEST(GoldenFiles, EachBelongsToACase) {
  std::vector<std::string> names;
  for (const Golden& g : kGoldens) {
    names.push_back(std::string(g.name) + (g.page ? ".html" : ".txt"));
  }
  for (const fs::directory_entry& e : fs::directory_iterator(GOLDEN_DIR)) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
        << name << " has no case";
  }
}

}  // namespace
