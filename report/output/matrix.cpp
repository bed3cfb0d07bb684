// The node-by-node matrix in words: its two tables (bandwidth, latency at
// rest), the notes on what remote memory costs and which node is slow,
// and its grid, each cell shaded by its share of the best.
#include <cstdio>

#include "output/output.h"
#include "text/text.h"

namespace {

// The figures of the cell of row and column; null where not measured.
const MatrixFigure* CellAt(const MatrixReport& m, int row, int column) {
  // A pair that is absent gives null, but a pair that is present may still hold a figure of 0.
  // Callers have to test for both.
  for (const MatrixFigure& f : m.cells) {
    if (f.cpu_node == row && f.memory_node == column) return &f;
  }
  return nullptr;
}

// Joins with commas and a last "and": {2} gives "node 2", {2, 3} "nodes 2 and 3", {1, 2, 3} "nodes
// 1, 2 and 3". An empty list would leave "nodes " with nothing after it, so callers check for that
// first.
std::string NodeList(const std::vector<int>& nodes) {
  std::string words;
  for (size_t k = 0; k < nodes.size(); ++k) {
    words += (k == 0 ? "" : k + 1 == nodes.size() ? " and " : ", ") + std::to_string(nodes[k]);
  }
  return (nodes.size() == 1 ? "node " : "nodes ") + words;
}

// One table: a row per CPU node, a column per memory node, "-" where not
// measured.
void WriteMatrixRows(std::ostream& out, const MatrixReport& m, bool latency) {
  // The seven blanks of the heading match the %-7s of the row names, and %9s matches the figures.
  // "cpus 10" and "memory 10" fill these widths exactly, so node numbers of three digits push
  // their line out.
  char cell[32];
  out << "       ";
  for (int c : m.columns) {
    snprintf(cell, sizeof cell, " %9s", ("memory " + std::to_string(c)).c_str());
    out << cell;
  }
  out << "\n";
  for (int r : m.rows) {
    snprintf(cell, sizeof cell, "%-7s", ("cpus " + std::to_string(r)).c_str());
    out << cell;
    for (int c : m.columns) {
      const MatrixFigure* f = CellAt(m, r, c);
      // A missing pair is turned into 0 and so shares the "-" of a pair without this figure. A
      // cell can therefore show bandwidth in the first table and "-" in the second.
      const double figure = f == nullptr ? 0 : latency ? f->ns : f->gbps;
      if (figure > 0) {
        snprintf(cell, sizeof cell, latency ? " %9.0f" : " %9.1f", figure);
      } else {
        snprintf(cell, sizeof cell, " %9s", "-");
      }
      // The star follows the padded figure and is not counted in its width. It hangs on the cell's
      // own flag, so it can stand behind a "-" as well.
      out << cell << (f != nullptr && f->misplaced ? "*" : "");
    }
    out << "\n";
  }
}

}  // namespace

// The legend for the star is printed by the list m.misplaced, while the stars come from each
// cell's flag: whatever fills the report has to keep the two in step.
void WriteMatrixTable(std::ostream& out, const MatrixReport& m) {
  if (!m.measured) return;
  out << "\nbandwidth node by node, GB/s, median of " << m.rounds
      << (m.rounds == 1 ? " round" : " rounds")
      << ": rows the threads' node, columns the memory's\n";
  WriteMatrixRows(out, m, false);
  out << "latency at rest node by node, ns a load: one thread on the row's node\n";
  WriteMatrixRows(out, m, true);
  if (!m.misplaced.empty()) out << "*: its pages did not lie on the column's node\n";
  if (!m.curves.empty()) {
    out << "each node alone, its own memory by threads (one a core, spread over its caches):\n";
    for (const NodeCurve& c : m.curves) out << "  " << SaturationWords(c.saturation) << "\n";
  }
}

// The order of the appends carries the punctuation. Slow nodes end with "; ", the later parts
// begin with it, and the cases of the switch between them add words with neither. A part that is
// moved or added has to keep to this, or separators double or vanish.
std::vector<Note> MatrixNotes(const MatrixReport& m) {
  // One note: the remote cost first, then the odd nodes, then what the
  // matrix could not do; a brief report cuts it after a part ("; ").
  std::vector<Note> notes;
  if (!m.measured) return notes;
  std::string words = "node by node: ";
  // A node below its siblings first: of all this finds, the one to mend.
  for (const SlowNode& slow : m.slow) {
    // A shortfall of 0.25 reads as 25 % less, for instance 75.0 against 100.0 GB/s. This is said
    // whatever the remote verdict below turns out to be.
    words += "node " + std::to_string(slow.node) + "'s own memory moves " +
             NumberText("%.0f %%", 100 * slow.shortfall) +
             " less than its siblings' (" + NumberText("%.1f", slow.gbps) + " against " +
             NumberText("%.1f GB/s", slow.siblings_gbps) +
             "): a channel missing or slower, or its memory full elsewhere; ";
  }
  switch (m.remote) {
    case RemoteCost::kPenalty:
    // An unclear penalty is worded with the same figures as a certain one and gets its caveat at
    // the end of the case, once the numbers have been given.
    case RemoteCost::kUnclear:
      words += "remote memory moves " + NumberText("%.0f %%", 100 * m.penalty) +
               " less than local, " + NumberText("%.1f", m.remote_gbps) + " against " +
               NumberText("%.1f GB/s", m.local_gbps);
      // Nodes at different distances (another socket's, a sub-NUMA
      // sibling's): the nearest and the farthest.
      if (m.farthest - m.nearest > kRemoteBand) {
        // Both are shares lost, like the penalty: 0.2 and 0.5 read as 20 % and 50 % less. They are
        // told only when they lie further apart than the band inside which remote counts as equal
        // to local; otherwise the one penalty speaks for all nodes.
        words += " (the nearest node " + NumberText("%.0f %%", 100 * m.nearest) +
                 " less, the farthest " + NumberText("%.0f %%", 100 * m.farthest) + ")";
      }
      // This one is a ratio, not a share: 1.8 prints as 1.8 x, as with 180 against 100 ns. Zero
      // means there is no latency to compare, and the sentence ends at the bandwidth.
      if (m.remote_latency > 0) {
        words += ", and a load takes " + NumberText("%.1f x", m.remote_latency) +
                 " as long, " + NumberText("%.0f", m.remote_ns) + " against " +
                 NumberText("%.0f ns", m.local_ns);
      }
      if (m.remote == RemoteCost::kUnclear) {
        words += "; but some cell moved more than its row's local one in a round: measure "
                 "again to be sure";
      }
      break;
    case RemoteCost::kWithin:
      // The percentage here is the band itself, not the difference found; the two bandwidths after
      // it show how close they were.
      words += "remote memory moves within " + NumberText("%.0f %%", 100 * kRemoteBand) +
               " of local (" + NumberText("%.1f", m.remote_gbps) + " against " +
               NumberText("%.1f GB/s", m.local_gbps) + "): no remote penalty this can tell";
      break;
    case RemoteCost::kNotMeasured: {
      // The front cell speaks for the machine only where there is one row and one column, so that
      // it is the only pair. The null test has to come before the bandwidth is read, since a
      // report may hold no cells.
      const MatrixFigure* own = m.cells.empty() ? nullptr : &m.cells.front();
      if (m.rows.size() == 1 && m.columns.size() == 1 && own != nullptr && own->gbps > 0) {
        words += "one node: its " + std::to_string(own->threads) +
                 (own->threads == 1 ? " core moves " : " cores move ") +
                 NumberText("%.1f GB/s", own->gbps) + " (its " + std::to_string(m.rounds) +
                 (m.rounds == 1 ? " round " : " rounds ") + NumberText("%.1f", own->gbps_low) +
                 "-" + NumberText("%.1f", own->gbps_high) +
                 ": this run's spread, not where another run falls)";
        if (own->ns > 0) words += ", " + NumberText("%.0f ns", own->ns) + " a load at rest";
      } else {
        words += "no remote memory of a node with CPUs to compare with local";
      }
      break;
    }
  }
  // The nodes are named even when nothing was measured on them. Their bandwidth needs a share
  // above 0, and their latency is told only inside that, so a latency ratio without a share stays
  // unsaid. A share of 0.3 reads as 30 % of their own memory's.
  if (!m.cpuless.empty()) {
    const bool one = m.cpuless.size() == 1;
    words += "; " + NodeList(m.cpuless) + (one ? " has" : " have") +
             " memory and no usable CPU (CXL memory, or HBM in flat mode)";
    if (m.cpuless_share > 0) {
      words += ": the other nodes' cores move " + NumberText("%.1f GB/s", m.cpuless_gbps) +
               " from " + (one ? "it" : "them") + ", " +
               NumberText("%.0f %%", 100 * m.cpuless_share) + " of their own memory's";
      if (m.cpuless_latency > 0) {
        words += ", at " + NumberText("%.1f x", m.cpuless_latency) + " its latency";
      }
    }
  }
  if (!m.memoryless.empty()) {
    const bool one = m.memoryless.size() == 1;
    words += "; " + NodeList(m.memoryless) + (one ? " has" : " have") + " CPUs and no memory of " +
             (one ? "its own: its cores reach" : "their own: their cores reach") +
             " every byte on another node";
  }
  if (!m.misplaced.empty()) {
    words += "; " + std::to_string(m.misplaced.size()) +
             (m.misplaced.size() == 1 ? " cell's pages" : " cells' pages") +
             " did not lie on the node they were bound to (more than " +
             NumberText("%.0f %%", 100 * kMatrixOffShare) +
             " elsewhere: the memory there ran short): no verdict uses " +
             (m.misplaced.size() == 1 ? "it" : "them");
  }
  // Only one of these is said, and what was lacking goes before the plain account of rounds and
  // time. With nothing lacking and no budget set, none of them is added.
  if (m.lack == MatrixLack::kNoBinding) {
    words += "; memory could not be bound to a node here (memscale-report was built without "
             "libnuma): each node's own memory only, by first touch";
  } else if (m.lack == MatrixLack::kBudget) {
    words += "; its budget (" + NumberText("%.0f s", m.budget_seconds) + ") held " +
             std::to_string(m.rounds) + " of the " + std::to_string(m.measurements) +
             " rounds asked";
  } else if (m.lack == MatrixLack::kInterrupted) {
    words += "; interrupted: the later cells not measured";
  } else if (m.budget_seconds > 0) {
    words += "; " + std::to_string(m.rounds) + (m.rounds == 1 ? " round" : " rounds") +
             " over every cell in " + NumberText("%.1f s", m.seconds) + " of its " +
             NumberText("%.0f s", m.budget_seconds) + " budget";
  }
  // All findings go into this one string, so a caller gets either no note or exactly one, of kind
  // kNodes.
  notes.push_back({NoteKind::kNodes, words});
  return notes;
}

namespace {

// A node's own curve in a cell, as the sweep's placements are worded; ""
// for none.
std::string CurveCell(const MatrixReport& m, int node) {
  // A node without a curve gets an empty text rather than no cell, which keeps its row as long as
  // the others.
  for (const NodeCurve& c : m.curves) {
    if (c.node == node) return SaturationWords(c.saturation);
  }
  return "";
}

}  // namespace

// An unmeasured matrix gives a grid without columns or rows. Otherwise each row is built in the
// order of the headings: the CPU node, one cell for each memory node, then the curve if there is
// one.
Grid MatrixGrid(const MatrixReport& m) {
  Grid grid;
  if (!m.measured) return grid;
  grid.columns = {{"cpu_node", "CPUs on node"}};
  for (int c : m.columns) {
    grid.columns.push_back({"memory_" + std::to_string(c),
                            "memory on node " + std::to_string(c) + ": GB/s, ns"});
  }
  // One flag decides both the heading and the cell at the end of every row, so the two cannot
  // differ in number.
  const bool curves = !m.curves.empty();
  if (curves) grid.columns.push_back({"saturation", "alone on its own memory: saturates at"});
  for (int r : m.rows) {
    std::vector<Cell> row = {{std::to_string(r)}};
    for (int c : m.columns) {
      const MatrixFigure* f = CellAt(m, r, c);
      Cell cell;
      // Bandwidth and latency share a cell here, as in "81.3, 95", or "81.3" alone without a
      // latency. Bandwidth decides: without it the cell is "-" even if a latency is known, and it
      // gets neither shade nor mark.
      if (f == nullptr || f->gbps <= 0) {
        cell.text = "-";
      } else {
        cell.text = NumberText("%.1f", f->gbps) +
                    (f->ns > 0 ? ", " + NumberText("%.0f", f->ns) : std::string());
        cell.shade = f->share;
        if (f->misplaced) cell.mark = "moved";
      }
      row.push_back(cell);
    }
    if (curves) row.push_back({CurveCell(m, r)});
    grid.rows.push_back(row);
  }
  return grid;
}
