/*
 * Defines two shared atomics, initially zero, and reports no stopped-only function pending.
 */
#include "math/function_state.h"

std::atomic<int32_t> g_DatabaseCountingMode{0};
std::atomic<int32_t> g_DatabaseStopReason{0};

int32_t StoppedOnlyFunctionsPending(void*) { return 0; }
