// --format html and markdown: the page reads back as the saved results it
// holds, in every mode that reads them; a page that is not whole is
// refused; and a page needs gnuplot for its charts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "app/cli.h"
#include "run_program.h"

namespace {

// A fixture, and what reads it back: memscale-report's report of it.
struct RoundTrip {
  const char* name;
  const char* fixture;
  std::vector<std::string> before;  // the options before the file
};

void PrintTo(const RoundTrip& t, std::ostream* os) { *os << t.name; }

const RoundTrip kRoundTrips[] = {
    {"Runs", "quick_start.json", {}},
    {"RunsVerbose", "repeat_auto.json", {"--verbose"}},
    {"Hierarchy", "hierarchy_15_cpus.json", {}},
    {"Scaling", "scaling_15_cpus.json", {"--verbose"}},
    {"Latency", "latency_15_cpus.json", {}},
    {"Comparison", "configs_15_cpus.json", {"--verbose"}},
    {"ServerSweep", "server_192.json", {}},
    {"NodeMatrix", "nodes_4_cxl.json", {"--verbose"}},
};

// memscale-report run in folder.
Result Report(const std::string& folder, std::vector<std::string> args) {
  return RunProgram(Launch{REPORT_BIN, args, {"COLUMNS=100"}, "/dev/null", Stdout::kCaptured,
                           folder});
}

class PageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The page of saved results, read back under the same name, gives the same
// report, byte for byte, as the JSON itself: its notes, figures and verdicts.
TEST_P(PageRoundTrip, ReadsBackAsItsJson) {
  const RoundTrip& t = GetParam();
  const std::string json = Folder(std::string("json-") + t.name);
  const std::string page = Folder(std::string("page-") + t.name);
  fs::copy_file(Fixture(t.fixture), json + "/results");
  const Result written =
      Report(json, {"--format", "html", "--output", page + "/results", "results"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.err, "");
  for (const std::vector<std::string>& format :
       {std::vector<std::string>{}, {"--json"}, {"--csv"}}) {
    std::vector<std::string> args = t.before;
    args.insert(args.end(), format.begin(), format.end());
    args.push_back("results");
    const Result from_json = Report(json, args);
    const Result from_page = Report(page, args);
    ASSERT_EQ(from_json.status, 0) << from_json.err;
    EXPECT_EQ(from_page.status, from_json.status) << from_page.err;
    EXPECT_EQ(from_page.out, from_json.out);
    EXPECT_EQ(from_page.err, from_json.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PageRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// A page where saved results go: compared with JSON, a fleet of pages, and
// a chart drawn again from one.
TEST(Page, StandsWhereSavedResultsGo) {
  const std::string json = Folder("where-json");
  const std::string page = Folder("where-page");
  for (const char* node : {"node-a.json", "node-b.json", "node-c.json", "node-d.json"}) {
    fs::create_directories(json + "/fleet");
    fs::create_directories(page + "/fleet");
    fs::copy_file(kFixtures + "/fleet/" + node, json + "/fleet/" + node);
    const Result r = Report(json, {"--format", "html", "--output", page + "/fleet/" + node,
                                   std::string("fleet/") + node});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  fs::copy_file(Fixture("quick_start.json"), json + "/mine");
  fs::copy_file(Fixture("repeat_auto.json"), json + "/theirs");
  fs::copy_file(Fixture("quick_start.json"), page + "/mine");
  ASSERT_EQ(Report(json, {"--format", "html", "--output", page + "/theirs", "theirs"}).status, 0);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--compare", "mine", "theirs"},
        {"--compare", "--json", "mine", "theirs"},
        {"--fleet", "fleet"},
        {"--fleet", "--json", "fleet"}}) {
    const Result from_json = Report(json, args);
    const Result from_page = Report(page, args);
    ASSERT_EQ(from_json.status, 0) << from_json.err;
    EXPECT_EQ(from_page.status, 0) << from_page.err;
    EXPECT_EQ(from_page.out, from_json.out) << args[0];
  }
  const Result plot = Report(page, {"--plot", "again.svg", "theirs"});
  ASSERT_EQ(plot.status, 0) << plot.err;
  EXPECT_TRUE(IsSvg(ReadFile(page + "/again.svg")));
}

// A page's JSON block as the reader finds it.
const char kOpen[] = "<script type=\"application/json\" id=\"memscale-report-data\">";
const char kGenerator[] = "<meta name=\"generator\" content=\"memscale-report\">";

// A page that is not whole, or not ours, is refused with why, status 2.
TEST(Page, RefusesAPageThatIsNotWhole) {
  const std::string results = ReadFile(Fixture("quick_start.json"));
  const std::string head = std::string("<!DOCTYPE html>\n<html><head>") + kGenerator + "</head><body>";
  const struct {
    const char* name;
    std::string page;
    const char* why;
  } kPages[] = {
      {"NotOurs", "<!DOCTYPE html>\n<html><body><p>a report</p></body></html>\n",
       "an HTML page that is not memscale-report's"},
      {"NoBlock", head + "<p>no data</p></body></html>\n", "without its saved results"},
      {"TwoBlocks", head + kOpen + results + "</script>" + kOpen + results + "</script></body>",
       "two blocks of saved results"},
      {"BlockNotClosed", head + kOpen + results, "cut short"},
      {"JsonCutShort", head + kOpen + results.substr(0, results.size() / 2) + "</script></body>",
       "quick|JSON|parse|end"},
      {"BlockNotJson", head + kOpen + "<p>hi</p></script></body>", "JSON|parse|syntax"},
  };
  for (const auto& p : kPages) {
    const std::string path = TextFile(std::string("refused-") + p.name + ".html", p.page);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path}, {"--compare", Fixture("quick_start.json"), path},
          {"--plot", ScratchDir() + "/refused.svg", path}}) {
      const Result r = Report(ScratchDir(), args);
      EXPECT_EQ(r.status, 2) << p.name << " " << args[0] << "\n" << r.err;
      EXPECT_NE(r.err.find(path), std::string::npos) << p.name << "\n" << r.err;
      EXPECT_TRUE(std::regex_search(r.err, std::regex(p.why))) << p.name << "\n" << r.err;
      EXPECT_EQ(r.out, "") << p.name;
    }
  }
}

// A page is read within bounds: its block within saved results' 32 MiB, the
// page within 64 MiB, whatever lies beside the block.
TEST(Page, IsReadWithinBounds) {
  const std::string head = std::string("<!DOCTYPE html>\n<html><head>") + kGenerator + "</head><body>";
  const std::string results = ReadFile(Fixture("quick_start.json"));
  const struct {
    const char* name;
    std::string page;
    const char* why;
  } kPages[] = {
      {"BlockOverSavedBounds",
       head + kOpen + "{" + std::string(33u << 20, ' ') + "}</script></body>",
       "larger than any saved results (more than 32 MiB)"},
      {"PageOverItsBounds",
       head + kOpen + results + "</script><!--" + std::string(65u << 20, ' ') + "--></body>",
       "larger than any page (more than 64 MiB)"},
  };
  for (const auto& p : kPages) {
    const std::string path = TextFile(std::string("bounds-") + p.name + ".html", p.page);
    const Result r = Report(ScratchDir(), {path});
    EXPECT_EQ(r.status, 2) << p.name << "\n" << r.err;
    EXPECT_NE(r.err.find(p.why), std::string::npos) << p.name << "\n" << r.err;
    fs::remove(path);
  }
}

// The page's charts are gnuplot's: without it, no page, status 1, and why.
TEST(Page, NeedsGnuplotForItsCharts) {
  const std::string empty = Folder("no-gnuplot");
  const Result r = RunProgram(Launch{REPORT_BIN,
                                     {"--format", "html", "--output", empty + "/page.html",
                                      Fixture("quick_start.json")},
                                     {"PATH=" + empty},
                                     "/dev/null"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot draw the page's charts: gnuplot not found"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(empty + "/page.html"));
  // Markdown names the charts and draws none: it needs no gnuplot.
  const Result md = RunProgram(Launch{REPORT_BIN, {"--format", "markdown",
                                                   Fixture("quick_start.json")},
                                      {"PATH=" + empty}, "/dev/null"});
  EXPECT_EQ(md.status, 0) << md.err;
  EXPECT_EQ(md.out.rfind("# memscale-report: ", 0), 0u) << md.out;
}

}  // namespace
