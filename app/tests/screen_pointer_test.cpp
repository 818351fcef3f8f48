// The pointer, the view and the display of the running program on the simulated board: a zoom
// box aims the zoom at its own grid and window, a function of a waveform keeps its vertical move,
// a click on a signal's label selects the signal, Trigger Setup holds the level lines and roll
// mode closes it, and a screen image taken with the capture colours shows them only while it is
// taken.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "app/tests/started_app.h"
#include "core/run_state.h"
#include "display/screen_coords.h"
#include "display/waveform_hit_test.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "gui/screen_image.h"
#include "gui/signal_labels.h"
#include "gui/trigger_dlg.h"
#include "gui/waveform_pointer.h"
#include "gui/waveform_wnd.h"
#include "gui/zoom_history.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "math/function_lists.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/acquisition_records.h"
#include "settings/colour_schemes.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_markers.h"

namespace screen_pointer_test {

constexpr std::chrono::seconds kWatchdog{60};
// Channel 1's first trigger level; the rows a drag moves its line.
constexpr int32_t kFirstLevelId = 17;
constexpr int32_t kLevelDragRows = 20;
// The timebase scales of the main and the delayed window (timebase mode 0 and 1); channel 1's
// scale, which a box of its grid's height keeps within a pixel's worth.
constexpr int32_t kMainScaleIds[2] = {9, 11}, kDelayedScaleIds[2] = {4, 6};
constexpr int32_t kChannelScaleId = 3;
constexpr double kScaleTolerance = 0.02;
// The colour-grade display mode; the board's rows, the column probed and the hit test's answer
// for traces.
constexpr int32_t kColourGradeMode = 1;
constexpr int32_t kBoardRows = 512, kProbeColumn = 100;
constexpr int32_t kTracesHit = 2;

class ScreenPointerTest : public vantor::testing::StartedAppTest {
 protected:
  // Shows `count` grids and waits (with a watchdog) until the display laid them out.
  static bool ShowGrids(int32_t count) {
    PauseAcquisition();
    SetControlValueById(kGroupDisplay, display_item::kGridCount, count);
    CommitSettingChange(1);
    return ui::testkit::PumpUntil(
        [count] {
          return ActiveGridCount() == count && g_pWaveformWnd->GetGridRect(count - 1).bottom >
                                                    g_pWaveformWnd->GetGridRect(count - 1).top;
        },
        kWatchdog);
  }
  // The row of column x where the pointer finds channel 1's level line (-1 when the watchdog ran
  // out before the analyzer drew it).
  static int32_t LevelLineRow(int32_t x, const RECT& grid) {
    int32_t row = -1;
    ui::testkit::PumpUntil(
        [&] {
          for (int32_t y = grid.top; y < grid.bottom; ++y) {
            int32_t object = 0, accepted = 0;
            WaveformPointerNeighbours().HitTest(POINT{x, y}, 1, 0, &object, &accepted);
            if (object == kFirstTriggerLevelObject && accepted) {
              row = y;
              return true;
            }
          }
          return false;
        },
        kWatchdog);
    return row;
  }
  // A pixel of the board's picture that the display's hit test names as channel 1's alone, in
  // the colour-grade picture (false when the watchdog ran out first).
  static bool ColourGradePixelOfChannelOne() {
    return ui::testkit::PumpUntil(
        [] {
          PauseAcquisition();
          bool alone = false;
          for (int32_t y = 0; y < kBoardRows && !alone; ++y) {
            sSignalSet found(kSignalCount);
            alone = WaveformHitNeighbours().GraphicsHitTest(kProbeColumn, y, kHitFlagMarkers,
                                                            &found) == kTracesHit &&
                    found.Contains(0) && found.Count() == 1;
          }
          ResumeAcquisition();
          return alone;
        },
        kWatchdog);
  }
  // Draws a box over the grid's height (channel 1 keeps its scale, and no overload follows) and
  // clicks inside it, as the user zooms.
  static void ZoomBoxIn(const RECT& grid) {
    cWaveformPointer& pointer = g_pWaveformWnd->Pointer();
    const POINT from{grid.left + (grid.right - grid.left) / 10, grid.top + 1};
    const POINT to{grid.left + (grid.right - grid.left) / 3, grid.bottom - 1};
    pointer.OnLeftDown(from, MK_LBUTTON);
    pointer.OnMouseMove(to, MK_LBUTTON);
    pointer.OnLeftUp(to, 0);
    const POINT inside{(from.x + to.x) / 2, (from.y + to.y) / 2};
    pointer.OnLeftDown(inside, MK_LBUTTON);
    pointer.OnLeftUp(inside, 0);
  }
};

// The capture scheme seen while the screen is taken, through the real capture.
class cCaptureWitness final : public cScreenImageNeighbours {
 public:
  bool CaptureScreen(sCaptureContext& context, bool waveformsOnly) override {
    sawCapture = CaptureColorsActive();
    return cScreenImageNeighbours::CaptureScreen(context, waveformsOnly);
  }
  bool sawCapture = false;
};

TEST_F(ScreenPointerTest, ZoomsLabelsLevelLinesAndCaptureColoursFollowTheUser) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(g_pWaveformWnd, nullptr);
  ASSERT_TRUE(WaveformPointerNeighbours().GraphicalMode());

  // The zoom box: the history's entry names the box's grid and window.
  struct sBoxCase {
    int32_t grids;
    int32_t grid;
    bool delayed;
    int32_t window;
  };
  const double channelScale = GetControlDouble(ChannelGroup(0), kChannelScaleId);
  const sBoxCase zoomCases[] = {{1, 0, false, 0}, {2, 1, false, 0}, {4, 3, false, 0}, {2, 1, true, 1}};
  for (const sBoxCase& c : zoomCases) {
    SCOPED_TRACE(testing::Message() << c.grids << " grids, grid " << c.grid
                                    << (c.delayed ? ", zoom window" : ""));
    PauseAcquisition();
    SetControlValueById(kGroupTimebase, 2, c.delayed ? 1 : 0);
    CommitSettingChange(1);
    ASSERT_TRUE(ShowGrids(c.grids));
    ASSERT_EQ(g_Horz.delayedSweep != 0, c.delayed);
    ResumeAcquisition();
    const int32_t before = ZoomHistory().Position();
    double mainScales[2], delayedScales[2];
    auto readScales = [](double* main, double* delayed) {
      for (int32_t mode = 0; mode < 2; ++mode) {
        main[mode] = GetControlDouble(kGroupTimebase, kMainScaleIds[mode]);
        delayed[mode] = GetControlDouble(kGroupTimebase, kDelayedScaleIds[mode]);
      }
    };
    readScales(mainScales, delayedScales);
    ZoomBoxIn(g_pWaveformWnd->GetGridRect(c.grid));
    ASSERT_EQ(ZoomHistory().Position(), before + 1) << "no zoom";
    const sZoomHistoryEntry& e = ZoomHistory().Entry(before);
    EXPECT_EQ(e.grid, c.grid);
    EXPECT_EQ(e.window, c.window);
    // The timebase of the box's window zooms; the other stays.
    double mainAfter[2], delayedAfter[2];
    readScales(mainAfter, delayedAfter);
    const bool mainZoomed = mainAfter[0] != mainScales[0] || mainAfter[1] != mainScales[1];
    const bool delayedZoomed =
        delayedAfter[0] != delayedScales[0] || delayedAfter[1] != delayedScales[1];
    EXPECT_EQ(mainZoomed, c.window == 0);
    EXPECT_EQ(delayedZoomed, c.window == 1);
    // Channel 1 keeps its scale over a box of its grid's height.
    EXPECT_NEAR(GetControlDouble(ChannelGroup(0), kChannelScaleId), channelScale,
                channelScale * kScaleTolerance);
    ZoomDisplay(kUndoZoomAction, kZoomAllSignals, nullptr, nullptr, 0.0, 0.0, 1);
    CommitSettingChange(1);
  }
  PauseAcquisition();
  SetControlValueById(kGroupTimebase, 2, 0);
  CommitSettingChange(1);
  ASSERT_TRUE(ShowGrids(1));
  ResumeAcquisition();

  // A function of channel 1 moves only up and down; one of two constants moves sideways too.
  {
    sFuncSettings* f = FunctionRecord(4);
    ASSERT_NE(f, nullptr);
    const sFuncSettings kept = *f;
    f->operatorKind = kTwoOperandKinds[0];
    f->operand1Kind = 0;
    f->operand2Kind = 0;
    f->sources[0] = 0;
    f->sources[1] = 0;
    EXPECT_TRUE(WaveformPointerNeighbours().FunctionHasWaveformSource(4));
    f->operand1Kind = kOperandConstant;
    f->operand2Kind = kOperandConstant;
    EXPECT_FALSE(WaveformPointerNeighbours().FunctionHasWaveformSource(4));
    *f = kept;
  }

  // A click on channel 1's label selects the channel: its labels take the selection colour.
  CSignalLabel* label = GetSignalLabel(0, 0);
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(label->Hwnd());
  ui::SendMessage(label->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  EXPECT_EQ(label->textColour_, kSignalLabelSelectedColour);
  EXPECT_EQ(GetSignalLabel(0, 1)->textColour_, kSignalLabelSelectedColour);

  // Trigger Setup open: a level change leaves no timer to take the lines away; closed, it does.
  cTrigMarkerNeighbours& markers = TrigMarkerNeighbours();
  auto changeLevel = [](double volts) {
    PauseAcquisition();
    SetControlNumber(ChannelGroup(0), 17, volts);
    CommitSettingChange(1);
    ResumeAcquisition();
  };
  ASSERT_EQ(ViewNeighbours().OpenDialog(kTriggerSetupDialogId, cDlgMgr::kModeless), 1);
  EXPECT_TRUE(markers.IsTriggerSetupOpen());
  markers.KillMarkerTimer();
  changeLevel(0.05);
  EXPECT_FALSE(markers.IsMarkerTimerRunning());
  // The line is found under the pointer, and dragging it up raises the level.
  const RECT grid = g_pWaveformWnd->GetGridRect(0);
  const int32_t x = (grid.left + grid.right) / 2;
  const int32_t row = LevelLineRow(x, grid);
  ASSERT_GE(row, 0) << "the level line was never found";
  cWaveformPointer& pointer = g_pWaveformWnd->Pointer();
  pointer.OnLeftDown(POINT{x, row}, MK_LBUTTON);
  pointer.OnMouseMove(POINT{x, row - kLevelDragRows}, MK_LBUTTON);
  pointer.OnLeftUp(POINT{x, row - kLevelDragRows}, 0);
  EXPECT_GT(GetControlDouble(ChannelGroup(0), kFirstLevelId), 0.05);
  // Roll mode closes the trigger's dialogs.
  SuspendTrigUi();
  ui::testkit::PumpUntilIdle();
  EXPECT_FALSE(ViewNeighbours().IsDialogOpen(kTriggerSetupDialogId));
  EXPECT_FALSE(markers.IsTriggerSetupOpen());
  ResumeTrigUi();
  changeLevel(0.0);
  EXPECT_TRUE(markers.IsMarkerTimerRunning());

  // A screen image with the capture colours: taken in them, the screen back in its scheme.
  constexpr int32_t kCaptureOptionGroup = 35, kCaptureOptionItem = 92;
  SetControlValueById(kCaptureOptionGroup, kCaptureOptionItem, 1);
  auto witness = std::make_unique<cCaptureWitness>();
  cCaptureWitness* seen = witness.get();
  InstallScreenImageNeighbours(std::move(witness));
  EXPECT_TRUE(CaptureScreenImage(ScreenCaptureBitmap(), false, true));
  EXPECT_TRUE(seen->sawCapture);
  EXPECT_FALSE(CaptureColorsActive());
  InstallScreenImageNeighbours(nullptr);
  SetControlValueById(kCaptureOptionGroup, kCaptureOptionItem, 0);

  // Colour grade on channel 1: a lit pixel of the graded picture belongs to channel 1 alone.
  PauseAcquisition();
  SetControlValueById(kGroupDisplay, display_item::kDisplayMode, kColourGradeMode);
  CommitSettingChange(1);
  ResumeAcquisition();
  EXPECT_TRUE(ColourGradePixelOfChannelOne()) << "no graded pixel named channel 1 alone";
  PauseAcquisition();
  SetControlValueById(kGroupDisplay, display_item::kDisplayMode, 0);
  CommitSettingChange(1);

  ResumeAcquisition();
  Close();
}

}  // namespace screen_pointer_test
