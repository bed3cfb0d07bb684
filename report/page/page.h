// The page: a report as one HTML file to share, which needs nothing else
// and holds its saved results, read back as saved JSON (html.cpp, read.cpp);
// and the report as Markdown, to paste into an issue (markdown.cpp). Both
// render what output/ and the charts give and judge nothing. Outside text
// reaches either only escaped, as text. Includes output/ and text/.
#ifndef MEMSCALE_REPORT_PAGE_H
#define MEMSCALE_REPORT_PAGE_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "output/output.h"

// A chart of the report: drawn into the page as SVG, named by its file in
// Markdown.
struct Figure {
  std::string title;  // ours: what the chart shows
  std::string svg;    // as gnuplot drew it; "" where it has no point
  std::string none;   // why it has no point, then
  std::string file;   // the file --plot draws it into; "" where not asked for
};
// What the report knows of a machine: of which (a set's label, "machine";
// "" where the words say it themselves, as the context does), in words.
struct Described {
  std::string subject;
  std::string words;
};
struct Page {
  std::string title;               // ours: what the report is of
  std::vector<std::string> answer; // where, why, how sure: the lines the report opens with
  std::vector<Note> notes;         // in full
  std::string text;                // the report as text, where its findings are no notes:
                                   // as the terminal shows it, outside text made printable
  Grid grid;                       // the figures, as the terminal's table shows them
  Grid raw;                        // every point they sum up, where they do (folded away)
  Grid matrix;                     // node by node, each cell shaded by its share of the best
  std::vector<Figure> charts;
  std::vector<Described> machines;
  std::string json;                // the saved results, as --json writes them (HTML only)
};

// The page in the reader's order: the title, the answer, the charts
// inline, the figures, the notes ranked, the raw points folded away, the
// machines, and the saved results in one JSON block. A Content-Security-Policy lets the page load nothing and run
// nothing.
void WriteHtmlPage(std::ostream& out, const Page& page);
// The same as GitHub-flavoured Markdown, readable as plain text too, in the
// same order: the answer, each chart by its file, the figures as a table,
// the notes as a list; the raw points left out and named.
void WriteMarkdown(std::ostream& out, const Page& page);

// text made printable (text.h's Printable) and escaped for HTML.
std::string HtmlText(const std::string& text);
// text made printable and escaped for Markdown: no character of it
// formats, links or ends a table cell.
std::string MarkdownText(const std::string& text);
// JSON made safe inside a <script> element: every '<' written as \u003c,
// which JSON reads as the same character.
std::string ScriptJson(const std::string& json);

// How a reader knows a page as memscale-report's, and finds its data.
constexpr char kPageGenerator[] = "<meta name=\"generator\" content=\"memscale-report\">";
constexpr char kPageDataOpen[] =
    "<script type=\"application/json\" id=\"memscale-report-data\">";
constexpr char kPageDataClose[] = "</script>";
// The largest page read: its saved results' bound (saved.h's 32 MiB) and
// as much again for the charts and the table beside them.
constexpr size_t kMaxPageBytes = 64u << 20;

// The saved results a page holds, in *json, found by its block alone;
// nothing else of the page is parsed. False, with why, for a page that is
// not memscale-report's, or has no block, two, or one cut short.
bool SavedJsonOfPage(const std::string& page, std::string* json, std::string* why);

#endif  // MEMSCALE_REPORT_PAGE_H
