// The behaviour the benchmark relies on from its threads, manual-reset
// events and waits. The same table runs against our POSIX layer and, in the
// Windows build, against the real Win32 calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include "platform/platform.h"

namespace {

// Long enough that a thread that could wrongly have run has run; used only
// where a case asserts that something did NOT happen, never as a time limit.
constexpr DWORD kSettleMs = 50;
// Waiters and setters in the multi-thread cases: the benchmark's 8 slots.
constexpr int kThreads = 8;
// Shuffled orders tried by the wait-all cases.
constexpr int kOrders = 20;
// Rounds of the set / wait-all / reset stress loop.
constexpr int kStressRounds = 2000;

HANDLE NewEvent() {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(event, nullptr);
  return event;
}

// Sleeps by waiting on an event that nobody sets.
void Pause(DWORD ms) {
  static HANDLE never = NewEvent();
  EXPECT_EQ(WaitForSingleObject(never, ms), WAIT_TIMEOUT);
}

bool IsSet(HANDLE object) { return WaitForSingleObject(object, 0) == WAIT_OBJECT_0; }

HANDLE Start(DWORD(WINAPI* routine)(LPVOID), void* arg) {
  HANDLE thread = CreateThread(nullptr, 0, routine, arg, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  return thread;
}

void Join(HANDLE thread) { ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0); }

// A thread that waits for one event, then counts itself released.
struct Waiter {
  HANDLE event;
  std::atomic<int>* released;
};

DWORD WINAPI WaitThenCount(LPVOID arg) {
  Waiter* w = static_cast<Waiter*>(arg);
  if (WaitForSingleObject(w->event, INFINITE) == WAIT_OBJECT_0) ++*w->released;
  return 0;
}

// A thread that waits for a go event, then sets its own event.
struct Setter {
  HANDLE go;
  HANDLE target;
};

DWORD WINAPI WaitThenSet(LPVOID arg) {
  Setter* s = static_cast<Setter*>(arg);
  if (WaitForSingleObject(s->go, INFINITE) == WAIT_OBJECT_0) SetEvent(s->target);
  return 0;
}

DWORD WINAPI ReturnAtOnce(LPVOID) { return 0; }

// ---- the cases ----

void EventStaysSetThroughRepeatedWaits() {
  HANDLE e = NewEvent();
  ASSERT_TRUE(SetEvent(e));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(IsSet(e));
}

void SetReleasesEveryWaiter() {
  HANDLE e = NewEvent();
  std::atomic<int> released{0};
  Waiter w{e, &released};
  std::vector<HANDLE> threads;
  for (int i = 0; i < kThreads; ++i) threads.push_back(Start(WaitThenCount, &w));
  Pause(kSettleMs);
  EXPECT_EQ(released.load(), 0) << "a waiter ran before the event was set";
  ASSERT_TRUE(SetEvent(e));
  ASSERT_EQ(WaitForMultipleObjects(kThreads, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(released.load(), kThreads);
}

void WaitOnSetEventReturnsAtOnce() {
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // created set
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(1, &e, TRUE, 0), WAIT_OBJECT_0);
}

void NewEventIsClear() {
  HANDLE e = NewEvent();
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e, kSettleMs), WAIT_TIMEOUT);
}

void SetBeforeWaitIsNotLost() {
  HANDLE e = NewEvent();
  std::atomic<int> released{0};
  Waiter w{e, &released};
  ASSERT_TRUE(SetEvent(e));
  ASSERT_TRUE(SetEvent(e));  // setting a set event changes nothing
  Join(Start(WaitThenCount, &w));
  EXPECT_EQ(released.load(), 1);
}

void ResetClears() {
  HANDLE e = NewEvent();
  ASSERT_TRUE(SetEvent(e));
  ASSERT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, kSettleMs), WAIT_TIMEOUT);
  ASSERT_TRUE(ResetEvent(e));  // resetting a clear event changes nothing
  EXPECT_FALSE(IsSet(e));
}

// Eight threads set eight events, one at a time in a shuffled order; the
// wait-all must not return while any of them is still clear.
void WaitAllReturnsAfterTheLastOfEight() {
  std::mt19937 rng(12345);
  for (int order = 0; order < kOrders; ++order) {
    HANDLE targets[kThreads], gos[kThreads], threads[kThreads];
    Setter setters[kThreads];
    for (int i = 0; i < kThreads; ++i) {
      targets[i] = NewEvent();
      gos[i] = NewEvent();
      setters[i] = Setter{gos[i], targets[i]};
      threads[i] = Start(WaitThenSet, &setters[i]);
    }
    std::vector<int> sequence(kThreads);
    for (int i = 0; i < kThreads; ++i) sequence[i] = i;
    std::shuffle(sequence.begin(), sequence.end(), rng);
    for (int n = 0; n < kThreads - 1; ++n) {
      ASSERT_TRUE(SetEvent(gos[sequence[n]]));
      ASSERT_EQ(WaitForSingleObject(targets[sequence[n]], INFINITE), WAIT_OBJECT_0);
      ASSERT_EQ(WaitForMultipleObjects(kThreads, targets, TRUE, 0), WAIT_TIMEOUT)
          << "order " << order << ": returned with " << n + 1 << " of " << kThreads << " set";
    }
    ASSERT_TRUE(SetEvent(gos[sequence[kThreads - 1]]));
    EXPECT_EQ(WaitForMultipleObjects(kThreads, targets, TRUE, INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  }
}

// The same with the waiter already blocked when the setters run freely.
void BlockedWaitAllWakesForTheLastOfEight() {
  for (int order = 0; order < kOrders; ++order) {
    HANDLE go = NewEvent();
    HANDLE targets[kThreads], threads[kThreads];
    Setter setters[kThreads];
    for (int i = 0; i < kThreads; ++i) {
      targets[i] = NewEvent();
      setters[i] = Setter{go, targets[i]};
      threads[i] = Start(WaitThenSet, &setters[i]);
    }
    ASSERT_TRUE(SetEvent(go));
    ASSERT_EQ(WaitForMultipleObjects(kThreads, targets, TRUE, INFINITE), WAIT_OBJECT_0);
    for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(IsSet(targets[i]));
    ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  }
}

void ThreadHandleSignalledOnlyAfterItsThreadEnds() {
  HANDLE gate = NewEvent();
  std::atomic<int> released{0};
  Waiter w{gate, &released};
  HANDLE thread = Start(WaitThenCount, &w);
  EXPECT_EQ(WaitForSingleObject(thread, kSettleMs), WAIT_TIMEOUT) << "signalled while running";
  ASSERT_TRUE(SetEvent(gate));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(released.load(), 1);
  EXPECT_TRUE(IsSet(thread)) << "a thread handle stays signalled";
}

void WaitStartedAfterTheThreadEndedReturnsAtOnce() {
  HANDLE thread = Start(ReturnAtOnce, nullptr);
  Pause(kSettleMs);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(1, &thread, TRUE, 0), WAIT_OBJECT_0);
}

void WaitAllOverEightThreadHandles() {
  HANDLE gates[kThreads], threads[kThreads];
  std::atomic<int> released{0};
  Waiter waiters[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    gates[i] = NewEvent();
    waiters[i] = Waiter{gates[i], &released};
    threads[i] = Start(WaitThenCount, &waiters[i]);
  }
  for (int i = kThreads - 1; i > 0; --i) {
    ASSERT_TRUE(SetEvent(gates[i]));
    ASSERT_EQ(WaitForSingleObject(threads[i], INFINITE), WAIT_OBJECT_0);
  }
  EXPECT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, kSettleMs), WAIT_TIMEOUT)
      << "returned while thread 0 still runs";
  ASSERT_TRUE(SetEvent(gates[0]));
  EXPECT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(released.load(), kThreads);
}

void WaitAllOverEventsAndThreadsTogether() {
  HANDLE gate = NewEvent();
  std::atomic<int> released{0};
  Waiter w{gate, &released};
  HANDLE both[2] = {gate, Start(WaitThenCount, &w)};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(gate));
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
}

// The benchmark's own rhythm, many times over: a start signal releases
// eight threads, each sets its ready signal, a wait-all collects them, and
// the round's signals are reset. Rounds alternate between two sets of
// signals, so a set can be reset as soon as every thread has passed it. A
// lost wake-up hangs this case.
struct StressThread {
  HANDLE* starts;      // [2]
  HANDLE (*readies)[kThreads];  // [2][kThreads]
  int index;
};

DWORD WINAPI StressLoop(LPVOID arg) {
  StressThread* t = static_cast<StressThread*>(arg);
  for (int round = 0; round < kStressRounds; ++round) {
    const int p = round % 2;
    if (WaitForSingleObject(t->starts[p], INFINITE) != WAIT_OBJECT_0) return 1;
    if (!SetEvent(t->readies[p][t->index])) return 1;
  }
  return 0;
}

void StressNoLostWakeUp() {
  HANDLE starts[2] = {NewEvent(), NewEvent()};
  HANDLE readies[2][kThreads];
  HANDLE threads[kThreads];
  StressThread args[kThreads];
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kThreads; ++i) readies[p][i] = NewEvent();
  }
  for (int i = 0; i < kThreads; ++i) {
    args[i] = StressThread{starts, readies, i};
    threads[i] = Start(StressLoop, &args[i]);
  }
  for (int round = 0; round < kStressRounds; ++round) {
    const int p = round % 2;
    ASSERT_TRUE(SetEvent(starts[p]));
    ASSERT_EQ(WaitForMultipleObjects(kThreads, readies[p], TRUE, INFINITE), WAIT_OBJECT_0)
        << "round " << round;
    ASSERT_TRUE(ResetEvent(starts[p]));
    for (int i = 0; i < kThreads; ++i) ASSERT_TRUE(ResetEvent(readies[p][i]));
  }
  ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE), WAIT_OBJECT_0);
}

// Waits that cannot be carried out fail at once rather than block.
void ImpossibleWaitsFail() {
  HANDLE e = NewEvent();
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, e);
  EXPECT_EQ(WaitForMultipleObjects(0, many.data(), TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many.data(), TRUE, 0), WAIT_FAILED);
  HANDLE with_null[2] = {e, nullptr};
  EXPECT_EQ(WaitForMultipleObjects(2, with_null, TRUE, 0), WAIT_FAILED);
}

void WaitAllOverSixtyFourHandles() {
  std::vector<HANDLE> events;
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) events.push_back(NewEvent());
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS - 1; ++i) ASSERT_TRUE(SetEvent(events[i]));
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), TRUE, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(events.back()));
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), TRUE, INFINITE),
            WAIT_OBJECT_0);
}

// A thread that cannot be started gives a null handle: here, one whose
// stack could never be had.
void CreateThreadReturnsNullWhenNoThreadCanStart() {
#ifdef _WIN32
  // Windows returns null here, but Wine aborts the process instead.
  GTEST_SKIP() << "not run against the Win32 calls: Wine cannot take an impossible stack";
#endif
  const SIZE_T impossible_stack = static_cast<SIZE_T>(-1) & ~static_cast<SIZE_T>(0xFFFF);
  EXPECT_EQ(CreateThread(nullptr, impossible_stack, ReturnAtOnce, nullptr, 0, nullptr), nullptr);
}

void ClockCountsMilliseconds() {
  const DWORD before = timeGetTime();
  Pause(100);
  const DWORD elapsed = timeGetTime() - before;
  // The pause lasts at least 100 ms; a coarse system tick may round down.
  EXPECT_GE(elapsed, 80u);
  EXPECT_LT(elapsed, 60000u) << "not a millisecond count";
}

// A 1 ms clock precision can be asked for and given back.
void ClockPrecisionCanBeAskedFor() {
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  const DWORD before = timeGetTime();
  Pause(20);
  EXPECT_GE(timeGetTime() - before, 15u);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
}

struct Case {
  const char* name;
  void (*run)();
};

const Case kCases[] = {
    {"NewEventIsClear", NewEventIsClear},
    {"EventStaysSetThroughRepeatedWaits", EventStaysSetThroughRepeatedWaits},
    {"SetReleasesEveryWaiter", SetReleasesEveryWaiter},
    {"WaitOnSetEventReturnsAtOnce", WaitOnSetEventReturnsAtOnce},
    {"SetBeforeWaitIsNotLost", SetBeforeWaitIsNotLost},
    {"ResetClears", ResetClears},
    {"WaitAllReturnsAfterTheLastOfEight", WaitAllReturnsAfterTheLastOfEight},
    {"BlockedWaitAllWakesForTheLastOfEight", BlockedWaitAllWakesForTheLastOfEight},
    {"ThreadHandleSignalledOnlyAfterItsThreadEnds", ThreadHandleSignalledOnlyAfterItsThreadEnds},
    {"WaitStartedAfterTheThreadEndedReturnsAtOnce", WaitStartedAfterTheThreadEndedReturnsAtOnce},
    {"WaitAllOverEightThreadHandles", WaitAllOverEightThreadHandles},
    {"WaitAllOverEventsAndThreadsTogether", WaitAllOverEventsAndThreadsTogether},
    {"WaitAllOverSixtyFourHandles", WaitAllOverSixtyFourHandles},
    {"StressNoLostWakeUp", StressNoLostWakeUp},
    {"ImpossibleWaitsFail", ImpossibleWaitsFail},
    {"CreateThreadReturnsNullWhenNoThreadCanStart", CreateThreadReturnsNullWhenNoThreadCanStart},
    {"ClockCountsMilliseconds", ClockCountsMilliseconds},
    {"ClockPrecisionCanBeAskedFor", ClockPrecisionCanBeAskedFor},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Layer : public ::testing::TestWithParam<Case> {};

TEST_P(Layer, Behaves) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Cases, Layer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// ---- elapsed time between two readings of the 32-bit clock ----
#include "core/memscale.h"

namespace {

struct ElapsedCase {
  DWORD start;
  DWORD end;
  DWORD elapsed;
};

const ElapsedCase kElapsedCases[] = {
    {0, 0, 0},
    {1000, 1812, 812},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    {0xFFFFFFFFu, 0, 1},                // the clock wraps between the readings
    {0xFFFFFC18u, 0x000002EEu, 1750},   // 1000 ms before the wrap, 750 ms after
    {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},  // the longest interval the clock can tell
};

TEST(ElapsedMs, IsTheDifferenceModulo2To32) {
  for (const ElapsedCase& c : kElapsedCases) {
    EXPECT_EQ(ElapsedMs(c.start, c.end), c.elapsed) << c.start << " -> " << c.end;
  }
}

}  // namespace
