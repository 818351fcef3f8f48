// The instrument's date and time: the host's wall-clock time plus an offset that the instrument
// sets when its user (or a remote command) sets the clock. Only the offset changes; the host
// clock is never touched. The offset lives in the registry (HKLM, the layer's key, value
// "ClockOffsetMs"), so every program of the instrument sees the same time and it survives a
// restart. Local time uses the host's time zone.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>

#include "platform/os/clock.h"

namespace plat::insttime {

// Now, on the instrument's clock.
clock::WallTime Now();
// Seconds since 1970-01-01 UTC on the instrument's clock (what time() gives the instrument).
int64_t Time();

// Calendar fields in the host's time zone (tm_gmtoff: the zone's offset east of UTC in seconds,
// tm_isdst set) or in UTC. False for a time the host cannot represent.
bool ToLocal(int64_t seconds, std::tm* out);
bool ToUtc(int64_t seconds, std::tm* out);

// Sets the instrument's clock so that Now() gives `t` from now on. False
// (ERROR_INVALID_PARAMETER) for a time before 1601 or after 30827, as the original refuses;
// false with the registry's error when the offset cannot be stored.
bool Set(clock::WallTime t);
// SetLocalTime / SetSystemTime: calendar fields (tm_year years since 1900, tm_mon 0-11,
// tm_mday 1-31, tm_hour, tm_min, tm_sec 0-59; tm_wday and tm_yday ignored) plus milliseconds,
// in the host's zone or in UTC. Fields out of range fail with ERROR_INVALID_PARAMETER.
bool SetLocal(const std::tm& local, uint32_t milliseconds = 0);
bool SetUtc(const std::tm& utc, uint32_t milliseconds = 0);

// The instrument's clock minus the host's, in milliseconds (0 until the clock is set).
int64_t OffsetMs();

// Called after each change of the instrument's clock by this process (the window layer tells
// the windows, as WM_TIMECHANGE did). Returns an id for RemoveChangeListener.
int AddChangeListener(std::function<void()> listener);
void RemoveChangeListener(int id);

}  // namespace plat::insttime
