// Whether two descriptions are of one machine: what it is decides, how it
// was while the runs went on does not, and what one of them leaves unknown
// is no difference.
#include <gtest/gtest.h>

#include <functional>

#include "machine/machine.h"

namespace {

// A machine that tells everything, as a saved result of this version does.
Machine Known() {
  Machine m;
  m.cpu_model = "AMD EPYC";
  m.cpus = 2;
  m.caches = {{1, "Data", 32 << 10, 1}, {3, "Unified", 32 << 20, 2}};
  m.cache_source = "sysfs";
  m.os = "Linux 6.1";
  m.memory_bytes = 24LL << 30;
  m.hypervisor = {1, "KVM"};
  m.host = "node1";
  m.system_product = "QEMU Standard PC";
  m.cpu_vendor = "AuthenticAMD";
  m.cpu_family = 25;
  m.cpu_model_number = 1;
  m.cpu_stepping = 1;
  m.sockets = 1;
  m.cores_per_socket = 2;
  m.threads_per_core = 1;
  m.numa_nodes = {{0, "0-1", 24LL << 30}};
  m.page_bytes = 4096;
  m.memory_devices = {{"DIMM 0", "RAM", 0, 0, 24LL << 30}};
  m.memory_devices_read = true;
  m.date = "2026-12-15T01:00:00Z";
  m.version = "1.0";
  m.usable_cpus = 2;
  m.usable_cpu_list = "0-1";
  m.governor = "performance";
  m.thp = "madvise";
  m.thp_defrag = "madvise";
  m.load_average = 0.1;
  m.steal_share = 0.01;
  m.other_share = 0.02;
  return m;
}

struct SameCase {
  const char* name;
  std::function<void(Machine*)> change;  // made to a copy of Known()
  bool same;
};

const SameCase kSameCases[] = {
    // What the machine is.
    {"ModelDiffers", [](Machine* m) { m->cpu_model = "Intel Xeon"; }, false},
    {"CpusDiffer", [](Machine* m) { m->cpus = 4; }, false},
    {"CachesDiffer", [](Machine* m) { m->caches[1].bytes = 16 << 20; }, false},
    {"CacheSourceDiffers", [](Machine* m) { m->cache_source = "CPUID leaf 4"; }, false},
    {"OsDiffers", [](Machine* m) { m->os = "Linux 6.6"; }, false},
    {"MemoryDiffers", [](Machine* m) { m->memory_bytes = 16LL << 30; }, false},
    {"HypervisorDiffers", [](Machine* m) { m->hypervisor = {0, ""}; }, false},
    {"HostDiffers", [](Machine* m) { m->host = "node2"; }, false},
    {"ProductDiffers", [](Machine* m) { m->system_product = "c6a.large"; }, false},
    {"VendorDiffers", [](Machine* m) { m->cpu_vendor = "GenuineIntel"; }, false},
    {"FamilyDiffers", [](Machine* m) { m->cpu_family = 26; }, false},
    {"ModelNumberDiffers", [](Machine* m) { m->cpu_model_number = 17; }, false},
    {"SteppingDiffers", [](Machine* m) { m->cpu_stepping = 2; }, false},
    {"SocketsDiffer", [](Machine* m) { m->sockets = 2; }, false},
    {"CoresDiffer", [](Machine* m) { m->cores_per_socket = 1; }, false},
    {"ThreadsPerCoreDiffer", [](Machine* m) { m->threads_per_core = 2; }, false},
    {"NodesDiffer", [](Machine* m) { m->numa_nodes[0].cpus = "0"; }, false},
    {"PageSizeDiffers", [](Machine* m) { m->page_bytes = 16384; }, false},
    {"SlotsDiffer", [](Machine* m) { m->memory_devices[0].speed_mts = 4800; }, false},
    // How it was while the runs went on.
    {"DateDiffers", [](Machine* m) { m->date = "2026-12-16T01:00:00Z"; }, true},
    {"VersionDiffers", [](Machine* m) { m->version = "0.9"; }, true},
    {"UsableCpusDiffer", [](Machine* m) { m->usable_cpus = 1; m->usable_cpu_list = "1"; }, true},
    {"GovernorDiffers", [](Machine* m) { m->governor = "powersave"; }, true},
    {"HugePagesDiffer", [](Machine* m) { m->thp = "always"; m->thp_defrag = "never"; }, true},
    {"LoadDiffers", [](Machine* m) { m->load_average = 3; }, true},
    {"SharesDiffer", [](Machine* m) { m->steal_share = 0.3; m->other_share = 0.5; }, true},
    // Unknown on one side, as in a result saved before it was told.
    {"ModelUnknown", [](Machine* m) { m->cpu_model.clear(); }, true},
    {"HostUnknown", [](Machine* m) { m->host.clear(); }, true},
    {"SignatureUnknown",
     [](Machine* m) { m->cpu_vendor.clear(); m->cpu_family = m->cpu_model_number = m->cpu_stepping = -1; },
     true},
    {"TopologyUnknown",
     [](Machine* m) { m->sockets = m->cores_per_socket = m->threads_per_core = 0; m->numa_nodes.clear(); },
     true},
    {"HypervisorUnknown", [](Machine* m) { m->hypervisor = Hypervisor{}; }, true},
    {"SlotsNotRead",
     [](Machine* m) { m->memory_devices.clear(); m->memory_devices_read = false; }, true},
    // Read, and found to hold no slot, is known: it differs from one slot.
    {"SlotsReadAsNone", [](Machine* m) { m->memory_devices.clear(); }, false},
};

class Same : public testing::TestWithParam<SameCase> {};

TEST_P(Same, MachineIsWhatItIsNotHowItWas) {
  const Machine a = Known();
  Machine b = Known();
  GetParam().change(&b);
  EXPECT_EQ(SameMachine(a, b), GetParam().same);
  EXPECT_EQ(SameMachine(b, a), GetParam().same) << "the rule is the same both ways";
}

INSTANTIATE_TEST_SUITE_P(Identity, Same, testing::ValuesIn(kSameCases),
                         [](const testing::TestParamInfo<SameCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
