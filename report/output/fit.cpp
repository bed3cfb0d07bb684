// Notes fitted to the screen: cut to a screen's worth in a brief report,
// and wrapped to the width of the screen where it is known.
#include <string>

#include "output/output.h"
#include "text/text.h"

namespace {

// The screen's width, as SetNoteColumns was told; 0 when unknown.
size_t note_columns = 0;

// Whether text[at] begins a character, not continues one.
bool StartsCharacter(const std::string& text, size_t at) {
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// line wrapped into lines of at most columns characters, each after the
// first indented by indent spaces; broken at a space where there is one.
std::string Wrapped(const std::string& line, size_t columns, size_t indent) {
  std::string out;
  size_t from = 0, room = columns;
  while (true) {
    // Where room characters from from end, in bytes.
    size_t end = from, shown = 0;
    while (end < line.size() && shown < room) {
      ++end;
      while (end < line.size() && !StartsCharacter(line, end)) ++end;
      ++shown;
    }
    if (end == line.size()) return out + line.substr(from);
    size_t cut = line.rfind(' ', end);
    if (cut == std::string::npos || cut <= from) cut = end;  // one long word: cut inside it
    out += line.substr(from, cut - from) + "\n" + std::string(indent, ' ');
    from = cut;
    while (from < line.size() && line[from] == ' ') ++from;
    room = columns - indent;
  }
}

}  // namespace

void SetNoteColumns(size_t columns) { note_columns = columns; }

std::string NoteLine(const std::string& note, Detail detail) {
  const std::string prefix = "note: ";
  std::string text = Printable(note);
  // Bytes, not characters: a note with other than ASCII is cut a little early.
  const size_t room = kScreenColumns * kBriefNoteLines - prefix.size();
  if (detail == Detail::kBrief && text.size() > room) {
    const std::string rest = "; ... (--verbose says the rest)";
    size_t cut = text.rfind("; ", room - rest.size());
    if (cut == std::string::npos || cut == 0) cut = text.rfind(' ', room - rest.size());
    if (cut == std::string::npos || cut == 0) {
      // One long word: cut before a character, not inside one.
      cut = room - rest.size();
      while (cut > 0 && !StartsCharacter(text, cut)) --cut;
    }
    text = text.substr(0, cut) + rest;
  }
  if (note_columns < kLeastColumns) return prefix + text;
  return Wrapped(prefix + text, note_columns, prefix.size());
}
