// The page and Markdown: outside text reaches them only as text, the saved
// results come back from a page as they went in, and a page that is not
// whole or not ours gives none.
#include "page/page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- outside text as text ----

struct Escape {
  const char* name;
  std::string text;
  std::string html;      // HtmlText's
  std::string markdown;  // MarkdownText's
};

void PrintTo(const Escape& e, std::ostream* os) { *os << e.name; }

const Escape kEscapes[] = {
    {"Script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
     "\\<script\\>alert(1)\\</script\\>"},
    {"AttributeBreakout", "\"><img src=x onerror=alert(1)>",
     "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;", "\"\\>\\<img src=x onerror=alert(1)\\>"},
    {"QuoteAndEntity", "it's &amp;", "it&#39;s &amp;amp;", "it's \\&amp;"},
    {"BidiControl", "\xe2\x80\xae" "exe.txt", "\\u202eexe.txt", "\\\\u202eexe.txt"},
    {"LineBreak", "a\nb", "a\\x0ab", "a\\\\x0ab"},
    {"NotUtf8", "a\xff", "a\\xff", "a\\\\xff"},
    {"TableCell", "a|b", "a|b", "a\\|b"},
    {"Emphasis", "*x* _y_ ~z~ `c`", "*x* _y_ ~z~ `c`", "\\*x\\* \\_y\\_ \\~z\\~ \\`c\\`"},
    {"Link", "[x](javascript:y)", "[x](javascript:y)", "\\[x\\](javascript:y)"},
    {"Plain", "N = 4: 83.89 GB/s (6-11)", "N = 4: 83.89 GB/s (6-11)", "N = 4: 83.89 GB/s (6-11)"},
};

class Escaped : public ::testing::TestWithParam<Escape> {};

TEST_P(Escaped, AsTextInHtmlAndMarkdown) {
  const Escape& e = GetParam();
  EXPECT_EQ(HtmlText(e.text), e.html);
  EXPECT_EQ(MarkdownText(e.text), e.markdown);
}

INSTANTIATE_TEST_SUITE_P(Cases, Escaped, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a page with hostile text everywhere outside text may go ----

const char kHostile[] = "</script><script>alert(1)</script><img src=x onerror=alert(2)>|*x*";

Page HostilePage() {
  Page page;
  page.title = "a report";
  page.answer = {std::string("where: ") + kHostile, "why: plain", "how sure: plain"};
  page.notes = {{NoteKind::kVerdicts, std::string("verdicts of ") + kHostile},
                {NoteKind::kHeadline, "the headline"},
                {NoteKind::kBusy, kHostile, kHostile},
                {NoteKind::kBusyFirst, "busy first"}};
  page.text = std::string("set 1: ") + kHostile + "\nset 2: plain\n";
  page.grid.columns = {{"n", "N"}, {"label", "label"}, {"timed", "timed"}};
  page.grid.rows = {{{"1"}, {kHostile, true}, {"cache", false, "cache"}},
                    {{"2"}, {"plain", true}, {"memory", false, "memory"}}};
  page.charts = {{"a chart", "<?xml version=\"1.0\"?>\n<svg width=\"9\" height=\"7\"></svg>\n",
                  "", kHostile},
                 {"no chart", "", "no point to draw", ""}};
  page.machines = {{kHostile, kHostile}};
  nlohmann::ordered_json json = {{"format", "memscale-report-results"}, {"label", kHostile}};
  page.json = json.dump(2);
  return page;
}

// The page holds no markup but its own: one script element (the data), no
// image, no handler; and the saved results read back with the same values.
TEST(Html, OutsideTextIsTextAndTheDataReadsBack) {
  std::ostringstream out;
  const Page page = HostilePage();
  WriteHtmlPage(out, page);
  const std::string html = out.str();
  const auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<script"), 1u) << html;
  EXPECT_EQ(count("</script"), 1u) << html;
  EXPECT_EQ(count("<img"), 0u);
  EXPECT_EQ(count("<svg"), 1u);
  EXPECT_EQ(count("<?xml"), 0u) << "an XML declaration inside the page";
  EXPECT_NE(html.find("<p>No chart: no point to draw.</p>"), std::string::npos);
  EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"),
            std::string::npos);
  // The answer before the charts, the figures and the notes; then the
  // notes ranked: what qualifies the answer first, then the headline's
  // evidence, then the method's.
  const size_t answer = html.find("<section id=\"answer\">");
  ASSERT_NE(answer, std::string::npos);
  EXPECT_LT(answer, html.find("<section id=\"charts\">"));
  EXPECT_LT(html.find("<section id=\"charts\">"), html.find("<section id=\"figures\">"));
  EXPECT_LT(html.find("<section id=\"figures\">"), html.find("<section id=\"findings\">"));
  EXPECT_NE(html.find("<p>where: " + HtmlText(kHostile) + "</p>"), std::string::npos);
  const std::vector<std::string> order = {"busy first", "busy", "headline", "verdicts"};
  size_t at = html.find("<ul class=\"notes\">");
  for (const std::string& kind : order) {
    const size_t next = html.find("data-kind=\"" + kind + "\"", at);
    ASSERT_NE(next, std::string::npos) << kind;
    at = next + 1;
  }
  std::string json, why;
  ASSERT_TRUE(SavedJsonOfPage(html, &json, &why)) << why;
  EXPECT_EQ(nlohmann::ordered_json::parse(json), nlohmann::ordered_json::parse(page.json));
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
}

// Every row of the Markdown table has as many cells as the heading, whatever
// the labels hold; the text of a comparison stays in its indented block.
TEST(Markdown, OutsideTextBreaksNoTable) {
  std::ostringstream out;
  WriteMarkdown(out, HostilePage());
  const std::string md = out.str();
  std::istringstream lines(md);
  std::string line;
  std::vector<size_t> cells;
  const std::regex border(R"((^|[^\\])\|)");
  while (std::getline(lines, line)) {
    if (line.rfind("|", 0) != 0) continue;
    cells.push_back(std::distance(std::sregex_iterator(line.begin(), line.end(), border),
                                  std::sregex_iterator()));
  }
  ASSERT_EQ(cells.size(), 4u) << md;
  for (size_t n : cells) EXPECT_EQ(n, cells.front()) << md;
  // No '<' that is not escaped, but in the indented block and around the
  // chart's file.
  const std::regex bare(R"((^|[^\\])<)");
  std::istringstream again(md);
  while (std::getline(again, line)) {
    if (line.rfind("    ", 0) == 0) continue;
    const std::string link = "![a chart](<";
    if (line.rfind(link, 0) == 0) line = line.substr(link.size(), line.size() - link.size() - 2);
    EXPECT_FALSE(std::regex_search(line, bare)) << line;
  }
  EXPECT_NE(md.find("    set 1: </script><script>"), std::string::npos) << md;
  EXPECT_NE(md.find("![a chart](<\\</script\\>\\<script\\>alert(1)\\</script\\>\\<img src=x "
                    "onerror=alert(2)\\>|*x*>)"),
            std::string::npos)
      << md;
  EXPECT_EQ(md.find("no chart"), std::string::npos) << "a chart without a file named";
  // In the page's order: the answer, the charts, the figures, the notes.
  size_t at = 0;
  for (const char* heading : {"## Answer", "## Charts", "## Figures", "## Notes", "## Report"}) {
    const size_t next = md.find(heading, at);
    ASSERT_NE(next, std::string::npos) << heading << "\n" << md;
    at = next;
  }
}

// ---- reading a page back ----

const char kHead[] = "<!DOCTYPE html><html><head><meta name=\"generator\" "
                     "content=\"memscale-report\"></head><body>";
const char kOpen[] = "<script type=\"application/json\" id=\"memscale-report-data\">";

struct Read {
  const char* name;
  std::string page;
  bool read;
  std::string json_or_why;  // the JSON read, or a part of why not
};

void PrintTo(const Read& r, std::ostream* os) { *os << r.name; }

const Read kReads[] = {
    {"Whole", std::string(kHead) + kOpen + "{\"a\": 1}</script></body>", true, "{\"a\": 1}"},
    {"DataEscaped", std::string(kHead) + kOpen + "{\"a\": \"\\u003c/script>\"}</script>", true,
     "{\"a\": \"\\u003c/script>\"}"},
    {"NotOurs", std::string("<html>") + kOpen + "{}</script>", false, "not memscale-report's"},
    {"NoBlock", std::string(kHead) + "<script type=\"application/json\">{}</script>", false,
     "without its saved results"},
    {"TwoBlocks", std::string(kHead) + kOpen + "{}</script>" + kOpen + "{}</script>", false,
     "two blocks"},
    {"CutShort", std::string(kHead) + kOpen + "{\"a\": 1", false, "cut short"},
    {"Empty", "", false, "not memscale-report's"},
};

class PageRead : public ::testing::TestWithParam<Read> {};

TEST_P(PageRead, TakesTheOneBlockOrSaysWhyNot) {
  const Read& r = GetParam();
  std::string json, why;
  EXPECT_EQ(SavedJsonOfPage(r.page, &json, &why), r.read) << why;
  if (r.read) {
    EXPECT_EQ(json, r.json_or_why);
  } else {
    EXPECT_NE(why.find(r.json_or_why), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageRead, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptJson, HidesEveryTagFromTheParser) {
  const std::string json = R"({"a": "</script><!-- <script>", "b": [1, 2]})";
  const std::string safe = ScriptJson(json);
  EXPECT_EQ(safe.find('<'), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(safe), nlohmann::json::parse(json));
}

}  // namespace
