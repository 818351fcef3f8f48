/*
 * Tests the timing and peaking steps in two ways. The static parts, such as the frequency search,
 * the vernier solves and the chip adjustment, get computed inputs with known answers, close to
 * their limits. The whole steps run on the fixture's converter model and are judged by the time
 * errors left in the slices, the DAC values in the block and the log. Times are in seconds, and q
 * is the size of one vernier step.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hardware/chips/ostrel/cal/ostrel_cal_peaking.h"
#include "hardware/chips/ostrel/cal/tests/ostrel_cal_fixture.h"

namespace ostrel_cal_timing_test {
using namespace ostrel_cal_fixture;

// The time between neighbouring samples, 50 ps.
constexpr double kPeriod = 50e-12;

// A sine of `amplitude` codes around 127.5 at `frequency`, sampled every 50 ps.
std::vector<sOstrelSampleEntry> Sine(double frequency, double amplitude, int32_t count) {
  std::vector<sOstrelSampleEntry> e(count);
  for (int32_t j = 0; j < count; ++j) {
    e[j].time = j * kPeriod;
    e[j].code = static_cast<int32_t>(
        std::lround(127.5 + amplitude * std::sin(6.283185307179586 * frequency * e[j].time)));
  }
  return e;
}

TEST(OstrelTimingFrequency, FoundFromTheRecord) {
  const sOstrelTimingSettings settings;
  for (double f : {456.35e6, 455.9e6, 456.8e6}) {
    const auto e = Sine(f, 100.0, 80000);
    // 80000 samples last 4 us, whose reciprocal is 250 kHz. A tolerance of 2 kHz therefore asks
    // for far more than counting whole periods could give.
    EXPECT_NEAR(cOstrelTimingCalStep::FindFrequency(e.data(), 80000, 0, 1, settings), f, 2e3) << f;
  }
}

TEST(OstrelTimingFrequency, ClippedShortOrWrongRecordsFail) {
  const sOstrelTimingSettings settings;
  struct Case {
    const char* what;
    double frequency, amplitude;
    int32_t count;
  };
  // The 60 samples of the second case last 3 ns, about 1.4 periods of 456.35 MHz. The third case
  // is a clean sine that fails for its frequency alone.
  const Case cases[] = {
      {"codes reach 255", 456.35e6, 128.0, 80000},
      {"three crossings: one centre", 456.35e6, 100.0, 60},
      {"spacing 10 % off", 410e6, 100.0, 80000},
  };
  for (const Case& c : cases) {
    const auto e = Sine(c.frequency, c.amplitude, c.count);
    // 0.0 is the failure answer, so a caller has to test for it before using the frequency.
    EXPECT_EQ(cOstrelTimingCalStep::FindFrequency(e.data(), c.count, 0, 1, settings), 0.0)
        << c.what;
  }
}

TEST(OstrelTimingVerniers, RangesAndRounding) {
  const double q = 1e-12;
  struct Case {
    double shift;  // steps the minor solve moves vernier 0 by
    int32_t value;
    bool outOfRange;
  };
  // Minor verniers run from -32 to 31. A value outside is still stored, so the caller must look at
  // outOfRange.
  for (const Case& c : {Case{31.0, 31, false}, Case{32.0, 32, true}, Case{-32.0, -32, false},
                        Case{-33.0, -33, true}}) {
    // A slice that is early by n steps is moved by +n, so a time of -31 q gives 31. Vernier 1 is
    // already at 0 and stays.
    const double times[2] = {-c.shift * q, 0.0};
    int32_t v[2] = {0, 0};
    const sOstrelVernierSolve r = cOstrelTimingCalStep::SolveMinor(times, 2, q, v);
    EXPECT_EQ(v[0], c.value) << c.shift;
    EXPECT_EQ(v[1], 0) << c.shift;
    EXPECT_EQ(r.outOfRange, c.outOfRange) << c.shift;
  }
  // Two groups of one slice half a step either side of their midpoint move by 0 and -1 from
  // where they were.
  struct Major {
    int32_t old0, old1;
    bool outOfRange;
  };
  // The first vernier keeps its value and the second drops by one, so -31 ends on the lowest
  // allowed -32 and -32 falls out at -33. In the middle case 32 is too high from the start.
  for (const Major& c : {Major{31, -31, false}, Major{32, -31, true}, Major{31, -32, true}}) {
    const double times[2] = {-0.5 * q, 0.5 * q};
    int32_t v[2] = {c.old0, c.old1};
    const sOstrelVernierSolve r = cOstrelTimingCalStep::SolveMajor(times, 2, 2, q, v);
    EXPECT_EQ(v[0], c.old0) << c.old0;
    EXPECT_EQ(v[1], c.old1 - 1) << c.old1;
    EXPECT_EQ(r.outOfRange, c.outOfRange) << c.old0 << " " << c.old1;
    EXPECT_NEAR(r.spread, 0.5 * q, 1e-18);
  }
  // A shift of -0.6 steps: the 0.25 candidate gives -1, the 0.75 one 0; both have the excursion
  // 0 (trunc(-1 + 0.5) = 0), and the 0.25 one is kept.
  const double times[2] = {0.6 * q, 0.0};
  int32_t v[2] = {0, 0};
  const sOstrelVernierSolve r = cOstrelTimingCalStep::SolveMinor(times, 2, q, v);
  EXPECT_EQ(r.excursion, 0);
  EXPECT_EQ(v[0], -1);
  EXPECT_EQ(v[1], 0);
}

TEST(OstrelTimingHarmonics, ByBoard) {
  using List = std::vector<uint32_t>;
  struct Case {
    int32_t board;
    List list;
  };
  for (const Case& c : {Case{24, {1, 11}}, Case{25, {1, 9}}, Case{26, {1, 5}}, Case{27, {13, 15}},
                        Case{28, {1, 5}}, Case{64, {1, 11}}})
    EXPECT_EQ(cOstrelTimingCalStep::HarmonicsForBoard(c.board), c.list) << c.board;
}

TEST(OstrelTimingChips, AdjustmentLimit) {
  struct Case {
    double units;  // e x 1.6e12
    int32_t adjust;
    bool ok;
  };
  // The adjustment is half the units with the fraction cut off toward zero: 254.5 gives 127.25 and
  // so 127, and -255.0 gives -127.5 and so -127. Beyond 127 either way the call answers false but
  // still delivers the value.
  for (const Case& c : {Case{254.5, 127, true}, Case{-255.0, -127, true}, Case{256.5, 128, false},
                        Case{-257.5, -128, false}}) {
    int32_t adjust = 0;
    EXPECT_EQ(cOstrelTimingCalStep::ChipAdjustment(c.units / 1.6e12, &adjust), c.ok) << c.units;
    EXPECT_EQ(adjust, c.adjust) << c.units;
  }
}

TEST_F(OstrelCalTest, TimingStepPutsEverySliceOnItsInstant) {
  cOstrelTimingCalStep step(setup);
  ASSERT_EQ(step.Run(), 0);
  double lo = 1e9, hi = -1e9;
  for (int32_t s = 0; s < 80; ++s) {
    lo = std::min(lo, model.SliceTimeError(s));
    hi = std::max(hi, model.SliceTimeError(s));
  }
  // The spread is what counts, not the absolute error: a delay common to the slices does not
  // matter here.
  EXPECT_LT(hi - lo, 1e-12);
  EXPECT_TRUE(Logged("MajorPass 3:"));
  EXPECT_TRUE(Logged("MinorPass 3:"));
  EXPECT_TRUE(Logged("  MajorAdjst:"));
  EXPECT_TRUE(Logged("Magnitude of Highest Harmonic = "));
  EXPECT_EQ(ifs[0]->input, cOstrelIF::kInputTiming);
  EXPECT_EQ(step.GetMinorAdjustSum() >= 0, true);
}

// The Tolvi board fits the 13th and 15th harmonics: its square timing signal carries them, the
// slice model's sine does not.
TEST_F(OstrelCalTest, TheTolviBoardsHarmonicsFindTheSlicesOnlyInItsOwnTimingSignal) {
  struct Case {
    bool tolviSignal;
    int32_t result;
  };
  for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
    // The first case leaves aligned verniers behind. Defaults are restored and applied so that the
    // second starts from the seeded errors again.
    cals[0]->SetDefaults(0, 1);
    cals[0]->ApplyCalData(0);
    ifs[0]->tolviTiming = c.tolviSignal;
    cOstrelTimingCalStep step(setup);
    step.SetHarmonics(cOstrelTimingCalStep::HarmonicsForBoard(27));
    ASSERT_EQ(step.Run(), c.result) << c.tolviSignal;
    if (c.result != 0) {
      EXPECT_TRUE(Logged("Timing Vernier is out of range"));
      // A failed run leaves no alignment to check.
      continue;
    }
    double lo = 1e9, hi = -1e9;
    for (int32_t s = 0; s < 80; ++s) {
      lo = std::min(lo, model.SliceTimeError(s));
      hi = std::max(hi, model.SliceTimeError(s));
    }
    EXPECT_LT(hi - lo, 1e-12);
  }
}

TEST_F(OstrelCalTest, AFailedAcquisitionEndsAPairWithItsOwnHarmonics) {
  sOstrelPairCalBlock pair{};
  sOstrelStepSetup s = setup;
  s.pairBlock = &pair;
  s.interleaved = 1;
  ifs[0]->acquireResult = 1;
  cOstrelTimingCalStep step(s);
  EXPECT_EQ(step.Run(), 1);
  // The harmonics were not set by the test; an interleaved step chooses this pair itself.
  EXPECT_EQ(step.Harmonics(), (std::vector<uint32_t>{13, 15}));
  // The settings are global and outlive the step, so align mode must be off after a failed run
  // too.
  EXPECT_FALSE(g_OstrelTimingSettings.alignMode);
}

TEST_F(OstrelCalTest, PeakingBalancesEvenAndOddSlices) {
  // The sum 197 is odd: half of it, with the fraction dropped, is the 98 that both DACs start
  // from, which is why 196 is expected at the end.
  block.peakingDacA = 101;
  block.peakingDacB = 96;
  model.peakingCentre = 13.0;
  cOstrelPeakingCalStep step(setup);
  EXPECT_EQ(step.Harmonics(), (std::vector<uint32_t>{1, 11}));
  ASSERT_EQ(step.Run(), 0);
  EXPECT_TRUE(Logged("Slice Difference = "));
  EXPECT_TRUE(Logged("DiffDAC = 0"));
  EXPECT_EQ(ifs[0]->acquisitions, 8);
  EXPECT_TRUE(Logged("Final Results: Dac Diff : "));
  // Started from 98 each; the sum is kept and the difference found within a DAC step or two.
  EXPECT_EQ(block.peakingDacA + block.peakingDacB, 196);
  // The two DACs move in opposite directions, so half their distance is the setting that was
  // searched for.
  EXPECT_NEAR((block.peakingDacB - block.peakingDacA) / 2.0, 13.0, 2.0);
}

// A positive slice difference lowers the setting by the step, while zero or a negative one raises
// it: 8 with -1e-9 and a step of 4 gives 12. Zero has no case of its own, so the search moves on
// even from a perfect balance.
TEST(OstrelPeaking, ZeroMovesTheDifferenceUp) {
  EXPECT_EQ(cOstrelPeakingCalStep::NextDiff(0, 0.0, 64), 64);
  EXPECT_EQ(cOstrelPeakingCalStep::NextDiff(0, 1e-9, 64), -64);
  EXPECT_EQ(cOstrelPeakingCalStep::NextDiff(8, -1e-9, 4), 12);
}

}  // namespace ostrel_cal_timing_test
