#include "sim/trigger_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace sim {

namespace {
double Phase(uint8_t boardCoarse) { return static_cast<double>((boardCoarse + 3u) % 8u); }
// Every split of coarse steps and fine count that reaches the time `fineOf` asks of a split (its
// fine count before rounding): the one `draw` picks among them (0 to 1), or without a draw
// (negative) the one of the smallest fine count.
template <typename FineOf>
sTriggerTiming Choose(double fineGainNs, double draw, FineOf fineOf,
                      double coarseStepNs = sTriggerTiming::kCoarsePeriodNs) {
  using T = sTriggerTiming;
  std::vector<sTriggerTiming> reachable;
  for (uint32_t cc = 0; cc <= T::kChipCoarseMax; ++cc) {
    for (uint32_t phase = 0; phase < 8; ++phase) {
      sTriggerTiming t;
      t.fineGainNs = fineGainNs;
      t.coarseStepNs = coarseStepNs;
      t.masterCoarse = static_cast<uint8_t>(cc);
      t.boardCoarse = static_cast<uint8_t>((phase + 5u) % 8u);
      const double f = std::round(fineOf(t));
      if (!(std::fabs(f) <= T::kFineLimit)) continue;
      t.fine = static_cast<int16_t>(f);
      reachable.push_back(t);
    }
  }
  if (reachable.empty()) {
    sTriggerTiming none;
    none.fineGainNs = fineGainNs;
    none.coarseStepNs = coarseStepNs;
    return none;
  }
  if (draw >= 0 && draw < 1)
    return reachable[static_cast<size_t>(draw * static_cast<double>(reachable.size()))];
  return *std::min_element(reachable.begin(), reachable.end(),
                           [](const sTriggerTiming& a, const sTriggerTiming& b) {
                             return std::abs(a.fine) < std::abs(b.fine);
                           });
}

}  // namespace

double sTriggerTiming::PlacedNs(uint32_t cc, double stepNs) const {
  const double c = masterCoarse * kClockNs;
  const double f = Phase(boardCoarse) * kPhaseNs + fine * fineGainNs;
  return c - f + (static_cast<double>(cc) - 1.0) * stepNs + kPathOffsetNs;
}

sTriggerTiming sTriggerTiming::For(double sampleNs, double fineGainNs, double draw,
                                   double coarseStepNs) {
  return Choose(
      fineGainNs, draw,
      [sampleNs](const sTriggerTiming& t) {
        // The fine count takes up what the coarse steps leave.
        return (t.PlacedNs(t.masterCoarse) - sampleNs) / t.fineGainNs;
      },
      coarseStepNs);
}

double sTriggerTiming::IntervalNs() const {
  return masterCoarse * kClockNs - (Phase(boardCoarse) * kPhaseNs + fine * fineGainNs);
}

sTriggerTiming sTriggerTiming::ForInterval(double ns, double fineGainNs, double draw) {
  return Choose(fineGainNs, draw, [ns](const sTriggerTiming& t) {
    // C - F = ns: the fine count takes up what the coarse steps leave.
    return (t.masterCoarse * kClockNs - Phase(t.boardCoarse) * kPhaseNs - ns) / t.fineGainNs;
  });
}

uint8_t sTriggerTiming::ChipCoarseFor(double sampleNs, double stepNs) const {
  const double steps = std::round((sampleNs - PlacedNs(0, stepNs)) / stepNs);
  return static_cast<uint8_t>(std::clamp(steps, 0.0, static_cast<double>(kChipCoarseMax)));
}

double sKandorInterp::Gain(uint16_t x0, uint16_t x1) {
  const double f = (static_cast<double>(x1) - x0) / 2;
  return f + std::sqrt(f * f);
}

double sKandorInterp::ScaleNs(uint16_t x0, uint16_t x1) {
  const double g = Gain(x0, x1);
  return g > 0 ? kSpanNs / (g * g) : 0.0;
}

double sKandorInterp::OffsetNs(uint16_t x0, uint16_t x1) {
  const double g = Gain(x0, x1);
  return g > 0 ? kSpanNs * (x0 / (g * g) - x0 / g) : 0.0;
}

uint16_t sKandorInterp::StopFor(const sTriggerTiming& t, uint16_t x0, uint16_t x1) {
  // The Velmar formulas place the sample at C - F + (cc - 1) x step + kPathOffsetNs; the Kandor
  // ones at C + I + (cc - 1) x step - kPathNs: so I = -F + kPathOffsetNs + kPathNs.
  const double f = t.masterCoarse * sTriggerTiming::kClockNs - t.IntervalNs();
  const double interp = -f + sTriggerTiming::kPathOffsetNs + kPathNs;
  const double scale = ScaleNs(x0, x1);
  if (!(scale > 0)) return 0;
  const double stop = kStart * Gain(x0, x1) - (interp + OffsetNs(x0, x1)) / scale;
  return static_cast<uint16_t>(std::clamp(std::round(stop), 0.0, 32767.0));
}

}  // namespace sim
