/*
 * Tests the step that fits bit weights and an offset to the slices of the converter. Whole runs
 * start from a chip that has been through the init and DAC steps, either intact or with a dead or
 * stuck bit put into the model. Normalise and CheckScaling are called alone on a block that Fill
 * has written, so their limits can be approached exactly. The sums behind the fit are compared
 * with a slow, direct version that serves as the reference. Weights and offsets are in eighths of
 * a code.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"
#include "hardware/chips/ostrel/cal/tests/ostrel_cal_fixture.h"

namespace ostrel_cal_pipeline_test {
using namespace ostrel_cal_fixture;

// Adds slice measurements at a DC level and the preparation the pipeline step is run after. The
// helpers work on the fixture's model and block, so what they return depends on the steps run
// before them.
class OstrelPipeline : public OstrelCalTest {
 protected:
  // Every slice's mean code at a DC level of `volts`, in normal mode.
  std::vector<double> SliceMeans(double volts) {
    cOstrelAcqRec rec(1, 0, 0, 1, 80);
    ifs[0]->AcquireSliceSweep(rec, volts, 0.0, 0);
    std::vector<double> means;
    for (int32_t s = 0; s < 80; ++s) means.push_back(rec.Pair(0, s)->meanCode);
    return means;
  }
  static double Spread(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
  }
  // The largest distance of a slice's mean from the mean of all slices.
  static double Deviation(const std::vector<double>& v) {
    double mean = 0.0, most = 0.0;
    for (double x : v) mean += x / v.size();
    for (double x : v) most = std::max(most, std::fabs(x - mean));
    return most;
  }
  // The ASSERTs need a void function. A failure leaves this helper but not the calling test, which
  // carries on already marked as failed.
  void RunVertical() {
    cOstrelInitCalStep init(setup);
    ASSERT_EQ(init.Run(), 0);
    cOstrelDacCalStep dac(setup);
    ASSERT_EQ(dac.Run(), 0);
  }
};

TEST_F(OstrelPipeline, SlicesAgreeAfterThePipelineFit) {
  // Has to be taken before RunVertical, which already brings the slices closer together.
  const double before = Spread(SliceMeans(0.1));
  RunVertical();
  cOstrelPipelineCalStep step(setup);
  EXPECT_EQ(step.Run(), 0);
  // Block and model must both be back in normal mode, because SliceMeans below reads normal-mode
  // codes.
  EXPECT_EQ(block.twelveBitMode, 0);
  EXPECT_EQ(model.state.twelveBit, 0);
  EXPECT_TRUE(Logged("Vin^3 Average Weight : "));
  for (double v : {-0.15, 0.0, 0.1}) {
    const std::vector<double> means = SliceMeans(v);
    EXPECT_LT(Deviation(means), 0.5) << v;
    // The ideal code of the level, give or take the normalisation's margin.
    EXPECT_NEAR(means[0], v * cOstrelPipelineCalStep::kCodesPerVolt + 127.5, 4.0) << v;
  }
  EXPECT_GT(before, 5.0);  // the seeded slices did not agree
}

TEST_F(OstrelPipeline, ADeadBitFailsTheSliceWithDefaults) {
  RunVertical();
  // A dead bit costs one slice its fit: slice 3 gets the default record while the run goes on to
  // the others and still answers 1 at the end.
  model.faults.deadSlice = 3;
  model.faults.deadBit = 5;
  cOstrelPipelineCalStep step(setup);
  EXPECT_EQ(step.Run(), 1);
  EXPECT_TRUE(Logged("Dead A-D bit:  Slice = 3 Bit = 5"));
  EXPECT_TRUE(Logged("Failed Slice 3 Bit 1 Weight : -1.000000"));
  EXPECT_TRUE(Logged("Failure in Slice 3 : Setting Radix Coefs to defaults"));
  // Compared byte by byte, so the whole record must be the default one, not just some of its
  // weights.
  EXPECT_EQ(std::memcmp(&block.radix[3], &kOstrelDefaultRadix, sizeof kOstrelDefaultRadix), 0);
  EXPECT_FALSE(Logged("Failure in Slice 4"));
}

TEST_F(OstrelPipeline, AStuckBitStopsTheSolve) {
  RunVertical();
  // Unlike a dead bit, a stuck bit ends the run before weights are solved, which the missing cubic
  // average shows.
  model.faults.stuckSlice = 7;
  model.faults.stuckBit = 11;
  cOstrelPipelineCalStep step(setup);
  EXPECT_EQ(step.Run(), 1);
  EXPECT_TRUE(Logged("Stuck Bit Slice 7"));
  EXPECT_FALSE(Logged("Vin^3 Average Weight"));
}

// Every slice with weights summing to `sum` and offset `offset`.
void Fill(sOstrelCalBlock& b, float offset, float sum) {
  // Starting from the defaults each time keeps repeated calls from scaling weights that were
  // scaled before. The ratios between the weights stay those of the default record.
  for (auto& r : b.radix) {
    r = kOstrelDefaultRadix;
    float total = 0.0f;
    for (float w : r.weight) total += w;
    for (float& w : r.weight) w *= sum / total;
    r.offset = offset;
  }
}

TEST_F(OstrelPipeline, NormalisationKeepsThreeCodesOfMargin) {
  struct Case {
    float offset, fullScale;
    const char* offsetLine;  // null: no offset adjustment
    bool gainAdjusted;
    float offsetAfter;
  };
  // Code 0 lies at 8 x 128 = 1024, and three codes of margin are 24, which gives the 1000 that an
  // offset of 1010 is lowered to. In that row the weights sum to 2090, so full scale drops from
  // 3100 to 3090 and must still need no gain adjustment. In the last row full scale is too low,
  // and the gain changes while the offset stays.
  const Case cases[] = {
      {990.0f, 3100.0f, nullptr, false, 990.0f},
      {1010.0f, 3100.0f, "Offset Adjustment = -10.000000", false, 1000.0f},
      {990.0f, 3000.0f, nullptr, true, 990.0f},
  };
  for (const Case& c : cases) {
    ClearTextWin(&log);
    Fill(block, c.offset, c.fullScale - c.offset);
    cOstrelPipelineCalStep step(setup);
    step.Normalise();
    EXPECT_EQ(block.radix[0].offset, c.offsetAfter);
    EXPECT_EQ(c.offsetLine != nullptr, Logged("Offset Adjustment")) << c.offset;
    if (c.offsetLine) EXPECT_TRUE(Logged(c.offsetLine));
    EXPECT_EQ(c.gainAdjusted, Logged("Gain Adjustment")) << c.fullScale;
  }
}

TEST_F(OstrelPipeline, GroupSumsBeyondTheRegistersFail) {
  Fill(block, 1000.0f, 2000.0f);
  cOstrelPipelineCalStep step(setup);
  EXPECT_EQ(step.CheckScaling(), 0);
  // g2 = w6 + w7 + w8 + offset = 2048.5.
  sOstrelRadixRecord& r = block.radix[12];
  // The offset is solved from the group's own weights, so the sum lands just above 2048 whatever
  // Fill made of them.
  r.offset = 2048.5f - (r.weight[6] + r.weight[7] + r.weight[8]);
  ClearTextWin(&log);
  EXPECT_EQ(step.CheckScaling(), 1);
  EXPECT_TRUE(Logged("Pipeline Scaling Failure: Slice 12 Group 2"));
  EXPECT_FALSE(Logged("Group 3"));
}

// The normal equations of a slice, summed sample by sample over every pair of bits.
sOstrelNormalEquations ReferenceEquations(const sOstrelRamp& ramp, int32_t slice, bool cubic,
                                          bool inverted) {
  sOstrelNormalEquations eq;
  // The unknowns are the 12 bit weights, the offset and, for a cubic fit, the weight of the cubed
  // input. The right-hand side sits in column n, so it moves from 13 to 14 when the cubic term is
  // present.
  eq.n = cubic ? 14 : 13;
  for (int32_t l = 0; l < sOstrelRamp::kLevels; ++l) {
    const double v = ramp.levels[l], t = v * v * v;
    const double d = cOstrelPipelineCalStep::Target(v, inverted);
    for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i) {
      double x[14] = {};
      // Shifting and masking picks bits 0 to 11, so a negative or oversized pattern adds nothing
      // beyond its low 12 bits.
      for (int32_t k = 0; k < 12; ++k) x[k] = (ramp.Patterns(slice, l)[i] >> k) & 1;
      x[12] = 1.0;
      x[13] = t;
      for (int32_t r = 0; r < eq.n; ++r) {
        for (int32_t c = 0; c < eq.n; ++c) eq.a[r][c] += x[r] * x[c];
        eq.a[r][eq.n] += x[r] * d;
      }
    }
  }
  return eq;
}

// The equations the step sums agree with the sample-by-sample sums: levels of a noisy converter
// (a narrow spread of patterns), levels of patterns anywhere in the 12 bits, a level whose
// samples all differ, and a corrupted capture with bits above the 12 (only the 12 count, nothing
// is written outside the equations).
TEST(OstrelPipelineEquations, AgreeWithTheSumsSampleBySample) {
  sim::cOstrelSliceModel model(kBoardSeed, 0);
  model.state.twelveBit = 1;
  auto ramp = std::make_unique<sOstrelRamp>();
  // The fixed seed gives the same patterns on each run, so a failure can be repeated.
  std::mt19937 random(3);
  for (int32_t l = 0; l < sOstrelRamp::kLevels; ++l) {
    ramp->levels[l] = -0.2 + l * 0.4 / 199;
    for (int32_t s = 0; s < 4; ++s)
      for (int32_t i = 0; i < sOstrelRamp::kSamplesPerLevel; ++i) {
        int32_t& p = ramp->Patterns(s, l)[i];
        if (s == 0) p = model.DcSample(s, ramp->levels[l], 1, (l * 80 + s) * 80 + i);
        if (s == 1) p = static_cast<int32_t>(random() % 4096);
        // 51 is odd and so shares no factor with 4096: the products do not repeat within 4096
        // samples. Odd levels hold just three patterns, the opposite extreme.
        if (s == 2) p = l % 2 == 0 ? i * 51 % 4096 : 2000 + (i % 3);
        // Negative values have all the high bits set; 0x7000 sets bits 12 to 14 and leaves 2000 to
        // 2004 in the low 12.
        if (s == 3) p = l % 2 == 0 ? -1 - i : 0x7000 + 2000 + (i % 5);
      }
  }
  for (int32_t slice = 0; slice < 4; ++slice)
    for (bool cubic : {false, true})
      for (bool inverted : {false, true}) {
        SCOPED_TRACE(testing::Message() << slice << " " << cubic << " " << inverted);
        sOstrelNormalEquations got;
        cOstrelPipelineCalStep::Accumulate(*ramp, slice, cubic, inverted, got);
        const sOstrelNormalEquations want = ReferenceEquations(*ramp, slice, cubic, inverted);
        ASSERT_EQ(got.n, want.n);
        // The column loop runs to n inclusive to take in the right-hand side. The 1 added to the
        // tolerance keeps it above zero for sums that are zero.
        for (int32_t r = 0; r < want.n; ++r)
          for (int32_t c = 0; c <= want.n; ++c)
            ASSERT_NEAR(got.a[r][c], want.a[r][c], 1e-9 * (1.0 + std::fabs(want.a[r][c])))
                << r << " " << c;
      }
}

// 0 V belongs at the middle of the code range, 8 x (127.5 + 128) = 2044, and inversion leaves it
// there. Targets are whole numbers, so 0.2 V gives 877 above the middle but 878 below it when
// inverted.
TEST(OstrelPipelineTarget, IdealCodesInEighths) {
  struct Case {
    double volts;
    bool inverted;
    double target;
  };
  for (const Case& c : {Case{0.0, false, 2044.0}, Case{0.0, true, 2044.0},
                        Case{0.2, false, 2921.0}, Case{0.2, true, 1166.0}})
    EXPECT_EQ(cOstrelPipelineCalStep::Target(c.volts, c.inverted), c.target) << c.volts;
}

}  // namespace ostrel_cal_pipeline_test
