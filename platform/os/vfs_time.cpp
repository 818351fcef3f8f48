// File times: FILETIME numbers, local time and the DOS date and time of directory listings.
#include <ctime>

#include "platform/os/vfs.h"

namespace plat::vfs {
namespace {
constexpr int64_t kEpochDiff = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01
constexpr int64_t kTicksPerSecond = 10'000'000;

// The host zone's offset from UTC, in seconds, at the UTC instant `t`.
int64_t ZoneOffsetAt(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  std::tm tm {};
  if (!localtime_r(&tt, &tm)) return 0;
  return tm.tm_gmtoff;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

FileTime FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  int64_t s = seconds + kEpochDiff;
  if (s < 0) return 0;
  return static_cast<FileTime>(s) * kTicksPerSecond + nanoseconds / 100;
}

int64_t FileTimeToUnixSeconds(FileTime time) {
  return static_cast<int64_t>(time / kTicksPerSecond) - kEpochDiff;
}

FileTime FileTimeToLocal(FileTime utc) {
  int64_t offset = ZoneOffsetAt(FileTimeToUnixSeconds(utc));
  return static_cast<FileTime>(static_cast<int64_t>(utc) + offset * kTicksPerSecond);
}

FileTime LocalToFileTime(FileTime local) {
  // The offset of the instant the local time names: take it at the local reading first, then
  // once more at the corrected instant (differs only across a change of summer time).
  int64_t guess = FileTimeToUnixSeconds(local);
  int64_t offset = ZoneOffsetAt(guess - ZoneOffsetAt(guess));
  return static_cast<FileTime>(static_cast<int64_t>(local) - offset * kTicksPerSecond);
}

bool FileTimeToDosDateTime(FileTime time, WORD& dosDate, WORD& dosTime) {
  int64_t secs = FileTimeToUnixSeconds(time);
  int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  int64_t rest = secs - days * 86400;
  // civil_from_days
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  if (y < 1980 || y > 2107) return false;
  dosDate = static_cast<WORD>(((y - 1980) << 9) | (m << 5) | d);
  unsigned hour = static_cast<unsigned>(rest / 3600);
  unsigned minute = static_cast<unsigned>(rest % 3600 / 60);
  unsigned second = static_cast<unsigned>(rest % 60);
  dosTime = static_cast<WORD>((hour << 11) | (minute << 5) | (second / 2));
  return true;
}

FileTime DosDateTimeToFileTime(WORD dosDate, WORD dosTime) {
  int64_t y = 1980 + (dosDate >> 9);
  unsigned m = (dosDate >> 5) & 0x0F;
  unsigned d = dosDate & 0x1F;
  if (m < 1) m = 1;
  if (m > 12) m = 12;
  if (d < 1) d = 1;
  int64_t secs = DaysFromCivil(y, m, d) * 86400 + (dosTime >> 11) * 3600 +
                 ((dosTime >> 5) & 0x3F) * 60 + (dosTime & 0x1F) * 2;
  return FileTimeFromUnix(secs);
}

}  // namespace plat::vfs
