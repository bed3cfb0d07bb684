// The machine behind the numbers, as the system and the processor tell it:
// read where the runs are made (machine_posix.cpp or machine_win.cpp, and
// cpuid.cpp), with the plain facts that follow from it (machine.cpp). What
// the report measures itself is measure/; what it concludes is judge/.
// Includes nothing of the report's.
#ifndef MEMSCALE_REPORT_MACHINE_H
#define MEMSCALE_REPORT_MACHINE_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct Cache {
  int level;           // 1, 2, 3, ...
  std::string type;    // "Data", "Instruction" or "Unified"
  long long bytes;     // the size of one instance
  int shared_cpus;     // logical CPUs that share one instance; 0 when not told

  bool operator==(const Cache& o) const {
    return level == o.level && type == o.type && bytes == o.bytes && shared_cpus == o.shared_cpus;
  }
};

// Whether a hypervisor runs the processor, as CPUID tells it.
struct Hypervisor {
  int present = -1;    // 1: CPUID's hypervisor bit is set; 0: it is clear; -1: not known
  std::string vendor;  // from its vendor leaf, "KVM", "Hyper-V", ...; "" when not told

  bool operator==(const Hypervisor& o) const { return present == o.present && vendor == o.vendor; }
};

// One NUMA node: its CPUs and its memory.
struct NumaNode {
  int node;
  std::string cpus;        // as Linux lists them: "0-15,32-47"
  long long memory_bytes;  // 0 when not told

  bool operator==(const NumaNode& o) const {
    return node == o.node && cpus == o.cpus && memory_bytes == o.memory_bytes;
  }
};

// Where one CPU sits, as the system tells it: -1 where it does not.
struct CpuPlace {
  int cpu;
  int package;  // the socket
  int core;     // the physical core, numbered within its package
  int node;     // the NUMA node

  bool operator==(const CpuPlace& o) const {
    return cpu == o.cpu && package == o.package && core == o.core && node == o.node;
  }
};

// A slot's name as boards print it ("DIMM_A1", "P0 CHANNEL A"); firmware
// that tells more is cut to this many bytes.
constexpr size_t kMaxLocatorBytes = 64;

// The largest memory device SMBIOS can state: its extended size holds
// 2^31 - 1 MiB. Saved results hold none larger.
constexpr long long kMaxDeviceBytes = 0x7FFFFFFFLL << 20;

// One memory slot as the firmware's SMBIOS table tells it (type 17).
struct MemoryDevice {
  std::string locator;   // the slot's name on the board, "DIMM_A1": outside text
  std::string type;      // "DDR5", "LPDDR4", ...; "" where not told
  int speed_mts = 0;     // the speed it is configured to run at, MT/s; 0 where not told
  int rated_mts = 0;     // the most the device is rated for, MT/s; 0 where not told
  long long bytes = 0;   // 0: the slot is empty; -1: a device of unknown size

  bool operator==(const MemoryDevice& o) const {
    return locator == o.locator && type == o.type && speed_mts == o.speed_mts &&
           rated_mts == o.rated_mts && bytes == o.bytes;
  }
};

// What the system tells of the machine. What is not known stays empty or 0
// (or -1 where 0 is a value): never a guess.
struct Machine {
  std::string cpu_model;
  int cpus = 0;                // logical CPUs online
  int usable_cpus = 0;         // of those, the ones the runs could use (their affinity)
  std::vector<Cache> caches;
  std::string cache_source;    // where the caches were read: "sysfs", "CPUID leaf 4", ...
  std::string governor;        // Linux CPU frequency governor of cpu0
  std::string thp;             // Linux transparent huge pages mode
  std::string os;              // name and version
  long long memory_bytes = 0;  // total memory
  std::string date;            // when the runs were made, UTC, ISO 8601
  Hypervisor hypervisor;

  // The context that may explain a difference between two sets of runs.
  std::string version;         // memscale's version, where the runs were made by this build
  std::string host;            // the host name
  std::string system_product;  // the firmware's vendor and product (DMI), e.g. a cloud's type
  std::string cpu_vendor;      // CPUID's vendor: "GenuineIntel", "AuthenticAMD"
  int cpu_family = -1;         // CPUID's family, model and stepping, as the vendors count
  int cpu_model_number = -1;
  int cpu_stepping = -1;
  int sockets = 0;
  int cores_per_socket = 0;
  int threads_per_core = 0;
  std::vector<NumaNode> numa_nodes;
  std::string usable_cpu_list; // the CPUs the runs could use: "0-1"
  long long page_bytes = 0;
  std::string thp_defrag;      // Linux transparent huge pages defrag mode
  double load_average = -1;    // the 1-minute load average when the runs began
  double steal_share = -1;     // the share of CPU time the hypervisor took during the runs
  double other_share = -1;     // the share of CPU time other processes took during the runs
  // The memory slots, empty ones included, where the firmware's table
  // could be read (usually by root only).
  std::vector<MemoryDevice> memory_devices;
  bool memory_devices_read = false;
};

// ---- reading (machine_posix.cpp / machine_win.cpp, cpuid.cpp) ----

// This machine, now.
Machine ReadThisMachine();

// What Linux tells under sysfs_root (normally "/sys"): CPUs online, the
// caches of cpu0 with the CPUs sharing each, the governor and the huge page
// modes, sockets, cores and threads, NUMA nodes with their memory, the
// firmware's product (DMI) and a hypervisor's type. What it does not tell
// is left as it was.
void ReadSysfs(const std::string& sysfs_root, Machine* machine);

// Where each of cpus sits on this machine: on Linux from sysfs
// (ReadCpuPlaces of "/sys"); on Windows from GetLogicalProcessorInformationEx
// (CpuPlacesFromRelations).
std::vector<CpuPlace> ThisMachineCpuPlaces(const std::vector<int>& cpus);
// The CPUs this process may run on, ascending; empty where not told.
std::vector<int> UsableCpus();

// The memory devices (SMBIOS type 17) of an SMBIOS structure table, as
// Linux's /sys/firmware/dmi/tables/DMI and Windows' firmware table 'RSMB'
// (after its 8-byte header) hold it, every slot in table order. A structure
// cut short by the table's end ends the reading (memory_devices.cpp).
std::vector<MemoryDevice> MemoryDevicesFromSmbios(const std::string& table);
// "8 x DDR5-4800, 256 GiB": the devices grouped by type and speed, and
// their sum; the empty slots and devices whose speed or size are not told
// are counted as such. "" for no slot.
std::string DescribeMemoryDevices(const std::vector<MemoryDevice>& devices);

// What Linux tells under proc_root (normally "/proc"): the load average.
void ReadProc(const std::string& proc_root, Machine* machine);
// The CPU time of all CPUs since boot, in clock ticks: in all, the part no
// one used (idle, waiting for I/O), and the part the hypervisor took.
struct CpuTimes {
  long long total = 0;
  long long idle = 0;
  long long steal = 0;
};
// From /proc/stat's text; false when it has no "cpu" line.
bool ParseProcStat(const std::string& stat, CpuTimes* times);
// This system's counts now (ParseProcStat of /proc/stat); false where not told.
bool ReadCpuTimes(CpuTimes* times);
// The CPU time this process and its ended children have used, in the same
// ticks; false where not told.
bool ReadOwnCpuTicks(long long* ticks);
// The share of all CPU time between two counts that processes other than
// this one and its children used (own_ticks: theirs over the same time):
// the work that ran beside the runs. False when the counts tell nothing.
bool OtherWorkShare(const CpuTimes& before, const CpuTimes& after, long long own_ticks,
                    double* share);
// The host name, "" when unknown.
std::string HostName();

// One CPUID query: regs receives EAX, EBX, ECX, EDX of leaf/subleaf.
using CpuidQuery = std::function<void(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])>;
// The caches the processor describes of itself: leaf 4 (Intel), leaf
// 0x8000001D (AMD, where it has topology extensions), else leaf 0x80000006
// (which tells no sharing). *source names the leaf; empty when none told.
std::vector<Cache> DecodeCpuidCaches(const CpuidQuery& cpuid, std::string* source);
// The vendor, family, model and stepping of the processor (leaves 0 and 1),
// into *machine; left unknown where leaf 1 is missing.
void DecodeCpuidSignature(const CpuidQuery& cpuid, Machine* machine);
// Whether the processor runs under a hypervisor, and which (leaf 1 ECX bit
// 31, then leaf 0x40000000).
Hypervisor DecodeCpuidHypervisor(const CpuidQuery& cpuid);
// The processor's brand string (leaves 0x80000002-4), "" when it has none.
std::string DecodeCpuidBrand(const CpuidQuery& cpuid);
// The real instruction on x86; null elsewhere.
CpuidQuery ThisCpuid();

// ---- what follows from it (machine.cpp) ----

// The last-level data or unified cache (one instance); null when no cache
// is known.
const Cache* LastLevelCache(const Machine& machine);
// The last-level data or unified cache over all its instances, in bytes; 0
// when unknown. *one_instance is set when how many instances there are is
// not known, so that the figure is only the size of one.
long long LastLevelCacheTotal(const Machine& machine, bool* one_instance);
// CPUs, ascending, as Linux lists them: {0, 2, 5, 6, 7} is "0,2,5-7".
std::string CpuListText(const std::vector<int>& cpus);
// The highest CPU number a list may name: far beyond any machine.
constexpr long long kMaxCpuNumber = (1LL << 20) - 1;
// How many CPUs such a list names (a line may end it); -1 when it is not
// such a list: numbers up to kMaxCpuNumber, ranges low to high.
long long CpuListCount(const std::string& list);
// The CPUs such a list names, ascending as written; empty when it is not one.
std::vector<int> CpuListCpus(const std::string& list);
// Where each of cpus sits as Linux's topology and node folders under
// sysfs_root tell it (cpuN/topology/physical_package_id and core_id,
// node/online and nodeM/cpulist); fields not told are -1.
std::vector<CpuPlace> ReadCpuPlaces(const std::string& sysfs_root, const std::vector<int>& cpus);
// One relation as Windows' GetLogicalProcessorInformationEx tells it: a
// package, a core or a NUMA node, and the processors it holds, as group and
// mask (a processor's number here is its group x 64 + its bit).
struct ProcessorRelation {
  enum Kind { kPackage, kCore, kNode } kind;
  int number;                          // the node's number; unused otherwise
  std::vector<std::pair<int, uint64_t>> groups;  // (group, mask)
};
// Where each of cpus sits as such relations tell it, cores numbered within
// their package in the order told; fields not told are -1.
std::vector<CpuPlace> CpuPlacesFromRelations(const std::vector<ProcessorRelation>& relations,
                                             const std::vector<int>& cpus);
// The CPUs the runs' workers had: the usable ones where known, else all.
int WorkerCpus(const Machine& machine);
// Whether two descriptions are of the same machine: the same processor,
// CPUs, caches, system and memory. When and how the runs were made (the
// date, the CPUs they could use, the governor and the huge-page mode) may
// differ between sets of runs of one machine.
bool SameMachine(const Machine& a, const Machine& b);
// Now, UTC, ISO 8601; "" when the clock cannot tell.
std::string NowUtc();

// ---- where the threads of the thread-count sweep go (placement.cpp) ----

// spread: one thread per physical core, taken round-robin over NUMA nodes
// and sockets, SMT siblings only once every core has a thread. compact:
// one node's cores, then their siblings, then the next node's.
enum class Placement { kSpread, kCompact };
std::string PlacementName(Placement placement);
// The CPUs of places in the order threads take them.
std::vector<int> PlacementOrder(const std::vector<CpuPlace>& places, Placement placement);
// The most thread counts one sweep measures.
constexpr int kMostScalingCounts = 24;
// The thread counts to measure over places: 1 to 4, then steps of about
// sqrt(2), and always the cores of one NUMA node, of one socket, all
// physical cores and every usable CPU; ascending, at most
// kMostScalingCounts.
std::vector<int> ScalingCounts(const std::vector<CpuPlace>& places);

#endif  // MEMSCALE_REPORT_MACHINE_H
