// A scoped notice that keeps user message 170 ("Performing a long operation, please wait...")
// shown while at least one active notice lives; long computations wrap themselves in one.
#pragma once
#include <cstdint>

struct sBusyNotice {
  explicit sBusyNotice(int32_t active = 1);
  ~sBusyNotice();
  sBusyNotice(const sBusyNotice&) = delete;
  sBusyNotice& operator=(const sBusyNotice&) = delete;
  // The number of active notices alive.
  static int32_t Holders();

  int32_t active;
};
