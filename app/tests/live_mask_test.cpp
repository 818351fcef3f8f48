// The mask test on the simulated Velmar board, in the program's own process with the real mask
// engine: its waveform counter on the horizontal readouts (also for a test started over the
// command set), the hooks through which it holds the acquisition, the database and the status
// line, the real-time eye's fold and its progress, Align Mask and Invert Mask in the menus, and
// the mask Undo Default Setup brings back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/masks/mask_align.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "acquisition/acq_neighbours.h"
#include "app/run_control.h"
#include "app/tests/live_board_app.h"
#include "display/display_manager.h"
#include "display/mask_folding.h"
#include "display/signal_display.h"
#include "display/text_win.h"
#include "gui/cancel_dialogs.h"
#include "gui/dlg_mgr.h"
#include "gui/horizontal_readouts.h"
#include "gui/scope_view.h"
#include "platform/ui/window.h"
#include "gui/view_commands.h"
#include "math/derived_eval.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/serial_results.h"
#include "platform/os/vfs.h"
#include "remote/gui_execute.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "signals/analyzer.h"
#include "core/run_state.h"

namespace live_mask_test {

constexpr const char* kMaskPath = "C:\\scope\\masks\\Square.msk";
constexpr const char* kMaskTitle = "Square";
// The mask the command set loads (by the upper-case name it takes file names in).
constexpr const char* kCommandMaskName = "SQUARE.MSK";
constexpr const char* kCommandMaskPath = "C:\\scope\\masks\\SQUARE.MSK";
// One polygon in the middle of the screen.
constexpr const char* kMaskText = "MASK_FILE_712XX \"Square\"\n1 4\n0.4 0.4\n0.6 0.4\n0.6 0.6\n0.4 0.6\n";
constexpr const char* kCounterPanel = "Num averages";
constexpr const char* kCounterCaption = "# Acq: ";
constexpr int32_t kChannel1 = 0;
constexpr uint32_t kRecords = 3;
constexpr UINT kAlignMaskCommand = 32596, kInvertMaskCommand = 32597;
constexpr UINT kDefaultSetupCommand = 32398, kUndoDefaultSetupCommand = 32503;
// Mask kinds: a positive width (alignable, invertible), an NRZ eye (alignable, not invertible).
constexpr int32_t kKindNone = 0, kKindNrzEye = 1, kKindAmiEye = 2, kKindPositiveWidth = 4;
// Channel 1 a square wave: each half period is a bit of an eye.
constexpr const char* kSquareSignal =
    "ch1.kind = square\nch1.freq = 1e3\nch1.vpp = 1\nch1.noise = 0\nch1.jitter = 0\n";
constexpr double kSquareVpp = 1.0;
constexpr int32_t kRunsForTheSquare = 5;
// Crossings of the square the real-time eye's test folds between (two unit intervals).
constexpr size_t kFoldCrossings = 3;
constexpr int32_t kMainContext = 0;

class LiveMask : public vantor::testing::LiveBoardAppTest {
 protected:
  static void Set(int32_t id, int32_t value) {
    UiSetControlById(kMaskGroup, id, value);
    ui::testkit::PumpUntilIdle();
  }
  void LoadMask() {
    ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\masks"));
    ASSERT_TRUE(plat::vfs::ReplaceFileContents(kMaskPath, kMaskText));
    ReadMaskFile(false, kMaskPath, false, false, false);
    ui::testkit::PumpUntilIdle();
    ASSERT_TRUE(IsMaskLoaded());
  }
  // Mask test on channel 1, switched on and started (acquisition stopped).
  void StartOnChannel1() {
    LoadMask();
    Set(kMaskSourceId, kChannel1);
    Set(kMaskTestOnId, 1);
    PressControlById(kMaskGroup, kMaskStartId);
    ui::testkit::PumpUntilIdle();
    ASSERT_TRUE(MaskEngineState().running);
  }
  static sTextWin* Counter() { return FindTextWin(kCounterPanel); }
  static bool CounterShown() { return Counter()->state->state == kTextWinShown; }
  // The count the counter cell shows (-1 when it shows none).
  static long ShownCount() {
    if (!CounterShown()) return -1;
    const std::string row = Counter()->RowText(0);
    const std::string caption = kCounterCaption;
    if (row.compare(0, caption.size(), caption) != 0) return -1;
    return std::strtol(row.c_str() + caption.size(), nullptr, 10);
  }
  // Runs until the counter shows at least `records` waveforms of the run.
  bool RunUntilCounted(uint32_t records) {
    if (!device->InjectKey(kRunKey)) return false;
    return PumpUntil([&] {
      const long shown = ShownCount();
      return shown >= static_cast<long>(records) &&
             shown <= static_cast<long>(ReadMaskRunCounts().waveforms);
    });
  }
  void Stop() {
    ASSERT_TRUE(device->InjectKey(kStopKey));
    ASSERT_TRUE(PumpUntil([] { return g_AcqRunning.load() == 0; }));
    ui::testkit::PumpUntilIdle();
  }
};

// The counter cell counts the run's waveforms while it runs and rests (inactive, nothing shown)
// with no waveform counted yet, after Clear Display until the next record is counted, when
// stopped and with the mask test off.
TEST_F(LiveMask, TheCounterCountsTheTestedWaveformsOnlyWhileTheTestRuns) {
  StartOnChannel1();
  struct Case {
    const char* state;
    std::function<void()> enter;
    bool shown;
  };
  const Case cases[] = {
      {"zero waveforms", [] {}, false},
      {"running", [&] { ASSERT_TRUE(RunUntilCounted(kRecords)) << "no count shown"; }, true},
      {"cleared",
       [&] {
         // Held between records, so that none is counted before the look.
         PauseAcquisition();
         PressControlById(kGroupRunActions, kRunCtlClearDisplay);
         ui::testkit::PumpUntilIdle();
         EXPECT_EQ(ReadMaskRunCounts().waveforms, 0u);
       },
       false},
      {"counting again", [&] {
         ResumeAcquisition();
         ASSERT_TRUE(PumpUntil([] { return ShownCount() >= 1; })) << "no count after clearing";
       }, true},
      {"stopped", [&] { Stop(); }, false},
  };
  for (const Case& c : cases) {
    c.enter();
    EXPECT_EQ(CounterShown(), c.shown) << c.state;
  }
  ASSERT_TRUE(RunUntilCounted(kRecords));
  // Switched off while running: at rest.
  Set(kMaskTestOnId, 0);
  EXPECT_FALSE(CounterShown()) << "mask test off";
  Stop();
}

// A mask test loaded, set up and started over the command set shows the run's waveforms in the
// counter cell, as many as the command set counts (read while the acquisition is held between
// records), and the cell rests once the test is stopped over the commands.
TEST_F(LiveMask, AMaskTestStartedOverTheCommandsShowsItsCount) {
  ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\masks"));
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(kCommandMaskPath, kMaskText));
  const auto command = [](const std::string& text) {
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommandCommitted(text.c_str(), reply);
    ui::testkit::PumpUntilIdle();
    return std::string(reply);
  };
  command(std::string(":MTES:ENAB 1;:MTES:LOAD \"") + kCommandMaskName + "\";:MTES:SOUR CHAN1");
  ASSERT_TRUE(IsMaskLoaded()) << command(":SYST:ERR? STRING");
  command(":MTES:STAR;:RUN");
  ASSERT_TRUE(PumpUntil([] { return ShownCount() >= static_cast<long>(kRecords); }))
      << "no count shown";
  PauseAcquisition();
  ASSERT_TRUE(PumpUntil([] { return ShownCount() == static_cast<long>(ReadMaskRunCounts().waveforms); }));
  const double counted = std::strtod(command(":MTES:COUN:WAV?").c_str(), nullptr);
  EXPECT_EQ(ShownCount(), std::lround(counted));
  ResumeAcquisition();
  command(":MTES:STOP");
  EXPECT_FALSE(CounterShown()) << "the stopped test still counts";
  Stop();
}

// The mask engine posts its count from the analyzer's thread: nothing is drawn there, the GUI
// thread draws it. A count beyond the 32-bit acquisition counts (a very long run) shows as the
// largest acquisition count does, inside the cell.
TEST_F(LiveMask, ACountPostedFromAnotherThreadIsDrawnOnTheGuiThreadInsideTheCell) {
  constexpr uint32_t kLongRun = std::numeric_limits<uint32_t>::max();
  ::ShowAcquisitionCounter(1, std::numeric_limits<int32_t>::max());
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(CounterShown());
  const std::string largest = Counter()->RowText(0);
  ::ShowAcquisitionCounter(0, 0);
  ui::testkit::PumpUntilIdle();
  ASSERT_FALSE(CounterShown());
  ui::testkit::RunOnHelper([] { MaskNeighbours().PostMaskCounter(kLongRun, true); })->Join();
  EXPECT_FALSE(CounterShown()) << "drawn on the posting thread";
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(CounterShown());
  EXPECT_EQ(Counter()->RowText(0), largest);
  EXPECT_EQ(static_cast<int32_t>(largest.size()), Counter()->Columns());
}

// The fold's progress: under its threshold no dialog; over it the dialog shows the fold's texts,
// its Cancel is answered to the fold and turns the real-time eye off, and the fold's end closes
// it.
TEST_F(LiveMask, TheFoldsProgressShowsOverItsThresholdAndItsCancelStopsTheFold) {
  constexpr const char* kMessage = "A long fold";
  constexpr const char* kTitle = "Displaying Channel 1 ...";
  constexpr double kHalf = 50.0;
  Set(kMaskFoldingId, 1);
  ASSERT_EQ(GetControlInt(kMaskGroup, kMaskFoldingId), 1);
  cMaskFoldingNeighbours& n = MaskFoldingNeighbours();
  n.ProgressOpen(kMessage, kTitle, kFoldProgressThreshold);
  EXPECT_FALSE(n.ProgressUpdate(kChannel1, kFoldProgressThreshold / 2, kHalf));
  ui::testkit::PumpUntilIdle();
  EXPECT_FALSE(ViewNeighbours().IsDialogOpen(kProgressDialogId)) << "a short fold";
  EXPECT_FALSE(n.ProgressUpdate(kChannel1, kFoldProgressThreshold * 2, kHalf));
  ASSERT_TRUE(PumpUntil([] { return ViewNeighbours().IsDialogOpen(kProgressDialogId); }));
  auto* dialog =
      dynamic_cast<CCancelProgressMsgDlg*>(g_pDlgMgr->GetOpenDialog(kProgressDialogId));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui::GetWindowTextString(dialog->Hwnd()), kTitle);
  EXPECT_EQ(ui::GetWindowTextString(dialog->Message().Hwnd()), kMessage);
  EXPECT_GE(dialog->StepCount(), static_cast<int32_t>(kHalf));
  dialog->OnStdButton(nullptr, IDCANCEL);
  EXPECT_TRUE(n.ProgressUpdate(kChannel1, kFoldProgressThreshold * 2, kHalf + 1)) << "cancelled";
  EXPECT_EQ(GetControlInt(kMaskGroup, kMaskFoldingId), 0) << "the eye stays on";
  n.ProgressClose();
  ASSERT_TRUE(PumpUntil([] { return !ViewNeighbours().IsDialogOpen(kProgressDialogId); }));
  // The next fold starts without the cancel.
  n.ProgressOpen(kMessage, kTitle, kFoldProgressThreshold);
  EXPECT_FALSE(n.ProgressUpdate(kChannel1, kFoldProgressThreshold * 2, kHalf));
  n.ProgressClose();
  ASSERT_TRUE(PumpUntil([] { return !ViewNeighbours().IsDialogOpen(kProgressDialogId); }));
}

// The real-time eye on channel 1's square wave, folded on a recovered clock whose unit intervals
// each hold one edge of the square: the PCI Express bits chosen for the eye pick what folds (the
// de-emphasis bits, the intervals without a transition: none; the transition bits and both: the
// intervals after the first).
TEST_F(LiveMask, TheRealTimeEyeFoldsTheUnitIntervalsItsBitsChoose) {
  root.WriteFile("sim/signals.conf", kSquareSignal);
  sAlignCrossings c;
  for (int32_t run = 0; run < kRunsForTheSquare && c.times.size() < kFoldCrossings; ++run) {
    ASSERT_TRUE(RunRecords(kChannel1, kRecords));
    c = MaskAlignInstrument().Crossings(kChannel1);
  }
  ASSERT_GE(c.times.size(), kFoldCrossings);
  // Unit intervals from midway between two crossings to midway between the next two.
  std::vector<double> times;
  for (size_t i = 1; i < c.times.size(); ++i) times.push_back((c.times[i - 1] + c.times[i]) / 2.0);
  sMeasInstance* clock = AddMeasurementInstance(kChannel1, kMainContext, kMeasTypeClockRecovery, 0);
  ASSERT_NE(clock, nullptr);
  ASSERT_NE(clock->params, nullptr);
  Set(kMaskFoldingId, 1);
  cScopeSignal* s = g_pSignalMgr->Signal(kChannel1);
  ASSERT_NE(dynamic_cast<cMaskFoldingSignalDisplay*>(s->GetDisplay()), nullptr);
  struct Case {
    const char* bits;
    int32_t value;
    bool folds;
  };
  const Case cases[] = {{"de-emphasis", kEyeBitsDeemphasis, false},
                        {"transition", kEyeBitsTransition, true},
                        {"both", kEyeBitsBoth, true}};
  const auto idle = [] { return !g_pAnalyzer->IsBusy(); };
  for (const Case& k : cases) {
    Set(kMaskEyeBitsId, k.value);
    ASSERT_TRUE(PumpUntil(idle));
    // The clock as its recovery leaves it (a stopped instrument measures nothing anew); the
    // channel drawn again by the analyzer, as after a record.
    WritableSerialResults(clock)->edges = times;
    SetAuxValue2(*clock->params, c.level);
    DrawnSignals().Clear();
    s->SetVerticalChangeBitsOr(kDisplayChanged, kMainContext);
    const uint32_t passes = g_pAnalyzer->PassCount();
    sSignalSet channel1;
    channel1.Add(kChannel1);
    g_pAnalyzer->RequestRedisplay(channel1);
    g_pAnalyzer->Run();
    ASSERT_TRUE(PumpUntil([&] { return g_pAnalyzer->PassCount() > passes && idle(); }));
    EXPECT_EQ(DrawnSignals().Test(kChannel1), k.folds) << k.bits;
  }
  Set(kMaskFoldingId, 0);
  RemoveAllOfType(kMeasTypeClockRecovery);
}

// While a run is in progress the acquisition counts the sources that leave the triggered set,
// equivalent time is not offered, the database is the mask test's, the sources feed it and the
// status line of a run without a counted limit is left alone; none of it without the mask test.
TEST_F(LiveMask, TheHooksAnswerFromTheMaskTestsRun) {
  struct Answers {
    bool counting, memory, database, selection, statusSuppressed;
  };
  auto answers = [] {
    return Answers{AcqLoopNeighbours().MaskCountingMode(), AcqSettingsNeighbours().MaskMemoryHold(),
                   DisplaySettingsNeighbours().MaskDatabaseFlag(),
                   RunControlNeighbours().MaskSourceSelectionActive(),
                   DerivedEvalNeighbours().StatusLineSuppressed()};
  };
  Answers a = answers();
  EXPECT_FALSE(a.counting || a.memory || a.database || a.selection || a.statusSuppressed)
      << "no mask test";
  Set(kMaskRunUntilId, static_cast<int32_t>(kMaskRunForever));
  StartOnChannel1();
  a = answers();
  EXPECT_TRUE(a.counting);
  EXPECT_TRUE(a.memory);
  EXPECT_TRUE(a.database);
  EXPECT_TRUE(a.selection);
  EXPECT_TRUE(a.statusSuppressed) << "run forever";
  Set(kMaskRunUntilId, static_cast<int32_t>(kRunLimitWaveforms));
  EXPECT_FALSE(answers().statusSuppressed) << "a waveform limit is counted on the status line";
  PressControlById(kMaskGroup, kMaskStopId);
  ui::testkit::PumpUntilIdle();
  a = answers();
  EXPECT_FALSE(a.counting || a.database || a.selection) << "stopped test";
  EXPECT_TRUE(a.memory) << "the mask test still on";
}

// Align Mask is offered exactly when the setup dialog's Align button is and writes the kind's
// mode; Invert Mask is cleared and grey for a kind that cannot be inverted.
TEST_F(LiveMask, AlignAndInvertInTheMenusFollowTheDialogsRules) {
  struct Case {
    const char* what;
    bool loaded;
    int32_t kind;
    int32_t folding;
    bool alignable, invertible;
  };
  const Case cases[] = {
      {"no mask loaded", false, kKindPositiveWidth, 0, false, false},
      {"positive width", true, kKindPositiveWidth, 0, true, true},
      {"NRZ eye: not invertible", true, kKindNrzEye, 0, true, false},
      {"folding on", true, kKindPositiveWidth, 1, false, true},
      {"no kind", true, kKindNone, 0, false, false},
  };
  for (const Case& c : cases) {
    if (c.loaded && !IsMaskLoaded()) LoadMask();
    Set(kMaskAutoFitId, c.kind);
    Set(kMaskFoldingId, c.folding);
    Set(kMaskInvertId, 1);
    sCommandState align, invert;
    ASSERT_TRUE(UpdateViewCommand(kAlignMaskCommand, &align));
    ASSERT_TRUE(UpdateViewCommand(kInvertMaskCommand, &invert));
    EXPECT_EQ(align.enabled, c.alignable) << c.what;
    if (!c.invertible) {
      EXPECT_FALSE(invert.enabled) << c.what;
      EXPECT_FALSE(invert.checked) << c.what;
      EXPECT_EQ(GetControlInt(kMaskGroup, kMaskInvertId), 0) << c.what;
    } else {
      EXPECT_TRUE(invert.enabled) << c.what;
    }
  }
}

// Choosing Align Mask writes the align control with the kind's mode: the alignment runs for it.
TEST_F(LiveMask, ChoosingAlignMaskAlignsForTheKind) {
  LoadMask();
  Set(kMaskSourceId, kChannel1);
  Set(kMaskAutoFitId, kKindPositiveWidth);
  AlignState().family = kAlignFamilyEye;
  ASSERT_TRUE(RunViewCommand(kAlignMaskCommand));
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(AlignState().family, kAlignFamilyPulse);
}

// Alignment by eye peak (an AMI eye): on a square wave the peak lies midway between two
// crossings at the wave's crest, and the alignment puts the mask's origin there.
TEST_F(LiveMask, AligningAnEyePeakMaskMovesItOntoTheEyesPeak) {
  root.WriteFile("sim/signals.conf", kSquareSignal);
  LoadMask();
  Set(kMaskSourceId, kChannel1);
  cMaskAlignInstrument& in = MaskAlignInstrument();
  // The board takes the square up between records, and a record read just after the stop may
  // still be changing (on a loaded machine the peak was once measured on the flat record before
  // the square): records until one shows its edges and a peak of the square's size.
  sAlignCrossings c;
  sAlignEyePeak peak;
  const auto showsTheSquare = [&] {
    return peak.status == kAlignMeasGood && c.times.size() >= 2 &&
           peak.amplitude + peak.secondPeak > kSquareVpp / 2.0;
  };
  for (int32_t run = 0; run < kRunsForTheSquare && !showsTheSquare(); ++run) {
    ASSERT_TRUE(RunRecords(kChannel1, kRecords));
    c = in.Crossings(kChannel1);
    peak = in.EyePeak(kChannel1);
  }
  ASSERT_GE(c.times.size(), 2u);
  const double bit = c.times[1] - c.times[0];
  ASSERT_EQ(peak.status, kAlignMeasGood);
  EXPECT_NEAR(peak.time, (c.times[0] + c.times[1]) / 2.0, bit / 10.0);
  EXPECT_NEAR(peak.amplitude + peak.secondPeak, kSquareVpp, kSquareVpp / 10.0);
  EXPECT_NEAR(peak.centreLevel, c.level, kSquareVpp / 10.0);

  Set(kMaskAutoFitId, kKindAmiEye);
  // The mask's scaling: a bit wide, between the wave's two levels.
  SetControlNumber(kMaskGroup, kMaskXDeltaId, bit);
  SetControlNumber(kMaskGroup, kMaskZeroLevelId, -kSquareVpp / 2.0);
  SetControlNumber(kMaskGroup, kMaskOneLevelId, kSquareVpp / 2.0);
  ui::testkit::PumpUntilIdle();
  const double before = GetControlDouble(kMaskGroup, kMaskX1Id);
  ASSERT_TRUE(RunViewCommand(kAlignMaskCommand));
  ui::testkit::PumpUntilIdle();
  const double x1 = GetControlDouble(kMaskGroup, kMaskX1Id);
  EXPECT_NE(x1, before) << "the mask did not move; result " << AlignState().resultCode;
  // On the record the alignment measured: its origin lies midway between two crossings (which
  // two depends on where that record began).
  sAlignCrossings after = in.Crossings(kChannel1);
  if (after.times.size() < 2) after = c;
  double nearest = HUGE_VAL;
  for (size_t i = 1; i < after.times.size(); ++i)
    nearest = std::min(nearest, std::fabs(x1 - (after.times[i - 1] + after.times[i]) / 2.0));
  EXPECT_LT(nearest, bit / 4.0) << x1;
}

// Default Setup clears the mask; Undo Default Setup loads it again, polygons and name.
TEST_F(LiveMask, UndoDefaultSetupLoadsTheMaskAgain) {
  LoadMask();
  const sMaskPolygon before = *GetMaskPolygon(0);
  ASSERT_EQ(before.count, 5);
  ASSERT_TRUE(RunViewCommand(kDefaultSetupCommand));
  ui::testkit::PumpUntilIdle();
  ASSERT_FALSE(IsMaskLoaded()) << "Default Setup keeps the mask";
  ASSERT_TRUE(plat::vfs::Exists(kUndoMaskPath)) << "the cleared mask is not kept";
  ASSERT_TRUE(RunViewCommand(kUndoDefaultSetupCommand));
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(IsMaskLoaded());
  EXPECT_STREQ(GetMaskName(), kMaskTitle);
  const sMaskPolygon& after = *GetMaskPolygon(0);
  ASSERT_EQ(after.count, before.count);
  for (int32_t i = 0; i < after.count; ++i) {
    EXPECT_FLOAT_EQ(after.vertices[i].x, before.vertices[i].x) << i;
    EXPECT_FLOAT_EQ(after.vertices[i].y, before.vertices[i].y) << i;
  }
}

}  // namespace live_mask_test
