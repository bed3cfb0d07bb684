// Latency's measurement: the chase is one cycle through every line, for
// any size and seed; what /proc/self/smaps tells of 2 MiB pages granted;
// the plan's sizes, CPUs and levels; and one real short measurement.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "measure/latency.h"
#include "measure/measure.h"
#include "machine/machine.h"

namespace {

constexpr long long kKiB = 1LL << 10;
constexpr long long kMiB = 1LL << 20;

// ---- the chase: one cycle through every line ----

struct CycleCase {
  size_t lines;
  uint64_t seed;
};
class ChaseCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(ChaseCycle, VisitsEveryLineOnceAndReturns) {
  const CycleCase c = GetParam();
  std::vector<char> memory(c.lines * kChaseLineBytes + kChaseLineBytes);
  // Lines aligned as the chase's memory is.
  char* base = memory.data() + (kChaseLineBytes - reinterpret_cast<uintptr_t>(memory.data()) %
                                                      kChaseLineBytes) % kChaseLineBytes;
  LayChase(base, c.lines, c.seed);
  std::vector<bool> seen(c.lines, false);
  void* p = base;
  for (size_t step = 0; step < c.lines; ++step) {
    const size_t offset = static_cast<size_t>(static_cast<char*>(p) - base);
    ASSERT_EQ(offset % kChaseLineBytes, 0u) << "step " << step;
    const size_t line = offset / kChaseLineBytes;
    ASSERT_LT(line, c.lines) << "step " << step;
    ASSERT_FALSE(seen[line]) << "line " << line << " visited twice, at step " << step;
    seen[line] = true;
    p = Chase(p, 1);
  }
  EXPECT_EQ(p, static_cast<void*>(base)) << "the cycle does not close after every line";
}

TEST(ChaseCycleOrder, DiffersBySeedAndIsNoStride) {
  constexpr size_t kLines = 4096;
  std::vector<char> a(kLines * kChaseLineBytes + kChaseLineBytes),
      b(kLines * kChaseLineBytes + kChaseLineBytes);
  LayChase(a.data(), kLines, 1);
  LayChase(b.data(), kLines, 2);
  int same = 0, next_line = 0;
  for (size_t i = 0; i < kLines; ++i) {
    char* to_a;
    char* to_b;
    std::memcpy(&to_a, a.data() + i * kChaseLineBytes, sizeof to_a);
    std::memcpy(&to_b, b.data() + i * kChaseLineBytes, sizeof to_b);
    same += (to_a - a.data()) == (to_b - b.data());
    next_line += (to_a - a.data()) == static_cast<long>((i + 1) * kChaseLineBytes);
  }
  // A prefetcher follows a stride: almost no line may point at the next.
  EXPECT_LT(same, 64);
  EXPECT_LT(next_line, 64);
}

const CycleCase kCycleCases[] = {
    {1, 1},   {2, 1},      {3, 7},       {5, 20261215}, {64, 1},    {65, 2},
    {1000, 3}, {4096, 4},  {4097, 5},    {100003, 6},   {262144, 20261215},
};
INSTANTIATE_TEST_SUITE_P(SizesAndSeeds, ChaseCycle, ::testing::ValuesIn(kCycleCases),
                         [](const ::testing::TestParamInfo<CycleCase>& info) {
                           return std::to_string(info.param.lines) + "Lines" +
                                  std::to_string(info.index);
                         });

// ---- 2 MiB pages granted, as /proc/self/smaps tells ----

const char kSmaps[] =
    "55d0a0000000-55d0a0021000 rw-p 00000000 00:00 0                          [heap]\n"
    "Size:                132 kB\n"
    "AnonHugePages:         0 kB\n"
    "7f0000000000-7f0008000000 rw-p 00000000 00:00 0 \n"
    "Size:             131072 kB\n"
    "Rss:              131072 kB\n"
    "AnonHugePages:    131072 kB\n"
    "7f0008000000-7f0010000000 rw-p 00000000 00:00 0 \n"
    "Size:             131072 kB\n"
    "AnonHugePages:     65536 kB\n"
    "7f0010000000-7f0018000000 rw-p 00000000 00:00 0 \n"
    "Size:             131072 kB\n"
    "AnonHugePages:         0 kB\n"
    // An array of 7 MiB advised in whole pages: 8 MiB, all granted.
    "7f0020000000-7f0020800000 rw-p 00000000 00:00 0 \n"
    "Size:               8192 kB\n"
    "AnonHugePages:      8192 kB\n"
    // The same with its last page not granted.
    "7f0030000000-7f0030800000 rw-p 00000000 00:00 0 \n"
    "Size:               8192 kB\n"
    "AnonHugePages:      6144 kB\n"
    "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]\n"
    "Size:                132 kB\n";

struct SmapsCase {
  const char* name;
  uint64_t address;
  uint64_t bytes;
  long long huge_bytes;
};
const SmapsCase kSmapsCases[] = {
    {"AllGranted", 0x7f0000000000, 128 * kMiB, 128 * kMiB},
    {"AllGrantedFromInside", 0x7f0004000040, 32 * kMiB, 32 * kMiB},
    // A point that uses the start of a larger array: all of the mapping
    // granted is all of the range, none is none.
    {"AllGrantedInPart", 0x7f0000000000, 32 * kMiB, 32 * kMiB},
    {"NoneGrantedInPart", 0x7f0010000000, 32 * kMiB, 0},
    {"PartlyGranted", 0x7f0008000000, 128 * kMiB, 64 * kMiB},
    // Half the mapping granted: a quarter of it may hold all of that half
    // or none of it. Not told.
    {"PartlyGrantedInPartNotTold", 0x7f0008000000, 32 * kMiB, -1},
    // The advised mapping is rounded up past the array: never more than the
    // array itself, though the mapping tells more.
    {"NeverMoreThanTheRange", 0x7f0020000000, 7 * kMiB, 7 * kMiB},
    {"LastPageNotGranted", 0x7f0030000000, 7 * kMiB, 6 * kMiB},
    {"NoneGranted", 0x7f0010000000, 128 * kMiB, 0},
    // A mapping that does not tell the field: none.
    {"MappingWithoutTheField", 0x7ffd00000100, 64, 0},
    {"RunsPastItsMapping", 0x7f0000000000, 256 * kMiB, -1},
    {"InNoMapping", 0x100, 64, -1},
    {"JustPastAMapping", 0x7f0018000000, 64, -1},
};
class HugePages : public ::testing::TestWithParam<SmapsCase> {};
TEST_P(HugePages, ReadFromSmaps) {
  EXPECT_EQ(ParseHugeBytes(kSmaps, GetParam().address, GetParam().bytes), GetParam().huge_bytes);
}
INSTANTIATE_TEST_SUITE_P(Smaps, HugePages, ::testing::ValuesIn(kSmapsCases),
                         [](const ::testing::TestParamInfo<SmapsCase>& info) {
                           return std::string(info.param.name);
                         });
TEST(HugePagesText, EmptyOrGarbageTellsNothing) {
  EXPECT_EQ(ParseHugeBytes("", 0x1000, 64), -1);
  EXPECT_EQ(ParseHugeBytes("not smaps at all\n\n", 0x1000, 64), -1);
}

#ifndef _WIN32
// The size of the mapping of /proc/self/smaps that holds address; 0 where
// none does.
unsigned long long MappingBytes(const void* address) {
  FILE* f = fopen("/proc/self/smaps", "r");
  if (f == nullptr) return 0;
  const auto at = reinterpret_cast<unsigned long long>(address);
  unsigned long long low = 0, high = 0, found = 0;
  char line[512];
  while (found == 0 && fgets(line, sizeof line, f) != nullptr) {
    if (sscanf(line, "%llx-%llx ", &low, &high) == 2 && low <= at && at < high) found = high - low;
  }
  fclose(f);
  return found;
}

// Arrays advised for 2 MiB pages, made one after another as the pool's
// workers make them, of sizes that are no whole number of pages: each
// keeps a mapping of its own, no larger than its advice, and what is told
// of its pages is never more than the array.
TEST(HugePagesAdvised, EachArrayKeepsItsOwnMapping) {
  constexpr int kArrays = 6;
  ChaseMemory memory[kArrays];
  std::vector<MemoryRange> ranges;
  for (int k = 0; k < kArrays; ++k) {
    const size_t bytes = static_cast<size_t>(5 * kMiB + k * 300 * kKiB + 64);
    ASSERT_TRUE(AllocChaseMemory(bytes, &memory[k]));
    std::memset(memory[k].start, 1, bytes);
    ranges.push_back({memory[k].start, bytes});
  }
  const std::vector<long long> told = HugeBytesAt(ranges);
  for (int k = 0; k < kArrays; ++k) {
    const size_t advised = (ranges[k].bytes + 2 * kMiB - 1) / (2 * kMiB) * (2 * kMiB);
    const unsigned long long mapping = MappingBytes(memory[k].start);
    EXPECT_GE(mapping, ranges[k].bytes) << k;
    // Where the advice took, its mapping is the advised range alone.
    if (!memory[k].why.any()) {
      EXPECT_LE(mapping, advised) << k;
    }
    EXPECT_LE(told[k], static_cast<long long>(ranges[k].bytes)) << k;
  }
  for (ChaseMemory& m : memory) FreeChaseMemory(&m);
}
#endif  // Linux tells its mappings in /proc/self/smaps; Windows grants large pages whole

// Why memory advised for 2 MiB pages is not in them, from the same smaps
// text and the mode Linux tells: all or most granted is granted.
struct WhyCase {
  const char* name;
  uint64_t address;
  const char* thp;  // transparent_hugepage/enabled
  NoHugePages why;
};
const WhyCase kWhyCases[] = {
    {"AllGranted", 0x7f0000000000, "always [madvise] never", NoHugePages::kNone},
    {"HalfGrantedCounts", 0x7f0008000000, "always [madvise] never", NoHugePages::kNone},
    {"NoneGranted", 0x7f0010000000, "always [madvise] never", NoHugePages::kNoneGranted},
    {"NoneWhereThpIsNever", 0x7f0010000000, "always madvise [never]", NoHugePages::kThpNever},
};
TEST(HugePagesWhy, FromSmapsAndTheMode) {
  for (const WhyCase& c : kWhyCases) {
    EXPECT_EQ(
        HugePagesWhy(ParseHugeBytes(kSmaps, c.address, 128 * kMiB), 128 * kMiB, c.thp).reason,
        c.why)
        << c.name;
  }
  // Partly granted, below the share that counts: how much, kept.
  const PagesWhy partly = HugePagesWhy(32 * kMiB, 128 * kMiB, "[always] madvise never");
  EXPECT_EQ(partly.reason, NoHugePages::kPartlyGranted);
  EXPECT_EQ(partly.granted_bytes, 32 * kMiB);
  EXPECT_EQ(partly.bytes, 128 * kMiB);
}

// ---- the plan ----

std::vector<CpuPlace> Places(const std::vector<CpuPlace>& places) { return places; }

struct LatencyPlanCase {
  const char* name;
  std::vector<CpuPlace> places;
  long long knee_bytes, cache_bytes;
  long long past_bytes;          // the largest size is at least this, the one before below
  WorkingSetBasis basis;
  long long basis_bytes;         // what the largest is 4 x of
  int chase_cpu;
  std::vector<int> load_cpus;
};
const LatencyPlanCase kLatencyPlanCases[] = {
    {"KneeAboveTheCache", {{0, 0, 0, 0}, {1, 0, 1, 0}}, 24 * kMiB, 16 * kMiB, 96 * kMiB,
     WorkingSetBasis::kKneeAboveReported, 24 * kMiB, 0, {1}},
    {"ReportedAboveTheKnee", {{0, 0, 0, 0}, {1, 0, 1, 0}}, 8 * kMiB, 32 * kMiB, 128 * kMiB,
     WorkingSetBasis::kReportedAboveKnee, 32 * kMiB, 0, {1}},
    {"NothingKnown", {{0, 0, 0, 0}}, 0, 0, 256 * kMiB, WorkingSetBasis::kNothingTold,
     64 * kMiB, 0, {}},
    // Two cores with SMT: the chase's sibling (CPU 2) stays idle.
    {"SmtSiblingIdle", {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 0}, {3, 0, 1, 0}}, 0, 4 * kMiB,
     16 * kMiB, WorkingSetBasis::kReported, 4 * kMiB, 0, {1, 3}},
    // Two nodes: the load goes round-robin over them, as the sweep's spread.
    {"TwoNodes", {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 1, 0, 1}, {3, 1, 1, 1}}, 0, 4 * kMiB,
     16 * kMiB, WorkingSetBasis::kReported, 4 * kMiB, 0, {2, 1, 3}},
    {"NoPlaceTold", {}, 0, 4 * kMiB, 16 * kMiB, WorkingSetBasis::kReported, 4 * kMiB, -1, {}},
};
class LatencyPlanRule : public ::testing::TestWithParam<LatencyPlanCase> {};
TEST_P(LatencyPlanRule, SizesCpusAndLevels) {
  const LatencyPlanCase& c = GetParam();
  const LatencyPlan plan = PlanLatency(Places(c.places), c.knee_bytes, c.cache_bytes);
  ASSERT_GE(plan.sizes.size(), 2u);
  EXPECT_EQ(plan.sizes.front(), 16 * kKiB);
  EXPECT_GE(plan.sizes.back(), c.past_bytes);
  EXPECT_LT(plan.sizes[plan.sizes.size() - 2], c.past_bytes);
  for (size_t i = 1; i < plan.sizes.size(); ++i) {
    EXPECT_EQ(plan.sizes[i] % static_cast<long long>(kChaseLineBytes), 0);
    EXPECT_GT(plan.sizes[i], plan.sizes[i - 1]);
    EXPECT_LE(plan.sizes[i], plan.sizes[i - 1] * 1.42) << "more than a step of sqrt(2)";
  }
  EXPECT_EQ(plan.basis, c.basis);
  EXPECT_EQ(plan.basis_bytes, c.basis_bytes);
  EXPECT_EQ(plan.chase_cpu, c.chase_cpu);
  EXPECT_EQ(plan.load_cpus, c.load_cpus);
  EXPECT_EQ(plan.chains, (std::vector<int>{1, 2, 4, 8, 16, 32}));
  ASSERT_GE(plan.throttles.size(), 9u) << "none, at least 7 pauses, idle";
  EXPECT_EQ(plan.throttles.front(), 0);
  EXPECT_EQ(plan.throttles.back(), 1);
  for (size_t i = 1; i < plan.throttles.size(); ++i) {
    EXPECT_GT(plan.throttles[i], plan.throttles[i - 1]);
  }
}
INSTANTIATE_TEST_SUITE_P(Plans, LatencyPlanRule, ::testing::ValuesIn(kLatencyPlanCases),
                         [](const ::testing::TestParamInfo<LatencyPlanCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(LatencyBudget, NineSecondsOnTwoCpusThirtyOn192) {
  EXPECT_EQ(LatencyBudgetSeconds(1), 9);
  EXPECT_EQ(LatencyBudgetSeconds(2), 9);
  EXPECT_EQ(LatencyBudgetSeconds(192), 30);
  EXPECT_EQ(LatencyBudgetSeconds(1000), 30);
}

// ---- one real short measurement ----

// Whether this program's figures are the machine's. Under ThreadSanitizer
// every load of the chase goes through the sanitizer's own bookkeeping,
// which takes longer than memory does: its program checks the threads'
// races, and the figures only where they are the machine's.
#if defined(__SANITIZE_THREAD__)
constexpr bool kFiguresHold = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kFiguresHold = false;
#else
constexpr bool kFiguresHold = true;
#endif
#else
constexpr bool kFiguresHold = true;
#endif

TEST(LatencyMeasured, CacheFasterThanMemoryChainsOverlapLoadDoesNotSpeedUp) {
  const std::vector<int> usable = UsableCpus();
  LatencyPlan plan = PlanLatency(ThisMachineCpuPlaces(usable), 0, 16 * kMiB);
  plan.sizes = {32 * kKiB, 64 * kMiB};
  plan.chains = {1, 8};
  plan.throttles = {0, 1};
  plan.budget_seconds = 60;
  Latency latency;
  std::string error;
  ASSERT_TRUE(MeasureLatency(plan, [] { return false; }, &latency, &error)) << error;
  ASSERT_EQ(latency.at_rest.size(), 2u);
  EXPECT_TRUE(latency.left_out.empty());
  const double cache = latency.at_rest[0].latency.ns, memory = latency.at_rest[1].latency.ns;
  EXPECT_GT(cache, 0);
  if (kFiguresHold) {
    EXPECT_LT(cache, memory) << "32 KiB is no faster than 64 MiB";
  }
  ASSERT_EQ(latency.chains.size(), 2u);
  EXPECT_GT(latency.chains[0].ns, 0);
  if (kFiguresHold) {
    EXPECT_LT(latency.chains[1].ns / 8, latency.chains[0].ns)
        << "8 chains take no less time per load than 1";
  }
  EXPECT_GT(latency.one_thread_gbps, 0);
  EXPECT_EQ(latency.memory_bytes, 64 * kMiB);
  EXPECT_TRUE(latency.page_bytes == 0 || latency.page_bytes >= 4096);
  EXPECT_EQ(latency.page_bytes == (2 << 20), !latency.pages_why.any())
      << static_cast<int>(latency.pages_why.reason);
  if (plan.load_cpus.empty()) {
    EXPECT_EQ(latency.not_loaded, NotLoaded::kOneCpu);
    return;
  }
  ASSERT_EQ(latency.loaded.size(), 2u);
  const LoadedLatency& heaviest = latency.loaded[0];
  const LoadedLatency& idle = latency.loaded[1];
  EXPECT_EQ(idle.load_threads, 0);
  EXPECT_GT(heaviest.gbps, 0);
  if (!kFiguresHold) return;
  // Idle moves nothing, but for a block a descheduled thread ends late.
  EXPECT_LT(idle.gbps, 0.05 * heaviest.gbps);
  // Not below at rest beyond noise: the slowest repetition under load is
  // not below the fastest at rest, with a quarter more for a machine that
  // other tests share (a neighbour's traffic may slow the rounds at rest).
  EXPECT_GE(heaviest.latency.ns_high * 1.25, idle.latency.ns_low)
      << heaviest.latency.ns << " ns under load, " << idle.latency.ns << " ns at rest";
}

}  // namespace
