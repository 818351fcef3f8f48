/*
 * Derives a second clock from the host's by adding a stored millisecond offset. Reading runs from
 * the host clock through Ms and OffsetMs to FromMs; setting runs from calendar fields through
 * FieldsValid and a host conversion to Set, which stores the new offset and then calls the
 * listeners. The offset is read from the registry at each call and not cached here, while the
 * listener table belongs to this process and is guarded by its own lock.
 */
#include "platform/os/inst_time.h"

#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <string>

#include "platform/os/registry.h"
#include "platform/os/sysinfo.h"

namespace plat::insttime {
namespace {

constexpr const char* kOffsetValue = "ClockOffsetMs";
// The range the original's clock accepts: years 1601 to 30827.
constexpr int64_t kMinSeconds = -11644473600;  // 1601-01-01
constexpr int64_t kMaxSeconds = 910692730085;  // 30828-01-01 (exclusive)

int64_t Ms(clock::WallTime t) { return t.seconds * 1000 + t.milliseconds; }

// Keeps the millisecond part in 0..999 before 1970 too, where C++ division rounds toward zero: -1
// ms first gives s 0 and r -1, then second -1 plus 999 ms.
clock::WallTime FromMs(int64_t ms) {
  int64_t s = ms / 1000, r = ms % 1000;
  if (r < 0) {
    r += 1000;
    --s;
  }
  return clock::WallTime{s, static_cast<uint32_t>(r)};
}

struct Listeners {
  std::mutex lock;
  int next = 1;
  std::map<int, std::function<void()>> all;
};
// Never deleted, so static destructors can still add or remove listeners at exit.
Listeners& L() {
  static Listeners* l = new Listeners;
  return *l;
}

// Rejects what mktime and timegm would quietly carry over, such as 30 February turning into a day
// in March. The month is checked before it indexes kDays.
bool FieldsValid(const std::tm& t, uint32_t ms) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = t.tm_year + 1900;
  if (year < 1601 || year > 30827 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_hour < 0 ||
      t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 59 || ms > 999)
    return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDays[t.tm_mon] + (t.tm_mon == 1 && leap ? 1 : 0);
  return t.tm_mday >= 1 && t.tm_mday <= days;
}

}  // namespace

int64_t OffsetMs() {
  reg::Key k;
  std::string text;
  if (reg::Key::Open(reg::Hive::LocalMachine, sysinfo::kLayerKey, KEY_READ, &k) != ERROR_SUCCESS ||
      k.GetString(kOffsetValue, &text) != ERROR_SUCCESS)
    return 0;
  int64_t v = 0;
  // The whole text must be consumed: "12x" stops at the x and counts as no offset, as does an
  // empty text.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A damaged value is no offset; one beyond the clock's range cannot have been set here.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  if (v < (kMinSeconds - kMaxSeconds) * 1000 || v > (kMaxSeconds - kMinSeconds) * 1000) return 0;
  return v;
}

clock::WallTime Now() { return FromMs(Ms(clock::WallNow()) + OffsetMs()); }

int64_t Time() { return Now().seconds; }

bool ToLocal(int64_t seconds, std::tm* out) {
  std::time_t t = static_cast<std::time_t>(seconds);
  return out && localtime_r(&t, out) != nullptr;
}

bool ToUtc(int64_t seconds, std::tm* out) {
  std::time_t t = static_cast<std::time_t>(seconds);
  return out && gmtime_r(&t, out) != nullptr;
}

bool Set(clock::WallTime t) {
  if (t.seconds < kMinSeconds || t.seconds >= kMaxSeconds || t.milliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // With the host at second 1000 and `t` at second 1600 plus 250 ms, the stored offset is 600250.
  const int64_t offset = Ms(t) - Ms(clock::WallNow());
  reg::Key k;
  DWORD r = reg::Key::Create(reg::Hive::LocalMachine, sysinfo::kLayerKey, KEY_ALL_ACCESS, &k);
  if (r == ERROR_SUCCESS) r = k.SetString(kOffsetValue, std::to_string(offset));
  if (r != ERROR_SUCCESS) {
    SetLastError(r);
    return false;
  }
  std::map<int, std::function<void()>> listeners;
  {
    // Listeners run from a copy with the lock released, so one may add or remove listeners without
    // deadlock. One removed meanwhile can still be called once from the copy.
    std::lock_guard g(L().lock);
    listeners = L().all;
  }
  for (auto& [id, fn] : listeners) fn();
  return true;
}

bool SetLocal(const std::tm& local, uint32_t milliseconds) {
  if (!FieldsValid(local, milliseconds)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::tm t = local;
  t.tm_isdst = -1;  // the zone decides whether summer time applies
  // -1 is also the valid second before 1970, so only errno tells it from a failure.
  errno = 0;
  std::time_t s = std::mktime(&t);
  if (s == static_cast<std::time_t>(-1) && errno != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return Set(clock::WallTime{static_cast<int64_t>(s), milliseconds});
}

bool SetUtc(const std::tm& utc, uint32_t milliseconds) {
  if (!FieldsValid(utc, milliseconds)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::tm t = utc;
  return Set(clock::WallTime{static_cast<int64_t>(timegm(&t)), milliseconds});
}

int AddChangeListener(std::function<void()> listener) {
  std::lock_guard g(L().lock);
  int id = L().next++;
  L().all[id] = std::move(listener);
  return id;
}

void RemoveChangeListener(int id) {
  std::lock_guard g(L().lock);
  L().all.erase(id);
}

}  // namespace plat::insttime
