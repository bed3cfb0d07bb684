// The node matrix judged on synthetic cells with a known answer: what
// remote memory costs (a penalty, none, or not to be told from the
// spread), a node slower than its siblings, CPU-less and memoryless nodes,
// and cells whose pages lay elsewhere, which no verdict uses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "judge/judge.h"

namespace {

// A cell of five rounds spread evenly over gbps +- spread (a share), the
// machine drifting up round by round (down where falling), and seven
// chases at ns.
MatrixCell Cell(int cpu, int memory, double gbps, double spread = 0.02, double ns = 100,
                long long off = 0, bool falling = false) {
  MatrixCell c;
  c.cpu_node = cpu;
  c.memory_node = memory;
  c.threads = 16;
  for (double k : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    c.gbps.push_back(gbps * (1 + (falling ? -k : k) * spread));
  }
  c.latency_ns = std::vector<double>(7, ns);
  c.pages_told = true;
  c.pages_sampled = 1000;
  c.pages_elsewhere = off;
  return c;
}

// rows x columns, every cell local_gbps on its own node and remote_gbps
// elsewhere; a node of columns without a row is CPU-less.
NodeMatrix Square(const std::vector<int>& rows, const std::vector<int>& columns,
                  double local_gbps, double remote_gbps, double spread = 0.02) {
  NodeMatrix m;
  m.cpu_nodes = rows;
  m.memory_nodes = columns;
  m.measurements = 5;
  m.rounds = 5;
  for (int r : rows) {
    for (int c : columns) {
      m.cells.push_back(r == c ? Cell(r, c, local_gbps, spread, 100)
                               : Cell(r, c, remote_gbps, spread, 180));
    }
  }
  return m;
}

NodeMatrix WithCell(NodeMatrix m, const MatrixCell& cell) {
  for (MatrixCell& c : m.cells) {
    if (c.cpu_node == cell.cpu_node && c.memory_node == cell.memory_node) c = cell;
  }
  return m;
}

struct MatrixCase {
  const char* name;
  NodeMatrix matrix;
  RemoteCost remote;
  double penalty;             // 1 - remote / local, where compared
  std::vector<int> slow;      // nodes named slow
  std::vector<int> cpuless;
  std::vector<int> memoryless;
  size_t misplaced;
};

const std::vector<int> kFour = {0, 1, 2, 3};

const MatrixCase kCases[] = {
    // MLC's public report: 90.9 GB/s local, 34.4 remote.
    {"TwoSocketsRemotePenalty", Square({0, 1}, {0, 1}, 90.9, 34.4), RemoteCost::kPenalty,
     1 - 34.4 / 90.9, {}, {}, {}, 0},
    // SNC2 on two sockets: a remote node of the same socket and two of the other.
    {"FourNodesRemotePenalty", Square(kFour, kFour, 100, 60), RemoteCost::kPenalty, 0.4, {}, {},
     {}, 0},
    // NPS1 or a guest: remote within the band is no penalty.
    {"RemoteWithinTheBand", Square({0, 1}, {0, 1}, 100, 95), RemoteCost::kWithin, 0.05, {}, {},
     {}, 0},
    // 20 % less, the machine drifting by 30 % over the rounds, every cell
    // alike: below local in every round, a penalty all the same.
    {"RemoteBelowInEveryRoundOfADrift", Square({0, 1}, {0, 1}, 100, 80, 0.3),
     RemoteCost::kPenalty, 0.2, {}, {}, {}, 0},
    // 20 % less on average, but one remote cell drifting the other way:
    // above local in a round, not told apart.
    {"RemoteAboveLocalInARound",
     WithCell(Square({0, 1}, {0, 1}, 100, 80, 0.15), Cell(0, 1, 80, 0.15, 180, 0, true)),
     RemoteCost::kUnclear, 0.2, {}, {}, {}, 0},
    // A node with a channel missing: its own memory 30 % below its siblings';
    // its row is no measure of local.
    {"OneNodeSlow", WithCell(Square(kFour, kFour, 100, 60), Cell(2, 2, 70)),
     RemoteCost::kPenalty, 0.4, {2}, {}, {}, 0},
    // 30 % below on the median, but above its siblings' in the round the
    // machine drifted its way: not named; and its row, above its own
    // remote cells in some rounds only, leaves the remote cost open.
    {"OneNodeLowInAllButOneRound",
     WithCell(Square(kFour, kFour, 100, 60, 0.02), Cell(2, 2, 70, 0.5, 100, 0, true)),
     RemoteCost::kUnclear, 1 - 60 / 92.5, {}, {}, {}, 0},
    // 10 % below its siblings: within the band, not named.
    {"OneNodeLowWithinTheBand", WithCell(Square(kFour, kFour, 100, 60), Cell(2, 2, 90)),
     RemoteCost::kPenalty, 1 - 60.0 / (390.0 / 4), {}, {}, {}, 0},
    // A CXL node: a column without a row, remote to every row.
    {"CxlNodeIsAColumnAlone", Square({0, 1}, {0, 1, 2}, 100, 50), RemoteCost::kPenalty, 0.5, {},
     {2}, {}, 0},
    // A node of CPUs and no memory: a row without a column; no local cell
    // of its own to compare with.
    {"MemorylessNodeIsARowAlone", Square({0, 1}, {0}, 100, 50), RemoteCost::kNotMeasured, 0, {},
     {}, {1}, 0},
    // One node: the 1 x 1 matrix, nothing remote.
    {"OneNode", Square({0}, {0}, 100, 0), RemoteCost::kNotMeasured, 0, {}, {}, {}, 0},
    // A remote cell whose pages lay on the local node measures local: left
    // out, and the rest still shows the penalty.
    {"MisplacedCellLeftOut",
     WithCell(Square({0, 1}, {0, 1}, 100, 40), Cell(0, 1, 100, 0.02, 100, 600)),
     RemoteCost::kPenalty, 0.6, {}, {}, {}, 1},
};

class MatrixJudged : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixJudged, NamesTheRemoteCostAndTheOddNodes) {
  const MatrixCase& c = GetParam();
  const MatrixReport r = JudgeMatrix(c.matrix);
  ASSERT_TRUE(r.measured);
  EXPECT_EQ(r.remote, c.remote);
  if (c.remote != RemoteCost::kNotMeasured) {
    EXPECT_NEAR(r.penalty, c.penalty, 1e-9);
  }
  std::vector<int> slow;
  for (const SlowNode& s : r.slow) slow.push_back(s.node);
  EXPECT_EQ(slow, c.slow);
  EXPECT_EQ(r.cpuless, c.cpuless);
  EXPECT_EQ(r.memoryless, c.memoryless);
  EXPECT_EQ(r.misplaced.size(), c.misplaced);
  // A CPU-less node's figures stand apart from the remote mean.
  EXPECT_EQ(r.cpuless_gbps > 0, !c.cpuless.empty());
  // Every cell's share is of the best cell's median.
  double best = 0;
  for (const MatrixFigure& f : r.cells) best = std::max(best, f.gbps);
  EXPECT_EQ(r.best_gbps, best);
  for (const MatrixFigure& f : r.cells) EXPECT_NEAR(f.share, f.gbps / best, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cells, MatrixJudged, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(MatrixJudged, TheFiguresBesideTheVerdictAreTheOnesItUsed) {
  // The misplaced cell's 100 GB/s takes no part in the remote mean.
  const MatrixReport r =
      JudgeMatrix(WithCell(Square({0, 1}, {0, 1}, 100, 40), Cell(0, 1, 100, 0.02, 100, 600)));
  EXPECT_DOUBLE_EQ(r.local_gbps, 100);
  EXPECT_DOUBLE_EQ(r.remote_gbps, 40);
  EXPECT_DOUBLE_EQ(r.local_ns, 100);
  EXPECT_DOUBLE_EQ(r.remote_ns, 180);
  EXPECT_DOUBLE_EQ(r.remote_latency, 1.8);
  // A CPU-less node's share and latency, against the same local cells.
  const MatrixReport cxl = JudgeMatrix(Square({0, 1}, {0, 1, 2}, 100, 50));
  EXPECT_DOUBLE_EQ(cxl.cpuless_share, 0.5);
  EXPECT_DOUBLE_EQ(cxl.cpuless_latency, 1.8);
  // A slow node's shortfall, as its note quotes it.
  const MatrixReport slow = JudgeMatrix(WithCell(Square(kFour, kFour, 100, 60), Cell(2, 2, 70)));
  ASSERT_EQ(slow.slow.size(), 1u);
  EXPECT_DOUBLE_EQ(slow.slow[0].shortfall, 1 - 70.0 / 100);
}

// Another socket's node and a sub-NUMA sibling: a penalty, the nearest
// within the band and apart from nothing it need be, the farthest named.
TEST(MatrixJudged, NodesAtTwoDistances) {
  NodeMatrix m = Square({0, 1, 2, 3}, {0, 1, 2, 3}, 100, 50);
  for (MatrixCell& c : m.cells) {
    if (c.cpu_node != c.memory_node && c.cpu_node / 2 == c.memory_node / 2) {
      c = Cell(c.cpu_node, c.memory_node, 95, 0.05);
    }
  }
  const MatrixReport r = JudgeMatrix(m);
  EXPECT_EQ(r.remote, RemoteCost::kPenalty);
  EXPECT_NEAR(r.nearest, 0.05, 1e-9);
  EXPECT_NEAR(r.farthest, 0.5, 1e-9);
  EXPECT_NEAR(r.remote_gbps, (95 + 50 + 50) / 3.0, 1e-9);
}

// The same verdict run after run, by simulation: four nodes with a known
// truth (remote 40 % below local; node 2's own memory 25 % below its
// siblings' or not), measured in five rounds on a machine that drifts by
// up to 30 % from round to round, as the 15-vCPU guest does from run to
// run, each cell with 3 % of its own noise. Without a slow node the
// verdicts are right in every one of 1,000 runs; with one, in all but
// about one in a thousand (its every round must fall below the band: a
// round where its noise meets its siblings' leaves it unnamed), and no
// run names a slow node that is not there.
TEST(MatrixJudged, TheSameVerdictRunAfterRunThroughTheMachinesDrift) {
  std::mt19937_64 random(54);
  std::uniform_real_distribution<double> drift(0.7, 1.3);
  std::normal_distribution<double> own(1.0, 0.03);
  for (bool slow : {false, true}) {
    int right = 0, false_slow = 0;
    constexpr int kRuns = 1000;
    for (int run = 0; run < kRuns; ++run) {
      NodeMatrix m = Square(kFour, kFour, 100, 60);
      std::vector<double> rounds;
      for (int r = 0; r < 5; ++r) rounds.push_back(drift(random));
      for (MatrixCell& c : m.cells) {
        const double truth = c.cpu_node != c.memory_node ? 60
                             : slow && c.cpu_node == 2   ? 75
                                                         : 100;
        for (int r = 0; r < 5; ++r) c.gbps[r] = truth * rounds[r] * own(random);
      }
      const MatrixReport report = JudgeMatrix(m);
      const bool named_slow = report.slow.size() == 1 && report.slow[0].node == 2;
      right += report.remote == RemoteCost::kPenalty && named_slow == slow;
      false_slow += !slow && !report.slow.empty();
    }
    EXPECT_GE(right, slow ? kRuns - kRuns / 100 : kRuns)
        << (slow ? "with" : "without") << " a slow node";
    EXPECT_EQ(false_slow, 0);
  }
}

// Each node's own curve, judged as a sweep's placement: one node that
// saturates at 8 of its 16 cores, one still growing at 16.
TEST(MatrixJudged, EachNodesOwnCurveHasItsSaturationPoint) {
  NodeMatrix m = Square({0, 1}, {0, 1}, 100, 60);
  for (int round = 0; round < 5; ++round) {
    for (int threads : {1, 2, 3, 4, 6, 8, 11, 16}) {
      const double wobble = 1 + 0.005 * (round % 2 == 0 ? 1 : -1);
      m.node_points.push_back({0, threads, round, std::min(100.0, 12.5 * threads) * wobble});
      m.node_points.push_back({1, threads, round, 6.0 * threads * wobble});
    }
  }
  const MatrixReport r = JudgeMatrix(m);
  ASSERT_EQ(r.curves.size(), 2u);
  EXPECT_EQ(r.curves[0].node, 0);
  EXPECT_EQ(r.curves[0].saturation.outcome, SaturationOutcome::kReached);
  EXPECT_EQ(r.curves[0].saturation.threads, 8);
  EXPECT_EQ(r.curves[0].saturation.placement, "node 0");
  EXPECT_EQ(r.curves[1].saturation.outcome, SaturationOutcome::kNotReached);
}

TEST(MatrixJudged, NothingMeasuredIsNoVerdict) {
  const MatrixReport r = JudgeMatrix(NodeMatrix());
  EXPECT_FALSE(r.measured);
  EXPECT_EQ(r.remote, RemoteCost::kNotMeasured);
  EXPECT_TRUE(r.cells.empty());
}

}  // namespace
