// How the system is read: the parsers of its files, of its firmware's
// tables and of CPUID, each tested on fixtures of real machines. The
// readers of this machine (machine_posix.cpp, machine_win.cpp, cpuid.cpp,
// memory_devices.cpp, machine.cpp) call them. Internal to machine/: no
// other folder includes it.
#ifndef MEMSCALE_REPORT_MACHINE_READ_H
#define MEMSCALE_REPORT_MACHINE_READ_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"

// Bytes in a kibibyte: sysfs's sizes ("32768K"), SMBIOS's and CPUID's units.
constexpr long long kKiB = 1024;

// What Linux tells under sysfs_root (normally "/sys"): CPUs online, the
// caches of cpu0 with the CPUs sharing each, the governor and the huge page
// modes, sockets, cores and threads, NUMA nodes with their memory, the
// firmware's product (DMI) and a hypervisor's type. What it does not tell
// is left as it was.
void ReadSysfs(const std::string& sysfs_root, Machine* machine);
// The "model name" line of /proc/cpuinfo; "" where there is none.
std::string ProcCpuModel();

// The memory devices (SMBIOS type 17) of an SMBIOS structure table, as
// Linux's /sys/firmware/dmi/tables/DMI and Windows' firmware table 'RSMB'
// (after its 8-byte header) hold it, every slot in table order. A structure
// cut short by the table's end ends the reading (memory_devices.cpp).
std::vector<MemoryDevice> MemoryDevicesFromSmbios(const std::string& table);

// From /proc/stat's text; false when it has no "cpu" line.
bool ParseProcStat(const std::string& stat, CpuTimes* times);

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
  enum Kind { kPackage, kCore, kNode, kCache } kind;
  int number;                          // the node's number, the cache's level; unused otherwise
  std::vector<std::pair<int, uint64_t>> groups;  // (group, mask)
};
// Where each of cpus sits as such relations tell it, cores numbered within
// their package in the order told; fields not told are -1.
std::vector<CpuPlace> CpuPlacesFromRelations(const std::vector<ProcessorRelation>& relations,
                                             const std::vector<int>& cpus);

#endif  // MEMSCALE_REPORT_MACHINE_READ_H
