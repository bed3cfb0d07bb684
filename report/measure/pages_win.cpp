// Where the pages of an array lie, as Windows tells it: QueryWorkingSetEx
// gives the node of each resident page, GetNumaProcessorNodeEx the node of
// the CPU its thread was placed on.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <vector>

#include "measure/measure.h"
#include "measure/system.h"

namespace {

// Pages asked about per array: spread evenly over it, enough to see a
// share of a few percent, few enough that 192 arrays take milliseconds.
constexpr size_t kSampledPages = 256;
// Processors per group, as Windows numbers them.
constexpr int kGroupProcessors = 64;

}  // namespace

bool CountPagesOffNode(const void* start, size_t bytes, int cpu, PageCount* count) {
  if (cpu < 0 || bytes == 0) return false;
  PROCESSOR_NUMBER processor = {};
  processor.Group = static_cast<WORD>(cpu / kGroupProcessors);
  processor.Number = static_cast<BYTE>(cpu % kGroupProcessors);
  USHORT node = 0;
  if (!GetNumaProcessorNodeEx(&processor, &node) || node == 0xFFFF) return false;
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  if (page == 0) return false;
  const size_t pages = (bytes + page - 1) / page;
  const size_t asked = std::min(pages, kSampledPages);
  std::vector<PSAPI_WORKING_SET_EX_INFORMATION> where(asked);
  const char* first = static_cast<const char*>(start);
  for (size_t k = 0; k < asked; ++k) {
    where[k].VirtualAddress = const_cast<char*>(first + (k * pages / asked) * page);
  }
  if (!QueryWorkingSetEx(GetCurrentProcess(), where.data(),
                         static_cast<DWORD>(where.size() * sizeof where[0]))) {
    return false;
  }
  *count = PageCount();
  for (const PSAPI_WORKING_SET_EX_INFORMATION& told : where) {
    // A page not resident has no node to tell: not counted either way.
    if (!told.VirtualAttributes.Valid) continue;
    ++count->sampled;
    if (told.VirtualAttributes.Node != node) ++count->elsewhere;
  }
  return true;
}
