// The colour-grade decay settings: whether database signals (operator kind 4, colour grade) fade
// with time, how often and by how much. The display settings write them; the derived-signal
// evaluation reads them at each database step.
#pragma once
#include <atomic>
#include <cstdint>

// Non-zero: signals of operator kind 4 (database, colour grade) decay with time. Starts 0.
extern std::atomic<int32_t> g_DecayEnabled;
// The least time between two decay steps, milliseconds. Starts 1000.
extern std::atomic<uint32_t> g_DecayIntervalMs;
// The share removed at each decay step, percent (fixed).
extern std::atomic<int32_t> g_DecayPercentage;

// Stores the decay interval and returns it.
uint32_t SetDecayInterval(uint32_t intervalMs);
void SetDecayEnabled(int32_t enabled);
// The interval of a decay time in seconds (the display's "Vastview Decay Time"): times 1000 and
// truncated toward zero. A negative or not-a-number time gives 0; a time beyond the 32-bit range
// gives the largest interval.
uint32_t DecayIntervalFromSeconds(float seconds);
