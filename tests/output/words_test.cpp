// Each busy finding in words: a finding made by hand in, its sentence out.
// What the rules find is judge/'s tests; that a report says it in its place
// is the golden files'.
#include <gtest/gtest.h>

#include <string>

#include "judge/findings.h"
#include "output/output.h"

namespace {

Busy Shared(BusyKind kind, BusyDuring during, double share, double threshold) {
  Busy b;
  b.kind = kind;
  b.during = during;
  b.share = share;
  b.threshold = threshold;
  return b;
}

Busy Spread(int n, double spread, double median) {
  Busy b;
  b.kind = BusyKind::kSpread;
  b.n = n;
  b.spread = spread;
  b.median_spread = median;
  return b;
}

Busy Remeasured(int threads, std::vector<long long> sizes) {
  Busy b;
  b.kind = BusyKind::kRemeasured;
  b.during = BusyDuring::kCaches;
  b.threads = threads;
  b.sizes = sizes;
  return b;
}

Busy Rose(int more, bool remeasured) {
  Busy b;
  b.kind = BusyKind::kRose;
  b.during = BusyDuring::kCaches;
  b.threads = 1;
  b.low_gbps = 22;
  b.low_bytes = 128LL << 20;
  b.high_gbps = 33;
  b.high_bytes = 181LL << 20;
  b.more_rises = more;
  b.remeasured = remeasured;
  b.band = 0.15;
  return b;
}

struct WordsCase {
  const char* name;
  Busy busy;
  const char* subject;
  const char* want;
};

const char kRise[] =
    "busy while measuring: at 1 thread the bandwidth rose from 22.0 GB/s at 128 MiB to 33.0 "
    "GB/s at 181 MiB";
const char kRiseMeaning[] =
    ", more than two points within 15 % of one level differ: something slowed the smaller "
    "working set";

const WordsCase kWordsCases[] = {
    {"OtherWork", Shared(BusyKind::kOtherProcesses, BusyDuring::kRuns, 0.23, 0.10), "",
     "busy: other processes took 23.0 % of the CPU time while the runs went on: other work ran "
     "beside them"},
    // As many decimals as it takes not to read as the threshold itself.
    {"OtherWorkJustAbove", Shared(BusyKind::kOtherProcesses, BusyDuring::kRuns, 0.10004, 0.10), "",
     "busy: other processes took 10.004 % of the CPU time while the runs went on: other work "
     "ran beside them"},
    {"StealJustAbove", Shared(BusyKind::kHypervisor, BusyDuring::kRuns, 0.0201, 0.02), "",
     "busy: the hypervisor took 2.01 % of the CPU time while the runs went on (steal time): "
     "other guests shared the CPUs"},
    {"NamedInput", Shared(BusyKind::kHypervisor, BusyDuring::kRuns, 0.034, 0.02), "a.txt",
     "busy: a.txt: the hypervisor took 3.4 % of the CPU time while the runs went on (steal "
     "time): other guests shared the CPUs"},
    {"WhileTheCaches", Shared(BusyKind::kOtherProcesses, BusyDuring::kCaches, 0.2, 0.10), "",
     "busy while measuring: other processes took 20.0 % of the CPU time while the caches were "
     "measured: other work ran beside them"},
    {"WhileTheSweep", Shared(BusyKind::kHypervisor, BusyDuring::kSweep, 0.05, 0.02), "",
     "busy while measuring: the hypervisor took 5.0 % of the CPU time while bandwidth by threads "
     "was measured (steal time): other guests shared the CPUs"},
    {"WhileLatency", Shared(BusyKind::kOtherProcesses, BusyDuring::kLatency, 0.5, 0.10), "",
     "busy while measuring: other processes took 50.0 % of the CPU time while latency was "
     "measured: other work ran beside them"},
    {"Spread", Spread(4, 1.6, 1.0), "",
     "busy: N = 4: its slowest run took 1.60 x its fastest, far beyond the other trials "
     "(1.00 x at the median): something else ran during some runs"},
    {"MeasuredAgain", Remeasured(1, {128LL << 20}), "",
     "busy while measuring: at 1 thread 1 point (128 MiB) ran slower than a larger working set, "
     "so something slowed it: measured again, the faster kept"},
    {"MeasuredAgainTwo", Remeasured(2, {64LL << 20, 128LL << 20}), "",
     "busy while measuring: at 2 threads 2 points (64 MiB, 128 MiB) ran slower than a larger "
     "working set, so something slowed them: measured again, the faster kept"},
};

class BusyWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(BusyWordsTest, SayTheFindingWithItsFigures) {
  const WordsCase& c = GetParam();
  EXPECT_EQ(BusyWords(c.busy, c.subject), c.want);
}

INSTANTIATE_TEST_SUITE_P(Findings, BusyWordsTest, ::testing::ValuesIn(kWordsCases),
                         [](const ::testing::TestParamInfo<WordsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(BusyWords, ARiseSaysHowManyMoreAndWhetherMeasuredAgain) {
  EXPECT_EQ(BusyWords(Rose(0, false)), std::string(kRise) + kRiseMeaning);
  EXPECT_EQ(BusyWords(Rose(0, true)), std::string(kRise) + ", measured again too" + kRiseMeaning);
  EXPECT_EQ(BusyWords(Rose(1, false)), std::string(kRise) + " (and 1 more such rise)" + kRiseMeaning);
  EXPECT_EQ(BusyWords(Rose(2, false)), std::string(kRise) + " (and 2 more such rises)" + kRiseMeaning);
}

}  // namespace
