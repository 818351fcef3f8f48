/*
 * Keeps the trace level and an existence flag in two independent atomics, so threads can read them
 * without a lock; creating and deleting only flip the flag, and the level survives both.
 */
#include "trigger/trigger_registers.h"

#include <atomic>

#include "core/startup_trace.h"

namespace {
std::atomic<int32_t> g_traceLevel{0};
std::atomic<bool> g_exist{false};
}  // namespace

void SetTriggerRegisterTrace(int32_t level) {
  TraceStartupCall("SetTriggerRegisterTrace");
  g_traceLevel = level;
}

int32_t GetTriggerRegisterTraceLevel() { return g_traceLevel; }

void CreateTriggerRegisters() {
  TraceStartupCall("CreateTriggerRegisters");
  g_exist = true;
}

void DeleteTriggerRegisters() {
  TraceStartupCall("DeleteTriggerRegisters");
  g_exist = false;
}

bool TriggerRegistersExist() { return g_exist; }
