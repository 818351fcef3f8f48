/*
 * Runs the init and DAC calibration steps against the converter model of the shared fixture and
 * judges them by return code, log text and the values left in the calibration block. After the
 * whole runs, single searches and iterations are called on their own, with the step's gain and
 * offset arrays filled in by hand in place of a measurement. In sliceDac the gain DAC is at index
 * 0 and the offset DAC at index 1. The 2 GSa check at the end needs no fixture and works on a
 * plain sample array.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_2gsa.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hardware/chips/ostrel/cal/tests/ostrel_cal_fixture.h"

namespace ostrel_cal_init_test {
using namespace ostrel_cal_fixture;

TEST_F(OstrelCalTest, InitFindsTheCalibratorEquation) {
  cOstrelInitCalStep step(setup);
  step.pass = 0;
  EXPECT_EQ(step.Run(), 0);
  EXPECT_TRUE(Logged("*** Ostrel Init Cal 0 ***"));
  EXPECT_TRUE(Logged("Calibrator DAC Equation for Ostrel Cals: Gain = 0.131000, Offset = 0.004000"));
  EXPECT_NEAR(ifs[0]->GetStimulusScale(), kTrueScale, 1e-6);
  EXPECT_NEAR(ifs[0]->GetStimulusOffset(), kTrueOffset, 1e-6);
  EXPECT_TRUE(Logged("Input 250mV Ouput = 0.250000V"));
}

// The converter input as the test lines read it: true during the calibrator sweep, then with a
// span error at the five check points.
class cSpanStep : public cOstrelInitCalStep {
 public:
  cSpanStep(const sOstrelStepSetup& s, cModelIF& i, double spanError)
      : cOstrelInitCalStep(s), if_(i), spanError_(spanError) {}
  double MeasureDc() override {
    constexpr int32_t kSweepPoints = 20;
    // The count goes up before the comparison, so reads 1 to 20 return the true voltage and read
    // 21 is the first with the span error. If the sweep's length changes, kSweepPoints must
    // follow, or the error would fall into the fitted equation.
    return if_.Volts() * (++calls_ > kSweepPoints ? spanError_ : 1.0);
  }

 private:
  cModelIF& if_;
  double spanError_;
  int32_t calls_ = 0;
};

TEST_F(OstrelCalTest, InitChecksTheFrontEndSpan) {
  struct Case {
    double spanError;  // span = 0.5 V x error
    int32_t result;
  };
  // Spans of 0.395 V and 0.805 V fail while 0.405 V and 0.795 V pass, which pins the limits close
  // to 0.4 V and 0.8 V. The last case is an input that does not move.
  for (const Case& c : {Case{0.79, 1}, Case{0.81, 0}, Case{1.59, 0}, Case{1.61, 1}, Case{0.0, 1}}) {
    // Without this the message of an earlier failing case would still be found in the log.
    ClearTextWin(&log);
    cSpanStep step(setup, *ifs[0], c.spanError);
    EXPECT_EQ(step.Run(), c.result) << c.spanError;
    EXPECT_EQ(Logged("Full Screen Range not reached"), c.result == 1) << c.spanError;
  }
}

TEST_F(OstrelCalTest, InitFailsWhenTheOffsetCannotBeCentred) {
  ifs[0]->centerResult = 1;
  cOstrelInitCalStep step(setup);
  EXPECT_EQ(step.Run(), 1);
  EXPECT_TRUE(Logged("Couldn't Center 0.0V DC Signal using the Offset DAC."));
  // The missing equation line shows that the step gives up before it reports a fit.
  EXPECT_FALSE(Logged("Calibrator DAC Equation"));
}

TEST_F(OstrelCalTest, DacStepEqualisesSliceGainsAndOffsets) {
  cOstrelInitCalStep init(setup);
  ASSERT_EQ(init.Run(), 0);
  cOstrelDacCalStep step(setup);
  ASSERT_EQ(step.Run(), 0);
  cOstrelAcqRec rec(7, 0, 0, 1, 80);
  // Measures again after the run, so that the spreads below belong to the DAC values the step
  // finally left.
  ASSERT_EQ(step.Measure(rec), 0);
  double lo = 1e9, hi = -1e9, glo = 1e9, ghi = -1e9;
  for (int32_t s = 0; s < 80; ++s) {
    lo = std::min(lo, step.offset[s]);
    hi = std::max(hi, step.offset[s]);
    glo = std::min(glo, step.gain[s]);
    ghi = std::max(ghi, step.gain[s]);
  }
  // One offset DAC step is 3.2 codes, one gain DAC step 12.5 codes per volt.
  EXPECT_LT(hi - lo, 3.5);
  // The limits are a little over one DAC step, since a slice cannot be set closer to the others
  // than its DAC's resolution.
  EXPECT_LT(ghi - glo, 14.0);
  EXPECT_NEAR((ghi + glo) / 2, 512.0, 8.0);
  EXPECT_TRUE(Logged("Adjusted GlobalGainDacs = "));
  EXPECT_TRUE(Logged("Gain Dacs: Min = "));
  EXPECT_TRUE(Logged("Offset Dacs: Min = "));
}

TEST_F(OstrelCalTest, GroupGainSearchStopsBelowTheTarget) {
  cOstrelDacCalStep step(setup);
  cOstrelAcqRec rec(7, 0, 0, 1, 80);
  // Already below 512 codes per volt at DAC 6: one measurement, DAC 6 kept.
  for (double& g : model.gainError) g = -0.35;
  std::fill(block.groupGainDac, block.groupGainDac + 4, 6);
  for (auto& p : block.sliceDac) p[0] = 6;
  step.ApplyCalData();
  EXPECT_EQ(step.SearchGroupGain(rec), 1);
  EXPECT_EQ(block.groupGainDac[0], 6);
  // Never below: the search runs to k = 31 and stops raising at 31.
  for (double& g : model.gainError) g = 5.0;
  // The search starts from the 6 kept above, and one measurement at each value from 6 to 31 makes
  // 26.
  EXPECT_EQ(step.SearchGroupGain(rec), 26);
  EXPECT_EQ(block.groupGainDac[0], 31);
}

TEST_F(OstrelCalTest, GainAndOffsetIterationsKeepTheirRanges) {
  cOstrelDacCalStep step(setup);
  for (auto& p : block.sliceDac) p[0] = 10, p[1] = 8;
  // 512 is the target gain, so slices left at it need no step.
  for (int32_t s = 0; s < 80; ++s) step.gain[s] = step.offset[s] = 512.0;
  // A gain error times 0.08 is the number of DAC steps, the inverse of 12.5 codes per volt for a
  // step. A gain that is too high lowers the DAC, so slice 4 goes from 10 to 9.
  step.gain[3] = 512.0 + 0.5 / 0.08;    // half a step: no change
  step.gain[4] = 512.0 + 0.502 / 0.08;  // rounds to one step
  EXPECT_EQ(step.GainIteration(), 0);
  EXPECT_EQ(block.sliceDac[3][0], 10);
  EXPECT_EQ(block.sliceDac[4][0], 9);
  EXPECT_TRUE(Logged("Gain Dac Iteration # Adj = 1"));
  step.gain[7] = 512.0 - 23.0 / 0.08;  // 10 + 23 = 33: outside 0-32
  EXPECT_EQ(step.GainIteration(), 1);
  EXPECT_TRUE(Logged("Gain Dac 7 out of Range"));
  block.sliceDac[7][0] = 10;           // the failed value stays in the block
  // As an unsigned number -1 is far above 32, so one comparison catches both ends of the range.
  step.gain[7] = 512.0 + 11.0 / 0.08;  // 10 - 11 = -1, compared unsigned
  EXPECT_EQ(step.GainIteration(), 1);
}

TEST_F(OstrelCalTest, InvertedPairsMoveEvenSliceOffsetsTheOtherWay) {
  sOstrelPairCalBlock pair{};
  for (auto& p : pair.sliceDac) p[1] = 8;
  sOstrelStepSetup s = setup;
  s.pairBlock = &pair;
  s.interleaved = 1;
  s.inverted = 1;
  cOstrelDacCalStep step(s);
  for (int32_t i = 0; i < 160; ++i) step.offset[i] = i < 2 ? 140.0 : 130.0;  // mid = 135
  EXPECT_EQ(step.OffsetIteration(), 0);
  // (140 - 135) / 255 x 80 = 1.57: two steps.
  EXPECT_EQ(pair.sliceDac[0][1], 10);  // even: opposite sign
  // Odd slices move against their error: slice 1 is high and goes from 8 to 6, slice 3 is low and
  // goes to 10. Slices 0 and 2 have the same errors and mirror them.
  EXPECT_EQ(pair.sliceDac[1][1], 6);
  EXPECT_EQ(pair.sliceDac[2][1], 6);
  EXPECT_EQ(pair.sliceDac[3][1], 10);
}

}  // namespace ostrel_cal_init_test

namespace ostrel_cal_2gsa_test {

TEST(Ostrel2GSa, WrongCodesCountByOffset) {
  struct Case {
    int32_t wrongAtOffset3;
    bool fails;
  };
  // The limit lies between 95 and 96 wrong codes at one offset.
  for (const Case& c : {Case{95, false}, Case{96, true}, Case{0, false}, Case{128, true}}) {
    std::vector<int16_t> samples(cOstrel2GSaCalStep::kPoints, 255);
    // Samples 3, 11, 19 and so on belong to offset 3; 128 of them reach up to sample 1019.
    for (int32_t k = 0; k < c.wrongAtOffset3; ++k) samples[3 + 8 * k] = 254;
    samples[0] = 0;  // one wrong code at offset 0
    int32_t wrong[cOstrel2GSaCalStep::kOffsets];
    cOstrel2GSaCalStep::CountWrongCodes(samples.data(), cOstrel2GSaCalStep::kPoints, 255, wrong);
    EXPECT_EQ(wrong[3], c.wrongAtOffset3);
    EXPECT_EQ(wrong[0], 1);
    // The answer is a mask with one bit for an offset. Offset 0 has a wrong code too but stays
    // under the limit, so bit 3 alone may be set.
    EXPECT_EQ(cOstrel2GSaCalStep::FailingOffsets(samples.data(), cOstrel2GSaCalStep::kPoints, 255),
              c.fails ? 1u << 3 : 0u)
        << c.wrongAtOffset3;
  }
}

}  // namespace ostrel_cal_2gsa_test
