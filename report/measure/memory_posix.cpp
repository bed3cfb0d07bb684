// What Linux tells of the memory a measurement may take and of its page
// faults: /proc/meminfo, the control group's memory limit, getrusage.
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "measure/measure.h"
#include "measure/system.h"

namespace {

// Where the unified control-group hierarchy is mounted.
const char kCgroupRoot[] = "/sys/fs/cgroup";
// The share of the spare memory a measurement takes: it leaves the rest to
// whatever else runs.
constexpr long long kSpareShare = 2;
// The most of /proc and /sys a reader takes in: far more than these files hold.
constexpr std::streamsize kMaxFileBytes = 1 << 16;

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "";
  std::string text(kMaxFileBytes, '\0');
  in.read(&text[0], kMaxFileBytes);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// The room left under the memory limits of the control group at path and
// of each group above it; -1 where none applies.
long long CgroupRoom(std::string path) {
  long long room = -1;
  while (true) {
    const std::string dir = kCgroupRoot + path;
    const long long max = ParseCgroupBytes(ReadSmallFile(dir + "/memory.max"));
    const long long current = ParseCgroupBytes(ReadSmallFile(dir + "/memory.current"));
    if (max >= 0 && current >= 0) {
      const long long left = std::max(0LL, max - current);
      room = room < 0 ? left : std::min(room, left);
    }
    const size_t slash = path.find_last_of('/');
    if (path.empty() || path == "/" || slash == std::string::npos) break;
    path.erase(slash == 0 ? 1 : slash);
    if (path == "/") path.clear();
  }
  return room;
}

}  // namespace

long long SpareMemoryBytes() {
  const long long available = ParseMemAvailable(ReadSmallFile("/proc/meminfo"));
  const std::string group = ParseCgroupPath(ReadSmallFile("/proc/self/cgroup"));
  const long long room = group.empty() ? -1 : CgroupRoom(group == "/" ? "" : group);
  long long spare = available;
  if (room >= 0) spare = spare > 0 ? std::min(spare, room) : room;
  return spare / kSpareShare;
}

long long MajorFaults() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_majflt;
}
