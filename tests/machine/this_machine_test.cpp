// This machine as the running system tells it, on every platform the
// report is built for (under Wine, the Windows reader against Wine's calls):
// what is told is plausible, and what is not told stays unknown.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine/read.h"
#include "output/output.h"
#include "report_notes.h"

namespace {

TEST(ThisMachine, TellsItsCpusAndNothingImplausible) {
  const Machine m = ReadThisMachine();
  EXPECT_GT(m.cpus, 0);
  for (const Cache& c : m.caches) {
    EXPECT_GE(c.level, 1);
    EXPECT_GT(c.bytes, 0);
    EXPECT_GE(c.shared_cpus, 0);
  }
  EXPECT_EQ(m.cache_source.empty(), m.caches.empty());
  EXPECT_FALSE(m.date.empty());
  // What every system tells, Wine's included: the host, the page size, the
  // CPUs this process may use, and on x86 the processor's signature.
  EXPECT_FALSE(m.host.empty());
  EXPECT_GT(m.page_bytes, 0);
  if (m.usable_cpus > 0) {
    EXPECT_FALSE(m.usable_cpu_list.empty());
  }
  if (ThisCpuid()) {
    EXPECT_FALSE(m.cpu_vendor.empty());
    EXPECT_GE(m.cpu_family, 0);
    EXPECT_GE(m.cpu_model_number, 0);
    EXPECT_GE(m.cpu_stepping, 0);
  }
  // What it does not tell stays unknown, never 0 or a guess.
  for (const NumaNode& n : m.numa_nodes) EXPECT_GE(n.node, 0);
  EXPECT_TRUE(m.load_average == -1 || m.load_average >= 0);
  EXPECT_EQ(m.steal_share, -1);  // known only over runs made here
  // Whatever was found, the notes are written without a crash, and say
  // where the cache is unknown.
  const std::vector<std::string> notes = NotesOf(m, Measured{}, Provenance(), {}, Detail::kFull);
  ASSERT_FALSE(notes.empty());
  if (m.caches.empty()) {
    bool said = false;
    for (const std::string& note : notes) said |= note.find("last-level cache unknown") == 0;
    EXPECT_TRUE(said);
  }
}

// CPUs as Linux lists them, from the ascending CPUs of an affinity set.
struct CpuListCase {
  const char* name;
  std::vector<int> cpus;
  const char* text;
};

const CpuListCase kCpuLists[] = {
    {"None", {}, ""},
    {"One", {1}, "1"},
    {"OneRange", {0, 1, 2, 3}, "0-3"},
    {"HolesAndARangeAtTheEnd", {0, 2, 5, 6, 7}, "0,2,5-7"},
    {"TwoRanges", {0, 1, 4, 5}, "0-1,4-5"},
    {"PastSixtyFour", {63, 64, 65, 200}, "63-65,200"},
};

class CpuList : public ::testing::TestWithParam<CpuListCase> {};

TEST_P(CpuList, AsLinuxListsThem) {
  EXPECT_EQ(CpuListText(GetParam().cpus), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Sets, CpuList, ::testing::ValuesIn(kCpuLists),
                         [](const ::testing::TestParamInfo<CpuListCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
