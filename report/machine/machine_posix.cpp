// This machine as Linux (sysfs, /proc) and the processor tell it; on other
// POSIX systems whatever of it they have.
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "machine/machine.h"
#include "machine/read.h"

namespace {


// Reads small text files under the given sysfs and proc roots, and a few system calls, into
// Machine and RunConditions. ReadSysfs does most of the work, passing each line through a parser
// that answers 0 or "" for text it cannot use. What cannot be read mostly leaves its field at the
// value it had, so missing files are no error. ReadCpuTimes and ReadOwnCpuTicks both count in
// clock ticks, so their results can be set against each other.
bool ReadLine(const std::string& path, std::string* line) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *line));
}

// The number in the line of a Node's meminfo that names key, in kB.
long long NodeMemory(const std::string& meminfo_path) {
  std::ifstream in(meminfo_path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("MemTotal:");
    if (at == std::string::npos) continue;
    // The 9 is the length of "MemTotal:"; atoll skips the blanks after it and stops at the unit.
    const long long kb = std::atoll(line.c_str() + at + 9);
    return kb > 0 ? kb * kKiB : 0;
  }
  return 0;
}

// "32768K", "1M", "512" -> bytes; 0 when unreadable.
long long ParseSize(const std::string& text) {
  std::stringstream in(text);
  long long value = 0;
  char unit = 0;
  // "32768K" reads as 32768 and then 'K', giving 33554432 bytes. With no letter after the number,
  // unit stays 0 and the value is taken as bytes.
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

// "always [madvise] never" -> "madvise".
std::string Chosen(const std::string& line) {
  const size_t open = line.find('[');
  // When there is no '[', the search starts past the end and finds nothing either.
  const size_t close = line.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  // In "always [madvise] never" the brackets are at 7 and 15, so 15 - 7 - 1 = 7 characters are
  // taken from 8.
  return line.substr(open + 1, close - open - 1);
}

}  // namespace

// The first "model name" line speaks for all processors; "" when the file has none or the line has
// no value.
std::string ProcCpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 10, "model name") != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return "";
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}

namespace {

// The CPUs of a set, ascending.
std::vector<int> CpusOf(const cpu_set_t& set) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

}  // namespace

// Expects a machine whose numa_nodes is still empty: nodes are appended, so a second call would
// list them twice.
void ReadSysfs(const std::string& sysfs_root, Machine* machine) {
  const std::string cpu = sysfs_root + "/devices/system/cpu";
  std::string line;
  if (ReadLine(cpu + "/online", &line) && CpuListCount(line) > 0) {
    machine->cpus = static_cast<int>(CpuListCount(line));
  }
  std::vector<Cache> caches;
  for (int index = 0;; ++index) {
    // The caches of cpu0 stand for those of the whole machine.
    const std::string dir = cpu + "/cpu0/cache/index" + std::to_string(index);
    std::string level, type, size, shared;
    if (!ReadLine(dir + "/level", &level)) break;
    if (!ReadLine(dir + "/type", &type) || !ReadLine(dir + "/size", &size)) continue;
    const long long bytes = ParseSize(size);
    if (bytes <= 0) continue;
    // A sharing list that cannot be parsed counts as -1, which becomes 0, the mark for not told.
    const int sharing = ReadLine(dir + "/shared_cpu_list", &shared)
                            ? static_cast<int>(std::max(0LL, CpuListCount(shared)))
                            : 0;
    caches.push_back(Cache{std::atoi(level.c_str()), type, bytes, sharing});
  }
  // Caches and their source change together or not at all, so cache_source always names where the
  // list came from.
  if (!caches.empty()) {
    machine->caches = caches;
    machine->cache_source = "sysfs";
  }
  if (ReadLine(cpu + "/cpu0/cpufreq/scaling_governor", &line)) machine->governor = line;
  if (ReadLine(sysfs_root + "/kernel/mm/transparent_hugepage/enabled", &line)) {
    machine->thp = Chosen(line);
  }
  if (ReadLine(sysfs_root + "/kernel/mm/transparent_hugepage/defrag", &line)) {
    machine->thp_defrag = Chosen(line);
  }
  // Sockets, cores and threads: the packages and the cores within them of
  // the CPUs online.
  std::set<int> packages;
  // Core ids can repeat from one package to the next, so a core is known by its pair: (0, 0) and
  // (1, 0) are two cores.
  std::set<std::pair<int, int>> cores;
  const std::vector<int> online = ReadLine(cpu + "/online", &line) ? CpuListCpus(line)
                                                                   : std::vector<int>();
  for (int id : online) {
    const std::string topology = cpu + "/cpu" + std::to_string(id) + "/topology";
    std::string package, core;
    if (!ReadLine(topology + "/physical_package_id", &package) ||
        !ReadLine(topology + "/core_id", &core)) {
      // One CPU without topology would make all three counts too low, so the packages are dropped
      // and the counts stay unset.
      packages.clear();
      break;
    }
    packages.insert(std::atoi(package.c_str()));
    cores.insert({std::atoi(package.c_str()), std::atoi(core.c_str())});
  }
  if (!packages.empty()) {
    machine->sockets = static_cast<int>(packages.size());
    // Whole-number averages: 2 packages, 16 cores and 32 CPUs give 8 cores per socket and 2
    // threads per core. Both sets are filled together, so neither divisor is 0 here.
    machine->cores_per_socket = static_cast<int>(cores.size() / packages.size());
    machine->threads_per_core = static_cast<int>(online.size() / cores.size());
  }
  // NUMA nodes with their CPUs and memory.
  const std::string node = sysfs_root + "/devices/system/node";
  if (ReadLine(node + "/online", &line)) {
    for (int id : CpuListCpus(line)) {
      const std::string dir = node + "/node" + std::to_string(id);
      std::string cpus;
      // The result is not checked: a node whose list is missing or blank, as one with memory
      // alone, is kept with no CPUs.
      ReadLine(dir + "/cpulist", &cpus);
      machine->numa_nodes.push_back({id, cpus, NodeMemory(dir + "/meminfo")});
    }
  }
  const std::string dmi = sysfs_root + "/class/dmi/id";
  std::string vendor, product;
  ReadLine(dmi + "/sys_vendor", &vendor);
  ReadLine(dmi + "/product_name", &product);
  // The space is added only between two known parts, so one alone has no stray blank.
  machine->system_product = vendor + (vendor.empty() || product.empty() ? "" : " ") + product;
  // The firmware's SMBIOS table: readable by root only on most systems.
  std::ifstream smbios(sysfs_root + "/firmware/dmi/tables/DMI", std::ios::binary);
  if (smbios) {
    std::stringstream table;
    table << smbios.rdbuf();
    if (!smbios.bad()) {
      machine->memory_devices = MemoryDevicesFromSmbios(table.str());
      // Set even if the table yields no devices, which tells "read, none found" from "could not be
      // read".
      machine->memory_devices_read = true;
    }
  }
  if (ReadLine(sysfs_root + "/hypervisor/type", &line) && !line.empty()) {
    machine->hypervisor = {1, line};
  }
}

void ReadProc(const std::string& proc_root, RunConditions* conditions) {
  std::string line;
  if (ReadLine(proc_root + "/loadavg", &line)) {
    char* end = nullptr;
    const double load = std::strtod(line.c_str(), &end);
    // The first number of the line is the one-minute average. The end pointer keeps a line without
    // a number from passing as a load of 0.
    if (end != line.c_str() && load >= 0) conditions->load_average = load;
  }
}

bool ReadCpuTimes(CpuTimes* times) {
  std::ifstream in("/proc/stat");
  std::string first;
  // The first line sums all CPUs; the lines for single CPUs after it are not read.
  return std::getline(in, first) && ParseProcStat(first, times);
}

// Children count only once they have ended and been waited for, so a child still running is
// missing from the figure.
bool ReadOwnCpuTicks(long long* ticks) {
  struct rusage self {}, children {};
  const long hertz = sysconf(_SC_CLK_TCK);
  if (getrusage(RUSAGE_SELF, &self) != 0 || getrusage(RUSAGE_CHILDREN, &children) != 0 ||
      hertz <= 0) {
    return false;
  }
  const auto micros = [](const struct timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
  };
  // Summed in microseconds and multiplied by the tick rate before dividing, to keep fractions of a
  // second: 2500000 at 100 ticks a second is 250.
  const long long used = micros(self.ru_utime) + micros(self.ru_stime) +
                         micros(children.ru_utime) + micros(children.ru_stime);
  *ticks = used * hertz / 1000000;
  return true;
}

std::vector<CpuPlace> ThisMachineCpuPlaces(const std::vector<int>& cpus) {
  return ReadCpuPlaces("/sys", cpus);
}

std::vector<int> UsableCpus() {
  cpu_set_t usable;
  // Process id 0 means the calling thread. A failed call gives an empty list, the mark for not
  // told.
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return {};
  return CpusOf(usable);
}

std::string HostName() {
  char name[256] = {};
  // The last byte is held back and stays zero, so the name is terminated even if the system cuts
  // it.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}
