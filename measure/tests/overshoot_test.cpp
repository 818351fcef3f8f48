// Overshoot and preshoot on scripted channel records with the edges placed in the edge tables and
// the top and base of the pass set, as "FindEdges" and "V p-p" would leave them.
#include "measure/overshoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/edge_lists.h"
#include "measure/meas_instances.h"
#include "measure/settings_echo.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"

namespace overshoot_test {

constexpr int16_t kHole = 0x7A00;
constexpr int16_t kHighClip = 0x7E00;

struct sResult {
  int32_t status = 99;
  double value = -99;
};

class Overshoots : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    ClearEdgeTables();
    g_MeasPassState = sMeasPassState{};
    sMeasPassState& p = g_MeasPassState;
    p.topVolts = 1.0f;  // codes of 1 mV: top 1000, base 0
    p.baseVolts = 0.0f;
    p.topStatus = p.baseStatus = 0;
    p.thresholdStatus = 0;
    p.firstEdgeSlope = kSlopeRising;
    g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = 0;
    instance_.params = &params_;
    params_.edgeNumber = 1;
    params_.edgeDirection = 1;
  }
  void TearDown() override {
    ClearEdgeTables();
    g_MeasPassState = sMeasPassState{};
    cMeasRecordTest::TearDown();
  }
  // Puts edge `number` of `slope` with its lower, middle and upper crossing positions in group 0.
  static void PlaceEdge(int32_t slope, uint32_t number, double lower, double middle, double upper) {
    auto table = EdgeTable(slope);
    int32_t i = 0;
    while (table[0][i].number != 0) ++i;
    sEdgeEntry& e = table[0][i];
    e.number = number;
    e.slope = slope;
    e.status = 0;
    e.crossings.lowerPos = lower;
    e.crossings.middlePos = middle;
    e.crossings.upperPos = upper;
    table[0][i + 1].number = 0;
  }
  sResult Run(tMeasComputeFn fn, uint32_t edgeNumber = 1) {
    params_.edgeNumber = static_cast<int32_t>(edgeNumber);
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

// A step from 0 to 1000 codes at sample 50 (crossings at 49.5, 50, 50.5), 200 samples.
std::vector<int16_t> Step() {
  std::vector<int16_t> v(200, 0);
  for (int32_t i = 50; i < 200; ++i) v[i] = 1000;
  return v;
}

TEST_F(Overshoots, OfARisingStep) {
  struct sCase {
    const char* name;
    std::vector<int16_t> codes;
    int32_t status;
    double value, tolerance;
  } cases[] = {
      {"a clean step", Step(), 0, 0.0, 1e-9},
      {"a peak 10 % above the top",
       [] {
         auto v = Step();
         v[60] = 1100;
         return v;
       }(),
       0, 10.0, 1e-6},
      {"a high clip takes the record's maximum",
       [] {
         auto v = Step();
         v[60] = kHighClip;
         return v;
       }(),
       1, 20.0, 1e-6},
      {"a second-order step of damping 0.5",
       [] {
         std::vector<int16_t> v(2000, 0);
         const double zeta = 0.5, w = 0.02, wd = w * std::sqrt(1 - zeta * zeta);
         for (int32_t i = 50; i < 2000; ++i) {
           const double t = i - 50;
           v[i] = static_cast<int16_t>(
               std::lround(1000.0 * (1 - std::exp(-zeta * w * t) *
                                             (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) *
                                                                     std::sin(wd * t)))));
         }
         return v;
       }(),
       0, 16.3, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record(0, c.codes);
    g_MeasScratch.rawMaxCode = 1200;  // the record's largest code for a clipped search
    ClearEdgeTables();
    PlaceEdge(kSlopeRising, 1, 49.5, 50, 50.5);  // no falling edge: the search runs to the end
    const sResult r = Run(Overshoot);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NEAR(r.value, c.value, c.tolerance);
  }
}

TEST_F(Overshoots, TheSearchEndsHalfwayToTheNextEdge) {
  // A pulse: rising at 50, falling at 150, a spike at 120 beyond the halfway point.
  auto v = Step();
  for (int32_t i = 150; i < 200; ++i) v[i] = 0;
  v[120] = 1500;
  v[70] = 1050;
  Record(0, v);
  PlaceEdge(kSlopeRising, 1, 49.5, 50, 50.5);
  PlaceEdge(kSlopeFalling, 1, 150.5, 150, 149.5);
  EXPECT_NEAR(Run(Overshoot).value, 5.0, 1e-6);
  // Edge 2 counts both slopes: the falling edge, with the undershoot below the base after it.
  v[170] = -200;
  Record(0, v);
  const sResult fall = Run(Overshoot, 2);
  EXPECT_EQ(fall.status, 0);
  EXPECT_EQ(g_SettingsEcho.slope, kSlopeFalling);
  EXPECT_NEAR(fall.value, 20.0, 1e-6);
}

TEST_F(Overshoots, StatusesWithoutAValue) {
  struct sCase {
    const char* name;
    int32_t firstSlope;
    uint32_t edge;
    bool holes;
    int32_t status;
  } cases[] = {
      {"a hole over a rising search", kSlopeRising, 1, true, 6},
      {"a hole over a falling search", kSlopeFalling, 1, true, 7},
      {"an edge beyond the last", kSlopeRising, 5, false, 5},
      {"no first edge", kSlopeNone, 1, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Step();
    if (c.holes)
      for (int32_t i = 51; i < 55; ++i) v[i] = kHole;
    Record(0, v);
    ClearEdgeTables();
    g_MeasPassState.firstEdgeSlope = c.firstSlope;
    // The search of either slope covers the holes only: 51 .. 54.
    PlaceEdge(kSlopeRising, 1, 51, 52, 51);
    PlaceEdge(kSlopeFalling, 1, 51, 52, 51);
    PlaceEdge(kSlopeRising, 2, 54, 54, 54);
    PlaceEdge(kSlopeFalling, 2, 54, 54, 54);
    EXPECT_EQ(Run(Overshoot, c.edge).status, c.status);
  }
}

TEST_F(Overshoots, LevelChecksComeFirst) {
  Record(0, Step());
  PlaceEdge(kSlopeRising, 1, 49.5, 50, 50.5);
  g_MeasPassState.topStatus = 20;
  EXPECT_EQ(Run(Overshoot).status, 20);
  EXPECT_EQ(Run(Preshoot).status, 20);
  g_MeasPassState.topStatus = 0;
  g_MeasPassState.topVolts = g_MeasPassState.baseVolts;
  EXPECT_EQ(Run(Overshoot).status, 10);
}

TEST_F(Overshoots, PreshootBeforeTheFirstRisingEdge) {
  // A dip 10 % below the base before the first edge: the search starts at the first sample.
  auto v = Step();
  v[5] = -100;
  Record(0, v);
  PlaceEdge(kSlopeRising, 1, 49.5, 50, 50.5);
  const sResult r = Run(Preshoot);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.value, 10.0, 1e-6);
  // A clean edge has no preshoot.
  Record(0, Step());
  EXPECT_NEAR(Run(Preshoot).value, 0.0, 1e-9);
}

}  // namespace
