// What --fleet costs as the fleet grows: 1,000 and 10,000 saved results of
// a 192-CPU server (the test fixture, each with its own host name) written
// to a folder of this run's own, then memscale-report --fleet --json over
// it, timed, with its peak memory. Linear reading gives a ratio near 10.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_context.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The fleets measured: a cluster's worth, and the goal's ten thousand.
const int kFleets[] = {1000, 10000};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs memscale-report --fleet over folder, its output to /dev/null;
// seconds taken, and its peak resident memory in KiB.
bool Fleet(const std::string& folder, double* seconds, long* peak_kib) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0x1 /* O_WRONLY */, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0x1, 0);
  std::vector<std::string> args = {REPORT_BIN, "--fleet", "--json", folder};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Clock::time_point began = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, REPORT_BIN, &actions, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *seconds = std::chrono::duration<double>(Clock::now() - began).count();
  *peak_kib = usage.ru_maxrss;
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  PrintBenchContext("fleet_bench");
  const std::string base = Slurp(FIXTURE);
  const std::string host = "\"host\": \"server192\"";
  const size_t at = base.find(host);
  if (base.empty() || at == std::string::npos) {
    fprintf(stderr, "fleet_bench: cannot read the fixture %s\n", FIXTURE);
    return 1;
  }
  char folder_template[] = "/tmp/fleet_bench.XXXXXX";
  if (mkdtemp(folder_template) == nullptr) return 1;
  const std::string folder = folder_template;
  printf("fleet_bench: saved results of %zu bytes each (a 192-CPU server's sweep)\n", base.size());
  double first_seconds = 0;
  int made = 0;
  for (int fleet : kFleets) {
    for (; made < fleet; ++made) {
      char name[64];
      snprintf(name, sizeof name, "/cn-%05d.json", made);
      std::string text = base;
      text.replace(at, host.size(), "\"host\": \"cn-" + std::to_string(made) + "\"");
      std::ofstream(folder + name, std::ios::binary) << text;
    }
    double seconds = 0;
    long peak = 0;
    if (!Fleet(folder, &seconds, &peak)) {
      fprintf(stderr, "fleet_bench: memscale-report --fleet failed\n");
      return 1;
    }
    printf("%6d files: %6.2f s, %.2f ms a file, peak memory %ld MiB\n", fleet, seconds,
           1e3 * seconds / fleet, peak / 1024);
    if (first_seconds == 0) {
      first_seconds = seconds;
    } else {
      printf("10x the files took %.1fx the time\n", seconds / first_seconds);
    }
  }
  fs::remove_all(folder);
  return 0;
}
