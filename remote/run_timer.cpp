#include "remote/run_timer.h"

#include <cstdio>

#include "platform/os/clock.h"

ScopedRunTimer::ScopedRunTimer(const char* name)
    : name_(name ? name : ""), start_(plat::GetTickCount()) {}

ScopedRunTimer::~ScopedRunTimer() {
  // The debug trace of this platform is the standard error stream.
  std::fputs(Line().c_str(), stderr);
}

std::string ScopedRunTimer::Line() const {
  // Differences of the wrapping tick count stay right across a wrap.
  const uint32_t elapsed = plat::GetTickCount() - start_;
  char line[64];
  std::snprintf(line, sizeof line, " RUNTIME = %d ms\n", static_cast<int32_t>(elapsed));
  return name_ + line;
}
