// The report as GitHub-flavoured Markdown: headings, the notes as a list,
// the figures as a table, the charts by their files. Every text goes
// through MarkdownText, so no label formats, links or splits a cell.
#include "page/page.h"
#include "text/text.h"

namespace {

// What Markdown reads as formatting, a link, raw HTML, an entity or a
// table's cell border: each taken as itself after a backslash.
const char kMarkdownSpecial[] = "\\`*_[]<>|~&";

// A link's target between < and >: the characters that would end it escaped.
std::string LinkTarget(const std::string& file) {
  std::string target;
  for (char c : Printable(file)) {
    if (c == '<' || c == '>' || c == '\\') target += '\\';
    target += c;
  }
  return target;
}

}  // namespace

std::string MarkdownText(const std::string& text) {
  std::string md;
  for (char c : Printable(text)) {
    if (std::string(kMarkdownSpecial).find(c) != std::string::npos) md += '\\';
    md += c;
  }
  return md;
}

namespace {

// A grid as a table under its heading; nothing for an empty one.
void WriteMarkdownGrid(std::ostream& out, const Grid& grid, const char* heading) {
  if (grid.rows.empty()) return;
  out << "\n## " << heading << "\n\n|";
  for (const Column& column : grid.columns) out << " " << MarkdownText(column.title) << " |";
  out << "\n|";
  for (size_t i = 0; i < grid.columns.size(); ++i) out << " ---: |";
  out << "\n";
  for (const std::vector<Cell>& row : grid.rows) {
    out << "|";
    for (const Cell& cell : row) out << " " << MarkdownText(cell.text) << " |";
    out << "\n";
  }
}

}  // namespace

void WriteMarkdown(std::ostream& out, const Page& page) {
  out << "# memscale-report: " << MarkdownText(page.title) << "\n";
  if (!page.answer.empty()) {
    out << "\n## Answer\n\n";
    for (const std::string& line : page.answer) out << "- " << MarkdownText(line) << "\n";
  }
  bool named = false;
  for (const Figure& chart : page.charts) named |= !chart.file.empty();
  if (named) {
    out << "\n## Charts\n\n";
    for (const Figure& chart : page.charts) {
      if (chart.file.empty()) continue;
      out << "![" << MarkdownText(chart.title) << "](<" << LinkTarget(chart.file) << ">)\n";
    }
  }
  WriteMarkdownGrid(out, page.grid, "Figures");
  WriteMarkdownGrid(out, page.matrix, "Node by node");
  if (!page.notes.empty()) {
    out << "\n## Notes\n\n";
    // Each note says what it is of; the headline and the busy finding,
    // which the others rest on, are set in bold.
    for (const Note& note : RankedNotes(page.notes)) {
      const bool lead = note.kind == NoteKind::kBusyFirst || note.kind == NoteKind::kHeadline;
      out << "- " << (lead ? "**" : "");
      if (!note.subject.empty()) out << MarkdownText(note.subject) << ": ";
      out << MarkdownText(note.text) << (lead ? "**" : "") << "\n";
    }
  }
  if (!page.text.empty()) {
    // An indented block: each line shown as it is, nothing in it read as
    // Markdown, whatever it holds.
    out << "\n## Report\n\n";
    size_t from = 0;
    while (from < page.text.size()) {
      size_t end = page.text.find('\n', from);
      if (end == std::string::npos) end = page.text.size();
      const std::string line = ValidUtf8(page.text.substr(from, end - from));
      out << (line.empty() ? "" : "    " + line) << "\n";
      from = end + 1;
    }
  }
  if (!page.raw.rows.empty()) {
    out << "\n" << page.raw.rows.size()
        << " points measured, each round's, are left out here: the page (`--format html`) "
           "holds them folded, and the saved results (`--json`) hold them.\n";
  }
  if (!page.machines.empty()) {
    out << "\n## Machine\n\n";
    for (const Described& m : page.machines) {
      out << "- ";
      if (!m.subject.empty()) out << "**" << MarkdownText(m.subject) << ":** ";
      out << MarkdownText(m.words) << "\n";
    }
  }
}
