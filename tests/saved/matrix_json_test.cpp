// The node matrix in saved results: every cell's measurements written and
// read back, judged again the same, in a sweep's document and beside runs;
// left out, said, where a field is wrong, the sweep read all the same.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "saved/saved.h"

namespace {

// Four nodes of two sockets (SNC2) and a CXL node without CPUs: local 90,
// the same socket's 60, the other's 35, the CXL node's 20.
NodeMatrix FourNodes() {
  NodeMatrix m;
  m.cpu_nodes = {0, 1, 2, 3};
  m.memory_nodes = {0, 1, 2, 3, 4};
  m.measurements = 5;
  m.total_bytes = 1LL << 30;
  m.latency_bytes = 128LL << 20;
  m.seconds = 21.5;
  m.budget_seconds = 20;
  // Cells go row by row, five memory nodes to a CPU node, so the pair (r, c) is cell 5r + c. The
  // cases below rely on it: cells[19] is the pair (3, 4).
  for (int r : m.cpu_nodes) {
    for (int c : m.memory_nodes) {
      // Halving a node's number gives its socket: 0 and 1 share one, 2 and 3 the other. So (0, 1)
      // gets 60 and (1, 2) gets 35. Node 4 is tested first, or it would fall through to 35.
      const double gbps = c == 4 ? 20 : r == c ? 90 : r / 2 == c / 2 ? 60 : 35;
      MatrixCell cell;
      cell.cpu_node = r;
      cell.memory_node = c;
      cell.threads = 16;
      // Figures of three decimals, as saved.
      for (double share : {0.99, 1.0, 1.01, 0.995, 1.005}) {
        // Without rounding, a product could have more digits than are saved, and the matrix read
        // back would not equal this one.
        cell.gbps.push_back(std::round(gbps * share * 1000) / 1000);
      }
      // 120 and 121 ns on the node itself, 180 and 181 ns from any other.
      cell.latency_ns = {120.0 + 60 * (r != c), 121.0 + 60 * (r != c)};
      cell.pages_told = true;
      cell.pages_sampled = 4096;
      // Only the pair (0, 3) has pages elsewhere, so the text "pages_off_node": 7 finds cells[3]
      // and no other.
      cell.pages_elsewhere = r == 0 && c == 3 ? 7 : 0;
      m.cells.push_back(cell);
    }
    // Each node's own curve, in each round.
    for (int round = 0; round < 5; ++round) {
      for (int threads : {1, 2, 4, 8, 16}) {
        // Grows by 11.5 a thread and is capped at 90: 11.5, 23, 46, 90, 90. Eight threads would
        // give 92, so the curve is flat from there. The round is added so that rounds differ.
        m.node_points.push_back({r, threads, round, std::min(90.0, 11.5 * threads) + round});
      }
    }
  }
  return m;
}

// A small sweep to carry the matrix: one placement, counts of 1 and 2, and one round made of five
// asked.
Measured Swept(const NodeMatrix& matrix) {
  Measured m;
  Scaling& s = m.scaling;
  s.placements = {"spread"};
  s.counts = {1, 2};
  s.rounds = 1;
  s.rounds_asked = 5;
  s.points = {{1, "spread", 0, 24.5, {0}, {0, 0}, false, 0},
              {2, "spread", 0, 47.5, {0, 1}, {0, 0, 1, 1}, false, 0}};
  m.matrix = matrix;
  return m;
}

// Curve, scaling and latency are judged anew from what is passed in, so writing a document again
// after reading it tests the judgements too.
std::string SweepDocument(const Measured& measured) {
  std::ostringstream out;
  WriteScalingJson(out, Machine(), measured, JudgeCurve(Machine(), measured.hierarchy),
                   JudgeScaling(measured.scaling), JudgeLatency(measured.latency, measured.scaling),
                   {}, "measured here");
  return out.str();
}

bool Read(const std::string& json, Measured* measured, std::string* why,
          std::vector<std::string>* warnings = nullptr) {
  std::vector<Run> runs;
  Machine machine;
  return ReadSavedResults(json, &runs, &machine, measured, why, warnings);
}

// Comparing the matrix whole covers every cell and curve point; the judgements after it show that
// the figures still mean the same.
TEST(SavedMatrix, RoundTripKeepsEveryCell) {
  const Measured want = Swept(FourNodes());
  const std::string document = SweepDocument(want);
  Measured got;
  std::string why;
  std::vector<std::string> warnings;
  ASSERT_TRUE(Read(document, &got, &why, &warnings)) << why;
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(got.matrix, want.matrix);
  const MatrixReport judged = JudgeMatrix(got.matrix);
  EXPECT_EQ(judged.remote, RemoteCost::kPenalty);
  EXPECT_EQ(judged.cpuless, std::vector<int>{4});
  ASSERT_EQ(judged.curves.size(), 4u);
  // Eight threads reach the cap of 90, and sixteen add nothing.
  EXPECT_EQ(judged.curves[0].saturation.threads, 8);
  // Written again, byte for byte; a sweep without one writes no field.
  EXPECT_EQ(SweepDocument(got), document);
  EXPECT_EQ(SweepDocument(Swept(NodeMatrix())).find("node_matrix"), std::string::npos);
}

TEST(SavedMatrix, KeptBesideRunsAsSaved) {
  // AsSaved changes this in place, hence the comparison with a freshly made matrix.
  Measured measured = Swept(FourNodes());
  std::vector<std::string> said;
  ASSERT_TRUE(AsSaved(Machine(), JudgeRows(Machine(), measured, {}), &measured, &said));
  EXPECT_EQ(measured.matrix, FourNodes());
}

// Spoils the first match only. The texts with line breaks also depend on the writer's indentation.
std::string Spoiled(const std::string& from, const std::string& to) {
  std::string json = SweepDocument(Swept(FourNodes()));
  const size_t at = json.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) json.replace(at, from.size(), to);
  return json;
}

struct LeftOutCase {
  const char* name;
  const char* from;
  const char* to;
  const char* why;
};
// The figures follow from FourNodes: 89.1 is 90 x 0.99, the first value of cells[0]; 5000 pages
// exceed the 4096 sampled; and with 5 rounds of 5 thread counts a node, node 3's points start at
// 75.
const LeftOutCase kLeftOut[] = {
    {"CellOfAnUnknownNode", "\"cpu_node\": 3,\n        \"memory_node\": 4",
     "\"cpu_node\": 7,\n        \"memory_node\": 4", "node_matrix.cells[19].cpu_node: not one of cpu_nodes"},
    {"PairTwice", "\"cpu_node\": 0,\n        \"memory_node\": 1",
     "\"cpu_node\": 0,\n        \"memory_node\": 0", "node_matrix.cells[1]: a pair told twice"},
    {"NodeTwice", "\"cpu_nodes\": [\n      0,\n      1", "\"cpu_nodes\": [\n      0,\n      0",
     "node_matrix.cpu_nodes: names node 0 twice"},
    {"MoreOffThanSampled", "\"pages_off_node\": 7", "\"pages_off_node\": 5000",
     "node_matrix.cells[3].pages_off_node: 5000 is out of range"},
    {"PagesHalfTold", "\"pages_off_node\": 7", "\"pages_off_node\": null",
     "not both told or both null"},
    {"UnknownLack", "\"lack\": \"none\"", "\"lack\": \"tired\"",
     "node_matrix.lack: not none, no binding, interrupted or budget"},
    {"NegativeBandwidth", "\"gbps\": [\n          89.1", "\"gbps\": [\n          -89.1",
     "node_matrix.cells[0].gbps[0]"},
    {"NoCells", "\"cells\": [\n      {", "\"cells\": [], \"x\": [{",
     "node_matrix.cells: not a list of 1 to"},
    {"CurveOfAnUnknownNode", "\"node\": 3,", "\"node\": 9,",
     "node_matrix.node_points[75].node: not one of cpu_nodes"},
};

// Unlike a wrong latency field, a wrong matrix field does not refuse the document: reading
// succeeds, the sweep stays, and the matrix is dropped whole.
TEST(SavedMatrix, LeftOutWhereAFieldIsWrong) {
  for (const LeftOutCase& c : kLeftOut) {
    Measured measured;
    std::string why;
    std::vector<std::string> warnings;
    ASSERT_TRUE(Read(Spoiled(c.from, c.to), &measured, &why, &warnings)) << c.name << ": " << why;
    EXPECT_FALSE(measured.matrix.measured()) << c.name;
    EXPECT_TRUE(measured.scaling.measured()) << c.name;
    // Exactly one warning, so one bad field is not reported again by later checks.
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(warnings[0].rfind("the node matrix left out: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(c.why), std::string::npos) << c.name << ": " << warnings[0];
  }
}

}  // namespace
