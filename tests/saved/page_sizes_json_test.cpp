// The page sizes in saved results: every round written and read back,
// the effect judged again the same, and a document that holds none
// keeping its bytes; left out, said, where a field has the wrong type or
// lies out of its range, and mended where that needs no guess.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "saved/saved.h"

namespace {

constexpr long long kGiB = 1LL << 30;

Measured Swept() {
  Measured m;
  Scaling& s = m.scaling;
  s.placements = {"spread"};
  s.counts = {1, 2};
  s.rounds = 1;
  s.rounds_asked = 5;
  s.points = {{1, "spread", 0, 24.5, {0}, {0, 0}, false, 0},
              {2, "spread", 0, 47.5, {0, 1}, {0, 0, 1, 1}, false, 0}};
  PageSizes& p = m.page_sizes;
  p.system_page_bytes = 4096;
  p.seconds = 1.5;
  for (int round = 0; round < kPageSizeRounds; ++round) {
    for (int threads : {1, 2}) {
      p.points.push_back({4096, threads, round, 24.0 * threads + round * 0.1, threads * kGiB, 0});
      p.points.push_back({kHugePageBytes, threads, round, 28.0 * threads - round * 0.1,
                          threads * kGiB, threads * kGiB});
    }
  }
  return m;
}

std::string SweepDocument(const Measured& measured) {
  ScalingReport report = JudgeScaling(measured.scaling);
  report.page_sizes = JudgePageSizes(measured.page_sizes, "madvise");
  std::ostringstream out;
  WriteScalingJson(out, Machine(), measured, JudgeCurve(Machine(), measured.hierarchy), report,
                   JudgeLatency(measured.latency, measured.scaling), {}, "measured here");
  return out.str();
}

bool Read(const std::string& json, Measured* measured, std::string* why,
          std::vector<std::string>* warnings = nullptr) {
  std::vector<Run> runs;
  Machine machine;
  return ReadSavedResults(json, &runs, &machine, measured, why, warnings);
}

TEST(SavedPageSizes, RoundTripKeepsEveryRound) {
  const Measured want = Swept();
  Measured got;
  std::string why;
  const std::string document = SweepDocument(want);
  ASSERT_TRUE(Read(document, &got, &why)) << why;
  ASSERT_EQ(got.page_sizes.points.size(), want.page_sizes.points.size());
  for (size_t i = 0; i < want.page_sizes.points.size(); ++i) {
    const PageSizePoint& a = want.page_sizes.points[i];
    const PageSizePoint& b = got.page_sizes.points[i];
    EXPECT_EQ(b.page_bytes, a.page_bytes);
    EXPECT_EQ(b.threads, a.threads);
    EXPECT_EQ(b.round, a.round);
    EXPECT_NEAR(b.gbps, a.gbps, 1e-9);
    EXPECT_EQ(b.bytes, a.bytes);
    EXPECT_EQ(b.granted_bytes, a.granted_bytes);
  }
  EXPECT_EQ(got.page_sizes.seconds, 1.5);
  EXPECT_EQ(JudgePageSizes(got.page_sizes, "madvise").verdict, PageSizeVerdict::kFaster);
  // Written again, byte for byte.
  EXPECT_EQ(SweepDocument(got), document);
  // A sweep without them writes no field for them.
  Measured none = want;
  none.page_sizes = PageSizes();
  EXPECT_EQ(SweepDocument(none).find("page_sizes"), std::string::npos);
}

// What ended the rounds made to decide is saved and read back; a sweep
// that made none writes no field for it, as sweeps saved before.
TEST(SavedSweep, KeepsWhatEndedTheRoundsMadeToDecide) {
  Measured want = Swept();
  want.scaling.rounds_to_decide = 4;
  want.scaling.ended = RoundsEnded::kBudget;
  Measured got;
  std::string why;
  const std::string document = SweepDocument(want);
  ASSERT_TRUE(Read(document, &got, &why)) << why;
  EXPECT_EQ(got.scaling.ended, RoundsEnded::kBudget);
  EXPECT_EQ(got.scaling.rounds_to_decide, 4);
  EXPECT_EQ(SweepDocument(got), document);
  EXPECT_EQ(SweepDocument(Swept()).find("rounds_to_decide"), std::string::npos);
}

std::string Spoiled(const std::string& from, const std::string& to) {
  std::string json = SweepDocument(Swept());
  const size_t at = json.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) json.replace(at, from.size(), to);
  return json;
}

// A field that is wrong leaves the page sizes out, said, and the sweep
// they were measured beside is read all the same.
struct LeftOutCase {
  const char* name;
  const char* from;
  const char* to;
  const char* why;
};
const LeftOutCase kLeftOut[] = {
    {"PageOfAnotherSize", "\"page_bytes\": 2097152", "\"page_bytes\": 65536",
     "page_sizes.points[1].page_bytes: neither the system's page nor 2 MiB"},
    {"BandwidthAsText", "\"gbps\": 24.0", "\"gbps\": \"fast\"",
     "page_sizes.points[0].gbps: not a number"},
    {"NoThreads", "\"threads\": 1,\n        \"round\"", "\"threads\": 0,\n        \"round\"",
     "page_sizes.points[0].threads: 0 is out of range"},
    {"NoPoints", "\"points\": [\n      {\n        \"page_bytes\"", "\"points\": [], \"x\": [{\"page_bytes\"",
     "page_sizes.points: not a list of 1 to"},
    {"SystemPageOfNothing", "\"system_page_bytes\": 4096", "\"system_page_bytes\": 0",
     "page_sizes.system_page_bytes: 0 is out of range"},
};

TEST(SavedPageSizes, LeftOutWhereAFieldIsWrong) {
  for (const LeftOutCase& c : kLeftOut) {
    Measured measured;
    std::string why;
    std::vector<std::string> warnings;
    ASSERT_TRUE(Read(Spoiled(c.from, c.to), &measured, &why, &warnings)) << c.name << ": " << why;
    EXPECT_FALSE(measured.page_sizes.measured()) << c.name;
    EXPECT_TRUE(measured.scaling.measured()) << c.name;
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_EQ(warnings[0].rfind("the page sizes left out: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(c.why), std::string::npos) << c.name << ": " << warnings[0];
  }
}

// Granted bytes above the point's, as versions before wrote them where
// one mapping held more than the point: read as all of the point's, said.
TEST(SavedPageSizes, GrantedAboveThePointIsMendedAndSaid) {
  Measured measured;
  std::string why;
  std::vector<std::string> warnings;
  ASSERT_TRUE(Read(Spoiled("\"granted_bytes\": 1073741824", "\"granted_bytes\": 4294967296"),
                   &measured, &why, &warnings))
      << why;
  ASSERT_TRUE(measured.page_sizes.measured());
  EXPECT_EQ(measured.page_sizes.points[1].granted_bytes, measured.page_sizes.points[1].bytes);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "page_sizes.points[1].granted_bytes: 4294967296 is more than the point's 1073741824 "
            "bytes: read as 1073741824");
  // Still refused where it is no count at all.
  warnings.clear();
  ASSERT_TRUE(Read(Spoiled("\"granted_bytes\": 1073741824", "\"granted_bytes\": -5"), &measured,
                   &why, &warnings));
  EXPECT_FALSE(measured.page_sizes.measured());
}

}  // namespace
