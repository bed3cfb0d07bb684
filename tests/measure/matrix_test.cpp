// The node matrix's plan on the shapes of real servers (a table of
// topologies, as sysfs tells them): a row per node with CPUs, one thread
// per core spread over the node's cache domains; a column per node with
// memory, a CPU-less one too; and a real measurement of this machine's
// own node.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "judge/findings.h"
#include "measure/matrix.h"
#include "scaling_parts.h"

namespace {

using namespace scaling_parts;

// The system's nodes: each topology's with memory, then more as given.
std::vector<NumaNode> NodesOf(const Topology& t, std::vector<NumaNode> more = {}) {
  std::vector<NumaNode> nodes;
  for (size_t n = 0; n < t.nodes.size(); ++n) {
    nodes.push_back({static_cast<int>(n), t.nodes[n], 64LL << 30});
  }
  nodes.insert(nodes.end(), more.begin(), more.end());
  return nodes;
}

struct ShapeCase {
  const char* name;
  Topology topology;
  std::vector<NumaNode> nodes;
  std::vector<int> rows;
  std::vector<int> columns;
  size_t cores_per_row;
  int domains_per_node;  // last-level caches of a node: its first threads cover them
};

std::vector<ShapeCase> Shapes() {
  const Topology nps1 = Chiplets(1, 1, 8, 8, 2);
  const Topology nps4 = Chiplets(1, 4, 3, 8, 2);
  const Topology snc2 = Chiplets(2, 2, 1, 16, 2);
  const Topology small = Chiplets(1, 1, 2, 4, 1);
  // A node with CPUs whose memory the system tells as none.
  std::vector<NumaNode> memoryless = NodesOf(snc2);
  memoryless[3].memory_bytes = 0;
  return {
      {"EpycNps1EightCcds", nps1, NodesOf(nps1), {0}, {0}, 64, 8},
      {"EpycNps4TwelveCcds", nps4, NodesOf(nps4), {0, 1, 2, 3}, {0, 1, 2, 3}, 24, 3},
      {"XeonSnc2TwoSockets", snc2, NodesOf(snc2), {0, 1, 2, 3}, {0, 1, 2, 3}, 16, 1},
      // CXL memory: node 1 has memory and no CPU.
      {"CxlNodeWithoutCpus", small, NodesOf(small, {{1, "", 128LL << 30}}), {0}, {0, 1}, 8, 2},
      {"NodeWithoutMemory", snc2, memoryless, {0, 1, 2, 3}, {0, 1, 2}, 16, 1},
      // A system that tells no node: one, of every CPU.
      {"NoNodeTold", small, {}, {0}, {0}, 8, 2},
  };
}

class MatrixPlanned : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MatrixPlanned, TakesEachNodesCoresAgainstEachNodesMemory) {
  const ShapeCase& c = GetParam();
  const std::vector<int> cpus = Range(0, static_cast<int>(c.topology.package_core.size()) - 1);
  const std::vector<CpuPlace> places = PlacesInMemory(c.topology, cpus);
  const MatrixPlan plan = PlanMatrix(places, c.nodes, 256 * kMiB, 32 * kMiB);
  std::vector<int> rows;
  for (const MatrixRow& r : plan.rows) rows.push_back(r.node);
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(plan.columns, c.columns);
  for (const MatrixRow& r : plan.rows) {
    ASSERT_EQ(r.cpus.size(), c.cores_per_row) << "node " << r.node;
    // Its own curve: from one thread to all its cores, ascending.
    ASSERT_FALSE(r.counts.empty());
    EXPECT_EQ(r.counts.front(), 1);
    EXPECT_EQ(r.counts.back(), static_cast<int>(c.cores_per_row));
    EXPECT_TRUE(std::is_sorted(r.counts.begin(), r.counts.end()));
    std::set<std::pair<int, int>> cores;
    std::set<int> domains;
    for (size_t k = 0; k < r.cpus.size(); ++k) {
      const CpuPlace& p = places[r.cpus[k]];
      EXPECT_EQ(std::max(p.node, 0), r.node) << "CPU " << p.cpu << " is of its row's node";
      EXPECT_TRUE(cores.insert({p.package, p.core}).second) << "one thread per core";
      domains.insert(p.llc);
      // The first k threads cover min(k, domains) of the node's domains.
      EXPECT_EQ(domains.size(), std::min<size_t>(k + 1, c.domains_per_node)) << "thread " << k;
    }
  }
  // The arrays past every cache of the machine, the chase past one
  // thread's; the budget at least a second a cell.
  EXPECT_EQ(plan.total_bytes, 4 * 256 * kMiB);
  EXPECT_EQ(plan.latency_bytes, std::max(kLeastMatrixChaseBytes, 4 * 32 * kMiB));
  EXPECT_GE(plan.budget_seconds,
            kMatrixCellSeconds * static_cast<double>(plan.rows.size() * plan.columns.size()));
}

INSTANTIATE_TEST_SUITE_P(Servers, MatrixPlanned, ::testing::ValuesIn(Shapes()),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                           return std::string(info.param.name);
                         });

// This machine's first node against its own memory, for real: two of its
// CPUs, every measurement made, the chase's repetitions, and the pages
// where they were bound where the system tells it.
TEST(MatrixMeasured, ThisMachinesOwnNode) {
  const std::vector<int> usable = Usable();
  MatrixPlan plan;
  MatrixRow row;
  row.node = 0;
  row.cpus.assign(usable.begin(), usable.begin() + std::min<size_t>(2, usable.size()));
  row.counts = {1, static_cast<int>(row.cpus.size())};
  plan.rows = {row};
  plan.columns = {0};
  // A chase past the caches of any one thread's share of a guest, not the
  // plan's floor: under ThreadSanitizer every load is watched.
  plan.latency_bytes = 16LL << 20;
  plan.thread_bytes = 8LL << 20;
  plan.repetition_bytes = 16LL << 20;
  plan.budget_seconds = 60;
  NodeMatrix m;
  std::string error;
  ASSERT_TRUE(MeasureMatrix(plan, kNever, &m, &error)) << error;
  ASSERT_EQ(m.cells.size(), 1u);
  const MatrixCell& cell = m.cells.front();
  EXPECT_EQ(cell.threads, static_cast<int>(row.cpus.size()));
  EXPECT_EQ(cell.gbps.size(), static_cast<size_t>(kMatrixMeasurements));
  for (double g : cell.gbps) EXPECT_GT(g, 0);
  EXPECT_EQ(cell.latency_ns.size(), static_cast<size_t>(kMatrixChaseRepetitions));
  // A load from memory takes more than a nanosecond and less than a
  // millisecond on any machine.
  for (double ns : cell.latency_ns) {
    EXPECT_GT(ns, 1);
    EXPECT_LT(ns, 1e6);
  }
  EXPECT_TRUE(m.pinned);
  // Its own curve: each count in each round, the last the cell's own.
  const size_t counts = row.cpus.size() == 1 ? 1 : 2;
  ASSERT_EQ(m.node_points.size(), counts * kMatrixMeasurements);
  for (const NodePoint& p : m.node_points) {
    EXPECT_EQ(p.node, 0);
    EXPECT_GT(p.gbps, 0);
    if (p.threads == cell.threads) {
      EXPECT_EQ(p.gbps, cell.gbps[p.round]);
    }
  }
  if (CanBindMemory()) {
    EXPECT_EQ(m.lack, MatrixLack::kNone);
    ASSERT_TRUE(cell.pages_told);
    EXPECT_GT(cell.pages_sampled, 0);
    EXPECT_EQ(cell.pages_elsewhere, 0);
  } else {
    EXPECT_EQ(m.lack, MatrixLack::kNoBinding);
  }
}

// An interrupt before the first cell measures nothing, and says so.
TEST(MatrixMeasured, StoppedBeforeTheFirstCellMeasuresNothing) {
  MatrixPlan plan;
  plan.rows = {{0, {Usable().front()}, {}}};
  plan.columns = {0};
  plan.latency_bytes = kLeastMatrixChaseBytes;
  NodeMatrix m;
  std::string error;
  ASSERT_TRUE(MeasureMatrix(plan, [] { return true; }, &m, &error)) << error;
  EXPECT_FALSE(m.measured());
  EXPECT_EQ(m.lack, MatrixLack::kInterrupted);
}

}  // namespace
