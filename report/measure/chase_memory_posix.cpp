// The chase's memory on Linux: mapped with room to start on a 2 MiB
// boundary and advised for transparent huge pages (madvise), which the
// system grants or not; /proc/self/smaps tells which it did.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "measure/latency.h"

namespace {

// A huge page of the x86 and Arm servers memscale runs on.
constexpr size_t kHugeBytes = 2u << 20;
// The most of /proc/self/smaps read. A mapping tells about 1 KiB of it,
// and a sweep's thread maps about six (its stack, its array, the huge-page
// array with its edges): 4,096 threads tell some 24 MiB; this is five
// times that.
constexpr std::streamsize kMaxSmapsBytes = 128 << 20;
// Where Linux tells its transparent huge page mode.
const char kThpEnabled[] = "/sys/kernel/mm/transparent_hugepage/enabled";

std::string ReadText(const char* path, std::streamsize most) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in) return text;
  text.resize(static_cast<size_t>(most));
  in.read(&text[0], most);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

bool AllocChaseMemory(size_t bytes, ChaseMemory* memory) {
  *memory = ChaseMemory();
  if (bytes == 0) return false;
  // Room to start on a boundary past the advised range, which is rounded
  // up to whole huge pages: the advice never reaches past this mapping into
  // a neighbour's, and two advised ranges are never adjacent, so the
  // system never merges them into one mapping whose pages it tells as one.
  const size_t advised = (bytes + kHugeBytes - 1) / kHugeBytes * kHugeBytes;
  const size_t mapped_bytes = advised + kHugeBytes;
  void* mapped =
      mmap(nullptr, mapped_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
  memory->start = reinterpret_cast<void*>((at + kHugeBytes - 1) / kHugeBytes * kHugeBytes);
  memory->bytes = bytes;
  memory->mapped = mapped;
  memory->mapped_bytes = mapped_bytes;
  if (bytes < kHugeBytes) {
    memory->why.reason = NoHugePages::kSmallerThanPage;
  } else if (madvise(memory->start, advised, MADV_HUGEPAGE) != 0) {
    memory->why.reason = NoHugePages::kAdviceRefused;
    memory->why.error = errno;
  }
  return true;
}

void ChasePages(ChaseMemory* memory) {
  ChasePagesGranted(memory, HugeBytesAt({{memory->start, memory->bytes}}).front());
}

void ChasePagesGranted(ChaseMemory* memory, long long granted) {
  const long long page = sysconf(_SC_PAGESIZE);
  if (granted < 0) {
    memory->page_bytes = 0;
    if (!memory->why.any()) memory->why.reason = NoHugePages::kNotTold;
    return;
  }
  const PagesWhy why =
      HugePagesWhy(granted, static_cast<long long>(memory->bytes), ReadText(kThpEnabled, 256));
  if (!why.any()) {
    memory->page_bytes = kHugeBytes;
    memory->why = PagesWhy();
    return;
  }
  memory->page_bytes = page > 0 ? page : 0;
  if (!memory->why.any()) memory->why = why;
}

std::vector<long long> HugeBytesAt(const std::vector<MemoryRange>& ranges) {
  const std::string smaps = ReadText("/proc/self/smaps", kMaxSmapsBytes);
  std::vector<SmapsMapping> mappings = ParseSmaps(smaps);
  // Cut at the limit, the last mapping's fields may be missing: it is not
  // told rather than told as none.
  if (static_cast<std::streamsize>(smaps.size()) == kMaxSmapsBytes && !mappings.empty()) {
    mappings.pop_back();
  }
  std::vector<long long> granted;
  for (const MemoryRange& range : ranges) {
    granted.push_back(
        HugeBytesIn(mappings, reinterpret_cast<uintptr_t>(range.start), range.bytes));
  }
  return granted;
}

void FreeChaseMemory(ChaseMemory* memory) {
  // munmap fails only for a range that was never mapped.
  if (memory->mapped != nullptr) munmap(memory->mapped, memory->mapped_bytes);
  *memory = ChaseMemory();
}
