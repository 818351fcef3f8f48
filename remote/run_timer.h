// A timer for finding out how long some remote work takes: made with a name, it writes the
// debug-trace line "<name> RUNTIME = <n> ms" when it goes out of scope.
#pragma once
#include <cstdint>
#include <string>

class ScopedRunTimer {
 public:
  explicit ScopedRunTimer(const char* name);
  ~ScopedRunTimer();
  ScopedRunTimer(const ScopedRunTimer&) = delete;
  ScopedRunTimer& operator=(const ScopedRunTimer&) = delete;

  // The line the timer writes when it ends now.
  std::string Line() const;

 private:
  std::string name_;
  uint32_t start_;
};
