// Where the pages of an array lie, as Windows tells it: QueryWorkingSetEx
// gives the node of each resident page, GetNumaProcessorNodeEx the node of
// the CPU its thread was placed on; and memory bound to a node
// (VirtualAllocExNuma, whose pages are made there on first touch).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <vector>

#include "measure/matrix.h"
#include "measure/measure.h"
#include "measure/system.h"

namespace {

// Pages asked about per array: spread evenly over it, enough to see a
// share of a few percent, few enough that 192 arrays take milliseconds.
constexpr size_t kSampledPages = 256;
// Processors per group, as Windows numbers them for its nodes, whatever
// this process's word.
constexpr int kNodeGroupProcessors = 64;

}  // namespace

bool CountPagesOffNode(const void* start, size_t bytes, int cpu, PageCount* count) {
  if (cpu < 0 || bytes == 0) return false;
  PROCESSOR_NUMBER processor = {};
  processor.Group = static_cast<WORD>(cpu / kNodeGroupProcessors);
  processor.Number = static_cast<BYTE>(cpu % kNodeGroupProcessors);
  USHORT node = 0;
  if (!GetNumaProcessorNodeEx(&processor, &node) || node == 0xFFFF) return false;
  return CountPagesOff(start, bytes, node, count);
}

bool CountPagesOff(const void* start, size_t bytes, int node, PageCount* count) {
  if (node < 0 || bytes == 0) return false;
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
    if (static_cast<int>(told.VirtualAttributes.Node) != node) ++count->elsewhere;
  }
  return true;
}

bool CanBindMemory() { return true; }

bool AllocOnNode(size_t bytes, int node, NodeMemory* memory) {
  *memory = NodeMemory();
  if (bytes == 0 || node < 0) return false;
  void* start = VirtualAllocExNuma(GetCurrentProcess(), nullptr, bytes, MEM_RESERVE | MEM_COMMIT,
                                   PAGE_READWRITE, static_cast<DWORD>(node));
  if (start == nullptr) return false;
  memory->start = start;
  memory->bytes = bytes;
  return true;
}

bool FreeOnNode(NodeMemory* memory) {
  const bool freed = memory->start == nullptr || VirtualFree(memory->start, 0, MEM_RELEASE);
  *memory = NodeMemory();
  return freed;
}
