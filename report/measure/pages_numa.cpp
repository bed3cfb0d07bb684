// Where the pages of an array lie, as Linux tells it through libnuma's
// move_pages (asked with no target nodes, it moves nothing and gives each
// page's node), against the node of the CPU its thread was placed on.
#include <numa.h>
#include <numaif.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "measure/measure.h"
#include "measure/system.h"

namespace {

// Pages asked about per array: spread evenly over it, enough to see a
// share of a few percent, few enough that 192 arrays take milliseconds.
constexpr size_t kSampledPages = 256;

}  // namespace

bool CountPagesOffNode(const void* start, size_t bytes, int cpu, PageCount* count) {
  if (numa_available() < 0 || cpu < 0) return false;
  const int node = numa_node_of_cpu(cpu);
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
