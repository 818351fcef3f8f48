// The record of a channel for the measurement benchmarks: a 16-bit main record of `points`
// samples, `interval` seconds a sample and 1 mV a code, its census done and the whole record
// measured. Returns the samples for the benchmark to fill, or null when the buffer is not there.
#pragma once
#include <cstdint>

#include "measure/meas_iterators.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/window_sig.h"

inline int16_t* BenchChannelRecord(cScopeSignal& s, int32_t points, double interval) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  if (mgr == nullptr) return nullptr;
  mgr->InitStrategy();
  if (mgr->GetTypedCapacity(2) < points * 2 && !mgr->AllocTypedBuffer(2, points * 2))
    return nullptr;
  mgr->AliasTypedBuffer(2, kMainRecord);
  for (int32_t w = 0; w < 2; ++w) {
    s.SetKind(0, w);
    s.SetSampleInterval(interval, w);
    s.SetSampleOrigin(0.0, w);
    s.SetLastIndex(points - 1, w);
    s.SetDisplayedLastIndex(points - 1, w);
    s.SetVerticalIncrement(1e-3, w);
    s.SetVerticalRange(8.0, w);
    s.SetSignalFlags(kSignalCensusDone, w);
  }
  s.SetValidFlag(1);
  s.SetAcquiredDataCount(1);
  s.SetCurrentContext(0);
  cWindowSig& ws = *s.GetWindowSig(0);
  ws.X().status = kWindowValid;
  ws.X().measureFirst = 0;
  ws.X().measureLast = points - 1;
  return reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
}
