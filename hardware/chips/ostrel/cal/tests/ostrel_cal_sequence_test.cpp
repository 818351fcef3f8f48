// The calibration of a whole chip on the simulated converter: the steps in the order of the
// family's full sequence find the seeded errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_pipeline.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"
#include "hardware/chips/ostrel/cal/ostrel_eff_bits.h"
#include "hardware/chips/ostrel/cal/tests/ostrel_cal_fixture.h"
#include "testing/temp_root.h"

namespace ostrel_cal_sequence_test {
using namespace ostrel_cal_fixture;

// Measures the simulated chip from outside the steps, by effective bits and by slice means, so the
// same figures can be taken before and after a calibration.
class OstrelSequence : public OstrelCalTest {
 protected:
  void SetUp() override {
    OstrelCalTest::SetUp();
    std::filesystem::create_directories(root.Host("drives/c/scope/temp"));
  }
  // The effective bits of a capture of the timing signal.
  float EffectiveBits() {
    cOstrelAcqRec rec(1, 160000, 0, 0, 80);
    ifs[0]->SelectInput(cOstrelIF::kInputTiming);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(ifs[0]->AcquireRaw(rec, 0), 0);
    float enob = 0.0f, maxNoise = 0.0f;
    // The frequency comes from the model, so the result does not depend on the timing step's own
    // search for it.
    EXPECT_EQ(OstrelEffectiveBits(rec, model.timingFrequency, &enob, &maxNoise), 1);
    return enob;
  }
  std::vector<double> SliceMeans(double volts) {
    cOstrelAcqRec rec(1, 0, 0, 1, 80);
    ifs[0]->AcquireSliceSweep(rec, volts, 0.0, 0);
    std::vector<double> means;
    for (int32_t s = 0; s < 80; ++s) means.push_back(rec.Pair(0, s)->meanCode);
    return means;
  }
  vantor::testing::TempRoot root;
};

TEST_F(OstrelSequence, SeededSlicesAgreeAfterTheFullSequence) {
  // Taken before the first step, while the seeded errors are still in place.
  const float before = EffectiveBits();
  // The steps share the fixture's setup, and each works on the calibration the ones before it
  // left. ASSERT therefore stops the test at the first failure.
  cOstrelInitCalStep init(setup);
  init.pass = 0;
  ASSERT_EQ(init.Run(), 0);
  cOstrelDacCalStep dac(setup);
  ASSERT_EQ(dac.Run(), 0);
  cOstrelPipelineCalStep pipeline(setup);
  ASSERT_EQ(pipeline.Run(), 0);
  cOstrelTimingCalStep timing(setup);
  ASSERT_EQ(timing.Run(), 0);
  // Fits the weights again with the slice timing corrected; the checks below see this second fit.
  cOstrelPipelineCalStep again(setup);
  ASSERT_EQ(again.Run(), 0);

  const std::vector<double> means = SliceMeans(0.05);
  double mean = 0.0;
  for (double m : means) mean += m / means.size();
  for (int32_t s = 0; s < 80; ++s) EXPECT_NEAR(means[s], mean, 0.5) << s;
  double lo = 1.0, hi = -1.0;
  for (int32_t s = 0; s < 80; ++s) {
    lo = std::min(lo, model.SliceTimeError(s));
    hi = std::max(hi, model.SliceTimeError(s));
  }
  EXPECT_LT(hi - lo, 1e-12);
  const float after = EffectiveBits();
  // The properties go into the test report, so the figures are on record when the test passes too.
  RecordProperty("enob_before", std::to_string(before));
  RecordProperty("enob_after", std::to_string(after));
  RecordProperty("slice_time_spread_ps", std::to_string((hi - lo) * 1e12));
  // Effective bits are logarithmic: one bit more means noise and distortion have halved.
  EXPECT_GE(after - before, 1.0f) << before << " -> " << after;
}

}  // namespace ostrel_cal_sequence_test
