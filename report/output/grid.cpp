// A table as cells: the one form of a report's rows that the CSV, the page
// and Markdown each render in their own way.
#include "output/output.h"

void WriteGridCsv(std::ostream& out, const Grid& grid) {
  // The header takes each column's short name and writes it as it is; names are not passed through
  // CsvText, so they must hold no comma or quote.
  for (size_t i = 0; i < grid.columns.size(); ++i) {
    out << (i > 0 ? "," : "") << grid.columns[i].name;
  }
  out << "\n";
  for (const std::vector<Cell>& row : grid.rows) {
    // Goes by the row's own length, not the number of columns, so a short or long row is written
    // as it stands. Whoever fills the grid keeps them equal, and marks as quoted the cells whose
    // text needs CsvText.
    for (size_t i = 0; i < row.size(); ++i) {
      out << (i > 0 ? "," : "") << (row[i].quoted ? CsvText(row[i].text) : row[i].text);
    }
    out << "\n";
  }
}

const char* NoteKindName(NoteKind kind) {
  // There is no default case, which lets a compiler that checks enum switches point out a kind
  // without a name. A value that no case matches ends at "note" below. The names are literals, so
  // the pointer stays valid and is not to be freed.
  switch (kind) {
    case NoteKind::kBusyFirst: return "busy first";
    case NoteKind::kHeadline: return "headline";
    case NoteKind::kLimiter: return "limiter";
    case NoteKind::kReach: return "reach";
    case NoteKind::kIntervals: return "intervals";
    case NoteKind::kDisturbed: return "disturbed";
    case NoteKind::kMachine: return "machine";
    case NoteKind::kCpus: return "cpus";
    case NoteKind::kLevels: return "levels";
    case NoteKind::kVerdicts: return "verdicts";
    case NoteKind::kReportedCache: return "reported cache";
    case NoteKind::kDisagreement: return "disagreement";
    case NoteKind::kHypervisor: return "hypervisor";
    case NoteKind::kMeasuringBusy: return "measuring busy";
    case NoteKind::kScaling: return "scaling";
    case NoteKind::kSaturation: return "saturation";
    case NoteKind::kSweep: return "sweep";
    case NoteKind::kPeak: return "peak";
    case NoteKind::kPageSizes: return "page sizes";
    case NoteKind::kLatency: return "latency";
    case NoteKind::kPassKernel: return "pass kernel";
    case NoteKind::kContext: return "context";
    case NoteKind::kBusy: return "busy";
    case NoteKind::kGovernor: return "governor";
    case NoteKind::kNodes: return "nodes";
  }
  return "note";
}
