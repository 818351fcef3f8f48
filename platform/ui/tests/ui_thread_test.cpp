// UI threads and the headless message boxes they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/window.h"

namespace ui_thread_test {

using ui::testkit::BoxScript;
using ui::testkit::Recorder;

// The critical-error box: its own UI thread makes a hidden frame, shows the box owned by it,
// keeps the answer and ends.
class CriticalErrorThread final : public ui::UiThread {
 public:
  // Marks the object alive through a flag it shares with the test. The flag is a shared_ptr
  // because the test reads it again after this object has been freed.
  CriticalErrorThread(Recorder& rec, std::string text, std::shared_ptr<std::atomic<bool>> alive)
      : UiThread("CriticalError"), rec_(rec), text_(std::move(text)), alive_(std::move(alive)) {
    *alive_ = true;
  }
  ~CriticalErrorThread() override {
    // Checked before Stop, so that a thread still running at this point is reported and not
    // quietly ended by the next line.
    EXPECT_FALSE(IsRunning()) << "the thread was joined before its object is freed";
    // Stop belongs in this destructor and not only in the base class: rec_ and text_ are destroyed
    // before the base destructor runs, and the thread's own code uses both.
    Stop();
    *alive_ = false;
  }
  // Written on the UI thread and read by the test while that thread may still be running, hence
  // atomic. The same holds for frame.
  std::atomic<int> answer{0};
  std::atomic<uint32_t> frame{0};

 protected:
  bool InitInstance() override {
    const HWND f = rec_.Create("Scope Screen of Death", WS_OVERLAPPEDWINDOW);
    // Stored before the box opens, so a test woken by the box's ShownEvent reads a handle that is
    // already set.
    frame = f.value;
    SetMainWindow(f);
    // Blocks here until the box is answered, so InitInstance stays unfinished for as long as the
    // box is up. The text is owned by the thread object, which therefore has to outlive the call.
    answer = ui::MessageBox(f, text_.c_str(), "Critical Error", MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION);
    EXPECT_TRUE(*alive_);
    return false;  // the box was the thread's whole work
  }
  // Turns the answer into the exit code: IDRETRY gives 0, any other answer 1. The test reads 0
  // after a false InitInstance, which shows that this step runs even when the loop was not
  // entered.
  int ExitInstance(int) override { return answer == IDRETRY ? 0 : 1; }

 private:
  Recorder& rec_;
  std::string text_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

TEST(UiThread, ShowsABoxIsAnsweredEndsAndIsJoinedBeforeItIsFreed) {
  Recorder rec;
  BoxScript script;
  script.LeaveOpen();
  auto alive = std::make_shared<std::atomic<bool>>(false);
  auto t = std::make_unique<CriticalErrorThread>(rec, "Acquisition memory is not available.", alive);
  ASSERT_TRUE(t->Start());
  // From here on the box is open and stays so, because the script was told to leave it. The checks
  // below can look at it without racing against an answer.
  ASSERT_TRUE(ui::testkit::AwaitSignalled(script.ShownEvent()));

  const auto open = ui::OpenMessageBoxes();
  ASSERT_EQ(open.size(), 1u);
  const HWND frame{t->frame.load()};
  EXPECT_EQ(open[0].text, "Acquisition memory is not available.");
  EXPECT_EQ(open[0].caption, "Critical Error");
  EXPECT_EQ(open[0].type, MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION);
  EXPECT_EQ(open[0].owner, frame);
  EXPECT_EQ(open[0].thread, t->ThreadId());
  // The box is found by the dialog class and by its caption in lower case, so the look-up ignores
  // case here as well.
  EXPECT_EQ(ui::FindWindow("#32770", "critical error"), open[0].box);
  EXPECT_FALSE(ui::IsWindowEnabled(frame)) << "the owner is disabled while the box is up";
  EXPECT_TRUE(t->IsRunning());

  // The answer comes from the test's thread while the box belongs to the other one. It lets
  // MessageBox return there, and the thread then runs out by itself.
  ASSERT_TRUE(ui::AnswerMessageBox(open[0].box, IDRETRY));
  ASSERT_TRUE(t->Join());
  EXPECT_EQ(t->answer.load(), IDRETRY);
  EXPECT_EQ(t->ExitCode(), 0u);
  EXPECT_FALSE(ui::IsWindow(open[0].box));
  EXPECT_FALSE(ui::IsWindow(frame));
  EXPECT_EQ(rec.Count(WM_NCDESTROY, frame), 1u) << "the thread's windows end with it, with their messages";
  EXPECT_TRUE(ui::OpenMessageBoxes().empty());
  // Runs the destructor, with its check that the thread has ended, and that clears the shared
  // flag.
  t.reset();
  EXPECT_FALSE(*alive);
}

class LoopThread final : public ui::UiThread {
 public:
  explicit LoopThread(Recorder& rec) : UiThread("Loop"), rec_(rec) {}
  // Ends the thread while rec_, idleCalls and idled still exist, since the overrides below use
  // them.
  ~LoopThread() override { Stop(); }
  // Filled on the loop thread without a lock.
  std::vector<long> idleCalls;  // read after Join
  std::shared_ptr<plat::Event> idled = plat::Event::Create(false, false);
  std::atomic<uint32_t> window{0};

 protected:
  // Returning true lets the thread go on into its message loop, unlike the box thread above.
  bool InitInstance() override {
    window = rec_.Create("loop window").value;
    return true;
  }
  bool OnIdle(long count) override {
    idleCalls.push_back(count);
    // Set on the second call of a spell, so a waiter knows that counts 0 and 1 have both been
    // recorded.
    if (count == 1) idled->Set();
    return count < 1;  // two idle calls per idle spell
  }
  bool PreTranslateMessage(MSG& msg) override { return msg.message == WM_USER + 7; }  // eaten
  // Multiplying by 10 makes it visible that the loop's result passes through here: PostQuit(4)
  // ends as exit code 40.
  int ExitInstance(int runResult) override { return runResult * 10; }

 private:
  Recorder& rec_;
};

TEST(UiThread, RunsItsLoopWithIdleSpellsAndEndsOnQuit) {
  Recorder rec;
  LoopThread t(rec);
  EXPECT_EQ(t.ThreadId(), 0u);
  ASSERT_TRUE(t.Start());
  // A second Start is refused while the thread runs.
  EXPECT_FALSE(t.Start());
  // The queue exists as soon as Start returns.
  ASSERT_TRUE(ui::PostThreadMessage(t.ThreadId(), WM_NULL, 0, 0));
  ASSERT_TRUE(ui::testkit::AwaitSignalled(t.idled));
  const HWND w{t.window.load()};
  ui::PostMessage(w, WM_USER + 7, 0, 0);
  ui::PostMessage(w, WM_USER + 8, 0, 0);
  // Being woken twice means that count 1 was reached at least twice, which the count at the end
  // relies on.
  ASSERT_TRUE(ui::testkit::AwaitSignalled(t.idled));
  ASSERT_TRUE(t.PostQuit(4));
  ASSERT_TRUE(t.Join());
  EXPECT_EQ(t.ExitCode(), 40u);
  EXPECT_EQ(rec.Count(WM_USER + 7), 0u) << "taken by PreTranslateMessage";
  EXPECT_EQ(rec.Count(WM_USER + 8), 1u);
  // Idle spells count up from 0 and start again after each message.
  ASSERT_FALSE(t.idleCalls.empty());
  EXPECT_EQ(t.idleCalls[0], 0);
  // A run such as 0, 1, 0, 1 passes, and so does a spell cut short as 0, 0; a jump such as 0, 2
  // fails.
  for (size_t i = 1; i < t.idleCalls.size(); ++i)
    EXPECT_TRUE(t.idleCalls[i] == 0 || t.idleCalls[i] == t.idleCalls[i - 1] + 1) << i;
  EXPECT_GE(std::count(t.idleCalls.begin(), t.idleCalls.end(), 1), 2);
  EXPECT_FALSE(ui::IsWindow(w));
  t.Stop();  // again: harmless
}

TEST(MessageBox, ScriptedAnswersAndDefaultButtons) {
  BoxScript script;
  // One answer for one box: the first box below uses it up, and the two after it fall back to
  // their defaults.
  script.Answer(IDNO);
  EXPECT_EQ(ui::MessageBox(nullptr, "Overwrite the file?", "Save", MB_YESNO | MB_ICONQUESTION), IDNO);
  // Without a scripted answer each box takes its default button.
  EXPECT_EQ(ui::MessageBox(nullptr, "Done.", nullptr, MB_OK), IDOK);
  // The second button of a Retry/Cancel box is Cancel, so MB_DEFBUTTON2 yields IDCANCEL.
  EXPECT_EQ(ui::MessageBox(nullptr, "Retry?", "x", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
  const auto shown = script.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "Overwrite the file?");
  EXPECT_EQ(shown[0].caption, "Save");
  EXPECT_EQ(shown[1].caption, "Error") << "a box without caption is titled Error";
  EXPECT_TRUE(ui::OpenMessageBoxes().empty());
}

TEST(MessageBox, DefaultAnswerOfEachKind) {
  struct Case {
    UINT type;
    int answer;
  };
  // Each row pairs a button set and its default-button flag with the expected answer. The last row
  // has a button set that matches no known kind and is answered as a plain OK box.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},  // no fourth button: the first
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {0x0000000F, IDOK},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::DefaultMessageBoxAnswer(c.type), c.answer) << std::hex << c.type;
}

// While the box is up its thread keeps handling messages; a handler answers the box.
TEST(MessageBox, ThreadKeepsHandlingMessagesWhileTheBoxIsUp) {
  BoxScript script;
  script.LeaveOpen();
  Recorder rec;
  HWND frame = rec.Create("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  bool frameEnabled = true;
  rec.SetHandler([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_USER + 1) {
      const auto open = ui::OpenMessageBoxes();
      EXPECT_EQ(open.size(), 1u);
      // Only recorded here and checked after the box has gone, next to the check that the owner is
      // enabled again.
      frameEnabled = ui::IsWindowEnabled(frame);
      // EXPECT does not stop the handler, so an empty list has to be kept away from open[0].
      if (!open.empty()) ui::AnswerMessageBox(open[0].box, IDCANCEL);
    }
    return std::nullopt;
  });
  // Posted before the box opens. MessageBox then blocks this thread, so the message can be handled
  // only by the loop that runs inside the box; without such a loop the test would hang.
  ui::PostMessage(frame, WM_USER + 1, 0, 0);
  EXPECT_EQ(ui::MessageBox(frame, "Really cancel?", "Calibration", MB_OKCANCEL), IDCANCEL);
  EXPECT_FALSE(frameEnabled);
  EXPECT_TRUE(ui::IsWindowEnabled(frame));
  // A handle that is not an open box is refused.
  EXPECT_FALSE(ui::AnswerMessageBox(HWND{0x4242u}, IDOK));
  ui::DestroyWindow(frame);
}

}  // namespace ui_thread_test
