// The exports: Google Benchmark's JSON and the OpenMetrics text, as the tools
// that read them read them.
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

// A saved curve alone has no benchmark's figures: said, status 2.
TEST(Formats, GbenchOfASavedSweepIsSaid) {
  const Result r = RunProgram(
      Launch{REPORT_BIN, {"--format", "gbench", Fixture("sweep_two_cpus.json")}, {}, "/dev/null"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("this report has no gbench form"), std::string::npos) << r.err;
}

// The program a peer tool installs, or "" where it is not installed here.
std::string Installed(const std::string& path) { return fs::exists(path) ? path : ""; }

// Google Benchmark's compare.py reads two gbench files of saved results and
// prints its table, with its U test per worker count over the repetitions.
TEST(Formats, CompareDotPyReadsTwoGbenchFiles) {
  const std::string compare = Installed("/usr/share/benchmark/compare.py");
  if (compare.empty()) GTEST_SKIP() << "compare.py not installed (Debian libbenchmark-tools)";
  std::vector<std::string> files;
  for (const char* input : {"three_runs.txt", "eight_cpus.json"}) {
    const Result r =
        RunProgram(Launch{REPORT_BIN, {"--format", "gbench", Fixture(input)}, {}, "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
    files.push_back(TextFile(std::string(input) + ".gbench.json", r.out));
  }
  const Result table =
      RunProgram(Launch{"/usr/bin/python3", {compare, "benchmarks", files[0], files[1]}, {},
                        "/dev/null"});
  ASSERT_EQ(table.status, 0) << table.err << table.out;
  for (int n = 1; n <= 8; ++n) {
    EXPECT_NE(table.out.find("memscale/threads:" + std::to_string(n) + "_pvalue"),
              std::string::npos)
        << table.out;
  }
}

// promtool, Prometheus' own checker, passes the OpenMetrics text of runs
// with a sweep and of latency, as node_exporter's text-file folder takes it.
TEST(Formats, PromtoolPassesTheOpenMetricsText) {
  const std::string promtool = Installed("/usr/bin/promtool");
  if (promtool.empty()) GTEST_SKIP() << "promtool not installed (Debian prometheus)";
  for (const char* input : {"server_192.json", "latency_two_cpus.json", "sweep_two_cpus.json"}) {
    const std::string prom = ScratchDir() + "/" + input + ".prom";
    const Result r = RunProgram(Launch{REPORT_BIN,
                                       {"--format", "openmetrics", "--output", prom, Fixture(input)},
                                       {},
                                       "/dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Result check = RunProgram(Launch{promtool, {"check", "metrics"}, {}, prom});
    EXPECT_EQ(check.status, 0) << input << ": " << check.out << check.err;
  }
}

}  // namespace
