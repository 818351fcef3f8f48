// A known record shown in the main window, for the tests and benchmarks that draw traces: the
// samples go into the signal's main record (served by whatever data strategy the signal's
// buffer manager picks, the simulated one when simulated data is on), the record spans the
// window at 1 us a sample, 1 mV a code, 8 V over the grid centred on 0 V, and the signal is
// switched on in the main window only, read as stored even after live records. It counts as one acquisition, as a record the board
// delivered would.
#pragma once
#include <cstdint>
#include <functional>

#include "display/display_manager.h"
#include "math/filter_strategy.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace vantor::testing {

// Null when the signal has no buffer manager or its record cannot hold the points.
inline int16_t* ShowRecord(cScopeSignal& s, int32_t points,
                           const std::function<int16_t(int32_t)>& sample) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  if (mgr == nullptr || points <= 0) return nullptr;
  // The record is the test's own, not one the board holds: after a live record the signal's
  // "record in the acquisition memory" flag would have its data fetched from the board's memory,
  // and its "new raw real-time record" flag would have the channel's filter rebuild the window's
  // geometry (interval, origin, length) from the live record's raw one at every redisplay, so
  // the test's record would be drawn through the live record's window; the filter's output
  // flags describe that live record too.
  constexpr uint32_t kLiveRecordFlags =
      kSigFlagMemory | kSigFlagNewRawRecord | kSigFlagReconstructed | kSigFlagFiltered;
  for (int32_t c = 0; c < 2; ++c) s.ClearSignalFlagBits(kLiveRecordFlags, sContext{c});
  mgr->InitStrategy();
  if (mgr->GetTypedCapacity(2) < points * 2 && !mgr->AllocTypedBuffer(2, points * 2))
    return nullptr;
  mgr->AliasTypedBuffer(2, kMainRecord);
  auto* record = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  if (record == nullptr) return nullptr;
  for (int32_t i = 0; i < points; ++i) record[i] = sample(i);
  for (int32_t w = 0; w < 2; ++w) {
    s.SetKind(0, w);
    s.SetSampleInterval(1e-6, w);
    s.SetSampleOrigin(0.0, w);
    s.SetLastIndex(points - 1, w);
    s.SetDisplayedLastIndex(points - 1, w);
    s.SetHorizontalSpan(points * 1e-6, w);
    s.SetHorizontalStart(0.0, w);
    s.SetVerticalIncrement(1e-3, w);
    s.SetVerticalOffset(0.0, w);
    s.SetVerticalRange(8.0, w);
    s.SetVerticalCentre(0.0, w);
    // New data, as a record the board delivered marks it: the window's display chooses its
    // drawing for this record again instead of keeping the one of the record it replaces (a
    // live record's peak drawing, say, which has no peaks of this record to draw).
    s.SetHorizontalChangeBits(s.GetHorizontalChangeBits(w) | kChangeData, w);
  }
  s.SetValidFlag(1);
  s.SetAcquiredDataCount(1);
  s.SetAcquisitionCount(1);
  s.SetCurrentContext(0);
  DisplaySignalOn(s.GetId());
  SetDisplayFlags(s.GetId(), 1, DisplayFlags(s.GetId(), 1) & ~kShownInWindow);
  return record;
}

}  // namespace vantor::testing
