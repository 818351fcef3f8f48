#include "core/user_messages.h"

#include <gtest/gtest.h>

#include "core/file_utils.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/options.h"
#include "app/tests/core_wiring_scope.h"
#include "core/thread_control.h"
#include "display/text_win.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "remote/remote_report.h"
#include "services/com_intfc.h"

namespace user_messages_test {

using ui::testkit::Recorder;

// The status line, a window standing in for the timer window (so the display timers can be
// watched), and the remote reports.
class UserMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    status = std::make_unique<sTextWin>(1, 106);
    g_pStatusLine = status.get();
    timerWnd = recorder.Create("timers");
    g_hTimerWndValue = timerWnd.value;
    SetRemoteReportSink([this](int32_t code) {
      std::lock_guard<std::mutex> hold(reportsLock);
      reports.push_back(code);
    });
    g_CmdSwitches.noUncaledMsg = 0;
    InitUserMessages();
    reports.clear();
  }
  void TearDown() override {
    // The display timer and the message list go while the timer window still exists: a program
    // started later in this process must not find them.
    InitUserMessages();
    SetRemoteReportSink(nullptr);
    g_hTimerWndValue = 0;
    g_pStatusLine = nullptr;
  }

  std::string Line() const {
    std::string row = status->RowText(0);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  // The timers armed on the timer window: (id, period) pairs are checked by letting them fire.
  std::vector<UINT_PTR> TimersFiringAfter(uint64_t ms) {
    recorder.Clear();
    ui::testkit::AdvanceAndPump(clock, ms);
    std::vector<UINT_PTR> ids;
    for (const auto& e : recorder.Of(WM_TIMER)) ids.push_back(e.wParam);
    return ids;
  }

  cCoreWiringScope wiring;  // the status line and the remote reports take part
  plat::clock::VirtualClock clock;
  Recorder recorder;
  HWND timerWnd;
  std::unique_ptr<sTextWin> status;
  std::mutex reportsLock;  // reports come from every thread that shows a message
  std::vector<int32_t> reports;
};

TEST_F(UserMessagesTest, TableHoldsTheMessagesByteForByte) {
  struct Case {
    int n, type, priority;
    uint32_t duration;
    const char* text;
    const char* shortText;
  } cases[] = {
      {1, 2, 20, 0x80003000u, "Mask align timed out, please increase search time in mask file.", ""},
      {13, 0, 30, 0x00003000u, "Lumetra had a system firmware error. Please call technical support.", ""},
      {17, 3, 7, 0x400u, "Calibrating", ""},
      {22, 2, 50, 0x80003000u, "The % control has been set to its minimum value.", "Control is at its minimum value."},
      {62, 1, 100, 0x7FFFFFFFu, "Warning: At least one fan isn't working. The instrument must be serviced.", ""},
      {64, 8, 100, 0x7FFFFFFFu, "Web Control users connected:       ", ""},
      {105, 1, 5, 0xFFFFFFFFu, "File % not found.", "File not found."},
      {170, 6, 8, 0x7FFFFFFFu, "Performing a long operation, please wait...", ""},
      {179, 2, 80, 0x80003000u, "Press Stop to perform all the math functions you chose.", ""},
      {180, 2, 0, 0xFFFFFFFFu, "?", ""},
      {199, 2, 0, 0xFFFFFFFFu, "?", ""},
      {200, 7, 0, 0u, "Var Message Uninitialized", ""},
      {249, 7, 0, 0u, "Var Message Uninitialized", ""},
  };
  for (const Case& c : cases) {
    const sUserMessage* m = GetUserMessage(c.n);
    ASSERT_NE(m, nullptr) << c.n;
    EXPECT_EQ(m->type, c.type) << c.n;
    EXPECT_EQ(m->priority, c.priority) << c.n;
    EXPECT_EQ(m->duration, c.duration) << c.n;
    EXPECT_STREQ(m->text, c.text) << c.n;
    EXPECT_STREQ(m->shortText, c.shortText) << c.n;
  }
  EXPECT_EQ(std::strlen(GetUserMessage(36)->text), 89u);
  // 250-267 hold the calibration prompts the start-up registers; the entries after them are empty.
  for (int n : {250, 267}) EXPECT_NE(GetUserMessage(n), nullptr) << n;
  for (int n : {0, 268, 273, 274, 275, -1}) EXPECT_EQ(GetUserMessage(n), nullptr) << n;
}

// Every record of messages 1-199 (type, priority and duration word as little-endian 32-bit words,
// then the text and the short text with their NULs) hashed with FNV-1a: the table as the
// instrument has it, byte for byte.
TEST_F(UserMessagesTest, WholeConstantTableIsUnchanged) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto feed = [&h](const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<const uint8_t*>(data)[i];
      h *= 0x100000001b3ull;
    }
  };
  for (int n = 1; n <= 199; ++n) {
    const sUserMessage* m = GetUserMessage(n);
    ASSERT_NE(m, nullptr);
    feed(&m->type, 4);
    feed(&m->priority, 4);
    feed(&m->duration, 4);
    feed(m->text, std::strlen(m->text) + 1);
    feed(m->shortText, std::strlen(m->shortText) + 1);
  }
  EXPECT_EQ(h, 0x8111ca350e681bf3ull);
}

TEST_F(UserMessagesTest, ShowReportsAndDisplaysAndTimesTheHead) {
  ShowUserMessage(22);
  EXPECT_EQ(Line(), "Control is at its minimum value.");
  EXPECT_EQ(GetTextWinColor(status.get()), 37);
  EXPECT_EQ(reports, (std::vector<int32_t>{22, kStatusTextEvent}));
  EXPECT_EQ(GetRemoteStatusText(), Line());
  EXPECT_EQ(ActiveUserMessages(), std::vector<int32_t>{22});
  // Its display timer: (slot 21 << 8) | 3 after 12,288 ms.
  EXPECT_TRUE(TimersFiringAfter(12287).empty());
  EXPECT_EQ(TimersFiringAfter(1), std::vector<UINT_PTR>{(21u << 8) | 3});
  ExpireUserMessage(21);
  EXPECT_TRUE(ActiveUserMessages().empty());
  EXPECT_EQ(Line(), "");
}

// Shown without a name, a template never shows its bare "%": the short text stands for it, or
// the text without the "%" when there is none; progress lines and filled-in slots keep theirs.
TEST_F(UserMessagesTest, ATemplateShownWithoutANameShowsNoBarePercent) {
  static const sUserMessage noShort = {2, 20, 0x7FFFFFFFu, "Connect Channel % to Aux Out", nullptr};
  ASSERT_TRUE(SetUserMessageEntry(262, &noShort));
  ASSERT_GT(ShowUserMessageWith(105, "50%.set", -1), 0);
  const int32_t filled = ActiveUserMessages().front();
  struct Case {
    int32_t n;
    const char* line;
  } cases[] = {
      {26, "This entry isn't valid. The control has been set to its default value."},
      {105, "File not found."},
      {27, "A coupled control changed"},
      {262, "Connect Channel  to Aux Out"},
      {13, "Lumetra had a system firmware error. Please call technical support."},
      {filled, "File 50%.set not found."},
  };
  for (const Case& c : cases) {
    InitUserMessages();
    ASSERT_TRUE(SetUserMessageEntry(262, &noShort));
    if (c.n == filled) ASSERT_EQ(ShowUserMessageWith(105, "50%.set", -1), filled);
    ShowUserMessage(c.n);
    EXPECT_EQ(Line(), c.line) << c.n;
    EXPECT_EQ(GetRemoteStatusText(), c.line) << c.n;
  }
  InitUserMessages();
  ASSERT_EQ(ShowProgressMessage(16, 5), 207);
  EXPECT_EQ(Line(), "Calibration:  0% \xDD" + std::string(20, '\xC4') + " 100%");
}

// The file layer reports through core's own messages: a missing file named in the message, and
// without a name the message as it stands (no bare "%", no empty name).
TEST_F(UserMessagesTest, TheFileLayersReportsShowOnTheStatusLine) {
  InstallFileMessageServices(nullptr);
  struct Case {
    const char* name;
    const char* text;
    const char* line;
  } cases[] = {
      {"with a name", "run.set", "File run.set not found."},
      {"without one", nullptr, "File not found."},
  };
  for (const Case& c : cases) {
    InitUserMessages();
    EXPECT_GT(FileMessageServices().ShowUserMessageWith(kFileErrNotFound, c.text, -1), 0) << c.name;
    EXPECT_EQ(Line(), c.line) << c.name;
  }
  InitUserMessages();
  FileMessageServices().ShowUserMessage(kFileErrNotFound);
  EXPECT_EQ(Line(), "File not found.");
}

TEST_F(UserMessagesTest, ShowingTheShownMessageQueuesOneCopy) {
  ShowUserMessage(22);
  reports.clear();
  ShowUserMessage(22);  // not redrawn, not retimed: a copy waits behind it
  ShowUserMessage(22);  // a third show adds nothing
  EXPECT_EQ(ActiveUserMessages(), (std::vector<int32_t>{22, 22}));
  EXPECT_EQ(reports, (std::vector<int32_t>{22, 22}));  // reported, never republished
  EXPECT_EQ(TimersFiringAfter(12288), std::vector<UINT_PTR>{(21u << 8) | 3});
  ExpireUserMessage(21);
  EXPECT_EQ(ActiveUserMessages(), std::vector<int32_t>{22});
  // The copy is the head now, with a full display time of its own.
  EXPECT_TRUE(TimersFiringAfter(12287).empty());
  EXPECT_EQ(TimersFiringAfter(1).size(), 1u);
}

TEST_F(UserMessagesTest, HigherRankStaysOnTopAndTheNextComesUpWithAFreshTimer) {
  ShowUserMessage(68);  // type 1: an error, no time-out
  ShowUserMessage(22);  // type 2
  EXPECT_EQ(ActiveUserMessages(), (std::vector<int32_t>{68, 22}));
  EXPECT_EQ(Line(), GetUserMessage(68)->text);
  EXPECT_EQ(GetTextWinColor(status.get()), 38);
  EXPECT_TRUE(TimersFiringAfter(20000).empty());  // 68 has no time-out; 22 waits
  ShowUserMessage(-68);
  EXPECT_EQ(Line(), GetUserMessage(22)->shortText);  // no control named
  EXPECT_TRUE(TimersFiringAfter(12287).empty());
  EXPECT_EQ(TimersFiringAfter(1), std::vector<UINT_PTR>{(21u << 8) | 3});
}

TEST_F(UserMessagesTest, ClearRemovesOnlyClearableMessages) {
  for (int n : {6, 1, 2, 13}) ShowUserMessage(n);
  ShowUserMessage(0);
  EXPECT_EQ(ActiveUserMessages(), (std::vector<int32_t>{13, 2}));
}

TEST_F(UserMessagesTest, RemovingByNumber) {
  ShowUserMessageWith(22, "x", 202);  // two different texts in slot 202
  ShowUserMessageWith(24, "y", 202);
  ShowUserMessage(41);
  ShowUserMessage(41);
  ASSERT_EQ(ActiveUserMessages(), (std::vector<int32_t>{41, 41, 202, 202}));
  ShowUserMessage(-202);  // the first element of a run-time slot only
  EXPECT_EQ(ActiveUserMessages(), (std::vector<int32_t>{41, 41, 202}));
  ShowUserMessage(-41);  // every element of a constant message
  EXPECT_EQ(ActiveUserMessages(), std::vector<int32_t>{202});
}

TEST_F(UserMessagesTest, TheListKeepsThirtyTwoAndDropsTheLowest) {
  // 33 different messages of type 2, shown in ascending rank: the last one shown ranks lowest.
  std::vector<int> shown;
  for (int n = 1; n <= 199 && shown.size() < 33; ++n)
    if (GetUserMessage(n)->type == 2) {
      ShowUserMessage(n);
      shown.push_back(n);
    }
  const auto active = ActiveMessageElements();
  ASSERT_EQ(active.size(), 32u);
  for (size_t i = 1; i < active.size(); ++i)
    EXPECT_LE(static_cast<uint32_t>(active[i - 1].priority), static_cast<uint32_t>(active[i].priority));
  // Exactly one went, and nothing that stayed ranks below it.
  int dropped = 0, droppedPriority = -1;
  for (int n : shown) {
    bool present = false;
    for (const auto& e : active) present |= e.slot == n - 1;
    if (!present) {
      ++dropped;
      droppedPriority = GetUserMessage(n)->priority;
    }
  }
  EXPECT_EQ(dropped, 1);
  EXPECT_GE(droppedPriority, active.back().priority);
}

TEST_F(UserMessagesTest, SubstitutionIsBoundedAndFallsBackToTheShortText) {
  const std::string longName(79, 'f');
  EXPECT_EQ(ShowUserMessageWith(105, longName.c_str(), -1), 205);  // 0xFFFFFFFF: slot 205
  EXPECT_EQ(Line(), "File not found.");
  EXPECT_EQ(reports.front(), 105);
  EXPECT_EQ(ShowUserMessageWith(105, "setup1.set", -1), 205);
  EXPECT_EQ(GetUserMessage(205)->text, std::string("File setup1.set not found."));
  EXPECT_EQ(ShowUserMessageWith(22, "Scale", -1), 206);  // timed: slot 206
  EXPECT_STREQ(GetUserMessage(206)->text, "The Scale control has been set to its minimum value.");
  // Several "%" each take the whole text, and the copy stays within the slot.
  static const sUserMessage many = {2, 1, 0x7FFFFFFFu, "%%%%%%%%%%%%%%%%%%%%%%%%", ""};
  ASSERT_TRUE(SetUserMessageEntry(260, &many));
  EXPECT_EQ(ShowUserMessageWith(260, "0123456789abcdef0123", 203), 203);
  EXPECT_EQ(std::strlen(GetUserMessage(203)->text), kSlotTextSize - 1);
  bool found = false;
  for (const auto& e : ActiveMessageElements())
    if (e.slot == 202) {
      found = true;
      EXPECT_EQ(std::strlen(e.text), kActiveTextSize - 1);
    }
  EXPECT_TRUE(found);
  // Out of range, and a slot that is not a run-time slot.
  EXPECT_EQ(ShowUserMessageWith(300, "x", -1), 0);
  EXPECT_EQ(ShowUserMessageWith(0, "x", -1), 0);
  EXPECT_EQ(ShowUserMessageWith(268, "x", -1), 0);  // an empty entry
  EXPECT_EQ(ShowUserMessageWith(22, "x", 13), 0);
}

TEST_F(UserMessagesTest, NumbersBeyondTheTableShowTheFirmwareError) {
  for (int n : {300, -300, 275, 268}) {
    InitUserMessages();
    ShowUserMessage(n);
    EXPECT_EQ(ActiveUserMessages(), std::vector<int32_t>{13}) << n;
  }
  // Entries that exist beyond 256 are shown as themselves.
  static const sUserMessage prompt = {2, 20, 0x7FFFFFFFu, "Connect Aux Out to Channel %", ""};
  InitUserMessages();
  ASSERT_TRUE(SetUserMessageEntry(262, &prompt));
  ShowUserMessage(262);
  EXPECT_EQ(ActiveUserMessages(), std::vector<int32_t>{262});
  EXPECT_FALSE(SetUserMessageEntry(249, &prompt));
}

TEST_F(UserMessagesTest, UncalibratedMessageOption) {
  g_CmdSwitches.noUncaledMsg = 1;
  ShowUserMessage(68);
  EXPECT_TRUE(ActiveUserMessages().empty());
  EXPECT_TRUE(reports.empty());
  UpdateActiveMessages(68);
  EXPECT_EQ(ActiveUserMessages(), std::vector<int32_t>{68});
  g_CmdSwitches.noUncaledMsg = 0;
}

// A start that finds no calibration shows message 68, which holds the status line ahead of a web
// page's Advisory; started with "nouncaledmsg" (or calibrated) the Advisory shows. Its flag says
// whether the clearable messages (the first start's "saved your setup") go first: without it the
// setup message keeps its place ahead of the Advisory.
TEST_F(UserMessagesTest, AnAdvisoryShowsUnlessTheUncalibratedMessageHoldsTheLine) {
  constexpr const char* kUncalibrated =
      "Lumetra is not calibrated! Please perform calibration before making measurements.";
  constexpr const char* kSaved = "Lumetra has saved your setup to file setup0.set.";
  constexpr const char* kAdvice = "Measurements are being taken from the web page";
  const struct {
    int32_t option;
    bool clearFirst;
    const char* shown;
  } cases[] = {{0, true, kUncalibrated}, {1, true, kAdvice}, {1, false, kSaved}};
  RegisterComIntfcFactory();
  void* out = nullptr;
  ASSERT_EQ(com::CoCreateInstance(kComIntfcProgId, com::IID_IDispatch, &out), com::S_OK);
  auto* automation = static_cast<com::IDispatch*>(out);
  auto advisory = [automation](bool clearFirst) {
    std::string text = kAdvice;
    com::Variant flag;  // (the window system's headers take the name of Variant's maker)
    flag.vt = com::VT_BOOL;
    flag.i2 = clearFirst ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    com::Variant r;
    return com::InvokeByName(automation, "Advisory", {com::Variant::StrRef(&text), flag}, &r);
  };
  for (const auto& c : cases) {
    InitUserMessages();
    g_CmdSwitches.noUncaledMsg = c.option;
    ShowUserMessage(68);
    ShowUserMessageWith(82, "setup0.set", -1);
    ASSERT_EQ(advisory(c.clearFirst), com::S_OK);
    EXPECT_EQ(Line(), c.shown) << c.option << c.clearFirst;
  }
  g_CmdSwitches.noUncaledMsg = 0;
  automation->Release();
  RevokeComIntfcFactory();
}

TEST_F(UserMessagesTest, ProgressLines) {
  EXPECT_EQ(ShowProgressMessage(20, 0), 207);  // not a progress message: as style 6
  EXPECT_EQ(Line(), "Saving, please wait a moment...");
  EXPECT_EQ(ShowProgressMessage(20, 1), 207);
  EXPECT_TRUE(ActiveUserMessages().empty());

  EXPECT_EQ(ShowProgressMessage(16, 5), 207);
  EXPECT_EQ(Line(), "Calibration:  0% \xDD" + std::string(20, '\xC4') + " 100%");
  EXPECT_EQ(ActiveMessageElements().front().priority, 0);  // rank 50 is no progress index
  EXPECT_EQ(TimersFiringAfter(1024), std::vector<UINT_PTR>{(206u << 8) | 3});

  EXPECT_EQ(ShowProgressMessage(34, 6), 207);
  EXPECT_EQ(Line(), "Autoscaling, please wait a moment...");
  EXPECT_EQ(ShowProgressMessage(16, 6), 207);
  EXPECT_STREQ(GetUserMessage(207)->text, "Calibration...");
  EXPECT_EQ(ShowProgressMessage(16, 7), 0);
  EXPECT_EQ(ActiveUserMessages().front(), 13);
  EXPECT_EQ(ShowProgressMessage(270, 0), 0);
  // A progress text without a bar is drawn as it is.
  InitUserMessages();
  ShowUserMessage(17);
  EXPECT_EQ(Line(), "Calibrating");
}

TEST_F(UserMessagesTest, EllipsisSuffix) {
  EXPECT_STREQ(GetEllipsisSuffix("Saving"), "...");
  EXPECT_STREQ(GetEllipsisSuffix("Saving."), "..");
  EXPECT_STREQ(GetEllipsisSuffix("Saving.."), ".");
  EXPECT_STREQ(GetEllipsisSuffix("Saving...."), "");
  EXPECT_STREQ(GetEllipsisSuffix(""), "...");
  EXPECT_STREQ(GetEllipsisSuffix(nullptr), "...");
}

TEST_F(UserMessagesTest, SourceMessages) {
  EXPECT_EQ(ShowSourceMessage(2, 0, 53), 204);
  EXPECT_STREQ(GetUserMessage(204)->text, "Sorry, acquisition isn't possible on 3.");
  EXPECT_EQ(ShowSourceMessage(40, 1, 59), 204);
  EXPECT_STREQ(GetUserMessage(204)->text,
               "Overload detected on Memory 1! Lumetra changed the impedance and scale.");
  EXPECT_EQ(ShowSourceMessage(0, 0, 270), 0);
  EXPECT_EQ(ChannelDigit(0x102), '3');
}

TEST_F(UserMessagesTest, DefinedMessages) {
  DefineUserMessage(203, 8, 1, 0xFFFFFFFFu, "Remote: ", "listening");
  EXPECT_EQ(Line(), "Remote: listening");
  EXPECT_EQ(GetTextWinColor(status.get()), 36);
  EXPECT_EQ(reports.front(), kStatusTextEvent);  // type 8 in a run-time slot is not reported
  DefineUserMessage(150, 2, 1, 0, "not a slot", nullptr);  // ignored
  EXPECT_EQ(ActiveUserMessages(), std::vector<int32_t>{203});
  // A message with duration word 0 is never queued again behind itself.
  DefineUserMessage(201, 0, 0, 0, "fault", nullptr);
  ShowUserMessage(201);
  EXPECT_EQ(ActiveUserMessages(), (std::vector<int32_t>{201, 203}));
  EXPECT_EQ(reports.back(), 13);
  EXPECT_EQ(GetDefaultSetupMessage(), 173);
}

TEST_F(UserMessagesTest, ColoursOfTypes) {
  const int32_t expected[] = {38, 38, 37, 37, 37, 33, 37, 36, 36, 36};
  for (int t = 0; t < 10; ++t) EXPECT_EQ(StatusColourOfType(t), expected[t]) << t;
  EXPECT_EQ(MessageTimerId(0x1FF), 0xFF03u);
}

TEST_F(UserMessagesTest, ShownFromManyThreads) {
  std::vector<std::shared_ptr<plat::Thread>> threads;
  for (int t = 0; t < 4; ++t)
    threads.push_back(plat::Thread::Create([t] {
      for (int i = 0; i < 200; ++i) {
        ShowUserMessage(1 + (t * 37 + i) % 179);
        ShowUserMessageWith(22, "x", 206);
        if (i % 5 == 0) ShowUserMessage(-(1 + i % 179));
        if (i % 50 == 0) ShowUserMessage(0);
      }
      return DWORD{0};
    }));
  for (auto& th : threads) th->Join();
  EXPECT_LE(ActiveUserMessages().size(), 32u);
}

// ---- the critical-error box

class FatalErrorTest : public ::testing::Test {
 protected:
  ui::testkit::BoxScript boxes;
};

TEST_F(FatalErrorTest, AnsweredBoxLetsTheCallerGoOn) {
  boxes.Answer(IDOK);
  EXPECT_EQ(ShowFatalError("Timeout attempting to abort acquisition", MB_OK), IDOK);
  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Critical Error");
  EXPECT_EQ(shown[0].text, "Timeout attempting to abort acquisition");
  EXPECT_EQ(shown[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_NE(shown[0].thread, plat::CurrentThreadId());  // a thread of its own
  boxes.Answer(IDRETRY);
  EXPECT_EQ(ShowFatalError("again", MB_ABORTRETRYIGNORE), IDRETRY);
}

TEST_F(FatalErrorTest, AbortEndsTheProgramThroughTheMainWindow) {
  // Without a main window there is nothing to close; the caller is not held.
  boxes.Answer(IDABORT);
  EXPECT_EQ(ShowFatalError("cannot go on", MB_ABORTRETRYIGNORE), IDABORT);
}

// A remote client's command has nobody to press OK: the box on its own thread reports to the
// command's scope and takes its default button instead of waiting.
TEST_F(FatalErrorTest, ARemoteCommandsBoxNeverWaits) {
  constexpr DWORD kBoxWatchdogMs = 20000;
  struct sCase {
    uint32_t style;
    int32_t answer;
  };
  const sCase cases[] = {{MB_OK, IDOK}, {MB_RETRYCANCEL, IDRETRY}};
  for (const sCase& c : cases) {
    boxes.LeaveOpen();
    std::vector<std::string> told;
    int32_t answer = -1;
    auto caller = plat::Thread::Create([&] {
      const ui::UnattendedMessageBoxes unattended(
          [&](const ui::MessageBoxRequest& box) { told.push_back(box.text); });
      answer = ShowFatalError("Quillon 1 register check failed", c.style);
      return DWORD{0};
    });
    const bool ended = plat::WaitFor(caller, kBoxWatchdogMs) == WAIT_OBJECT_0;
    if (!ended)
      for (const auto& open : ui::OpenMessageBoxes()) ui::AnswerMessageBox(open.box, IDOK);
    caller->Join();
    EXPECT_TRUE(ended) << "style " << c.style;
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(told, std::vector<std::string>{"Quillon 1 register check failed"});
  }
}

TEST_F(FatalErrorTest, ShutdownReleasesTheCaller) {
  plat::clock::VirtualClock clock;
  boxes.LeaveOpen();
  int32_t answer = -1;
  auto caller = plat::Thread::Create([&] {
    answer = ShowFatalError("stuck", MB_OK);
    return DWORD{0};
  });
  ASSERT_EQ(plat::WaitFor(boxes.ShownEvent(), INFINITE), WAIT_OBJECT_0);
  g_AppExiting = 1;
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(2));
  clock.Advance(1000);
  caller->Join();
  EXPECT_EQ(answer, IDABORT);
  g_AppExiting = 0;
}

}  // namespace user_messages_test
