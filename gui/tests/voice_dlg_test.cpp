// The voice dialog and the voice program's start and stop, on the layer's virtual clock: the
// program is a built-in fake registered as C:\scope\bin\voice.exe that keeps the messages its
// main thread gets; the registry's "Active" is set by the test.
#include "gui/voice_dlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/user_messages.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/voice_program.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace voice_dlg_test {

// Real time, unlike the virtual clock the tests advance by hand; it bounds the wait for the fake
// to report its message queue ready.
constexpr auto kWatchdog = std::chrono::seconds(20);

// "Active" as a number, or as text (another type, which reads as 0).
void SetActive(DWORD value, bool asText = false) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::LocalMachine, kVoiceKey, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  if (!asText) {
    key.SetDword(kVoiceActiveValue, value);
    return;
  }
  const std::string text = std::to_string(value);
  // The size counts the terminating null, as registry string data should: "1" is stored as 2
  // bytes.
  key.SetValue(kVoiceActiveValue, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// The fake program: its thread's queue is made at once; it keeps every message until WM_QUIT,
// or ends at once when told to.
struct sFakeVoice {
  // Guards messages, which the program's thread appends to while the test's thread reads them.
  std::mutex lock;
  std::vector<UINT> messages;
  std::atomic<int> starts{0};
  std::promise<void> ready;
  // A promise can be fulfilled only once and a second set_value throws, yet one fake may be
  // started several times, as in the four launches of the polling test.
  std::once_flag readyOnce;
  bool endAtOnce = false;

  void Register() {
    // The callback captures this, so the fake must outlive each run of the program, not just its
    // registration.
    plat::process::RegisterBuiltin(kVoiceProgramPath, [this](const std::vector<std::string>&,
                                                              const std::atomic<bool>&) -> DWORD {
      ++starts;
      MSG msg{};
      // Peeking makes the system create the thread's message queue. It has to come before ready is
      // set, because a message posted to a thread without a queue is lost.
      ui::PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE);
      std::call_once(readyOnce, [this] { ready.set_value(); });
      if (endAtOnce) return 0;
      // GetMessage returns 0 for WM_QUIT, so the loop ends there and WM_QUIT itself never appears
      // in messages.
      while (ui::GetMessage(&msg, HWND(), 0, 0) > 0) {
        std::lock_guard<std::mutex> hold(lock);
        messages.push_back(msg.message);
      }
      return 0;
    });
  }
  ~sFakeVoice() { plat::process::UnregisterBuiltin(kVoiceProgramPath); }
};

class VoiceProgram : public ::testing::Test {
 protected:
  vantor::testing::TempRoot root_;
  plat::clock::VirtualClock clock_;
};

TEST_F(VoiceProgram, NothingStartsWithoutAProgramAndNothingWaits) {
  const uint64_t before = plat::clock::Now();
  const sVoiceProgram program = LaunchVoiceProgram(kVoiceProgramPath, 5);
  EXPECT_FALSE(program.Running());
  // The virtual clock has not been advanced by the test, so an equal reading shows that the launch
  // spent no poll interval.
  EXPECT_EQ(plat::clock::Now(), before);
  EXPECT_EQ(StopVoiceProgram(program), 0u);
  EXPECT_FALSE(PostVoiceMessage(program, kStartTutorMessage));
}

TEST_F(VoiceProgram, TheStartWaitsAtMostFortyPollsForActive) {
  sFakeVoice fake;
  // Each launch in the loop below starts the fake anew; ending at once means none of them needs a
  // WM_QUIT.
  fake.endAtOnce = true;
  fake.Register();
  struct Case {
    DWORD active;
    bool asText;
    uint64_t waited;
  };
  // Any nonzero number ends the wait after one poll, so 1 and 7 behave alike. Zero and the text
  // "1" both use up all kVoicePolls intervals.
  const Case cases[] = {{0, false, kVoicePolls * kVoicePollMs},
                        {1, false, kVoicePollMs},
                        {7, false, kVoicePollMs},
                        {1, true, kVoicePolls * kVoicePollMs}};
  for (const Case& c : cases) {
    SetActive(c.active, c.asText);
    const uint64_t before = plat::clock::Now();
    // The launch blocks on the virtual clock, so it runs on another thread while this one moves
    // the time.
    auto launched =
        std::async(std::launch::async, [] { return LaunchVoiceProgram(kVoiceProgramPath, 5); });
    while (launched.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // Time moves one poll only when a blocked waiter is reported and the launch is still
      // unfinished. Advancing after it had finished would add an interval to the measured wait and
      // break the exact comparison below.
      if (plat::clock::VirtualClock::AwaitBlocked(1, 100) &&
          launched.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        clock_.Advance(kVoicePollMs);
    }
    const sVoiceProgram program = launched.get();
    EXPECT_TRUE(program.Running()) << c.active;
    EXPECT_EQ(plat::clock::Now() - before, c.waited) << c.active;
  }
}

TEST_F(VoiceProgram, AStoppedProgramThatHasEndedIsNotAskedOrWaitedFor) {
  sFakeVoice fake;
  fake.endAtOnce = true;
  fake.Register();
  sVoiceProgram program;
  // Started directly instead of through LaunchVoiceProgram, which would poll the virtual clock
  // with no other thread to advance it.
  program.process = plat::Process::Start(std::vector<std::string>{kVoiceProgramPath});
  ASSERT_TRUE(program.process);
  // Makes sure the program has ended before the stop, so the result does not depend on thread
  // timing.
  ASSERT_EQ(plat::WaitFor(program.process, INFINITE), WAIT_OBJECT_0);
  const uint64_t before = plat::clock::Now();
  EXPECT_EQ(StopVoiceProgram(program), 0u);
  EXPECT_EQ(plat::clock::Now(), before);
}

class VoiceDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InitUserMessages();
    if (!g_pDlgMgr->GetDialog(kVoiceDialogId)) g_pDlgMgr->RegisterDialog(std::make_unique<CVoiceDlg>());
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kVoiceDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
  }
  void TearDown() override {
    // The record is shared beyond one dialog, so it is cleared before the dialog closes and does
    // not carry over into the next test.
    ViewVoiceProgram() = {};
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kVoiceDialogId, IDOK);
    DialogTest::TearDown();
  }
  CVoiceDlg* Dialog() { return dynamic_cast<CVoiceDlg*>(g_pDlgMgr->GetDialog(kVoiceDialogId)); }
  void Click(int32_t id) {
    ui::SendMessage(ui::GetDlgItem(Dialog()->Hwnd(), id), BM_CLICK, 0, 0);
    Pump();
  }
  vantor::testing::TempRoot root_;
  plat::clock::VirtualClock clock_;
};

TEST_F(VoiceDialog, TheActivateBoxSwapsThePrintingAndTutorControls) {
  struct Case {
    bool activated;
    int32_t printing, tutor;
  };
  const Case cases[] = {{false, kShowLive, kShowGreyed}, {true, kShowGreyed, kShowLive},
                        {false, kShowLive, kShowGreyed}};
  bool first = true;
  for (const Case& c : cases) {
    // The first case checks the dialog as opened; each later case clicks once, giving off, on,
    // off.
    if (!first) Click(CVoiceDlg::kActivateId);  // no program mapped: nothing starts or waits
    first = false;
    CVoiceDlg* dlg = Dialog();
    EXPECT_EQ(dlg->Activated(), c.activated);
    EXPECT_EQ(dlg->ShowStateOf(CVoiceDlg::kPrintingId), c.printing) << c.activated;
    EXPECT_EQ(dlg->ShowStateOf(CVoiceDlg::kPrintNoteId), c.printing) << c.activated;
    EXPECT_EQ(dlg->ShowStateOf(CVoiceDlg::kTutorId), c.tutor) << c.activated;
    EXPECT_EQ(dlg->ShowStateOf(CVoiceDlg::kTutorTextId), c.tutor) << c.activated;
  }
  EXPECT_FALSE(ViewVoiceProgram().Running());
}

TEST_F(VoiceDialog, ARecordedProgramIsNotStartedAgainAndGetsOneTutorRequest) {
  sFakeVoice fake;
  fake.Register();
  // Filling the record by hand makes the dialog find a program already there when the box is
  // checked.
  ViewVoiceProgram().process = plat::Process::Start(std::vector<std::string>{kVoiceProgramPath});
  ASSERT_TRUE(ViewVoiceProgram().Running());
  // The tutor click posts to the program's thread, so its queue must exist first.
  ASSERT_EQ(fake.ready.get_future().wait_for(kWatchdog), std::future_status::ready);

  Click(CVoiceDlg::kActivateId);
  EXPECT_EQ(fake.starts.load(), 1);
  EXPECT_EQ(std::string(GetUserMessage(CVoiceDlg::kStartingMessage)->text),
            "Starting voice recognition. Please wait until Lumetra indicates that it's listening.");
  Click(CVoiceDlg::kTutorId);
  // The program ends at WM_QUIT, after the messages posted before it.
  const uint64_t thread = ViewVoiceProgram().process->MainThreadId();
  ASSERT_NE(thread, 0u);
  ui::PostThreadMessage(thread, WM_QUIT, 0, 0);
  // The fake lives on this test's stack and its thread uses it until the loop ends, so the thread
  // must finish before the test returns.
  ASSERT_EQ(plat::WaitFor(ViewVoiceProgram().process, INFINITE), WAIT_OBJECT_0);
  {
    std::lock_guard<std::mutex> hold(fake.lock);
    // Comparing the whole list also shows that checking the box posted nothing of its own.
    EXPECT_EQ(fake.messages, std::vector<UINT>{ui::RegisterWindowMessage(kStartTutorMessage)});
  }
  // Unchecking with the program ended: nothing posted, no wait, the record zeroed.
  const uint64_t before = plat::clock::Now();
  Click(CVoiceDlg::kActivateId);
  EXPECT_EQ(plat::clock::Now(), before);
  EXPECT_FALSE(ViewVoiceProgram().Running());
  EXPECT_EQ(Dialog()->ShowStateOf(CVoiceDlg::kTutorId), kShowGreyed);
}

}  // namespace voice_dlg_test
}  // namespace dialog_test
