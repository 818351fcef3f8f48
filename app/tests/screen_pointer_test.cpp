// The pointer, the view and the display of the running program on the simulated board: a zoom
// box aims the zoom at its own grid and window, a function of a waveform keeps its vertical move,
// a click on a signal's label selects the signal, Trigger Setup holds the level lines and roll
// mode closes it, and a screen image taken with the capture colours shows them only while it is
// taken.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/tests/started_app.h"
#include "core/run_state.h"
#include "display/screen_coords.h"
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

class ScreenPointerTest : public vantor::testing::StartedAppTest {
 protected:
  // Shows `count` grids and waits (with a watchdog) until the display laid them out.
  static bool ShowGrids(int32_t count) {
    PauseAcquisition();
    SetControlValueById(kGroupDisplay, kGridCount, count);
    CommitSettingChange(1);
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (ActiveGridCount() != count ||
           g_pWaveformWnd->GetGridRect(count - 1).bottom <= g_pWaveformWnd->GetGridRect(count - 1).top) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ui::testkit::PumpUntilIdle();
      std::this_thread::yield();
    }
    return true;
  }
  // Draws a box in the upper left of a grid and clicks inside it, as the user zooms.
  static void ZoomBoxIn(const RECT& grid) {
    cWaveformPointer& pointer = g_pWaveformWnd->Pointer();
    const POINT from{grid.left + (grid.right - grid.left) / 10, grid.top + 2};
    const POINT to{grid.left + (grid.right - grid.left) / 3, grid.top + (grid.bottom - grid.top) / 4};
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
  const sBoxCase boxes[] = {{1, 0, false, 0}, {2, 1, false, 0}, {4, 3, false, 0}, {2, 1, true, 1}};
  for (const sBoxCase& c : boxes) {
    SCOPED_TRACE(testing::Message() << c.grids << " grids, grid " << c.grid
                                    << (c.delayed ? ", zoom window" : ""));
    PauseAcquisition();
    SetControlValueById(kGroupTimebase, 2, c.delayed ? 1 : 0);
    CommitSettingChange(1);
    ASSERT_TRUE(ShowGrids(c.grids));
    ASSERT_EQ(g_Horz.delayedSweep != 0, c.delayed);
    ResumeAcquisition();
    const int32_t before = ZoomHistory().Position();
    ZoomBoxIn(g_pWaveformWnd->GetGridRect(c.grid));
    ASSERT_EQ(ZoomHistory().Position(), before + 1) << "no zoom";
    const sZoomHistoryEntry& e = ZoomHistory().Entry(before);
    EXPECT_EQ(e.grid, c.grid);
    EXPECT_EQ(e.window, c.window);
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
  // Roll mode closes the trigger's dialogs.
  SuspendTrigUi();
  ui::testkit::PumpUntilIdle();
  EXPECT_FALSE(ViewNeighbours().IsDialogOpen(kTriggerSetupDialogId));
  EXPECT_FALSE(markers.IsTriggerSetupOpen());
  ResumeTrigUi();
  changeLevel(0.0);
  EXPECT_TRUE(markers.IsMarkerTimerRunning());

  // A screen image with the capture colours: taken in them, the screen back in its scheme.
  auto witness = std::make_unique<cCaptureWitness>();
  cCaptureWitness* seen = witness.get();
  InstallScreenImageNeighbours(std::move(witness));
  EXPECT_TRUE(CaptureScreenImage(ScreenCaptureBitmap(), false, true));
  EXPECT_TRUE(seen->sawCapture);
  EXPECT_FALSE(CaptureColorsActive());
  InstallScreenImageNeighbours(nullptr);

  ResumeAcquisition();
  Close();
}

}  // namespace screen_pointer_test
