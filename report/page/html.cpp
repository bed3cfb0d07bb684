// The page as HTML: one file with its style, charts and data inside it, and
// a policy that lets it fetch nothing and run nothing. Every outside text
// goes through HtmlText; the saved results through ScriptJson.
#include <algorithm>
#include <cstdio>

#include "page/page.h"
#include "text/text.h"

namespace {

// The page's own style: plain, readable, and printed as it shows. No font
// or picture from elsewhere: the policy below would refuse it.
const char kStyle[] =
    "body{font-family:system-ui,sans-serif;max-width:72rem;margin:2rem auto;padding:0 1rem;"
    "color:#1a1a1a;line-height:1.45}\n"
    "h1{font-size:1.5rem}h2{font-size:1.2rem;margin-top:2rem;border-bottom:1px solid #ccc}\n"
    "ul.notes{list-style:none;padding:0}\n"
    "li.note{margin:.4rem 0;padding:.3rem .6rem;border-left:4px solid #bbb}\n"
    "li.note[data-kind=\"headline\"]{border-left-color:#1f5fbf;font-weight:600}\n"
    "li.note[data-kind=\"busy first\"],li.note[data-kind=\"busy\"],"
    "li.note[data-kind=\"measuring busy\"],li.note[data-kind=\"disturbed\"]"
    "{border-left-color:#c77700;background:#fff6e5}\n"
    "li.note[data-kind=\"reach\"],li.note[data-kind=\"disagreement\"]"
    "{border-left-color:#b00020;background:#fdecee}\n"
    "table{border-collapse:collapse;font-variant-numeric:tabular-nums;font-size:.9em}\n"
    "th,td{border:1px solid #ccc;padding:.2rem .5rem;text-align:right}\n"
    "th{background:#f2f2f2}\n"
    "td[data-mark=\"cache\"]{background:#e8f0fe}td[data-mark=\"between\"]{background:#f3e8fd}\n"
    "td[data-mark=\"outlier\"],td[data-mark=\"slower\"]{background:#fdecee}\n"
    "td[data-mark=\"faster\"]{background:#e6f4ea}\n"
    "td[data-mark=\"discarded\"],td[data-mark=\"moved\"]{background:#fff6e5}\n"
    "figure.chart{margin:1rem 0}figure.chart svg{max-width:100%;height:auto}\n"
    "pre{overflow-x:auto;background:#f7f7f7;padding:.6rem}\n"
    "dt{font-weight:600}dd{margin:0 0 .6rem 1rem}\n";

// A shaded cell's opacity: the least cell faint, the best at most this
// much more, dark enough to tell apart and light enough to read on.
constexpr double kLeastShade = 0.05;
constexpr double kShadeRange = 0.45;

// Nothing from elsewhere and no script; the page's own style and the
// charts' inline attributes only.
const char kPolicy[] = "default-src 'none'; style-src 'unsafe-inline'";

// gnuplot's SVG from its <svg> element on: the XML declaration before it
// has no place inside HTML.
std::string InlineSvg(const std::string& svg) {
  const size_t from = svg.find("<svg");
  return from == std::string::npos ? "" : svg.substr(from);
}

// text with the characters that HTML reads as markup written as entities.
std::string Escaped(const std::string& text) {
  std::string html;
  html.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      case '\'': html += "&#39;"; break;
      default: html += c;
    }
  }
  return html;
}

void WriteNotes(std::ostream& out, const std::vector<Note>& notes) {
  if (notes.empty()) return;
  out << "<section id=\"findings\">\n<h2>Notes</h2>\n<ul class=\"notes\">\n";
  for (const Note& note : RankedNotes(notes)) {
    const char* kind = NoteKindName(note.kind);
    out << "<li class=\"note\" data-kind=\"" << kind << "\" title=\"" << kind << "\">";
    if (!note.subject.empty()) out << "<b>" << HtmlText(note.subject) << ":</b> ";
    out << HtmlText(note.text) << "</li>\n";
  }
  out << "</ul>\n</section>\n";
}

void WriteGrid(std::ostream& out, const Grid& grid, const char* id, const char* heading) {
  if (grid.rows.empty()) return;
  out << "<section id=\"" << id << "\">\n<h2>" << heading << "</h2>\n<table>\n<thead><tr>";
  for (const Column& column : grid.columns) out << "<th>" << HtmlText(column.title) << "</th>";
  out << "</tr></thead>\n<tbody>\n";
  for (const std::vector<Cell>& row : grid.rows) {
    out << "<tr>";
    for (const Cell& cell : row) {
      out << "<td";
      if (!cell.mark.empty()) out << " data-mark=\"" << HtmlText(cell.mark) << "\"";
      // Shaded by its share of the best: a number of ours, never text.
      if (cell.shade >= 0) {
        char style[64];
        snprintf(style, sizeof style, " style=\"background:rgba(31,95,191,%.2f)\"",
                 kLeastShade + kShadeRange * std::min(1.0, cell.shade));
        out << style;
      }
      out << ">" << HtmlText(cell.text) << "</td>";
    }
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n</section>\n";
}

void WriteCharts(std::ostream& out, const std::vector<Figure>& charts) {
  if (charts.empty()) return;
  out << "<section id=\"charts\">\n<h2>Charts</h2>\n";
  for (const Figure& chart : charts) {
    out << "<figure class=\"chart\">\n";
    const std::string svg = InlineSvg(chart.svg);
    if (svg.empty()) {
      out << "<p>No chart: " << HtmlText(chart.none) << ".</p>\n";
    } else {
      out << svg << (svg.back() == '\n' ? "" : "\n");
    }
    out << "<figcaption>" << HtmlText(chart.title) << "</figcaption>\n</figure>\n";
  }
  out << "</section>\n";
}

void WriteMachines(std::ostream& out, const std::vector<Described>& machines) {
  if (machines.empty()) return;
  out << "<section id=\"machine\">\n<h2>Machine</h2>\n<dl>\n";
  for (const Described& m : machines) {
    if (!m.subject.empty()) out << "<dt>" << HtmlText(m.subject) << "</dt>";
    out << "<dd>" << HtmlText(m.words) << "</dd>\n";
  }
  out << "</dl>\n</section>\n";
}

}  // namespace

std::string HtmlText(const std::string& text) { return Escaped(Printable(text)); }

std::string ScriptJson(const std::string& json) {
  std::string safe;
  safe.reserve(json.size());
  for (char c : json) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

void WriteHtmlPage(std::ostream& out, const Page& page) {
  const std::string title = "memscale-report: " + HtmlText(page.title);
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << kPolicy << "\">\n"
      << kPageGenerator << "\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << title << "</title>\n<style>\n" << kStyle << "</style>\n</head>\n<body>\n"
      << "<h1>" << title << "</h1>\n";
  if (!page.answer.empty()) {
    out << "<section id=\"answer\">\n";
    for (const std::string& line : page.answer) out << "<p>" << HtmlText(line) << "</p>\n";
    out << "</section>\n";
  }
  WriteCharts(out, page.charts);
  WriteGrid(out, page.grid, "figures", "Figures");
  WriteGrid(out, page.matrix, "matrix", "Node by node");
  WriteNotes(out, page.notes);
  if (!page.text.empty()) {
    out << "<section id=\"report\">\n<h2>Report</h2>\n<pre>" << Escaped(ValidUtf8(page.text))
        << "</pre>\n</section>\n";
  }
  if (!page.raw.rows.empty()) {
    out << "<details id=\"raw\">\n<summary>Every point measured (" << page.raw.rows.size()
        << ")</summary>\n";
    WriteGrid(out, page.raw, "raw-points", "Every point measured");
    out << "</details>\n";
  }
  WriteMachines(out, page.machines);
  out << "<section id=\"data\">\n<h2>Saved results</h2>\n<p>This page holds its saved results, "
         "as <code>--json</code> writes them: <code>memscale-report</code> reads the page as it "
         "reads that file, to show, compare or chart it again.</p>\n</section>\n"
      << kPageDataOpen << ScriptJson(page.json) << kPageDataClose << "\n</body>\n</html>\n";
}
