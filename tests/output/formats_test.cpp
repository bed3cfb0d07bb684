// The table, the CSV, the JSON and the charts' scripts.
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

// ---- output formats: a trial below the clock's resolution never shows as
// infinity or as a number ----

TEST(Formats, BelowResolutionIsNamedNeverInfinite) {
  const std::vector<::Run> runs = {Times({0, 10})};
  const std::vector<Row> rows = Summarize(runs);
  std::ostringstream table, csv, json;
  WriteTable(table, runs, rows, {}, {}, Detail::kFull);
  WriteCsv(csv, rows, {});
  WriteJson(json, runs, JudgeRows(Machine{}, Measured{}, rows), {}, Machine{}, Measured{}, "");
  for (const std::string& text : {table.str(), csv.str(), json.str()}) {
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  }
  // A 0 ms time has no bandwidth, and N = 2 no speedup over it: each column
  // says which, never "<1ms" for what is no time.
  // The table's cells, split at blanks: N, runs, best, median, min-max,
  // GB/s best, GB/s median, GB/s/worker, speedup, efficiency, timed.
  const auto cells = [&table](const std::string& n) {
    std::istringstream lines(table.str());
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      std::vector<std::string> found;
      for (std::string cell; in >> cell;) found.push_back(cell);
      if (found.size() == 11 && found[0] == n) return found;
    }
    return std::vector<std::string>{};
  };
  EXPECT_EQ(cells("1"), (std::vector<std::string>{"1", "1", "0", "0.0", "0-0", "<1ms", "<1ms",
                                                  "<1ms", "n/a", "n/a", "unknown"}))
      << table.str();
  EXPECT_EQ(cells("2"), (std::vector<std::string>{"2", "1", "10", "10.0", "10-10", "1677.72",
                                                  "1677.72", "838.86", "n/a", "n/a", "unknown"}))
      << table.str();
  EXPECT_NE(csv.str().find("\n1,1,0,0.0,0,0,,,,,,true,unknown\n"), std::string::npos) << csv.str();
  EXPECT_NE(json.str().find("\"gbps_best\": null"), std::string::npos);
  EXPECT_NE(json.str().find("\"below_resolution\": true"), std::string::npos);
}

// A note too long for a screen is cut where a part ends and says where the
// rest is; --verbose and a short note are left whole.
struct Cut {
  const char* name;
  std::string note;
  Detail detail;
  std::string line;  // the line as printed, or where it must begin
  bool whole;        // line is the whole line, not its beginning
};

const std::string kLongParts = "first part; " + std::string(260, 'x') + "; " +
                               std::string(100, 'y');
const Cut kCuts[] = {
    {"ShortNoteWhole", "busy: N = 1", Detail::kBrief, "note: busy: N = 1", true},
    {"VerboseKeepsAll", kLongParts, Detail::kFull, "note: " + kLongParts, true},
    {"CutAfterTheLastPartThatFits", kLongParts, Detail::kBrief,
     "note: first part; ... (--verbose says the rest)", true},
    {"OneLongWordCutBeforeACharacter", std::string(250, 'a') + std::string(12, 'b') + "\xc3\xa9" +
     std::string(40, 'c'), Detail::kBrief, "note: " + std::string(250, 'a') + std::string(12, 'b') + "; ...", false},
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

class NoteLines : public ::testing::TestWithParam<Cut> {};

TEST_P(NoteLines, FitThreeLinesOfAScreenUnlessVerbose) {
  const Cut& c = GetParam();
  const std::string line = NoteLine(c.note, c.detail);
  if (c.whole) {
    EXPECT_EQ(line, c.line);
  } else {
    EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
  }
  if (c.detail == Detail::kBrief) {
    EXPECT_LE(line.size(), kScreenColumns * kBriefNoteLines) << line;
    EXPECT_EQ(ValidUtf8(line), line);
  }
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteLines, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                           return std::string(info.param.name);
                         });

// Three runs whose best, median and slowest times differ at each worker
// count, so that no column can stand in for another unnoticed.
//   N = 1: 100, 140, 120 ms -> best 100, median 120, slowest 140
//   N = 2: 125, 200, 150 ms -> best 125, median 150, slowest 200
const std::vector<::Run> kThreeRuns = {Times({100, 125}), Times({140, 200}), Times({120, 150})};

struct FormatRow {
  int n, runs;
  long best_ms;
  double median_ms;
  long min_ms, max_ms;
  double gbps_best, gbps_median, gbps_per_worker, speedup, efficiency;
};

// By hand: a trial with N workers moves N x 8388608000 bytes.
const FormatRow kThreeRunsRows[] = {
    // 8.388608 GB in 0.100 s and in 0.120 s.
    {1, 3, 100, 120.0, 100, 140, 83.886, 69.905, 83.886, 1.000, 1.000},
    // 16.777216 GB in 0.125 s and in 0.150 s; speedup 2 x 100 / 125.
    {2, 3, 125, 150.0, 125, 200, 134.218, 111.848, 67.109, 1.600, 0.800},
};

TEST(Formats, CsvCarriesEachColumnsOwnFigure) {
  std::ostringstream csv;
  WriteCsv(csv, Summarize(kThreeRuns), {});
  EXPECT_EQ(csv.str(),
            "n,runs,best_ms,median_ms,min_ms,max_ms,gbps_best,gbps_median,gbps_per_worker,"
            "speedup,efficiency,below_resolution,timed\n"
            "1,3,100,120.0,100,140,83.886,69.905,83.886,1.000,1.000,false,unknown\n"
            "2,3,125,150.0,125,200,134.218,111.848,67.109,1.600,0.800,false,unknown\n");
}

TEST(Formats, JsonCarriesEachFieldsOwnFigure) {
  std::ostringstream out;
  WriteJson(out, kThreeRuns, JudgeRuns(Machine{}, Measured{}, kThreeRuns),
            {{"a note"}, {}, ""}, Machine{}, Measured{}, "");
  const nlohmann::json json = nlohmann::json::parse(out.str());
  ASSERT_EQ(json["rows"].size(), 2u);
  for (const FormatRow& want : kThreeRunsRows) {
    SCOPED_TRACE("N = " + std::to_string(want.n));
    const nlohmann::json& row = json["rows"][want.n - 1];
    EXPECT_EQ(row["n"], want.n);
    EXPECT_EQ(row["runs"], want.runs);
    EXPECT_EQ(row["best_ms"], want.best_ms);
    EXPECT_EQ(row["median_ms"], want.median_ms);
    EXPECT_EQ(row["min_ms"], want.min_ms);
    EXPECT_EQ(row["max_ms"], want.max_ms);
    EXPECT_DOUBLE_EQ(row["gbps_best"], want.gbps_best);
    EXPECT_DOUBLE_EQ(row["gbps_median"], want.gbps_median);
    EXPECT_DOUBLE_EQ(row["gbps_per_worker"], want.gbps_per_worker);
    EXPECT_DOUBLE_EQ(row["speedup"], want.speedup);
    EXPECT_DOUBLE_EQ(row["efficiency"], want.efficiency);
    EXPECT_EQ(row["below_resolution"], false);
  }
  ASSERT_EQ(json["runs"].size(), 3u);
  EXPECT_EQ(json["runs"][1]["ms"], (std::vector<Millis>{140, 200}));
  EXPECT_EQ(json["notes"], (std::vector<std::string>{"a note"}));
}

TEST(Formats, TableCarriesEachColumnsOwnFigure) {
  std::ostringstream table;
  WriteTable(table, kThreeRuns, Summarize(kThreeRuns), {}, {}, Detail::kFull);
  EXPECT_NE(table.str().find("\n 1    3     100     120.0     100-140     83.89       69.91       "
                             "83.89    1.00       1.00  unknown\n"
                             " 2    3     125     150.0     125-200    134.22      111.85       "
                             "67.11    1.60       0.80  unknown\n"),
            std::string::npos)
      << table.str();
}

// ---- the chart's script ----

// gnuplot writes the picture on its standard output: the script names no file.
TEST(Chart, WritesToStandardOutputNeverToAFile) {
  const std::vector<Row> rows = Summarize({Times({100, 125})});
  for (const bool png : {false, true}) {
    const std::string script = GnuplotScript(rows, {}, {}, png);
    EXPECT_EQ(script.find("set output"), std::string::npos) << script;
    EXPECT_NE(script.find(png ? "set terminal pngcairo" : "set terminal svg"), std::string::npos);
  }
}

TEST(Chart, HoldsEverySeriesAndLeavesUnresolvedPointsOut) {
  const std::vector<Row> rows = Summarize({Times({100, 0})});
  const std::string script = GnuplotScript(rows, {}, {}, false);
  // N, best, median, slowest, fastest.
  EXPECT_NE(script.find("\n1 83.886 83.886 83.886 83.886\n"), std::string::npos) << script;
  EXPECT_NE(script.find("\n2 NaN NaN NaN NaN\n"), std::string::npos) << script;
  // Runs that differ: best, median and slowest each in their own column.
  const std::string spread =
      GnuplotScript(Summarize({Times({100}), Times({200}), Times({150})}), {}, {}, false);
  EXPECT_NE(spread.find("\n1 83.886 55.924 41.943 83.886\n"), std::string::npos) << spread;
  for (const char* title : {"'best'", "'median'", "'slowest to fastest run'",
                            "'ideal linear scaling from N = 1'"}) {
    EXPECT_NE(script.find(title), std::string::npos) << title;
  }
  // The key lies outside the plot, where it covers no line.
  EXPECT_NE(script.find("set key outside below"), std::string::npos) << script;
}

// The ideal line goes up to the chart's top and stops there: every point
// of it lies within the axis, the last where it meets the top.
TEST(Chart, IdealLineIsCutAtTheTop) {
  const std::string script = GnuplotScript(Summarize({Times(kGuestTimes)}), {}, {}, false);
  const size_t range = script.find("set yrange [0:");
  ASSERT_NE(range, std::string::npos) << script;
  const double most = std::stod(script.substr(range + 14));
  const size_t from = script.find("$ideal << EOD\n");
  ASSERT_NE(from, std::string::npos) << script;
  std::istringstream ideal(script.substr(from + 14, script.find("EOD", from + 14) - from - 14));
  double n = 0, gbps = 0, last = 0;
  int points = 0;
  while (ideal >> n >> gbps) {
    EXPECT_LE(gbps, most + 0.001) << n;
    last = gbps;
    ++points;
  }
  EXPECT_GE(points, 2);
  EXPECT_NEAR(last, most, 0.001);
}

// A chart of runs the notes call busy is titled so.
TEST(Chart, SaysWhenTheRunsWereBusy) {
  const std::vector<Row> rows = Summarize({Times({100, 125})});
  EXPECT_EQ(GnuplotScript(rows, {}, {}, false, false).find("busy"), std::string::npos);
  EXPECT_NE(GnuplotScript(rows, {}, {}, false, true)
                .find("set title 'memscale: aggregate memory bandwidth by number of workers "
                      "(busy while measured: the notes say how)'"),
            std::string::npos);
}

// The answer on the chart: where the runs stop, and below it where another
// run would; the pinned sweep's answer is its own chart's, and none at all
// where bandwidth still grew.
TEST(Chart, MarksTheAnswer) {
  const std::vector<Row> rows = Summarize({Times({100, 105, 170, 253})});
  Answer a;
  a.where = AnswerWhere::kStops;
  a.at = 2;
  a.low = 2;
  a.high = 3;
  const std::string marked = GnuplotScript(rows, {}, {}, false, false, &a);
  EXPECT_NE(marked.find("set arrow from 2, graph 0 to 2, graph 1 nohead"), std::string::npos)
      << marked;
  EXPECT_NE(marked.find("set label 'stops growing at N = 2' at 2, graph 0.96"), std::string::npos);
  EXPECT_NE(marked.find("set label 'another run: N = 2-3'"), std::string::npos);
  // The marks come before the plot that draws them.
  EXPECT_LT(marked.find("set arrow"), marked.find("\nplot "));
  a.low = a.high = 0;
  EXPECT_EQ(GnuplotScript(rows, {}, {}, false, false, &a).find("another run"), std::string::npos);
  a.threads = true;
  EXPECT_EQ(GnuplotScript(rows, {}, {}, false, false, &a).find("set arrow"), std::string::npos);
  a.threads = false;
  a.where = AnswerWhere::kStillGrew;
  EXPECT_EQ(GnuplotScript(rows, {}, {}, false, false, &a).find("set arrow"), std::string::npos);
  EXPECT_EQ(GnuplotScript(rows, {}, {}, false).find("set arrow"), std::string::npos);
}

// The measured memory levels cross the chart, and each trial is marked by
// what it timed, with a key entry for each kind there is and no other.
TEST(Chart, ShowsTheMeasuredLevelsAndEachTrialsVerdict) {
  Machine m = WithCaches(2, {{3, "Unified", 480LL << 20, 2}});
  Hierarchy h = IntelGuest();
  Measured measured;
  measured.hierarchy = h;
  const RunsReport report = JudgeRows(m, measured, Summarize({Times(kGuestTimes)}));
  const std::string script =
      GnuplotScript(report.rows, report.verdicts, report.curve.levels, false);
  for (const char* want :
       {"title 'memory level at 1 thread, measured: 22.0 GB/s'",
        "title 'memory level at 2 threads, measured: 40.0 GB/s'", "title 'timed the cache'",
        "title 'timed main memory'", "$cache << EOD\n1 52.", "$memory << EOD\n3 "}) {
    EXPECT_NE(script.find(want), std::string::npos) << want << "\n" << script;
  }
  for (const char* absent : {"'between cache and memory'", "'what it timed is unknown'"}) {
    EXPECT_EQ(script.find(absent), std::string::npos) << absent << "\n" << script;
  }
  // Not measured: no level, and the trials as judged by the reported size.
  const std::string unmeasured = GnuplotScript(Summarize({Times(kGuestTimes)}), {}, {}, false);
  EXPECT_EQ(unmeasured.find("memory level at"), std::string::npos) << unmeasured;
}

// ---- the chart of the measured curve ----

// The trials' working sets are ticks above the plot, where their labels
// lie on no point; the key lies below the plot; a level is named as the
// notes name it.
TEST(CurveChart, LabelsAndKeyLieOutsideThePlot) {
  Machine m = WithCaches(2, {{3, "Unified", 480LL << 20, 2}});
  Hierarchy h = IntelGuest();
  // Two threads' last points dropped: its memory level is not confirmed.
  h.points.erase(std::remove_if(h.points.begin(), h.points.end(),
                                [](const CurvePoint& p) {
                                  return p.threads == 2 && p.bytes > (200LL << 20);
                                }),
                 h.points.end());
  const std::string script = CurveGnuplotScript(m, h, AllLevels(h), false);
  EXPECT_NE(script.find("set x2tics ('N=1' 40.0, 'N=2' 80.0, '' 120.0, 'N=4' 160.0"),
            std::string::npos)
      << script;
  EXPECT_EQ(script.find("set label"), std::string::npos) << script;
  EXPECT_NE(script.find("set key outside below"), std::string::npos) << script;
  EXPECT_NE(script.find("title 'memory level, 1 thread: 22.0 GB/s'"), std::string::npos)
      << script;
  EXPECT_NE(script.find("title 'memory level not confirmed, 2 threads: "), std::string::npos)
      << script;
  EXPECT_EQ(script.find("last level"), std::string::npos) << script;
}

}  // namespace
