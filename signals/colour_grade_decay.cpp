/*
 * Holds the decay settings as atomics, so threads can share them without a lock, and converts
 * seconds to whole milliseconds.
 */
#include "signals/colour_grade_decay.h"

std::atomic<int32_t> g_DecayEnabled{0};
std::atomic<uint32_t> g_DecayIntervalMs{1000};
std::atomic<int32_t> g_DecayPercentage{25};

uint32_t SetDecayInterval(uint32_t intervalMs) {
  g_DecayIntervalMs.store(intervalMs);
  return intervalMs;
}

void SetDecayEnabled(int32_t enabled) { g_DecayEnabled.store(enabled); }

uint32_t DecayIntervalFromSeconds(float seconds) {
  const double ms = static_cast<double>(seconds) * 1000.0;
  // Written as a negation because NaN fails every ordered comparison.
  if (!(ms > 0.0)) return 0;
  if (ms >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(ms);  // toward zero
}
