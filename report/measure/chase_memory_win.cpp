// The chase's memory on Windows: in large pages where the account holds
// the lock-pages privilege (SeLockMemoryPrivilege) and Windows grants them,
// else in its 4 KiB pages, with why.
#include <windows.h>

#include "measure/latency.h"

namespace {

// Switches the lock-pages privilege on for this process; false where the
// account does not hold it.
bool LockPagesHeld() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return false;
  }
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool held = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege",
                                    &privileges.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
              GetLastError() != ERROR_NOT_ALL_ASSIGNED;
  CloseHandle(token);
  return held;
}

}  // namespace

bool AllocChaseMemory(size_t bytes, ChaseMemory* memory) {
  *memory = ChaseMemory();
  if (bytes == 0) return false;
  const SIZE_T large = GetLargePageMinimum();
  if (large == 0) {
    memory->why.reason = NoHugePages::kNoLargePages;
  } else if (!LockPagesHeld()) {
    memory->why.reason = NoHugePages::kNoLockPrivilege;
  } else {
    const SIZE_T size = (bytes + large - 1) / large * large;
    void* start = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES,
                               PAGE_READWRITE);
    if (start != nullptr) {
      memory->start = memory->mapped = start;
      memory->bytes = bytes;
      memory->mapped_bytes = size;
      memory->page_bytes = static_cast<long long>(large);
      return true;
    }
    memory->why.reason = NoHugePages::kLargePagesRefused;
    memory->why.error = static_cast<long long>(GetLastError());
  }
  void* start = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (start == nullptr) return false;
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  memory->start = memory->mapped = start;
  memory->bytes = bytes;
  memory->mapped_bytes = bytes;
  memory->page_bytes = system.dwPageSize;
  return true;
}

// Windows grants large pages whole or refuses them: the allocation told.
void ChasePages(ChaseMemory*) {}

void ChasePagesGranted(ChaseMemory*, long long) {}

std::vector<long long> HugeBytesAt(const std::vector<MemoryRange>& ranges) {
  return std::vector<long long>(ranges.size(), -1);
}

void FreeChaseMemory(ChaseMemory* memory) {
  // VirtualFree fails only for memory that VirtualAlloc never gave.
  if (memory->mapped != nullptr) VirtualFree(memory->mapped, 0, MEM_RELEASE);
  *memory = ChaseMemory();
}
