/*
 * Reads the digital word under a marker time. Building the iterator turns the time into a sample
 * position over the current record, and ReadWordAtMarker later walks back from there to a sample
 * that holds data.
 */
#include "measure/digital_marker_iter.h"

#include <cmath>

#include "signals/data_desc.h"
#include "signals/scope_signal.h"

namespace {

constexpr double kFractionScale = 65536.0;

int32_t DigitalMarkerIterRecordPoints(const cScopeSignal* s) {
  return s != nullptr ? s->GetLastIndex(kContextCurrent) + 1 : 0;
}

}  // namespace

cDigitalMarkerIter::cDigitalMarkerIter(cScopeSignal* signal, const uint16_t* fractions, double time,
                                       int32_t skipValue)
    : cMeasIter<short>(signal, nullptr, 0, DigitalMarkerIterRecordPoints(signal),
                       kMeasFetchEveryPoint, -1, 1, 1),
      fractions(fractions),
      skipValue(skipValue) {
  const sSignalDataDesc* d = Descriptor();
  if (d == nullptr || !(d->xIncrement > 0.0)) return;
  const int32_t n = WalkCount();
  position = (time - d->xFirst) / d->xIncrement;
  if (position > n - 1) {
    // With 10 samples a position of 9.5 becomes 11, which ReadWordAtMarker rejects.
    position = n + 1;
  } else if (fractions != nullptr && position >= 0 && position < n) {
    const auto i = static_cast<int32_t>(position);
    // Time 7 with xFirst 0 and xIncrement 2 gives 3.5; a fractions[3] of 49152 puts that sample at
    // 3.75, later than the marker, so the position drops to 2.5 and sample 2 is read.
    if (position < i + fractions[i] / kFractionScale) position -= 1;
  }
  if (position < 0 || std::isnan(position)) position = -1;
}

bool cDigitalMarkerIter::ReadWordAtMarker() {
  const int32_t n = WalkCount();
  if (!(position >= 0) || position >= n || Data() == nullptr) return false;
  const sSignalDataDesc* d = Descriptor();
  const int32_t words = d != nullptr && d->format == kFmtFirstAndChanged ? 2 : 1;
  for (auto i = static_cast<int32_t>(position); i >= 0; --i) {
    const short first = Data()[static_cast<int64_t>(i) * words];
    // A nonzero skipValue decides alone; bit 0 of the fractions counts only without one.
    const bool holds =
        skipValue != 0 ? first != skipValue : fractions == nullptr || (fractions[i] & 1) != 0;
    if (!holds) continue;
    word1 = static_cast<uint16_t>(first);
    word2 = words == 2 ? static_cast<uint16_t>(Data()[static_cast<int64_t>(i) * 2 + 1]) : 0;
    return true;
  }
  return false;
}
