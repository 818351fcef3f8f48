/*
 * Copies the mask source's samples into a record the caller owns. The buffer manager's fetch comes
 * first, the typed main-record buffer is the fallback, and ValueOf still goes through the stored
 * signal pointer.
 */
#include "analysis/masks/mask_source_record.h"

#include <algorithm>

#include "math/math_signals.h"
#include "signals/buffer_mgr.h"
#include "signals/data_desc.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

double sMaskSourceRecord::ValueOf(int16_t code) const { return signal->RawToY(code, kContextCurrent); }

bool FetchMaskSourceRecord(int32_t source, sMaskSourceRecord* record) {
  cScopeSignal* s = MathSignal(source);
  cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
  if (mgr == nullptr) return false;
  const int32_t last = s->GetLastIndex(kContextCurrent);
  // The last index is one less than the point count, so 1 means two points, the least that gives
  // an interval.
  if (last < 1) return false;
  mgr->SetOwner(s);
  const sSignalDataDesc* d = mgr->FetchType10(0, last, kCountAllPoints, 1);
  record->signal = s;
  // Emptied first, so that when neither path yields data the closing size test fails.
  record->codes.clear();
  if (d != nullptr && d->data != nullptr && d->count > 1 && d->format == kFmtRawSamples) {
    const auto* codes = static_cast<const int16_t*>(d->data);
    record->codes.assign(codes, codes + d->count);
    record->first = d->xFirst;
    record->interval = d->xIncrement;
  } else if (const uint8_t* p = mgr->GetTypedBuffer(kMainRecord)) {
    // A record kept in the signal's own buffer (functions, memories).
    const int32_t n = std::min(last + 1, mgr->GetTypedCapacity(kMainRecord) / 2);
    const auto* codes = reinterpret_cast<const int16_t*>(p);
    // A code takes two bytes: with last 999 and a capacity of 1200, 600 codes are copied.
    record->codes.assign(codes, codes + std::max(n, 0));
    record->first = s->IndexToX(0, kContextCurrent);
    record->interval = s->IndexToX(1, kContextCurrent) - record->first;
  }
  return record->codes.size() > 1 && record->interval > 0.0;
}
