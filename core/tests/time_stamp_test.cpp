/*
 * Checks the conversion between stamps and seconds since 1960, the arithmetic built on it, and the
 * reading and setting of the instrument's clock. The conversion tests need no clock. The clock
 * tests run on a VirtualClock under a fixed UTC time zone, so that the expected dates do not
 * depend on the host. Because GetTimeStamp caches its result, these tests call
 * InvalidateTimeStampCache wherever a moved clock has to show.
 */
#include "core/time_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/os/clock.h"
#include "platform/os/inst_time.h"
#include "testing/temp_root.h"

#include "core/tests/stamp_maker.h"

namespace {

// Leaves out the hundredths and dayOfWeek, which the tests check separately: a stamp made from
// seconds has 0 in both, while one read from the clock carries real values.
bool SameDateTime(const sTimeStamp& a, const sTimeStamp& b) {
  return a.seconds == b.seconds && a.minutes == b.minutes && a.hours == b.hours &&
         a.day == b.day && a.month == b.month && a.years == b.years;
}

TEST(TimeStamp, SecondsFrom1960WithLeapYears) {
  const struct {
    sTimeStamp stamp;
    int64_t seconds;
  } cases[] = {
      {Stamp(1, 1, 0), 86400},                        // day 1 counts as one day
      {Stamp(2, 1, 0), 2 * 86400},
      {Stamp(1, 3, 0), (31 + 29 + 1) * 86400LL},       // 1960 is a leap year
      {Stamp(1, 3, 1), (366 + 31 + 28 + 1) * 86400LL},  // 1961 is not
      {Stamp(1, 1, 40, 0, 0, 1), (40 * 365 + 10 + 1) * 86400LL + 1},  // 10 leap days to 2000
      {Stamp(1, 3, 40), (40 * 365 + 10 + 31 + 29 + 1) * 86400LL},     // 2000 is a leap year
      {Stamp(1, 3, 140), (140 * 365 + 35 + 31 + 28 + 1) * 86400LL},   // 2100 is not
      {Stamp(1, 1, 0, 1, 2, 3, 99), 86400 + 3723},    // hundredths are not counted
  };
  for (const auto& c : cases) EXPECT_EQ(TimeStampToSeconds(c.stamp), c.seconds);
}

TEST(TimeStamp, SecondsBackToStamps) {
  const sTimeStamp t = SecondsToTimeStamp(86400);
  EXPECT_TRUE(SameDateTime(t, Stamp(1, 1, 0)));
  const sTimeStamp dates[] = {
      Stamp(29, 2, 44, 12), Stamp(31, 12, 0, 23, 59, 59),  // the last second of a leap year
      Stamp(31, 12, 1), Stamp(1, 1, 1), Stamp(28, 2, 140), Stamp(1, 3, 140),
      Stamp(31, 12, 255, 23, 59, 59)};
  for (const sTimeStamp& d : dates) {
    // The dates sit on both sides of year ends and of the end of February, where a day count that
    // is off by one would land in the wrong month or year.
    const sTimeStamp back = SecondsToTimeStamp(TimeStampToSeconds(d));
    EXPECT_TRUE(SameDateTime(back, d)) << int(d.day) << "." << int(d.month) << "." << int(d.years);
    EXPECT_EQ(back.hundredths, 0);
    EXPECT_EQ(back.dayOfWeek, 0);
  }
  // Every day of four years goes there and back.
  for (int64_t day = 1; day < 4 * 366; ++day) {
    // The added 3661 seconds are 01:01:01, so hours, minutes and seconds must survive along with
    // the day. The loop ends at day 1463, just past the 1461 days of 1960 to 1963.
    const sTimeStamp s = SecondsToTimeStamp(day * 86400 + 3661);
    ASSERT_EQ(TimeStampToSeconds(s), day * 86400 + 3661) << day;
  }
  // Under one day: day 0 of January 1960, the form of a duration.
  const sTimeStamp d = SecondsToTimeStamp(3723);
  EXPECT_TRUE(SameDateTime(d, Stamp(0, 1, 0, 1, 2, 3)));
  EXPECT_TRUE(SameDateTime(SecondsToTimeStamp(-5), Stamp(0, 1, 0)));
  // Beyond what a stamp holds: its last second.
  EXPECT_TRUE(SameDateTime(SecondsToTimeStamp(INT64_MAX), Stamp(31, 12, 255, 23, 59, 59)));
}

TEST(TimeStamp, OutOfRangeMonthsNeverReadPastTheTable) {
  // The month is clamped to 1-12 before the days of the earlier months are summed: 13 and 255
  // count as December, 0 as January.
  EXPECT_EQ(TimeStampToSeconds(Stamp(1, 13, 0)), TimeStampToSeconds(Stamp(1, 12, 0)));
  EXPECT_EQ(TimeStampToSeconds(Stamp(1, 255, 0)), TimeStampToSeconds(Stamp(1, 12, 0)));
  EXPECT_EQ(TimeStampToSeconds(Stamp(1, 0, 0)), TimeStampToSeconds(Stamp(1, 1, 0)));
}

TEST(TimeStamp, AddAndSubtract) {
  const sTimeStamp a = Stamp(1, 1, 44, 10, 0, 0, 60);
  // Day 0 is what makes this a duration: with day 1 the sum would come out one day later.
  const sTimeStamp b = Stamp(0, 1, 0, 1, 30, 15, 50);  // a duration: 1:30:15.50
  const sTimeStamp sum = AddTimeStamps(a, b);
  EXPECT_TRUE(SameDateTime(sum, Stamp(1, 1, 44, 11, 30, 16)));
  EXPECT_EQ(sum.hundredths, 10);  // 60 + 50 carries one second

  // Taking the start away again gives back the duration in its day 0 form, including the .50 that
  // was carried in the sum.
  const sTimeStamp difference = SubtractTimeStamps(sum, a);
  EXPECT_TRUE(SameDateTime(difference, Stamp(0, 1, 0, 1, 30, 15)));
  EXPECT_EQ(difference.hundredths, 50);

  const sTimeStamp none = SubtractTimeStamps(a, sum);  // earlier minus later
  EXPECT_TRUE(SameDateTime(none, Stamp(0, 1, 0)));
  EXPECT_EQ(none.hundredths, 0);
}

// The instrument's clock keeps its offset in the registry: each test has its own root.
class InstrumentClockTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    // hadTz_ tells an unset TZ from an empty one, so that TearDown restores the right state.
    saved_ = std::getenv("TZ") ? std::getenv("TZ") : "";
    hadTz_ = std::getenv("TZ") != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    // The cache outlives a test: a stamp left by an earlier one would otherwise be returned here.
    InvalidateTimeStampCache();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved_;
  bool hadTz_ = false;
};

int gTimeChanges = 0;

TEST_F(InstrumentClockTest, StampFromTheClockCachedUntilInvalidated) {
  // 2004-01-01 00:00:00 UTC, a Thursday.
  plat::clock::VirtualClock clock(plat::clock::VirtualClock::kDefaultStartMs,
                                  {plat::clock::VirtualClock::kDefaultWallSeconds, 470});
  sTimeStamp s{};
  GetTimeStamp(s);
  EXPECT_TRUE(SameDateTime(s, Stamp(1, 1, 44)));
  EXPECT_EQ(s.hundredths, 47);
  EXPECT_EQ(s.dayOfWeek, 4);

  // 61 seconds later the time is 00:01:01, but the minute stays 0 until the cache is dropped.
  clock.SetWallTime({plat::clock::VirtualClock::kDefaultWallSeconds + 61, 0});
  GetTimeStamp(s);
  EXPECT_EQ(s.minutes, 0);  // cached
  InvalidateTimeStampCache();
  GetTimeStamp(s);
  EXPECT_EQ(s.minutes, 1);
  EXPECT_EQ(s.seconds, 1);
}

TEST_F(InstrumentClockTest, SettingTheClockMovesTheInstrumentsTimeOnly) {
  plat::clock::VirtualClock clock;
  gTimeChanges = 0;
  const int listener = plat::insttime::AddChangeListener([] { ++gTimeChanges; });
  // 2008 is a leap year, so 29 February is accepted. The read below needs no invalidation of its
  // own, since a successful set drops the cache.
  ASSERT_EQ(SetSystemTimeFromStamp(Stamp(29, 2, 48, 8, 30, 0)), 1);
  EXPECT_EQ(gTimeChanges, 1);
  sTimeStamp s{};
  GetTimeStamp(s);
  EXPECT_TRUE(SameDateTime(s, Stamp(29, 2, 48, 8, 30, 0)));
  // The host's clock stands where it was; the hundredths are part of the setting.
  EXPECT_EQ(plat::clock::WallNow().seconds, plat::clock::VirtualClock::kDefaultWallSeconds);
  EXPECT_EQ(s.hundredths, 0);

  // The instrument's clock runs on from there.
  clock.SetWallTime({plat::clock::VirtualClock::kDefaultWallSeconds + 90, 0});
  InvalidateTimeStampCache();
  GetTimeStamp(s);
  EXPECT_TRUE(SameDateTime(s, Stamp(29, 2, 48, 8, 31, 30)));

  // Each stamp breaks one limit: 30 February, 29 February in 2007, month 13, day 0, hour 24,
  // minute 60, second 60 and hundredth 100. None of them may reach the listener, so the count
  // stays at 1.
  const sTimeStamp invalid[] = {Stamp(30, 2, 48), Stamp(29, 2, 47), Stamp(1, 13, 48),
                                Stamp(0, 1, 48), Stamp(1, 1, 48, 24), Stamp(1, 1, 48, 0, 60),
                                Stamp(1, 1, 48, 0, 0, 60), Stamp(1, 1, 48, 0, 0, 0, 100)};
  for (const sTimeStamp& t : invalid) EXPECT_EQ(SetSystemTimeFromStamp(t), 0);
  EXPECT_EQ(gTimeChanges, 1);
  plat::insttime::RemoveChangeListener(listener);

  ASSERT_EQ(SetSystemTimeFromStamp(Stamp(1, 1, 44, 0, 0, 0, 50)), 1);
  InvalidateTimeStampCache();
  GetTimeStamp(s);
  EXPECT_TRUE(SameDateTime(s, Stamp(1, 1, 44)));
  EXPECT_EQ(s.hundredths, 50);
}

TEST(Uptime, WholeSecondsOfTheTickCount) {
  // 5999 ms still counts as 5 seconds, and one more millisecond makes 6: the division cuts off and
  // does not round.
  plat::clock::VirtualClock clock(5'999);
  EXPECT_EQ(GetUptimeSeconds(), 5u);
  clock.Advance(1);
  EXPECT_EQ(GetUptimeSeconds(), 6u);
}

}  // namespace
