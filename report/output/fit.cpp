// Notes fitted to the screen: ranked, what qualifies the answer first; in a
// brief report a few of them, each cut to a screen's worth; and wrapped to
// the width of the screen where it is known.
#include <algorithm>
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

// Where each kind of note stands, lowest first: what contradicts the
// answer, then what qualifies it, then what else was measured, and the
// machine last. kMethodRank: the method and the evidence behind a verdict,
// which a brief report leaves to --verbose.
constexpr int kMethodRank = 100;
// The headline's note: the answer in full, with its evidence, first of
// what --verbose adds.
constexpr int kEvidenceRank = 90;
int RankOf(NoteKind kind) {
  switch (kind) {
    case NoteKind::kBusyFirst:
      return 0;
    case NoteKind::kReach:
    case NoteKind::kDisagreement:
    case NoteKind::kPeak:
      return 1;
    case NoteKind::kBusy:
    case NoteKind::kMeasuringBusy:
    case NoteKind::kDisturbed:
      return 2;
    case NoteKind::kScaling:
    case NoteKind::kSaturation:
    case NoteKind::kLimiter:
    case NoteKind::kLatency:
    case NoteKind::kPageSizes:
    case NoteKind::kCpus:
    case NoteKind::kGovernor:
    case NoteKind::kContext:
    case NoteKind::kNodes:
      return 3;
    case NoteKind::kIntervals:
      return 4;
    case NoteKind::kMachine:
      return 5;
    case NoteKind::kHeadline:
      return kEvidenceRank;
    case NoteKind::kLevels:
    case NoteKind::kVerdicts:
    case NoteKind::kReportedCache:
    case NoteKind::kHypervisor:
    case NoteKind::kSweep:
    case NoteKind::kPassKernel:
      break;
  }
  return kMethodRank;
}

}  // namespace

std::vector<Note> RankedNotes(const std::vector<Note>& notes) {
  std::vector<Note> ranked = notes;
  std::stable_sort(ranked.begin(), ranked.end(), [](const Note& a, const Note& b) {
    return RankOf(a.kind) < RankOf(b.kind);
  });
  return ranked;
}

void WriteNoteLines(std::ostream& out, const std::vector<Note>& notes, Detail detail) {
  // Brief, the machine keeps the last place: what qualifies the answer
  // takes the others.
  size_t machines = 0;
  for (const Note& note : notes) machines += note.kind == NoteKind::kMachine;
  const size_t room = kBriefNotes - std::min(machines, kBriefNotes);
  size_t shown = 0, left = 0;
  for (const Note& note : RankedNotes(notes)) {
    const bool machine = note.kind == NoteKind::kMachine;
    if (detail == Detail::kBrief &&
        ((!machine && shown == room) || RankOf(note.kind) >= kEvidenceRank)) {
      ++left;
      continue;
    }
    out << NoteLine(note.text, detail) << "\n";
    shown += !machine;
  }
  if (left > 0) {
    out << NoteLine(std::to_string(left) + (left == 1 ? " more note" : " more notes") +
                        ", with the method and the evidence behind each verdict: --verbose",
                    detail)
        << "\n";
  }
}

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

std::string AnswerLine(const std::string& line) {
  // Where a line breaks: past its "where: ", "why: ", "how sure: ".
  constexpr size_t kAnswerIndent = 2;
  const std::string text = Printable(line);
  if (note_columns < kLeastColumns) return text;
  return Wrapped(text, note_columns, kAnswerIndent);
}
