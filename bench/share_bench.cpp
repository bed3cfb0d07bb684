// What the report to share costs: the page of a 192-CPU server's sweep with
// latency (the test fixture, with the latency of a 15-CPU guest's sweep
// added), its size and the time it takes beyond the report itself; and
// --fleet over 1,000 pages against 1,000 JSON files of the same content.
// Each figure is the median of kRepeats runs, and the comparisons are
// ratios measured in this one run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench_context.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs of each command: the median of five shrugs off one slow one.
constexpr int kRepeats = 5;
// A fleet's files: a cluster's worth.
constexpr int kFleet = 1000;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs memscale-report with args, its output into out ("/dev/null" to
// drop it): seconds taken, or -1 when it failed.
double Run(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {REPORT_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Clock::time_point began = Clock::now();
  pid_t pid;
  const bool spawned = posix_spawn(&pid, REPORT_BIN, &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid) return -1;
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The median seconds of kRepeats runs; -1 when one failed.
double Median(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  std::vector<double> times;
  for (int k = 0; k < kRepeats; ++k) {
    const double t = Run(args, out);
    if (t < 0) return -1;
    times.push_back(t);
  }
  std::sort(times.begin(), times.end());
  return times[kRepeats / 2];
}

}  // namespace

int main() {
  PrintBenchContext("share_bench");
  nlohmann::ordered_json server = nlohmann::ordered_json::parse(Slurp(SERVER), nullptr, false);
  const nlohmann::ordered_json guest = nlohmann::ordered_json::parse(Slurp(LATENCY), nullptr, false);
  if (server.is_discarded() || guest.is_discarded() || !guest.contains("latency")) {
    fprintf(stderr, "share_bench: cannot read the fixtures %s and %s\n", SERVER, LATENCY);
    return 1;
  }
  server["latency"] = guest["latency"];
  char folder_template[] = "/tmp/share_bench.XXXXXX";
  if (mkdtemp(folder_template) == nullptr) return 1;
  const std::string folder = folder_template;
  const std::string saved = folder + "/server.json";
  std::ofstream(saved, std::ios::binary) << server.dump(2);

  // The page of one report, against the same report as a table and JSON.
  const double table = Median({saved});
  const double json = Median({"--json", saved}, folder + "/again.json");
  const double html = Median({"--format", "html", saved}, folder + "/server.html");
  const double markdown = Median({"--format", "markdown", saved}, folder + "/server.md");
  if (table < 0 || json < 0 || html < 0 || markdown < 0) {
    fprintf(stderr, "share_bench: memscale-report failed on %s\n", saved.c_str());
    return 1;
  }
  printf("a 192-CPU sweep with latency (saved results of %zu bytes):\n",
         static_cast<size_t>(fs::file_size(saved)));
  printf("  table     %7.1f ms\n", 1e3 * table);
  printf("  json      %7.1f ms, %8zu bytes\n", 1e3 * json,
         static_cast<size_t>(fs::file_size(folder + "/again.json")));
  printf("  html      %7.1f ms, %8zu bytes: %.1f ms beyond the JSON (%.2fx its time)\n",
         1e3 * html, static_cast<size_t>(fs::file_size(folder + "/server.html")),
         1e3 * (html - json), html / json);
  printf("  markdown  %7.1f ms, %8zu bytes\n", 1e3 * markdown,
         static_cast<size_t>(fs::file_size(folder + "/server.md")));

  // --fleet over pages and over the JSON they hold, each machine its own host.
  fs::create_directories(folder + "/json");
  fs::create_directories(folder + "/pages");
  for (int k = 0; k < kFleet; ++k) {
    char name[64];
    snprintf(name, sizeof name, "/cn-%05d.json", k);
    server["machine"]["host"] = "cn-" + std::to_string(k);
    std::ofstream(folder + "/json" + name, std::ios::binary) << server.dump(2);
  }
  // One page, written by memscale-report, copied with each host's name.
  const std::string page = Slurp(folder + "/server.html");
  const std::string host = "\"host\": \"server192\"";
  const size_t at = page.find(host);
  if (at == std::string::npos) {
    fprintf(stderr, "share_bench: the page holds no host name to vary\n");
    return 1;
  }
  for (int k = 0; k < kFleet; ++k) {
    char name[64];
    snprintf(name, sizeof name, "/cn-%05d.html", k);
    std::string text = page;
    text.replace(at, host.size(), "\"host\": \"cn-" + std::to_string(k) + "\"");
    std::ofstream(folder + "/pages" + name, std::ios::binary) << text;
  }
  const double fleet_json = Median({"--fleet", "--json", folder + "/json"});
  const double fleet_pages = Median({"--fleet", "--json", folder + "/pages"});
  if (fleet_json < 0 || fleet_pages < 0) {
    fprintf(stderr, "share_bench: memscale-report --fleet failed\n");
    return 1;
  }
  printf("--fleet of %d machines: JSON files %.2f s, pages %.2f s (%.2fx), %.2f ms a page\n",
         kFleet, fleet_json, fleet_pages, fleet_pages / fleet_json, 1e3 * fleet_pages / kFleet);
  fs::remove_all(folder);
  return 0;
}
