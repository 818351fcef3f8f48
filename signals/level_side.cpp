#include "signals/level_side.h"

#include <algorithm>
#include <cstdint>
#include <limits>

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

bool IsSignalOneSidedOfLevel(cScopeSignal* signal, double t1, double t2, double level) {
  cSignalBufferMgr* mgr = signal ? signal->GetBufferMgr() : nullptr;
  const uint8_t* p = mgr ? mgr->GetTypedBuffer(kMainRecord) : nullptr;
  if (p == nullptr) return false;
  const auto* raw = reinterpret_cast<const int16_t*>(p);
  const int32_t last = std::min(signal->GetLastIndex(kContextCurrent),
                                mgr->GetTypedCapacity(kMainRecord) / 2 - 1);
  if (last < 0) return false;
  const int32_t i1 = t1 == std::numeric_limits<double>::max()
                         ? 0
                         : level_side::IndexOf(signal, t1, last);
  const int32_t i2 = level_side::IndexOf(signal, t2, last);
  bool first = true, above = false, below = false, startsAbove = false;
  for (int32_t i = i1; i <= i2; ++i) {
    if (raw[i] == kCodeNotAcquired) continue;
    const double v = signal->RawToY(raw[i], kContextCurrent);
    if (first) {
      startsAbove = level < v;
      first = false;
    }
    above = above || v > level;
    below = below || v < level;
  }
  return startsAbove ? !below : !above;
}
