#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace plat {
namespace clock_test {

using clock::VirtualClock;
using clock::WallTime;

TEST(Clock, TickCountWrapsIn32BitsWhileDifferencesStayRight) {
  VirtualClock vc(0xFFFFFFF0ull);
  const DWORD before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFF0u);
  vc.Advance(0x20);
  const DWORD after = GetTickCount();
  EXPECT_EQ(after, 0x10u);
  EXPECT_EQ(static_cast<DWORD>(after - before), 0x20u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
  EXPECT_EQ(clock::Now(), 0x100000010ull);
}

TEST(Clock, PerformanceCounterCountsNanoseconds) {
  VirtualClock vc;
  LONGLONG frequency = 0, a = 0, b = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency, 1'000'000'000);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  vc.AdvanceNs(1500);
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  EXPECT_EQ(b - a, 1500);
  vc.Advance(2);
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  EXPECT_EQ(b - a, 2'001'500);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
  EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST(Clock, DeadlinesOnTheLayerClock) {
  VirtualClock vc(5000);
  EXPECT_EQ(clock::DeadlineAfter(0), 5000u);
  EXPECT_EQ(clock::DeadlineAfter(250), 5250u);
  EXPECT_EQ(clock::DeadlineAfter(INFINITE), clock::kNoDeadline);
}

TEST(Clock, SleepEndsWhenTheVirtualClockHasAdvancedFarEnough) {
  VirtualClock vc;
  auto sleeper = Thread::Create([] {
    Sleep(100);
    return DWORD{0};
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  vc.Advance(60);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  vc.Advance(39);
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
  EXPECT_FALSE(sleeper->HasEnded());
  vc.Advance(1);
  EXPECT_TRUE(sleeper->Join());
}

TEST(Clock, SleepZeroOnlyYields) {
  VirtualClock vc;
  const uint64_t before = clock::Now();
  Sleep(0);  // would block forever if it waited for the clock
  EXPECT_EQ(clock::Now(), before);
}

TEST(Clock, VirtualWallTimeAdvancesWithTheClockAndCanBeSet) {
  VirtualClock vc;
  WallTime w = clock::WallNow();
  EXPECT_EQ(w.seconds, VirtualClock::kDefaultWallSeconds);
  EXPECT_EQ(w.milliseconds, 0u);
  vc.Advance(1500);
  w = clock::WallNow();
  EXPECT_EQ(w.seconds, VirtualClock::kDefaultWallSeconds + 1);
  EXPECT_EQ(w.milliseconds, 500u);

  vc.SetWallTime({1'200'000'000, 250});
  const uint64_t ticks = clock::Now();
  w = clock::WallNow();
  EXPECT_EQ(w.seconds, 1'200'000'000);
  EXPECT_EQ(w.milliseconds, 250u);
  EXPECT_EQ(clock::Now(), ticks);  // setting the wall time leaves the tick count alone
  vc.Advance(800);
  w = clock::WallNow();
  EXPECT_EQ(w.seconds, 1'200'000'001);
  EXPECT_EQ(w.milliseconds, 50u);

  vc.SetWallTime({-1, 500});  // before 1970: milliseconds stay in 0..999
  w = clock::WallNow();
  EXPECT_EQ(w.seconds, -1);
  EXPECT_EQ(w.milliseconds, 500u);
}

TEST(Clock, HostClockIsUsedWhenNoVirtualClockIsInstalled) {
  EXPECT_FALSE(clock::IsVirtual());
  const uint64_t a = clock::Now();
  const uint64_t b = clock::Now();
  EXPECT_GE(b, a);
  const time_t host = time(nullptr);
  const WallTime w = clock::WallNow();
  EXPECT_LE(std::abs(w.seconds - static_cast<int64_t>(host)), 2);
  EXPECT_LT(w.milliseconds, 1000u);
  {
    VirtualClock vc(7);
    EXPECT_TRUE(clock::IsVirtual());
    EXPECT_EQ(clock::Now(), 7u);
  }
  EXPECT_FALSE(clock::IsVirtual());
  EXPECT_GE(clock::Now(), b);
}

}  // namespace plat

}  // namespace clock_test
