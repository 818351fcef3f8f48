// Period, frequency, T Edge and V time: one cycle through the analyzer's pass, the cycle left in
// the pass state, jitter mode, the digital period on injected edges, V time's bounds and clips,
// and the one-shot evaluations the autoscale makes; the message of a missing parameter record.
#include "measure/period_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/pool_list.h"
#include "core/user_messages.h"
#include "measure/delta_phase.h"
#include "measure/meas_iterators.h"
#include "measure/period_plus.h"
#include "measure/statistic_kernels.h"
#include "measure/tests/time_meas_fixture.h"
#include "signals/window_sig.h"

namespace period_edges_test {

// Each looped test registers one measurement, runs the pass with Measure(0), reads the instance
// and the pass state, then calls Drop. The tests with injected edges call the compute routines
// directly instead, so they fill in by hand the edge tables and pass state those routines read.
class Period : public cTimeMeasTest {
 protected:
  // A 10 MHz square sampled at 1 GSa/s: 49 low, 1 up, 49 high, 1 down (100 samples a period);
  // the ramp samples lie on the middle level: rises cross at 49 + 100 k, falls at 99 + 100 k.
  cScopeSignal* TenMegahertz(bool startHigh = false) {
    return Channel(0, Pulses(6, 49, 49, 1, startHigh), 1e-9);
  }
  // Ends a case by removing the measurements registered under this owner, so the next case's pass
  // starts without them. An ASSERT that fails earlier in the case returns before this call.
  void Drop() { RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0); }
};

// Frequency is the reciprocal of the same cycle: 100 samples of 1 ns give 100 ns, hence 10 MHz.
// Both types must leave the same period in the pass state.
TEST_F(Period, PeriodAndFrequencyOfASquare) {
  ASSERT_NE(TenMegahertz(), nullptr);
  struct sCase {
    int32_t type;
    double value;
  } cases[] = {{116, 100e-9}, {127, 10e6}};
  for (const sCase& c : cases) {
    sMeasInstance* i = Owned(0, c.type, Block(1, 2));
    ASSERT_NE(i, nullptr);
    i->markerLink = 1;
    // Emptied for each case, so the marker checks below cannot pass on what the previous type
    // requested.
    g_MarkerRequest = sMarkerRequest();
    Measure(0);
    EXPECT_EQ(i->lastStatus, 0) << c.type;
    EXPECT_NEAR(i->lastValue, c.value, c.value * 1e-9) << c.type;
    // The markers stand on two successive rising middle crossings.
    EXPECT_EQ(g_MarkerRequest.request, kMarkerTimesValid | kMarkerLevelsValid);
    EXPECT_NEAR(g_MarkerRequest.time1, 49e-9, 1e-15);
    EXPECT_NEAR(g_MarkerRequest.time2, 149e-9, 1e-15);
    EXPECT_NEAR(g_MarkerRequest.level1, 0.0, 1e-6);
    // The cycle stays for the measurements that follow.
    const sMeasPassState& p = g_MeasPassState;
    // Start and end are kept in samples, while periodValue is in seconds. After a frequency run
    // too it holds the 100 ns period, not the 10 MHz result.
    EXPECT_NEAR(p.periodStart, 49.0, 1e-9);
    EXPECT_NEAR(p.periodEnd, 149.0, 1e-9);
    EXPECT_NEAR(p.periodValue, 100e-9, 1e-16);
    EXPECT_EQ(p.periodStatus, 0);
    EXPECT_NEAR(p.periodLevel[1], 0.0f, 1e-6);
    EXPECT_EQ(g_SettingsEcho.slope, 2);
    Drop();
  }
}

// Slope 1 counts edges of both directions, 2 only rising and 3 only falling ones. A record that
// starts high falls at 49 and rises at 99, so edge 2 of either slope is the rise at 99. One that
// starts low falls at 99 and 199, so its second falling edge is at 199.
TEST_F(Period, EdgeNumbersAndSlopesChooseTheCycle) {
  struct sCase {
    bool startHigh;
    int32_t edge, slope;
    double start;  // the first crossing, samples
    int32_t echo;
  } cases[] = {
      {true, 3, 1, 149.0, 3},  // either, first edge falling: edge 3 (falling) to edge 5
      {true, 2, 1, 99.0, 2},   // edge 2 is the first rising one
      {false, 2, 3, 199.0, 3},
      {false, 1, 2, 49.0, 2},
  };
  for (const sCase& c : cases) {
    ASSERT_NE(TenMegahertz(c.startHigh), nullptr);
    sMeasInstance* i = Owned(0, 116, Block(c.edge, c.slope));
    ASSERT_NE(i, nullptr);
    Measure(0);
    EXPECT_EQ(i->lastStatus, 0) << c.edge << " " << c.slope;
    // Every cycle of this square lasts 100 ns, so the value cannot show which one was taken; only
    // the start position and the echoed slope below do.
    EXPECT_NEAR(i->lastValue, 100e-9, 1e-16) << c.edge << " " << c.slope;
    EXPECT_NEAR(g_MeasPassState.periodStart, c.start, 1e-9) << c.edge << " " << c.slope;
    EXPECT_EQ(g_SettingsEcho.slope, c.echo) << c.edge << " " << c.slope;
    Drop();
  }
}

TEST_F(Period, ShortCyclesAndBadRequests) {
  struct sCase {
    std::vector<int16_t> record;
    int32_t edge;
    int32_t status;
  } cases[] = {
      {Pulses(6, 3, 3, 1), 1, 2},  // 8 samples a period
      {Pulses(6, 49, 49, 1), 0, 5},
      {Pulses(6, 49, 49, 1), -1, 5},
      {Pulses(6, 49, 49, 1), 6, 5},  // no seventh rising edge
  };
  for (const sCase& c : cases) {
    ASSERT_NE(Channel(0, c.record, 1e-9), nullptr);
    for (int32_t type : {116, 127}) {
      sMeasInstance* i = Owned(0, type, Block(1, 2));
      ASSERT_NE(i, nullptr);
      // Written after the block was built with edge 1, so that 0 and -1 reach the pass unchanged,
      // whatever Block or Owned make of their arguments.
      i->params->edgeNumber = c.edge;
      Measure(0);
      EXPECT_EQ(i->lastStatus, c.status) << type << " " << c.edge;
      // Status 2 marks a short cycle but still comes with a value, unlike status 5.
      if (c.status == 2) {
        EXPECT_NEAR(i->lastValue, type == 116 ? 8e-9 : 1.25e8, 1e-6);
      }
      Drop();
    }
  }
}

TEST_F(Period, InjectedCyclesGiveTheTableStatuses) {
  // A flat record has no edges of its own. It supplies only the signal and the 1 ns sample spacing
  // that turns injected positions into seconds.
  cScopeSignal* s = Channel(0, std::vector<int16_t>(64, 0), 1e-9);
  ASSERT_NE(s, nullptr);
  struct sCase {
    int32_t kind;  // 0 analog, 2 digital
    double first, second;
    int32_t status;
  } cases[] = {
      {0, 10.0, 10.0, 4},  // coincident crossings
      {0, 10.0, 18.0, 2}, {0, 10.0, 30.0, 0},
      {2, 10.0, 18.0, 2},  // digital: edges of both slopes, 1 to 3
      {2, 10.0, 30.0, 0},
  };
  for (const sCase& c : cases) {
    for (int32_t w = 0; w < 2; ++w) s->SetKind(c.kind, w);
    // No pass runs here, so the state the routines depend on is set by hand. The 77 is a marker:
    // if a routine failed to store its status, the check on periodStatus would find it.
    g_MeasPassState.thresholdStatus = 0;
    g_MeasPassState.firstEdgeSlope = 2;
    g_MeasPassState.periodStatus = 77;
    ClearEdgeTables();
    // Writes one entry and ends the table after it with number 0. Entries of a slope must
    // therefore go in by ascending index: a later put replaces the previous end mark, while going
    // back to a lower index would cut the table short.
    auto put = [](int32_t slope, int32_t at, uint32_t number, double pos) {
      sEdgeEntry& e = EdgeTable(slope)[0][at];
      e = sEdgeEntry{};
      e.number = number;
      e.slope = slope;
      e.crossings = {pos - 0.5, pos, pos + 0.5, 7};
      EdgeTable(slope)[0][at + 1].number = 0;
    };
    // The falling edge lies midway between the two rising ones. With 10 and 18 the edges stand at
    // 10, 14 and 18, so the digital cycle from edge 1 to edge 3 spans the same 8 samples as the
    // analog one between rising edges 1 and 2. Eight samples give status 2, twenty give 0.
    put(2, 0, 1, c.first);
    put(2, 1, 2, c.second);
    put(3, 0, 1, (c.first + c.second) / 2);
    sMeasInstance inst;
    sMeasParams params;
    inst.type = c.kind == 0 ? 116 : 125;
    inst.source = 0;
    inst.params = &params;
    params.edgeNumber = 1;
    params.edgeDirection = 2;
    int32_t status = -9;
    double value = 0.0;
    (c.kind == 0 ? ComputePeriod : DigitalPeriodOfCycle)(&inst, &status, &value, 1);
    EXPECT_EQ(status, c.status) << c.kind << " " << c.second;
    EXPECT_EQ(g_MeasPassState.periodStatus, c.status);
    // Statuses below 4 carry a value; for coincident crossings (status 4) none is compared.
    if (c.status < 4) {
      EXPECT_NEAR(value, (c.second - c.first) * 1e-9, 1e-18);
    }
  }
  for (int32_t w = 0; w < 2; ++w) s->SetKind(0, w);
  // Without a parameter record: 4, also for the pass state.
  sMeasInstance bare;
  bare.type = 116;
  int32_t status = 0;
  double value = 0.0;
  PeriodOfCycle(&bare, &status, &value, 1);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(g_MeasPassState.periodStatus, 4);
}

// The frequency routine finds no edges itself: it inverts periodValue and passes periodStatus on,
// so the period has to be computed before it. 2 us gives 500 kHz, also with status 3; status 20
// passes through without a value, and a period of zero gives 4 instead of a division.
TEST_F(Period, FrequencyReadsThePeriodItWasGiven) {
  struct sCase {
    double period;
    int32_t periodStatus;
    int32_t status;
    double value;
  } cases[] = {{0.0, 0, 4, 0.0}, {2e-6, 0, 0, 5e5}, {2e-6, 3, 3, 5e5}, {2e-6, 20, 20, 0.0}};
  ASSERT_NE(Channel(0, std::vector<int16_t>(16, 0)), nullptr);
  for (const sCase& c : cases) {
    g_MeasPassState.periodValue = c.period;
    g_MeasPassState.periodStatus = c.periodStatus;
    sMeasInstance inst;
    inst.type = 127;
    inst.source = 0;
    int32_t status = -9;
    double value = 0.0;
    FrequencyOfCycle(&inst, &status, &value, 1);
    EXPECT_EQ(status, c.status) << c.period << " " << c.periodStatus;
    if (c.status < 4) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

// Six rising edges at 49 to 549 make five cycles. The statistics cover all of them, but the result
// shown comes from the displayed part: from sample 400 on, the first whole cycle is 449 to 549.
// From 560 on no rising edge is left, so the status is 40 although five cycles were still counted.
TEST_F(Period, JitterModeWalksEveryCycle) {
  g_MeasAnalysisFlags.measureAllEdges = 1;
  struct sCase {
    int32_t type;
    std::vector<int16_t> record;
    int32_t shownFrom;
    int32_t status;
    uint32_t count;
  } cases[] = {
      {116, Pulses(6, 49, 49, 1), 0, 0, 5},
      {127, Pulses(6, 49, 49, 1), 0, 0, 5},
      {116, Pulses(6, 49, 49, 1), 400, 0, 5},  // the result is the fifth cycle's
      {116, Pulses(6, 49, 49, 1), 560, 40, 5},
      {116, Step(true, 50, 2), 0, 5, 0},  // one rising edge
  };
  for (const sCase& c : cases) {
    ASSERT_NE(Channel(0, c.record, 1e-9), nullptr);
    Shown(0, c.shownFrom, static_cast<int32_t>(c.record.size()) - 1);
    sMeasInstance* i = Owned(0, c.type, Block(1, 1));
    ASSERT_NE(i, nullptr);
    i->functionUsers = 1;
    i->markerTracking = 1;
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status) << c.type << " " << c.shownFrom;
    EXPECT_EQ(i->statistics.count, c.count) << c.type << " " << c.shownFrom;
    EXPECT_EQ(g_EdgeValueCount, static_cast<int32_t>(c.count));
    if (c.status == 0) {
      const double v = c.type == 116 ? 100e-9 : 10e6;
      EXPECT_NEAR(i->lastValue, v, v * 1e-9);
      const sWorstCase w = WorstCaseSnapshot();
      // The span is a time for both types: two periods of 100 ns, or 2 / 10 MHz, are 200 ns.
      EXPECT_NEAR(w.largestSpan, c.type == 116 ? 2 * w.largest : 2 / w.largest, 1e-12);
      EXPECT_EQ(PerEdgeResults().position[0], 49);
      EXPECT_EQ(PerEdgeResults().lastPosition, 549);
    }
    EXPECT_EQ(i->params->edgeDirection, 1);  // restored
    Drop();
  }
}

// Level 3 is the middle crossing, 4 the upper and 2 the lower, here at 0.8 V and -0.8 V. An edge
// passes from -1 V over 0 V to 1 V in two samples, so 0.8 V lies 0.8 samples from the middle: the
// fall centred on 99 meets it at 98.2, and the rise centred on 49 meets -0.8 V at 48.2.
TEST_F(Period, TimeOfEdgeGivesTimeAndLevel) {
  ASSERT_NE(TenMegahertz(), nullptr);
  struct sCase {
    int32_t edge, slope, level;
    double time, volts;
  } cases[] = {
      {1, 2, 3, 49e-9, 0.0},
      {1, 3, 3, 99e-9, 0.0},
      {2, 1, 4, 98.2e-9, 0.8},  // the first fall at the upper level
      {1, 2, 2, 48.2e-9, -0.8},
  };
  for (const sCase& c : cases) {
    sMeasInstance* i = Owned(0, 42, Block(c.edge, c.slope, c.level));
    ASSERT_NE(i, nullptr);
    i->markerLink = 1;
    Measure(0);
    EXPECT_EQ(i->lastStatus, 0) << c.edge << " " << c.slope << " " << c.level;
    EXPECT_NEAR(i->lastValue, c.time, 1e-14) << c.edge << " " << c.slope << " " << c.level;
    EXPECT_NEAR(g_MarkerRequest.level1, c.volts, 1e-4);
    EXPECT_NEAR(g_MarkerRequest.time1, i->lastValue, 1e-18);
    Drop();
  }
}

TEST_F(Period, TimeOfADigitalEdgeKeepsItsRawLevel) {
  cScopeSignal* s = Channel(0, std::vector<int16_t>(64, 0));
  ASSERT_NE(s, nullptr);
  for (int32_t w = 0; w < 2; ++w) s->SetKind(2, w);
  g_MeasPassState.thresholdStatus = 0;
  g_MeasPassState.firstEdgeSlope = 2;
  ClearEdgeTables();
  // The edge is injected with its three crossings on one position, so the expected time is 12
  // samples of 1 us whichever level is read.
  sEdgeEntry& e = EdgeTable(2)[0][0];
  e = sEdgeEntry{};
  e.number = 1;
  e.slope = 2;
  e.crossings = {12.0, 12.0, 12.0, 7};
  EdgeTable(2)[0][1].number = 0;
  sMeasInstance inst;
  sMeasParams params;
  inst.type = 42;
  inst.source = 0;
  inst.markerLink = 1;
  inst.params = &params;
  params.edgeNumber = 1;
  params.edgeDirection = 2;
  int32_t status = -9;
  double value = 0.0;
  TimeOfEdge(&inst, &status, &value, 1);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(value, 12e-6, 1e-15);
  EXPECT_FLOAT_EQ(g_MarkerRequest.level1, 0.5f);  // between the bit levels, not in volts
  for (int32_t w = 0; w < 2; ++w) s->SetKind(0, w);
}

TEST_F(Period, LevelAtATime) {
  std::vector<int16_t> v = {100, 200, 300, 0x7E00, 500, 0x7C00, 700, 800};
  cScopeSignal* s = Channel(0, v);
  ASSERT_NE(s, nullptr);
  cWindowSig& ws = Window(s);
  // The window reaches beyond the record, whose samples lie at 0 to 7 us. This separates two
  // cases: -2 and 9 us are inside the window but off the record and take the nearest sample with
  // status 1, while 13 us is outside the window and gets status 8.
  ws.X().attribute.leftEdge = -5e-6;
  ws.X().attribute.rightEdge = 12e-6;
  const sMeasCodes codes = MeasCodesOf(s);
  // NaN compares false with everything, so a range check written as "below left or above right"
  // would let it through; it must end as status 8 like any time outside.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct sCase {
    double time;
    int32_t status;
    double volts;
  } cases[] = {
      {1e-6, 0, 0.2},                        // on a sample
      {1.5e-6, 0, 0.25},                     // between two
      {7e-6, 0, 0.8},                        // on the last sample
      {3e-6, 1, codes.highestValid * 1e-3},  // clipped high
      {5e-6, 1, codes.lowestValid * 1e-3},   // clipped low
      {9e-6, 1, 0.8},                        // after the record: the last sample's level
      {-2e-6, 1, 0.1},                       // before it: the first sample's
      {13e-6, 8, 0.0},                       // outside the window's times
      {nan, 8, 0.0},
  };
  for (const sCase& c : cases) {
    sMeasInstance* i = Owned(0, 40, Block(1, 2, 3, kMeasNoTime, c.time));
    ASSERT_NE(i, nullptr);
    Measure(0);
    EXPECT_EQ(i->lastStatus, c.status) << c.time;
    EXPECT_NEAR(i->lastValue, c.volts, 1e-9) << c.time;
    Drop();
  }
  // The same 1 us gave status 0 above; now the window's state alone must turn it into 24.
  ws.X().status = kWindowNothingInside;
  sMeasInstance* i = Owned(0, 40, Block(1, 2, 3, kMeasNoTime, 1e-6));
  ASSERT_NE(i, nullptr);
  Measure(0);
  EXPECT_EQ(i->lastStatus, 24);
}

TEST_F(Period, TheAutoscaleEvaluationsGetAnswers) {
  ASSERT_NE(TenMegahertz(), nullptr);
  cMeasureEngine engine;
  sMeasurementResult r;
  // With null settings the evaluation must still choose a cycle by itself, and no measurement is
  // registered beforehand.
  engine.EvaluateMeasurement(kMeasDefPeriod, 0, nullptr, &r, nullptr);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.value, 100e-9, 1e-16);
  engine.EvaluateMeasurement(kMeasDefPeriodWide, 0, nullptr, &r, nullptr);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.value, 100e-9, 1e-16);
  sMeasureEvalSettings first, second;
  // In this setting 2 and 3 select the slope, not the edge number: the results are the first rise
  // at 49 ns and the first fall at 99 ns. Counted as edges of either slope, they would be 99 and
  // 149 ns.
  first.edge = 2;
  second.edge = 3;
  sMeasurementResult a, b;
  engine.EvaluateMeasurement(kMeasDefTEdge, 0, &first, &a, nullptr);
  engine.EvaluateMeasurement(kMeasDefTEdge, 0, &second, &b, nullptr);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_NEAR(a.value, 49e-9, 1e-15);
  EXPECT_NEAR(b.value, 99e-9, 1e-15);
  // Nothing stays registered with the edge search.
  EXPECT_EQ(EdgeRequests(0, 0) == nullptr ? 0u : EdgeRequests(0, 0)->Count(), 0u);
}

}  // namespace

namespace period_edges_test {

// The messages shown, as the remote interface hears of them.
class cHeardMessages final : public cUserMessageNeighbours {
 public:
  // Keeps a plain pointer to the caller's list, which must outlive the time this object is
  // installed.
  explicit cHeardMessages(std::vector<int32_t>* heard) : heard_(heard) {}
  void ReportShownMessage(int32_t n) override { heard_->push_back(n); }

 private:
  std::vector<int32_t>* heard_;
};

TEST(TimeMeasurementRecords, AMissingParameterRecordGivesFourAndMessageThirteen) {
  InitUserMessages();
  std::vector<int32_t> heard;
  InstallUserMessageNeighbours(std::make_unique<cHeardMessages>(&heard));
  using tCompute = int32_t (*)(sMeasInstance*, int32_t*, double*, uint32_t);
  const tCompute routines[] = {
      TimeOfEdge, LevelAtTime, MeasTimeAtVoltage, DeltaTimeFirst, DeltaTimeSecondDigital,
      PhaseFirst, PhaseSecond};
  // The list is emptied for each routine, so the comparison demands exactly one message, number
  // 13, from every one of them, not merely one in total.
  for (tCompute fn : routines) {
    heard.clear();
    sMeasInstance bare;
    int32_t status = -9;
    double value = 0.0;
    fn(&bare, &status, &value, 1);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(heard, std::vector<int32_t>{13});
  }
  // Uninstalls the listener before the list it points to goes out of scope. The loop uses only
  // EXPECT, which does not return; an ASSERT there could skip this line and leave a dangling
  // pointer installed.
  InstallUserMessageNeighbours(nullptr);
}

}  // namespace
