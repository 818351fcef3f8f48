/*
 * Drives the marker position controls through the settings database and checks their limits,
 * units, stored values and differences. The fixture begins each test with no source neighbours,
 * reset limits and a started database. A test that needs a source calls Install and keeps the
 * returned pointer, so it can change the source's fields between two requests and see how the next
 * one reacts. Set, Step and Query turn plain numbers into control requests, while some checks also
 * read or write the marker tracks, units and g_MarkerState directly.
 */
#include "settings/marker_positions.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "core/number_format.h"
#include "measure/marker_state.h"
#include "measure/marker_tracks.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace marker_positions_test {

using namespace settings_test;

// Set, Step and Query use the result without a null check, so the id must exist in the marker
// group.
sControl* M(int32_t id) { return FindControl(kGroupMarkers, id); }

// Sources the test chooses: marker A and B on "channels" of a data and signal kind, with a
// vertical centre and division and a time window.
class cTestSources : public cMarkerPositionNeighbours {
 public:
  int32_t Source(int32_t which) override { return which <= 1 ? sources[which] : -1; }
  int32_t MarkerMode() override { return mode; }
  int32_t SignalKind(int32_t) override { return signalKind; }
  int32_t DataKind(int32_t) override { return dataKind; }
  sUnits HorizontalUnits(int32_t) override { return {kUnitSecond, kUnitConstant, 1, 0}; }
  sUnits VerticalUnits(int32_t) override { return {kUnitVolt, kUnitConstant, 1, 0}; }
  bool VerticalCentreAndDivision(int32_t, double* c, double* d) override {
    *c = centre;
    *d = division;
    return true;
  }
  void TimeWindow(int32_t, double* s, double* span) override {
    *s = start;
    *span = width;
  }
  int32_t sources[2] = {0, 1};
  int32_t mode = 1;
  int32_t signalKind = 0, dataKind = 0;
  double centre = 0.1, division = 0.5;
  // The window runs from -5e-4 to 5e-4, so 50 percent of it lies at time 0.
  double start = -5e-4, width = 1e-3;
};

class MarkerPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMarkerPositionNeighbours(nullptr);
    ResetMarkerPositionLimits();
    StartDatabase();
  }
  // Neighbours, limits and tracks live outside the fixture object, so they are cleared here to
  // keep them from reaching the next test.
  void TearDown() override {
    InstallMarkerPositionNeighbours(nullptr);
    ResetMarkerPositionLimits();
    ClearMarkerTracks();
  }
  // Ownership moves to the installed neighbours; the returned pointer is only for changing fields
  // and must not be deleted.
  cTestSources* Install() {
    auto s = std::make_unique<cTestSources>();
    cTestSources* raw = s.get();
    InstallMarkerPositionNeighbours(std::move(s));
    return raw;
  }
  static uint16_t Set(int32_t id, double v, uint16_t flags = 0) {
    sControlRequest r{};
    // The request must carry the number in the member that matches the control's subtype, float or
    // double.
    if (IsContinuousFloat(M(id))) r.value.f = static_cast<float>(v);
    else r.value.d = v;
    r.flags = flags;
    return SetControl(M(id), &r);
  }
  // The sign of clicks gives the direction; kReqStep makes the integer a step count instead of a
  // new value.
  static uint16_t Step(int32_t id, int32_t clicks) {
    sControlRequest r{};
    r.value.i = clicks;
    r.flags = kReqStep;
    return SetControl(M(id), &r);
  }
  static double Query(int32_t id) {
    sControlRequest r{};
    r.queryFlags = kQueryBinary;
    QueryControl(M(id), &r);
    return r.value.d;
  }
};


TEST_F(MarkerPositions, StaticDefaultsBeforeASource) {
  for (int32_t id : {kMarkerAx, kMarkerBx, kMarkerDeltaX, kMarkerAy, kMarkerBy,
                     kMarkerGeneralLevel, kMarkerDeltaY, kMarkerReference})
    ASSERT_NE(M(id), nullptr) << id;
  for (int32_t id : {kMarkerRefreshX, kMarkerRefreshY, 12, 13, 14, 15})
    EXPECT_TRUE(IsMomentary(M(id))) << id;
  double l[3] = {};
  GetContinuousLimits(M(kMarkerAx), l);
  EXPECT_EQ(l[0], -1e12);
  EXPECT_EQ(l[1], 1e12);
  EXPECT_EQ(l[2], 1e-12);
  GetContinuousLimits(M(kMarkerDeltaX), l);
  EXPECT_EQ(l[1], 1.7976931348623157e308);
  GetContinuousLimits(M(kMarkerAy), l);
  // Float controls are compared after narrowing, because a limit such as 1e-15f differs from the
  // double 1e-15.
  EXPECT_FLOAT_EQ(static_cast<float>(l[0]), -1e12f);
  EXPECT_FLOAT_EQ(static_cast<float>(l[2]), 1e-15f);
  // This step is read from the limits structure itself, since the third value from
  // GetContinuousLimits is a different one, 1e-15.
  EXPECT_FLOAT_EQ(static_cast<const sLimitsFloat*>(M(kMarkerAy)->value->continuous.limits)->stepA,
                  1e-12f);
  GetContinuousLimits(M(kMarkerDeltaY), l);
  EXPECT_FLOAT_EQ(static_cast<float>(l[1]), 3.4028235e38f);
  // Without a source the hooks change nothing.
  UpdateXPositionLimits(M(kMarkerAx));
  GetContinuousLimits(M(kMarkerAx), l);
  EXPECT_EQ(l[1], 1e12);
}

TEST_F(MarkerPositions, DeltaXOfTimeAgainstFrequencyHasUnknownUnits) {
  SetControlIntById(kGroupMarkers, 0, 1, kReqQuiet);  // placed by hand, not tracking a measurement
  Set(kMarkerAx, 1e-6);
  Set(kMarkerBx, 4e-6);
  *MarkerPositionUnits(kMarkerAx) = {kUnitSecond, kUnitConstant, 1, 0};
  *MarkerPositionUnits(kMarkerBx) = {kUnitSecond, kUnitConstant, 1, 0};
  // The difference is B minus A: 4e-6 - 1e-6 = 3e-6.
  EXPECT_NEAR(Query(kMarkerDeltaX), 3e-6, 1e-18);
  EXPECT_EQ(MarkerPositionUnits(kMarkerDeltaX)->firstUnit, kUnitSecond);
  *MarkerPositionUnits(kMarkerBx) = {kUnitHertz, kUnitConstant, 1, 0};
  // The value is dropped; the query is made so the difference is worked out again with B now in
  // hertz.
  Query(kMarkerDeltaX);
  const sUnits u = *MarkerPositionUnits(kMarkerDeltaX);
  EXPECT_EQ(u.firstUnit, 0);
  EXPECT_EQ(u.secondUnit, 9);
  EXPECT_EQ(u.firstPower, 1);
  EXPECT_EQ(u.secondPower, 0);
  // The differences are read, never written.
  EXPECT_NE(Set(kMarkerDeltaX, 5.0), kResultChanged);
}

TEST_F(MarkerPositions, LevelKnobStopsAtFourDivisions) {
  cTestSources* s = Install();
  // Centre 0.1 V, 0.5 V a division: -1.9 V to 2.1 V.
  Set(kMarkerAy, 10.0);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupMarkers, kMarkerAy)), 10.0f);  // not a knob request
  // One click up from 10 V lands on the upper stop, 0.1 + 4 * 0.5 = 2.1 V, so a step also pulls
  // back a value already beyond it.
  Step(kMarkerAy, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupMarkers, kMarkerAy)),
                  static_cast<float>(RoundToSignificant(0.1 + 4 * 0.5, 6)));
  Set(kMarkerBy, -10.0);
  Step(kMarkerBy, -1);
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kGroupMarkers, kMarkerBy)),
                  static_cast<float>(RoundToSignificant(0.1 - 4 * 0.5, 6)));
  // The y limits follow the source.
  s->centre = 0.0;
  UpdateYPositionLimits(M(kMarkerAy));
  double l[3] = {};
  GetContinuousLimits(M(kMarkerAy), l);
  // With the centre at 0 the control's own maximum is 16 * 0.5 = 8 V, well beyond the four
  // divisions that stop the knob.
  EXPECT_DOUBLE_EQ(l[1], 16 * 0.5);
  EXPECT_EQ(MarkerPositionUnits(kMarkerAy)->firstUnit, kUnitVolt);
}

TEST_F(MarkerPositions, HeldPercentBecomesATimeOnceTheSourceIsAChannel) {
  cTestSources* s = Install();
  s->mode = 2;  // track waveforms
  s->signalKind = 14;
  Set(kMarkerAx, 50.0);
  EXPECT_EQ(GetControlDouble(kGroupMarkers, kMarkerAx), 0.0);  // held as a percentage
  s->signalKind = 0;
  s->dataKind = 0;
  // The request repeats the 0.0 that the control already reads, so it carries kReqForce.
  Set(kMarkerAx, 0.0, kReqForce);
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroupMarkers, kMarkerAx), -5e-4 + 1e-3 * 0.5);
  // A quarter of the window gives -5e-4 + 2.5e-4 = -2.5e-4.
  EXPECT_DOUBLE_EQ(PercentToTime(0, 25.0), -5e-4 + 1e-3 * 0.25);
}

TEST_F(MarkerPositions, TimeReferenceWidensTheRange) {
  // The scale counts only to six significant digits: 1.234567891e-3 becomes 1.23457e-3. Each
  // reference adds ten such divisions in total, so reference 0 moves the maximum from 1 to
  // 1.0123457 and reference 1 moves both ends by 0.00617285.
  const double scale = 1.234567891e-3, division = RoundToSignificant(scale, 6);
  struct Case {
    int32_t reference;
    double min, max;
  } cases[] = {
      {0, -1.0, 1.0 + 10 * division},
      {1, -1.0 - 5 * division, 1.0 + 5 * division},
      {2, -1.0 - 10 * division, 1.0},
  };
  for (const Case& c : cases) {
    // The bounds are widened in place, so every case needs fresh ones.
    double lo = -1.0, hi = 1.0;
    WidenForTimeReference(c.reference, scale, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, RoundToSignificant(c.min, 15)) << c.reference;
    EXPECT_DOUBLE_EQ(hi, RoundToSignificant(c.max, 15)) << c.reference;
  }
}

TEST_F(MarkerPositions, TrackedMarkerMoveAndStateCopy) {
  Install();
  AttachMarkerPair(1, 0, 0, 2.5e-6, 0.0, kMarkerPostReadouts, nullptr);
  sControlRequest r{};
  // The request is all zeros; the position 2.5e-6 comes from the attached pair.
  SetControl(M(kMarkerTrackedAMoved), &r);
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroupMarkers, kMarkerAx), 2.5e-6);
  EXPECT_DOUBLE_EQ(g_MarkerState.x1, 2.5e-6);
  Set(kMarkerBy, 0.75);
  EXPECT_FLOAT_EQ(g_MarkerState.y2, 0.75f);
  EXPECT_NE(g_MarkerRedrawFlags & kRedrawBy, 0u);  // manual placement redraws it
}

// The Y difference follows what the markers stand at: the tracked levels while they track the
// waveforms, the positions set by hand otherwise.
TEST_F(MarkerPositions, DeltaYOfTrackedMarkersIsTheirLevelsDifference) {
  cTestSources* s = Install();
  AttachMarkerPair(3, 0, 0, 2.5e-4, 7.5e-4, kMarkerPostReadouts, nullptr);
  sMarkerTrack* a = MarkerTrack(0);
  sMarkerTrack* b = MarkerTrack(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // In mode 2 the expected value is level B minus level A, as in 0.125 - (-0.25) = 0.375, and one
  // invalid status on either side makes it unavailable. In mode 1 the levels are ignored.
  struct Case {
    int32_t mode;
    float levelA, levelB;
    int32_t statusA, statusB;
    double expected;
  } cases[] = {
      {2, 0.5f, -0.5f, kMarkerStatusValid, kMarkerStatusValid, -1.0},
      {2, -0.25f, 0.125f, kMarkerStatusValid, 1, 0.375},
      {2, 0.5f, -0.5f, kMarkerStatusInvalid, kMarkerStatusValid, kUnavailableValue},
      {2, 0.5f, -0.5f, kMarkerStatusValid, kMarkerStatusInvalid, kUnavailableValue},
      {1, 0.5f, -0.5f, kMarkerStatusValid, kMarkerStatusValid, 0.2},  // by hand: 0.3 - 0.1
  };
  for (const Case& c : cases) {
    // The hand positions are set in mode 1 before the case's mode is chosen. They differ by 0.2,
    // which no tracked case expects, so a query that used them by mistake would fail.
    s->mode = 1;
    Set(kMarkerAy, 0.1);
    Set(kMarkerBy, 0.3);
    s->mode = c.mode;
    // Levels and statuses are written straight into the tracks after the Set calls, so the query
    // meets exactly the case's values.
    a->level = c.levelA;
    b->level = c.levelB;
    a->yStatus = c.statusA;
    b->yStatus = c.statusB;
    const double dy = Query(kMarkerDeltaY);
    // The unavailable value is a marker and not a measured difference, so it is tested by its
    // predicate instead of a tolerance.
    if (c.expected == kUnavailableValue)
      EXPECT_TRUE(IsUnavailableValue(dy)) << dy;
    else
      EXPECT_NEAR(dy, c.expected, 1e-6) << "mode " << c.mode;
  }
}

}  // namespace marker_positions_test
