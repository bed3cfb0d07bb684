// The node-by-node matrix: bandwidth with the threads on one NUMA node and
// the memory bound to another, and one thread's latency at rest for the
// same pairs. Its plan before it runs (matrix_plan.cpp) and its
// measurement (matrix.cpp), on the sweep's pool with memory bound to a
// node (pages_*.cpp). What was measured, not what it means (judge/). Part
// of measure/'s offer, beside measure.h, which includes it.
#ifndef MEMSCALE_REPORT_MEASURE_MATRIX_H
#define MEMSCALE_REPORT_MEASURE_MATRIX_H

#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"

// ---- what was measured ----

// One pair: threads on cpu_node, their arrays on memory_node.
struct MatrixCell {
  int cpu_node = -1;
  int memory_node = -1;
  int threads = 0;                  // one per physical core of cpu_node
  std::vector<double> gbps;         // each round's, decimal GB/s, read and write
  std::vector<double> latency_ns;   // one thread's load at rest, each repetition's
  long long pages_sampled = 0;      // the arrays' pages asked about where they lie
  long long pages_elsewhere = 0;    // of those, the ones off memory_node
  bool pages_told = false;          // whether the system told it
  bool operator==(const MatrixCell& o) const {
    return cpu_node == o.cpu_node && memory_node == o.memory_node && threads == o.threads &&
           gbps == o.gbps && latency_ns == o.latency_ns && pages_sampled == o.pages_sampled &&
           pages_elsewhere == o.pages_elsewhere && pages_told == o.pages_told;
  }
};

// One point of a node's own curve: threads on its first cores, every array
// on its own memory, in one round.
struct NodePoint {
  int node = -1;
  int threads = 0;
  int round = 0;
  double gbps = 0;
  bool operator==(const NodePoint& o) const {
    return node == o.node && threads == o.threads && round == o.round && gbps == o.gbps;
  }
};

// What the matrix could not do, where anything.
enum class MatrixLack {
  kNone,
  kNoBinding,    // the system cannot bind memory to a node here (no libnuma):
                 // each node's own memory only, by first touch
  kInterrupted,  // an interrupt ended it early
  kBudget,       // the budget ended the rounds before those asked
};

struct NodeMatrix {
  std::vector<int> cpu_nodes;     // the rows: nodes with CPUs this process may use
  std::vector<int> memory_nodes;  // the columns: nodes with memory, CPU-less ones too
  std::vector<MatrixCell> cells;  // row by row, in the order of the columns; a pair not
                                  // measured has no cell
  std::vector<NodePoint> node_points;  // each node's own curve by threads, in each round
  int measurements = 0;           // rounds asked, over every cell
  int rounds = 0;                 // rounds made over every cell
  long long total_bytes = 0;      // the least working set over a cell's threads
  long long latency_bytes = 0;    // the chase's
  MatrixLack lack = MatrixLack::kNone;
  double seconds = 0;
  double budget_seconds = 0;
  bool pinned = true;             // every thread could be pinned where planned
  bool measured() const { return !cells.empty(); }
  bool operator==(const NodeMatrix& o) const {
    return cpu_nodes == o.cpu_nodes && memory_nodes == o.memory_nodes && cells == o.cells &&
           measurements == o.measurements && rounds == o.rounds && total_bytes == o.total_bytes &&
           latency_bytes == o.latency_bytes && lack == o.lack && seconds == o.seconds &&
           budget_seconds == o.budget_seconds && pinned == o.pinned &&
           node_points == o.node_points;
  }
};

// ---- the plan (matrix_plan.cpp) ----

// One row: a node and its CPUs the threads take, one per physical core, in
// the spread order within it (its cache domains in turn).
struct MatrixRow {
  int node = -1;
  std::vector<int> cpus;
  // Its own curve's thread counts, as the sweep's over one node's cores
  // (1 to 4, then steps of about sqrt(2)), the last all of them; empty: the
  // local cell alone.
  std::vector<int> counts;
};
struct MatrixPlan {
  std::vector<MatrixRow> rows;
  std::vector<int> columns;
  long long total_bytes = 0;  // each thread's array max(thread_bytes, total / threads)
  long long latency_bytes = 0;
  double budget_seconds = 0;
  // The least array of a thread and what a repetition moves per thread;
  // 0: the sweep's (measure/scaling.h), so that the diagonal reads as the
  // sweep's point would.
  long long thread_bytes = 0;
  long long repetition_bytes = 0;
};

// Rounds over every cell, each cell's pool made anew in each: a drift of
// the machine falls on a round's cells alike, and the rounds give each
// cell's spread.
constexpr int kMatrixMeasurements = 5;
// Timed chase repetitions per cell.
constexpr int kMatrixChaseRepetitions = 7;
// The least chase: past the caches of one thread at least this far.
constexpr long long kLeastMatrixChaseBytes = 64LL << 20;
// The budget: the first round whatever it costs, then another while one
// like the last fits in this much per cell, at least kLeastMatrixSeconds.
constexpr double kMatrixCellSeconds = 1.0;
constexpr double kLeastMatrixSeconds = 4.0;

// The plan from places (the usable CPUs) and the system's nodes (empty:
// not told, one node), past 4 x the larger of the last-level cache in all
// (cache_bytes, 0: unknown) and its one instance (instance_bytes): each
// cell's arrays together past the caches of every node, the chase past
// its own thread's. A node with memory and no usable CPU is a column
// alone; one with CPUs and no memory a row alone.
MatrixPlan PlanMatrix(const std::vector<CpuPlace>& places, const std::vector<NumaNode>& nodes,
                      long long cache_bytes, long long instance_bytes);

// ---- the measurement (matrix.cpp) ----

// Whether memory can be bound to a node here (the layer's libnuma or
// VirtualAllocExNuma).
bool CanBindMemory();

// Measures plan's cells in rounds of kMatrixMeasurements: in the first,
// each cell's chase, alone on the row's first CPU; in each, a pool of the
// row's CPUs whose arrays are bound to the column's node, one point; on
// a row's own node, a point at each of its counts too (its own curve). Where
// memory cannot be bound, only each row's own node, by first touch. stop,
// asked before each cell, ends it early. False with *error when the
// layer's calls fail.
bool MeasureMatrix(const MatrixPlan& plan, const std::function<bool()>& stop, NodeMatrix* matrix,
                   std::string* error);

#endif  // MEMSCALE_REPORT_MEASURE_MATRIX_H
