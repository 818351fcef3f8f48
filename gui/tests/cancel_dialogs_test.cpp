// The cancel box, shown and hidden by a stand-in timer thread while the GUI thread is busy, and
// the progress dialog's runs, message area and Cancel.
#include "gui/cancel_dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/thread_control.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace cancel_dialogs_test {

using dialog_test::DialogTest;

// The timer thread's hidden window, as the application's timer service window answers the two
// messages, on a thread of its own that pumps until it is told to end.
class TimerThread {
 public:
  // Returns only once the window exists and its handle is published, so a test can ask for the box
  // straight away. The wait also keeps the local promise alive while the thread still refers to
  // it.
  TimerThread() {
    std::promise<void> ready;
    std::future<void> up = ready.get_future();
    // Started in the constructor's body, after window_ has been constructed, because the thread
    // writes to that member.
    thread_ = std::thread([this, &ready] {
      WNDCLASS wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = kClass;
      ui::RegisterClass(wc);
      // Created on this thread because a window's messages are handled by the thread that made it.
      // That lets the box work while the test thread pumps nothing.
      window_ = ui::CreateWindowEx(0, kClass, "Timer server", 0, 0, 0, 0, 0, HWND(), HMENU(),
                                   nullptr, nullptr);
      g_hTimerWndValue = window_.value;
      ready.set_value();
      // GetMessage returns 0 for the quit message and -1 on an error; both end the loop and with
      // it the thread.
      MSG msg{};
      while (ui::GetMessage(&msg, HWND(), 0, 0) > 0) ui::DispatchMessage(&msg);
    });
    up.wait();
  }
  // The handle is cleared first, so later requests find no timer window. The posted WM_CLOSE then
  // leads to DestroyWindow, WM_DESTROY and the quit message on the owning thread, after which the
  // join returns.
  ~TimerThread() {
    g_hTimerWndValue = 0;
    ui::PostMessage(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

 private:
  static constexpr const char* kClass = "CancelBoxTestTimer";
  static LRESULT Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_SHOW_CANCEL_BOX:
        // The position travels as x in wParam and y in lParam. The casts back to int32_t restore
        // the sign, so -1 arrives as -1.
        ShowCancelBoxHere(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
        return 0;
      case WM_HIDE_CANCEL_BOX:
        HideCancelBoxHere(HWND(static_cast<uint32_t>(lParam)));
        return 0;
      case WM_CLOSE:
        ui::DestroyWindow(h);
        return 0;
      case WM_DESTROY:
        ui::PostQuitMessage(0);
        return 0;
      default:
        return ui::DefWindowProc(h, msg, wParam, lParam);
    }
  }
  std::thread thread_;
  HWND window_;
};

class CancelBox : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    box_ = g_pDlgMgr->GetDialog(kCancelDialogId);
    ASSERT_NE(box_, nullptr);
  }
  // The box is hidden while its thread still pumps, then the thread is ended, and only then does
  // the base fixture clean up. Ending the thread first would leave nobody to answer the hide
  // request.
  void TearDown() override {
    HideCancelDlg(HWND());
    timer_.reset();
    DialogTest::TearDown();
  }
  // The centre of the box's Cancel button on the screen.
  POINT CancelPoint() const {
    RECT r{};
    ui::GetWindowRect(ui::GetDlgItem(box_->Hwnd(), IDCANCEL), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Built with the fixture, so the timer window is already up when SetUp runs.
  std::unique_ptr<TimerThread> timer_ = std::make_unique<TimerThread>();
  CDlgInterface* box_ = nullptr;
};

TEST_F(CancelBox, ShowsWhereAskedOnTheTimerThreadWithThePointerAtItsClientCorner) {
  const struct {
    int32_t x, y;
    // A -1 selects the default for that axis alone, 450 across or 300 down: (100, -1) gives left
    // 100 and top 300.
    LONG left, top;
  } cases[] = {{-1, -1, 450, 300}, {100, -1, 100, 300}, {-1, 120, 450, 120}};
  for (const auto& c : cases) {
    ShowCancelDlg(c.x, c.y);
    // Checked without pumping or waiting, so ShowCancelDlg must not return before the other thread
    // has opened the box.
    ASSERT_TRUE(g_pDlgMgr->IsDialogOpen(kCancelDialogId)) << c.x << "," << c.y;
    const RECT r = box_->GetDialogRect();
    EXPECT_EQ(r.left, c.left) << c.x << "," << c.y;
    EXPECT_EQ(r.top, c.top) << c.x << "," << c.y;
    POINT corner{0, 0}, pointer{};
    ui::ClientToScreen(box_->Hwnd(), &corner);
    ui::GetCursorPos(&pointer);
    EXPECT_EQ(pointer.x, corner.x);
    EXPECT_EQ(pointer.y, corner.y);
    HideCancelDlg(HWND());
    EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kCancelDialogId));
  }
}

TEST_F(CancelBox, CancelAnswersWhileTheGuiThreadIsBusyAndTheFlagStaysUntilTheNextShow) {
  ShowCancelDlg(-1, -1);
  ASSERT_EQ(IsCancelRequested(), 0);
  // The user clicks Cancel; this thread runs its operation and pumps nothing meanwhile.
  const POINT at = CancelPoint();
  ui::input::MouseButton(at, ui::input::Button::kLeft, true);
  ui::input::MouseButton(at, ui::input::Button::kLeft, false);
  // One deadline covers both waiting loops, so a click that gets lost fails the test instead of
  // hanging it.
  const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int32_t steps = 0;
  while (!IsCancelRequested() && std::chrono::steady_clock::now() < watchdog) {
    ++steps;  // one step of the long operation
    std::this_thread::yield();
  }
  ASSERT_EQ(IsCancelRequested(), 1) << "the operation saw no cancel after " << steps << " steps";
  // The box closes on its own thread right after.
  while (g_pDlgMgr->IsDialogOpen(kCancelDialogId) && std::chrono::steady_clock::now() < watchdog)
    std::this_thread::yield();
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kCancelDialogId));
  // Closed, the flag stays set; the next box clears it.
  HideCancelDlg(HWND());
  EXPECT_EQ(IsCancelRequested(), 1);
  ShowCancelDlg(-1, -1);
  EXPECT_EQ(IsCancelRequested(), 0);
}

TEST_F(CancelBox, TheEndOfTheSessionCancelsAndClearCancelRequestClears) {
  ShowCancelDlg(-1, -1);
  ASSERT_TRUE(box_->Hwnd());
  // SendMessage returns after the box's own thread has handled the message, so the checks below
  // need no wait. TRUE lets the session end.
  EXPECT_EQ(ui::SendMessage(box_->Hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(IsCancelRequested(), 1);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kCancelDialogId));
  ClearCancelRequest();
  EXPECT_EQ(IsCancelRequested(), 0);
}

// Uses no fixture, so no TimerThread is running and there is no window to send the requests to.
TEST(CancelBoxAlone, WithoutATimerWindowOnlyTheFlagIsCleared) {
  ASSERT_FALSE(GetTimerWindow());
  ShowCancelDlg(-1, -1);
  HideCancelDlg(HWND());
  EXPECT_EQ(IsCancelRequested(), 0);
}

// ---- the progress dialog

class ProgressDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InstallViewNeighbours(nullptr);
    dlg_ = dynamic_cast<CCancelProgressMsgDlg*>(g_pDlgMgr->GetDialog(kProgressDialogId));
    ASSERT_NE(dlg_, nullptr);
  }
  void Open() {
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kProgressDialogId, 0, cDlgMgr::kBeside, 0, 2), 1);
    Pump();
  }
  int32_t BarPosition() const {
    // Asks the control itself, so the tests compare what the bar shows and not a value kept by the
    // dialog.
    return static_cast<int32_t>(ui::SendMessage(dlg_->Progress().Hwnd(), PBM_GETPOS, 0, 0));
  }
  int32_t Height() const {
    const RECT r = dlg_->GetDialogRect();
    return r.bottom - r.top;
  }
  CCancelProgressMsgDlg* dlg_ = nullptr;
};

TEST_F(ProgressDialog, RunsAdvanceToTheirLimitAndFinishFull) {
  Open();
  using Dlg = CCancelProgressMsgDlg;
  // Each case begins with kStart, which takes the bar back to 0. An advance is held at 97, so a
  // full bar appears only when a run finishes at 100.
  const struct {
    const char* name;
    int32_t mode, step, position;
    bool running;
  } cases[] = {
      {"advance to 200 stops at 97", Dlg::kAdvance, 200, 97, true},
      {"advance to 40", Dlg::kAdvance, 40, 40, true},
      {"finish at 100 fills the bar", Dlg::kFinish, 100, 100, false},
      {"stop", Dlg::kStop, 0, 0, false},
  };
  for (const auto& c : cases) {
    dlg_->AdvanceProgress(Dlg::kStart, 0);
    dlg_->AdvanceProgress(c.mode, c.step);
    EXPECT_EQ(BarPosition(), c.position) << c.name;
    EXPECT_EQ(dlg_->Running(), c.running) << c.name;
  }
  // An advance never goes back, and the finished run takes no more advances.
  dlg_->AdvanceProgress(Dlg::kStart, 0);
  dlg_->AdvanceProgress(Dlg::kAdvance, 30);
  // The step is a position, not an increment: after 30, a step of 10 leaves the bar at 30 instead
  // of moving it to 40.
  dlg_->AdvanceProgress(Dlg::kAdvance, 10);
  EXPECT_EQ(BarPosition(), 30);
  // Finishing at 30 ends the run without filling the bar, so the advance to 60 that follows is
  // ignored.
  dlg_->AdvanceProgress(Dlg::kFinish, 30);
  dlg_->AdvanceProgress(Dlg::kAdvance, 60);
  EXPECT_EQ(BarPosition(), 30);
}

TEST_F(ProgressDialog, TheViewsActionsOpenTheDialogAndATickAfterARunStartsAgainAtZero) {
  CScopeView view;
  // The view is driven by action numbers: 448 opens the dialog, 450 shows the operation's texts,
  // 451 moves the bar to the target and 449 closes the dialog.
  view.RunAction(448);
  ASSERT_TRUE(dlg_->IsOpen());
  dlg_->SetOperation(7, "Computing", "Jitter Analysis");
  dlg_->SetProgressTarget(50);
  view.RunAction(450);
  EXPECT_EQ(dlg_->Message().GetText(), "Computing");
  char caption[64] = {};
  ui::GetWindowText(dlg_->Hwnd(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Jitter Analysis");
  EXPECT_EQ(dlg_->GetOperationId(), 7);
  view.RunAction(451);
  EXPECT_EQ(BarPosition(), 50);
  // An advance within a run cannot move the bar back, so the drop from 50 to 0 shows that this
  // tick began a new run. Running is still true afterwards.
  dlg_->SetProgressTarget(0);
  view.RunAction(451);
  EXPECT_EQ(BarPosition(), 0);
  EXPECT_TRUE(dlg_->Running());
  view.SetOperationCount(1);
  view.RunAction(449);
  EXPECT_FALSE(dlg_->IsOpen());
}

TEST_F(ProgressDialog, TheMessageLineGrowsTheDialogOnceAndAnEmptyMessageShrinksIt) {
  Open();
  const int32_t bare = Height();
  const RECT line = dlg_->Message().GetRect();
  const int32_t h = line.bottom - line.top;
  ASSERT_GT(h, 0);
  EXPECT_FALSE(dlg_->MessageShown());
  // Repeats are deliberate: a second message must not add the line's height h again, and a second
  // null must not shrink the dialog below its bare height. The last step shows that it can grow
  // again.
  const struct {
    const char* message;
    int32_t height;
  } steps[] = {{"first", bare + h}, {"second", bare + h}, {nullptr, bare}, {nullptr, bare},
               {"again", bare + h}};
  for (const auto& s : steps) {
    dlg_->SetOperation(1, s.message, nullptr);
    dlg_->UpdateTexts();
    EXPECT_EQ(Height(), s.height) << (s.message ? s.message : "none");
    EXPECT_EQ(dlg_->MessageShown(), s.message != nullptr);
  }
}

TEST_F(ProgressDialog, CancelRaisesTheFlagAndLeavesTheDialogOpen) {
  Open();
  dlg_->AdvanceProgress(CCancelProgressMsgDlg::kStart, 0);
  // Confirms that the start left the flag clear, so the 1 read later comes from the click.
  ASSERT_EQ(dlg_->IsCancelPressed(), 0);
  ui::SendMessage(ui::GetDlgItem(dlg_->Hwnd(), IDCANCEL), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(dlg_->IsCancelPressed(), 1);
  // Cancel ends the run but does not close the dialog, unlike the cancel box, which closes itself.
  EXPECT_FALSE(dlg_->Running());
  EXPECT_TRUE(dlg_->IsOpen());
}

}  // namespace cancel_dialogs_test
