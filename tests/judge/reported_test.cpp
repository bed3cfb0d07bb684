// What each trial timed by the reported cache size, as the table and the
// CSV show it.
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

// ---- what each trial timed, by the reported cache size ----

struct ReportedCase {
  const char* name;
  long long cache_bytes;            // the last-level cache, one instance for both CPUs
  std::vector<std::string> timed;   // N = 1 to 8
};

const ReportedCase kReportedCases[] = {
    // 40 MiB past 18 MiB, below 4 x: between; 80 MiB and more: memory.
    {"EighteenMiB", 18LL << 20,
     {"between", "memory", "memory", "memory", "memory", "memory", "memory", "memory"}},
    // 4 x 8 MiB is 32 MiB: every trial's arrays lie past it.
    {"EightMiB", 8LL << 20,
     {"memory", "memory", "memory", "memory", "memory", "memory", "memory", "memory"}},
    // 80 MiB fit in 100; 120 to 320 MiB lie within 4 x of it.
    {"HundredMiB", 100LL << 20,
     {"cache", "cache", "between", "between", "between", "between", "between", "between"}},
    {"Unknown", 0,
     {"unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown"}},
};

void PrintTo(const ReportedCase& c, std::ostream* os) { *os << c.name; }

class ByReportedSize : public ::testing::TestWithParam<ReportedCase> {};

// The table's column and the CSV's field say the same for every trial.
TEST_P(ByReportedSize, EachTrialIsJudgedInTheTableAndTheCsv) {
  const ReportedCase& c = GetParam();
  Machine m = c.cache_bytes > 0 ? WithCaches(2, {{3, "Unified", c.cache_bytes, 2}})
                                : WithCaches(2, {});
  const std::vector<::Run> runs = {Times(kGuestTimes)};
  const RunsReport report = JudgeRows(m, Measured(), Summarize(runs));
  std::ostringstream table, csv;
  WriteTable(table, runs, report.rows, report.verdicts, {}, Detail::kBrief);
  WriteCsv(csv, report.rows, report.verdicts);
  std::istringstream table_lines(table.str()), csv_lines(csv.str());
  std::vector<std::string> in_table, in_csv;
  for (std::string line; std::getline(table_lines, line);) {
    // A row: its N, then its cells, the last what the trial timed.
    if (line.size() > 2 && line[0] == ' ' && line[1] >= '1' && line[1] <= '8' && line[2] == ' ') {
      in_table.push_back(line.substr(line.rfind(' ') + 1));
    }
  }
  for (std::string line; std::getline(csv_lines, line);) {
    if (line.rfind("n,", 0) != 0) in_csv.push_back(line.substr(line.rfind(',') + 1));
  }
  EXPECT_EQ(in_table, c.timed) << table.str();
  EXPECT_EQ(in_csv, c.timed) << csv.str();
}

INSTANTIATE_TEST_SUITE_P(Caches, ByReportedSize, ::testing::ValuesIn(kReportedCases),
                         [](const ::testing::TestParamInfo<ReportedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
