// What a processor tells through CPUID, from register tables: its caches,
// and whether a hypervisor runs it.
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

// ---- the caches a processor tells through CPUID, from register tables ----


struct CpuidCase {
  const char* name;
  std::vector<Leaf> leaves;  // every other query gives zeros
  const char* source;
  std::vector<Cache> want;
};

// Sizes by hand: ways x partitions x line x sets.
const CpuidCase kCpuidCases[] = {
    {"IntelLeaf4",
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {0x80000000, 0, 0x80000008, 0, 0, 0},
      // L1d: 8 ways x 64 B x 64 sets = 32 KiB, 2 threads.
      {4, 0, 0x00004021, 0x01C0003F, 63, 0},
      // L1i: the same size.
      {4, 1, 0x00004022, 0x01C0003F, 63, 0},
      // L2: 4 ways x 64 B x 1024 sets = 256 KiB, 2 threads.
      {4, 2, 0x00004043, 0x00C0003F, 1023, 0},
      // L3: 16 ways x 64 B x 8192 sets = 8 MiB, 16 threads.
      {4, 3, 0x0003C063, 0x03C0003F, 8191, 0}},
     "CPUID leaf 4",
     {{1, "Data", 32 << 10, 2}, {1, "Instruction", 32 << 10, 2}, {2, "Unified", 256 << 10, 2},
      {3, "Unified", 8 << 20, 16}}},
    // Two partitions: 16 ways x 2 partitions x 64 B x 8192 sets = 16 MiB.
    {"IntelLeaf4TwoPartitions",
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {0x80000000, 0, 0x80000008, 0, 0, 0},
      {4, 0, 0x0003C063, 0x03C0103F, 8191, 0}},
     "CPUID leaf 4",
     {{3, "Unified", 16 << 20, 16}}},
    {"AmdLeaf8000001D",
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {0x80000000, 0, 0x80000021, 0, 0, 0},
      {0x80000001, 0, 0, 0, 1u << 22, 0},
      {0x8000001D, 0, 0x00004021, 0x01C0003F, 63, 0},
      // L2: 8 ways x 64 B x 1024 sets = 512 KiB.
      {0x8000001D, 1, 0x00004043, 0x01C0003F, 1023, 0},
      // L3: 16 ways x 64 B x 32768 sets = 32 MiB, 16 threads.
      {0x8000001D, 2, 0x0003C063, 0x03C0003F, 32767, 0},
      // The legacy leaf is there too, and must not be used.
      {0x80000006, 0, 0, 0, 0x02006140, 0x02009140}},
     "CPUID leaf 0x8000001D",
     {{1, "Data", 32 << 10, 2}, {2, "Unified", 512 << 10, 2}, {3, "Unified", 32 << 20, 16}}},
    // The development machine's guest: no topology extensions, so sizes only.
    {"AmdWithoutLeaf8000001D",
     {{0, 0, 0x0D, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {0x80000000, 0, 0x80000021, 0, 0, 0},
      {0x80000001, 0, 0, 0, 0x440001F1, 0},
      // L1d: ECX[31:24] = 0x30 KiB.
      {0x80000005, 0, 0xFF60FF40, 0xFF60FF40, 0x300C0140, 0x20080140},
      // L2: ECX[31:16] = 0x400 KiB; L3: EDX[31:18] = 1016 x 512 KiB.
      {0x80000006, 0, 0x40802040, 0x60804040, 0x04006140, 0x0FE09140}},
     "CPUID leaf 0x80000006",
     {{1, "Data", 48 << 10, 0}, {2, "Unified", 1 << 20, 0}, {3, "Unified", 1016LL * 512 << 10, 0}}},
    // A part (or a hypervisor) that describes no cache at all.
    {"NothingTold",
     {{0, 0, 0x01, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {0x80000000, 0, 0x80000000, 0, 0, 0}},
     "", {}},
    // Cache types 4 to 31 are reserved: skipped, the list goes on.
    {"ReservedTypeIsSkipped",
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {4, 0, 0x00004021, 0x01C0003F, 63, 0},
      {4, 1, 0x00004025, 0x01C0003F, 63, 0},
      {4, 2, 0x00004043, 0x00C0003F, 1023, 0}},
     "CPUID leaf 4", {{1, "Data", 32 << 10, 2}, {2, "Unified", 256 << 10, 2}}},
    // A hypervisor whose list never ends: at most 16 caches are taken.
    {"ListThatNeverEnds",
     [] {
       std::vector<Leaf> leaves = {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")}};
       for (uint32_t sub = 0; sub < 40; ++sub) leaves.push_back({4, sub, 0x00000021, 0, 0, 0});
       return leaves;
     }(),
     "CPUID leaf 4", std::vector<Cache>(16, Cache{1, "Data", 1, 1})},
    // Leaf 4 lies beyond an old Intel part's highest basic leaf: not read.
    {"IntelBelowLeaf4",
     {{0, 0, 0x03, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {4, 0, 0x00004021, 0x01C0003F, 63, 0},
      {0x80000000, 0, 0x80000006, 0, 0, 0},
      {0x80000006, 0, 0, 0, 0x01006040, 0}},
     "CPUID leaf 0x80000006", {{2, "Unified", 256 << 10, 0}}},
    // AMD: leaf 4 is Intel's, never read there.
    {"AmdNeverReadsLeaf4",
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {4, 0, 0x00004021, 0x01C0003F, 63, 0}},
     "", {}},
    // Topology extensions claimed, leaf 0x8000001D empty: the sizes of the
    // legacy leaf (L3: EDX[31:18] = 128 x 512 KiB).
    {"AmdEmptyLeaf8000001DFallsBack",
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {0x80000000, 0, 0x80000021, 0, 0, 0},
      {0x80000001, 0, 0, 0, 1u << 22, 0},
      {0x80000006, 0, 0, 0, 0x02006140, 0x02009140}},
     "CPUID leaf 0x80000006", {{2, "Unified", 512 << 10, 0}, {3, "Unified", 64 << 20, 0}}},
    // A highest extended leaf below 0x80000000 means none.
    {"NoExtendedLeaves",
     {{0, 0, 0x10, Chars("Auth"), Chars("cAMD"), Chars("enti")},
      {0x80000000, 0, 0x00000016, 0, 0, 0},
      {0x80000006, 0, 0, 0, 0x02006140, 0x02009140}},
     "", {}},
    {"IntelWithEmptyLeaf4FallsBackToItsL2",
     {{0, 0, 0x16, Chars("Genu"), Chars("ntel"), Chars("ineI")},
      {0x80000000, 0, 0x80000008, 0, 0, 0},
      {0x80000006, 0, 0, 0, 0x01006040, 0}},
     "CPUID leaf 0x80000006", {{2, "Unified", 256 << 10, 0}}},
};

void PrintTo(const CpuidCase& c, std::ostream* os) { *os << c.name; }

class Cpuid : public ::testing::TestWithParam<CpuidCase> {};

TEST_P(Cpuid, DecodesTheCachesTheProcessorTells) {
  const CpuidCase& c = GetParam();
  const CpuidQuery query = [&c](uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    for (const Leaf& l : c.leaves) {
      if (l.leaf == leaf && l.subleaf == subleaf) {
        regs[0] = l.eax, regs[1] = l.ebx, regs[2] = l.ecx, regs[3] = l.edx;
      }
    }
  };
  std::string source = "stale";
  EXPECT_EQ(DecodeCpuidCaches(query, &source), c.want);
  EXPECT_EQ(source, c.source);
}

INSTANTIATE_TEST_SUITE_P(Parts, Cpuid, ::testing::ValuesIn(kCpuidCases),
                         [](const ::testing::TestParamInfo<CpuidCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Cpuid, BrandStringIsTrimmed) {
  const char brand[49] = "  AMD EPYC 9B45 128-Core Processor              ";
  const CpuidQuery query = [&brand](uint32_t leaf, uint32_t, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0x80000000) regs[0] = 0x80000008;
    if (leaf >= 0x80000002 && leaf <= 0x80000004) memcpy(regs, brand + 16 * (leaf - 0x80000002), 16);
  };
  EXPECT_EQ(DecodeCpuidBrand(query), "AMD EPYC 9B45 128-Core Processor");
}

// ---- whether a hypervisor runs the processor, from CPUID registers ----

struct HypervisorCase {
  const char* name;
  uint32_t max_leaf;       // leaf 0 EAX
  uint32_t leaf1_ecx;
  const char* signature;   // leaf 0x40000000 EBX ECX EDX, 12 bytes
  Hypervisor want;
};

const HypervisorCase kHypervisorCases[] = {
    {"Kvm", 0x16, 1u << 31, "KVMKVMKVM\0\0\0", {1, "KVM"}},
    {"HyperV", 0x16, 1u << 31, "Microsoft Hv", {1, "Hyper-V"}},
    {"UnknownSignatureShownAsIs", 0x16, 1u << 31, "NewVisor2026", {1, "NewVisor2026"}},
    {"BitSetNoSignature", 0x16, 1u << 31, "\0\0\0\0\0\0\0\0\0\0\0\0", {1, ""}},
    {"BareMetal", 0x16, 0, "KVMKVMKVM\0\0\0", {0, ""}},
    {"NoLeafOne", 0, 1u << 31, "KVMKVMKVM\0\0\0", {-1, ""}},
};

void PrintTo(const HypervisorCase& c, std::ostream* os) { *os << c.name; }

class Hypervisors : public ::testing::TestWithParam<HypervisorCase> {};

TEST_P(Hypervisors, AreNamedAsCpuidTellsThem) {
  const HypervisorCase& c = GetParam();
  const CpuidQuery query = [&c](uint32_t leaf, uint32_t, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0) regs[0] = c.max_leaf;
    if (leaf == 1) regs[2] = c.leaf1_ecx;
    if (leaf == 0x40000000) {
      memcpy(&regs[1], c.signature, 4);
      memcpy(&regs[2], c.signature + 4, 4);
      memcpy(&regs[3], c.signature + 8, 4);
    }
  };
  EXPECT_EQ(DecodeCpuidHypervisor(query), c.want);
}

INSTANTIATE_TEST_SUITE_P(Signatures, Hypervisors, ::testing::ValuesIn(kHypervisorCases),
                         [](const ::testing::TestParamInfo<HypervisorCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
