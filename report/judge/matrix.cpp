// The node-by-node matrix, judged: each cell's median and range, what
// remote memory costs against local, and the nodes whose own memory moves
// clearly less than their siblings'. A cell whose pages did not lie where
// they were bound takes part in no verdict.
#include <algorithm>
#include <set>

#include "judge/judge.h"
#include "runs/interval.h"

namespace {

double MeanOf(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v;
  return x.empty() ? 0 : sum / x.size();
}

MatrixFigure FigureOfCell(const MatrixCell& cell) {
  MatrixFigure f;
  f.cpu_node = cell.cpu_node;
  f.memory_node = cell.memory_node;
  f.threads = cell.threads;
  f.local = cell.cpu_node == cell.memory_node;
  if (!cell.gbps.empty()) {
    f.gbps = Median(cell.gbps);
    f.gbps_low = *std::min_element(cell.gbps.begin(), cell.gbps.end());
    f.gbps_high = *std::max_element(cell.gbps.begin(), cell.gbps.end());
  }
  if (!cell.latency_ns.empty()) {
    f.ns = Median(cell.latency_ns);
    f.ns_low = *std::min_element(cell.latency_ns.begin(), cell.latency_ns.end());
    f.ns_high = *std::max_element(cell.latency_ns.begin(), cell.latency_ns.end());
  }
  if (cell.pages_told && cell.pages_sampled > 0) {
    f.off_share = static_cast<double>(cell.pages_elsewhere) / cell.pages_sampled;
    f.misplaced = f.off_share > kMatrixOffShare;
  }
  return f;
}

// Whether a is below b in every round both made (at least one): a drift
// of the machine falls on one round's cells alike.
bool BelowInEveryRound(const std::vector<double>& a, const std::vector<double>& b,
                       double share = 1) {
  const size_t rounds = std::min(a.size(), b.size());
  for (size_t r = 0; r < rounds; ++r) {
    if (!(a[r] < share * b[r])) return false;
  }
  return rounds > 0;
}

// Whether a cell's figures may take part in a verdict.
bool Usable(const MatrixFigure& f) { return f.gbps > 0 && !f.misplaced; }

}  // namespace

MatrixReport JudgeMatrix(const NodeMatrix& matrix) {
  MatrixReport report;
  report.measured = matrix.measured();
  report.rows = matrix.cpu_nodes;
  report.columns = matrix.memory_nodes;
  report.lack = matrix.lack;
  report.measurements = matrix.measurements;
  report.rounds = matrix.rounds;
  report.seconds = matrix.seconds;
  report.budget_seconds = matrix.budget_seconds;
  if (!report.measured) return report;
  const std::set<int> rows(matrix.cpu_nodes.begin(), matrix.cpu_nodes.end());
  const std::set<int> columns(matrix.memory_nodes.begin(), matrix.memory_nodes.end());
  for (int c : matrix.memory_nodes) {
    if (rows.count(c) == 0) report.cpuless.push_back(c);
  }
  for (int r : matrix.cpu_nodes) {
    if (columns.count(r) == 0) report.memoryless.push_back(r);
  }
  for (const MatrixCell& cell : matrix.cells) report.cells.push_back(FigureOfCell(cell));
  for (size_t k = 0; k < report.cells.size(); ++k) {
    report.best_gbps = std::max(report.best_gbps, report.cells[k].gbps);
    if (report.cells[k].misplaced) report.misplaced.push_back(static_cast<int>(k));
  }
  for (MatrixFigure& f : report.cells) {
    f.share = report.best_gbps > 0 ? f.gbps / report.best_gbps : 0;
  }
  // Each node's own memory against its siblings': its median below theirs
  // by more than the band, and so in every round, against the median of
  // the siblings' own cells of that round.
  std::vector<size_t> own;
  for (size_t k = 0; k < report.cells.size(); ++k) {
    if (report.cells[k].local && Usable(report.cells[k])) own.push_back(k);
  }
  for (size_t k : own) {
    std::vector<double> others;
    std::vector<std::vector<double>> by_round;
    for (size_t j : own) {
      if (j == k) continue;
      others.push_back(report.cells[j].gbps);
      const std::vector<double>& g = matrix.cells[j].gbps;
      if (by_round.size() < g.size()) by_round.resize(g.size());
      for (size_t r = 0; r < g.size(); ++r) by_round[r].push_back(g[r]);
    }
    if (others.empty()) continue;
    std::vector<double> siblings_by_round;
    for (const std::vector<double>& round : by_round) {
      // A round some sibling missed compares with the others of it.
      siblings_by_round.push_back(Median(round));
    }
    const double siblings = Median(others);
    const MatrixFigure& f = report.cells[k];
    if (f.gbps < (1 - kSlowNodeBand) * siblings &&
        BelowInEveryRound(matrix.cells[k].gbps, siblings_by_round, 1 - kSlowNodeBand)) {
      report.slow.push_back({f.cpu_node, f.gbps, siblings, 1 - f.gbps / siblings});
    }
  }
  std::set<int> slow_nodes;
  for (const SlowNode& s : report.slow) slow_nodes.insert(s.node);
  // Remote against local, row by row: each row with its own memory and
  // another node's of CPUs, both usable. A CPU-less node's memory (CXL,
  // HBM) is another kind, its figures apart; so is a slow node's row,
  // whose own memory is no measure of local.
  const std::set<int> cpuless(report.cpuless.begin(), report.cpuless.end());
  std::vector<double> local, remote, local_ns, remote_ns, far_gbps, far_ns;
  bool compared = false, apart = true;
  for (int r : matrix.cpu_nodes) {
    const MatrixFigure* own = nullptr;
    const MatrixCell* own_cell = nullptr;
    for (size_t k = 0; k < report.cells.size(); ++k) {
      const MatrixFigure& f = report.cells[k];
      if (f.cpu_node == r && f.local && Usable(f) && slow_nodes.count(r) == 0) {
        own = &f;
        own_cell = &matrix.cells[k];
      }
    }
    for (size_t k = 0; k < report.cells.size(); ++k) {
      const MatrixFigure& f = report.cells[k];
      if (f.cpu_node != r || f.local || !Usable(f)) continue;
      if (cpuless.count(f.memory_node) > 0) {
        far_gbps.push_back(f.gbps);
        if (f.ns > 0) far_ns.push_back(f.ns);
        continue;
      }
      if (own == nullptr) continue;
      const double cost = 1 - f.gbps / own->gbps;
      report.nearest = compared ? std::min(report.nearest, cost) : cost;
      report.farthest = compared ? std::max(report.farthest, cost) : cost;
      compared = true;
      remote.push_back(f.gbps);
      if (f.ns > 0) remote_ns.push_back(f.ns);
      // A cell named slower than local must be so in every round.
      if (cost > kRemoteBand && !BelowInEveryRound(matrix.cells[k].gbps, own_cell->gbps)) {
        apart = false;
      }
    }
    if (own == nullptr) continue;
    local.push_back(own->gbps);
    if (own->ns > 0) local_ns.push_back(own->ns);
  }
  report.cpuless_gbps = MeanOf(far_gbps);
  report.cpuless_ns = MeanOf(far_ns);
  // Against the local cells of the rows that have them.
  const double local_gbps = MeanOf(local), local_ns_mean = MeanOf(local_ns);
  if (report.cpuless_gbps > 0 && local_gbps > 0) {
    report.cpuless_share = report.cpuless_gbps / local_gbps;
  }
  if (report.cpuless_ns > 0 && local_ns_mean > 0) {
    report.cpuless_latency = report.cpuless_ns / local_ns_mean;
  }
  if (compared) {
    report.local_gbps = MeanOf(local);
    report.remote_gbps = MeanOf(remote);
    report.local_ns = MeanOf(local_ns);
    report.remote_ns = MeanOf(remote_ns);
    report.penalty = report.local_gbps > 0 ? 1 - report.remote_gbps / report.local_gbps : 0;
    if (report.remote_ns > 0 && report.local_ns > 0) {
      report.remote_latency = report.remote_ns / report.local_ns;
    }
    report.remote = report.penalty <= kRemoteBand ? RemoteCost::kWithin
                    : apart                       ? RemoteCost::kPenalty
                                                  : RemoteCost::kUnclear;
  }
  // Each node's own curve, as a sweep of one placement over its cores.
  for (int r : matrix.cpu_nodes) {
    Scaling curve;
    curve.placements = {"node " + std::to_string(r)};
    curve.rounds = curve.rounds_asked = matrix.rounds;
    std::set<int> counts;
    for (const NodePoint& p : matrix.node_points) {
      if (p.node != r) continue;
      ScalingPoint point;
      point.threads = p.threads;
      point.placement = curve.placements.front();
      point.round = p.round;
      point.gbps = p.gbps;
      curve.points.push_back(point);
      counts.insert(p.threads);
    }
    if (curve.points.empty()) continue;
    curve.counts.assign(counts.begin(), counts.end());
    const ScalingReport judged = JudgeScaling(curve);
    if (!judged.saturations.empty()) report.curves.push_back({r, judged.saturations.front()});
  }
  return report;
}
