// The node-by-node matrix's plan, before anything runs: its rows (each
// node's CPUs, one per physical core, spread over its cache domains), its
// columns (the nodes with memory), the working sets and the budget.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "machine/placement.h"
#include "measure/matrix.h"
#include "measure/scaling.h"

MatrixPlan PlanMatrix(const std::vector<CpuPlace>& places, const std::vector<NumaNode>& nodes,
                      long long cache_bytes, long long instance_bytes) {
  MatrixPlan plan;
  // The usable CPUs by node; a system that tells no node has one, 0.
  std::map<int, std::vector<CpuPlace>> by_node;
  for (const CpuPlace& p : places) by_node[std::max(p.node, 0)].push_back(p);
  for (const auto& n : by_node) {
    std::set<std::pair<int, int>> cores;
    for (const CpuPlace& p : n.second) {
      cores.insert(p.package >= 0 && p.core >= 0 ? std::make_pair(p.package, p.core)
                                                 : std::make_pair(-1, -1 - p.cpu));
    }
    MatrixRow row;
    row.node = n.first;
    row.cpus = PlacementOrder(n.second, Placement::kSpread);
    // The spread order takes every core before any sibling.
    row.cpus.resize(std::min(row.cpus.size(), cores.size()));
    // Its own curve over its cores, as the sweep counts them.
    std::vector<CpuPlace> first;
    for (const CpuPlace& p : n.second) {
      if (std::find(row.cpus.begin(), row.cpus.end(), p.cpu) != row.cpus.end()) first.push_back(p);
    }
    row.counts = ScalingCounts(first);
    plan.rows.push_back(row);
  }
  // The columns: the nodes with memory as the system tells them; where it
  // tells none, the rows' own.
  std::set<int> columns;
  for (const NumaNode& n : nodes) {
    if (n.memory_bytes > 0) columns.insert(n.node);
  }
  if (columns.empty()) {
    for (const MatrixRow& r : plan.rows) columns.insert(r.node);
  }
  plan.columns.assign(columns.begin(), columns.end());
  plan.total_bytes = kPastCache * std::max(0LL, cache_bytes);
  plan.latency_bytes = std::max(kLeastMatrixChaseBytes, kPastCache * std::max(0LL, instance_bytes));
  const double cells = static_cast<double>(plan.rows.size() * plan.columns.size());
  plan.budget_seconds = std::max(kLeastMatrixSeconds, kMatrixCellSeconds * cells);
  return plan;
}
