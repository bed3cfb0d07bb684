// The node-by-node matrix: for each row's node and each column's, one
// thread's chase at rest over memory bound to the column's node, then the
// sweep's pool on the row's cores with every array bound there, measured
// as the sweep measures a point.
#include "measure/matrix.h"

#include <algorithm>

#include "measure/latency.h"
#include "measure/pool.h"
#include "measure/release.h"
#include "measure/scaling.h"
#include "measure/system.h"

namespace {

// Each timed chase takes about this long: long enough to hold thousands
// of loads to memory, short enough that a cell's chase takes a fraction
// of a second.
constexpr double kChaseSeconds = 0.02;
// The warm-up's loads: enough to fill the TLB and the caches' ways.
constexpr size_t kChaseWarmLoads = 1 << 16;
// The seed of the chase's cycle: the same on every run.
constexpr uint64_t kMatrixChaseSeed = 0x6d61747269780001ULL;

// What the chase thread is given and gives back.
struct ChaseJob {
  int cpu = -1;
  int node = -1;  // -1: not bound, made where it runs
  long long bytes = 0;
  std::vector<double> ns;
  bool pinned = false;
  bool memory = true;  // false: no memory for it
  const Release* clock = nullptr;
};

double Now(const Release& clock) {
  double seconds = 0;
  std::string error;
  if (!ReleaseClock(clock, &seconds, &error)) WorkerFailed("QueryPerformanceCounter");
  return seconds;
}

DWORD WINAPI MatrixChaseThread(LPVOID param) {
  ChaseJob* job = static_cast<ChaseJob*>(param);
  job->pinned = PinWorker(job->cpu);
  const size_t bytes = static_cast<size_t>(job->bytes);
  NodeMemory bound;
  ChaseMemory local;
  void* start = nullptr;
  if (job->node >= 0) {
    if (AllocOnNode(bytes, job->node, &bound)) start = bound.start;
  } else if (AllocChaseMemory(bytes, &local)) {
    start = local.start;
  }
  if (start == nullptr) {
    job->memory = false;
    return 0;
  }
  LayChase(start, bytes / kChaseLineBytes, kMatrixChaseSeed);
  void* at = nullptr;
  job->ns = TimeChaseLoads(start, kChaseWarmLoads, kChaseWarmLoads, kChaseSeconds,
                           kMatrixChaseRepetitions, [job] { return Now(*job->clock); }, &at);
  EscapeAndClobber(at);
  if (job->node >= 0 && !FreeOnNode(&bound)) WorkerFailed("VirtualFree");
  FreeChaseMemory(&local);
  return 0;
}

// The chase of one cell, on its own thread; false with *error when the
// layer's calls fail.
bool ChaseCell(int cpu, int node, long long bytes, const Release& clock, ChaseJob* job,
               std::string* error) {
  job->cpu = cpu;
  job->node = node;
  job->bytes = bytes;
  job->clock = &clock;
  HANDLE thread = CreateThread(nullptr, 0, MatrixChaseThread, job, 0, nullptr);
  if (thread == nullptr) {
    *error = "CreateThread failed";
    return false;
  }
  if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) {
    *error = "WaitForSingleObject failed";
    return false;
  }
  return true;
}

// One measurement of one cell: the pool on cpus with every array bound to
// node (-1: made where each runs), its pages counted where first made,
// and one point as the sweep measures it. A worker without memory leaves
// the cell without a figure this round.
bool PoolCell(const MatrixPlan& plan, const MatrixRow& row, int node, int round, MatrixCell* cell,
              NodeMatrix* matrix, std::string* error) {
  const std::vector<int>& cpus = row.cpus;
  const bool count_pages = round == 0;
  bool* pinned = &matrix->pinned;
  std::vector<PoolWorker> pool;
  if (!StartPool(cpus, plan.thread_bytes, plan.total_bytes, &pool, error, node)) return false;
  bool arrays = true;
  const int threads = static_cast<int>(pool.size());
  const size_t count = CountAt(threads, plan.thread_bytes, plan.total_bytes);
  if (count_pages) cell->pages_told = true;
  for (const PoolWorker& w : pool) {
    arrays = arrays && w.array != nullptr;
    *pinned = *pinned && w.pinned;
    if (!count_pages) continue;
    PageCount counted;
    const size_t bytes = count * sizeof(int32_t);
    const bool told = w.array != nullptr &&
                      (node >= 0 ? CountPagesOff(w.array, bytes, node, &counted)
                                 : CountPagesOffNode(w.array, bytes, w.cpu, &counted));
    cell->pages_told = cell->pages_told && told;
    cell->pages_sampled += counted.sampled;
    cell->pages_elsewhere += counted.elsewhere;
  }
  // The row's own memory: its curve by threads first, then all its cores.
  const bool own = cell->cpu_node == cell->memory_node;
  for (size_t k = 0; arrays && own && k < row.counts.size(); ++k) {
    if (row.counts[k] >= threads) break;
    ScalingPoint point;
    if (!MeasurePoint(&pool, row.counts[k], plan.thread_bytes, plan.total_bytes,
                      plan.repetition_bytes, false, &point, error)) {
      return false;
    }
    matrix->node_points.push_back({row.node, row.counts[k], round, point.gbps});
  }
  if (arrays) {
    ScalingPoint point;
    if (!MeasurePoint(&pool, threads, plan.thread_bytes, plan.total_bytes, plan.repetition_bytes,
                      false, &point, error)) {
      return false;
    }
    cell->gbps.push_back(point.gbps);
    if (own && !row.counts.empty()) {
      matrix->node_points.push_back({row.node, threads, round, point.gbps});
    }
  }
  return EndPool(&pool, error);
}

}  // namespace

bool MeasureMatrix(const MatrixPlan& asked, const std::function<bool()>& stop,
                   NodeMatrix* matrix, std::string* error) {
  MatrixPlan plan = asked;
  if (plan.thread_bytes <= 0) plan.thread_bytes = kScalingThreadBytes;
  if (plan.repetition_bytes <= 0) plan.repetition_bytes = kScalingRepetitionBytes;
  *matrix = NodeMatrix();
  matrix->measurements = kMatrixMeasurements;
  matrix->total_bytes = plan.total_bytes;
  matrix->latency_bytes = plan.latency_bytes;
  matrix->budget_seconds = plan.budget_seconds;
  const bool bind = CanBindMemory();
  if (!bind) matrix->lack = MatrixLack::kNoBinding;
  for (const MatrixRow& row : plan.rows) matrix->cpu_nodes.push_back(row.node);
  matrix->memory_nodes = plan.columns;
  Release clock;
  if (!MakeRelease(&clock, error)) return false;
  double began = 0;
  if (!PoolClock(&began, error)) return false;
  // The cells to measure: every pair where memory can be bound, else
  // each row's own node.
  for (const MatrixRow& row : plan.rows) {
    for (int column : plan.columns) {
      if (row.cpus.empty() || (!bind && column != row.node)) continue;
      MatrixCell cell;
      cell.cpu_node = row.node;
      cell.memory_node = column;
      cell.threads = static_cast<int>(row.cpus.size());
      matrix->cells.push_back(cell);
    }
  }
  const auto row_of = [&plan](const MatrixCell& cell) -> const MatrixRow& {
    for (const MatrixRow& row : plan.rows) {
      if (row.node == cell.cpu_node) return row;
    }
    return plan.rows.front();
  };
  // In rounds over every cell, as the sweep's over every count: a drift of
  // the machine falls on every cell of a round alike, so that the cells
  // are compared round by round. The first round whole, with each cell's
  // chase at rest; the next while the budget holds another like the last.
  double round_seconds = 0;
  for (int round = 0; round < kMatrixMeasurements; ++round) {
    double now = 0;
    if (!PoolClock(&now, error)) return false;
    if (round > 0 && now + round_seconds > began + plan.budget_seconds) {
      if (matrix->lack == MatrixLack::kNone) matrix->lack = MatrixLack::kBudget;
      break;
    }
    const double round_began = now;
    const size_t cells = matrix->cells.size();
    for (size_t k = 0; k < cells; ++k) {
      if (stop()) {
        matrix->lack = MatrixLack::kInterrupted;
        break;
      }
      // Each round starts one cell further on: no cell is always first.
      MatrixCell& cell = matrix->cells[(k + round) % cells];
      const MatrixRow& row = row_of(cell);
      const int node = bind ? cell.memory_node : -1;
      if (round == 0) {
        ChaseJob chase;
        if (!ChaseCell(row.cpus.front(), node, plan.latency_bytes, clock, &chase, error)) {
          return false;
        }
        cell.latency_ns = chase.ns;
        matrix->pinned = matrix->pinned && chase.pinned;
      }
      if (!PoolCell(plan, row, node, round, &cell, matrix, error)) {
        return false;
      }
    }
    if (matrix->lack == MatrixLack::kInterrupted) break;
    if (!PoolClock(&now, error)) return false;
    round_seconds = now - round_began;
    matrix->rounds = round + 1;
  }
  // Stopped before any cell: nothing measured.
  bool any = false;
  for (const MatrixCell& cell : matrix->cells) any = any || !cell.gbps.empty();
  if (!any) matrix->cells.clear();
  double ended = 0;
  if (!PoolClock(&ended, error)) return false;
  matrix->seconds = ended - began;
  return true;
}
