#include "hardware/chips/ostrel/cal/ostrel_cal_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"
#include "hardware/chips/ostrel/cal/tests/ostrel_cal_fixture.h"

namespace ostrel_cal_pipeline_test {
using namespace ostrel_cal_fixture;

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
  void RunVertical() {
    cOstrelInitCalStep init(setup);
    ASSERT_EQ(init.Run(), 0);
    cOstrelDacCalStep dac(setup);
    ASSERT_EQ(dac.Run(), 0);
  }
};

TEST_F(OstrelPipeline, SlicesAgreeAfterThePipelineFit) {
  const double before = Spread(SliceMeans(0.1));
  RunVertical();
  cOstrelPipelineCalStep step(setup);
  EXPECT_EQ(step.Run(), 0);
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
  model.faults.deadSlice = 3;
  model.faults.deadBit = 5;
  cOstrelPipelineCalStep step(setup);
  EXPECT_EQ(step.Run(), 1);
  EXPECT_TRUE(Logged("Dead A-D bit:  Slice = 3 Bit = 5"));
  EXPECT_TRUE(Logged("Failed Slice 3 Bit 1 Weight : -1.000000"));
  EXPECT_TRUE(Logged("Failure in Slice 3 : Setting Radix Coefs to defaults"));
  EXPECT_EQ(std::memcmp(&block.radix[3], &kOstrelDefaultRadix, sizeof kOstrelDefaultRadix), 0);
  EXPECT_FALSE(Logged("Failure in Slice 4"));
}

TEST_F(OstrelPipeline, AStuckBitStopsTheSolve) {
  RunVertical();
  model.faults.stuckSlice = 7;
  model.faults.stuckBit = 11;
  cOstrelPipelineCalStep step(setup);
  EXPECT_EQ(step.Run(), 1);
  EXPECT_TRUE(Logged("Stuck Bit Slice 7"));
  EXPECT_FALSE(Logged("Vin^3 Average Weight"));
}

// Every slice with weights summing to `sum` and offset `offset`.
void Fill(sOstrelCalBlock& b, float offset, float sum) {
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
  r.offset = 2048.5f - (r.weight[6] + r.weight[7] + r.weight[8]);
  ClearTextWin(&log);
  EXPECT_EQ(step.CheckScaling(), 1);
  EXPECT_TRUE(Logged("Pipeline Scaling Failure: Slice 12 Group 2"));
  EXPECT_FALSE(Logged("Group 3"));
}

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
