/*
 * Tests an instrument clock that is the host's wall time plus an offset in milliseconds kept in
 * the registry. Setting the clock changes only that offset and calls the change listeners; reading
 * adds it to the host time, so the clock runs on by itself. VirtualClock stands in for the host
 * time and moves only by Advance, which makes exact comparisons possible. The calendar calls sit
 * on top and refuse fields that name no real moment.
 */
#include "platform/os/inst_time.h"

#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/registry.h"
#include "platform/os/sysinfo.h"
#include "testing/temp_root.h"

using plat::clock::VirtualClock;
using plat::clock::WallTime;
using vantor::testing::TempRootTest;
namespace insttime = plat::insttime;

namespace inst_time_test {

// Takes year and month as people write them and shifts them to the tm counts from 1900 and from 0.
// It checks nothing, so impossible dates such as month 13 pass through unchanged to the calls
// under test.
std::tm Fields(int year, int month, int day, int hour, int min, int sec) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  return t;
}

// timegm reads the fields as UTC whatever TZ says, so expected values do not depend on the host's
// zone.
int64_t Utc(int year, int month, int day, int hour, int min, int sec) {
  std::tm t = Fields(year, month, day, hour, min, sec);
  return static_cast<int64_t>(timegm(&t));
}

// A fixed host time zone for the test's duration: two hours east of UTC, no summer time.
class FixedZone {
 public:
  // The text is copied because setenv may invalidate the pointer from getenv. In a POSIX TZ value
  // the sign counts west of UTC, so -2 means two hours east.
  FixedZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz, had_ = true;
    ::setenv("TZ", "XYZ-2", 1);
    ::tzset();
  }
  // An unset TZ is not the same as an empty one, so had_ decides between restoring the value and
  // removing the variable.
  ~FixedZone() {
    if (had_) ::setenv("TZ", saved_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};


TEST_F(TempRootTest, InstrumentClockIsHostTimePlusAStoredOffset) {
  VirtualClock clock;  // host wall time 2004-01-01 00:00:00 UTC, standing still
  int changes = 0;
  int id = insttime::AddChangeListener([&] { ++changes; });

  EXPECT_EQ(insttime::OffsetMs(), 0);
  EXPECT_EQ(insttime::Time(), VirtualClock::kDefaultWallSeconds);

  const int64_t target = Utc(2010, 6, 15, 12, 0, 0);
  ASSERT_TRUE(insttime::Set(WallTime{target, 500}));
  EXPECT_EQ(changes, 1);
  WallTime now = insttime::Now();
  EXPECT_EQ(now.seconds, target);
  EXPECT_EQ(now.milliseconds, 500u);
  // The offset takes in the milliseconds: whole seconds of difference times 1000, plus 500.
  EXPECT_EQ(insttime::OffsetMs(), (target - VirtualClock::kDefaultWallSeconds) * 1000 + 500);
  // The host's clock did not move.
  EXPECT_EQ(plat::clock::WallNow().seconds, VirtualClock::kDefaultWallSeconds);

  // The instrument's clock runs on with the host's.
  clock.Advance(1600);
  now = insttime::Now();
  // 500 + 1600 = 2100 ms after the target, so two seconds carry over and 100 ms remain.
  EXPECT_EQ(now.seconds, target + 2);
  EXPECT_EQ(now.milliseconds, 100u);

  // The offset is in the registry, so the instrument's other programs see the same clock.
  plat::reg::Key k;
  std::string text;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, plat::sysinfo::kLayerKey, KEY_READ, &k),
            ERROR_SUCCESS);
  EXPECT_EQ(k.GetString("ClockOffsetMs", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, std::to_string(insttime::OffsetMs()));
  pid_t pid = ::fork();
  // The child reports through its exit status, since a failed expectation in it would not reach
  // the parent's results. _exit leaves without running the exit handlers inherited from the
  // parent.
  if (pid == 0) ::_exit(insttime::OffsetMs() == (target - VirtualClock::kDefaultWallSeconds) * 1000 + 500 ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Setting it back to the host's time.
  ASSERT_TRUE(insttime::Set(plat::clock::WallNow()));
  EXPECT_EQ(insttime::OffsetMs(), 0);
  EXPECT_EQ(changes, 2);
  // The listener refers to the local variable changes, so it has to be gone before the test
  // returns.
  insttime::RemoveChangeListener(id);

  // A damaged stored offset counts as none.
  plat::reg::Key w;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, plat::sysinfo::kLayerKey, KEY_ALL_ACCESS, &w),
            ERROR_SUCCESS);
  // The values include one with a trailing letter, one too large for 64 bits, and one that fits in
  // 64 bits but is refused for its size.
  for (const char* bad : {"12x", "", "99999999999999999999999", "-9000000000000000000"}) {
    w.SetString("ClockOffsetMs", bad);
    EXPECT_EQ(insttime::OffsetMs(), 0) << bad;
  }
  // The value must be stored as a string; a number type counts as damaged even though 5 would be a
  // fine offset.
  w.SetDword("ClockOffsetMs", 5);
  EXPECT_EQ(insttime::OffsetMs(), 0);
}

TEST_F(TempRootTest, InstrumentClockSetFromCalendarFields) {
  VirtualClock clock;
  FixedZone zone;

  ASSERT_TRUE(insttime::SetLocal(Fields(2004, 2, 29, 14, 30, 5), 250));
  // 14:30:05 in a zone two hours east is 12:30:05 UTC.
  EXPECT_EQ(insttime::Time(), Utc(2004, 2, 29, 12, 30, 5));
  EXPECT_EQ(insttime::Now().milliseconds, 250u);
  std::tm local{};
  ASSERT_TRUE(insttime::ToLocal(insttime::Time(), &local));
  EXPECT_EQ(local.tm_hour, 14);
  EXPECT_EQ(local.tm_mday, 29);
  EXPECT_EQ(local.tm_gmtoff, 7200);

  ASSERT_TRUE(insttime::SetUtc(Fields(1999, 12, 31, 23, 59, 59)));
  EXPECT_EQ(insttime::Time(), Utc(1999, 12, 31, 23, 59, 59));
  std::tm utc{};
  ASSERT_TRUE(insttime::ToUtc(insttime::Time(), &utc));
  EXPECT_EQ(utc.tm_year, 99);
  // Days of the year count from 0, so the last day of a 365-day year is 364.
  EXPECT_EQ(utc.tm_yday, 364);

  struct Bad {
    std::tm t;
    uint32_t ms;
  };
  const Bad bad[] = {
      {Fields(2003, 2, 29, 0, 0, 0), 0},   // no such day
      {Fields(2004, 13, 1, 0, 0, 0), 0},   // no such month
      {Fields(2004, 0, 1, 0, 0, 0), 0},
      {Fields(2004, 4, 31, 0, 0, 0), 0},
      {Fields(2004, 1, 1, 24, 0, 0), 0},
      {Fields(2004, 1, 1, 0, 60, 0), 0},
      {Fields(2004, 1, 1, 0, 0, 60), 0},
      {Fields(2004, 1, 0, 0, 0, 0), 0},
      {Fields(2004, 1, 1, 0, 0, 0), 1000},
      {Fields(1600, 12, 31, 0, 0, 0), 0},  // before the clock's range
  };
  const int64_t before = insttime::Time();
  for (const auto& b : bad) {
    // Clears the error first, so that a code left by the row before cannot satisfy the check.
    plat::SetLastError(0);
    EXPECT_FALSE(insttime::SetLocal(b.t, b.ms));
    EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(insttime::SetUtc(b.t, b.ms));
  }
  EXPECT_FALSE(insttime::Set(WallTime{Utc(1500, 1, 1, 0, 0, 0), 0}));
  // The virtual host clock stands still, so equality shows that none of the refused calls moved
  // the instrument clock.
  EXPECT_EQ(insttime::Time(), before);
}

}  // namespace inst_time_test
