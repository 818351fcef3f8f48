#include "sim/trigger_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sim {

namespace {
double Phase(uint8_t boardCoarse) { return static_cast<double>((boardCoarse + 3u) % 8u); }
}  // namespace

double sTriggerTiming::PlacedNs(uint32_t cc) const {
  const double c = masterCoarse * kClockNs;
  const double f = Phase(boardCoarse) * kPhaseNs + fine * fineGainNs;
  return c - f + (static_cast<double>(cc) - 1.0) * kCoarsePeriodNs + kPathOffsetNs;
}

sTriggerTiming sTriggerTiming::For(double sampleNs, double fineGainNs) {
  sTriggerTiming best;
  best.fineGainNs = fineGainNs;
  int32_t bestFine = kFineLimit + 1;
  for (uint32_t cc = 0; cc <= kChipCoarseMax; ++cc) {
    for (uint32_t phase = 0; phase < 8; ++phase) {
      sTriggerTiming t;
      t.fineGainNs = fineGainNs;
      t.masterCoarse = static_cast<uint8_t>(cc);
      t.boardCoarse = static_cast<uint8_t>((phase + 5u) % 8u);
      // The fine count takes up what the coarse steps leave.
      const double rest = t.PlacedNs(cc) - sampleNs;
      const double f = std::round(rest / fineGainNs);
      if (std::fabs(f) > kFineLimit) continue;
      t.fine = static_cast<int16_t>(f);
      if (std::abs(t.fine) < bestFine) {
        best = t;
        bestFine = std::abs(t.fine);
      }
    }
  }
  return best;
}

double sTriggerTiming::IntervalNs() const {
  return masterCoarse * kClockNs - (Phase(boardCoarse) * kPhaseNs + fine * fineGainNs);
}

sTriggerTiming sTriggerTiming::ForInterval(double ns, double fineGainNs) {
  sTriggerTiming best;
  best.fineGainNs = fineGainNs;
  int32_t bestFine = kFineLimit + 1;
  for (uint32_t cc = 0; cc <= kChipCoarseMax; ++cc) {
    for (uint32_t phase = 0; phase < 8; ++phase) {
      // C - F = ns: the fine count takes up what the coarse steps leave.
      const double f = std::round((cc * kClockNs - phase * kPhaseNs - ns) / fineGainNs);
      if (std::fabs(f) > kFineLimit || std::abs(static_cast<int32_t>(f)) >= bestFine) continue;
      best.masterCoarse = static_cast<uint8_t>(cc);
      best.boardCoarse = static_cast<uint8_t>((phase + 5u) % 8u);
      best.fine = static_cast<int16_t>(f);
      bestFine = std::abs(best.fine);
    }
  }
  return best;
}

uint8_t sTriggerTiming::ChipCoarseFor(double sampleNs) const {
  const double steps = std::round((sampleNs - PlacedNs(0)) / kCoarsePeriodNs);
  return static_cast<uint8_t>(std::clamp(steps, 0.0, static_cast<double>(kChipCoarseMax)));
}

}  // namespace sim
