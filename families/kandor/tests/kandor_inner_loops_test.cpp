#include "families/kandor/kandor_inner_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "families/kandor/kandor_window_template.h"
#include "sim/trigger_timing.h"

namespace {

using Kandor::ComputeFirstSample;

TEST(KandorInnerLoops, FirstSampleAlignsToTheGranularity) {
  // F = S - (t - T0) / dt x g = 13.7 with S = 20, g = 4, dt = 1 ns: (t - T0) = 1.575 ns.
  const double dt = 1e-9, t0 = 0, t = (20 - 13.7) / 4 * dt;
  const Kandor::sFirstSample r = ComputeFirstSample(t, dt, 4, 20, t0, true);
  EXPECT_EQ(r.startIndex, 12);
  EXPECT_NEAR(r.fraction, -0.3, 1e-9);
  // The time is computed from index 12, not 14.
  EXPECT_NEAR(r.time, t - (20 - 12) * dt / 4, 1e-18);
  const Kandor::sFirstSample f = ComputeFirstSample(t, dt, 4, 20, t0, false);
  EXPECT_EQ(f.startIndex, 12);
  EXPECT_NEAR(f.fraction, 0.7, 1e-9);
  struct {
    double position;
    bool rounding;
    int64_t index;
    double fraction;
  } cases[] = {{13.5, true, 12, -0.5}, {13.49, true, 12, 0.49}, {-0.2, true, 0, -0.2},
               {-0.2, false, -4, 0.8}, {3.0, false, 0, 0.0}};
  for (const auto& c : cases) {
    const double tc = (20 - c.position) / 4 * dt;
    const Kandor::sFirstSample x = ComputeFirstSample(tc, dt, 4, 20, 0, c.rounding);
    EXPECT_EQ(x.startIndex, c.index) << c.position;
    EXPECT_NEAR(x.fraction, c.fraction, 1e-9) << c.position;
  }
}

TEST(KandorInnerLoops, DitherRunsThroughItsFiveSteps) {
  while (Kandor::KandorDitherIndex() != 0) Kandor::AdvanceKandorDither();
  const double expected[] = {-2.4e-12, -1.2e-12, 0, 1.2e-12, 2.4e-12, -2.4e-12};
  for (double e : expected) {
    EXPECT_NEAR(Kandor::kKandorDither[Kandor::KandorDitherIndex()], e, 1e-18);
    Kandor::AdvanceKandorDither();
  }
  while (Kandor::KandorDitherIndex() != 0) Kandor::AdvanceKandorDither();
}

TEST(KandorInnerLoops, InterpolatorTimeWithTheDefaults) {
  const Kandor::sInterpConstants k{Kandor::InterpDefaultGain(), Kandor::kInterpDefaultOffset,
                                   Kandor::kInterpDefaultSlope};
  Kandor::sInterpCounts c;
  c.start = 0;
  c.stop = 4000;  // (0 - 4000) x 4 ps + 16 ns = 0
  EXPECT_NEAR(Kandor::InterpolatorTime(c, k), 0.0, 1e-18);
  c.start = 100;
  c.stop = 0;
  EXPECT_NEAR(Kandor::InterpolatorTime(c, k), 100 * std::sqrt(2000.0) * 4e-12 + 1.6e-8, 1e-18);
}

// The simulated board's counts place the crossing where the instrument's trigger-time formula
// puts it, with the constants its self-calibration measures from the board's readings.
TEST(KandorInnerLoops, SimulatedCountsMatchTheSelfCalibratedFormula) {
  struct sBoardReadings : Kandor::cInterpReader {
    bool Read(int32_t mode, int16_t* x, int16_t* y, char*) override {
      *x = mode == 1 ? 105 : 59;  // the chip's long and short calibration readings
      *y = 105;
      return true;
    }
  } readings;
  Kandor::cKandorSelfCal cal(&readings);
  ASSERT_EQ(cal.ComputeInterpCal(64, nullptr), 1);
  // The chip's coarse steps are its converter samples: 0.5 ns, or 1 ns on a controller storing a
  // channel pair (the window's ADC base period of the source).
  for (double stepNs : {0.5, 1.0}) {
    for (double sampleNs : {0.0, -0.3, -1.1, -2.4}) {
      for (double draw : {0.1, 0.5, 0.9}) {
        const sim::sTriggerTiming t =
            sim::sTriggerTiming::For(sampleNs, sim::sTriggerTiming::kFineGainNs, draw, stepNs);
        Kandor::sInterpCounts c;
        c.start = sim::sKandorInterp::kStart;
        c.stop = sim::sKandorInterp::StopFor(t, 59, 105);
        c.coarse = t.masterCoarse;
        // The master chip's sample: interpolator + coarse + (cc - 1) x step - the path delay.
        const double placed = Kandor::InterpolatorTime(c, cal.Constants()) + 8e-9 * c.coarse +
                              (t.masterCoarse - 1.0) * stepNs * 1e-9 - Kandor::kAnalogPathDelay;
        EXPECT_NEAR(placed * 1e9, sampleNs, 0.003) << stepNs << " " << sampleNs << " " << draw;
      }
    }
  }
}

TEST(KandorImplAvgAcqLoop, CoefficientTable) {
  const auto& c = Kandor::cKandorImplAvgAcqLoop::KandorCoefficients();
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(c[0][k], k == 3 ? 32767 : 0);
  EXPECT_EQ(c[8][3], 20182);
  EXPECT_EQ(c[1][0], -78);
  for (int32_t p = 9; p < 16; ++p)
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(c[p][k], c[16 - p][7 - k]) << p << " " << k;
}

TEST(KandorImplAvgAcqLoop, PhaseOfTheFraction) {
  using L = Kandor::cKandorImplAvgAcqLoop;
  EXPECT_EQ(L::PhaseOf(0.99, false), 15);
  EXPECT_EQ(L::PhaseOf(0.03, false), 0);
  EXPECT_EQ(L::PhaseOf(0.5, false), 8);
  EXPECT_EQ(L::PhaseOf(0.5, true), 0);
  EXPECT_EQ(L::PhaseOf(0.25, true), 8);
}

TEST(KandorTrigQual, QualifierLevelsStayInsideTheRange) {
  // Range 8 around 0: lo -4, hi 4, hysteresis 0.2.
  struct {
    float l1, l2;
    float expected[6];
  } cases[] = {
      {-5.0f, 5.0f, {-3.8f, -4.0f, -4.0f, 4.0f, 4.0f, 3.8f}},  // below and above the range
      {1.0f, -1.0f, {1.2f, 1.0f, 0.8f, -0.8f, -1.0f, -1.2f}},
      {3.9f, -3.9f, {4.0f, 3.9f, 3.7f, -3.7f, -3.9f, -4.0f}},
      {4.5f, -4.5f, {4.0f, 4.0f, 3.8f, -3.8f, -4.0f, -4.0f}},
  };
  for (const auto& c : cases) {
    const Kandor::sQualifierLevels q = Kandor::QualifierLevels(8.0f, 0.0f, c.l1, c.l2);
    for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(q.level[i], c.expected[i], 1e-5) << c.l1 << " " << i;
  }
}

}  // namespace
