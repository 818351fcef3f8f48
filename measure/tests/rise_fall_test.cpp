// Rise and fall time: one edge through the analyzer's pass, the status rules on injected edge
// tables, and jitter mode over every edge of the record.
#include "measure/rise_fall.h"

#include <gtest/gtest.h>

#include <vector>

#include "measure/tests/time_meas_fixture.h"

namespace rise_fall_test {

class RiseFall : public cTimeMeasTest {
 protected:
  // One table edge of `slope` with its three crossings already final (refined), and `status`.
  void InjectEdge(int32_t slope, double lower, double middle, double upper, int32_t status) {
    g_MeasPassState.thresholdStatus = 0;
    g_MeasPassState.firstEdgeSlope = slope;
    ClearEdgeTables();
    sEdgeEntry& e = EdgeTable(slope)[0][0];
    e.number = 1;
    e.timeKey = kNoTimeKey;
    e.slope = slope;
    e.status = status;
    e.crossings = {lower, middle, upper, 7};
    EdgeTable(slope)[0][1].number = 0;
  }
};

TEST_F(RiseFall, OneEdgeThroughTheAnalyzer) {
  struct sCase {
    int32_t type;
    std::vector<int16_t> edge;  // the samples between the flat parts
    double nanoseconds;
    int32_t status;
  } cases[] = {
      // 25 ramp steps from -1000 to 1000: 10 % to 90 % is 20 samples.
      {28, {}, 20.0, 0},
      {29, {}, 20.0, 0},
      // -1000, -600, 100, 800, 1000: -800 at +0.5, +800 exactly at +3.
      {28, {-600, 100, 800}, 2.5, 2},
      {29, {600, -100, -800}, 2.5, 2},
  };
  for (const sCase& c : cases) {
    const bool rising = c.type == 28;
    std::vector<int16_t> v(60, rising ? kLow : kHigh);
    if (c.edge.empty())
      Ramp(v, rising ? kLow : kHigh, rising ? kHigh : kLow, 24);
    else
      v.insert(v.end(), c.edge.begin(), c.edge.end());
    v.insert(v.end(), 60, rising ? kHigh : kLow);
    ASSERT_NE(Channel(0, v, 1e-9), nullptr);
    sMeasInstance* i = Owned(0, c.type, Block(1, rising ? 2 : 3));
    ASSERT_NE(i, nullptr);
    i->markerLink = 1;
    g_MarkerRequest = sMarkerRequest();
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status) << c.type << " " << c.nanoseconds;
    EXPECT_NEAR(i->lastValue, c.nanoseconds * 1e-9, 1e-12) << c.type << " " << c.nanoseconds;
    EXPECT_EQ(g_SettingsEcho.slope, rising ? 2 : 3);
    // The markers stand on the lower and the upper crossing (the first in time first).
    EXPECT_EQ(g_MarkerRequest.request, kMarkerTimesValid | kMarkerLevelsValid);
    EXPECT_NEAR(g_MarkerRequest.time2 - g_MarkerRequest.time1, c.nanoseconds * 1e-9, 1e-12);
    EXPECT_NEAR(g_MarkerRequest.level1, rising ? -0.8 : 0.8, 0.01);
    EXPECT_NEAR(g_MarkerRequest.level2, rising ? 0.8 : -0.8, 0.01);
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(RiseFall, MarkersThatFollowTheMeasurementTakeItsCrossings) {
  // Neither a linked marker nor the following markers: no request; the following markers alone:
  // the crossings, as a linked marker gets them.
  for (uint32_t tracking : {0u, 1u}) {
    std::vector<int16_t> v(60, kLow);
    Ramp(v, kLow, kHigh, 24);
    v.insert(v.end(), 60, kHigh);
    ASSERT_NE(Channel(0, v, 1e-9), nullptr);
    sMeasInstance* i = Owned(0, 28, Block(1, 2));
    ASSERT_NE(i, nullptr);
    i->markerLink = 0;
    i->markerTracking = tracking;
    g_MarkerRequest = sMarkerRequest();
    Measure(0);
    EXPECT_EQ(i->lastStatus, 0);
    if (tracking == 0) {
      EXPECT_EQ(g_MarkerRequest.request, 0);
    } else {
      EXPECT_EQ(g_MarkerRequest.request, kMarkerTimesValid | kMarkerLevelsValid);
      EXPECT_NEAR(g_MarkerRequest.time2 - g_MarkerRequest.time1, 20e-9, 1e-12);
    }
    i->markerTracking = 0;
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(RiseFall, StatusRulesOnInjectedEdges) {
  // The table entry's status is what each crossing of the edge reports.
  struct sCase {
    bool rising;
    double first, second;  // positions of the first and the second crossing in time
    int32_t crossingStatus;
    bool refine;
    double samples;
    int32_t status;
  } cases[] = {
      {true, 10.0, 10.0, 0, false, 0.0, 1},  // coincident
      {false, 10.0, 10.0, 0, false, 0.0, 1},
      {true, 10.0, 12.5, 0, false, 2.5, 2},  // short
      {false, 10.0, 12.5, 1, false, 2.5, 2},
      {true, 10.0, 12.5, 3, true, 2.5, 3},  // refined: no length rule, the crossings' status
      {true, 10.0, 12.5, 0, true, 2.5, 0},
      {true, 10.0, 30.0, 0, false, 20.0, 0},
      {false, 10.0, 30.0, 1, false, 20.0, 1},
      {true, 10.0, 30.0, 5, false, 0.0, 5},  // a failing crossing ends it
  };
  cScopeSignal* s = Channel(0, std::vector<int16_t>(64, 0));
  ASSERT_NE(s, nullptr);
  for (const sCase& c : cases) {
    SetFlags(s, c.refine ? 0x800 : 0);
    g_JitterInterpolation = c.refine ? 1 : 0;
    const double lower = c.rising ? c.first : c.second;
    const double upper = c.rising ? c.second : c.first;
    const int32_t slope = c.rising ? 2 : 3;
    InjectEdge(slope, lower, (lower + upper) / 2, upper, c.crossingStatus);
    sMeasInstance inst;
    sMeasParams params;
    inst.type = c.rising ? 28 : 29;
    inst.source = 0;
    inst.allEdgesMode = 1;
    inst.params = &params;
    params.edgeNumber = 1;
    params.edgeDirection = slope;
    int32_t status = -9;
    double value = 0.0;
    (c.rising ? RiseTimeOfEdge : FallTimeOfEdge)(&inst, &status, &value, 1);
    EXPECT_EQ(status, c.status) << c.first << " " << c.second << " " << c.crossingStatus;
    if (c.status < 4) {
      EXPECT_NEAR(value, c.samples * 1e-6, 1e-15);
    }
  }
}

TEST_F(RiseFall, BadRequestsGiveNoValue) {
  cScopeSignal* s = Channel(0, Pulses(3, 20, 20, 6));
  ASSERT_NE(s, nullptr);
  struct sCase {
    int32_t edge;
    int32_t status;
  } cases[] = {{0, 5}, {-2, 5}, {9, 5}};
  for (const sCase& c : cases) {
    sMeasInstance* i = Owned(0, 28, Block(1, 2));
    ASSERT_NE(i, nullptr);
    i->params->edgeNumber = c.edge;
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status) << c.edge;
    EXPECT_EQ(i->lastValue, 0.0);
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
  sMeasInstance bare;
  bare.type = 28;
  int32_t status = 0;
  double value = 0.0;
  ComputeRiseTime(&bare, &status, &value, 1);
  EXPECT_EQ(status, 4);  // no parameter record
}

class RiseFallJitter : public RiseFall {
 protected:
  void SetUp() override {
    RiseFall::SetUp();
    g_MeasAnalysisFlags.measureAllEdges = 1;
  }
};

TEST_F(RiseFallJitter, TheFirstEdgeOnScreenIsTheResultAndAllAreCounted) {
  // Eight cycles of 48 samples (20 low, 4 up, 20 high, 4 down): edge k rises at 20 + 48 k and
  // falls at 44 + 48 k.
  const std::vector<int16_t> v = Pulses(8, 20, 20, 4);
  cScopeSignal* s = Channel(0, v);
  ASSERT_NE(s, nullptr);
  Shown(0, 160, static_cast<int32_t>(v.size()) - 1);  // edges 1-3 start left of the screen
  for (int32_t type : {28, 29}) {
    sMeasInstance* i = Owned(0, type, Block(1, type == 28 ? 2 : 3));
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(i->allEdgesMode, 1);
    i->markerLink = 1;
    i->markerTracking = 1;
    i->functionUsers = 1;
    Measure(0);
    EXPECT_EQ(i->lastStatus, 0) << type;
    EXPECT_NEAR(i->lastValue, 4e-6, 1e-9) << type;  // -800 mV to 800 mV over 4 samples
    EXPECT_EQ(i->statistics.count, 8u) << type;     // every edge
    EXPECT_EQ(g_EdgeValueCount, 8) << type;
    const sPerEdgeResults& r = PerEdgeResults();
    const sEdgeList* list = ActiveEdgeList();
    const sEdgeCrossings* edges = type == 28 ? list->rising : list->falling;
    for (int32_t k = 0; k < 8; ++k) {
      EXPECT_EQ(r.position[k],
                static_cast<int32_t>(type == 28 ? edges[k].lowerPos : edges[k].upperPos));
      EXPECT_EQ(r.status[k], 0);
    }
    EXPECT_EQ(r.lastPosition,
              static_cast<int32_t>(type == 28 ? edges[7].upperPos : edges[7].lowerPos));
    EXPECT_EQ(r.source, 0);
    // The markers are the fourth edge's.
    const sEdgeCrossings& fourth = edges[3];
    EXPECT_NEAR(g_MarkerRequest.time1, (type == 28 ? fourth.lowerPos : fourth.upperPos) * 1e-6,
                1e-12);
    EXPECT_EQ(g_SettingsEcho.slope, type == 28 ? 2 : 3);
    // The tracker: every edge alike, the span four times the value.
    const sWorstCase w = WorstCaseSnapshot();
    EXPECT_NEAR(w.largest, i->lastValue, 1e-9);
    EXPECT_NEAR(w.largestSpan, 4.0 * w.largest, 1e-9);
    EXPECT_EQ(i->params->edgeNumber, 1);  // the request is restored
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(RiseFallJitter, NoEdgeGivesFiveAndNoneOnScreenForty) {
  struct sCase {
    std::vector<int16_t> record;
    int32_t status;
  } cases[] = {
      {Step(false, 50, 4), 5},  // a record that only falls
      {Pulses(3, 20, 20, 4), 40},
  };
  for (const sCase& c : cases) {
    ASSERT_NE(Channel(0, c.record), nullptr);
    Shown(0, 0, 10);  // nothing lies wholly inside
    sMeasInstance* i = Owned(0, 28, Block(1, 2));
    ASSERT_NE(i, nullptr);
    i->markerLink = 1;
    g_MarkerRequest.request = 3;
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status);
    EXPECT_EQ(i->lastValue, 0.0);
    EXPECT_EQ(g_MarkerRequest.request, 0);
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

}  // namespace
