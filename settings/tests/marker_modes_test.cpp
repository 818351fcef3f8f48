/*
 * Drives the marker group's controls and checks what the six marker modes do to sources,
 * positions, tracking, redraws and panels. A test sets a control, its handler calls out through
 * the installed neighbours, and a recorder turns those calls into words that are compared together
 * with the control values and the global g_MarkerState. Modes 0 to 3 come from the mode control,
 * while 4 and 5 come from an override control that outranks it. The fixture resets the global
 * state and clears the record after start-up, so that a test sees only its own calls. A second
 * fixture adds the text windows and checks the marker and logic panels drawn in them.
 */
#include "settings/marker_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/marker_objects.h"
#include "measure/marker_state.h"
#include "measure/marker_tracks.h"
#include "settings/control_db.h"
#include "settings/control_script.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/marker_positions.h"
#include "settings/marker_readouts.h"
#include "core/source_names.h"
#include "display/text_win.h"
#include "settings/tests/control_test_kit.h"

namespace marker_modes_test {

using namespace settings_test;

sControl* M(int32_t id) { return FindControl(kGroupMarkers, id); }

// Signals 0-3 shown (channel kind), 4-39 digital, 40-43 memories, 44-51 functions; every call
// the marker logic makes is recorded as a word.
class cRecorder : public cMarkerModeNeighbours {
 public:
  void PauseAcquisition() override {}
  // The arrays cover signals 0 to 54. Outside that range a signal is not displayed and has kind
  // -1, so a test may ask for signal 99.
  bool IsDisplayed(int32_t s) override { return s >= 0 && s < 55 && shown[s]; }
  int32_t DisplayKind(int32_t s) override { return s >= 0 && s < 55 ? kind[s] : -1; }
  int32_t SignalKind(int32_t s) override { return s >= 0 && s < 55 ? held[s] : -1; }
  bool HasDigitalChannels() override { return digital; }
  bool AnyPodInMode3() override { return pod3; }
  bool MaskTestOn() override { return maskTest; }
  // Lists 0 to 53 up to the capacity given. Signal 54 is left out, so it must be allowed by some
  // other way than this list.
  int32_t SignalList(int32_t* ids, int32_t capacity) override {
    int32_t n = 0;
    for (int32_t s = 0; s < 54 && n < capacity; ++s) ids[n++] = s;
    return n;
  }
  // The positions are left out of the word; the tables check only the mask and the two sources.
  void StartWaveformTracking(int32_t mask, int32_t a, int32_t b, double, double) override {
    Log("startwave " + std::to_string(mask) + " " + std::to_string(a) + " " + std::to_string(b));
  }
  void StopWaveformTracking(int32_t mask, int32_t, int32_t) override {
    Log("stopwave " + std::to_string(mask));
  }
  void StartOneShotTracking(int32_t mask, int32_t a, int32_t b, double, double) override {
    Log("oneshot " + std::to_string(mask) + " " + std::to_string(a) + " " + std::to_string(b));
  }
  void StopOneShotTracking(int32_t mask, int32_t, int32_t) override {
    Log("end oneshot " + std::to_string(mask));
  }
  void ProcessMarkerRecords(int32_t s) override { Log("process " + std::to_string(s)); }
  int32_t EnsureFreshAcquisition(int32_t, int32_t) override {
    Log("fresh");
    return freshStatus;
  }
  // A post is kept as marker, type and status, so "1 9 19" is marker 1, type 9, status 19. Of the
  // values only the last one is kept.
  void PostMarkerReadout(int32_t m, int32_t type, int32_t status, double value, int32_t,
                         int32_t) override {
    posts.push_back(std::to_string(m) + " " + std::to_string(type) + " " +
                    std::to_string(status));
    lastValue = value;
  }
  // As the installed neighbours do, unmarking drops the sources from the state record.
  void MarkMarkerSources(int32_t, int32_t, bool on) override {
    Log(on ? "mark" : "unmark");
    // Entering manual placement must therefore fill the sources in again after any unmark, which
    // the mode table checks through sourcesSet.
    if (!on) g_MarkerState.sourcesSet = 0;
  }
  void RequestRedraw(int32_t s, uint32_t bits) override {
    redraws.push_back({s, bits});
  }
  void PostCursorReadouts(int32_t a, int32_t b) override {
    Log("status " + std::to_string(a) + " " + std::to_string(b));
  }
  bool AnyMeasurementActive() override { return slots; }
  // With no active measurement the word takes the form of a status post, "status 28 28", which
  // lets a test tell the two cases apart.
  void StartMeasurementTracking(bool readout) override {
    Log(slots ? (readout ? "startmeas 160 readout" : "startmeas 160") : "status 28 28");
  }
  void StopMeasurementTracking() override { Log("stopmeas"); }
  void UpdatePanels() override { Log("panels"); }
  void MakeMarkersPanelOwner(bool preferring) override {
    Log(preferring ? "owner preferring" : "owner");
  }
  void RefreshGraticuleBottom(int32_t index) override { indicator = index; }
  void CloseKnobDialog() override { Log("off"); }
  void EraseGeneralMarker() override { Log("erase gp"); }
  bool HistogramWindow(double* x1, double* x2, float* y1, float* y2, int32_t* source) override {
    // A negative source means that there is no histogram window; the outputs are then left
    // untouched.
    if (windowSource < 0) return false;
    *x1 = window[0];
    *x2 = window[1];
    *y1 = static_cast<float>(window[2]);
    *y2 = static_cast<float>(window[3]);
    *source = windowSource;
    return true;
  }
  void AddLogicMeasurement(int32_t m) override { Log(m == 1 ? "add A" : "add B"); }
  void ReleaseLogicMeasurement(int32_t m) override { Log(m == 1 ? "release A" : "release B"); }
  void DefineDigitalMarkerSignal(bool define) override { Log(define ? "define 54" : "remove 54"); }

  void Log(const std::string& s) { calls.push_back(s); }
  // Asks only whether a word was recorded, not when or how often. Tests that care about order
  // compare the whole list.
  bool Called(const std::string& s) const {
    for (const std::string& c : calls)
      if (c == s) return true;
    return false;
  }

  // Only signals 0 and 1 start as shown; the elements without an initializer are false. Tests
  // switch others on as they need them.
  bool shown[55] = {true, true, false, false};
  int32_t kind[55] = {};
  int32_t held[55] = {};
  bool digital = true, pod3 = false, maskTest = false, slots = true;
  std::vector<std::string> calls;
  // Redraws are kept apart from the words because tests look at their signal, their bits and their
  // number.
  struct sRedraw {
    int32_t signal;
    uint32_t bits;
  };
  std::vector<sRedraw> redraws;
  int32_t indicator = -1;
  int32_t freshStatus = 0;
  std::vector<std::string> posts;  // marker, type, status
  double lastValue = 0;
  double window[4] = {};
  int32_t windowSource = -1;
};

class MarkerModes : public ::testing::Test {
 protected:
  // The recorder is installed before StartDatabase, so handlers that run while starting up already
  // reach it. The resets clear what an earlier test left in the globals, and the record is emptied
  // last to drop the start-up calls.
  void SetUp() override {
    auto r = std::make_unique<cRecorder>();
    rec = r.get();
    InstallMarkerModeNeighbours(std::move(r));
    ResetMarkerModes();
    ResetMarkerPositionLimits();
    g_MarkerState = sMarkerState{};
    g_MarkerRedrawFlags = 0;
    StartDatabase();
    UpdateControls(1, kControlGroupCount);
    rec->calls.clear();
    rec->redraws.clear();
  }
  void TearDown() override {
    InstallMarkerModeNeighbours(nullptr);
    ResetMarkerModes();
    ClearMarkerTracks();
    g_MarkerState = sMarkerState{};
  }
  // Builds the request by hand so that a test can pass flags such as kReqQuiet and see the result
  // code.
  static uint16_t Set(int32_t id, int32_t v, uint16_t flags = 0) {
    sControlRequest r{};
    r.value.i = v;
    r.flags = flags;
    return SetControl(M(id), &r);
  }
  static void Sources(int32_t a, int32_t b) {
    Set(kMarkerSourceAId, a);
    Set(kMarkerSourceBId, b);
  }
  // Puts the mode control at `mode` (0-3) or the override at 1, 2 (modes 4, 5), quietly.
  void Enter(int32_t mode, uint16_t flags = kReqQuiet) {
    if (mode >= kMarkersHistogram) {
      Set(kMarkerOverrideId, mode - 3, flags);
    } else {
      Set(kMarkerOverrideId, 0, kReqQuiet);
      Set(kMarkerModeId, mode, flags);
    }
  }
  cRecorder* rec = nullptr;
};


TEST_F(MarkerModes, TheGroupHasItsControlsAndDefaults) {
  for (int32_t id : {0, 1, 2, 3, 21, 22, 24, 25, 27}) EXPECT_TRUE(IsOneOfN(M(id))) << id;
  // Controls 16, 17, 19, 20 and 26 act when set and are checked as buttons; the list above holds
  // the choices.
  for (int32_t id : {16, 17, 19, 20, 26}) EXPECT_TRUE(IsMomentary(M(id))) << id;
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerModeId), kMarkersTrackMeasurements);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerReadoutId), 1);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), -1);
}

// A default setup has no marker sources: placing the markers by default gives each the first
// signal it may follow, so that they are drawn; a quiet entry (a recall) leaves them as they are.
TEST_F(MarkerModes, PlacingByDefaultGivesTheMarkersWithoutASourceTheFirstShownSignal) {
  // In the third row B already follows signal 1 and keeps it, while A, without a source, gets
  // signal 0. The last row makes the same change as the first but quietly, so both stay at -1.
  struct Case {
    int32_t from, to;
    uint16_t flags;
    int32_t a, b;        // sources before
    int32_t wantA, wantB;
  } cases[] = {
      {kMarkersOff, kMarkersManual, 0, -1, -1, 0, 0},
      {kMarkersOff, kMarkersTrackWaveforms, 0, -1, -1, 0, 0},
      {kMarkersTrackMeasurements, kMarkersManual, 0, -1, 1, 0, 1},
      {kMarkersOff, kMarkersManual, kReqQuiet, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    // The starting mode is entered quietly before the sources are set, so that entering it cannot
    // fill them in.
    Enter(c.from);
    Set(kMarkerSourceAId, c.a);
    Set(kMarkerSourceBId, c.b);
    // Setting the sources may itself ask for redraws; only those of the mode change are to count.
    rec->redraws.clear();
    Enter(c.to, c.flags);
    EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), c.wantA);
    EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceBId), c.wantB);
    // Nothing is drawn for the quiet row, so there is no state record to look at.
    if (c.wantA < 0) continue;
    EXPECT_EQ(g_MarkerState.sourcesSet, 1);
    EXPECT_EQ(g_MarkerState.sourceA, c.wantA);
    EXPECT_FALSE(rec->redraws.empty());
  }
}

TEST_F(MarkerModes, ModeChangesActAsTheirTableSays) {
  // Each row is one change of mode. The expected words may come in any order and among others.
  // Only the change from 2 to 0 also names a word that must not appear: ending waveform tracking
  // posts no "status 4 4".
  struct Case {
    int32_t from, to;
    std::vector<std::string> expected;  // calls that must appear
    std::vector<std::string> absent;
  } cases[] = {
      {0, 1, {"status 4 4", "mark", "panels"}, {}},
      {0, 2, {"startwave 3 0 1", "panels"}, {}},
      {0, 3, {"panels", "unmark", "startmeas 160 readout", "owner"}, {}},
      {0, 4, {"panels", "status 4 4"}, {}},
      {1, 0, {"off", "status 4 4", "unmark"}, {}},
      {1, 2, {"unmark", "status 4 4", "startwave 3 0 1"}, {}},
      {1, 3, {"panels", "unmark", "startmeas 160 readout", "owner preferring"}, {}},
      {1, 4, {"panels", "status 4 4", "unmark"}, {}},
      {2, 0, {"off", "stopwave 3"}, {"status 4 4"}},
      {2, 1, {"stopwave 3", "status 4 4", "mark"}, {}},
      {2, 3, {"panels", "stopwave 3", "startmeas 160 readout", "owner"}, {}},
      {3, 0, {"off", "stopmeas", "panels"}, {}},
      {3, 1, {"stopmeas", "status 4 4", "mark", "owner"}, {}},
      {3, 2, {"stopmeas", "startwave 3 0 1", "owner"}, {}},
      {3, 5, {"panels", "stopmeas", "status 4 4"}, {}},
      {4, 0, {"off", "status 4 4"}, {}},
      {4, 1, {"status 4 4", "mark"}, {}},
      {4, 3, {"panels", "startmeas 160 readout"}, {}},
      {4, 5, {"off", "status 4 4"}, {}},
      {5, 2, {"startwave 3 0 1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    // Every row starts from off with sources 0 and 1, so that a row does not depend on the one
    // before it.
    Enter(kMarkersOff);
    Sources(0, 1);
    Enter(c.from);
    // Drops the calls made on the way to the starting mode, leaving those of the change itself.
    rec->calls.clear();
    Enter(c.to);
    EXPECT_EQ(GetMarkerMode(), c.to);
    EXPECT_EQ(g_MarkerState.mode, c.to);
    // Placed markers are drawn from the state record's sources, whatever mode came before.
    if (c.to == kMarkersManual) {
      EXPECT_EQ(g_MarkerState.sourcesSet, 1);
      EXPECT_EQ(g_MarkerState.sourceA, 0);
      EXPECT_EQ(g_MarkerState.sourceB, 1);
    }
    for (const std::string& e : c.expected) EXPECT_TRUE(rec->Called(e)) << e;
    for (const std::string& e : c.absent) EXPECT_FALSE(rec->Called(e)) << e;
  }
}

TEST_F(MarkerModes, TrackMeasurementsWithoutASlotPostsNoMeas) {
  rec->slots = false;
  Sources(0, 1);
  // Track measurements is the default mode, so the markers are switched off first to make entering
  // it a real change.
  Enter(kMarkersOff);
  rec->calls.clear();
  Enter(kMarkersTrackMeasurements);
  EXPECT_TRUE(rec->Called("status 28 28"));
}

// Posting the tracked readouts (control 16): a fresh acquisition first; a failed one posts its
// status for both levels; a hidden source posts "Source off"; the shown ones are processed once
// with one-shot requests around the pass; the x difference closes, dashes for its reciprocal at 0.
TEST_F(MarkerModes, PostingTheTrackedReadoutsTakesAFreshRecordAndOnePass) {
  using Calls = std::vector<std::string>;
  // With both shown, each source is processed once between the one-shot start and end; with the
  // same source for both there is a single pass. A hidden B still stands in the start word but is
  // not processed. A failed acquisition puts its status, 26 or 27, into types 9 and 10 of both
  // markers. Without a source for A nothing is acquired and no x difference is posted.
  struct Case {
    const char* name;
    int32_t a, b, fresh;
    double bx;
    Calls calls, posts;
  } cases[] = {
      {"both shown", 0, 1, 0, 2e-6,
       {"fresh", "oneshot 3 0 1", "process 0", "process 1", "end oneshot 3"},
       {"0 7 0"}},
      {"one source", 1, 1, 0, 2e-6,
       {"fresh", "oneshot 3 1 1", "process 1", "end oneshot 3"}, {"0 7 0"}},
      {"equal x", 0, 1, 0, 1e-6,
       {"fresh", "oneshot 3 0 1", "process 0", "process 1", "end oneshot 3"},
       {"0 7 0", "0 8 4"}},
      {"B hidden", 0, 2, 0, 2e-6, {"fresh", "oneshot 3 0 2", "process 0", "end oneshot 3"},
       {"1 6 0", "1 9 19", "1 10 19", "0 7 0"}},
      {"both hidden", 2, 3, 0, 2e-6, {"fresh"},
       {"0 6 0", "0 9 19", "0 10 19", "1 6 0", "1 9 19", "1 10 19", "0 7 0"}},
      {"cancelled", 0, 1, 26, 2e-6, {"fresh"},
       {"0 6 0", "0 9 26", "0 10 26", "1 6 0", "1 9 26", "1 10 26", "0 7 0"}},
      {"timed out", 0, 1, 27, 2e-6, {"fresh"},
       {"0 6 0", "0 9 27", "0 10 27", "1 6 0", "1 9 27", "1 10 27", "0 7 0"}},
      {"no source", -1, 1, 0, 2e-6, {},
       {"0 6 19", "0 9 19", "0 10 19", "1 6 19", "1 9 19", "1 10 19"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(kMarkersOff);
    Sources(c.a, c.b);
    Enter(kMarkersTrackWaveforms);
    // The positions are set after the mode is entered, so that entering cannot move them. With B
    // at 2e-6 the x difference is 1e-6; the "equal x" row makes it 0, and type 8 with status 4
    // joins the posts.
    SetControlDoubleById(kGroupMarkers, 4, 1e-6);
    SetControlDoubleById(kGroupMarkers, 5, c.bx);
    rec->freshStatus = c.fresh;
    rec->calls.clear();
    rec->posts.clear();
    Set(kMarkerPostTrackedId, 0);
    Calls calls;
    // Keeps, in order, the words of the acquisition and the pass. Starting with "end" picks out
    // the one-shot's end; words about panels and status are left out.
    for (const std::string& call : rec->calls)
      if (call == "fresh" || call.rfind("oneshot", 0) == 0 || call.rfind("end", 0) == 0 ||
          call.rfind("process", 0) == 0)
        calls.push_back(call);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(rec->posts, c.posts);
  }
}

// Asked for from another mode, the readouts switch the markers to tracking the waveforms.
TEST_F(MarkerModes, PostingTheTrackedReadoutsEntersTrackWaveforms) {
  Sources(0, 1);
  Enter(kMarkersManual);
  // The override sits on top of manual placement here, so the post must end the override as well
  // as change the mode to reach track waveforms.
  Set(kMarkerOverrideId, 1);
  Set(kMarkerPostTrackedId, 0);
  EXPECT_EQ(GetMarkerMode(), kMarkersTrackWaveforms);
  EXPECT_TRUE(rec->Called("process 0"));
}

TEST_F(MarkerModes, TrackWaveformsEndsTheHistogramOverride) {
  Sources(0, 1);
  Enter(kMarkersManual);
  Set(kMarkerOverrideId, 1);
  EXPECT_EQ(GetMarkerMode(), kMarkersHistogram);
  // The mode control still held manual under the override. Choosing track waveforms puts the
  // override back to 0 by itself, without which the mode would stay at histogram.
  Set(kMarkerModeId, kMarkersTrackWaveforms);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerOverrideId), 0);
  EXPECT_EQ(GetMarkerMode(), kMarkersTrackWaveforms);
}

TEST_F(MarkerModes, AQuietRequestKeepsThePositionsAnyOtherPlacesThemAboutTheCentre) {
  Sources(0, 1);
  Enter(kMarkersOff);
  // A time that default placement would not give, so a quiet entry that moved the marker would
  // show.
  SetControlDoubleById(kGroupMarkers, kMarkerAx, 3e-6);
  Enter(kMarkersManual, kReqQuiet);
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroupMarkers, kMarkerAx), 3e-6);
  Enter(kMarkersOff);
  Enter(kMarkersManual, 0);
  // Default placement puts A one division scale before the centre and B one after it, in time and
  // in level alike.
  const double scale = GetControlDouble(kGroupTimebase, 9);
  const double position = GetControlDouble(kGroupTimebase, 10);
  // Rounded to six significant digits.
  EXPECT_NEAR(GetControlDouble(kGroupMarkers, kMarkerAx), position - scale, 1e-6 * scale);
  EXPECT_NEAR(GetControlDouble(kGroupMarkers, kMarkerBx), position + scale, 1e-6 * scale);
  const double offset = GetControlDouble(ChannelGroup(0), 4);
  const double vScale = GetControlDouble(ChannelGroup(0), 3);
  EXPECT_NEAR(GetControlDouble(kGroupMarkers, kMarkerAy), offset - vScale, 1e-6);
  EXPECT_NEAR(GetControlDouble(kGroupMarkers, kMarkerBy), offset + vScale, 1e-6);
}

// Leaving waveform tracking for manual placement places the levels only: the times stay where the
// markers tracked.
TEST_F(MarkerModes, FromWaveformTrackingToManualTheTimesStay) {
  Sources(0, 1);
  Enter(kMarkersTrackWaveforms);
  SetControlDoubleById(kGroupMarkers, kMarkerAx, 3e-6);
  SetControlDoubleById(kGroupMarkers, kMarkerBx, -2e-6);
  // 0.123 stands for a tracked level that must be replaced, whereas the two times above must come
  // through unchanged.
  SetControlDoubleById(kGroupMarkers, kMarkerAy, 0.123);
  Enter(kMarkersManual, 0);
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroupMarkers, kMarkerAx), 3e-6);
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroupMarkers, kMarkerBx), -2e-6);
  const double offset = GetControlDouble(ChannelGroup(0), 4);
  const double vScale = GetControlDouble(ChannelGroup(0), 3);
  EXPECT_NEAR(GetControlDouble(kGroupMarkers, kMarkerAy), offset - vScale, 1e-6);
}

// The histogram settings report each change of the window; only in marker mode 4 do the markers
// take it.
TEST_F(MarkerModes, InHistogramModeTheMarkersFollowTheWindowWhenItChanges) {
  // The window is set up before the mode is entered, because entering takes the positions from it
  // at once.
  rec->windowSource = 1;
  const double first[4] = {-1e-6, 1e-6, -0.5, 0.5};
  std::copy(first, first + 4, rec->window);
  Enter(kMarkersHistogram);
  EXPECT_DOUBLE_EQ(g_MarkerState.x1, -1e-6);
  const double moved[4] = {2e-6, 4e-6, -0.25, 0.75};
  std::copy(moved, moved + 4, rec->window);
  // The source moves along with the edges, so the markers must take up the new signal as well as
  // the new positions.
  rec->windowSource = 2;
  rec->redraws.clear();
  MarkersFollowHistogramWindow();
  EXPECT_DOUBLE_EQ(g_MarkerState.x1, 2e-6);
  EXPECT_DOUBLE_EQ(g_MarkerState.x2, 4e-6);
  EXPECT_FLOAT_EQ(g_MarkerState.y1, -0.25f);
  EXPECT_FLOAT_EQ(g_MarkerState.y2, 0.75f);
  EXPECT_EQ(g_MarkerState.sourceA, 2);
  // One redraw on the new source is enough for the whole move; the list was emptied just before
  // the call.
  ASSERT_EQ(rec->redraws.size(), 1u);
  EXPECT_EQ(rec->redraws[0].signal, 2);
  // Outside mode 4 a window change leaves the markers alone.
  Sources(0, 1);
  Enter(kMarkersManual);
  const double placed = g_MarkerState.x1;
  // The window moves again, but the markers are now placed by hand and must keep the x they had.
  rec->window[0] = 9e-6;
  MarkersFollowHistogramWindow();
  EXPECT_DOUBLE_EQ(g_MarkerState.x1, placed);
}

// With mask test on, marker mode 5 puts the markers on the mask's scaling and follows its changes.
TEST_F(MarkerModes, InMaskModeTheMarkersFollowTheMaskScaling) {
  constexpr int32_t kMaskGroup = 23;
  // Control 2 gives the first x and control 3 the distance to the second: 1e-6 + 2e-6 puts x2 at
  // 3e-6. Controls 4 and 5 give the two levels directly, and control 1 the source. The test is
  // switched on last, when the scaling is complete.
  SetControlNumber(kMaskGroup, 2, 1e-6);
  SetControlNumber(kMaskGroup, 3, 2e-6);
  SetControlNumber(kMaskGroup, 4, -0.5);
  SetControlNumber(kMaskGroup, 5, 0.5);
  SetControlNumber(kMaskGroup, 1, 1);
  SetControlNumber(kMaskGroup, 0, 1);
  Enter(kMarkersMask);
  EXPECT_DOUBLE_EQ(g_MarkerState.x1, 1e-6);
  EXPECT_DOUBLE_EQ(g_MarkerState.x2, 3e-6);
  EXPECT_FLOAT_EQ(g_MarkerState.y1, -0.5f);
  EXPECT_FLOAT_EQ(g_MarkerState.y2, 0.5f);
  EXPECT_EQ(g_MarkerState.sourceA, 1);
  // Only the start moves, so the distance of 2e-6 carries over and x2 becomes 6e-6.
  SetControlNumber(kMaskGroup, 2, 4e-6);
  MarkersFollowMaskScaling();
  EXPECT_DOUBLE_EQ(g_MarkerState.x1, 4e-6);
  EXPECT_DOUBLE_EQ(g_MarkerState.x2, 6e-6);
  // Mask test off: nothing to follow.
  SetControlNumber(kMaskGroup, 0, 0);
  SetControlNumber(kMaskGroup, 2, 7e-6);
  MarkersFollowMaskScaling();
  EXPECT_DOUBLE_EQ(g_MarkerState.x1, 4e-6);
  Enter(kMarkersOff);
}

TEST_F(MarkerModes, IndicatorIndexByMode) {
  // Indexed by mode 0 to 5; manual placement and track waveforms share index 2. The number is
  // checked twice, from the getter and as handed to the graticule.
  const int32_t expected[] = {10, 2, 2, 1, 4, 5};
  Sources(0, 1);
  for (int32_t mode = 0; mode <= kMarkersMask; ++mode) {
    Enter(mode);
    EXPECT_EQ(GetMarkerIndicatorIndex(), expected[mode]) << mode;
    EXPECT_EQ(rec->indicator, expected[mode]) << mode;
  }
}

TEST_F(MarkerModes, SourcesAllowedByModeAndRefusedOtherwise) {
  // Manual placement: displayed signals that are not digital channels or buses.
  Enter(kMarkersManual);
  // Signal 5 is digital and 40 a memory. Both are shown, so a refusal of 5 can only come from its
  // kind.
  rec->shown[5] = rec->shown[40] = true;
  EXPECT_EQ(Set(kMarkerSourceAId, 40), kResultChanged);
  EXPECT_EQ(Set(kMarkerSourceAId, 5), 4);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), 40);
  // A signal that is not shown gives 5 with the source check, while a disallowed or unlisted one
  // gives 4. In each case the source stays at 40.
  EXPECT_EQ(Set(kMarkerSourceAId, 2, kReqSourceCheck), 5);  // not shown
  EXPECT_EQ(Set(kMarkerSourceAId, 99), 4);                  // not listed
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), 40);
  // A quiet request is held to the same rule: the hidden signal is not taken.
  Set(kMarkerSourceAId, 2, kReqQuiet);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), 40);
  // Track waveforms also drops display kinds 7 and 4 and memories holding kind 4 or 14.
  Sources(0, 1);
  Enter(kMarkersTrackWaveforms);
  // Signal 1 is ruled out by how it is displayed, memory 40 by the kind of signal it holds. Signal
  // 0 has neither and is still taken.
  rec->kind[1] = 7;
  rec->held[40] = 14;
  EXPECT_EQ(Set(kMarkerSourceAId, 1), 4);
  EXPECT_EQ(Set(kMarkerSourceAId, 40), 4);
  EXPECT_EQ(Set(kMarkerSourceAId, 0), kResultChanged);
  // "None" is always taken (a recalled setup may hold it).
  EXPECT_EQ(Set(kMarkerSourceAId, -1), kResultChanged);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), -1);
  // Nothing allowed, a pod in mode 3: the digital marker signal.
  Enter(kMarkersManual);
  // With no signal shown there is nothing ordinary to allow, and the pod in mode 3 then opens the
  // way for the digital marker signal.
  for (bool& s : rec->shown) s = false;
  rec->pod3 = true;
  EXPECT_EQ(Set(kMarkerSourceBId, kDigitalMarkerSignal), kResultChanged);
}

TEST_F(MarkerModes, ASourceChangeInManualPlacementRedrawsBothMarkers) {
  Sources(0, 0);
  Enter(kMarkersManual);
  rec->redraws.clear();
  rec->calls.clear();
  Set(kMarkerSourceBId, 1);
  EXPECT_TRUE(rec->Called("status 4 4"));
  EXPECT_TRUE(rec->Called("mark"));
  // Both markers are redrawn although only B changed. The second request is for B's new source and
  // carries the lowest four bits.
  ASSERT_EQ(rec->redraws.size(), 2u);
  EXPECT_EQ(rec->redraws[1].signal, 1);
  EXPECT_EQ(rec->redraws[1].bits, 0xFu);
  EXPECT_EQ(g_MarkerState.sourceB, 1);
  EXPECT_EQ(g_MarkerState.sourcesSet, 1);
}

TEST_F(MarkerModes, TheASourceKeyStepsMarkerAThroughTheShownSignals) {
  Sources(-1, -1);
  Enter(kMarkersOff);
  // Leaves signals 0 and 2 shown, so that a correct step from 0 skips 1 and lands on 2.
  rec->shown[1] = false;
  rec->shown[2] = true;
  Set(kMarkerSourceAId, 1, kReqQuiet);
  // Markers off: A comes on in track waveforms on the first shown allowed signal.
  Set(kMarkerSourceKeyAId, 0);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerModeId), kMarkersTrackWaveforms);
  // Bit 0 of this control is marker A and bit 1 marker B, so 3 means both are on.
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkersOnId) & 1, 1);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), 0);
  Set(kMarkerSourceKeyAId, 0);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerSourceAId), 2);
  // On the last one, A goes off and with B off the mode too.
  Set(kMarkersOnId, 1);
  Set(kMarkerSourceKeyAId, 0);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkersOnId), 0);
  EXPECT_EQ(GetControlInt(kGroupMarkers, kMarkerModeId), kMarkersOff);
}

TEST_F(MarkerModes, TheGeneralPurposeMarkerSetsItsBitAndErasesWhenOff) {
  Set(kMarkerGeneralSourceId, 0);
  rec->redraws.clear();
  Set(kMarkerGeneralStateId, 1);
  ASSERT_FALSE(rec->redraws.empty());
  EXPECT_EQ(rec->redraws.back().bits, kRedrawGeneral);
  // The recorder only notes redraw requests, so the flag is raised by hand to stand for a marker
  // that is drawn. Switching off must lower it as well as erase the marker.
  g_MarkerRedrawFlags |= kRedrawGeneral;
  Set(kMarkerGeneralStateId, 0);
  EXPECT_EQ(g_MarkerRedrawFlags & kRedrawGeneral, 0u);
  EXPECT_TRUE(rec->Called("erase gp"));
}

TEST_F(MarkerModes, TriggerLevelMarkersOnlyForShownChannelsAndValidIndexes) {
  g_TriggerMarkerSet.SetAllOff(0);
  // All sixteen are enabled, so that a missing redraw below comes from the channel or the input
  // and not from a disabled marker.
  for (int32_t n = 0; n < 16; ++n) g_TriggerMarkerSet.SetEnabled(n, 1);
  rec->redraws.clear();
  SetTriggerLevelMarker(2, 0, 0.25f);
  ASSERT_EQ(rec->redraws.size(), 1u);
  // Index 2 has bit 6 to itself.
  EXPECT_EQ(rec->redraws[0].bits, 1u << 6);
  EXPECT_EQ(g_MarkerState.triggerLevels[2].channel, 0);
  EXPECT_FLOAT_EQ(g_MarkerState.triggerLevels[2].level, 0.25f);
  SetTriggerLevelMarker(3, 2, 0.5f);  // channel 3 is not shown: stored, not drawn
  SetTriggerLevelMarker(4, 40, 0.5f);  // not a channel
  EXPECT_EQ(rec->redraws.size(), 1u);
  EXPECT_EQ(g_MarkerState.triggerLevels[3].channel, 2);
  // Bad input: an index outside 0-15, a level that is not finite.
  SetTriggerLevelMarker(16, 0, 0.5f);
  SetTriggerLevelMarker(-1, 0, 0.5f);
  SetTriggerLevelMarker(5, 0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(rec->redraws.size(), 1u);
  // The channel given was valid, but the bad level rejects the whole call, so the entry keeps its
  // -1.
  EXPECT_EQ(g_MarkerState.triggerLevels[5].channel, -1);
}

TEST_F(MarkerModes, BadModeValuesAreRefused) {
  Enter(kMarkersManual);
  Set(kMarkerModeId, 7);
  Set(kMarkerOverrideId, 9);
  Set(kMarkersOnId, -3);
  // Only the range is checked, so a value that was refused and one that was brought into range
  // both pass.
  EXPECT_LE(GetControlInt(kGroupMarkers, kMarkerModeId), kMarkersTrackMeasurements);
  EXPECT_LE(GetControlInt(kGroupMarkers, kMarkerOverrideId), 2);
  EXPECT_GE(GetControlInt(kGroupMarkers, kMarkersOnId), 0);
  // While the mask test is on only off and manual placement are offered.
  rec->maskTest = true;
  Enter(kMarkersManual);
  Set(kMarkerModeId, kMarkersTrackMeasurements);
  EXPECT_NE(GetControlInt(kGroupMarkers, kMarkerModeId), kMarkersTrackMeasurements);
}

}  // namespace marker_modes_test

namespace marker_modes_test {

// The marker panels over the display's own text windows.
class MarkerPanels : public MarkerModes {
 protected:
  // The base fixture comes first, as it installs the neighbours and starts the database. The
  // window pointers are looked up after InitTextWins and belong to that set of windows.
  void SetUp() override {
    MarkerModes::SetUp();
    InitTextWins();
    markers = FindTextWin("Markers");
    logic = FindTextWin("Logic");
    ASSERT_NE(markers, nullptr);
    ASSERT_NE(logic, nullptr);
  }
  void TearDown() override {
    // The windows go before the base fixture takes the neighbours away.
    ResetTextWins();
    MarkerModes::TearDown();
  }
  // What a mode or source change ends with: the panels and then the logic readout.
  static void Refresh() {
    UpdateMarkersPanel();
    UpdateLogicReadout();
  }
  sTextWin* markers = nullptr;
  sTextWin* logic = nullptr;
};

TEST_F(MarkerPanels, ManualPlacementShowsBothPanelsAndOffHidesThem) {
  Sources(0, 1);
  Enter(kMarkersManual);
  Refresh();
  EXPECT_FALSE(IsTextWinHidden(markers));
  EXPECT_FALSE(IsTextWinHidden(logic));
  EXPECT_EQ(markers->RowText(0).substr(0, 34), "             X                   Y");
  EXPECT_EQ(markers->RowText(3).substr(0, 11), std::string(8, ' ') + static_cast<char>(180) + " =");
  // Five blanks, "1/", the sign and "X =" make 11 characters, so the equals sign stands in column
  // 10 as in the row above.
  EXPECT_EQ(markers->RowText(4).substr(0, 11),
            std::string(5, ' ') + "1/" + static_cast<char>(180) + "X =");
  // Each marker line: the tag, the source's label ending at column 7 and ") =".
  for (int32_t n : {1, 2}) {
    const std::string label = GetSourceLabel(n - 1, nullptr, false, false);
    // The tag is a letter, three signs, a bracket and the label, filled up with blanks on the left
    // to 8 characters. A label of one character makes a tag of 6 and so takes 2 blanks.
    const std::string tag = std::string(1, n == 1 ? 'A' : 'B') +
                            std::string(3, static_cast<char>(n == 1 ? 228 : 229)) + "(" + label;
    EXPECT_EQ(markers->RowText(n).substr(0, 11), std::string(8 - tag.size(), ' ') + tag + ") =");
  }
  EXPECT_EQ(logic->RowText(0).substr(8, 7), std::string("Ax") + std::string(3, static_cast<char>(228)) + " =");
  // A logic field is 23 columns wide, 21 dashes between brackets, and A's starts at column 16.
  EXPECT_EQ(logic->RowText(1).substr(16, 23), "(" + std::string(21, '-') + ")");
  // The kind adds 1 for marker A and 2 for marker B.
  EXPECT_EQ(GetLogicReadoutKind(), 3);
  Enter(kMarkersOff);
  Refresh();
  EXPECT_TRUE(IsTextWinHidden(markers));
  EXPECT_TRUE(IsTextWinHidden(logic));
  EXPECT_EQ(GetLogicReadoutKind(), 0);
}

TEST_F(MarkerPanels, WithoutDigitalChannelsThereIsNoLogicPanelNorMeasurement) {
  // Without digital channels the marker panel still appears; only the logic panel, its
  // measurements and signal 54 drop out.
  rec->digital = false;
  Sources(0, 1);
  Enter(kMarkersManual);
  Refresh();
  EXPECT_FALSE(IsTextWinHidden(markers));
  EXPECT_TRUE(IsTextWinHidden(logic));
  EXPECT_FALSE(rec->Called("add A"));
  EXPECT_FALSE(rec->Called("define 54"));
}

// In track waveforms the markers that are on (control 21) are the ones whose logic states are read.
TEST_F(MarkerPanels, TheLogicMeasurementsFollowTheMarkersThatAreOn) {
  // The numbers are the same sums, 1 for A and 2 for B. Signal 54 is defined only when coming from
  // 0 and removed only when going to 0. When the markers swap, as from 1 to 2, the new measurement
  // is added before the old one is released.
  struct Case {
    int32_t last, next;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 1, {"define 54", "add A"}},
      {0, 2, {"define 54", "add B"}},
      {0, 3, {"define 54", "add A", "add B"}},
      {1, 0, {"release A", "remove 54"}},
      {1, 2, {"add B", "release A"}},
      {1, 3, {"add B"}},
      {2, 0, {"release B", "remove 54"}},
      {2, 1, {"add A", "release B"}},
      {2, 3, {"add A"}},
      {3, 0, {"release A", "release B", "remove 54"}},
      {3, 1, {"release B"}},
      {3, 2, {"release A"}},
  };
  Sources(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.next));
    Enter(kMarkersTrackWaveforms);
    Set(kMarkersOnId, c.last);
    Refresh();
    // Stops the test if the starting state was not reached, as the calls that follow would then
    // belong to another change.
    ASSERT_EQ(GetLogicReadoutKind(), c.last);
    rec->calls.clear();
    Set(kMarkersOnId, c.next);
    Refresh();
    EXPECT_EQ(GetLogicReadoutKind(), c.next);
    std::vector<std::string> logicCalls;
    // Searching for " 54" catches both the define and the remove word. Order is kept, so the
    // comparison below also checks the sequence.
    for (const std::string& call : rec->calls)
      if (call.rfind("add", 0) == 0 || call.rfind("release", 0) == 0 || call.find(" 54") != std::string::npos)
        logicCalls.push_back(call);
    EXPECT_EQ(logicCalls, c.expected);
  }
}

TEST_F(MarkerPanels, MarkerBOffInTrackWaveformsShowsADashAndLosesItsLogicColumns) {
  Sources(0, 1);
  Enter(kMarkersTrackWaveforms);
  Set(kMarkersOnId, 3);
  Refresh();
  // Values posted into B's logic columns.
  PrintTextWinAt(logic, 1, 35 + 16, "(0101)");
  Set(kMarkersOnId, 1);
  Refresh();
  EXPECT_EQ(GetLogicReadoutKind(), 1);
  EXPECT_TRUE(rec->Called("release B"));
  EXPECT_FALSE(rec->Called("release A"));
  EXPECT_EQ(logic->RowText(1).substr(35 + 16, 23), "(" + std::string(21, '-') + ")");
  // Row 2 is marker B's line, where column 7 would otherwise hold the end of its source label.
  EXPECT_EQ(markers->RowText(2).substr(7, 1), "-");
  // The top bit of the attribute is masked off and plays no part in the comparison.
  EXPECT_EQ(markers->rowRecords[2].attributes[7] & 0x7f, 29);
}

TEST_F(MarkerPanels, InManualPlacementOnlyTheMarkersOnShownSourcesReadLogic) {
  struct Case {
    bool shownA, shownB;
    int32_t kind;
  } cases[] = {{true, true, 3}, {false, true, 2}, {true, false, 1}, {false, false, 0}};
  for (const Case& c : cases) {
    // Brings the logic readout back to none before each row, so that the kind is built up afresh.
    Enter(kMarkersOff);
    Refresh();
    // Both signals are shown while the sources are chosen, since a hidden one would be refused.
    // They are hidden afterwards as the row asks, which leaves a marker on a source that is no
    // longer displayed.
    rec->shown[2] = rec->shown[3] = true;
    Sources(2, 3);
    rec->shown[2] = c.shownA;
    rec->shown[3] = c.shownB;
    Enter(kMarkersManual);
    Refresh();
    EXPECT_EQ(GetLogicReadoutKind(), c.kind) << c.shownA << c.shownB;
  }
}

}  // namespace marker_modes_test
