/*
 * Feeds hand-made marker requests to the tracking code and checks the pixel positions and readout
 * cells that come out. Most tests fill the shared g_MarkerRequest, run TrackMeasurementWithMarkers
 * on one rise-time instance, then read the last position recorded in w and the last cell in
 * readouts. Tracking is a global setting tied to slot 0, so the setup switches it on first, and
 * the last two tests check what happens when the tracked result goes away. The graticule lookup
 * and the level-to-row conversion are called directly, without a request.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "measure/graticule_map.h"
#include "measure/meas_instances.h"
#include "measure/statistic_kernels.h"
#include "measure/tests/marker_fixture.h"

namespace measurement_markers_test {

constexpr int32_t kRiseTime = 28;

// The tests put the marker times into the request themselves, so the record needs no edges to
// find.
int16_t Flat(int32_t) { return 0; }

class MeasurementMarkers : public MarkerRecordTest {
 protected:
  // The posted list is cleared last, so that a readout posted during setup cannot pass for one
  // posted by the test.
  void SetUp() override {
    MarkerRecordTest::SetUp();
    Show(Flat);
    SetSlotMarkerTracking(3, 0);  // the markers follow slot 0, readouts on
    instance.type = kRiseTime;
    instance.source = kChannel;
    instance.context = 0;
    instance.markerTracking = kTrackMarkersFollow | kTrackMarkersPost;
    readouts->posted.clear();
  }
  // Replaces the whole request and declares only the times valid; a test that also wants level
  // markers has to add kMarkerLevelsValid after this call.
  void Request(double t1, double t2) {
    g_MarkerRequest = sMarkerRequest{};
    g_MarkerRequest.time1 = t1;
    g_MarkerRequest.time2 = t2;
    g_MarkerRequest.request = kMarkerTimesValid;
  }
  sMeasInstance instance;
};


TEST_F(MeasurementMarkers, GraticuleMapIsTheFixedTable) {
  BuildGraticuleMap();
  // In context 0 the channels 0 to 3 keep their own grid, while ids 40 to 51 run through 1, 0, 3,
  // 2 three times. In context 1 the sampled ids share grid 1.
  const struct {
    int32_t signal, context, grid;
  } cases[] = {
      {0, 0, 0},  {1, 0, 1},  {2, 0, 2},  {3, 0, 3},  {40, 0, 1}, {41, 0, 0}, {42, 0, 3},
      {43, 0, 2}, {44, 0, 1}, {45, 0, 0}, {46, 0, 3}, {47, 0, 2}, {48, 0, 1}, {49, 0, 0},
      {50, 0, 3}, {51, 0, 2}, {52, 0, 0}, {4, 0, 0},  {0, 1, 1},  {51, 1, 1}, {53, 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GraticuleIndex(c.signal, c.context), c.grid) << c.signal << "/" << c.context;
  EXPECT_TRUE(GraticuleSignals(1).Contains(40));
  EXPECT_TRUE(GraticuleSignals(1).Contains(0));  // through the zoom window
  EXPECT_FALSE(GraticuleSignals(3).Contains(0));
  // A signal or context outside the table falls back to grid 0 instead of indexing past it.
  EXPECT_EQ(GraticuleIndex(-1, 0), 0);
  EXPECT_EQ(GraticuleIndex(0, 5), 0);
}

TEST_F(MeasurementMarkers, RiseTimeLeftOfTheWindowPinsBothMarkersLeftAndStillPostsTimes) {
  Request(-2.0, -1.0);
  TrackMeasurementWithMarkers(&instance);
  ASSERT_NE(w.Last(false, 0, 0), nullptr);
  // The position is pinned to the left code, but the readouts keep the unclamped times: the
  // difference is -1 - (-2) = 1 and its reciprocal is 1 too.
  EXPECT_EQ(w.Last(false, 0, 0)->position, kMarkerPixelLeft);
  EXPECT_EQ(w.Last(false, 0, 1)->position, kMarkerPixelLeft);
  EXPECT_DOUBLE_EQ(readouts->last.at(kReadoutCursorXA).value, -2.0);
  EXPECT_DOUBLE_EQ(readouts->last.at(kReadoutCursorXB).value, -1.0);
  EXPECT_EQ(readouts->last.at(kReadoutCursorXA).status, 0);
  EXPECT_DOUBLE_EQ(readouts->last.at(kReadoutCursorDX).value, 1.0);
  EXPECT_NEAR(readouts->last.at(kReadoutCursorInverseDX).value, 1.0, 1e-6);
}

TEST_F(MeasurementMarkers, TimesInsideTheWindowBecomeColumns) {
  const sXWindowBlock& b = Window();
  const sScreenRect box = GraticuleBox(kChannel, 0);
  // The fractions show that columns are truncated, not rounded: 200.9 pixel widths from the left
  // guard give column 200 of the box, where rounding would give 201.
  const double t1 = b.leftGuard + 100.4 * b.timePerPixel, t2 = b.leftGuard + 200.9 * b.timePerPixel;
  Request(t1, t2);
  TrackMeasurementWithMarkers(&instance);
  EXPECT_EQ(w.Last(false, 0, 0)->position,
            box.left + static_cast<int32_t>((t1 - b.leftGuard) / b.timePerPixel));
  EXPECT_EQ(w.Last(false, 0, 1)->position,
            box.left + static_cast<int32_t>((t2 - b.leftGuard) / b.timePerPixel));
  // Two equal times: no reciprocal.
  Request(t1, t1);
  TrackMeasurementWithMarkers(&instance);
  EXPECT_EQ(readouts->last.at(kReadoutCursorInverseDX).status, 4);
}

TEST_F(MeasurementMarkers, SourceNotShownHidesTheMarkersAndBlanksTheReadouts) {
  SignalAnalysisRecord(kChannel)->displayWord[0] = 0;
  Request(1e-4, 2e-4);
  // Added to the valid times so that both kinds of marker take part; the loop below expects two
  // time and two level markers hidden.
  g_MarkerRequest.request |= kMarkerLevelsValid;
  TrackMeasurementWithMarkers(&instance);
  for (bool level : {false, true})
    for (int32_t which : {0, 1}) {
      ASSERT_NE(w.Last(level, 0, which), nullptr);
      EXPECT_EQ(w.Last(level, 0, which)->position, kMarkerPixelHidden);
    }
  // Each cell has to be posted with status 4; leaving one out would keep an earlier number on
  // display.
  for (int32_t id : {150, 151, 152, 155, 156, 157, 158}) {
    ASSERT_TRUE(readouts->Posted(id)) << id;
    EXPECT_EQ(readouts->last.at(id).status, 4) << id;
  }
}

TEST_F(MeasurementMarkers, LevelsOnALogarithmicScale) {
  cScopeSignal* s = g_pSignalMgr->Signal(kChannel);
  const cWindowSig* ws = s->GetWindowSig(0);
  const sScreenRect box = GraticuleBox(kChannel, 0);
  SignalAnalysisRecord(kChannel)->verticalScaleMode = 1;
  const double position = s->GetVerticalCentre(0);
  int32_t checked = 0;
  for (double v : {0.5, 1.0, 2.5}) {
    // Values outside the window are skipped because they would not get an ordinary row; the count
    // makes sure that the loop did not skip them all and pass without checking anything.
    if (v < ws->bottomValue || v > ws->topValue) continue;
    ++checked;
    // Distances are taken in decades from the centre, and a centre at or below 0 adds no offset:
    // 1.0 then has logarithm 0 and lands on row box.cy.
    const double d = std::log10(v) - (position > 0.0 ? std::log10(position) : 0.0);
    const int32_t want =
        std::min(static_cast<int32_t>(box.cy + d / ws->valuePerPixel), int32_t{box.bottom});
    EXPECT_EQ(LevelMarkerRow(kChannel, 0, v), want) << v;
  }
  EXPECT_GT(checked, 0);
  EXPECT_EQ(LevelMarkerRow(kChannel, 0, -1.0), box.bottom);  // not above 0
  EXPECT_EQ(LevelMarkerRow(kChannel, 0, 0.0), box.bottom);
  // Linear scale, beyond the window: the above and below codes.
  SignalAnalysisRecord(kChannel)->verticalScaleMode = 0;
  EXPECT_EQ(LevelMarkerRow(kChannel, 0, 1e9), MarkerObjectNeighbours().AboveAreaCode(kChannel, 0));
  EXPECT_EQ(LevelMarkerRow(kChannel, 0, -1e9), MarkerObjectNeighbours().BelowAreaCode(kChannel, 0));
  EXPECT_EQ(LevelMarkerRow(kChannel, 0, std::nan("")), kMarkerPixelHidden);
}

TEST_F(MeasurementMarkers, TrackingOffResetsTheReadoutsWithTheSourceStatus) {
  Request(1e-4, 2e-4);
  TrackMeasurementWithMarkers(&instance);
  SignalAnalysisRecord(kChannel)->displayWord[0] = 0;
  readouts->last.clear();
  // The tracked measurement lost its value: the source is off, status 19.
  ResetTrackedReadouts();
  EXPECT_EQ(readouts->last.at(kReadoutCursorYA).status, kCursorStatusSourceOff);
  readouts->last.clear();
  // The cells were cleared just before, so any post by this second reset would show up in the map.
  ResetTrackedReadouts();  // once only
  EXPECT_TRUE(readouts->last.empty());
}

// The tracked measurement goes (its slot deleted, or tracking switched off): the markers and the
// cursors leave the places of its last result, and the readouts blank with the source's status.
TEST_F(MeasurementMarkers, TrackingOffAfterAResultResetsEveryMarker) {
  struct Case {
    const char* what;
    bool tracked, shown;
    int32_t fullResets, status;
  };
  // A status of -1 means that no readout may be posted at all.
  const Case cases[] = {
      {"source shown", true, true, 1, kCursorStatusNoValue},
      {"source off", true, false, 1, kCursorStatusSourceOff},
      {"never tracked", false, true, 0, -1},
  };
  for (const Case& c : cases) {
    SetSlotMarkerTracking(c.tracked ? 3 : 0, 0);
    Request(1e-4, 2e-4);
    TrackMeasurementWithMarkers(&instance);
    SignalAnalysisRecord(kChannel)->displayWord[0] = c.shown ? 1 : 0;
    // Zeroed after the tracking call, so that only the resets caused by switching tracking off are
    // counted.
    w.fullResets = w.redrawnResets = 0;
    readouts->last.clear();
    // Switching tracking off must do the reset by itself; the test makes no separate call to
    // ResetTrackedReadouts.
    SetSlotMarkerTracking(0, 0);
    EXPECT_EQ(w.fullResets, c.fullResets) << c.what;
    EXPECT_EQ(w.redrawnResets, 0) << c.what;
    if (c.status >= 0) {
      EXPECT_EQ(readouts->last.at(kReadoutCursorYA).status, c.status) << c.what;
    } else {
      EXPECT_TRUE(readouts->last.empty()) << c.what;
    }
    // The fixture is shared by all cases, so the source is switched on again before the next one
    // tracks it.
    SignalAnalysisRecord(kChannel)->displayWord[0] = 1;
  }
}

}  // namespace measurement_markers_test
