// What the acquisition cycles ask of the math functions: whether a chosen function can only run
// while acquisition is stopped, and the colour-grade database's counting mode and stop reason.
#pragma once
#include <atomic>
#include <cstdint>

// Non-zero when a chosen math function can only run while acquisition is stopped (none yet).
int32_t StoppedOnlyFunctionsPending(void* reserved);

// 1 while the database counts acquisitions; the stop reason 6 marks a stop by a forced trigger.
extern std::atomic<int32_t> g_DatabaseCountingMode;
extern std::atomic<int32_t> g_DatabaseStopReason;
