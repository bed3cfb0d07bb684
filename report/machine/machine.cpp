// The plain facts that follow from what the system tells: the last-level
// cache in all, the CPUs the workers had, whether two descriptions are of
// one machine, the CPU time /proc/stat counts, and the time now.
#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "machine/machine.h"
#include "machine/read.h"

// Derives facts from raw system text and records, keeping no state between calls. CPU list text is
// checked by CpuListCount before CpuListCpus expands it, and CpuListText writes such lists back.
// ReadCpuPlaces, from sysfs, and CpuPlacesFromRelations, from processor masks, both end in
// CpuPlace records with -1 for what is not told, which LlcDomains then groups by cache.
// ParseProcStat fills the two samples whose difference OtherWorkShare needs, so one is taken
// before the runs and one after.
const Cache* LastLevelCache(const Machine& machine) {
  const Cache* last = nullptr;
  for (const Cache& c : machine.caches) {
    if (c.type != "Instruction" && (last == nullptr || c.level > last->level)) last = &c;
  }
  return last;
}

// The size of one cache instance times the number of instances the CPU count implies; an unknown
// cache gives 0 with *one_instance false.
long long LastLevelCacheTotal(const Machine& machine, bool* one_instance) {
  const Cache* last = LastLevelCache(machine);
  *one_instance = false;
  if (last == nullptr) return 0;
  // Without both counts the division below has no meaning, so the size of one instance is returned
  // and marked as such.
  if (last->shared_cpus <= 0 || machine.cpus <= 0) {
    *one_instance = true;
    return last->bytes;
  }
  // Rounds up, so a partly used instance counts whole: 12 CPUs with 8 to an instance give (12 + 8
  // - 1) / 8 = 2.
  const long long instances = (machine.cpus + last->shared_cpus - 1) / last->shared_cpus;
  return instances * last->bytes;
}

std::vector<int> CpuListCpus(const std::string& list) {
  std::vector<int> cpus;
  // Refuses malformed text before anything is parsed, so the loop below meets only numbers within
  // kMaxCpuNumber and ranges from low to high. Order and repeats stay as written.
  if (CpuListCount(list) <= 0) return cpus;
  std::stringstream in(list);
  std::string range;
  while (std::getline(in, range, ',')) {
    int first = 0, last = 0;
    char dash = 0;
    std::stringstream r(range);
    r >> first;
    // For "8-11" the dash and 11 are read after 8; for "5" there is no dash to read, so the range
    // is 5 to 5.
    last = (r >> dash >> last) ? last : first;
    for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
  }
  return cpus;
}

namespace {

// The cache folders one CPU has at most: far more than any processor's
// levels and types.
constexpr int kMostCacheIndices = 16;

bool ReadFirstLine(const std::string& path, std::string* line) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *line));
}

}  // namespace

// Gives one place for each entry of cpus, in the same order, even when nothing could be read about
// it.
std::vector<CpuPlace> ReadCpuPlaces(const std::string& sysfs_root,
                                    const std::vector<int>& cpus) {
  // The node of each CPU, from the list of each node online.
  std::map<int, int> node_of;
  const std::string nodes = sysfs_root + "/devices/system/node";
  std::string online;
  // Node folders list their CPUs, so the map turns that round once for all lookups. Where no node
  // list can be read it stays empty, and each node is -1.
  if (ReadFirstLine(nodes + "/online", &online)) {
    for (int node : CpuListCpus(online)) {
      std::string list;
      if (!ReadFirstLine(nodes + "/node" + std::to_string(node) + "/cpulist", &list)) continue;
      for (int cpu : CpuListCpus(list)) node_of[cpu] = node;
    }
  }
  const auto number = [&sysfs_root](int cpu, const char* file) {
    std::string line;
    if (!ReadFirstLine(sysfs_root + "/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/" +
                      file,
                  &line)) {
      return -1;
    }
    char* end = nullptr;
    const long value = std::strtol(line.c_str(), &end, 10);
    // The end pointer tells a real 0 from a line without digits, which strtol also returns as 0.
    // Negative ids become -1 like missing ones.
    return end != line.c_str() && value >= 0 && value <= kMaxCpuNumber ? static_cast<int>(value)
                                                                       : -1;
  };
  // The last level of data or unified cache a CPU tells, and the lowest
  // CPU that shares its instance.
  const auto llc_of = [&sysfs_root](int cpu) {
    int best_level = 0, llc = -1;
    for (int index = 0; index < kMostCacheIndices; ++index) {
      const std::string dir = sysfs_root + "/devices/system/cpu/cpu" + std::to_string(cpu) +
                              "/cache/index" + std::to_string(index);
      std::string level, type, shared;
      // A missing level ends the search, as the index folders count up without a gap; a missing
      // type or sharing list only skips that one cache.
      if (!ReadFirstLine(dir + "/level", &level)) break;
      if (!ReadFirstLine(dir + "/type", &type) || type == "Instruction" ||
          !ReadFirstLine(dir + "/shared_cpu_list", &shared)) {
        continue;
      }
      const int at = std::atoi(level.c_str());
      const std::vector<int> sharing = CpuListCpus(shared);
      // Only a strictly higher level replaces the choice, so of two caches at one level the first
      // is kept.
      if (at > best_level && !sharing.empty()) {
        best_level = at;
        llc = *std::min_element(sharing.begin(), sharing.end());
      }
    }
    return llc;
  };
  std::vector<CpuPlace> places;
  for (int cpu : cpus) {
    // Looked up with find, because operator[] would add an absent CPU as node 0, a valid node.
    const auto node = node_of.find(cpu);
    places.push_back({cpu, number(cpu, "physical_package_id"), number(cpu, "core_id"),
                      node == node_of.end() ? -1 : node->second, llc_of(cpu)});
  }
  return places;
}

// Works in passes because relations come in any order: the highest cache level first, then the
// caches of that level, packages and nodes, and last the cores, which need their package.
std::vector<CpuPlace> CpuPlacesFromRelations(const std::vector<ProcessorRelation>& relations,
                                             const std::vector<int>& cpus) {
  // Bits in one group's mask.
  constexpr int kGroupBits = 64;
  std::map<int, int> package_of, core_of, node_of;
  std::map<int, int> cores_in_package;
  int packages = 0;
  const auto each_cpu = [](const ProcessorRelation& r, const std::function<void(int)>& take) {
    for (const auto& group : r.groups) {
      if (group.first < 0) continue;
      for (int bit = 0; bit < kGroupBits; ++bit) {
        // Processor numbers run on across groups, 64 to each: bit 3 of group 1 is CPU 1 * 64 + 3 =
        // 67.
        if ((group.second >> bit) & 1) take(group.first * kGroupBits + bit);
      }
    }
  };
  // The last-level cache: of the highest level told, each instance known
  // by its lowest processor.
  std::map<int, int> llc_of;
  int llc_level = 0;
  for (const ProcessorRelation& r : relations) {
    if (r.kind == ProcessorRelation::kCache) llc_level = std::max(llc_level, r.number);
  }
  for (const ProcessorRelation& r : relations) {
    if (r.kind != ProcessorRelation::kCache || r.number != llc_level) continue;
    int first = -1;
    // One walk finds the lowest processor over all groups of the instance; only then can a second
    // walk give that number to each sharer.
    each_cpu(r, [&](int cpu) { if (first < 0 || cpu < first) first = cpu; });
    each_cpu(r, [&](int cpu) { llc_of[cpu] = first; });
  }
  for (const ProcessorRelation& r : relations) {
    if (r.kind == ProcessorRelation::kPackage) {
      const int package = packages++;
      each_cpu(r, [&](int cpu) { package_of[cpu] = package; });
    } else if (r.kind == ProcessorRelation::kNode) {
      each_cpu(r, [&](int cpu) { node_of[cpu] = r.number; });
    }
  }
  // Cores after packages: a core is numbered within the package of its
  // first processor, whatever order the relations came in.
  for (const ProcessorRelation& r : relations) {
    if (r.kind != ProcessorRelation::kCore) continue;
    int first = -1;
    each_cpu(r, [&](int cpu) { if (first < 0) first = cpu; });
    // A core with an empty mask takes no number, so the numbering in its package keeps no hole.
    if (first < 0) continue;
    const auto package = package_of.find(first);
    // Numbers start at 0 in each package, so two packages of two cores give 0, 1 and 0, 1. Cores
    // whose package is not told are counted together under -1.
    const int core = cores_in_package[package == package_of.end() ? -1 : package->second]++;
    each_cpu(r, [&](int cpu) { core_of[cpu] = core; });
  }
  const auto told = [](const std::map<int, int>& of, int cpu) {
    const auto at = of.find(cpu);
    return at == of.end() ? -1 : at->second;
  };
  std::vector<CpuPlace> places;
  for (int cpu : cpus) {
    places.push_back(
        {cpu, told(package_of, cpu), told(core_of, cpu), told(node_of, cpu), told(llc_of, cpu)});
  }
  return places;
}

ThpMode ThpModeOf(const std::string& told) {
  if (told.empty()) return ThpMode::kNotTold;
  if (told == "always") return ThpMode::kAlways;
  if (told == "madvise") return ThpMode::kMadvise;
  if (told == "never") return ThpMode::kNever;
  return ThpMode::kOther;
}

Governor GovernorOf(const std::string& told) {
  if (told.empty()) return Governor::kNotTold;
  return told == "performance" ? Governor::kPerformance : Governor::kOther;
}

// The usable count is taken only when it narrows the total or the total is unknown: 4 usable of 16
// gives 4, while 16 of 16 gives the total.
int WorkerCpus(const Machine& machine) {
  if (machine.usable_cpus > 0 && (machine.cpus == 0 || machine.usable_cpus < machine.cpus)) {
    return machine.usable_cpus;
  }
  return machine.cpus;
}

// Writes *times only after the whole line has passed, so a false return leaves the caller's values
// as they were.
bool ParseProcStat(const std::string& stat, CpuTimes* times) {
  // "cpu  user nice system idle iowait irq softirq steal guest guest_nice":
  // guest time is counted in user time already, so the first eight make
  // the total; idle and iowait are the time no one used.
  if (stat.compare(0, 4, "cpu ") != 0) return false;
  std::istringstream in(stat.substr(4));
  long long value[8] = {};
  long long sum = 0;
  int fields = 0;
  // Stops at the eighth field or where the numbers end; fields never reached stay 0. "cpu  100 0
  // 50 800 50 0 0 0" gives a total of 1000 and 850 idle.
  while (fields < 8 && in >> value[fields]) {
    if (value[fields] < 0) return false;
    sum += value[fields++];
  }
  // Idle is the fourth field, so a shorter line cannot tell it.
  if (fields < 4) return false;
  times->total = sum;
  times->idle = value[3] + value[4];  // iowait is 0 where not told
  times->steal = value[7];            // kernels before 2.6.11 tell no steal
  return true;
}

// The share of all CPU time between two samples that went to other work. With total 1000, idle 700
// and steal 50, used is 250; own_ticks of 150 leaves 100 / 1000 = 0.1. own_ticks must be in the
// same clock ticks as the samples, and a figure above used counts as no other work.
bool OtherWorkShare(const CpuTimes& before, const CpuTimes& after, long long own_ticks,
                    double* share) {
  const long long total = after.total - before.total;
  const long long used = total - (after.idle - before.idle) - (after.steal - before.steal);
  // Equal samples would divide by zero, and counters that ran backwards give no usable difference;
  // *share is then not written.
  if (total <= 0 || used < 0 || own_ticks < 0) return false;
  *share = static_cast<double>(std::max(0LL, used - own_ticks)) / static_cast<double>(total);
  return true;
}

std::string NowUtc() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  // The text takes 20 characters and its end, well within the buffer; a clock that cannot be read
  // gives "".
  if (now == static_cast<std::time_t>(-1) ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now)) == 0) {
    return "";
  }
  return text;
}

namespace {

// Whether two values of one field agree, or one of them is unknown.
template <typename T>
bool Agree(const T& a, const T& b, const T& unknown) {
  // Agreement does not carry over: a description with unknown fields can agree with two others
  // that differ from each other.
  return a == unknown || b == unknown || a == b;
}

}  // namespace

bool SameMachine(const Machine& a, const Machine& b) {
  // Views of the identity part alone, so no run condition can slip into the comparison.
  // llc_domains is left out too: it covers the usable CPUs, which can change from run to run.
  const MachineIdentity& x = a;
  const MachineIdentity& y = b;
  // An empty slot list can be a true answer, so the read flag, not emptiness, marks this field as
  // unknown.
  const bool devices = !x.memory_devices_read || !y.memory_devices_read ||
                       x.memory_devices == y.memory_devices;
  return Agree(x.cpu_model, y.cpu_model, {}) && Agree(x.cpus, y.cpus, 0) &&
         Agree(x.caches, y.caches, {}) && Agree(x.cache_source, y.cache_source, {}) &&
         Agree(x.os, y.os, {}) && Agree(x.memory_bytes, y.memory_bytes, 0LL) &&
         Agree(x.hypervisor, y.hypervisor, Hypervisor{}) && Agree(x.host, y.host, {}) &&
         Agree(x.system_product, y.system_product, {}) &&
         Agree(x.cpu_vendor, y.cpu_vendor, {}) && Agree(x.cpu_family, y.cpu_family, -1) &&
         Agree(x.cpu_model_number, y.cpu_model_number, -1) &&
         Agree(x.cpu_stepping, y.cpu_stepping, -1) && Agree(x.sockets, y.sockets, 0) &&
         Agree(x.cores_per_socket, y.cores_per_socket, 0) &&
         Agree(x.threads_per_core, y.threads_per_core, 0) &&
         Agree(x.numa_nodes, y.numa_nodes, {}) && Agree(x.page_bytes, y.page_bytes, 0LL) &&
         devices;
}

std::string CpuListText(const std::vector<int>& cpus) {
  std::string text;
  // No step in the loop header: i jumps past each run found. In {0, 2, 5, 6, 7}, i = 2 extends
  // last to 4, writes "5-7" and goes on at 5.
  for (size_t i = 0; i < cpus.size();) {
    size_t last = i;
    while (last + 1 < cpus.size() && cpus[last + 1] == cpus[last] + 1) ++last;
    text += (text.empty() ? "" : ",") + std::to_string(cpus[i]) +
            (last > i ? "-" + std::to_string(cpus[last]) : "");
    i = last + 1;
  }
  return text;
}

// Sums the range lengths, so "0-3,8" is 4 + 1 = 5. A CPU named twice is counted twice.
long long CpuListCount(const std::string& list) {
  std::string text = list;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return -1;
  long long count = 0;
  size_t at = 0;
  // One number of at most 7 digits at at; -1 when there is none.
  const auto number = [&text, &at]() -> long long {
    const size_t start = at;
    long long value = 0;
    // Takes up to 8 digits, one more than allowed, so that an overlong number is noticed and
    // refused while value stays far from overflow.
    while (at < text.size() && at - start < 8 && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (text[at++] - '0');
    }
    return at == start || at - start > 7 || value > kMaxCpuNumber ? -1 : value;
  };
  for (;;) {
    const long long first = number();
    if (first < 0) return -1;
    long long last = first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      last = number();
      // Also catches a range without an end, since number() then gives -1 and first is at least 0.
      if (last < first) return -1;
    }
    count += last - first + 1;
    // The list may end only right after a number: "0-3," goes round once more, finds no digit and
    // gives -1.
    if (at == text.size()) return count;
    if (text[at++] != ',') return -1;
  }
}

std::vector<int> CpusOfList(const std::string& list) { return CpuListCpus(list); }

// The map's key order puts the domains by lowest sharing CPU. That CPU need not be in places: CPUs
// 4 to 7 of a cache shared by 0-7 are listed as "4-7" under key 0.
std::vector<std::string> LlcDomains(const std::vector<CpuPlace>& places) {
  std::map<int, std::vector<int>> domains;
  for (const CpuPlace& p : places) {
    if (p.llc >= 0) domains[p.llc].push_back(p.cpu);
  }
  std::vector<std::string> lists;
  for (auto& d : domains) {
    // CpuListText joins only neighbours that ascend by one, so unsorted CPUs would come out as
    // separate entries.
    std::sort(d.second.begin(), d.second.end());
    lists.push_back(CpuListText(d.second));
  }
  return lists;
}
