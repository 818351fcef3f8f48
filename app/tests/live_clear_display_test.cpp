// Clear Display, the analysis drain and the re-analysis of the last record on the simulated
// Velmar board, through the program's own owners (no fakes): the run controls, the analysis
// requests, the analyzer, the signals and the readouts the wiring reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_loop.h"
#include "acquisition/trigger_search.h"
#include "app/run_control.h"
#include "app/tests/live_board_app.h"
#include "core/analysis_requests.h"
#include "core/run_state.h"
#include "core/signal_set.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/compositor.h"
#include "settings/palette.h"
#include "display/text_win.h"
#include "gui/horizontal_readouts.h"
#include "math/derived_eval.h"
#include "measure/measurement_settings.h"
#include "remote/commands/marker_link.h"
#include "settings/marker_modes.h"
#include "measure/measurement_slots.h"
#include "measure/readout_table.h"
#include "math/operator_kinds.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "settings/histogram_readouts.h"
#include "settings/settings_bracket.h"
#include "signals/analyzer.h"
#include "signals/base_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "signals/signal_analysis_record.h"
#include "trigger/model/trig_group.h"

namespace live_clear_display_test {

constexpr int32_t kChannel1 = 0, kChannel2 = 1;
// Function numbers (function 1 and 2) and the histogram's switch.
constexpr int32_t kFunction1 = 4, kFunction2 = 5;
constexpr int32_t kHistogramOnId = 0, kHistogramSourceId = 4;
constexpr uint32_t kClearBit = 128;
constexpr int32_t kMaskSourceId = 1;
constexpr uint32_t kResultKinds = 0x30;
constexpr int32_t kVpp = 34;
// "Cfg RollMode": a run started with it re-applies the timebase at its stop.
constexpr int32_t kRollModeConfigId = 5;
// Channel 1's sine (1 V peak to peak) never reaches this level; trigger sweep values (3/0).
constexpr double kLevelAboveTheSine = 0.8;
constexpr int32_t kSweepTriggered = 0, kSweepAuto = 2;
// The readout of the sample rate over the waveform area.
constexpr const char* kSampleRatePanel = "Sample rate";
constexpr const char* kMemoryDepthPanel = "Memory depth";
constexpr float kShownRate = 2e9f, kShownDepth = 1000.0f;
constexpr int32_t kReadoutDigits = 3;
// The timebase's delayed sweep (zoom window) switch.
constexpr int32_t kTbDelayedSweepId = 2;
// The timebase scale (s/div) in roll mode: the fastest it allows while running, and a slower one.
constexpr int32_t kTbScaleId = 9;
constexpr double kRollScale = 0.2, kSlowerRollScale = 0.5;
constexpr int32_t kDivisions = 10;
// Channel 1's trace colour in the palette; a trace drawn on the grids lights far more pixels.
constexpr int32_t kChannel1Colour = 21;
constexpr int32_t kFewPixels = 50;

class ClearDisplayLive : public vantor::testing::LiveBoardAppTest {
 protected:
  // The pixels of a palette colour over the waveform pane's grids, as the screen shows them.
  static int32_t TracePixels(int32_t colour) {
    g_pDisplayMirror->RequestFullRedraw();
    g_pOffscreen->Update();
    ui::testkit::PumpUntilIdle();
    const auto screen = ui::ComposeScreen();
    if (!screen) return 0;
    const RgbColour c = g_ScopePalette.GetColor(colour);
    const COLORREF trace = RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
    const RECT grid = g_pWaveformWnd->GetGridScreenRect();
    int32_t n = 0;
    for (int32_t y = grid.top; y < grid.bottom; ++y)
      for (int32_t x = grid.left; x < grid.right; ++x) n += screen->GetPixel(x, y) == trace;
    return n;
  }
  static uint32_t Bits(int32_t id) {
    cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
    return s ? s->GetVerticalChangeBits(kContextCurrent) : 0;
  }
  static void ClearBits(int32_t id) {
    if (cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr)
      s->SetVerticalChangeBits(0, kContextCurrent);
  }
  static void Press(int32_t id) {
    PressControlById(kGroupRunActions, id);
    UpdateControls(0, 44);
  }
  uint64_t Completed() {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    return device->Acquisition().Completed();
  }
  static void SetTrigger(double level, int32_t sweep) {
    SetControlNumber(ChannelGroup(kChannel1), kChLevel, level);
    SetControlNumber(kGroupTrigger, kTrigSweep, sweep);
    CommitSettingChange(0);
  }
  // The analyzer's passes once the acquisition is paused: the passes a Stop runs after it are
  // then the Stop's own, with no acquisition pass between (a rolling record takes one as often
  // as a sample arrives).
  uint32_t PausedPassCount() {
    PauseAcquisition();
    if (g_pAnalyzer != nullptr) g_pAnalyzer->WaitIdle();
    return g_pAnalyzer->PassCount();
  }
  // A plain run that took a record and then waits for a trigger that never comes, stopped with
  // the Stop key: the analyzer passes the stop ran. The run keeps its record while it waits and
  // after the stop.
  void StopWhileWaiting() {
    SetTrigger(kLevelAboveTheSine, kSweepAuto);
    const uint64_t before = Completed();
    EXPECT_TRUE(device->InjectKey(kRunKey));
    EXPECT_TRUE(PumpUntil([&] { return Completed() >= before + 1; }));
    EXPECT_EQ(g_TimebaseReapply.load(), 0);
    SetTrigger(kLevelAboveTheSine, kSweepTriggered);
    EXPECT_TRUE(PumpUntil([] { return IsNoTriggerNoticeGiven(); }));
    ui::testkit::PumpUntilIdle();
    EXPECT_GT(g_pSignalMgr->Signal(kChannel1)->GetAcquisitionCount(), 0) << "waiting";
    const uint32_t passes = PausedPassCount();
    EXPECT_TRUE(device->InjectKey(kStopKey));
    EXPECT_TRUE(PumpUntil([] { return GetRunState() == 0; }));
    ui::testkit::PumpUntilIdle();
    EXPECT_EQ(g_TimebaseReapply.load(), 0);
    EXPECT_GT(g_pSignalMgr->Signal(kChannel1)->GetAcquisitionCount(), 0) << "stopped";
    EXPECT_GE(g_pAnalyzer->PassCount(), passes);
  }

  // Roll mode at its fastest timebase: the board's controllers roll and the roll passes give
  // channel 1 a record that grows with the clock, with no trigger. The timebase is changed while
  // it rolls and the Stop key pressed right after: the analyzer passes the stop ran, with the
  // timebase re-apply the roll run armed or (`reapply` false) with it taken back before the Stop.
  // The roll record stays, analysed over the new timebase.
  uint32_t PassesOfAStopAfterATimebaseChangeInRoll(bool reapply) {
    cScopeSignal* channel = g_pSignalMgr->Signal(kChannel1);
    SetControlIntById(kGroupDisplayConfig, kRollModeConfigId, 1);
    SetControlNumber(kGroupTimebase, kTbScaleId, kRollScale);
    CommitSettingChange(0);
    // The board's run rolling since `run` with points in channel 1's record.
    auto rollRun = [&] {
      std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
      const sim::cSimAcquisition::sSegment& ring = device->Acquisition().Segment(0);
      return ring.rolling ? ring.acquisition : 0;
    };
    auto rollsAfter = [&](uint64_t run) {
      return PumpUntil([&] {
        return GetRunState() != 0 && rollRun() > run && channel->GetAcquisitionCount() > 0;
      });
    };
    uint64_t run = rollRun();
    EXPECT_TRUE(device->InjectKey(kRunKey));
    EXPECT_TRUE(rollsAfter(run));
    EXPECT_EQ(g_TimebaseReapply.load(), 1);
    run = rollRun();
    SetControlNumber(kGroupTimebase, kTbScaleId, kSlowerRollScale);
    CommitSettingChange(0);
    EXPECT_TRUE(rollsAfter(run));
    const uint32_t passes = PausedPassCount();
    if (!reapply) g_TimebaseReapply.store(0);
    EXPECT_TRUE(device->InjectKey(kStopKey));
    EXPECT_TRUE(PumpUntil([] { return GetRunState() == 0; }));
    ui::testkit::PumpUntilIdle();
    EXPECT_EQ(g_TimebaseReapply.load(), 0);
    EXPECT_GT(channel->GetAcquisitionCount(), 0) << "the stop kept the roll record";
    EXPECT_GE(g_pAnalyzer->GetResult(kChannel1), 0);
    EXPECT_NEAR(channel->GetHorizontalSpan(kContextCurrent), kDivisions * kSlowerRollScale,
                kSlowerRollScale)
        << "the record is shown over the new timebase";
    const uint32_t ran = g_pAnalyzer->PassCount() - passes;
    SetControlIntById(kGroupDisplayConfig, kRollModeConfigId, 0);
    CommitSettingChange(0);
    return ran;
  }
};

// Stopped, with function 1 = channel 1 + channel 2, function 2 = memory 1 + memory 1 and the
// histogram (over the colour-grade database) on, Clear Display marks the function, the histogram
// and the database that rest on live data for a fresh start and leaves the function on the
// memory alone; it also invalidates the loop's timing statistics.
TEST_F(ClearDisplayLive, ClearDisplayStartsTheLiveDerivedSignalsAfresh) {
  auto function = [](int32_t n, int32_t a, int32_t b) {
    const int32_t g = FunctionGroup(n);
    SetControlIntById(g, kFnCtlOperator, kKindAdd);
    SetControlIntById(g, kFnCtlOperand1, a);
    SetControlIntById(g, kFnCtlOperand1 + 1, b);
    SetControlIntById(g, kFnCtlDisplay, 1);
    UpdateControls(0, 44);
  };
  function(kFunction1, kChannel1, kChannel2);
  function(kFunction2, kFirstMemory, kFirstMemory);
  SetControlIntById(kGroupHistogram, kHistogramSourceId, kChannel1);
  SetControlIntById(kGroupHistogram, kHistogramOnId, 1);
  UpdateControls(0, 44);
  ASSERT_TRUE(RunRecords(kChannel1, 1));
  Press(kRunCtlStop);
  ASSERT_EQ(GetRunState(), 0);
  struct sCase {
    const char* what;
    int32_t id;
    bool cleared;
  };
  const sCase cases[] = {
      {"function on live channels", kFirstFunction + kFunction1, true},
      {"function on memory 1", kFirstFunction + kFunction2, false},
      {"histogram", kHistogramSignal, true},
      {"database", kDatabaseSignal, true},
  };
  for (const sCase& c : cases) ClearBits(c.id);
  g_AcqTimingStatsValid = 1;
  // The record's sample rate and depth on the readouts.
  SetHorizontalReadouts(kShownRate, kShownDepth, kReadoutDigits, kChannel1, 0);
  const sTextWin* rate = FindTextWin(kSampleRatePanel);
  ASSERT_NE(rate, nullptr);
  ASSERT_EQ(rate->state->state, kTextWinShown) << "the record's sample rate shows";
  // The histogram panel's values, as the stopped record's histogram gave them.
  auto histogramValues = [] {
    std::string text;
    const sHistogramReadout* table = HistogramReadoutTable();
    for (int32_t i = 0; i < kHistogramReadoutCount; ++i) {
      const sReadoutCell* cell = table[i].type != 0 ? ReadoutCell(table[i].key) : nullptr;
      const sTextWin* panel = cell ? FindTextWin(cell->panel) : nullptr;
      if (panel == nullptr) continue;
      const std::string row = panel->RowText(cell->row);
      if (row.size() > static_cast<size_t>(cell->column))
        text += row.substr(static_cast<size_t>(cell->column), static_cast<size_t>(cell->width));
    }
    return text;
  };
  ASSERT_NE(histogramValues().find_first_of("0123456789"), std::string::npos)
      << "the histogram's statistics show";
  Press(kRunCtlClearDisplay);
  ui::testkit::PumpUntilIdle();
  EXPECT_NE(rate->state->state, kTextWinShown) << "the cleared display shows no sample rate";
  EXPECT_EQ(histogramValues().find_first_of("0123456789"), std::string::npos)
      << "the cleared histogram shows no statistics: '" << histogramValues() << "'";
  if (g_pAnalyzer != nullptr) g_pAnalyzer->WaitIdle();
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DependsOnlyOnMemories(c.id), !c.cleared);
    EXPECT_EQ((Bits(c.id) & kClearBit) != 0, c.cleared);
    // Stopped, the cleared signals leave the planes and hold nothing a redraw could bring back.
    if (c.cleared) {
      EXPECT_FALSE(DrawnSignals().Test(c.id));
      EXPECT_EQ(g_pSignalMgr->Signal(c.id)->GetAcquiredDataCount(), 0);
    }
  }
  auto* db = dynamic_cast<cDatabaseSignal*>(g_pSignalMgr->Signal(kDatabaseSignal));
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->HitCount(), 0u);
  EXPECT_EQ(db->LargestCount(), 0u);
  // The channels keep their record.
  EXPECT_GT(g_pSignalMgr->Signal(kChannel1)->GetAcquiredDataCount(), 0);
  EXPECT_EQ(g_AcqTimingStatsValid.load(), 0);
}

// Stopped, switching the zoom window on and off draws the held record into the new grids at
// once: the layout's cleared planes do not wait for the next record.
TEST_F(ClearDisplayLive, SwitchingTheZoomWindowWhileStoppedDrawsTheHeldRecord) {
  ASSERT_TRUE(RunRecords(kChannel1, 1));
  Press(kRunCtlStop);
  ASSERT_EQ(GetRunState(), 0);
  const uint64_t records = Completed();
  for (const int32_t on : {1, 0}) {
    SCOPED_TRACE(on);
    SetControlIntById(kGroupTimebase, kTbDelayedSweepId, on);
    UpdateControls(0, 44);
    if (g_pAnalyzer != nullptr) g_pAnalyzer->WaitIdle();
    ui::testkit::PumpUntilIdle();
    const int32_t lit = TracePixels(kChannel1Colour);
    EXPECT_GT(lit, kFewPixels) << "channel 1 shows on the grids";
  }
  EXPECT_EQ(Completed(), records);
}

// The readouts over the grids show the rate and depth the record was taken at.
TEST_F(ClearDisplayLive, TheReadoutsShowTheRateAndDepthOfTheRecord) {
  const sTextWin* rate = FindTextWin(kSampleRatePanel);
  const sTextWin* depth = FindTextWin(kMemoryDepthPanel);
  ASSERT_NE(rate, nullptr);
  ASSERT_NE(depth, nullptr);
  ASSERT_TRUE(RunRecords(kChannel1, 1));
  ASSERT_TRUE(PumpUntil([&] { return rate->state->state == kTextWinShown; }));
  ASSERT_EQ(depth->state->state, kTextWinShown);
  EXPECT_NE(rate->RowText(0).find("Sa/s"), std::string::npos) << rate->RowText(0);
  EXPECT_NE(depth->RowText(0).find("pts"), std::string::npos) << depth->RowText(0);
}

// The current record analysed again: one more analyzer pass with no acquisition, and nothing at
// all without a record; the Stop after a run that re-applies its timebase does it.
TEST_F(ClearDisplayLive, TheLastRecordIsAnalysedAgain) {
  ASSERT_TRUE(RunRecords(kChannel1, 1));
  ASSERT_NE(g_pAnalyzer, nullptr);
  ASSERT_NE(g_pCurrentAcqRecord.load(), nullptr);
  const uint64_t recordsBefore = [&] {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    return device->Acquisition().Completed();
  }();
  const uint32_t passes = g_pAnalyzer->PassCount();
  RunControlNeighbours().ReanalyzeLastAcquisition();
  EXPECT_GE(g_pAnalyzer->PassCount(), passes + 1);
  EXPECT_GE(g_pAnalyzer->GetResult(kChannel1), 0);
  {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    EXPECT_EQ(device->Acquisition().Completed(), recordsBefore);
  }
  sAcqRecord* record = g_pCurrentAcqRecord.exchange(nullptr);
  const uint32_t after = g_pAnalyzer->PassCount();
  RunControlNeighbours().ReanalyzeLastAcquisition();
  EXPECT_EQ(g_pAnalyzer->PassCount(), after);
  g_pCurrentAcqRecord = record;

  // A plain run keeps its record while it waits for a trigger and after the Stop. The Stop key
  // right after a timebase change in a run that must re-apply its timebase (a roll run) analyses
  // the last record again: more passes than the same stop with the re-apply taken back.
  StopWhileWaiting();
  const uint32_t without = PassesOfAStopAfterATimebaseChangeInRoll(false);
  const uint32_t reapplied = PassesOfAStopAfterATimebaseChangeInRoll(true);
  EXPECT_GT(reapplied, without);
}

// Stopped, a measurement placed on the stopped record, or given another source, shows its value
// after one update pass (the Measure menu's controls end in the AnalyzeSet drain), with no new
// record; every placed measurement keeps showing a value.
TEST_F(ClearDisplayLive, AMeasurementPlacedWhileStoppedShowsItsValue) {
  SetControlIntById(ChannelGroup(kChannel2), kChDisplay, 1);
  UpdateControls(0, 44);
  ASSERT_TRUE(RunRecords(kChannel2, 1));
  Press(kRunCtlStop);
  ASSERT_EQ(GetRunState(), 0);
  const uint64_t records = Completed();
  constexpr int32_t kNewSlot = -1;
  struct sCase {
    const char* what;
    bool clearFirst;
    int32_t source, place, count;
  };
  const sCase cases[] = {
      {"placed on channel 1", true, kChannel1, kNewSlot, 1},
      {"placed on channel 2 while only channel 1 had a result", false, kChannel2, kNewSlot, 2},
      {"placed again after the slots were cleared", true, kChannel1, kNewSlot, 1},
      {"its source changed to channel 2", false, kChannel2, 0, 1},
  };
  sControl* drain = FindControl(kGroupRunActions, kRunCtlAnalyzeSet);
  ASSERT_NE(drain, nullptr);
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.clearFirst) {
      ClearAllMeasurements(0);
      UpdateControls(0, 44);
    }
    sMeasurementWords& w = g_MeasurementSettings.current;
    w.kind = kVpp;
    w.source1 = w.source2 = c.source;
    AddMeasurementSlot(c.place);
    MarkControlRefresh(drain);
    UpdateControls(0, 44);
    if (g_pAnalyzer != nullptr) g_pAnalyzer->WaitIdle();
    ui::testkit::PumpUntilIdle();
    ASSERT_EQ(MeasurementSlotCount(), c.count);
    for (int32_t slot = 0; slot < c.count; ++slot) {
      const sReadoutCell* cell = ReadoutCell(slot);
      ASSERT_NE(cell, nullptr);
      const std::string row = FindTextWin(cell->panel)->RowText(cell->row);
      ASSERT_GT(row.size(), static_cast<size_t>(cell->column));
      const std::string value = row.substr(static_cast<size_t>(cell->column),
                                           static_cast<size_t>(cell->width));
      EXPECT_NE(value.find_first_of("0123456789"), std::string::npos)
          << "slot " << slot << ": '" << value << "'";
    }
    EXPECT_EQ(GetMeasurementSlot(0)->w.source1, c.source);
  }
  // The tracking marker given another source reads that source's stopped record: its Y readout
  // follows after the update pass (the readouts are read as they stand, no update is pressed).
  SetControlIntById(kGroupMarkers, kMarkerModeId, kMarkersTrackWaveforms);
  double y[2] = {};
  for (const int32_t source : {kChannel1, kChannel2}) {
    SCOPED_TRACE(source);
    SetControlIntById(kGroupMarkers, kMarkerSourceAId, source);
    UpdateControls(0, 44);
    if (g_pAnalyzer != nullptr) g_pAnalyzer->WaitIdle();
    ui::testkit::PumpUntilIdle();
    ASSERT_EQ(AnalysisNeighbours().MarkerSource(0), source);
    const sMarkerReadout r = MarkerCommandNeighbours().Readout(kReadoutMarker1);
    ASSERT_LE(r.status, kMarkerLastValidStatus);
    y[source] = r.y;
  }
  EXPECT_NE(y[kChannel1], y[kChannel2]) << "the marker reads channel 2's record";
  EXPECT_EQ(Completed(), records);
}

// The drain: the first AnalyzeSet resets the analyzer once; the mask test's source takes the
// pending result kinds alone; ids outside the signals are ignored.
TEST_F(ClearDisplayLive, TheDrainReachesItsOwners) {
  g_AnalyzerResetPending = 1;
  g_LastAcquiredMarker = 5;
  AnalyzeRequestedSignals();
  EXPECT_EQ(g_LastAcquiredMarker.load(), kNoMarker) << "the first drain resets the analyzer";
  g_LastAcquiredMarker = 5;
  AnalyzeRequestedSignals();
  EXPECT_EQ(g_LastAcquiredMarker.load(), 5) << "and no later one";

  cAnalysisNeighbours& n = AnalysisNeighbours();
  ASSERT_NE(FindControl(kGroupMaskTest, kMaskSourceId), nullptr);
  SetControlIntById(kGroupMaskTest, kMaskSourceId, kChannel2);
  UpdateControls(0, 44);
  ASSERT_EQ(n.MaskTestSource(), kChannel2);
  g_SignalAnalysis[kChannel1].pendingReadouts = 0;
  g_SignalAnalysis[kChannel2].pendingReadouts = 0;
  g_AnalysisRequests.pendingResults = kResultKinds;
  AnalyzeRequestedSignals();
  EXPECT_EQ(g_SignalAnalysis[kChannel2].pendingReadouts & kResultKinds, kResultKinds);
  EXPECT_EQ(g_SignalAnalysis[kChannel1].pendingReadouts, 0u);
  EXPECT_EQ(g_AnalysisRequests.pendingResults, 0u);

  // The analysis pass is run and waited for; the marker measurement update takes the kinds into
  // the signal's request word and has the signal measured again.
  ASSERT_NE(g_pAnalyzer, nullptr);
  sSignalSet one(kSignalCount - 1);
  one.Add(kChannel1);
  uint32_t passes = g_pAnalyzer->PassCount();
  n.AnalyzeChanged(one);
  EXPECT_GT(g_pAnalyzer->PassCount(), passes);
  EXPECT_FALSE(g_pAnalyzer->IsBusy());
  g_SignalAnalysis[kChannel1].requestWord = 0;
  passes = g_pAnalyzer->PassCount();
  n.UpdateMarkerMeasure(kChannel1, kResultKinds);
  g_pAnalyzer->WaitIdle();
  EXPECT_GT(g_pAnalyzer->PassCount(), passes);
  EXPECT_EQ(g_SignalAnalysis[kChannel1].requestWord & kResultKinds, kResultKinds);
  g_SignalAnalysis[kChannel1].requestWord = 0;

  for (const int32_t bad : {-1000, -1, kSignalCount, kSignalCount + 1, 1 << 30}) {
    SCOPED_TRACE(bad);
    n.AddChangeBits(bad, kClearBit, kContextCurrent);
    n.OrRequestWord(bad, kResultKinds);
    n.UpdateMarkerMeasure(bad, kResultKinds);
  }
  n.OrRequestWord(kChannel2, kResultKinds);
  EXPECT_EQ(g_SignalAnalysis[kChannel2].requestWord & kResultKinds, kResultKinds);
  g_SignalAnalysis[kChannel2].requestWord = 0;
}

}  // namespace live_clear_display_test
