// Every version of the pass kernel, and the one the benchmark ships, over
// one table of array layouts: after PASS_COUNT passes element i holds
// i + PASS_COUNT, and nothing outside the array has changed. The array ends
// exactly where its allocation ends, so AddressSanitizer catches any read
// or write past the last element.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "core/kernel_select.h"
#include "core/kernel_variants.h"
#include "core/memscale.h"

namespace {

// The widest vector is 64 bytes: allocations start on that boundary, and the
// table's offsets move the array's start off it.
constexpr size_t kVectorBytes = 64;
// A value no element can hold after the passes, marking untouched memory.
constexpr int32_t kGuard = -7777;

struct Layout {
  size_t count;   // elements in the array
  size_t offset;  // elements between the 64-byte boundary and the array's start
};

const Layout kLayouts[] = {
    {0, 0},    {1, 0},     {1, 1},     {3, 5},      {15, 0},     {16, 0},   {17, 1},
    {31, 2},   {32, 0},    {63, 3},    {64, 0},     {65, 15},    {127, 8},  {128, 4},
    {257, 7},  {1000, 2},  {4099, 13}, {65536, 0},  {65537, 11},
};

struct Version {
  const char* name;
  void (*pass)(int32_t*, size_t);
  const char* cpu_feature;  // what the processor must have, or null
};

const Version kVersions[] = {
    {"Shipped", AddOnePass, nullptr},
    {"Portable", AddOnePassPortable, nullptr},
#if MEMSCALE_X86
    {"Sse2", AddOnePassSse2, "sse2"},
    {"Avx2", AddOnePassAvx2, "avx2"},
    {"Avx512", AddOnePassAvx512, "avx512f"},
#endif
};

bool CpuHas(const char* feature) {
#if MEMSCALE_X86
  __builtin_cpu_init();
  if (std::string(feature) == "sse2") return __builtin_cpu_supports("sse2");
  if (std::string(feature) == "avx2") return __builtin_cpu_supports("avx2");
  if (std::string(feature) == "avx512f") return __builtin_cpu_supports("avx512f");
#endif
  (void)feature;
  return false;
}

void PrintTo(const Version& v, std::ostream* os) { *os << v.name; }

class Kernel : public ::testing::TestWithParam<Version> {};

TEST_P(Kernel, EveryPassIncrementsEveryElementOfAnyLayout) {
  const Version& v = GetParam();
  if (v.cpu_feature != nullptr && !CpuHas(v.cpu_feature)) {
    GTEST_SKIP() << "this processor has no " << v.cpu_feature;
  }
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE("count " + std::to_string(layout.count) + ", offset " +
                 std::to_string(layout.offset));
    const size_t total = layout.offset + layout.count;
    int32_t* block = static_cast<int32_t*>(
        ::operator new(std::max<size_t>(total * sizeof(int32_t), 1), std::align_val_t(kVectorBytes)));
    for (size_t i = 0; i < layout.offset; ++i) block[i] = kGuard;
    int32_t* array = block + layout.offset;
    for (size_t i = 0; i < layout.count; ++i) array[i] = static_cast<int32_t>(i);

    for (int pass = 0; pass < PASS_COUNT; ++pass) {
      v.pass(array, layout.count);
      EscapeAndClobber(array);
    }

    for (size_t i = 0; i < layout.offset; ++i) ASSERT_EQ(block[i], kGuard) << "before the array";
    for (size_t i = 0; i < layout.count; ++i) {
      ASSERT_EQ(array[i], static_cast<int32_t>(i) + PASS_COUNT) << "element " << i;
    }
    ::operator delete(block, std::align_val_t(kVectorBytes));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Kernel, ::testing::ValuesIn(kVersions),
                         [](const ::testing::TestParamInfo<Version>& info) {
                           return std::string(info.param.name);
                         });

// ---- which version is bound: a pure choice over measured rates ----

struct ChoiceCase {
  const char* name;
  double rates[PASS_VERSIONS];      // bytes per second; 0: not measured
  bool available[PASS_VERSIONS];
  int default_version;
  double tie_share;
  int chosen;
};

// Rates in GB/s as the Intel guest measured them: AVX2 54, SSE2 52, AVX-512 48.
constexpr double G = 1e9;

const ChoiceCase kChoices[] = {
    {"FastestWins", {0, 52 * G, 54 * G, 48 * G}, {false, true, true, true},
     PASS_AVX512, 0.03, PASS_AVX2},
    {"DefaultFastestStays", {0, 50 * G, 51 * G, 60 * G}, {false, true, true, true},
     PASS_AVX512, 0.03, PASS_AVX512},
    // Within 3 %: the default stays, so that the choice does not flip.
    {"NearTieKeepsTheDefault", {0, 50 * G, 51.5 * G, 50.2 * G}, {false, true, true, true},
     PASS_AVX512, 0.03, PASS_AVX512},
    {"JustBeyondTheTie", {0, 50 * G, 51.6 * G, 50 * G}, {false, true, true, true},
     PASS_AVX512, 0.03, PASS_AVX2},
    // A version the processor lacks is never chosen, whatever its figure.
    {"UnavailableNeverChosen", {0, 50 * G, 99 * G, 0}, {false, true, false, false},
     PASS_SSE2, 0.03, PASS_SSE2},
    {"UnavailableDefaultNotKept", {0, 50 * G, 40 * G, 60 * G}, {false, true, true, false},
     PASS_AVX512, 0.03, PASS_SSE2},
    // Nothing measured (no memory for the array): the default.
    {"NothingMeasured", {0, 0, 0, 0}, {false, true, true, true}, PASS_AVX512, 0.03, PASS_AVX512},
    // Rounds that spread by 8 %: a 5 % lead is noise, and the default stays.
    {"LeadWithinTheRoundsSpread", {0, 50 * G, 52.5 * G, 50 * G}, {false, true, true, true},
     PASS_AVX512, 0.08, PASS_AVX512},
    {"LeadBeyondTheRoundsSpread", {0, 50 * G, 56 * G, 50 * G}, {false, true, true, true},
     PASS_AVX512, 0.08, PASS_AVX2},
    {"OnlyThePortableLoop", {0, 0, 0, 0}, {true, false, false, false},
     PASS_PORTABLE, 0.03, PASS_PORTABLE},
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, IsTheFastestAvailableKeepingTheDefaultInATie) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(ChoosePassVersion(c.rates, c.available, c.default_version, c.tie_share), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, Choice, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) {
                           return std::string(info.param.name);
                         });

// The measurement on this machine: every version it has is measured and
// none it lacks; the bound one is available; and the passes stay exact.
TEST(Selection, MeasuresWhatThisProcessorHasAndBindsOneOfThem) {
  double rates[PASS_VERSIONS];
  const int chosen = SelectPassVersion(rates);
  ASSERT_GE(chosen, 0);
  EXPECT_TRUE(PassVersionAvailable(chosen));
  EXPECT_EQ(BoundPassVersion(), chosen);
  int available = 0;
  for (int v = 0; v < PASS_VERSIONS; ++v) available += PassVersionAvailable(v);
  // With one version there is nothing to measure.
  for (int v = 0; v < PASS_VERSIONS; ++v) {
    SCOPED_TRACE(PassVersionName(v));
    if (available > 1 && PassVersionAvailable(v)) {
      EXPECT_GT(rates[v], 0);
    } else {
      EXPECT_EQ(rates[v], 0);
    }
  }
  int32_t small[37];
  for (int i = 0; i < 37; ++i) small[i] = i;
  AddOnePass(small, 37);
  for (int i = 0; i < 37; ++i) ASSERT_EQ(small[i], i + 1);
  BindPassVersion(DefaultPassVersion());
}

}  // namespace
