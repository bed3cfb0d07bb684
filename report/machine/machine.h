// The machine behind the numbers, as the system and the processor tell it:
// what it is (MachineIdentity), apart from how it was while the runs went
// on (machine/conditions.h); read where the runs are made (machine_*.cpp,
// cpuid.cpp, memory_devices.cpp, through the parsers of machine/read.h,
// internal), with the facts that follow from it (machine.cpp). Where the
// sweep's threads go: machine/placement.h. Includes nothing of the report's.
#ifndef MEMSCALE_REPORT_MACHINE_H
#define MEMSCALE_REPORT_MACHINE_H

#include <cstddef>
#include <string>
#include <vector>

#include "machine/conditions.h"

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
  int llc = -1; // its last-level cache's domain: the lowest CPU that shares it; -1: not told
  bool operator==(const CpuPlace& o) const {
    return cpu == o.cpu && package == o.package && core == o.core && node == o.node &&
           llc == o.llc;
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

// What the machine is, as the system tells it: the same for every set of
// runs made on it. What is not known stays empty or 0 (or -1 where 0 is a
// value): never a guess.
struct MachineIdentity {
  std::string cpu_model;
  int cpus = 0;                // logical CPUs online
  std::vector<Cache> caches;
  std::string cache_source;    // where the caches were read: "sysfs", "CPUID leaf 4", ...
  std::string os;              // name and version
  long long memory_bytes = 0;  // total memory
  Hypervisor hypervisor;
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
  // Each last-level cache's domain among the usable CPUs (an EPYC's CCD, a
  // sub-NUMA cluster), its CPUs as Linux lists them; empty: not told.
  std::vector<std::string> llc_domains;
  long long page_bytes = 0;
  // The memory slots, empty ones included, where the firmware's table
  // could be read (usually by root only).
  std::vector<MemoryDevice> memory_devices;
  bool memory_devices_read = false;
};

// The machine behind one set of runs: what it is, and how it was.
struct Machine : MachineIdentity, RunConditions {};

// ---- reading (machine_posix.cpp / machine_win.cpp, cpuid.cpp) ----

// This machine, now; and only its host name ("" when unknown).
Machine ReadThisMachine();
std::string HostName();

// Where each of cpus sits on this machine: on Linux from sysfs
// (ReadCpuPlaces of "/sys"); on Windows from GetLogicalProcessorInformationEx
// (CpuPlacesFromRelations).
std::vector<CpuPlace> ThisMachineCpuPlaces(const std::vector<int>& cpus);
// The CPUs this process may run on, ascending; empty where not told.
std::vector<int> UsableCpus();

// "8 x DDR5-4800, 256 GiB": the devices grouped by type and speed, and
// their sum; the empty slots and devices whose speed or size are not told
// are counted as such. "" for no slot.
std::string DescribeMemoryDevices(const std::vector<MemoryDevice>& devices);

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
std::vector<int> CpusOfList(const std::string& list);
// The last-level caches' domains of places, each as a CPU list, by their
// lowest CPU; empty where no place tells its domain.
std::vector<std::string> LlcDomains(const std::vector<CpuPlace>& places);
// The CPUs the runs' workers had: the usable ones where known, else all.
int WorkerCpus(const Machine& machine);
// The transparent huge page mode the system tells, as a kind: the words
// Linux uses, "" not told, anything else kOther.
enum class ThpMode { kNotTold, kAlways, kMadvise, kNever, kOther };
ThpMode ThpModeOf(const std::string& told);
// The frequency governor as a kind: "performance" holds the clock, any
// other may change it while the runs go on.
enum class Governor { kNotTold, kPerformance, kOther };
Governor GovernorOf(const std::string& told);
// Whether two descriptions are of the same machine: their identities agree
// in everything both tell (a field one of them leaves unknown, as results
// saved by an older version do, is no difference). How each was while its
// runs went on is not compared.
bool SameMachine(const Machine& a, const Machine& b);

#endif  // MEMSCALE_REPORT_MACHINE_H
