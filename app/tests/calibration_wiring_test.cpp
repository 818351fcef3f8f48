// The calibration's progress and cancel callback as the application installs it: a calibration
// holds the GUI thread for minutes, and every move of its progress bar lets the screen live (the
// repaints, the expired messages) while everything that could act on the instrument or end the
// program waits in the queue, in its order, for the run to end.
#include "app/calibration_wiring.h"

#include <gtest/gtest.h>

#include <vector>

#include "calibration/cal_neighbours.h"
#include "calibration/cal_progress.h"
#include "core/system_action.h"
#include "gui/scope_view.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "remote/gui_execute.h"
#include "remote/remote_support.h"
#include "settings/cal_group.h"

namespace calibration_wiring_test {

using ui::testkit::Recorder;

constexpr WPARAM kDefaultSetupAction = 51;
constexpr WPARAM kCalibrationCommand = 32439;
constexpr WPARAM kExpiredSlot = 3;
constexpr int kQuitCode = 7;

// The thread's queue emptied, a quit request too (one ends a pump of the test kit).
void DrainQueue() {
  MSG msg;
  do {
    ui::testkit::PumpUntilIdle();
  } while (ui::PeekMessage(&msg, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE));
}

class CalProgressPump : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCalibrationContracts();
    CalProgressClock().ClearCancel();
    view_ = recorder_.Create("view");
    SetSystemActionWindow(view_);
    DrainQueue();
    recorder_.Clear();
  }
  void TearDown() override {
    SetSystemActionWindow(HWND());
    InstallCalNeighbours(nullptr);
    InstallRemoteNeighbours(nullptr);
    InstallCalGroupNeighbours(nullptr);
    DrainQueue();
  }

  Recorder recorder_;
  HWND view_;
};

// What waits for the run: input, a remote command (a second *CAL? among them), a menu command (the
// calibration dialog's), another action of the view (Default Setup), a settings commit, a close.
TEST_F(CalProgressPump, AStepsProgressRunsTheScreensMessagesAndLeavesTheRestQueued) {
  struct Held {
    const char* what;
    UINT msg;
    WPARAM wParam;
  };
  const Held held[] = {
      {"front-panel word", WM_PANEL_WORD, 0x2A},
      {"remote command", kRemoteUnitMessage, 0},
      {"menu command", WM_COMMAND, kCalibrationCommand},
      {"view action", WM_SYSTEM_ACTION, kDefaultSetupAction},
      {"settings commit", WM_DEFERRED_COMMIT, 0},
      {"key", WM_KEYDOWN, 'A'},
      {"close", WM_CLOSE, 0},
  };
  for (const Held& h : held) ASSERT_TRUE(ui::PostMessage(view_, h.msg, h.wParam, 0)) << h.what;
  // The timer thread says that a shown message's time ran out; the view wants repainting.
  ASSERT_TRUE(ui::testkit::PostFromHelper(view_, WM_MESSAGE_EXPIRED, kExpiredSlot, 0));
  ui::InvalidateRect(view_, nullptr, TRUE);
  ui::PostQuitMessage(kQuitCode);

  EXPECT_EQ(CalNeighbours().CalProgress(0), 0);

  EXPECT_EQ(recorder_.Count(WM_MESSAGE_EXPIRED), 1u);
  EXPECT_EQ(recorder_.Count(WM_PAINT), 1u);
  for (const Held& h : held) EXPECT_EQ(recorder_.Count(h.msg), 0u) << h.what;
  std::vector<UINT> expected;
  for (const Held& h : held) expected.push_back(h.msg);
  EXPECT_EQ(ui::testkit::QueuedCodes(), expected) << "still queued, in their order";
  // The quit request too: after the queued messages.
  for (size_t i = 0; i < expected.size(); ++i) {
    MSG msg;
    ASSERT_TRUE(ui::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE));
  }
  MSG quit;
  ASSERT_TRUE(ui::PeekMessage(&quit, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(quit.message, WM_QUIT);
  EXPECT_EQ(quit.wParam, static_cast<WPARAM>(kQuitCode));
}

// The bar's other moves pump too (a new phase, the bar filled at a pass's end); an exclusion of
// seconds moves no bar and pumps nothing.
TEST_F(CalProgressPump, EveryMoveOfTheBarPumps) {
  struct Case {
    const char* what;
    int32_t n;
    bool pumps;
  };
  const Case cases[] = {
      {"new phase", 60, true},
      {"step", 0, true},
      {"bar filled", cCalProgressClock::kFillBar, true},
      {"seconds excluded", -30, false},
  };
  for (const Case& c : cases) {
    recorder_.Clear();
    ui::InvalidateRect(view_, nullptr, TRUE);
    CalNeighbours().CalProgress(c.n);
    EXPECT_EQ(recorder_.Count(WM_PAINT), c.pumps ? 1u : 0u) << c.what;
    ui::testkit::PumpUntilIdle();
  }
  recorder_.Clear();
  ui::InvalidateRect(view_, nullptr, TRUE);
  CalNeighbours().SetProgressPercent(100);
  EXPECT_EQ(recorder_.Count(WM_PAINT), 1u) << "the bar set to the end of a pass";
}

}  // namespace calibration_wiring_test
