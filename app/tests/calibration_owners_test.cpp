// The calibration's runs on the started instrument, through the application's calibration owners
// and its dialogs: the open Cal Debug dialog's "Cur" counts the iterations of a debug run, and a
// user calibration ends with the display cleared on every channel and the Calibration dialog
// active. The runs are a family's of scripted steps, so that they take no board time.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/tests/started_app.h"
#include "calibration/cal_commands.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_progress.h"
#include "calibration/tests/cal_fixtures.h"
#include "core/analysis_requests.h"
#include "core/signal_set.h"
#include "gui/cal_debug_dlg.h"
#include "gui/cal_dlg.h"
#include "gui/cancel_dialogs.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "platform/ui/input.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "platform/ui/winuser.h"
#include "settings/cal_controls.h"
#include "signals/constant_sets.h"
#include "settings/control_kinds.h"

namespace calibration_owners_test {

constexpr int32_t kIterations = 3;
constexpr uint32_t kClearedBits = 128 | 2;
constexpr double kUserScale = 0.5, kStepScale = 0.2;
constexpr auto kClickWatchdog = std::chrono::seconds(10);

// The change bits the run hands the analysis, by signal.
class cChangeBitsRecorder final : public cAnalysisNeighbours {
 public:
  void AddChangeBits(int32_t signal, uint32_t bits, int32_t) override {
    if ((bits & kClearedBits) == kClearedBits) cleared.insert(signal);
  }
  std::set<int32_t> cleared;
};

class CalibrationOwners : public vantor::testing::StartedAppTest {
 protected:
  void StartWithScriptedFamily() {
    Start();
    ui::testkit::PumpUntilIdle();
    kept_ = g_pCalMgr;
    family_.SetFamilyDefaults();
    g_pCalMgr = &family_;
  }
  void CloseWithOwnFamily() {
    g_pCalMgr = kept_;
    InstallAnalysisNeighbours(nullptr);
    Close();
  }
  std::string CurrentRun() const {
    auto* dlg = dynamic_cast<CCalDebugDlg*>(g_pDlgMgr->GetOpenDialog(kCalDebugDialogId));
    return dlg ? dlg->ItemText(CCalDebugDlg::kCurrentId) : std::string("(closed)");
  }

  caltest::cDummyMgr family_;
  cCalMgr* kept_ = nullptr;
  ui::testkit::BoxScript calBoxes_;
};

TEST_F(CalibrationOwners, CalDebugsCurCountsEveryIterationOfADebugRun) {
  StartWithScriptedFamily();
  caltest::cScriptedStep step("Step");
  std::vector<std::string> shown;
  step.onRun = [&](int32_t) { shown.push_back(CurrentRun()); };
  family_.AddMainCal(&step, kCalFlagMain);
  ASSERT_EQ(ViewNeighbours().OpenDialog(kCalDebugDialogId, cDlgMgr::kModeless), 1);
  ui::testkit::PumpUntilIdle();
  SetControlValueById(kGroupCalibration, kCalCount, kIterations);

  family_.RunDebugEntry(family_.GetLogEntryCount() - 1);

  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3"}));
  g_pDlgMgr->CloseDialog(kCalDebugDialogId, 0);
  CloseWithOwnFamily();
}

TEST_F(CalibrationOwners, AUserCalibrationEndsWithTheDisplayClearedAndTheCalibrationDialogActive) {
  StartWithScriptedFamily();
  caltest::cScriptedStep main("Main");
  family_.AddMainCal(&main, kCalFlagMain);
  auto recorder = std::make_unique<cChangeBitsRecorder>();
  cChangeBitsRecorder* bits = recorder.get();
  InstallAnalysisNeighbours(std::move(recorder));
  ASSERT_FALSE(g_pDlgMgr->IsDialogOpen(kCalDialogId));

  EXPECT_EQ(family_.RunUserCalibration(), kCalPassed);
  ui::testkit::PumpUntilIdle();

  std::set<int32_t> installed;
  sSignalSetIter it(g_InstalledChannels);
  for (int32_t ch = 0; it.Next(ch);) installed.insert(ch);
  ASSERT_FALSE(installed.empty());
  EXPECT_EQ(bits->cleared, installed) << "every channel starts afresh";
  ASSERT_TRUE(g_pDlgMgr->IsDialogOpen(kCalDialogId));
  EXPECT_EQ(g_pDlgMgr->GetLastInOrder(), g_pDlgMgr->GetOpenDialog(kCalDialogId)->Hwnd())
      << "the most recent dialog";
  g_pDlgMgr->CloseDialog(kCalDialogId, 0);
  CloseWithOwnFamily();
}

// The user presses Cancel on the "Operation In Progress ..." box while a step runs (the GUI thread
// busy in it, pumping nothing), and answers Yes to the question: the run ends after that step, the
// steps after it do not run, and the settings the step changed are the user's again.
TEST_F(CalibrationOwners, ACancelAtTheProgressBoxEndsTheRunAfterItsStepWithTheSetupRestored) {
  StartWithScriptedFamily();
  caltest::cScriptedStep first("First"), second("Second");
  family_.AddMainCal(&first, kCalFlagMain);
  family_.AddMainCal(&second, kCalFlagMain);
  SetControlValueById(kGroupCalibration, kCalMemProtect, 0);
  SetControlNumber(kGroupFirstChannel, kChScale, kUserScale);
  bool clicked = false;
  first.onRun = [&](int32_t) {
    SetControlNumber(kGroupFirstChannel, kChScale, kStepScale);
    CDlgInterface* box = g_pDlgMgr->GetOpenDialog(kCancelDialogId);
    if (!box) return;
    RECT r{};
    ui::GetWindowRect(ui::GetDlgItem(box->Hwnd(), IDCANCEL), &r);
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ui::input::MouseButton(at, ui::input::Button::kLeft, true);
    ui::input::MouseButton(at, ui::input::Button::kLeft, false);
    // The box answers on its own thread.
    const auto watchdog = std::chrono::steady_clock::now() + kClickWatchdog;
    while (!IsCancelRequested() && std::chrono::steady_clock::now() < watchdog)
      std::this_thread::yield();
    clicked = IsCancelRequested() != 0;
  };
  ui::testkit::BoxScript boxes;
  boxes.Answer(IDYES);

  StartCalibration();
  ui::testkit::PumpUntilIdle();

  ASSERT_TRUE(clicked) << "the box was not up, or took no click";
  EXPECT_EQ(LastCalibrationResult(), kCalAborted);
  EXPECT_EQ(second.runs, 0u) << "the run ends after the step";
  std::vector<std::string> texts;
  for (const ui::MessageBoxRequest& b : boxes.Shown()) texts.push_back(b.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Are you sure you want to Cancel Calibration?",
                                             "Calibration Cancelled"}));
  EXPECT_DOUBLE_EQ(GetControlDouble(kGroupFirstChannel, kChScale), kUserScale);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kCancelDialogId));
  CalProgressClock().ClearCancel();
  g_pDlgMgr->CloseDialog(kCalDialogId, 0);
  CloseWithOwnFamily();
}

}  // namespace calibration_owners_test
