/*
 * Copies a signal's codes piece by piece into one packed byte buffer and reads single codes back
 * out of it.
 */
#include "files/record_samples.h"

#include <algorithm>
#include <cstring>

#include "signals/data_desc.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {
constexpr uint32_t kWideCode = 4;
constexpr uint32_t kWordCode = 2;
}  // namespace

bool TakeSamples(const cScopeSignal& s, int32_t first, int32_t last, std::vector<uint8_t>& out,
                 uint32_t& width) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  const int64_t size = SampleBytes(s.GetDataFormat(kContextCurrent));
  // Widened before subtracting, so extreme indices cannot overflow.
  const int64_t points = int64_t{last} - first + 1;
  if (mgr == nullptr || first < 0 || points <= 0 || size <= 0 ||
      last > s.GetLastIndex(kContextCurrent))
    return false;
  width = size == kWideCode ? kWideCode : kWordCode;
  // From here on a false return leaves `out` and `width` already changed.
  out.resize(static_cast<size_t>(points * width));
  for (int32_t at = first; at <= last;) {
    const sSignalDataDesc* d = mgr->FetchRaw(at, last);
    if (d == nullptr || d->data == nullptr || d->count <= 0) return false;
    // A fetched piece may run past `last`: at 80 of 0..99, a count of 50 is cut to 20.
    const int32_t n = std::min(d->count, last - at + 1);
    const auto* codes = static_cast<const uint8_t*>(d->data);
    uint8_t* to = &out[static_cast<size_t>((int64_t{at} - first) * width)];
    if (size == 1) {
      for (int32_t i = 0; i < n; ++i) {
        // Goes through int8_t to keep the sign: byte 0xFE becomes -2, not 254.
        const auto code = static_cast<int16_t>(static_cast<int8_t>(codes[i]));
        std::memcpy(to + int64_t{i} * kWordCode, &code, kWordCode);
      }
    } else {
      std::memcpy(to, codes, static_cast<size_t>(int64_t{n} * size));
    }
    at += n;
  }
  return true;
}

// Does no range check; `width` must be the one TakeSamples gave.
int64_t SampleCode(const std::vector<uint8_t>& samples, uint32_t width, int64_t i) {
  const uint8_t* p = samples.data() + i * width;
  if (width == kWordCode) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
