// What the system's own texts tell of its spare memory: the pure parsing of
// /proc/meminfo, /proc/self/cgroup and a control group's memory files, kept
// apart from the reading (memory_posix.cpp) so that tests can feed them text.
#include <cstdlib>
#include <string>

#include "measure/measure.h"
#include "measure/system.h"

namespace {

// Bytes per kB in /proc/meminfo.
constexpr long long kMeminfoUnit = 1024;

}  // namespace

long long ParseMemAvailable(const std::string& meminfo) {
  const std::string key = "MemAvailable:";
  size_t at = meminfo.find(key);
  while (at != std::string::npos && at != 0 && meminfo[at - 1] != '\n') {
    at = meminfo.find(key, at + 1);
  }
  if (at == std::string::npos) return 0;
  const char* text = meminfo.c_str() + at + key.size();
  char* end = nullptr;
  const long long kb = std::strtoll(text, &end, 10);
  if (end == text || kb <= 0 || kb > (1LL << 50)) return 0;
  return kb * kMeminfoUnit;
}

std::string ParseCgroupPath(const std::string& cgroup) {
  size_t at = 0;
  while (at < cgroup.size()) {
    size_t end = cgroup.find('\n', at);
    if (end == std::string::npos) end = cgroup.size();
    const std::string line = cgroup.substr(at, end - at);
    if (line.rfind("0::", 0) == 0) return line.substr(3);
    at = end + 1;
  }
  return "";
}

long long ParseCgroupBytes(const std::string& value) {
  size_t end = value.find_last_not_of(" \n");
  const std::string text = end == std::string::npos ? "" : value.substr(0, end + 1);
  // At most 19 digits: within a long long.
  if (text.empty() || text.size() > 19 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::strtoll(text.c_str(), nullptr, 10);
}
