// The instrument's date and time record and its second count from 1960. File headers, logs and
// the remote date and time commands carry dates in this form.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct sTimeStamp {
  uint8_t hundredths;  // of a second
  uint8_t seconds;
  uint8_t minutes;
  uint8_t hours;
  uint8_t day;         // day of the month, 1-31
  uint8_t month;       // 1-12
  uint8_t years;       // years since 1960
  uint8_t dayOfWeek;   // 0 = Sunday
};
#pragma pack(pop)
static_assert(sizeof(sTimeStamp) == 8);
static_assert(offsetof(sTimeStamp, hundredths) == 0);
static_assert(offsetof(sTimeStamp, seconds) == 1);
static_assert(offsetof(sTimeStamp, minutes) == 2);
static_assert(offsetof(sTimeStamp, hours) == 3);
static_assert(offsetof(sTimeStamp, day) == 4);
static_assert(offsetof(sTimeStamp, month) == 5);
static_assert(offsetof(sTimeStamp, years) == 6);
static_assert(offsetof(sTimeStamp, dayOfWeek) == 7);

// Seconds counted from the start of 31 December 1959, so that 1 January 1960 00:00:00 is 86,400
// (the day of the month counts from 1). Hundredths are not counted. A month outside 1-12 counts
// as the nearest valid month.
int64_t TimeStampToSeconds(const sTimeStamp& stamp);
// The inverse: hundredths and day of the week 0. Below one day the stamp is day 0 of January
// 1960 (the form durations take); negative counts give that of 0; counts beyond the last year a
// stamp can hold stop there.
sTimeStamp SecondsToTimeStamp(int64_t seconds);
// The stamp of the sum of both second counts, hundredths carried into the seconds.
sTimeStamp AddTimeStamps(const sTimeStamp& a, const sTimeStamp& b);
// The stamp of a - b, or of 0 when b is later than a.
sTimeStamp SubtractTimeStamps(const sTimeStamp& a, const sTimeStamp& b);

// The instrument's local date and time. The value is cached until InvalidateTimeStampCache (the
// timer window does that every 100 ms), so that every reader within one tick sees the same stamp.
void GetTimeStamp(sTimeStamp& stamp);
void InvalidateTimeStampCache();
// Sets the instrument's clock to the stamp (the host's clock is never touched; the platform
// tells the windows). 1 on success, 0 for a stamp that is not a valid date and time or a clock
// that could not be set.
int SetSystemTimeFromStamp(const sTimeStamp& stamp);
// Whole seconds since the system started.
uint32_t GetUptimeSeconds();
