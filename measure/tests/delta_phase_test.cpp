// Delta time and phase: the two parts on live channels in either order, on one source and on a
// waveform memory, phase of a shifted copy, jitter-mode phase with its parked list, and the
// two-source walk in its setup and hold modes on prepared lists.
#include "measure/delta_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/tests/time_meas_fixture.h"

namespace delta_phase_test {

class DeltaPhase : public cTimeMeasTest {
 protected:
  // Channel 1 (id 0): rises cross at 49, 149, 249; channel 2 (id 1) the same `shift` samples
  // later.
  void Channels(int32_t shift) {
    ASSERT_NE(Channel(0, Pulses(4, 49, 49, 1)), nullptr);
    std::vector<int16_t> later(shift, kLow);
    const std::vector<int16_t> p = Pulses(4, 49, 49, 1);
    later.insert(later.end(), p.begin(), p.end());
    ASSERT_NE(Channel(1, later), nullptr);
  }
  void Add(int32_t type, int32_t source1, int32_t source2, const sMeasCallerParams& b1,
           const sMeasCallerParams& b2) {
    const int32_t sources[4] = {source1, source2, kMeasSourceNone, kMeasSourceNone};
    ASSERT_GE(AddMeasurement(sources, 0, type, 1, kMeasOwnedBySlot, 0, 0, -1, 2, 2, 3, nullptr, &b1,
                             &b2, nullptr),
              0);
  }
  sMeasInstance* Part(int32_t source, int32_t type) {
    return FindInstanceOnSignal(source, 0, type);
  }
};

TEST_F(DeltaPhase, TheSecondPartToRunFormsTheValue) {
  Channels(25);
  Add(43, 0, 1, Block(1, 2), Block(1, 2));
  sMeasInstance* first = Part(0, 135);
  sMeasInstance* second = Part(1, 137);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->markerLink = 1;
  Measure(1);  // channel 2 first: its partner has nothing yet
  EXPECT_EQ(second->lastStatus, -3);
  Measure(0);
  EXPECT_EQ(first->lastStatus, 0);
  EXPECT_NEAR(first->lastValue, 25e-6, 1e-12);
  EXPECT_NEAR(g_MarkerRequest.time1, 49e-6, 1e-12);
  EXPECT_NEAR(g_MarkerRequest.time2, 74e-6, 1e-12);
  // Both were used: the next pass starts over.
  EXPECT_EQ(first->params->status, -3);
  EXPECT_EQ(second->params->status, -3);
  Measure(0);
  EXPECT_EQ(first->lastStatus, -3);
  Measure(1);
  EXPECT_EQ(second->lastStatus, 0);
  EXPECT_NEAR(second->lastValue, 25e-6, 1e-12);
}

TEST_F(DeltaPhase, BothPartsOnOneSourceReportThroughTheSecond) {
  Channels(25);
  Add(43, 0, 0, Block(1, 2), Block(2, 3));  // the first rise to the second fall
  sMeasInstance* first = Part(0, 135);
  sMeasInstance* second = Part(0, 137);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (int32_t pass = 0; pass < 2; ++pass) {
    Measure(0);
    EXPECT_EQ(first->lastStatus, -3) << pass;
    EXPECT_EQ(second->lastStatus, 0) << pass;
    EXPECT_NEAR(second->lastValue, 150e-6, 1e-12) << pass;
  }
}

TEST_F(DeltaPhase, AMemoryKeepsItsCrossing) {
  Channels(25);
  constexpr int32_t kMemory = 40;
  ASSERT_NE(Channel(kMemory, Pulses(4, 49, 49, 1)), nullptr);
  Add(43, kMemory, 1, Block(1, 2), Block(1, 2));
  sMeasInstance* first = Part(kMemory, 135);
  sMeasInstance* second = Part(1, 137);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Measure(kMemory);
  EXPECT_EQ(first->lastStatus, -3);
  for (int32_t pass = 0; pass < 3; ++pass) {
    Measure(1);  // only the live channel again
    EXPECT_EQ(second->lastStatus, 0) << pass;
    EXPECT_NEAR(second->lastValue, 25e-6, 1e-12) << pass;
    EXPECT_EQ(first->params->status, 0) << pass;
    EXPECT_EQ(second->params->status, -3) << pass;
  }
}

TEST_F(DeltaPhase, AMissingEdgeOnOneSide) {
  Channels(25);
  Add(43, 0, 1, Block(1, 2), Block(9, 2));  // channel 2 has no ninth rise
  sMeasInstance* first = Part(0, 135);
  sMeasInstance* second = Part(1, 137);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Measure(0);
  EXPECT_EQ(first->lastStatus, -3);
  Measure(1);
  EXPECT_EQ(second->lastStatus, 5);  // the partner holds a crossing: this part's failure
  Measure(0);
  EXPECT_EQ(first->lastStatus, -3);
}

TEST_F(DeltaPhase, AQuarterPeriodLaterIsNinetyDegrees) {
  struct sCase {
    int32_t shift;
    double degrees;
  } cases[] = {{25, 90.0}, {50, 180.0}, {0, 0.0}};
  for (const sCase& c : cases) {
    Channels(c.shift);
    Add(142, 0, 1, Block(1, 2), Block(1, 2));
    sMeasInstance* first = Part(0, 143);
    sMeasInstance* second = Part(1, 144);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Measure(0);
    Measure(1);
    EXPECT_EQ(second->lastStatus, 0) << c.shift;
    EXPECT_NEAR(second->lastValue, c.degrees, 1e-9) << c.shift;
    EXPECT_EQ(g_SettingsEcho.slope, 2);
    RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
  }
}

// Two sines of 100 samples a cycle, channel 2 lagging channel 1 by each angle of a table, on
// rises and on either slope: the phase pairs edges of one direction and is the lag within one
// cycle, from -180 to 180 degrees, wherever each source's first whole edge lies.
TEST_F(DeltaPhase, SinesLaggingByEachAngle) {
  constexpr int32_t kPoints = 600;
  constexpr double kCycle = 100.0;
  constexpr double kStart = 10.0;  // channel 1's first rise
  const auto sine = [&](double lagDegrees) {
    std::vector<int16_t> v(kPoints);
    for (int32_t x = 0; x < kPoints; ++x) {
      const double turns = (x - kStart) / kCycle - lagDegrees / 360.0;
      v[static_cast<size_t>(x)] = static_cast<int16_t>(std::lround(kHigh * std::sin(2 * M_PI * turns)));
    }
    return v;
  };
  for (const int32_t slope : {2, 1}) {
    for (const double degrees : {0.0, 45.0, 90.0, 135.0, 180.0, 200.0, 270.0, 300.0}) {
      ASSERT_NE(Channel(0, sine(0.0)), nullptr);
      ASSERT_NE(Channel(1, sine(degrees)), nullptr);
      Add(142, 0, 1, Block(1, slope), Block(1, slope));
      sMeasInstance* second = Part(1, 144);
      ASSERT_NE(second, nullptr);
      Measure(0);
      Measure(1);
      EXPECT_LE(second->lastStatus, 1) << slope << " " << degrees;
      EXPECT_LE(std::fabs(second->lastValue), 180.0) << slope << " " << degrees;
      EXPECT_NEAR(std::remainder(second->lastValue - degrees, 360.0), 0.0, 1.0)
          << slope << " " << degrees << ": " << second->lastValue;
      RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
    }
  }
}

// A record of two cycles (as a timebase that shows two periods takes): channel 1 has one whole
// rise, its cycle lies between its two falls; each lag reads within a degree on rises, falls and
// either slope, a lag of most of a cycle too (channel 2's edge of the reference's number then
// lies past the record's end).
TEST_F(DeltaPhase, TwoCyclesGiveThePhaseOnEverySlope) {
  constexpr int32_t kPoints = 200;
  constexpr double kCycle = 100.0;
  constexpr double kStart = 90.0;  // channel 1's rise; the next one is cut by the record's end
  const auto sine = [&](double lagDegrees) {
    std::vector<int16_t> v(kPoints);
    for (int32_t x = 0; x < kPoints; ++x) {
      const double turns = (x - kStart) / kCycle - lagDegrees / 360.0;
      v[static_cast<size_t>(x)] = static_cast<int16_t>(std::lround(kHigh * std::sin(2 * M_PI * turns)));
    }
    return v;
  };
  for (const int32_t slope : {2, 3, 1}) {
    for (const double degrees : {0.0, 45.0, 90.0, 160.0, 270.0}) {
      ASSERT_NE(Channel(0, sine(0.0)), nullptr);
      ASSERT_NE(Channel(1, sine(degrees)), nullptr);
      Add(142, 0, 1, Block(1, slope), Block(1, slope));
      sMeasInstance* second = Part(1, 144);
      ASSERT_NE(second, nullptr);
      Measure(0);
      Measure(1);
      EXPECT_LE(second->lastStatus, 1) << slope << " " << degrees;
      EXPECT_NEAR(std::remainder(second->lastValue - degrees, 360.0), 0.0, 1.0)
          << slope << " " << degrees << ": " << second->lastValue;
      RemoveMeasurementOwner(kMeasOwnedBySlot, 0, nullptr, 0);
    }
  }
}

TEST_F(DeltaPhase, JitterModePhaseParksOneListAndPairsTheNext) {
  g_MeasAnalysisFlags.measureAllEdges = 1;
  Channels(25);
  Add(142, 0, 1, Block(1, 2), Block(1, 2));
  sMeasInstance* first = Part(0, 143);
  sMeasInstance* second = Part(1, 144);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->allEdgesMode, 1);
  first->functionUsers = 1;
  first->markerTracking = 1;
  Measure(0);
  EXPECT_EQ(first->lastStatus, -3);
  Measure(1);
  EXPECT_EQ(second->lastStatus, 0);
  EXPECT_NEAR(second->lastValue, 90.0, 1e-9);
  // Four pairs, the first without a value.
  EXPECT_EQ(g_EdgeValueCount, 3);
  EXPECT_EQ(second->statistics.count, 3u);
  EXPECT_EQ(PerEdgeResults().source, 0);
  EXPECT_EQ(PerEdgeResults().position[0], 149);
  EXPECT_NEAR(WorstCaseSnapshot().largestSpan, 2 * 100e-6, 1e-9);  // single precision
  // The other order: channel 2 parks its list in the first part's.
  Measure(1);
  EXPECT_EQ(second->lastStatus, -3);
  Measure(0);
  EXPECT_EQ(first->lastStatus, 0);
  EXPECT_NEAR(first->lastValue, 90.0, 1e-9);
}

class PairWalk : public DeltaPhase {
 protected:
  void SetUp() override {
    DeltaPhase::SetUp();
    ASSERT_NE(Channel(0, std::vector<int16_t>(64, 0)), nullptr);
    ASSERT_NE(Channel(1, std::vector<int16_t>(64, 0)), nullptr);
    first_.type = 143;
    first_.source = 0;
    first_.params = &firstParams_;
    second_.type = 144;
    second_.source = 1;
    second_.params = &secondParams_;
    firstParams_.partner = &second_;
    secondParams_.partner = &first_;
    SetupAlgorithmState(&first_);
    g_MeasPassState.thresholdStatus = 0;
    g_MeasPassState.firstEdgeSlope = 2;
    g_MeasPassState.middleLevel = 12.5;
  }
  void TearDown() override {
    ReleaseAlgorithmState(&first_);
    DeltaPhase::TearDown();
  }
  static void Fill(sEdgeList* list, int32_t source, const std::vector<double>& rising) {
    list->source = source;
    list->risingCount = static_cast<int32_t>(rising.size());
    list->fallingCount = 0;
    for (size_t k = 0; k < rising.size(); ++k)
      list->rising[k] = {rising[k] - 0.5, rising[k], rising[k] + 0.5, 7};
  }
  sMeasInstance first_, second_;
  sMeasParams firstParams_, secondParams_;
};

TEST_F(PairWalk, SetupAndHoldPairs) {
  struct sCase {
    int32_t mode;
    int32_t secondSlope;
    int32_t status;
    double value;  // of the first pair
    uint32_t pairs;
  } cases[] = {
      {kPairSetup, 2, 0, 0.0, 2},  // data at 10 meets the clock edge at 10
      {kPairHold, 2, 0, 5e-6, 1},  // data at 30 after the clock edge at 25
      {kPairSetup, 3, 5, 0.0, 0},  // no falling clock edge
      {kPairPhase, 1, 5, 0.0, 0},  // phase with "either" pairs nothing
  };
  for (const sCase& c : cases) {
    Fill(ActiveEdgeList(), 0, {10.0, 30.0});                                 // list A: the data
    Fill(AlgorithmStateOf(&first_)->edgeList.get(), 1, {10.0, 25.0, 40.0});  // B: the clock
    sEdgeList* live = ActiveEdgeList();
    EdgeTable(2)[0][0].number = 77;
    EdgeTable(3)[0][0].number = 78;
    second_.statistics = sMeasStatisticsBlock{};
    int32_t status = -9;
    double value = -1.0;
    PairEdgesAcrossSources(&first_, &status, &value, 1, c.mode, 2, c.secondSlope, nullptr);
    EXPECT_EQ(status, c.status) << c.mode << " " << c.secondSlope;
    if (c.status == 0) {
      EXPECT_NEAR(value, c.value, 1e-15) << c.mode;
    }
    EXPECT_EQ(second_.statistics.count, c.pairs) << c.mode << " " << c.secondSlope;
    // The tables, the live list and the middle level are as they were.
    EXPECT_EQ(EdgeTable(2)[0][0].number, 77u);
    EXPECT_EQ(EdgeTable(3)[0][0].number, 78u);
    EXPECT_EQ(ActiveEdgeList(), live);
    EXPECT_EQ(g_MeasPassState.middleLevel, 12.5);
  }
}

TEST_F(PairWalk, BadInputGivesNoValue) {
  int32_t status = -9;
  double value = 0.0;
  ReleaseAlgorithmState(&first_);  // no parked list
  PairEdgesAcrossSources(&first_, &status, &value, 1, kPairPhase, 2, 2, nullptr);
  EXPECT_EQ(status, 4);
  first_.allEdgesMode = 1;
  ComputePhaseFirst(&first_, &status, &value, 1);
  EXPECT_EQ(status, 4);
  sMeasInstance bare;
  bare.type = 135;
  for (auto fn : {DeltaTimeFirst, DeltaTimeSecond, PhaseFirst, PhaseSecond}) {
    status = -9;
    fn(&bare, &status, &value, 1);
    EXPECT_EQ(status, 4);
  }
  PairEdgesAcrossSources(&first_, &status, &value, 1, 7, 2, 2, nullptr);  // no such mode
  EXPECT_EQ(status, 4);
}

}  // namespace
