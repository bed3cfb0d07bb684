// The node matrix in words: each finding said with the figures its
// verdict used, what the matrix could not do said, and the grid a page
// shades by each cell's share of the best.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "output/output.h"

namespace {

// The low and high ends equal the figure itself, so a cell has no spread until a case sets one.
// The 24 threads come back as "24 cores" in the OneNode case's expected words.
MatrixFigure Figure(int cpu, int memory, double gbps, double ns) {
  MatrixFigure f;
  f.cpu_node = cpu;
  f.memory_node = memory;
  f.threads = 24;
  f.gbps = f.gbps_low = f.gbps_high = gbps;
  f.ns = f.ns_low = f.ns_high = ns;
  f.local = cpu == memory;
  return f;
}

// Every derived figure is filled in by hand here, since no judging runs in these tests: the
// penalty is 1 - 34.4 / 90.9 = 0.62, said as "62 %", and the latency ratio 190 / 110 = 1.73, said
// as "1.7 x". Changing one field later updates no other.
MatrixReport TwoNodes() {
  MatrixReport m;
  m.measured = true;
  m.rows = {0, 1};
  m.columns = {0, 1};
  // Row by row, CPU node first: the grid test drops the pair (0, 1) by its index in this order.
  m.cells = {Figure(0, 0, 90.9, 110), Figure(0, 1, 34.4, 190), Figure(1, 0, 34.4, 190),
             Figure(1, 1, 90.9, 110)};
  m.best_gbps = 90.9;
  for (MatrixFigure& f : m.cells) f.share = f.gbps / m.best_gbps;
  m.remote = RemoteCost::kPenalty;
  m.local_gbps = 90.9;
  m.remote_gbps = 34.4;
  m.local_ns = 110;
  m.remote_ns = 190;
  m.penalty = 1 - 34.4 / 90.9;
  m.remote_latency = 190.0 / 110;
  m.nearest = m.farthest = m.penalty;
  m.measurements = m.rounds = 5;
  m.budget_seconds = 4;
  return m;
}

// EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
// test therefore goes on after a wrong count, and the empty check keeps front() off an empty
// vector.
std::string Words(const MatrixReport& m) {
  const std::vector<Note> notes = MatrixNotes(m);
  EXPECT_EQ(notes.size(), 1u);
  return notes.empty() ? "" : notes.front().text;
}

struct WordsCase {
  const char* name;
  MatrixReport matrix;
  std::vector<std::string> said;  // each in the note, in this order
};

// The report is taken by value, so each case changes its own copy. A plain function pointer
// accepts only lambdas that capture nothing.
MatrixReport With(MatrixReport m, void (*change)(MatrixReport*)) {
  change(&m);
  return m;
}

const WordsCase kWords[] = {
    {"Penalty", TwoNodes(),
     {"node by node: remote memory moves 62 % less than local, 34.4 against 90.9 GB/s",
      "a load takes 1.7 x as long, 190 against 110 ns"}},
    {"Unclear", With(TwoNodes(), [](MatrixReport* m) { m->remote = RemoteCost::kUnclear; }),
     {"62 % less than local", "measure again to be sure"}},
    {"Within", With(TwoNodes(), [](MatrixReport* m) {
       // The penalty stays at TwoNodes' 0.62; the words looked for rest on the verdict and on 88.0
       // against 90.9.
       m->remote = RemoteCost::kWithin;
       m->remote_gbps = 88;
     }),
     {"remote memory moves within 10 % of local (88.0 against 90.9 GB/s)"}},
    // The slow node first: of all the matrix finds, the one to mend.
    {"SlowNodeFirst", With(TwoNodes(), [](MatrixReport* m) { m->slow = {{1, 64.0, 90.9, 1 - 64.0 / 90.9}}; }),
     {"node by node: node 1's own memory moves 30 % less than its siblings' (64.0 against 90.9",
      "remote memory moves 62 %"}},
    {"CpulessNode", With(TwoNodes(), [](MatrixReport* m) {
       // Node 2 becomes a column but no row, as it has no CPU to measure from. Its share is 22.7 /
       // 90.9 = 0.25 and its latency 385 / 110 = 3.5 times local.
       m->columns.push_back(2);
       m->cpuless = {2};
       m->cpuless_gbps = 22.7;
       m->cpuless_ns = 385;
       m->cpuless_share = 22.7 / 90.9;
       m->cpuless_latency = 385.0 / 110;
     }),
     {"node 2 has memory and no usable CPU", "move 22.7 GB/s from it, 25 % of their own",
      "3.5 x its latency"}},
    {"MemorylessNode", With(TwoNodes(), [](MatrixReport* m) { m->memoryless = {1}; }),
     {"node 1 has CPUs and no memory of its own"}},
    {"Misplaced", With(TwoNodes(), [](MatrixReport* m) { m->misplaced = {1}; }),
     {"1 cell's pages did not lie on the node they were bound to", "no verdict uses it"}},
    {"NoBinding", With(TwoNodes(), [](MatrixReport* m) { m->lack = MatrixLack::kNoBinding; }),
     {"built without libnuma", "each node's own memory only"}},
    {"Budget", With(TwoNodes(), [](MatrixReport* m) {
       // Only the rounds made drop to 2; measurements stays 5 and supplies the "5 rounds asked".
       m->lack = MatrixLack::kBudget;
       m->rounds = 2;
     }),
     {"its budget (4 s) held 2 of the 5 rounds asked"}},
    {"OneNode", With(TwoNodes(), [](MatrixReport* m) {
       // Rows, columns and cells must shrink together, or the report would still name node 1.
       m->rows = m->columns = {0};
       m->cells = {Figure(0, 0, 98.4, 147)};
       m->cells[0].gbps_low = 97.1;
       m->cells[0].gbps_high = 99.8;
       m->remote = RemoteCost::kNotMeasured;
     }),
     {"one node: its 24 cores move 98.4 GB/s (its 5 rounds 97.1-99.8: this run's spread, not "
      "where another run falls), 147 ns a load at rest"}},
};

class MatrixWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(MatrixWords, SayEachFindingWithItsFigures) {
  const WordsCase& c = GetParam();
  const std::string words = Words(c.matrix);
  size_t at = 0;
  for (const std::string& part : c.said) {
    const size_t found = words.find(part, at);
    ASSERT_NE(found, std::string::npos) << "\"" << part << "\" in: " << words;
    // The next search starts behind this part, so parts in the wrong order fail. The ASSERT above
    // must stop first, as npos plus a size is no position.
    at = found + part.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Findings, MatrixWords, ::testing::ValuesIn(kWords),
                         [](const ::testing::TestParamInfo<WordsCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(MatrixWords, NothingMeasuredSaysNothing) {
  EXPECT_TRUE(MatrixNotes(MatrixReport()).empty());
  std::ostringstream table;
  WriteMatrixTable(table, MatrixReport());
  EXPECT_EQ(table.str(), "");
  EXPECT_TRUE(MatrixGrid(MatrixReport()).rows.empty());
}

// The grid: a row per CPU node, "-" where a pair was not measured, each
// measured cell shaded by its share of the best; the table the same.
TEST(MatrixGrid, ShadesEachCellByItsShareOfTheBest) {
  MatrixReport m = TwoNodes();
  // Index 1 is (0, 1); its mirror (1, 0) stays, so one remote cell is still there to check.
  m.cells.erase(m.cells.begin() + 1);  // (0, 1) not measured
  const Grid grid = MatrixGrid(m);
  ASSERT_EQ(grid.rows.size(), 2u);
  // Three columns for two memory nodes: the first holds the row's label, so node 0 is at index 1.
  ASSERT_EQ(grid.columns.size(), 3u);
  EXPECT_EQ(grid.rows[0][1].text, "90.9, 110");
  EXPECT_DOUBLE_EQ(grid.rows[0][1].shade, 1.0);
  EXPECT_EQ(grid.rows[0][2].text, "-");
  // A negative shade marks a cell without a figure, apart from 0, which would be a real share.
  EXPECT_LT(grid.rows[0][2].shade, 0);
  EXPECT_NEAR(grid.rows[1][1].shade, 34.4 / 90.9, 1e-12);
  std::ostringstream table;
  WriteMatrixTable(table, m);
  EXPECT_NE(table.str().find("cpus 0       90.9         -"), std::string::npos) << table.str();
}

}  // namespace
