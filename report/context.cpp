// What Linux tells about the machine under /sys: the logical CPUs online and
// the size of the last-level cache, and the notes they call for.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "memscale.h"
#include "report.h"

namespace {

// Bytes in one worker's array.
constexpr long long kArrayBytes = static_cast<long long>(ELEMENT_COUNT) * sizeof(int32_t);
// Bytes in a kibibyte, for sysfs sizes such as "32768K" and for MiB in notes.
constexpr long long kKiB = 1024;

bool ReadLine(const std::string& path, std::string* line) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *line));
}

// "0-3,6,8-9" -> 7.
int CountCpuList(const std::string& list) {
  std::stringstream in(list);
  std::string range;
  int count = 0;
  while (std::getline(in, range, ',')) {
    int first = 0, last = 0;
    char dash = 0;
    std::stringstream r(range);
    if (!(r >> first)) return 0;
    if (r >> dash >> last) {
      if (dash != '-' || last < first) return 0;
      count += last - first + 1;
    } else {
      count += 1;
    }
  }
  return count;
}

// "32768K", "1M", "512" -> bytes; 0 when unreadable.
long long ParseSize(const std::string& text) {
  std::stringstream in(text);
  long long value = 0;
  char unit = 0;
  if (!(in >> value) || value < 0) return 0;
  in >> unit;
  switch (unit) {
    case 0: return value;
    case 'K': return value * kKiB;
    case 'M': return value * kKiB * kKiB;
    case 'G': return value * kKiB * kKiB * kKiB;
    default: return 0;
  }
}

}  // namespace

Context ReadContext(const std::string& sysfs_root) {
  Context context{0, 0};
  const std::string cpu = sysfs_root + "/devices/system/cpu";
  std::string line;
  if (ReadLine(cpu + "/online", &line)) context.cpus = CountCpuList(line);

  // The highest-level data or unified cache that cpu0 sees.
  int best_level = 0;
  for (int index = 0;; ++index) {
    const std::string dir = cpu + "/cpu0/cache/index" + std::to_string(index);
    std::string level, type, size;
    if (!ReadLine(dir + "/level", &level)) break;
    if (!ReadLine(dir + "/type", &type) || !ReadLine(dir + "/size", &size)) continue;
    if (type == "Instruction") continue;
    const int lvl = std::atoi(level.c_str());
    const long long bytes = ParseSize(size);
    if (lvl > best_level && bytes > 0) {
      best_level = lvl;
      context.llc_bytes = bytes;
    }
  }
  return context;
}

std::vector<std::string> ContextNotes(const Context& context) {
  std::vector<std::string> notes;
  if (context.cpus > 0) {
    std::string note = "this machine has " + std::to_string(context.cpus) + " logical CPUs";
    if (context.cpus < MAX_THREADS) {
      note += ": workers share CPUs from N = " + std::to_string(context.cpus + 1) + " on";
    }
    notes.push_back(note);
  }
  if (context.llc_bytes > 0) {
    const long long fit = context.llc_bytes / kArrayBytes;
    std::string note = "last-level cache " + std::to_string(context.llc_bytes / (kKiB * kKiB)) +
                       " MiB";
    if (fit >= MAX_THREADS) {
      note += ": every trial fits in it: they time the cache, not main memory";
    } else if (fit >= 1) {
      note += ": trials up to N = " + std::to_string(fit) +
              " fit in the last-level cache: they time the cache, not main memory";
    } else {
      note += ": no trial fits in it";
    }
    notes.push_back(note);
  }
  return notes;
}
