// This machine as Windows and the processor tell it: logical processors and
// caches, packages, cores and NUMA nodes from GetLogicalProcessorInformationEx,
// the processor's own CPUID where Windows tells no caches, the system's
// version and memory, and the memory slots from the firmware's SMBIOS table.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/read.h"

namespace {

// Logical processors in a group affinity mask.
int CountBits(KAFFINITY mask) {
  int count = 0;
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
}

// The cache relations Windows tells: one record per cache instance. Each
// level and type is kept once, with the processors one instance serves.
std::vector<Cache> WindowsCaches() {
  DWORD length = 0;
  GetLogicalProcessorInformationEx(RelationCache, nullptr, &length);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0) return {};
  std::vector<char> buffer(length);
  auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
  if (!GetLogicalProcessorInformationEx(RelationCache, first, &length)) return {};
  std::vector<Cache> caches;
  for (DWORD at = 0; at < length;) {
    const auto* info =
        reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + at);
    if (info->Size == 0) break;
    at += info->Size;
    if (info->Relationship != RelationCache) continue;
    const CACHE_RELATIONSHIP& c = info->Cache;
    const char* type = c.Type == CacheData          ? "Data"
                       : c.Type == CacheInstruction ? "Instruction"
                       : c.Type == CacheUnified     ? "Unified"
                                                    : nullptr;
    if (type == nullptr || c.CacheSize == 0) continue;
    bool seen = false;
    for (const Cache& known : caches) seen |= known.level == c.Level && known.type == type;
    if (!seen) {
      caches.push_back(Cache{c.Level, type, static_cast<long long>(c.CacheSize),
                             CountBits(c.GroupMask.Mask)});
    }
  }
  return caches;
}

// The processors of an affinity mask, ascending.
std::vector<int> CpusOf(DWORD_PTR mask) {
  const int bits = static_cast<int>(sizeof mask * 8);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < bits; ++cpu) {
    if ((mask >> cpu) & 1) cpus.push_back(cpu);
  }
  return cpus;
}

}  // namespace

// Windows keeps no load average nor stolen time that a program can read,
// and no CPU time of ended children: what ran beside the runs stays untold.
void ReadProc(const std::string&, RunConditions*) {}
bool ReadCpuTimes(CpuTimes*) { return false; }
bool ReadOwnCpuTicks(long long*) { return false; }

// The packages, cores, NUMA nodes and caches Windows tells, in its order;
// where it tells none, each CPU's fields stay -1.
std::vector<CpuPlace> ThisMachineCpuPlaces(const std::vector<int>& cpus) {
  std::vector<ProcessorRelation> relations;
  DWORD length = 0;
  GetLogicalProcessorInformationEx(RelationAll, nullptr, &length);
  const DWORD asked = GetLastError();
  std::vector<char> buffer(length);
  if (asked == ERROR_INSUFFICIENT_BUFFER && length > 0 &&
      GetLogicalProcessorInformationEx(
          RelationAll, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data()),
          &length)) {
    for (DWORD at = 0; at < length;) {
      const auto* info =
          reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + at);
      if (info->Size == 0) break;
      at += info->Size;
      ProcessorRelation r{ProcessorRelation::kCore, -1, {}};
      if (info->Relationship == RelationProcessorCore ||
          info->Relationship == RelationProcessorPackage) {
        r.kind = info->Relationship == RelationProcessorCore ? ProcessorRelation::kCore
                                                             : ProcessorRelation::kPackage;
        for (WORD g = 0; g < info->Processor.GroupCount; ++g) {
          r.groups.push_back({info->Processor.GroupMask[g].Group,
                              static_cast<uint64_t>(info->Processor.GroupMask[g].Mask)});
        }
      } else if (info->Relationship == RelationCache &&
                 (info->Cache.Type == CacheUnified || info->Cache.Type == CacheData)) {
        r.kind = ProcessorRelation::kCache;
        r.number = info->Cache.Level;
        r.groups.push_back({info->Cache.GroupMask.Group,
                            static_cast<uint64_t>(info->Cache.GroupMask.Mask)});
      } else if (info->Relationship == RelationNumaNode) {
        r.kind = ProcessorRelation::kNode;
        r.number = static_cast<int>(info->NumaNode.NodeNumber);
        r.groups.push_back({info->NumaNode.GroupMask.Group,
                            static_cast<uint64_t>(info->NumaNode.GroupMask.Mask)});
      } else {
        continue;
      }
      relations.push_back(r);
    }
  }
  return CpuPlacesFromRelations(relations, cpus);
}

std::vector<int> UsableCpus() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return {};
  return CpusOf(process_mask);
}

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return "";
  return std::string(name, size);
}

Machine ReadThisMachine() {
  Machine machine;
  const DWORD cpus = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (cpus > 0) machine.cpus = static_cast<int>(cpus);
  // The processors this process may run on; a memscale it starts inherits them.
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    machine.usable_cpus = CountBits(process_mask);
    machine.usable_cpu_list = CpuListText(CpusOf(process_mask));
  }
  const std::vector<int> usable = UsableCpus();
  if (!usable.empty()) machine.llc_domains = LlcDomains(ThisMachineCpuPlaces(usable));
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  if (system.dwPageSize > 0) machine.page_bytes = system.dwPageSize;
  machine.host = HostName();
  machine.caches = WindowsCaches();
  if (!machine.caches.empty()) machine.cache_source = "GetLogicalProcessorInformationEx";
  const CpuidQuery cpuid = ThisCpuid();
  if (cpuid) {
    machine.cpu_model = DecodeCpuidBrand(cpuid);
    if (machine.caches.empty()) machine.caches = DecodeCpuidCaches(cpuid, &machine.cache_source);
    machine.hypervisor = DecodeCpuidHypervisor(cpuid);
    DecodeCpuidSignature(cpuid, &machine);
  }
  // GetVersionEx reports at most the version the program declares it knows;
  // the kernel's own file version tells the truth, but the build number
  // from the registry-free call below is enough to tell systems apart.
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExA(&version)) {
#pragma GCC diagnostic pop
    machine.os = "Windows " + std::to_string(version.dwMajorVersion) + "." +
                 std::to_string(version.dwMinorVersion) + " build " +
                 std::to_string(version.dwBuildNumber);
  }
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) machine.memory_bytes = static_cast<long long>(memory.ullTotalPhys);
  machine.date = NowUtc();
  // The firmware's SMBIOS table: a header of 8 bytes (calling method,
  // version, and the table's length), then the table.
  const DWORD kRawSmbios = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';
  constexpr size_t kRawHeaderBytes = 8;
  const UINT size = GetSystemFirmwareTable(kRawSmbios, 0, nullptr, 0);
  if (size > kRawHeaderBytes) {
    std::string raw(size, '\0');
    if (GetSystemFirmwareTable(kRawSmbios, 0, &raw[0], size) == size) {
      const size_t told = static_cast<unsigned char>(raw[4]) |
                          static_cast<unsigned char>(raw[5]) << 8 |
                          static_cast<unsigned char>(raw[6]) << 16 |
                          static_cast<size_t>(static_cast<unsigned char>(raw[7])) << 24;
      const std::string table = raw.substr(kRawHeaderBytes, std::min<size_t>(told, size - kRawHeaderBytes));
      machine.memory_devices = MemoryDevicesFromSmbios(table);
      machine.memory_devices_read = true;
    }
  }
  return machine;
}
