// The worker, run against the real signals with a test allocator that can
// refuse the array and that checks its contents when the worker releases it.
#include <gtest/gtest.h>

#include "alloc_double.h"
#include "core/memscale.h"

namespace {

// Long enough for a worker that should wait to have wrongly gone on.
constexpr DWORD kSettleMs = 50;

struct Case {
  const char* name;
  int32_t slot;
  bool start_already_set;  // StartEvent is set before the worker runs
  bool refuse_array;       // the allocator has no array to give
};

const Case kCases[] = {
    {"Slot0", 0, false, false},
    {"Slot3", 3, false, false},
    {"Slot7", 7, false, false},
    {"StartAlreadySetGoesOnAtOnce", 5, true, false},
    {"RefusedArrayWhileWaiting", 6, false, true},
    {"RefusedArrayStartAlreadySet", 1, true, true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Worker : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    for (HANDLE& e : ReadyEvents) {
      e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      ASSERT_NE(e, nullptr);
    }
    StartEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(StartEvent, nullptr);
    for (bool& f : AllocFailed) f = false;
    ResetAllocDouble();
  }
};

bool IsSet(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }

TEST_P(Worker, PreparesSignalsPassesAndReleases) {
  const Case& c = GetParam();
  g_alloc.refuse = c.refuse_array;
  int32_t slot = c.slot;

  if (c.start_already_set) {
    // Run on this thread: the wait must return at once, and the result is 0.
    ASSERT_TRUE(SetEvent(StartEvent));
    EXPECT_EQ(WorkerProc(&slot), 0u);
  } else {
    HANDLE thread = CreateThread(nullptr, 0, WorkerProc, &slot, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(ReadyEvents[c.slot], INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, kSettleMs), WAIT_TIMEOUT)
        << "the worker went on before the start signal";
    EXPECT_EQ(g_alloc.frees, 0);
    ASSERT_TRUE(SetEvent(StartEvent));
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  }

  // Its own ready signal and no other.
  for (int k = 0; k < MAX_THREADS; ++k) {
    EXPECT_EQ(IsSet(ReadyEvents[k]), k == c.slot) << "ReadyEvents[" << k << "]";
  }
  EXPECT_EQ(AllocFailed[c.slot], c.refuse_array);

  if (c.refuse_array) {
    EXPECT_EQ(g_alloc.allocs, 0);
    EXPECT_EQ(g_alloc.frees, 0) << "no array, so nothing to release";
  } else {
    // Observed as the array is released: every pass really happened.
    EXPECT_EQ(g_alloc.frees, 1);
    EXPECT_EQ(g_alloc.first_wrong, -1) << "element " << g_alloc.first_wrong << " is not i + 100";
    EXPECT_EQ(g_alloc.first_value, 100);
    EXPECT_EQ(g_alloc.last_value, ELEMENT_COUNT + 99);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Worker, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
