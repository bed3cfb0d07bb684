// The machine a report assumes for memscale's lines, and the pass version
// it measures for runs made here, fixed: the golden reports then read the
// same on every machine that builds them. The link-time double of
// report/machine/this_machine_posix.cpp and report/measure/pass_kernel.cpp,
// whose every function it defines, so that the linker never takes those
// files. Each function is held to its declaration first: a changed
// signature fails to compile here.
#include <type_traits>

#include "machine/machine.h"
#include "measure/measure.h"

static_assert(std::is_same<decltype(&ReadThisMachine), Machine (*)()>::value,
              "ReadThisMachine changed: change its double too");
static_assert(std::is_same<decltype(&MeasurePassKernel), bool (*)(Measured*)>::value,
              "MeasurePassKernel changed: change its double too");

Machine ReadThisMachine() {
  Machine machine;
  machine.cpu_model = "Example CPU 8-core";
  machine.cpus = 8;
  machine.usable_cpus = 8;
  machine.usable_cpu_list = "0-7";
  machine.caches = {{1, "Data", 32 << 10, 1},
                    {1, "Instruction", 32 << 10, 1},
                    {2, "Unified", 1 << 20, 1},
                    {3, "Unified", 16 << 20, 8}};
  machine.cache_source = "sysfs";
  machine.governor = "performance";
  machine.thp = "madvise";
  machine.os = "Linux 6.1.0-golden";
  machine.memory_bytes = 32LL << 30;
  machine.hypervisor.present = 0;
  machine.host = "golden";
  machine.cpu_vendor = "GenuineIntel";
  machine.cpu_family = 6;
  machine.cpu_model_number = 106;
  machine.cpu_stepping = 6;
  machine.sockets = 1;
  machine.cores_per_socket = 8;
  machine.threads_per_core = 1;
  machine.numa_nodes = {{0, "0-7", 32LL << 30}};
  machine.page_bytes = 4096;
  machine.thp_defrag = "madvise";
  return machine;
}

// Two versions, the wider one the faster.
bool MeasurePassKernel(Measured* measured) {
  measured->pass_kernel = "AVX2";
  measured->pass_rates = {{"SSE2", 14.25}, {"AVX2", 15.5}};
  return true;
}
