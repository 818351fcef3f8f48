/*
 * Tests ActiveUIObject, a thread with a message loop, and cTransientDialog, which shows a dialog
 * on a thread of its own. Recording writes the stages of its life to a shared Log that can still
 * be read after the object is gone. TestDialog makes a plain window and counts its own
 * destruction, so the tests can check who frees it and when. Before they look at a thread's
 * results, the tests wait until it is blocked or has ended.
 */
#include "core/active_ui_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace {

using plat::clock::VirtualClock;

// Numbers from WM_APP up are left to applications, so these two do not collide with system
// messages.
constexpr UINT kWork = WM_APP + 1;
constexpr UINT kBlock = WM_APP + 2;

struct Log {
  std::mutex mutex;
  std::vector<std::string> entries;
  void Add(std::string e) {
    std::lock_guard<std::mutex> hold(mutex);
    entries.push_back(std::move(e));
  }
  // Returns a copy taken under the lock, as the object's thread may still be adding entries.
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> hold(mutex);
    return entries;
  }
};

class Recording : public ActiveUIObject {
 public:
  explicit Recording(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  ~Recording() override {
    // Stops while the object is still complete, because the thread calls the overrides below and
    // uses log_. This also puts "destroyed" after the "exit" entry.
    Stop();
    log_->Add("destroyed");
  }
  // Set by the test to let the handler of kBlock go on.
  std::shared_ptr<plat::Event> go = plat::Event::Create(true, false);
  // Set by the handler once it is inside kBlock, so the test knows that the thread is busy.
  std::shared_ptr<plat::Event> entered = plat::Event::Create(true, false);

 protected:
  bool InitInstance() override {
    log_->Add("init");
    return ActiveUIObject::InitInstance();
  }
  // Messages posted to a thread have no window and so reach no window procedure; they are recorded
  // here instead. Returning false leaves them to the loop's normal handling.
  bool PreTranslateMessage(MSG& msg) override {
    if (msg.message == kWork) log_->Add("work " + std::to_string(msg.wParam));
    if (msg.message == kBlock) {
      entered->Set();
      plat::WaitFor(go, INFINITE);
      log_->Add("unblocked");
    }
    return false;
  }
  int ExitInstance(int runResult) override {
    log_->Add("exit " + std::to_string(runResult));
    return ActiveUIObject::ExitInstance(runResult);
  }

 private:
  std::shared_ptr<Log> log_;
};

TEST(ActiveUIObjectTest, StopEndsAfterThePostedMessagesAndJoins) {
  auto log = std::make_shared<Log>();
  // The count covers the whole process, so the test compares it with an earlier reading and not
  // with a fixed number.
  const uint32_t before = ActiveUIObject::ConstructedCount();
  Recording r(log);
  EXPECT_EQ(ActiveUIObject::ConstructedCount(), before + 1);
  ASSERT_TRUE(r.Start());
  // Posted before the stop, so all three must be handled, in this order, ahead of the exit entry.
  for (WPARAM i = 0; i < 3; ++i) ui::PostThreadMessage(r.ThreadId(), kWork, i, 0);
  r.Stop();
  EXPECT_FALSE(r.IsRunning());
  EXPECT_EQ(r.ExitCode(), 0u);
  EXPECT_EQ(log->Get(),
            (std::vector<std::string>{"init", "work 0", "work 1", "work 2", "exit 0"}));
  r.Stop();  // again: nothing left to do
}

TEST(ActiveUIObjectTest, RequestStopEndsAnIdleThreadAtItsNextIdleMoment) {
  auto log = std::make_shared<Log>();
  Recording r(log);
  ASSERT_TRUE(r.Start());
  // Makes sure that the request meets a sleeping thread, which has to be woken by RequestStop
  // itself as the test posts nothing.
  ASSERT_TRUE(VirtualClock::AwaitBlocked(1));  // idle, asleep in its queue
  EXPECT_FALSE(r.IsStopRequested());
  r.RequestStop();
  EXPECT_TRUE(r.IsStopRequested());
  EXPECT_EQ(plat::WaitFor(r.Handle(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(r.ExitCode(), 0u);
}

TEST(ActiveUIObjectTest, ObjectIsNeverFreedWhileItsThreadStillRuns) {
  VirtualClock vc;
  auto log = std::make_shared<Log>();
  auto* r = new Recording(log);
  ASSERT_TRUE(r->Start());
  ui::PostThreadMessage(r->ThreadId(), kBlock, 0, 0);
  // From here on the thread is held inside its handler, so the destructor is certain to find it
  // busy.
  ASSERT_EQ(plat::WaitFor(r->entered, INFINITE), WAIT_OBJECT_0);
  // Copied while the object surely exists; reading r->go later would race with the deleter.
  std::shared_ptr<plat::Event> go = r->go;

  // Deleting waits for the busy thread, which goes on only when this test sets the event. Done on
  // the test's own thread, it would wait for ever.
  auto deleter = plat::Thread::Create([r] {
    delete r;
    return DWORD{0};
  });
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));  // the busy thread and the deleter
  vc.Advance(1000);                             // far beyond any bounded wait
  ASSERT_TRUE(VirtualClock::AwaitBlocked(2));
  EXPECT_FALSE(deleter->HasEnded());
  go->Set();
  ASSERT_TRUE(deleter->Join());
  // "exit 0" before "destroyed" shows that the object outlived its thread's last step.
  EXPECT_EQ(log->Get(), (std::vector<std::string>{"init", "unblocked", "exit 0", "destroyed"}));
}

// There is no thread to wait for, so Stop has to return by itself. The log is read before the
// destructor adds its entry.
TEST(ActiveUIObjectTest, StopBeforeStartIsHarmless) {
  auto log = std::make_shared<Log>();
  Recording r(log);
  r.Stop();
  EXPECT_FALSE(r.IsRunning());
  EXPECT_TRUE(log->Get().empty());
}

// ---- cTransientDialog

class TestDialog : public cDialogObject {
 public:
  // With `fails` set, CreateModeless reports failure and the handle stays 0, as for a dialog whose
  // window could not be made. The counter is shared, so it outlives the dialog.
  explicit TestDialog(std::shared_ptr<std::atomic<int>> deleted, bool fails = false)
      : deleted_(std::move(deleted)), fails_(fails) {}
  ~TestDialog() override { ++*deleted_; }

  bool CreateModeless(uint32_t resourceId, HWND parent) override {
    resourceId_ = resourceId;
    parent_ = parent;
    if (fails_) return false;
    WNDCLASS probe;
    // The window class stays registered after a dialog is gone, so later dialogs find it here.
    if (!ui::GetClassInfo("TestDialog", &probe)) {
      WNDCLASS wc;
      wc.lpfnWndProc = ui::DefWindowProc;
      wc.lpszClassName = "TestDialog";
      ui::RegisterClass(wc);
    }
    const HWND h = ui::CreateWindowEx(0, "TestDialog", "Please wait", WS_POPUP, 5, 5, 201, 101,
                                      parent, nullptr, nullptr, nullptr);
    // Atomic, as the dialog's thread writes it and the test reads it.
    hwnd_.store(h.value);
    return static_cast<bool>(h);
  }
  HWND GetSafeHwnd() const override { return HWND{hwnd_.load()}; }

  std::atomic<uint32_t> resourceId_{0};
  HWND parent_;

 private:
  std::shared_ptr<std::atomic<int>> deleted_;
  bool fails_;
  std::atomic<uint32_t> hwnd_{0};
};

TEST(TransientDialogTest, ShowsTheDialogCentredOnItsOwnThread) {
  auto deleted = std::make_shared<std::atomic<int>>(0);
  auto owned = std::make_unique<TestDialog>(deleted);
  // Ownership moves into the cTransientDialog below, so this pointer is good only until the inner
  // block ends.
  TestDialog* dlg = owned.get();
  HWND h;
  {
    cTransientDialog t(856, std::move(owned), nullptr);
    EXPECT_EQ(t.GetDialog(), dlg);
    ASSERT_TRUE(VirtualClock::AwaitBlocked(1));  // shown, and idle
    h = dlg->GetSafeHwnd();
    ASSERT_TRUE(ui::IsWindow(h));
    EXPECT_EQ(dlg->resourceId_.load(), 856u);
    // No parent was given, and the dialog is handed the desktop window in its place.
    EXPECT_EQ(dlg->parent_, ui::GetDesktopWindow());
    EXPECT_EQ(ui::GetWindowThreadId(h), t.ThreadId());
    EXPECT_EQ(t.MainWindow(), h);
    RECT r;
    ASSERT_TRUE(ui::GetWindowRect(h, &r));
    // 640 / 2 - 201 / 2 and 480 / 2 - 101 / 2, size kept.
    EXPECT_EQ(r.left, 220);
    // The halves are cut to whole pixels: 320 - 100 gives 220 and 240 - 50 gives 190.
    EXPECT_EQ(r.top, 190);
    EXPECT_EQ(r.right - r.left, 201);
    EXPECT_EQ(r.bottom - r.top, 101);
    EXPECT_TRUE(ui::IsWindowVisible(h));
    EXPECT_EQ(ui::GetTopWindow(nullptr), h);
    EXPECT_EQ(*deleted, 0);
  }
  // Leaving the block destroyed the cTransientDialog, which must take both the window and the
  // dialog object with it.
  EXPECT_FALSE(ui::IsWindow(h));
  EXPECT_EQ(*deleted, 1);
}

TEST(TransientDialogTest, DialogWhoseWindowWasNeverMadeIsStillFreed) {
  auto deleted = std::make_shared<std::atomic<int>>(0);
  {
    cTransientDialog t(859, std::make_unique<TestDialog>(deleted, true), nullptr);
    EXPECT_EQ(plat::WaitFor(t.Handle(), INFINITE), WAIT_OBJECT_0);  // nothing to run
    EXPECT_EQ(t.ExitCode(), 0u);
    // The dialog object can still be reached after its thread has ended; it is freed with the
    // cTransientDialog.
    EXPECT_FALSE(t.GetDialog()->GetSafeHwnd());
  }
  EXPECT_EQ(*deleted, 1);
}

TEST(TransientDialogTest, PlainDialogComesFromTheInstalledFactory) {
  {
    cTransientDialog none(859, nullptr, nullptr);  // no factory: nothing to show
    EXPECT_EQ(none.GetDialog(), nullptr);
    EXPECT_EQ(plat::WaitFor(none.Handle(), INFINITE), WAIT_OBJECT_0);
  }
  auto deleted = std::make_shared<std::atomic<int>>(0);
  // The factory serves a cTransientDialog that is given no dialog, like the two in this test.
  SetPlainDialogFactory([deleted] { return std::make_unique<TestDialog>(deleted); });
  {
    cTransientDialog plain(859, nullptr, nullptr);
    ASSERT_NE(plain.GetDialog(), nullptr);
    ASSERT_TRUE(VirtualClock::AwaitBlocked(1));
    EXPECT_TRUE(ui::IsWindowVisible(plain.GetDialog()->GetSafeHwnd()));
  }
  // Takes the factory out again, so that it does not reach into later tests.
  SetPlainDialogFactory(nullptr);
  EXPECT_EQ(*deleted, 1);
}

}  // namespace
