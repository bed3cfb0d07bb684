// Where the pages of an array lie, as Linux tells it through libnuma's
// move_pages (asked with no target nodes, it moves nothing and gives each
// page's node), against the node of the CPU its thread was placed on or a
// node named; and memory bound to a node (numa_alloc_onnode: mapped, then
// bound by mbind, its pages made there on first touch).
#include <numa.h>
#include <numaif.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "measure/matrix.h"
#include "measure/measure.h"
#include "measure/system.h"

namespace {

// Pages asked about per array: spread evenly over it, enough to see a
// share of a few percent, few enough that 192 arrays take milliseconds.
constexpr size_t kSampledPages = 256;

}  // namespace

bool CountPagesOffNode(const void* start, size_t bytes, int cpu, PageCount* count) {
  if (numa_available() < 0 || cpu < 0) return false;
  return CountPagesOff(start, bytes, numa_node_of_cpu(cpu), count);
}

bool CountPagesOff(const void* start, size_t bytes, int node, PageCount* count) {
  if (numa_available() < 0) return false;
  const long page = sysconf(_SC_PAGESIZE);
  if (node < 0 || page <= 0 || bytes == 0) return false;
  const size_t pages = (bytes + page - 1) / page;
  const size_t asked = std::min(pages, kSampledPages);
  std::vector<void*> where(asked);
  std::vector<int> status(asked, -1);
  const char* first = static_cast<const char*>(start);
  for (size_t k = 0; k < asked; ++k) {
    where[k] = const_cast<char*>(first + (k * pages / asked) * page);
  }
  if (move_pages(0, asked, where.data(), nullptr, status.data(), 0) != 0) return false;
  *count = PageCount();
  for (int told : status) {
    // A negative status is an error of that page (not present, say): not
    // counted either way.
    if (told < 0) continue;
    ++count->sampled;
    if (told != node) ++count->elsewhere;
  }
  return true;
}

bool CanBindMemory() { return numa_available() >= 0; }

bool AllocOnNode(size_t bytes, int node, NodeMemory* memory) {
  *memory = NodeMemory();
  if (numa_available() < 0 || bytes == 0 || node < 0 || node > numa_max_node()) return false;
  void* start = numa_alloc_onnode(bytes, node);
  if (start == nullptr) return false;
  memory->start = start;
  memory->bytes = bytes;
  return true;
}

bool FreeOnNode(NodeMemory* memory) {
  if (memory->start != nullptr) numa_free(memory->start, memory->bytes);
  *memory = NodeMemory();
  return true;
}
