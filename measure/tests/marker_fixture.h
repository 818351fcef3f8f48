// Channel 1 with a scripted record shown in the main window, the readouts recorded, and marker
// objects that only note where they were asked to go, over a clock the test sets.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "measure/analysis_tables.h"
#include "measure/marker_neighbours.h"
#include "measure/marker_tracks.h"
#include "measure/measurement_markers.h"
#include "measure/result_units.h"
#include "measure/tests/readout_recorder.h"
#include "signals/buffer_mgr.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"
#include "testing/shown_record.h"

struct sMarkerMove {
  int32_t window, which, position, signal, other;
  bool level, track;
};

struct sMarkerWorld {
  std::vector<sMarkerMove> moves;
  std::vector<sMarkerMove> triggerMoves;  // `which`: the trigger marker
  sTimeStamp now{};
  std::vector<int32_t> timers;
  std::vector<int32_t> actions;
  int32_t accelerationCleared = 0;
  int32_t fullResets = 0;      // every marker and cursor reset
  int32_t redrawnResets = 0;   // the trigger-level markers and cursors drawn again
  // The last move of a marker.
  const sMarkerMove* Last(bool level, int32_t window, int32_t which) const {
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
      if (it->level == level && it->window == window && it->which == which) return &*it;
    return nullptr;
  }
  // The clock advanced by hundredths of a second (carried into the seconds).
  void Advance(int32_t hundredths) {
    int32_t h = now.hundredths + hundredths;
    now.seconds = static_cast<uint8_t>((now.seconds + h / 100) % 60);
    now.hundredths = static_cast<uint8_t>(h % 100);
  }
};

class cRecordingMarkerObjects : public cMarkerObjectNeighbours {
 public:
  explicit cRecordingMarkerObjects(sMarkerWorld& w) : w_(w) {}
  int32_t MoveTimeMarker(int32_t window, int32_t which, int32_t x, int32_t signal,
                         int32_t) override {
    w_.moves.push_back({window, which, x, signal, 0, false, false});
    return 1;
  }
  int32_t MoveLevelMarker(int32_t window, int32_t which, int32_t y, int32_t signal,
                          int32_t) override {
    w_.moves.push_back({window, which, y, signal, 0, true, false});
    return 1;
  }
  int32_t TrackTimeMarker(int32_t window, int32_t which, int32_t x, int32_t signal, int32_t,
                          int32_t waveY) override {
    w_.moves.push_back({window, which, x, signal, waveY, false, true});
    return 1;
  }
  int32_t TrackLevelMarker(int32_t window, int32_t which, int32_t y, int32_t signal, int32_t,
                           int32_t waveX) override {
    w_.moves.push_back({window, which, y, signal, waveX, true, true});
    return 1;
  }
  int32_t MoveTriggerMarker(int32_t window, int32_t n, int32_t y, int32_t signal,
                            int32_t) override {
    w_.triggerMoves.push_back({window, n, y, signal, 0, true, false});
    return 1;
  }
  void StartDetentTimer(int32_t ms) override { w_.timers.push_back(ms); }
  void ClearKnobAcceleration() override { ++w_.accelerationCleared; }
  void ResetAllMarkers() override { ++w_.fullResets; }
  void ResetAndRedrawMarkers() override { ++w_.redrawnResets; }
  void PostViewAction(int32_t code) override { w_.actions.push_back(code); }
  sTimeStamp Now() override { return w_.now; }

 private:
  sMarkerWorld& w_;
};

class MarkerRecordTest : public ::testing::Test {
 protected:
  static constexpr int32_t kChannel = 0;
  static constexpr int32_t kPoints = 1000;

  void SetUp() override {
    EnsureSignalMgr(sSignalMgrConfig());
    EnableSimulatedData();
    InitAnalysis();
    readouts = InstallReadoutRecorder();
    InstallMarkerObjectNeighbours(std::make_unique<cRecordingMarkerObjects>(w));
    ClearMarkerTracks();
  }
  void TearDown() override {
    SetSlotMarkerTracking(0, 0);
    ClearMarkerTracks();
    InstallMarkerSources(nullptr);
    InstallMarkerObjectNeighbours(nullptr);
    InstallMeasReadoutNeighbours(nullptr);
    FreeAnalysisEngineTables();
    DeleteSignalMgr();
    for (auto& r : g_SignalAnalysis) r = sSignalAnalysisRecord();
  }
  // Channel 1 holding the record (1 us and 1 mV a code), its first sample at `origin` seconds.
  cScopeSignal* Show(const std::function<int16_t(int32_t)>& sample, double origin = 0.0) {
    cScopeSignal* s = g_pSignalMgr->Signal(kChannel);
    EXPECT_NE(vantor::testing::ShowRecord(*s, kPoints, sample), nullptr);
    // A new record: what was fetched from the one before is out of date.
    if (cSignalBufferMgr* m = s->GetBufferMgr()) m->ReleaseBuffers();
    for (int32_t c = 0; c < 2; ++c) {
      s->SetSampleOrigin(origin, c);
      s->SetHorizontalStart(origin, c);
    }
    SignalAnalysisRecord(kChannel)->windowMask = 1;
    SignalAnalysisRecord(kChannel)->displayWord[0] = 1;
    s->RefreshWindows();
    return s;
  }
  const sXWindowBlock& Window(int32_t window = 0) {
    return g_pSignalMgr->Signal(kChannel)->GetWindowSig(window)->X().attribute;
  }

  sMarkerWorld w;
  cReadoutRecorder* readouts = nullptr;
};
