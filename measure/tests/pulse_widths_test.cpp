// Pulse widths on scripted square records with their edges placed in the edge tables, and on a
// database with an eye.
#include "measure/pulse_widths.h"

#include <gtest/gtest.h>

#include <vector>

#include "measure/edge_lists.h"
#include "measure/meas_instances.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"

namespace pulse_widths_test {

struct sResult {
  int32_t status = 99;
  double value = -99;
};

class PulseWidths : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    ClearEdgeTables();
    g_MeasPassState = sMeasPassState{};
    sMeasPassState& p = g_MeasPassState;
    p.lowerLevel = 100;
    p.middleLevel = 500;
    p.upperLevel = 900;
    p.codes = {100, 100, 500, 500, 900, 900};
    p.thresholdStatus = 0;
    instance_.params = &params_;
    instance_.source = 0;
  }
  void TearDown() override {
    ClearEdgeTables();
    if (sEdgeList* l = ActiveEdgeList()) l->risingCount = l->fallingCount = 0;
    g_MeasPassState = sMeasPassState{};
    cMeasRecordTest::TearDown();
  }
  // A square of codes 0 and 1000 from `levels` (1 high, 0 low) of the given run lengths; its
  // edges go into the tables at the first sample of each new level.
  void Square(int32_t startLevel, const std::vector<int32_t>& runs) {
    std::vector<int16_t> v;
    int32_t level = startLevel;
    uint32_t rising = 0, falling = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
      if (r > 0) {
        const auto at = static_cast<double>(v.size());
        if (level == 1)
          Place(kSlopeRising, ++rising, at);
        else
          Place(kSlopeFalling, ++falling, at);
        if (r == 1) g_MeasPassState.firstEdgeSlope = level == 1 ? kSlopeRising : kSlopeFalling;
      }
      v.insert(v.end(), runs[r], level ? 1000 : 0);
      level = 1 - level;
    }
    Record(0, v);
  }
  static void Place(int32_t slope, uint32_t number, double at) {
    auto table = EdgeTable(slope);
    int32_t i = 0;
    while (table[0][i].number != 0) ++i;
    table[0][i] = sEdgeEntry{};
    table[0][i].number = number;
    table[0][i].slope = slope;
    table[0][i].crossings.lowerPos = table[0][i].crossings.middlePos =
        table[0][i].crossings.upperPos = at;
    table[0][i + 1].number = 0;
  }
  sResult Run(tMeasComputeFn fn, int32_t edge = 1) {
    params_.edgeNumber = edge;
    params_.edgeDirection = 1;
    sMeasKernelInstance in;
    in.source = 0;
    in.owner = &instance_;
    sResult r;
    fn(in, &r.status, &r.value, 1);
    return r;
  }
  sMeasInstance instance_;
  sMeasParams params_;
};

TEST_F(PulseWidths, ASquareOfThirtyPercent) {
  Square(0, {10, 30, 70, 30, 70, 30});  // period 100 samples of 1 us
  const sResult plus = Run(PositiveWidthOfPulse), minus = Run(NegativeWidthOfPulse);
  EXPECT_EQ(plus.status, 0);
  EXPECT_NEAR(plus.value, 30e-6, 1e-12);
  EXPECT_EQ(minus.status, 0);
  EXPECT_NEAR(minus.value, 70e-6, 1e-12);
  EXPECT_NEAR(Run(PositiveWidthOfPulse, 2).value, 30e-6, 1e-12);
  EXPECT_EQ(Run(PositiveWidthOfPulse, 3).status, 5);  // no third pulse
}

TEST_F(PulseWidths, ARecordStartingWithAFall) {
  Square(1, {10, 70, 30, 70, 30});
  // + width 1 runs from rising edge 1 to falling edge 2.
  const sResult plus = Run(PositiveWidthOfPulse);
  EXPECT_EQ(plus.status, 0);
  EXPECT_NEAR(plus.value, 30e-6, 1e-12);
  const sResult minus = Run(NegativeWidthOfPulse);
  EXPECT_NEAR(minus.value, 70e-6, 1e-12);
}

// The slope the first-edge search saw first disagrees with the tables (it took the record to
// start with a rise, the tables hold a fall before the first rise): each width still runs from
// its leading edge to the closing edge that follows it, never a cycle and a half.
TEST_F(PulseWidths, AMisjudgedFirstSlopeStillPairsEachEdgeWithTheNextClosingOne) {
  struct sCase {
    int32_t start;        // the record's first level
    int32_t misjudged;    // the first slope the search reported
  } cases[] = {{1, kSlopeRising}, {0, kSlopeFalling}};
  for (const sCase& c : cases) {
    ClearEdgeTables();
    Square(c.start, {10, 70, 30, 70, 30, 70});
    g_MeasPassState.firstEdgeSlope = c.misjudged;
    const double high = c.start == 1 ? 30e-6 : 70e-6, low = c.start == 1 ? 70e-6 : 30e-6;
    const sResult plus = Run(PositiveWidthOfPulse), minus = Run(NegativeWidthOfPulse);
    EXPECT_EQ(plus.status, 0) << c.start;
    EXPECT_NEAR(plus.value, high, 1e-12) << c.start;
    EXPECT_EQ(minus.status, 0) << c.start;
    EXPECT_NEAR(minus.value, low, 1e-12) << c.start;
  }
}

TEST_F(PulseWidths, ShortPulses) {
  Square(0, {10, 5, 70});
  struct sCase {
    const char* name;
    tMeasComputeFn fn;
    int32_t status;
  } cases[] = {
      {"analog", PositiveWidthOfPulse, 2},
      {"digital", DigitalPositiveWidth, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const sResult r = Run(c.fn);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NEAR(r.value, 5e-6, 1e-12);
  }
}

TEST_F(PulseWidths, WithoutParametersOrEdges) {
  Square(0, {10, 30, 70});
  sMeasKernelInstance in;
  in.source = 0;
  sResult r;
  PositiveWidthOfPulse(in, &r.status, &r.value, 1);
  EXPECT_EQ(r.status, 4);
  ClearEdgeTables();
  EXPECT_EQ(Run(PositiveWidthOfPulse).status, 5);
  g_MeasPassState.thresholdStatus = 14;
  EXPECT_EQ(Run(NegativeWidthOfPulse).status, 14);
}

TEST_F(PulseWidths, DutyCycleOfASquare) {
  Square(0, {10, 30, 70, 30, 70, 30});
  params_.edgeNumber = 1;
  params_.edgeDirection = 1;
  int32_t status = 99;
  double value = 0;
  ComputeDutyCycle(&instance_, &status, &value, 1);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(value, 30.0, 1e-9);
  // Without parameters there is no period.
  instance_.params = nullptr;
  ComputeDutyCycle(&instance_, &status, &value, 1);
  EXPECT_EQ(status, 4);
}

TEST_F(PulseWidths, JitterModeStartingWithAFall) {
  // A record that starts falling: rising edge k pairs with falling edge k + 1.
  Square(1, {10, 70, 30, 70, 30, 70});
  sEdgeList* list = ActiveEdgeList();
  ASSERT_NE(list, nullptr);
  list->risingCount = list->fallingCount = 0;
  for (int32_t slope : {kSlopeRising, kSlopeFalling}) {
    auto table = EdgeTable(slope);
    for (int32_t k = 0; table[0][k].number != 0; ++k) {
      sEdgeCrossings* into = slope == kSlopeRising ? list->rising : list->falling;
      int32_t& n = slope == kSlopeRising ? list->risingCount : list->fallingCount;
      into[n++] = table[0][k].crossings;
    }
  }
  list->source = 0;
  ClearEdgeTables();  // the walk reads the list
  instance_.allEdgesMode = 1;
  int32_t status = 99;
  double value = 0;
  ComputePositiveWidth(&instance_, &status, &value, 1);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(value, 30e-6, 1e-12);
  ComputeNegativeWidth(&instance_, &status, &value, 1);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(value, 70e-6, 1e-12);
}

}  // namespace
