#include "bench_context.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The processor's model name as /proc/cpuinfo gives it, else "unknown CPU".
std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    const size_t colon = line.find(':');
    // Skips the colon and the space after it; the length test keeps substr from throwing on a line
    // that ends at the colon.
    if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
  }
  return "unknown CPU";
}

}  // namespace

void PrintBenchContext(const char* name) {
  char date[32] = "unknown date";
  const std::time_t now = std::time(nullptr);
  const std::tm* utc = now == static_cast<std::time_t>(-1) ? nullptr : std::gmtime(&now);
  if (utc != nullptr) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", utc);
#ifdef _WIN32
  const std::string os = "Windows";
#else
  utsname system;
  const std::string os =
      uname(&system) == 0 ? std::string(system.sysname) + " " + system.release : "unknown system";
#endif
  // May be 0, when the count cannot be determined.
  const unsigned cpus = std::thread::hardware_concurrency();
  std::printf("%s: %s, %s, %u CPUs, %s\n", name, date, CpuModel().c_str(), cpus, os.c_str());
  // Piped output is usually block-buffered; flushing sends this line out at once.
  std::fflush(stdout);
}
