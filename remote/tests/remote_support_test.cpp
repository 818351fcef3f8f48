// What the remote support services do for the screen and for *OPC: a session's error is shown as
// run-time message 200, an instrument message reaches every session's queue once, and pending
// operations hold the operation-complete event back.
#include "remote/remote_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/message_table.h"
#include "core/user_messages.h"
#include "platform/os/clock.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/remote_report.h"
#include "remote/remote_session.h"
#include "remote/run_timer.h"
#include "remote/tests/remote_test_support.h"

namespace remote_test {
namespace {

constexpr int32_t kRemoteErrorSlot = 200;

class RemoteSupport : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    InitUserMessages();
    ASSERT_EQ(Start(), 0);
    Internal("*CLS");
  }
};

TEST_F(RemoteSupport, ASessionsErrorIsShownOnTheScreen) {
  Internal("*ESE 256");
  const sUserMessage* shown = GetUserMessage(kRemoteErrorSlot);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->text, nullptr);
  EXPECT_EQ(std::string(shown->text).rfind("Data out of range", 0), 0u) << shown->text;
  EXPECT_EQ(shown->type, 1);
}

TEST_F(RemoteSupport, AShownMessageReachesEverySessionOnce) {
  lan_test::Client c(SocketPort());
  ReportDeviceError(kEventSettingsConflict);
  EXPECT_EQ(Internal(":SYST:ERR? STR").rfind("-221,", 0), 0u);
  EXPECT_EQ(Internal(":SYST:ERR? STR").rfind("0,", 0), 0u);
  ASSERT_TRUE(c.Send(":SYST:ERR? STR;:SYST:ERR? STR\n"));
  const std::string reply = c.ReadLine();
  EXPECT_EQ(reply.rfind("-221,", 0), 0u) << reply;
  EXPECT_NE(reply.find(";0,"), std::string::npos) << reply;
}

// Every instrument message the error queue takes under its own number reads back as that number
// alone from ":SYST:ERR?" and as the number with the text the screen shows from ":SYST:ERR? STR",
// never as the queue's placeholder text or an empty one. A message whose text takes a name the
// queue does not keep reads as its short form, or without the name where it has none.
TEST_F(RemoteSupport, EveryQueuedInstrumentMessageReadsAsItsNumberAndItsScreenText) {
  struct Case {
    int16_t code;
    const char* text;
  } named[] = {
      {68, "Lumetra is not calibrated! Please perform calibration before making measurements."},
      {25, "This entry isn't a valid selection. The control has not been modified."},
      {26, "This entry isn't valid. The control has been set to its default value."},
      {113, "This directory is not supported."},  // takes a name and has no short form
  };
  for (const Case& c : named) {
    ReportDeviceError(c.code);
    EXPECT_EQ(Internal(":SYST:ERR? STR"),
              std::to_string(c.code) + ",\"" + c.text + "\"\n");
  }
  sPxlReporter* r = RemoteSession(kInternalSession).reporter;
  ASSERT_NE(r, nullptr);
  constexpr int16_t kLastInstrumentMessage = 199;
  int queued = 0;
  for (int16_t n = 1; n <= kLastInstrumentMessage; ++n) {
    if (r->standard_number(r, n) != n) continue;  // not queued, or under a standard number
    ++queued;
    const sUserMessage* m = GetUserMessage(n);
    ASSERT_NE(m, nullptr) << n;
    ASSERT_TRUE(m->text && *m->text) << "message " << n << " is queued without a text";
    ReportDeviceError(n);
    EXPECT_EQ(Internal(":SYST:ERR?"), std::to_string(n) + "\n");
    ReportDeviceError(n);
    const std::string reply = Internal(":SYST:ERR? STR");
    const std::string head = std::to_string(n) + ",\"";
    ASSERT_EQ(reply.rfind(head, 0), 0u) << reply;
    ASSERT_GE(reply.size(), head.size() + 2) << reply;
    const std::string text = reply.substr(head.size(), reply.size() - head.size() - 2);
    EXPECT_EQ(reply.substr(reply.size() - 2), "\"\n") << reply;
    EXPECT_FALSE(text.empty()) << n;
    EXPECT_EQ(text.find('%'), std::string::npos) << reply;
    EXPECT_EQ(text.find(".Message"), std::string::npos) << reply;  // the queue's placeholder
    if (!std::strchr(m->text, '%')) EXPECT_EQ(text, m->text) << n;
    EXPECT_EQ(Internal(":SYST:ERR? STR"), "0,\"No error\"\n") << n;
  }
  EXPECT_GT(queued, 0);
}

// A one-shot event a thread waits for, for no longer than the watchdog allows.
constexpr auto kWatchdog = std::chrono::seconds(20);
class Signal {
 public:
  void Raise() {
    std::lock_guard<std::mutex> hold(lock_);
    raised_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kWatchdog, [this] { return raised_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// The status line as the application has it (its text published to the sessions), which holds
// the first line written after arming until the other thread is inside its report.
class CrossingStatusLine : public cUserMessageNeighbours {
 public:
  CrossingStatusLine(Signal* written, Signal* release) : written_(written), release_(release) {}
  void PublishStatusText(const char* text) override { ::PublishStatusText(text); }
  void WriteStatusLine(int32_t, const char*) override {
    if (!armed_.exchange(false)) return;
    written_->Raise();
    if (!release_->Wait()) waitFailed_ = true;
  }
  std::atomic<bool> armed_{true};
  std::atomic<bool> waitFailed_{false};

 private:
  Signal* written_;
  Signal* release_;
};

// A stuck thread cannot be joined: the run ends here rather than hanging.
void EndOnHang(std::future<void>& done, const char* who) {
  if (done.wait_for(kWatchdog) == std::future_status::ready) return;
  std::fprintf(stderr, "%s never finished: the two reports wait for each other\n", who);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

TEST_F(RemoteSupport, AnEventReportCrossingASessionsErrorFinishes) {
  // One side shows a session's error on the screen, whose status text goes back to the
  // sessions; the other reports an event to every session (the status poll's overload) at that
  // very moment.
  Signal lineWritten, reportHeld;
  auto line = std::make_unique<CrossingStatusLine>(&lineWritten, &reportHeld);
  CrossingStatusLine* gate = line.get();
  InstallUserMessageNeighbours(std::move(line));
  std::future<void> error = std::async(std::launch::async, [] { Internal("*ESE 256"); });
  std::future<void> event = std::async(std::launch::async, [&] {
    cRemoteReportHold hold;
    reportHeld.Raise();
    ASSERT_TRUE(lineWritten.Wait());
    ReportAcquisitionEvent(0);
  });
  EndOnHang(event, "The event report");
  EndOnHang(error, "The session's error");
  event.get();
  error.get();
  EXPECT_FALSE(gate->waitFailed_);
  InstallUserMessageNeighbours(nullptr);
  EXPECT_EQ(Internal(":SYST:ERR? STR").rfind("-222,", 0), 0u);
  EXPECT_EQ(Internal(":OVLR?"), "+1\n");
}

TEST_F(RemoteSupport, PendingOperationsNestAndCompleteOnce) {
  Internal("*ESE 1");
  BeginPendingOperation();
  BeginPendingOperation();
  Internal("*OPC");
  EndPendingOperation();
  EXPECT_EQ(Internal("*ESR?"), "+0\n");
  EndPendingOperation();
  EXPECT_EQ(Internal("*ESR?"), "+1\n");
  EndPendingOperation();  // one end too many changes nothing
  EXPECT_EQ(Internal("*ESR?"), "+0\n");
  EXPECT_TRUE(OperationsComplete());
}

TEST_F(RemoteSupport, EventsSetTheirRegistersInEverySession) {
  struct Case {
    void (*report)();
    const char* query;
    const char* clear;  // the integer registers answer signed, :ATER? a flag
    const char* set;
  } cases[] = {
      {ReportTriggerEvent, ":TER?", "+0\n", "+1\n"},
      {ReportArmEvent, ":AER?", "+0\n", "+1\n"},
      {ReportAcqDoneEvent, ":ADER?", "+0\n", "+1\n"},
      {ReportAutoTriggerEvent, ":ATER?", "0\n", "1\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Internal(c.query), c.clear) << c.query;
    c.report();
    EXPECT_EQ(Internal(c.query), c.set) << c.query;
  }
  ReportAcquisitionEvent(1);             // the second channel (index 1)
  EXPECT_EQ(Internal(":OVLR?"), "+2\n");
  EXPECT_EQ(Internal(":OVLR?"), "+0\n");
}

TEST_F(RemoteSupport, EventTextIsKeptToItsLength) {
  ReportEventWithText(std::string(200, 't').c_str());
  EXPECT_EQ(GetEventText(), std::string(kEventTextMax, 't'));
}

TEST(RemoteText, MessageTextsButNotTheRunTimeSlots) {
  InitUserMessages();
  EXPECT_STREQ(GetMessageText(3), "Mask align has completed.");
  EXPECT_STREQ(GetMessageText(5), "");
  for (int32_t n : {0, -3, 200, 250, 294}) EXPECT_EQ(GetMessageText(n), nullptr) << n;
  EXPECT_EQ(GetMessageText(100000), nullptr);
}

TEST(RemoteText, ARunTimerTracesItsNameAndTheElapsedTime) {
  plat::clock::VirtualClock clock;
  ::testing::internal::CaptureStderr();
  {
    ScopedRunTimer timer("DIGitize");
    clock.Advance(1234);
    EXPECT_EQ(timer.Line(), "DIGitize RUNTIME = 1234 ms\n");
    clock.Advance(1);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DIGitize RUNTIME = 1235 ms\n");
}

TEST(RemoteText, DecimalsBlanksAndWidths) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {42, "42"}, {-7, "-7"}, {999999, "999999"}, {1234567, "999999"},
               {-99999, "-99999"}, {-123456, "-99999"}};
  for (const Case& c : cases) {
    char buffer[16];
    char* end = FormatSignedDecimal(buffer, c.value);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(end, buffer + std::strlen(c.text));
  }
  EXPECT_STREQ(SkipBlanks("   x y"), "x y");
  EXPECT_STREQ(SkipBlanks(""), "");
  EXPECT_EQ(PadToWidth(5, "ab"), "ab   ");
  EXPECT_EQ(PadToWidth(2, "abcd"), "ab");
}

}  // namespace
}  // namespace remote_test
