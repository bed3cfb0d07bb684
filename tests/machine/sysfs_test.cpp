// The machine as Linux tells it, from a sysfs tree made for each case.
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

// ---- the machine, from a sysfs tree made for each case ----

struct SysfsCache {
  const char* level;
  const char* type;
  const char* size;
  const char* shared;  // shared_cpu_list; null: no file
};

// One sysfs tree and what should be read from it: the fields down to `thp` are the text of the
// files to write, `cpus` and the `want` fields the expected result. A null leaves its file out,
// which is a different case from an empty file.
struct SysfsCase {
  const char* name;
  const char* online;  // null: no file
  std::vector<SysfsCache> caches;
  const char* governor;  // null: no file
  const char* thp;       // null: no file
  int cpus;
  std::vector<Cache> want;
  const char* want_governor;
  const char* want_thp;
};

// Worked through: "0-7,16-23" is 8 + 8 = 16 CPUs, and "0-3,16-19" is 4 + 4 = 8 sharing the cache.
// 98304K is 96 MiB. Of the huge page modes, the one in brackets is expected. A missing sharing
// list gives 0, not 1, and missing text files give empty strings.
const SysfsCase kSysfsCases[] = {
    {"EpycWithSharing", "0-1",
     {{"1", "Data", "32K", "0-1"}, {"1", "Instruction", "32K", "0-1"},
      {"2", "Unified", "1024K", "0-1"}, {"3", "Unified", "98304K", "0-1"}},
     "performance", "always [madvise] never", 2,
     {{1, "Data", 32 << 10, 2}, {1, "Instruction", 32 << 10, 2}, {2, "Unified", 1 << 20, 2},
      {3, "Unified", 96LL << 20, 2}},
     "performance", "madvise"},
    {"SharingListsWithGaps", "0-7,16-23", {{"3", "Unified", "32M", "0-3,16-19"}}, "powersave",
     nullptr, 16, {{3, "Unified", 32LL << 20, 8}}, "powersave", ""},
    {"NoSharingFile", "0", {{"2", "Unified", "2M", nullptr}}, nullptr, "[always] madvise never",
     1, {{2, "Unified", 2LL << 20, 0}}, "", "always"},
    {"NothingTold", nullptr, {}, nullptr, nullptr, 0, {}, "", ""},
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const SysfsCase& c, std::ostream* os) { *os << c.name; }


class Sysfs : public ::testing::TestWithParam<SysfsCase> {};


TEST_P(Sysfs, ReadsWhatLinuxTells) {
  const SysfsCase& c = GetParam();
  // mkdtemp writes the unique name over the X's, so this must be a writable array, not a pointer
  // to a literal.
  char root_template[] = "/tmp/memscale-sysfs-XXXXXX";
  const std::string root = mkdtemp(root_template);
  const std::string cpu = root + "/devices/system/cpu";
  // The directories are made for every case, so NothingTold meets empty directories, not missing
  // ones.
  std::filesystem::create_directories(cpu + "/cpu0/cache");
  std::filesystem::create_directories(cpu + "/cpu0/cpufreq");
  std::filesystem::create_directories(root + "/kernel/mm/transparent_hugepage");
  if (c.online) WriteText(cpu + "/online", c.online);
  if (c.governor) WriteText(cpu + "/cpu0/cpufreq/scaling_governor", c.governor);
  if (c.thp) WriteText(root + "/kernel/mm/transparent_hugepage/enabled", c.thp);
  for (size_t i = 0; i < c.caches.size(); ++i) {
    // Directories are numbered from index0 in the order of the case's list, the order `want` is
    // compared in.
    const std::string dir = cpu + "/cpu0/cache/index" + std::to_string(i);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    WriteText(dir + "/level", c.caches[i].level);
    WriteText(dir + "/type", c.caches[i].type);
    WriteText(dir + "/size", c.caches[i].size);
    if (c.caches[i].shared) WriteText(dir + "/shared_cpu_list", c.caches[i].shared);
  }
  Machine machine;
  ReadSysfs(root, &machine);
  EXPECT_EQ(machine.cpus, c.cpus);
  EXPECT_EQ(machine.caches, c.want);
  // A source is expected only when some cache was found.
  EXPECT_EQ(machine.cache_source, c.want.empty() ? "" : "sysfs");
  EXPECT_EQ(machine.governor, c.want_governor);
  EXPECT_EQ(machine.thp, c.want_thp);
  std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sysfs, ::testing::ValuesIn(kSysfsCases),
                         [](const ::testing::TestParamInfo<SysfsCase>& info) {
                           // Becomes part of the test's name, so it must be unique and hold only
                           // letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
