// The context of the runs: machines as text fixtures of sysfs, /proc and
// CPUID.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/memscale.h"
#include "judge/judge.h"
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"
#include "report_notes.h"
#include "report_parts.h"
#include "machine/read.h"

namespace {

// ---- the context of the runs: machines as text fixtures of sysfs, /proc
// and CPUID registers ----

struct ContextCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path under the root, text
  std::vector<Leaf> leaves;                                // CPUID; every other query gives 0
  // What must be read; -1, 0 and "" stay unknown.
  std::string vendor;
  int family, model, stepping;
  int sockets, cores_per_socket, threads_per_core;
  std::vector<NumaNode> numa;
  std::string system_product, thp_defrag;
  int hypervisor_present;
  const char* hypervisor_vendor;
  std::string brand;
  double load;
};

std::vector<std::pair<std::string, std::string>> Topology(
    std::vector<std::pair<int, int>> package_core) {
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t cpu = 0; cpu < package_core.size(); ++cpu) {
    const std::string dir = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    files.push_back({dir + "physical_package_id", std::to_string(package_core[cpu].first)});
    files.push_back({dir + "core_id", std::to_string(package_core[cpu].second)});
  }
  return files;
}

template <typename T>
std::vector<T> Joined(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const ContextCase kContextCases[] = {
    // Bare metal, two sockets of two cores, a NUMA node each.
    {"TwoSocketNumaServer",
     Joined(Topology({{0, 0}, {0, 1}, {1, 0}, {1, 1}}),
            {{"sys/devices/system/cpu/online", "0-3"},
             {"sys/devices/system/node/online", "0-1"},
             {"sys/devices/system/node/node0/cpulist", "0-1"},
             {"sys/devices/system/node/node0/meminfo", "Node 0 MemTotal:       16777216 kB\n"
                                                       "Node 0 MemFree:         1000 kB"},
             {"sys/devices/system/node/node1/cpulist", "2-3"},
             {"sys/devices/system/node/node1/meminfo", "Node 1 MemTotal:       8388608 kB"},
             {"sys/kernel/mm/transparent_hugepage/defrag",
              "always defer defer+madvise [madvise] never"},
             {"sys/class/dmi/id/sys_vendor", "Dell Inc."},
             {"sys/class/dmi/id/product_name", "PowerEdge R750"},
             {"proc/loadavg", "0.42 0.30 0.20 1/512 4242"}}),
     {{0, 0, 0x1B, Chars("Genu"), Chars("ntel"), Chars("ineI")}, {1, 0, 0x000606A6, 0, 0, 0}},
     "GenuineIntel", 6, 0x6A, 6, 2, 2, 1,
     {{0, "0-1", 16LL << 30}, {1, "2-3", 8LL << 30}},
     "Dell Inc. PowerEdge R750", "madvise", 0, "", "", 0.42},
    // A KVM guest whose brand is masked: the signature still tells the part.
    {"KvmGuestWithAMaskedBrand",
     Joined(Topology({{0, 0}, {0, 0}}),
            {{"sys/devices/system/cpu/online", "0-1"},
             {"sys/class/dmi/id/sys_vendor", "QEMU"},
             {"sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)"},
             {"proc/loadavg", "3.10 1.00 0.50 3/120 99"}}),
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {1, 0, 0x00050654, 0, 1u << 31, 0},
      {0x40000000, 0, 0x40000001, Chars("KVMK"), Chars("VMKV"), Chars("M\0\0\0")},
      {0x80000000, 0, 0x80000004, 0, 0, 0},
      {0x80000002, 0, Chars("Inte"), Chars("l(R)"), Chars(" Xeo"), Chars("n(R)")},
      {0x80000003, 0, Chars(" Pro"), Chars("cess"), Chars("or\0\0"), 0}},
     "GenuineIntel", 6, 0x55, 4, 1, 1, 2, {}, "QEMU Standard PC (Q35 + ICH9, 2009)", "",
     1, "KVM", "Intel(R) Xeon(R) Processor", 3.10},
    // A machine that tells neither NUMA nor topology nor load: all unknown.
    {"NoNumaNorTopology",
     {{"sys/devices/system/cpu/online", "0-7"}},
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")}, {1, 0, 0x00A10F11, 0, 0, 0}},
     "AuthenticAMD", 0x19, 0x11, 1, 0, 0, 0, {}, "", "", 0, "", "", -1},
    // Xen names itself under /sys/hypervisor where CPUID is silent.
    {"XenThroughSysfs",
     {{"sys/hypervisor/type", "xen"}},
     {},
     "", -1, -1, -1, 0, 0, 0, {}, "", "", 1, "xen", "", -1},
};

void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

class Context : public ::testing::TestWithParam<ContextCase> {};

TEST_P(Context, EachFieldReadsRightOrStaysUnknown) {
  const ContextCase& c = GetParam();
  char root_template[] = "/tmp/memscale-context-XXXXXX";
  const std::string root = mkdtemp(root_template);
  for (const auto& file : c.files) {
    const std::string path = root + "/" + file.first;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteText(path, file.second);
  }
  const CpuidQuery query = [&c](uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    for (const Leaf& l : c.leaves) {
      if (l.leaf == leaf && l.subleaf == subleaf) {
        regs[0] = l.eax, regs[1] = l.ebx, regs[2] = l.ecx, regs[3] = l.edx;
      }
    }
  };
  Machine m;
  ReadSysfs(root + "/sys", &m);
  ReadProc(root + "/proc", &m);
  DecodeCpuidSignature(query, &m);
  if (!c.leaves.empty()) m.hypervisor = DecodeCpuidHypervisor(query);
  std::filesystem::remove_all(root);
  EXPECT_EQ(m.cpu_vendor, c.vendor);
  EXPECT_EQ(m.cpu_family, c.family);
  EXPECT_EQ(m.cpu_model_number, c.model);
  EXPECT_EQ(m.cpu_stepping, c.stepping);
  EXPECT_EQ(m.sockets, c.sockets);
  EXPECT_EQ(m.cores_per_socket, c.cores_per_socket);
  EXPECT_EQ(m.threads_per_core, c.threads_per_core);
  EXPECT_EQ(m.numa_nodes, c.numa);
  EXPECT_EQ(m.system_product, c.system_product);
  EXPECT_EQ(m.thp_defrag, c.thp_defrag);
  EXPECT_EQ(m.hypervisor, (Hypervisor{c.hypervisor_present, c.hypervisor_vendor}));
  EXPECT_EQ(DecodeCpuidBrand(query), c.brand);
  EXPECT_DOUBLE_EQ(m.load_average, c.load);
}

INSTANTIATE_TEST_SUITE_P(Machines, Context, ::testing::ValuesIn(kContextCases),
                         [](const ::testing::TestParamInfo<ContextCase>& info) {
                           return std::string(info.param.name);
                         });

// /proc/stat's first line: the total of the first eight counts, idle and
// iowait the time no one used, the eighth the stolen time.
TEST(ProcStat, TotalIdleAndStolenTime) {
  CpuTimes t;
  EXPECT_TRUE(ParseProcStat("cpu  100 5 50 800 20 3 2 20 7 0", &t));
  EXPECT_EQ(t.total, 1000);
  EXPECT_EQ(t.idle, 820);
  EXPECT_EQ(t.steal, 20);
  EXPECT_TRUE(ParseProcStat("cpu  100 0 50 850", &t));  // neither iowait nor steal told
  EXPECT_EQ(t.total, 1000);
  EXPECT_EQ(t.idle, 850);
  EXPECT_EQ(t.steal, 0);
  EXPECT_FALSE(ParseProcStat("cpu0 1 2 3 4 5 6 7 8", &t));
  EXPECT_FALSE(ParseProcStat("cpu  1 2", &t));
  EXPECT_FALSE(ParseProcStat("cpu  1 -2 3 4", &t));
}

// What other processes took over the runs: the CPU time used (neither idle
// nor stolen) less this process tree's own, as a share of all.
struct OtherWorkCase {
  const char* name;
  CpuTimes before, after;
  long long own;
  bool told;
  double share;
};

const OtherWorkCase kOtherWork[] = {
    // 2 CPUs for 10 s at 100 ticks: 2000 ticks; the runs used 900, the
    // machine 1400: others 500, a quarter.
    {"AHogBesideTheRuns", {0, 0, 0}, {2000, 600, 0}, 900, true, 0.25},
    {"OnlyTheRuns", {0, 0, 0}, {2000, 1100, 0}, 900, true, 0},
    // Rounding of the own ticks may make them a little more than was used.
    {"OwnAboveUsedIsNone", {0, 0, 0}, {2000, 1110, 0}, 900, true, 0},
    // Stolen time is the hypervisor's, not other processes'.
    {"StealIsNotOtherWork", {0, 0, 0}, {2000, 600, 500}, 900, true, 0},
    {"NoTimePassed", {100, 50, 0}, {100, 50, 0}, 0, false, 0},
    {"OwnNotTold", {0, 0, 0}, {2000, 600, 0}, -1, false, 0},
};

class OtherWork : public ::testing::TestWithParam<OtherWorkCase> {};

TEST_P(OtherWork, IsWhatNeitherTheRunsNorIdleTook) {
  const OtherWorkCase& c = GetParam();
  double share = -1;
  EXPECT_EQ(OtherWorkShare(c.before, c.after, c.own, &share), c.told);
  if (c.told) {
    EXPECT_DOUBLE_EQ(share, c.share);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, OtherWork, ::testing::ValuesIn(kOtherWork),
                         [](const ::testing::TestParamInfo<OtherWorkCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
