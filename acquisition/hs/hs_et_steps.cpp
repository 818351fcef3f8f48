#include "acquisition/hs/hs_et_steps.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kPhaseMask = 0xFFFF;
constexpr uint16_t kNormalTagBit = 1;
// The running average keeps one guard bit below the 16.16 accumulator's sign.
constexpr int32_t kAverageScale = 32768;

// Walks the bins an acquisition's samples fall into: calls write(bin, sample index, phase) for
// each sample that lies inside the record. The 16.16 position of sample i is the first one plus
// i steps, so that the phase's carries fall where adding the step fraction sample by sample puts
// them; the samples before bin 0 and from the record's end on are cut off first, and the loop
// itself checks nothing.
template <class Write>
int32_t Walk(const sETPlacement& at, int32_t count, int32_t bins, Write write) {
  const int64_t step = (int64_t{at.step} << 16) + at.stepFraction;
  if (step <= 0 || count <= 0 || bins <= 0) return 0;
  int64_t position = (int64_t{at.position} << 16) + at.phase;
  int32_t first = 0;
  if (position < 0) {
    const int64_t skip = (-position + step - 1) / step;
    if (skip >= count) return 0;
    first = static_cast<int32_t>(skip);
    position += skip * step;
  }
  const int64_t end = int64_t{bins} << 16;
  if (position >= end) return 0;
  const int64_t inside = (end - 1 - position) / step + 1;
  const int32_t last = static_cast<int32_t>(std::min<int64_t>(count, first + inside));
  for (int32_t i = first; i < last; ++i, position += step)
    write(static_cast<int32_t>(position >> 16), i, static_cast<uint16_t>(position & kPhaseMask));
  return last - first;
}

int32_t Accumulator(int16_t high, uint16_t low) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | low);
}

void Store(int32_t v, int16_t* high, uint16_t* low) {
  *high = static_cast<int16_t>(static_cast<uint32_t>(v) >> 16);
  *low = static_cast<uint16_t>(static_cast<uint32_t>(v) & kPhaseMask);
}

}  // namespace

bool PlaceETAcquisition(double firstSampleTime, double origin, double outInterval, int32_t step,
                        uint16_t stepFraction, int32_t bins, sETPlacement* out) {
  if (!out) return false;
  *out = sETPlacement{};
  out->step = step;
  out->stepFraction = stepFraction;
  out->stepExact = step + stepFraction * kETPhaseUnit;
  if (!(outInterval > 0) || !(out->stepExact > 0) || bins <= 0) return false;
  double position = (firstSampleTime - origin) / outInterval + kETPositionBias;
  if (!std::isfinite(position) || position >= bins) return false;
  if (position < 0) {
    const double k = std::ceil(-position / out->stepExact);
    // Past the record's end even after the skip: nothing of it to read.
    if (k > bins) return false;
    out->skipped = static_cast<int32_t>(k);
    position += k * out->stepExact;
    if (position >= bins) return false;
  }
  out->positionExact = position;
  out->position = static_cast<int32_t>(std::trunc(position));
  out->phase = static_cast<uint16_t>(std::trunc((position - out->position) * 65536));
  out->readCount = static_cast<int32_t>(std::trunc((bins - position) / out->stepExact)) + 2;
  return true;
}

int32_t ScatterETNormal(const sETPlacement& at, const int16_t* samples, int32_t count,
                        int16_t* record, uint16_t* tags, int32_t bins) {
  if (!samples || !record || !tags) return 0;
  return Walk(at, count, bins, [&](int32_t p, int32_t i, uint16_t phase) {
    record[p] = samples[i];
    tags[p] = phase | kNormalTagBit;
  });
}

int32_t ScatterETAverage(const sETPlacement& at, const int16_t* samples, int32_t count,
                         int16_t* high, uint16_t* low, uint16_t* tags, int32_t bins,
                         int32_t averages, bool perBinSum) {
  if (!samples || !high || !low || !tags) return 0;
  const int32_t n = std::clamp(averages, 1, 0xFFFF);
  return Walk(at, count, bins, [&](int32_t p, int32_t i, uint16_t) {
    const int32_t c = tags[p];
    const int32_t sample = samples[i];
    if (perBinSum) {
      if (c >= n) {
        tags[p] = static_cast<uint16_t>(n);
        return;
      }
      const int32_t sum = c == 0 ? 0 : Accumulator(high[p], low[p]);
      Store(static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(sample)),
            &high[p], &low[p]);
      tags[p] = static_cast<uint16_t>(c + 1);
      return;
    }
    if (c == 0) {
      high[p] = static_cast<int16_t>(sample);
      low[p] = 0;
      tags[p] = 1;
      return;
    }
    const int32_t hits = std::min(c + 1, n);
    int32_t v = Accumulator(high[p], low[p]) >> 1;
    // Integer division truncates toward zero, as the running average asks.
    v += static_cast<int32_t>((int64_t{sample} * kAverageScale - v) / hits);
    Store(static_cast<int32_t>(static_cast<uint32_t>(v) << 1), &high[p], &low[p]);
    tags[p] = static_cast<uint16_t>(hits);
  });
}

void NormaliseETBins(int16_t* high, uint16_t* low, const uint16_t* tags, int32_t bins) {
  if (!high || !low || !tags) return;
  for (int32_t p = 0; p < bins; ++p) {
    if (tags[p] == 0 || high[p] == kETEmptyBin) continue;
    const int64_t sum = Accumulator(high[p], low[p]);
    const int64_t v = static_cast<int64_t>(std::trunc(static_cast<double>(sum) * 65536 / tags[p]));
    Store(static_cast<int32_t>(v), &high[p], &low[p]);
  }
}

void ClearETRecord(int16_t* high, uint16_t* low, uint16_t* tags, int32_t bins) {
  if (bins <= 0) return;
  if (high) std::fill(high, high + bins, kETEmptyBin);
  if (low) std::fill(low, low + bins, uint16_t{0});
  if (tags) std::fill(tags, tags + bins, uint16_t{0});
}
