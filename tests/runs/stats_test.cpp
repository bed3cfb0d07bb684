// The figures per worker count, against hand-computed values.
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

namespace {

// ---- figures, against hand-computed values ----


TEST(Figures, TrialBytesComeFromTheBuildsConstants) {
  EXPECT_DOUBLE_EQ(TrialBytes(1), kOneWorkerBytes);
  EXPECT_DOUBLE_EQ(TrialBytes(MAX_THREADS), MAX_THREADS * kOneWorkerBytes);
}

struct FigureCase {
  const char* name;
  std::vector<std::vector<Millis>> runs;  // times per run, trial 1 first
  int n;
  int count;
  Millis best;
  double median;
  Millis max;
  double gbps_best;     // NAN: below the clock's resolution
  double gbps_median;
  double speedup;       // NAN: unknown
  double gbps_slowest;  // from the longest time, the band's lower edge
};

const FigureCase kFigureCases[] = {
    // 8388608000 bytes in 100 ms: 83.88608 GB/s.
    {"OneRunOneWorker", {{100}}, 1, 1, 100, 100, 100, 83.88608, 83.88608, 1, 83.88608},
    // Two workers: twice the bytes. Best 125 ms: 134.217728 GB/s; speedup 2 x 100 / 125;
    // slowest 150 ms: 111.8481066 GB/s.
    {"TwoWorkersBestOfThree", {{100, 125}, {110, 150}, {120, 140}}, 2, 3, 125, 140, 150,
     134.217728, 119.8372571428571, 1.6, 111.84810666666667},
    // An even count: the median is the mean of the middle two.
    {"EvenCountMedian", {{100}, {120}, {110}, {200}}, 1, 4, 100, 115, 200, 83.88608,
     72.94441739130435, 1, 41.94304},
    // Only runs that reached the trial count.
    {"ShorterRunsLeftOut", {{100, 200}, {90}}, 2, 1, 200, 200, 200, 83.88608, 83.88608, 0.9,
     83.88608},
    // A trial of 0 ms has no finite bandwidth, and the speedup is unknown.
    {"ZeroMillisecondTrial", {{0, 10}}, 1, 1, 0, 0, 0, NAN, NAN, NAN, NAN},
    {"ZeroMillisecondBaseline", {{0, 10}}, 2, 1, 10, 10, 10, 1677.7216, 1677.7216, NAN, 1677.7216},
    // The median of 0, 0 and 5 ms is below the resolution; the slowest run is not.
    {"MedianBelowResolution", {{0}, {0}, {5}}, 1, 3, 0, 0, 5, NAN, NAN, NAN, 1677.7216},
    // The median of 0 and 5 ms is 2.5 ms: resolved, though the best is not.
    {"HalfMillisecondMedian", {{0}, {5}}, 1, 2, 0, 2.5, 5, NAN, 3355.4432, NAN, 1677.7216},
    // Times of ten digits: the median of two is their mean, exact.
    {"TenDigitTimes", {{9999999999LL}, {9999999997LL}}, 1, 2, 9999999997LL, 9999999998.0,
     9999999999LL, 8.388608002516583e-07, 8.388608001677722e-07, 1, 8.388608000838861e-07},
};

void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class Figures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(Figures, MatchHandComputedValues) {
  const FigureCase& c = GetParam();
  std::vector<::Run> runs;
  for (const std::vector<Millis>& ms : c.runs) runs.push_back(Times(ms));
  const std::vector<Row> rows = Summarize(runs);
  ASSERT_GE(static_cast<int>(rows.size()), c.n);
  const Row& r = rows[c.n - 1];
  EXPECT_EQ(r.n, c.n);
  EXPECT_EQ(r.runs, c.count);
  EXPECT_EQ(r.best_ms, c.best);
  EXPECT_DOUBLE_EQ(r.median_ms, c.median);
  EXPECT_EQ(r.max_ms, c.max);
  EXPECT_EQ(r.best_resolved, !std::isnan(c.gbps_best));
  if (r.best_resolved) {
    EXPECT_NEAR(r.gbps_best, c.gbps_best, kTolerance);
    EXPECT_NEAR(r.gbps_per_worker, c.gbps_best / c.n, kTolerance);
  }
  EXPECT_EQ(r.median_resolved, !std::isnan(c.gbps_median));
  if (r.median_resolved) {
    EXPECT_NEAR(r.gbps_median, c.gbps_median, kTolerance);
  }
  EXPECT_EQ(r.worst_resolved, !std::isnan(c.gbps_slowest));
  if (r.worst_resolved) {
    EXPECT_NEAR(r.gbps_worst, c.gbps_slowest, kTolerance);
  }
  EXPECT_EQ(r.speedup_known, !std::isnan(c.speedup));
  if (r.speedup_known) {
    EXPECT_NEAR(r.speedup, c.speedup, kTolerance);
    EXPECT_NEAR(r.efficiency, c.speedup / c.n, kTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Figures, ::testing::ValuesIn(kFigureCases),
                         [](const ::testing::TestParamInfo<FigureCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
