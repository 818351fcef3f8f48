/*
 * Defines the run-control flags as shared atomics that start at 0, while the run state itself
 * stays private behind a getter and a setter.
 */
#include "core/run_state.h"

std::atomic<int32_t> g_SingleArmed{0};
std::atomic<int32_t> g_DeepStopArmed{0};
std::atomic<int32_t> g_TimebaseReapply{0};
std::atomic<int32_t> g_CurrentCycleIsSingle{0};
std::atomic<int32_t> g_AutoscaleSucceeded{0};
std::atomic<int32_t> g_GiveUpAllowed{0};
std::atomic<int32_t> g_CalRunning{0};
std::atomic<int32_t> g_CalInProgress{0};
std::atomic<int32_t> g_AcqEnabled{0};
std::atomic<int32_t> g_AcqRunning{0};
std::atomic<int32_t> g_AnalyzerRunning{0};

namespace {
std::atomic<int32_t> g_runState{0};
}  // namespace

int32_t GetRunState() { return g_runState.load(std::memory_order_relaxed); }

// Any nonzero argument is stored as 1. Relaxed order publishes no other data along with the value.
void SetRunState(int32_t running) { g_runState.store(running ? 1 : 0, std::memory_order_relaxed); }
