// Comparing sets of runs: the Mann-Whitney U test against hand-computed
// values, and the changes and their geometric mean against hand figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <nlohmann/json.hpp>
#include <sstream>

#include "compare/compare.h"
#include "output/output.h"

namespace {

struct UCase {
  const char* name;
  std::vector<Millis> a, b;
  double u;
  double p;
  bool exact;
};

// Exact p: 2 x (arrangements with U this extreme) / C(n1 + n2, n1).
// Normal p: erfc((|U - n1 n2 / 2| - 0.5) / sigma / sqrt 2), with
// sigma^2 = n1 n2 / 12 x ((n + 1) - sum(t^3 - t) / (n (n - 1))).
const UCase kUCases[] = {
    // 1 of C(6,3) = 20 arrangements has U = 0: p = 2/20.
    {"ThreeAgainstThreeAllBelow", {1, 2, 3}, {4, 5, 6}, 0, 0.1, true},
    {"ThreeAgainstThreeAllAbove", {4, 5, 6}, {1, 2, 3}, 9, 0.1, true},
    // 1 of C(8,4) = 70: p = 2/70.
    {"FourAgainstFourAllBelow", {1, 2, 3, 4}, {5, 6, 7, 8}, 0, 2.0 / 70, true},
    // U = 3: 7 of 20 arrangements have U <= 3, so p = 14/20.
    {"Interleaved", {1, 3, 5}, {2, 4, 6}, 3, 0.7, true},
    // Ties: 20 three times, 30 twice; sigma^2 = 16/12 x (9 - 30/56).
    {"TiesUseTheCorrectedNormal", {10, 20, 20, 30}, {20, 30, 40, 50}, 2.5, 0.13665824773814753,
     false},
    // Up to 50 a side without ties: exact, 2 / C(20, 10).
    {"TenAgainstTen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
     0, 2.0 / 184756, true},
    // Two equal pairs: sigma^2 = 4/12 x (5 - 12/12).
    {"TiedPairs", {100, 100}, {50, 50}, 4, 0.1939308522824107, false},
    {"AllTheSame", {5, 5}, {5, 5}, 2, 1, false},
    {"EightAgainstEightIsExact", {1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}, 0,
     2.0 / 12870, true},
    {"NineAgainstEightIsExact", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17}, 0,
     2.0 / 24310, true},
    {"EmptySample", {}, {1, 2}, 0, 1, false},
};

void PrintTo(const UCase& c, std::ostream* os) { *os << c.name; }

class UTestCases : public ::testing::TestWithParam<UCase> {};

TEST_P(UTestCases, MatchHandComputedValues) {
  const UCase& c = GetParam();
  const UTest t = MannWhitney(c.a, c.b);
  EXPECT_DOUBLE_EQ(t.u, c.u);
  EXPECT_NEAR(t.p, c.p, 1e-12);
  EXPECT_EQ(t.exact, c.exact);
}

INSTANTIATE_TEST_SUITE_P(Samples, UTestCases, ::testing::ValuesIn(kUCases),
                         [](const ::testing::TestParamInfo<UCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the exact distribution, against a count made another way ----

// Arrangements of n1 and n2 distinct values by U, as the coefficients of
// the Gaussian binomial [n1 + n2, n1]_q from its product formula
// prod_{i=1..n1} (1 - q^(n2+i)) / (1 - q^i), in exact 128-bit integers: a
// count apart from the recurrence the program uses.
std::vector<__int128> WaysByProduct(int n1, int n2) {
  std::vector<__int128> poly(1, 1);
  for (int i = 1; i <= n1; ++i) {
    std::vector<__int128> next(poly.size() + n2 + i, 0);
    for (size_t k = 0; k < poly.size(); ++k) {
      next[k] += poly[k];
      next[k + n2 + i] -= poly[k];
    }
    for (size_t k = i; k < next.size(); ++k) next[k] += next[k - i];  // / (1 - q^i)
    next.resize(static_cast<size_t>(i) * n2 + 1);
    poly = next;
  }
  return poly;
}

// The two-sided exact p of U = u from those counts.
double ExactP(int n1, int n2, int u) {
  const std::vector<__int128> ways = WaysByProduct(n1, n2);
  __int128 total = 0, at_most = 0, at_least = 0;
  for (size_t k = 0; k < ways.size(); ++k) {
    total += ways[k];
    if (static_cast<int>(k) <= u) at_most += ways[k];
    if (static_cast<int>(k) >= u) at_least += ways[k];
  }
  const __int128 tail = at_most < at_least ? at_most : at_least;
  return std::min(1.0, static_cast<double>(static_cast<long double>(2 * tail) /
                                           static_cast<long double>(total)));
}

struct ExactCase {
  const char* name;
  int n1, n2, u;  // the first sample's last value beats u of the second's
};

const ExactCase kExactCases[] = {
    {"TwelveAgainstEightSeparated", 12, 8, 0},
    {"TwelveAgainstEightAllAbove", 12, 8, 96},
    {"TwentyAgainstTwenty", 20, 20, 3},
    {"FiftyAgainstFifty", 50, 50, 10},
    {"FiftyAgainstFiftyNearTheMiddle", 50, 50, 1100},
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ExactTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactTest, MatchesTheCountOfArrangements) {
  const ExactCase& c = GetParam();
  // Ranks 1..n1+n2: the first sample takes 1..n1-1 and one more rank above
  // u of the second's, so that U = u; a U beyond n2 takes values from the
  // top down instead.
  std::vector<Millis> a, b;
  const int total = c.n1 + c.n2;
  std::vector<bool> first(total + 1, false);
  if (c.u <= c.n2) {
    for (int r = 1; r < c.n1; ++r) first[r] = true;
    first[c.n1 + c.u] = true;
  } else {
    // Greedy from the top: each value of the first sample placed as high as
    // the U still to reach allows.
    int left = c.u;
    for (int k = 0; k < c.n1; ++k) {
      const int beats = std::min(left, c.n2);  // second-sample values below it
      first[beats + (c.n1 - k)] = true;
      left -= beats;
    }
  }
  for (int r = 1; r <= total; ++r) (first[r] ? a : b).push_back(r * 10);
  ASSERT_EQ(a.size(), static_cast<size_t>(c.n1));
  const UTest t = MannWhitney(a, b);
  ASSERT_DOUBLE_EQ(t.u, c.u);
  EXPECT_TRUE(t.exact);
  const double want = ExactP(c.n1, c.n2, c.u);
  EXPECT_NEAR(t.p / want, 1.0, 1e-9) << t.p << " against " << want;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExactTest, ::testing::ValuesIn(kExactCases),
                         [](const ::testing::TestParamInfo<ExactCase>& info) {
                           return std::string(info.param.name);
                         });

// Beyond 50 a side, or with ties, the normal approximation.
TEST(ExactTest, NotBeyondFiftyASide) {
  std::vector<Millis> a, b;
  for (int i = 0; i < 51; ++i) a.push_back(i);
  for (int i = 0; i < 50; ++i) b.push_back(100 + i);
  EXPECT_FALSE(MannWhitney(a, b).exact);
  a.pop_back();
  EXPECT_TRUE(MannWhitney(a, b).exact);
  a.back() = b.front();  // one tie
  EXPECT_FALSE(MannWhitney(a, b).exact);
}

// U from ranks against the definition, the count over all pairs, on random
// samples with and without ties, of sizes from 1 to 60 a side.
TEST(UTestRanks, GiveTheSameUAsCountingEveryPair) {
  std::mt19937 random(20261213);  // fixed: the same samples every run
  for (int round = 0; round < 500; ++round) {
    std::uniform_int_distribution<size_t> size(1, 60);
    // A narrow range gives many ties, a wide one almost none.
    const Millis range = round % 2 == 0 ? 10 : 1000000;
    std::uniform_int_distribution<Millis> value(0, range);
    std::vector<Millis> a(size(random)), b(size(random));
    for (Millis& x : a) x = value(random);
    for (Millis& y : b) y = value(random);
    double pairs = 0;
    for (Millis x : a) {
      for (Millis y : b) pairs += x > y ? 1 : x == y ? 0.5 : 0;
    }
    const UTest t = MannWhitney(a, b);
    ASSERT_DOUBLE_EQ(t.u, pairs) << "round " << round;
    ASSERT_GE(t.p, 0);
    ASSERT_LE(t.p, 1);
    // Swapping the samples mirrors U and keeps p.
    const UTest swapped = MannWhitney(b, a);
    ASSERT_DOUBLE_EQ(swapped.u, static_cast<double>(a.size() * b.size()) - pairs);
    ASSERT_NEAR(swapped.p, t.p, 1e-12);
  }
}

Run Times(std::vector<Millis> ms) {
  return Run{"t", 1, ms, RunEnd::kInterrupted, 0, {}, Failure::kNone, ""};
}

// The baseline: 100 ms with one worker, 200 ms with two. The other set is
// twice as fast with one and half as fast with two: +100 % and -50 %, and a
// geometric mean of sqrt(2 x 0.5) = 1.
TEST(Comparison, ChangesAndTheirGeometricMean) {
  const std::vector<Set> sets = {
      {"base", {Times({100, 200}), Times({100, 200})}, Machine{}, {}},
      {"other", {Times({50, 400}), Times({50, 400})}, Machine{}, {}},
      {"short", {Times({200})}, Machine{}, {}},
  };
  const Comparison c = JudgeComparison(sets);
  ASSERT_EQ(c.rows.size(), 2u);
  EXPECT_TRUE(std::isnan(c.rows[0].sets[0].change_pct));
  EXPECT_NEAR(c.rows[0].sets[1].change_pct, 100, 1e-9);
  EXPECT_NEAR(c.rows[1].sets[1].change_pct, -50, 1e-9);
  EXPECT_NEAR(c.rows[0].sets[2].change_pct, -50, 1e-9);
  EXPECT_FALSE(c.rows[1].sets[2].present);  // its runs have no second trial
  EXPECT_NEAR(c.rows[0].sets[1].p, 0.1939308522824107, 1e-12);
  ASSERT_EQ(c.geomean_ratio.size(), 2u);
  EXPECT_NEAR(c.geomean_ratio[0], 1.0, 1e-12);
  EXPECT_NEAR(c.geomean_ratio[1], 0.5, 1e-12);

  std::ostringstream table, csv;
  WriteComparisonTable(table, sets, c, Detail::kFull);
  WriteComparisonCsv(csv, sets, c);
  EXPECT_NE(table.str().find("set 3 has 1 run: with fewer than 5 runs in a set"),
            std::string::npos)
      << table.str();
  EXPECT_NE(table.str().find("set 2 / set 1: 1.000 (+0.0%)"), std::string::npos) << table.str();
  EXPECT_NE(csv.str().find("\n2,2,\"other\",2,41.943,41.943,-50.000,0.194,0.388,false,false\n"),
            std::string::npos)
      << csv.str();
  // The closing lines: each later set's geometric mean as a change in per cent.
  EXPECT_NE(csv.str().find("\ngeomean,2,,,,,0.000,,,,\ngeomean,3,,,,,-50.000,,,,\n"),
            std::string::npos)
      << csv.str();
  // Every set's row in the table, the third beside the first.
  EXPECT_NE(table.str().find("set 3 / set 1: 0.500 (-50.0%)"), std::string::npos) << table.str();
}

// The cells a page marks carry the verdict judged at each N, never one the
// renderer draws from the p value: a set much faster on few runs is
// inconclusive, and one clearly faster on many runs is faster.
TEST(Comparison, CellsAreMarkedByTheVerdictAtEachN) {
  std::vector<::Run> base, fast, few_base, few_fast;
  for (int k = 0; k < 12; ++k) {
    base.push_back(Times({200 + k % 3}));
    fast.push_back(Times({100 + k % 3}));
  }
  for (int k = 0; k < 2; ++k) {
    few_base.push_back(Times({200 + k}));
    few_fast.push_back(Times({100 + k}));
  }
  const struct {
    const char* name;
    std::vector<Set> sets;
    const char* mark;
  } kCases[] = {
      {"ManyRuns", {{"base", base, Machine{}, {}}, {"fast", fast, Machine{}, {}}}, "faster"},
      {"FewRuns", {{"base", few_base, Machine{}, {}}, {"fast", few_fast, Machine{}, {}}},
       "inconclusive"},
  };
  for (const auto& c : kCases) {
    const Comparison judged = JudgeComparison(c.sets);
    const Grid grid = ComparisonGrid(c.sets, judged);
    ASSERT_EQ(grid.rows.size(), 3u) << c.name;  // N = 1 for each set, and the geometric mean
    EXPECT_EQ(grid.rows[0][6].mark, "") << c.name << ": the baseline";
    EXPECT_EQ(grid.rows[1][6].mark, ChangeName(judged.rows[0].sets[1].change)) << c.name;
    EXPECT_EQ(grid.rows[1][6].mark, c.mark) << c.name;
  }
}

// Each later set is tested against the first, never against the set
// before it: set 3 has the same times as set 2, and still differs from 1.
TEST(Comparison, EverySetAgainstTheFirst) {
  const std::vector<::Run> base = {Times({100}), Times({101}), Times({102})};
  const std::vector<::Run> slow = {Times({200}), Times({201}), Times({202})};
  const std::vector<Set> sets = {{"base", base, Machine{}, {}},
                                 {"slow", slow, Machine{}, {}},
                                 {"same as slow", slow, Machine{}, {}}};
  const Comparison c = JudgeComparison(sets);
  ASSERT_EQ(c.rows.size(), 1u);
  for (size_t k : {1, 2}) {
    SCOPED_TRACE("set " + std::to_string(k + 1));
    EXPECT_NEAR(c.rows[0].sets[k].p, 0.1, 1e-12);  // exact: 2 of the 20 orderings
    EXPECT_NEAR(c.rows[0].sets[k].change_pct, -49.75, 0.01);
  }
}

// Each set's busy notes stand under that set, in the table and the JSON.
TEST(Comparison, BusyNotesStayWithTheirSet) {
  Machine quiet;
  quiet.cpus = 2;
  quiet.other_share = 0.01;
  Machine busy = quiet;
  busy.other_share = 0.5;
  const std::vector<::Run> runs = {Times({100, 200})};
  const std::vector<Set> sets = {{"quiet", runs, quiet, {}}, {"busy", runs, busy, {}}};
  const Comparison c = JudgeComparison(sets);
  std::ostringstream table, json;
  WriteComparisonTable(table, sets, c, Detail::kFull);
  WriteComparisonJson(json, sets, c);
  const std::string text = table.str();
  const size_t second = text.find("set 2: busy");
  const size_t note = text.find("  busy: other processes took 50.0 % of the CPU time");
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(note, std::string::npos) << text;
  EXPECT_GT(note, second) << text;
  EXPECT_EQ(text.find("busy:"), note + 2) << "a busy note under set 1:\n" << text;
  const nlohmann::json parsed = nlohmann::json::parse(json.str());
  EXPECT_TRUE(parsed["sets"][0]["busy"].empty()) << parsed["sets"][0]["busy"];
  ASSERT_EQ(parsed["sets"][1]["busy"].size(), 1u);
  EXPECT_EQ(parsed["sets"][1]["busy"][0].get<std::string>().rfind(
                "busy: other processes took 50.0 % of the CPU time", 0),
            0u);
}

// A set measured while other work took half the CPU time, against a quiet
// one: the busy set says so first, and the conclusion says that the sets
// were measured under different busy shares; two quiet sets say neither.
TEST(Comparison, SaysWhenTheSetsWereMeasuredUnderDifferentBusyShares) {
  Machine quiet;
  quiet.cpus = 2;
  quiet.other_share = 0.01;
  Machine busy = quiet;
  busy.other_share = 0.5;
  const std::vector<::Run> runs = {Times({100, 200})};
  const std::string conclusion = "the sets were measured under different busy shares";
  for (bool differ : {true, false}) {
    const std::vector<Set> sets = {{"quiet", runs, quiet, {}},
                                   {"other", runs, differ ? busy : quiet, {}}};
    const Comparison c = JudgeComparison(sets);
    std::ostringstream table, json;
    WriteComparisonTable(table, sets, c, Detail::kFull);
    WriteComparisonJson(json, sets, c);
    const std::string text = table.str();
    const nlohmann::json parsed = nlohmann::json::parse(json.str());
    EXPECT_EQ(parsed["busy_shares_differ"], differ);
    EXPECT_EQ(parsed["sets"][1]["busy_share"], differ ? 0.5 : 0.01);
    if (!differ) {
      EXPECT_EQ(text.find(conclusion), std::string::npos) << text;
      EXPECT_EQ(text.find("measured while other work"), std::string::npos) << text;
      continue;
    }
    const size_t first = text.find("set 2: other, 1 run\n  measured while other work took 50.0 %");
    EXPECT_NE(first, std::string::npos) << text;
    const size_t said = text.find(conclusion + " (other work's share of the CPU time: set 1 "
                                  "1.0 %, set 2 50.0 %)");
    ASSERT_NE(said, std::string::npos) << text;
    EXPECT_GT(said, text.find("geometric mean")) << text;
  }
}

// Small p values survive every format: significant digits in CSV, the
// number itself in JSON, "<0.001" in the table; and whether p is exact.
TEST(Comparison, SmallPSurvivesEveryFormat) {
  std::vector<::Run> fast, slow;
  for (int i = 0; i < 10; ++i) {
    fast.push_back(Times({100 + i}));
    slow.push_back(Times({200 + i}));
  }
  const std::vector<Set> sets = {{"slow", slow, Machine{}, {}}, {"fast", fast, Machine{}, {}}};
  const Comparison c = JudgeComparison(sets);
  // Ten against ten, fully apart: 2 / C(20, 10) = 1.0825e-05, exact.
  EXPECT_NEAR(c.rows[0].sets[1].p, 2.0 / 184756, 1e-15);
  EXPECT_TRUE(c.rows[0].sets[1].p_exact);
  std::ostringstream table, csv, json;
  WriteComparisonTable(table, sets, c, Detail::kFull);
  WriteComparisonCsv(csv, sets, c);
  WriteComparisonJson(json, sets, c);
  // One N: Holm's p is the p itself.
  EXPECT_NE(csv.str().find(",1.08e-05,1.08e-05,true,true\n"), std::string::npos) << csv.str();
  EXPECT_NE(table.str().find(" <0.001*\n"), std::string::npos) << table.str();
  EXPECT_NE(json.str().find("\"p\": 1.0825"), std::string::npos) << json.str();
  EXPECT_NE(json.str().find("\"p_exact\": true"), std::string::npos) << json.str();
}

// Every format marks a difference by the test its verdict uses: twelve runs
// a set whose N = 1 differs by a raw p below 0.05, which Holm's adjustment
// over eight N lifts above it, carry no star, are not "significant" in the
// CSV or the JSON, and the verdict is inconclusive.
TEST(Comparison, MarksSignificanceByTheVerdictsTest) {
  std::vector<::Run> base, other;
  for (Millis i = 0; i < 12; ++i) {
    base.push_back(Times({100 + i, 200 + i, 300 + i, 400 + i, 500 + i, 600 + i, 700 + i, 800 + i}));
    other.push_back(Times({105 + i, 200 + i, 300 + i, 400 + i, 500 + i, 600 + i, 700 + i, 800 + i}));
  }
  const std::vector<Set> sets = {{"base", base, Machine{}, {}}, {"other", other, Machine{}, {}}};
  const Comparison c = JudgeComparison(sets);
  const SetFigures& f = c.rows[0].sets[1];
  ASSERT_LT(f.p, kSignificance);
  ASSERT_GE(f.p_holm, kSignificance);
  EXPECT_FALSE(f.significant);
  EXPECT_EQ(f.change, Change::kInconclusive);
  EXPECT_EQ(c.curve[0], Change::kInconclusive);
  std::ostringstream table, csv, json;
  WriteComparisonTable(table, sets, c, Detail::kFull);
  WriteComparisonCsv(csv, sets, c);
  WriteComparisonJson(json, sets, c);
  // The p column is the last: a star would end its line.
  EXPECT_EQ(table.str().find("*\n"), std::string::npos) << table.str();
  EXPECT_EQ(csv.str().find(",true,"), std::string::npos) << csv.str();
  EXPECT_EQ(json.str().find("\"significant\": true"), std::string::npos) << json.str();
}

// The warning for sets with few runs: below 5, and not from 5 on.
TEST(Comparison, WarnsOfFewRunsBelowFive) {
  const std::vector<::Run> four(4, Times({100})), five(5, Times({100}));
  const std::vector<Set> sets = {{"five", five, Machine{}, {}}, {"four", four, Machine{}, {}}};
  std::ostringstream table;
  WriteComparisonTable(table, sets, JudgeComparison(sets), Detail::kFull);
  EXPECT_NE(table.str().find("warning: set 2 has 4 runs: with fewer than 5"), std::string::npos)
      << table.str();
  EXPECT_EQ(table.str().find("warning: set 1"), std::string::npos) << table.str();
}

// The chart's data for each set: its band from the slowest to the fastest
// run, then its best curve, in the order of the sets.
TEST(ComparisonChart, HoldsEachSetsBandAndCurve) {
  const std::vector<Set> sets = {
      {"a", {Times({100}), Times({200})}, Machine{}, {}},
      {"b", {Times({50, 100})}, Machine{}, {}},
  };
  std::vector<size_t> left_out;
  const std::string script = CompareGnuplotScript(sets, JudgeComparison(sets), false, &left_out);
  EXPECT_NE(
      script.find("\n1 41.943 83.886\ne\nN \"a\"\n1 83.886\ne\n"
                  "1 167.772 167.772\n2 167.772 167.772\ne\nN \"b\"\n1 167.772\n2 167.772\ne\n"),
      std::string::npos)
      << script;
}

// Labels reach gnuplot only as quoted data, never able to end the field or
// the data block, and read back by gnuplot as they were given: a backslash
// doubled, a quote as the escape \042, a control character as the text \xNN.
struct LabelCase {
  const char* name;
  const char* label;
  const char* data;  // the column header in the script's data
};

const LabelCase kLabelCases[] = {
    {"Plain", "base", "N \"base\""},
    {"QuotesAndACommand", "a\"; system(\"touch x\")", "N \"a\\042; system(\\042touch x\\042)\""},
    {"LineBreaksAndTheEndOfData", "two\nlines\ne\n", "N \"two\\\\x0alines\\\\x0ae\\\\x0a\""},
    {"WindowsPath", "C:\\new\\tab", "N \"C:\\\\new\\\\tab\""},
    {"OctalEscape", "x\\101y", "N \"x\\\\101y\""},
    {"C1Control", "a\xc2\x9b" "b", "N \"a\\\\xc2\\\\x9bb\""},
    {"NotUtf8", "a\xff", "N \"a\xef\xbf\xbd\""},
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class ChartLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ChartLabels, AreDataThatGnuplotReadsBackAsGiven) {
  const std::vector<Set> sets = {{GetParam().label, {Times({100})}, Machine{}, {}}};
  std::vector<size_t> left_out;
  const std::string script = CompareGnuplotScript(sets, JudgeComparison(sets), false, &left_out);
  EXPECT_NE(script.find("\n" + std::string(GetParam().data) + "\n"), std::string::npos) << script;
  EXPECT_EQ(script.find("system(\""), std::string::npos);
  EXPECT_TRUE(left_out.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartLabels, ::testing::ValuesIn(kLabelCases),
                         [](const ::testing::TestParamInfo<LabelCase>& info) {
                           return std::string(info.param.name);
                         });

// A set with no trial of 1 ms or more has nothing to draw: it is left out,
// and with every set left out there is no script at all.
TEST(ComparisonChart, LeavesOutSetsWithNothingToDraw) {
  const std::vector<Set> sets = {
      {"drawn", {Times({100, 200})}, Machine{}, {}},
      {"zero", {Times({0, 0})}, Machine{}, {}},
      {"failed at once", {::Run{"t", 1, {}, RunEnd::kFailed, 1, {0}, Failure::kCreation, ""}}, Machine{},
       {}},
  };
  std::vector<size_t> left_out;
  const std::string script = CompareGnuplotScript(sets, JudgeComparison(sets), false, &left_out);
  EXPECT_EQ(left_out, (std::vector<size_t>{1, 2}));
  EXPECT_NE(script.find("N \"drawn\""), std::string::npos);
  EXPECT_EQ(script.find("N \"zero\""), std::string::npos);
  // One band and one curve: two data blocks.
  EXPECT_EQ(script.find("'-'", script.find("'-'", script.find("'-'") + 1) + 1), std::string::npos)
      << script;
  const std::vector<Set> undrawn = {sets[1], sets[2]};
  EXPECT_EQ(CompareGnuplotScript(undrawn, JudgeComparison(undrawn), true, &left_out), "");
  EXPECT_EQ(left_out, (std::vector<size_t>{0, 1}));
}

// CSV cells of outside text: quoted, and never a formula to a spreadsheet.
struct CsvCase {
  const char* name;
  const char* text;
  const char* field;
};

const CsvCase kCsvCases[] = {
    {"Plain", "base", "\"base\""},
    {"Formula", "=1+2", "\"'=1+2\""},
    {"Plus", "+cmd", "\"'+cmd\""},
    {"Minus", "-2+3", "\"'-2+3\""},
    {"At", "@SUM(A1)", "\"'@SUM(A1)\""},
    {"Tab", "\t=1", "\"'\t=1\""},
    {"FormulaLater", "a=1", "\"a=1\""},
    {"Quotes", "say \"hi\"", "\"say \"\"hi\"\"\""},
    {"NotUtf8", "\xff", "\"\xef\xbf\xbd\""},
};

void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

class CsvCells : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvCells, AreQuotedAndNeverAFormula) {
  EXPECT_EQ(CsvText(GetParam().text), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvCells, ::testing::ValuesIn(kCsvCases),
                         [](const ::testing::TestParamInfo<CsvCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
