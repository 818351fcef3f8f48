#include "signals/level_side.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "signals/data_desc.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace level_side {

// The sample index of a time, truncated; 0 when negative.
int32_t IndexOf(cScopeSignal* signal, double t, int32_t last) {
  const double i = signal->XToIndex(t, kContextCurrent);
  if (!(i > 0.0)) return 0;
  return i >= static_cast<double>(last) ? last : static_cast<int32_t>(i);
}

}  // namespace level_side

// The samples are read through the signal's data strategy (FetchRaw), as every reader of a record
// does: an acquired channel's record stays in the acquisition memory, and the main record's
// buffer then holds no sample of it.
bool IsSignalOneSidedOfLevel(cScopeSignal* signal, double t1, double t2, double level) {
  cSignalBufferMgr* mgr = signal ? signal->GetBufferMgr() : nullptr;
  if (mgr == nullptr) return false;
  const int32_t last = signal->GetLastIndex(kContextCurrent);
  if (last < 0) return false;
  const int32_t i1 = t1 == std::numeric_limits<double>::max()
                         ? 0
                         : level_side::IndexOf(signal, t1, last);
  const int32_t i2 = level_side::IndexOf(signal, t2, last);
  bool first = true, above = false, below = false, startsAbove = false;
  for (int32_t at = i1; at <= i2;) {
    const sSignalDataDesc* d = mgr->FetchRaw(at, i2);
    if (d == nullptr || d->data == nullptr || d->count <= 0) {
      if (at == i1) return false;
      break;
    }
    const int32_t n = std::min(d->count, i2 - at + 1);
    const auto* raw = static_cast<const int16_t*>(d->data);
    for (int32_t k = 0; k < n; ++k) {
      if (raw[k] == kCodeNotAcquired) continue;
      const double v = signal->RawToY(raw[k], kContextCurrent);
      if (first) {
        startsAbove = level < v;
        first = false;
      }
      above = above || v > level;
      below = below || v < level;
    }
    at += n;
  }
  return startsAbove ? !below : !above;
}
