// The node-by-node matrix in saved results: its rows and columns, and each
// cell's measurements as made; read back as made, judged again.
#include <set>
#include <utility>

#include "measure/matrix.h"
#include "saved/types.h"

namespace saved {

namespace {

// The highest node number read: Linux numbers at most 1024 nodes.
constexpr long long kMostNode = 1023;
// Nodes of one axis: as many.
constexpr size_t kMostNodes = 1024;
// Cells: every pair of 64 nodes; more is refused, as no machine has them
// both with CPUs and memory.
constexpr size_t kMostCells = 64 * 64;
// Measurements of a cell and chase repetitions: ten times those made.
constexpr size_t kMostCellFigures = 10 * kMatrixChaseRepetitions;
// Each node's curve: 24 counts a round at most, ten times the rounds made,
// of 1,024 nodes.
constexpr size_t kMostNodePoints = 1024 * 24 * 10 * kMatrixMeasurements;

// How saved results name what the matrix could not do.
const char* MatrixLackName(MatrixLack lack) {
  // There is no default case, so a compiler that checks enum switches can point out a new value
  // without a name. kNone leaves the switch and shares the final return.
  switch (lack) {
    case MatrixLack::kNoBinding:
      return "no binding";
    case MatrixLack::kInterrupted:
      return "interrupted";
    case MatrixLack::kBudget:
      return "budget";
    case MatrixLack::kNone:
      break;
  }
  return "none";
}

MatrixLack MatrixLackFromJson(const Json& v, const std::string& field) {
  const std::string name = Text(v, field);
  // Each candidate is compared through MatrixLackName, which keeps one spelling for writing and
  // reading. A new value must be added to this list as well as to the switch; otherwise its saved
  // name is refused on reading.
  for (MatrixLack lack : {MatrixLack::kNone, MatrixLack::kNoBinding, MatrixLack::kInterrupted,
                          MatrixLack::kBudget}) {
    if (name == MatrixLackName(lack)) return lack;
  }
  throw BadField(field, "not none, no binding, interrupted or budget");
}

Json Figures(const std::vector<double>& figures) {
  Json list = Json::array();
  for (double f : figures) list.push_back(Rounded(f));
  return list;
}

// An empty list is accepted, so a cell may lack its bandwidths or its latencies. The caller gives
// the upper limit, which differs between the two.
std::vector<double> FiguresFromJson(const Json& v, const std::string& field, double highest) {
  ListOf(v, field, 0, kMostCellFigures, "figures");
  std::vector<double> figures;
  for (size_t k = 0; k < v.size(); ++k) {
    const double f = Number(v[k], field + "[" + std::to_string(k) + "]", highest);
    // Zero is refused as well as anything below it: a measurement that was made has a value. The
    // error carries the index, such as "[2]" for the third figure.
    if (!(f > 0)) throw BadField(field + "[" + std::to_string(k) + "]", "not above 0");
    figures.push_back(f);
  }
  return figures;
}

// The vector keeps the saved order, so nodes told as 1, 0 stay in that order; the set serves only
// to find repeats. At least one node is needed, as a matrix without a row or a column has no
// cells.
std::vector<int> NodesFromJson(const Json& v, const std::string& field) {
  ListOf(v, field, 1, kMostNodes, "nodes");
  std::vector<int> nodes;
  std::set<int> seen;
  for (size_t k = 0; k < v.size(); ++k) {
    const int node =
        static_cast<int>(Integer(v[k], field + "[" + std::to_string(k) + "]", 0, kMostNode));
    // insert reports in second whether the node was new, so one call both looks it up and records
    // it.
    if (!seen.insert(node).second) throw BadField(field, "names node " + std::to_string(node) + " twice");
    nodes.push_back(node);
  }
  return nodes;
}

}  // namespace

Json MatrixObject(const NodeMatrix& matrix) {
  Json cells = Json::array();
  for (const MatrixCell& c : matrix.cells) {
    // One flag, pages_told, governs both page counts, so they are numbers together or null
    // together; MatrixFromJson refuses a cell where only one is null.
    cells.push_back({{"cpu_node", c.cpu_node},
                     {"memory_node", c.memory_node},
                     {"threads", c.threads},
                     {"gbps", Figures(c.gbps)},
                     {"latency_ns", Figures(c.latency_ns)},
                     {"pages_sampled", c.pages_told ? Json(c.pages_sampled) : Json(nullptr)},
                     {"pages_off_node", c.pages_told ? Json(c.pages_elsewhere) : Json(nullptr)}});
  }
  Json points = Json::array();
  for (const NodePoint& p : matrix.node_points) {
    points.push_back(
        {{"node", p.node}, {"threads", p.threads}, {"round", p.round}, {"gbps", Rounded(p.gbps)}});
  }
  Json object = {{"cpu_nodes", matrix.cpu_nodes},
          {"memory_nodes", matrix.memory_nodes},
          {"measurements", matrix.measurements},
          {"rounds", matrix.rounds},
          {"total_bytes", matrix.total_bytes},
          {"latency_bytes", matrix.latency_bytes},
          {"lack", MatrixLackName(matrix.lack)},
          {"pinned", matrix.pinned},
          {"seconds", Rounded(matrix.seconds)},
          {"budget_seconds", Rounded(matrix.budget_seconds)},
          {"cells", cells}};
  // Only where measured: each node's own curve.
  if (!points.empty()) object["node_points"] = points;
  return object;
}

NodeMatrix MatrixFromJson(const Json& j) {
  const std::string at = "node_matrix";
  // Checked first, so that a null or a list is refused under the name of the whole matrix and not
  // under that of its first field.
  if (!j.is_object()) throw BadField(at, "not an object");
  NodeMatrix m;
  m.cpu_nodes = NodesFromJson(Member(j, "cpu_nodes", at), at + ".cpu_nodes");
  m.memory_nodes = NodesFromJson(Member(j, "memory_nodes", at), at + ".memory_nodes");
  m.measurements = static_cast<int>(
      Integer(Member(j, "measurements", at), at + ".measurements", 1, kMaxRounds));
  // 0 is allowed here and for total_bytes, while measurements and latency_bytes start at 1.
  m.rounds = static_cast<int>(Integer(Member(j, "rounds", at), at + ".rounds", 0, kMaxRounds));
  m.total_bytes = Integer(Member(j, "total_bytes", at), at + ".total_bytes", 0, kMaxMemoryBytes);
  m.latency_bytes =
      Integer(Member(j, "latency_bytes", at), at + ".latency_bytes", 1, kMaxMemoryBytes);
  m.lack = MatrixLackFromJson(Member(j, "lack", at), at + ".lack");
  m.pinned = Boolean(Member(j, "pinned", at), at + ".pinned");
  m.seconds = Number(Member(j, "seconds", at), at + ".seconds", kMaxSeconds);
  m.budget_seconds = Number(Member(j, "budget_seconds", at), at + ".budget_seconds", kMaxSeconds);
  // Sets for looking up the nodes named by cells and points. They must be built after both node
  // lists are read; the vectors in m keep the order.
  const std::set<int> rows(m.cpu_nodes.begin(), m.cpu_nodes.end());
  const std::set<int> columns(m.memory_nodes.begin(), m.memory_nodes.end());
  // At least one cell is needed, but not one for every pair: 2 rows and 2 columns with 3 cells are
  // read as they stand, so users of the matrix must expect gaps.
  const Json& cells = ListOf(Member(j, "cells", at), at + ".cells", 1, kMostCells, "cells");
  std::set<std::pair<int, int>> seen;
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string p = at + ".cells[" + std::to_string(i) + "]";
    const Json& q = cells[i];
    MatrixCell c;
    c.cpu_node = static_cast<int>(Integer(Member(q, "cpu_node", p), p + ".cpu_node", 0, kMostNode));
    c.memory_node =
        static_cast<int>(Integer(Member(q, "memory_node", p), p + ".memory_node", 0, kMostNode));
    // Range alone is not enough: a cell for node 5 in a matrix with the rows 0 and 1 would belong
    // to no row. The column is checked in the same way.
    if (rows.count(c.cpu_node) == 0) throw BadField(p + ".cpu_node", "not one of cpu_nodes");
    if (columns.count(c.memory_node) == 0) {
      throw BadField(p + ".memory_node", "not one of memory_nodes");
    }
    // The pair is ordered: CPUs of node 0 with memory of node 1 is another cell than CPUs of 1
    // with memory of 0, and both may be told. The same pair a second time is refused, as nothing
    // says which of the two counts.
    if (!seen.insert({c.cpu_node, c.memory_node}).second) throw BadField(p, "a pair told twice");
    c.threads = static_cast<int>(Integer(Member(q, "threads", p), p + ".threads", 1, kMaxCpus));
    c.gbps = FiguresFromJson(Member(q, "gbps", p), p + ".gbps", kMaxGbps);
    c.latency_ns = FiguresFromJson(Member(q, "latency_ns", p), p + ".latency_ns", kMaxSeconds);
    const Json& sampled = Member(q, "pages_sampled", p);
    const Json& off = Member(q, "pages_off_node", p);
    // The two is_null results differ exactly when one count is told and the other is not.
    if (sampled.is_null() != off.is_null()) {
      throw BadField(p, "pages_sampled and pages_off_node not both told or both null");
    }
    if (!sampled.is_null()) {
      c.pages_told = true;
      c.pages_sampled = Integer(sampled, p + ".pages_sampled", 0, kMaxMemoryBytes);
      // The limit is the sampled count, so that must be read first: of 512 pages sampled, 600
      // cannot lie elsewhere.
      c.pages_elsewhere = Integer(off, p + ".pages_off_node", 0, c.pages_sampled);
    }
    m.cells.push_back(c);
  }
  if (j.contains("node_points")) {
    const Json& points = j["node_points"];
    const std::string p = at + ".node_points";
    ListOf(points, p, 0, kMostNodePoints, "points");
    for (size_t i = 0; i < points.size(); ++i) {
      const std::string q = p + "[" + std::to_string(i) + "]";
      NodePoint point;
      point.node = static_cast<int>(Integer(Member(points[i], "node", q), q + ".node", 0, kMostNode));
      // The curves belong to nodes with CPUs, so a point is matched against the rows only; a node
      // that appears just among memory_nodes is refused.
      if (rows.count(point.node) == 0) throw BadField(q + ".node", "not one of cpu_nodes");
      point.threads =
          static_cast<int>(Integer(Member(points[i], "threads", q), q + ".threads", 1, kMaxCpus));
      point.round =
          static_cast<int>(Integer(Member(points[i], "round", q), q + ".round", 0, kMaxRounds));
      point.gbps = Number(Member(points[i], "gbps", q), q + ".gbps", kMaxGbps);
      // The same rule as FiguresFromJson applies to the figures of a cell: 0 is no measurement.
      if (!(point.gbps > 0)) throw BadField(q + ".gbps", "not above 0");
      m.node_points.push_back(point);
    }
  }
  return m;
}

}  // namespace saved
