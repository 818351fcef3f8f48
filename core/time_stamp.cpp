/*
 * Converts between calendar stamps and seconds counted from 1960, adds and subtracts stamps, and
 * reads and sets the instrument's clock. Arithmetic turns both stamps into hundredths of a second,
 * works on those and converts back, so that carries need no code of their own. Clock reads go
 * through one cached stamp, which stays the same until InvalidateTimeStampCache is called or the
 * clock is set.
 */
#include "core/time_stamp.h"

#include <ctime>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/inst_time.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int year) { return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0); }

int DaysInMonth(int year, int month) {  // month 1-12
  return kDaysInMonth[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

int DaysInYear(int year) { return IsLeapYear(year) ? 366 : 365; }

int64_t StampHundredths(const sTimeStamp& s) { return TimeStampToSeconds(s) * 100 + s.hundredths; }

sTimeStamp StampFromHundredths(int64_t h) {
  // A stamp has no sign, so negative time becomes zero.
  if (h < 0) h = 0;
  sTimeStamp s = SecondsToTimeStamp(h / 100);
  s.hundredths = static_cast<uint8_t>(h % 100);
  return s;
}

// Guards both the valid flag and the cached stamp, so that a reader never copies a half-written
// one.
std::mutex gCacheLock;
bool gTimeValid = false;
sTimeStamp gCachedStamp{};

}  // namespace

int64_t TimeStampToSeconds(const sTimeStamp& stamp) {
  const int year = 1960 + stamp.years;
  int64_t days = 0;
  for (int y = 1960; y < year; ++y) days += DaysInYear(y);
  int month = stamp.month;
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  // The day is added as it stands, not less one: 1 January 1960 is 86400 seconds, and values below
  // that are left for durations, whose day is 0.
  days += stamp.day;
  return ((days * 24 + stamp.hours) * 60 + stamp.minutes) * 60 + stamp.seconds;
}

sTimeStamp SecondsToTimeStamp(int64_t seconds) {
  sTimeStamp s{};
  s.month = 1;
  if (seconds < 0) seconds = 0;
  // The last second a stamp can hold: 31 December of year 1960 + 255.
  sTimeStamp last{0, 59, 59, 23, 31, 12, 255, 0};
  const int64_t maxSeconds = TimeStampToSeconds(last);
  // Without this limit the year would not fit its 8-bit field, and a huge input would keep the
  // year loop running very long.
  if (seconds > maxSeconds) seconds = maxSeconds;

  int64_t days = seconds / kSecondsPerDay;
  int64_t rest = seconds % kSecondsPerDay;
  s.hours = static_cast<uint8_t>(rest / 3600);
  s.minutes = static_cast<uint8_t>(rest / 60 % 60);
  s.seconds = static_cast<uint8_t>(rest % 60);
  if (days == 0) return s;  // under one day: day 0 of January 1960

  // Days counted from 1 January 1960 (0-based) so that the last day of a year stays in its year.
  int64_t d = days - 1;
  int year = 1960;
  while (d >= DaysInYear(year)) {
    d -= DaysInYear(year);
    ++year;
  }
  // For example, 61 days give d = 60: January takes 31 and leaves 29, February 1960 takes 29 and
  // leaves 0, so the result is 1 March.
  int month = 1;
  while (d >= DaysInMonth(year, month)) {
    d -= DaysInMonth(year, month);
    ++month;
  }
  s.years = static_cast<uint8_t>(year - 1960);
  s.month = static_cast<uint8_t>(month);
  s.day = static_cast<uint8_t>(d + 1);
  return s;
}

sTimeStamp AddTimeStamps(const sTimeStamp& a, const sTimeStamp& b) {
  return StampFromHundredths(StampHundredths(a) + StampHundredths(b));
}

sTimeStamp SubtractTimeStamps(const sTimeStamp& a, const sTimeStamp& b) {
  const int64_t difference = StampHundredths(a) - StampHundredths(b);
  return StampFromHundredths(difference < 0 ? 0 : difference);
}

void GetTimeStamp(sTimeStamp& stamp) {
  std::lock_guard<std::mutex> lock(gCacheLock);
  if (!gTimeValid) {
    const plat::clock::WallTime now = plat::insttime::Now();
    std::tm local{};
    plat::insttime::ToLocal(now.seconds, &local);
    sTimeStamp s{};
    s.hundredths = static_cast<uint8_t>(now.milliseconds / 10);
    // tm_sec can be 60 in a leap second, which a stamp does not accept.
    s.seconds = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    s.minutes = static_cast<uint8_t>(local.tm_min);
    s.hours = static_cast<uint8_t>(local.tm_hour);
    s.day = static_cast<uint8_t>(local.tm_mday);
    s.month = static_cast<uint8_t>(local.tm_mon + 1);
    const int years = local.tm_year + 1900 - 1960;
    // Years outside 1960 to 2215 are held at the nearest end, as the cast alone would wrap them
    // round.
    s.years = static_cast<uint8_t>(years < 0 ? 0 : years > 255 ? 255 : years);
    s.dayOfWeek = static_cast<uint8_t>(local.tm_wday);
    gCachedStamp = s;
    gTimeValid = true;
  }
  stamp = gCachedStamp;
}

void InvalidateTimeStampCache() {
  std::lock_guard<std::mutex> lock(gCacheLock);
  gTimeValid = false;
}

int SetSystemTimeFromStamp(const sTimeStamp& stamp) {
  // The month is tested first because DaysInMonth uses it as a table index, and the later tests
  // are skipped once one fails.
  if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 ||
      stamp.day > DaysInMonth(1960 + stamp.years, stamp.month) || stamp.hours > 23 ||
      stamp.minutes > 59 || stamp.seconds > 59 || stamp.hundredths > 99)
    return 0;
  std::tm local{};
  local.tm_sec = stamp.seconds;
  local.tm_min = stamp.minutes;
  local.tm_hour = stamp.hours;
  local.tm_mday = stamp.day;
  local.tm_mon = stamp.month - 1;
  local.tm_year = 1960 + stamp.years - 1900;
  // The instrument's clock only: the platform keeps an offset to the host's clock and tells the
  // windows of the change.
  if (!plat::insttime::SetLocal(local, stamp.hundredths * 10u)) return 0;
  InvalidateTimeStampCache();
  return 1;
}

// Part seconds are dropped, so 5999 ms gives 5.
uint32_t GetUptimeSeconds() { return static_cast<uint32_t>(plat::GetTickCount64() / 1000); }
