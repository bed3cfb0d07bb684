// Every mode's report opens with its answer, right after its title line,
// and the page and Markdown open with the same words; the quick start's
// default report fits 30 lines of 100 columns.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "app/cli.h"

namespace {

struct Mode {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> leads;  // the answer's lines begin so, in order
};
void PrintTo(const Mode& c, std::ostream* os) { *os << c.name; }

const Mode kModes[] = {
    {"Runs", {Fixture("eight_cpus.json")}, {"where: ", "why: ", "how sure: "}},
    {"RunsWithASweep", {Fixture("server_192.json")}, {"where: ", "why: ", "how sure: "}},
    {"Sweep", {Fixture("scaling_15_cpus.json")}, {"where: ", "why: ", "how sure: "}},
    {"Latency", {Fixture("latency_15_cpus.json")}, {"where: ", "why: ", "how sure: "}},
    {"Hierarchy", {Fixture("hierarchy_15_cpus.json")}, {"where: ", "why: ", "how sure: "}},
    {"Comparison", {"--compare", Fixture("eight_cpus.json"), Fixture("server_192.json")},
     {"answer: set 2 (server_192.json) against set 1 (eight_cpus.json): ", "how sure: "}},
    {"Fleet", {"--fleet", FIXTURES_DIR "/fleet"}, {"answer: ", "how sure: "}},
};

// The lines of text, each without its end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AnswerFirst : public ::testing::TestWithParam<Mode> {};

TEST_P(AnswerFirst, InTheTableThePageAndMarkdown) {
  const Mode& c = GetParam();
  const Result table = RunProgram(Launch{REPORT_BIN, c.args, {}, "/dev/null"});
  ASSERT_EQ(table.status, 0) << table.err;
  // Unwrapped: no screen width is known to the program here.
  const std::vector<std::string> lines = Lines(table.out);
  ASSERT_GT(lines.size(), c.leads.size());
  EXPECT_EQ(lines[0].rfind("memscale-report: ", 0), 0u) << table.out;
  std::vector<std::string> answer;
  for (size_t i = 0; i < c.leads.size(); ++i) {
    EXPECT_EQ(lines[i + 1].rfind(c.leads[i], 0), 0u) << c.leads[i] << "\n" << table.out;
    answer.push_back(lines[i + 1]);
  }
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), {"--format", "markdown"});
  const Result markdown = RunProgram(Launch{REPORT_BIN, args, {}, "/dev/null"});
  ASSERT_EQ(markdown.status, 0) << markdown.err;
  const std::vector<std::string> md = Lines(markdown.out);
  ASSERT_GT(md.size(), answer.size() + 4);
  EXPECT_EQ(md[2], "## Answer") << markdown.out;
  for (size_t i = 0; i < answer.size(); ++i) {
    // Markdown escapes what it would read, as the names in a comparison.
    EXPECT_EQ(md[4 + i].rfind("- " + answer[i].substr(0, answer[i].find('(')), 0), 0u)
        << answer[i] << "\n" << markdown.out;
  }
  args[1] = "html";
  const Result html = RunProgram(Launch{REPORT_BIN, args, {}, "/dev/null"});
  ASSERT_EQ(html.status, 0) << html.err;
  const size_t section = html.out.find("<section id=\"answer\">\n<p>");
  ASSERT_NE(section, std::string::npos) << html.out;
  EXPECT_EQ(html.out.find("<section"), section) << "the answer is the page's first section";
  // Up to the first character the page escapes.
  const std::string plain = answer[0].substr(0, answer[0].find_first_of("('\"<>&"));
  EXPECT_NE(html.out.find("<p>" + plain, section), std::string::npos) << plain;
}

INSTANTIATE_TEST_SUITE_P(Modes, AnswerFirst, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.name);
                         });

// The README's quick start, shown again from its saved results on a screen
// of 100 columns: 30 lines at most, the answer first, and nothing lost
// under --verbose.
TEST(QuickStart, FitsThirtyLines) {
  const std::string saved = Fixture("quick_start.json");
  const Result brief = RunProgram(Launch{REPORT_BIN, {saved}, {"COLUMNS=100"}, "/dev/null"});
  const Result verbose =
      RunProgram(Launch{REPORT_BIN, {"--verbose", saved}, {"COLUMNS=100"}, "/dev/null"});
  ASSERT_EQ(brief.status, 0) << brief.err;
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  const std::vector<std::string> lines = Lines(brief.out);
  constexpr size_t kQuickStartLines = 30;  // the goal: one look, no scrolling
  EXPECT_LE(lines.size(), kQuickStartLines) << brief.out;
  for (const std::string& line : lines) {
    // The table's rows are not wrapped; they fit 100 columns.
    EXPECT_LE(line.size(), 100u) << line;
  }
  EXPECT_EQ(lines[1].rfind("where: ", 0), 0u) << brief.out;
  for (const std::string& line : lines) {
    if (line.rfind("note: ", 0) != 0 || line.find("more notes") != std::string::npos) continue;
    // The machine is described briefly in a brief report.
    if (line.rfind("note: machine: ", 0) == 0) continue;
    // Each brief note's first line is in the verbose report, uncut.
    const std::string head = line.substr(0, line.find("; ..."));
    EXPECT_NE(verbose.out.find(head), std::string::npos) << line;
  }
}

}  // namespace
