// The signals the math code reads and writes: a signal by id (null before the signal manager
// exists or for an id outside 0-55) and the derived signal of a definition.
#pragma once
#include <cstdint>

#include "core/signal_set.h"
#include "math/derived_defs.h"
#include "signals/signal_mgr.h"

inline cScopeSignal* MathSignal(int32_t id) {
  return g_pSignalMgr && id >= 0 && id < kSignalCount ? g_pSignalMgr->Signal(id) : nullptr;
}
inline cScopeSignal* DerivedOutput(const sDerivedDef& d) {
  return MathSignal(DerivedSignalId(d.id));
}
