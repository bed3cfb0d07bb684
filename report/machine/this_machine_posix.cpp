// This machine as a POSIX system tells it, read once where the runs are
// made: sysfs, /proc/cpuinfo, CPUID, uname and sysconf. A file of its own,
// so that a test build can put a fixed machine in its place at link time.
#include <sys/utsname.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/read.h"

Machine ReadThisMachine() {
  Machine machine;
  ReadSysfs("/sys", &machine);
  if (machine.cpus == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) machine.cpus = static_cast<int>(online);
  }
  // The CPUs this process may run on; a memscale it starts inherits them.
  const std::vector<int> usable = UsableCpus();
  if (!usable.empty()) {
    machine.usable_cpus = static_cast<int>(usable.size());
    machine.usable_cpu_list = CpuListText(usable);
    machine.llc_domains = LlcDomains(ThisMachineCpuPlaces(usable));
  }
  const CpuidQuery cpuid = ThisCpuid();
  machine.cpu_model = ProcCpuModel();
  if (machine.cpu_model.empty() && cpuid) machine.cpu_model = DecodeCpuidBrand(cpuid);
  if (machine.caches.empty() && cpuid) {
    machine.caches = DecodeCpuidCaches(cpuid, &machine.cache_source);
  }
  if (cpuid) {
    DecodeCpuidSignature(cpuid, &machine);
    // CPUID's word first; /sys/hypervisor named a type where CPUID names none.
    Hypervisor told = DecodeCpuidHypervisor(cpuid);
    if (told.vendor.empty() && machine.hypervisor.present == 1) told = machine.hypervisor;
    if (told.present >= 0) machine.hypervisor = told;
  }
  machine.host = HostName();
  utsname name;
  if (uname(&name) == 0) machine.os = std::string(name.sysname) + " " + name.release;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    machine.memory_bytes = static_cast<long long>(pages) * page_size;
  }
  if (page_size > 0) machine.page_bytes = page_size;
  machine.date = NowUtc();
  return machine;
}
