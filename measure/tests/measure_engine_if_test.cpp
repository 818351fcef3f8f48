// The measurement engine as the settings see it: the stand-in that fails every measurement and
// keeps the list words, the engine's default settings passed with an evaluation, and an install
// that starts from clean side results and list words.
#include <gtest/gtest.h>

#include <memory>

#include "measure/measure_engine_if.h"

namespace measure_engine_if_test {

class MeasureEngine : public ::testing::Test {
 protected:
  void SetUp() override { InstallMeasureEngineIF(nullptr); }
  void TearDown() override { InstallMeasureEngineIF(nullptr); }
};

TEST_F(MeasureEngine, WithoutAnEngineNothingIsMeasured) {
  const sMeasurementResult r = EvaluateMeasurement(kMeasDefVpp, 0);
  EXPECT_FALSE(IsMeasurementValid(r.status));
  EXPECT_EQ(r.status, kMeasStatusInvalid);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(MeasurementSideResults().clipMin, 0);
  EXPECT_EQ(MeasurementSideResults().maximum, 0);

  double value = 5;
  int32_t status = 0;
  EXPECT_NE(MeasureOnce(kMeasKindVmax, 1, &value, &status), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(status, kMeasStatusInvalid);
  EXPECT_FALSE(IsMeasurementSlotInUse(0));
}

// The stand-in keeps the list words so that an autoscale can put them back.
TEST_F(MeasureEngine, TheStandInKeepsTheListWordsUntilTheNextInstall) {
  const int32_t words[2] = {3, 7};
  SetMeasureListWords(words);
  int32_t back[2] = {0, 0};
  GetMeasureListWords(back);
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(back[1], 7);
  InstallMeasureEngineIF(nullptr);
  GetMeasureListWords(back);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], 0);
}

struct sSeen {
  int32_t edge = -1;
};
sSeen g_seen;

// Reports a clipped maximum and records the settings it was handed.
class ClippingEngine : public cMeasureEngineIF {
 public:
  void EvaluateMeasurement(int32_t, int32_t, const sMeasureEvalSettings* settings,
                           sMeasurementResult* result, sMeasurementSideResults* side) override {
    g_seen.edge = settings ? settings->edge : -1;
    *result = {1.5, 0};
    side->maximum = 2;
    side->clipMax = 3;
  }
};

TEST_F(MeasureEngine, AnInstalledEngineAnswersWithItsSideResults) {
  g_seen = sSeen{};
  InstallMeasureEngineIF(std::make_unique<ClippingEngine>());
  const sMeasurementResult r = EvaluateMeasurement(kMeasDefTEdge, 2);
  EXPECT_EQ(g_seen.edge, 2) << "without settings the engine's defaults (the first edge) go along";
  EXPECT_EQ(r.value, 1.5);
  EXPECT_TRUE(IsMeasurementValid(r.status));
  EXPECT_EQ(MeasurementSideResults().clipMax, 3);
  sMeasureEvalSettings second;
  second.edge = 3;
  EvaluateMeasurement(kMeasDefTEdge, 2, &second);
  EXPECT_EQ(g_seen.edge, 3);

  // Putting the defaults back forgets what the engine left.
  InstallMeasureEngineIF(nullptr);
  EXPECT_EQ(MeasurementSideResults().clipMax, 0);
  EXPECT_EQ(MeasurementSideResults().maximum, 0);
}

}  // namespace
