// The remote interface's start-up, sessions and threads: registry defaults, the sessions that
// exist with and without the LAN driver library, the threads' ends, and commands of a LAN client
// and of the application running on the GUI thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/message_table.h"
#include "core/user_messages.h"
#include "platform/os/config.h"
#include "platform/os/module.h"
#include "platform/os/registry.h"
#include "platform/os/thread.h"
#include "platform/ui/drawn_message_box.h"
#include "platform/ui/message_box.h"
#include "remote/device_clear.h"
#include "remote/gui_execute.h"
#include "remote/lan_library.h"
#include "remote/lan_loader.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_support.h"
#include "remote/tests/remote_test_support.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/settings_bracket.h"

namespace remote_test {
namespace {

// The status-line slot of the remote interface's errors.
constexpr int32_t kRemoteErrorMessage = 200;

using lan_test::Client;

// `departing` sends `message` and leaves while the GUI thread holds the unit; the GUI thread goes
// on once the session has noticed the departure (as a device clear, which ends its command's wait).
void LeaveWhileTheGuiThreadHolds(GuiThread& guiThread, Client& departing, const char* message) {
  auto departed = plat::Event::Create(true, false);
  void* handle = RegisterDeviceClearCallback(
      [](void* e) { static_cast<plat::Event*>(e)->Set(); }, departed.get());
  const sHeld gui = guiThread.HoldWatching();
  ASSERT_TRUE(departing.Send(message));
  ASSERT_EQ(plat::WaitFor(gui.unitWaiting, lan_test::kBoundMs), WAIT_OBJECT_0);
  departing.Close();
  EXPECT_EQ(plat::WaitFor(departed, lan_test::kBoundMs), WAIT_OBJECT_0);
  gui.release->Set();
  UnregisterDeviceClearCallback(handle);
}

TEST_F(RemoteTest, AFreshRegistryGetsTheEightDefaults) {
  ASSERT_EQ(Start(), 0);
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kRemoteInterfaceKey, KEY_READ, &key),
            ERROR_SUCCESS);
  struct Word {
    const char* name;
    DWORD value;
  } words[] = {{"kvibLU", 7}, {"instLU", 8}, {"ioBaseAddress", 880}, {"irqNumber", 9}, {"LU", 19}};
  for (const Word& w : words) {
    DWORD v = 0;
    EXPECT_EQ(key.GetDword(w.name, &v), ERROR_SUCCESS) << w.name;
    EXPECT_EQ(v, w.value) << w.name;
  }
  EXPECT_EQ(RemoteInterfaceSettings().kvibName, "kvib7");
  EXPECT_EQ(RemoteInterfaceSettings().instName, "inst0");
  EXPECT_NE(RemoteInterfaceSettings().tiollandProgram.find("\\bin\\tiolland.exe"),
            std::string::npos);
}

TEST_F(RemoteTest, LanAndInternalSessionsAndTheTeeExistWithoutAGpibBus) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(RemoteSession(kGpibSession).parser.load(), nullptr);
  EXPECT_NE(RemoteSession(kLanSession).parser.load(), nullptr);
  EXPECT_NE(RemoteSession(kInternalSession).parser.load(), nullptr);
  EXPECT_NE(RemoteTeeReporter(), nullptr);
  EXPECT_GT(SocketPort(), 0);
  Stop();
  // The GPIB thread ended at once, the LAN thread in order; nothing is left.
  EXPECT_EQ(RemoteThreadExitCode(kGpibSession), 0);
  EXPECT_EQ(RemoteThreadExitCode(kLanSession), 0);
  EXPECT_EQ(RemoteTeeReporter(), nullptr);
  EXPECT_EQ(RemoteMemoryManager(), nullptr);
  EXPECT_EQ(RemoteSession(kInternalSession).parser.load(), nullptr);
  EXPECT_EQ(plat::module::LoadCount(kLanDriverLibrary), 0);
}

TEST_F(RemoteTest, WithoutTheRemoteInterfaceBothThreadsEndAtOnce) {
  // As under "nokvib": no session is made, the threads start anyway.
  StartRemoteThreads();
  started_ = true;
  Stop();
  EXPECT_EQ(RemoteThreadExitCode(kGpibSession), 0);
  EXPECT_EQ(RemoteThreadExitCode(kLanSession), 0);
  EXPECT_EQ(RemoteTeeReporter(), nullptr);
}

TEST_F(RemoteTest, WithoutTheLanLibraryTheLanSessionFailsAndTheInternalOneWorks) {
  UnregisterLanDriverLibrary();
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(RemoteOpenStatus(), kLanDriverNotFound);
  EXPECT_EQ(RemoteSession(kLanSession).parser.load(), nullptr);
  // The LAN thread has nothing to serve and ends at once; the internal session outlives it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (RemoteThreadExitCode(kLanSession) < 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(RemoteThreadExitCode(kLanSession), 0);
  EXPECT_EQ(Internal("*ESE 36;*ESE?"), "+36\n");
  Stop();
  EXPECT_EQ(RemoteThreadExitCode(kLanSession), 0);
  EXPECT_EQ(RemoteMemoryManager(), nullptr);
}

// Another program holds the port both LAN servers are set to: the instrument runs on without its
// LAN session (the internal one works), and the status line names the port.
TEST_F(RemoteTest, ATakenLanPortIsNamedOnTheScreenAndTheRestRuns) {
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&at), &length), 0);
  const std::string port = std::to_string(ntohs(at.sin_port));
  plat::config::Set("lan.telnet.port", port);
  plat::config::Set("lan.socket.port", port);
  plat::config::Set("lan.port_wait", "0");
  InitUserMessages();
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(RemoteOpenStatus(), kLanLibraryNoServer);
  EXPECT_EQ(RemoteSession(kLanSession).parser.load(), nullptr);
  const sUserMessage* shown = GetUserMessage(kRemoteErrorMessage);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->text, nullptr);
  EXPECT_NE(std::string(shown->text).find("port " + port + " is in use"), std::string::npos)
      << shown->text;
  EXPECT_EQ(Internal("*ESE 36;*ESE?"), "+36\n");
  ::close(holder);
}

TEST_F(RemoteTest, ALanClientIsAnsweredByHandlersOnTheGuiThreadInOrder) {
  ASSERT_EQ(Start(), 0);
  struct Neighbours : cRemoteNeighbours {
    std::atomic<int> onGui{0}, elsewhere{0};
    std::thread::id gui;
    const char* OptionList() override {
      (std::this_thread::get_id() == gui ? onGui : elsewhere)++;
      return "";
    }
  };
  auto fake = std::make_unique<Neighbours>();
  Neighbours* n = fake.get();
  n->gui = gui_->id();
  InstallRemoteNeighbours(std::move(fake));
  Client c(SocketPort());
  // Pipelined program messages come back in order.
  ASSERT_TRUE(c.Send("*SRE 4;*SRE?\n*ESE 8;*ESE?\n*OPT?\n*OPC?\n:SYST:ERR? STR\n"));
  const std::string expected = "+4\n+8\n0\n1\n0,\"No error\"\n";
  EXPECT_EQ(c.ReadExactly(expected.size()), expected);
  EXPECT_EQ(n->onGui.load(), 1);
  EXPECT_EQ(n->elsewhere.load(), 0);
  InstallRemoteNeighbours(nullptr);
}

// With the screen presented, a box waits for a person; a box that a remote command raises must
// not leave the client waiting: it takes its default button at once, and a warning or an error
// box reaches the session's error queue.
TEST_F(RemoteTest, ABoxARemoteCommandRaisesDoesNotWaitAndAWarningReachesTheErrorQueue) {
  ASSERT_EQ(Start(), 0);
  struct Neighbours : cRemoteNeighbours {
    std::vector<int> answers;
    const char* OptionList() override {
      answers.push_back(ui::MessageBox(HWND(), "Is it?", "Question", MB_YESNO | MB_ICONQUESTION));
      answers.push_back(ui::MessageBox(HWND(), "No page at ", "Web Page Not Found",
                                       MB_OK | MB_ICONEXCLAMATION));
      return "";
    }
  };
  auto fake = std::make_unique<Neighbours>();
  Neighbours* n = fake.get();
  InstallRemoteNeighbours(std::move(fake));
  ui::SetDrawnMessageBoxes(true);
  Client c(SocketPort());
  ASSERT_TRUE(c.Send("*OPT?;*OPC?\n:SYST:ERR? STR\n:SYST:ERR? STR\n"));
  EXPECT_EQ(c.ReadLine(), "0;1\n");
  EXPECT_EQ(c.ReadLine(), "-200,\"Execution error;Web Page Not Found: No page at \"\n");
  EXPECT_EQ(c.ReadLine(), "0,\"No error\"\n");
  ui::SetDrawnMessageBoxes(false);
  EXPECT_EQ(n->answers, (std::vector<int>{IDYES, IDOK}));
  EXPECT_TRUE(ui::OpenMessageBoxes().empty());
  InstallRemoteNeighbours(nullptr);
}

TEST_F(RemoteTest, AFloodOfPipelinedQueriesIsAnsweredInOrder) {
  ASSERT_EQ(Start(), 0);
  Client c(SocketPort());
  constexpr int kQueries = 3000;
  std::string flood, expected;
  for (int i = 0; i < kQueries; ++i) {
    const int mask = i % 256;
    flood += "*ESE " + std::to_string(mask) + ";*ESE?\n";
    expected += "+" + std::to_string(mask) + "\n";
  }
  // The client writes everything before reading: the session must keep reading while its
  // replies wait in the socket.
  std::thread writer([&] { EXPECT_TRUE(c.Send(flood)); });
  EXPECT_EQ(c.ReadExactly(expected.size()), expected);
  writer.join();
}

TEST_F(RemoteTest, TheNextClientIsServedWhenTheFirstLeavesMidCommand) {
  ASSERT_EQ(Start(), 0);
  auto first = std::make_unique<Client>(SocketPort());
  ASSERT_TRUE(first->Send("*ESE 16;*ESE?\n"));
  EXPECT_EQ(first->ReadLine(), "+16\n");
  // The second waits behind the first; the first leaves halfway through a message.
  Client second(SocketPort());
  ASSERT_TRUE(second.Send("*ESE?\n"));
  ASSERT_TRUE(first->Send("*ESE 32"));
  first->Abort();
  first.reset();
  // The enable mask belongs to the session: the second client sees the first one's setting.
  EXPECT_EQ(second.ReadLine(), "+16\n");
}

TEST_F(RemoteTest, ARestartReopensTheLanStreamAndKeepsTheSessionsStatus) {
  ASSERT_EQ(Start(), 0);
  const pxl_stream* before = RemoteLanStream();
  auto first = std::make_unique<Client>(SocketPort());
  ASSERT_TRUE(first->Send("*ESE 20;*ESE?\n"));
  ASSERT_EQ(first->ReadLine(), "+20\n");
  RequestRemoteRestart(1);
  // The old stream's connections end with it.
  EXPECT_TRUE(first->WaitClosed());
  first.reset();
  // The reopened stream serves new clients; the status registers stayed with the session.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lan_test::kBoundMs);
  int port = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pxl_stream* now = RemoteLanStream();
    if (now && now != before && (port = SocketPort()) > 0) break;
    std::this_thread::yield();
  }
  ASSERT_GT(port, 0);
  Client second(port);
  ASSERT_TRUE(second.Send("*ESE?\n"));
  EXPECT_EQ(second.ReadLine(), "+20\n");
  Stop();
  EXPECT_EQ(RemoteThreadExitCode(kLanSession), 0);
}

TEST_F(RemoteTest, TheMessageStatusRingWraps) {
  ASSERT_EQ(Start(), 0);
  const sRemoteSession& s = RemoteSession(kInternalSession);
  for (int i = 0; i < kMessageStatusRing; ++i) Internal("*WAI");
  EXPECT_EQ(s.ringIndex, 0);
  EXPECT_EQ(s.ringWraps, 1);
  Internal("*ESE 256");
  EXPECT_EQ(s.ringIndex, 1);
  EXPECT_NE(s.ring[0], 0);  // the failing message's status overwrote entry 0
}

TEST_F(RemoteTest, ADeviceClearOnTheControlConnectionRunsTheCallbacks) {
  ASSERT_EQ(Start(), 0);
  auto cleared = plat::Event::Create(true, false);
  void* handle = RegisterDeviceClearCallback(
      [](void* e) { static_cast<plat::Event*>(e)->Set(); }, cleared.get());
  Client data(SocketPort());
  ASSERT_TRUE(data.Send("*OPC?\n"));
  ASSERT_EQ(data.ReadLine(), "1\n");
  const auto port = static_cast<int>(pxl_stream_status(RemoteLanStream(), ios_sockets_portno));
  ASSERT_GT(port, 0);
  Client control(port);
  ASSERT_TRUE(control.Send("DCL\n"));
  EXPECT_EQ(control.ReadExactly(4), "DCL\n");
  EXPECT_EQ(plat::WaitFor(cleared, lan_test::kBoundMs), WAIT_OBJECT_0);
  UnregisterDeviceClearCallback(handle);
  ASSERT_TRUE(data.Send("*OPC?\n"));
  EXPECT_EQ(data.ReadLine(), "1\n");
}

// The messages the LAN session has finished (its status ring's count); read once its thread has
// ended.
int64_t LanMessagesFinished() {
  const sRemoteSession& s = RemoteSession(kLanSession);
  return int64_t{s.ringWraps} * kMessageStatusRing + s.ringIndex;
}

// Thousands of messages: a departed client's whole input is kept by the ring and the socket,
// so that its sending never waits for the session, and all of it runs.
constexpr int kDepartedMessages = 10000;
// A flood of "*ESE <mask>" settings, the last one `last`.
std::string SettingsFlood(int last) {
  std::string flood;
  for (int i = 1; i < kDepartedMessages; ++i) flood += i % 2 ? "*ESE 2\n" : "*ESE 8\n";
  return flood + "*ESE " + std::to_string(last) + "\n";
}

// A client queues its messages behind the one being served and leaves before its turn: all of its
// messages still run, in order, before the next client is served (they used to be dropped, and
// under load a part of them ran before the departure was noticed).
TEST_F(RemoteTest, AClientThatLeftWhileWaitingHasAllItsMessagesRun) {
  ASSERT_EQ(Start(), 0);
  auto holder = std::make_unique<Client>(SocketPort());
  ASSERT_TRUE(holder->Send("*ESE 1;*ESE?\n"));
  ASSERT_EQ(holder->ReadLine(), "+1\n");
  {
    Client departed(SocketPort());
    ASSERT_TRUE(departed.Send(SettingsFlood(36)));
  }
  Client next(SocketPort());
  ASSERT_TRUE(next.Send("*ESE?\n"));
  holder.reset();
  EXPECT_EQ(next.ReadLine(), "+36\n");
  Stop();
  // The holder's, every one of the departed client's and the next client's.
  EXPECT_EQ(LanMessagesFinished(), kDepartedMessages + 2);
}

// The client being served leaves with thousands of messages queued while one of them is running:
// the rest runs all the same, and the next client is served after it.
TEST_F(RemoteTest, AClientThatLeavesWhileServedHasItsQueuedMessagesRun) {
  ASSERT_EQ(Start(), 0);
  {
    Client departing(SocketPort());
    ASSERT_TRUE(departing.Send("*ESE 1;*ESE?\n"));
    ASSERT_EQ(departing.ReadLine(), "+1\n");
    auto departed = plat::Event::Create(true, false);
    void* handle = RegisterDeviceClearCallback(
        [](void* e) { static_cast<plat::Event*>(e)->Set(); }, departed.get());
    const std::shared_ptr<plat::Event> release = gui_->Hold();
    ASSERT_TRUE(departing.Send(SettingsFlood(40)));
    departing.Close();
    // The GUI thread goes on once the departure has been noticed (its device clear has run).
    EXPECT_EQ(plat::WaitFor(departed, lan_test::kBoundMs), WAIT_OBJECT_0);
    release->Set();
    UnregisterDeviceClearCallback(handle);
  }
  Client next(SocketPort());
  ASSERT_TRUE(next.Send("*ESE?\n"));
  EXPECT_EQ(next.ReadLine(), "+40\n");
  Stop();
  EXPECT_EQ(LanMessagesFinished(), kDepartedMessages + 2);
}

// The client being served leaves while its command runs: the command's wait is ended as a device
// clear ends it (the next client would otherwise wait for a measurement nobody reads).
TEST_F(RemoteTest, AClientThatLeavesWhileServedEndsTheWaitOfItsCommand) {
  ASSERT_EQ(Start(), 0);
  Client departing(SocketPort());
  ASSERT_TRUE(departing.Send("*OPC?\n"));
  ASSERT_EQ(departing.ReadLine(), "1\n");
  // The client leaves once its command waits for the GUI thread.
  LeaveWhileTheGuiThreadHolds(*gui_, departing, "*OPC?\n");
}

// A departed client's commands that wait (as a measurement waits for its record) have their
// waits ended, each as it begins, as its departure ended the one it interrupted; the setting it
// sent after them still runs, and the next client is served without waiting for them.
TEST_F(RemoteTest, TheWaitsOfADepartedClientsCommandsEndAndWhatItSetStillRuns) {
  ASSERT_EQ(Start(), 0);
  struct Neighbours : cRemoteNeighbours {
    std::atomic<int> ended{0}, unended{0};
    const char* OptionList() override {
      auto cleared = plat::Event::Create(true, false);
      void* handle = RegisterDeviceClearCallback(
          [](void* e) { static_cast<plat::Event*>(e)->Set(); }, cleared.get());
      (plat::WaitFor(cleared, lan_test::kBoundMs) == WAIT_OBJECT_0 ? ended : unended)++;
      UnregisterDeviceClearCallback(handle);
      return "";
    }
  };
  auto fake = std::make_unique<Neighbours>();
  Neighbours* n = fake.get();
  InstallRemoteNeighbours(std::move(fake));
  {
    Client departing(SocketPort());
    ASSERT_TRUE(departing.Send("*ESE 0;*OPC?\n"));
    ASSERT_EQ(departing.ReadLine(), "1\n");
    ASSERT_TRUE(departing.Send("*OPT?\n*OPT?\n*OPT?\n*ESE 36\n"));
  }
  Client next(SocketPort());
  ASSERT_TRUE(next.Send("*ESE?\n"));
  EXPECT_EQ(next.ReadLine(), "+36\n");
  // Those that ran before the close was seen had their waits ended; the rest were skipped.
  EXPECT_LE(n->ended.load(), 3);
  EXPECT_EQ(n->unended.load(), 0);
  InstallRemoteNeighbours(nullptr);
}

// Once the close is seen, a departed client's queries are skipped: none of the thousands of
// queries it queued behind its held unit runs, while its settings run in order.
TEST_F(RemoteTest, ADepartedClientsQueuedQueriesAreSkippedAndItsSettingsRun) {
  ASSERT_EQ(Start(), 0);
  struct Neighbours : cRemoteNeighbours {
    std::atomic<int> asked{0};
    const char* OptionList() override {
      ++asked;
      return "";
    }
  };
  auto fake = std::make_unique<Neighbours>();
  Neighbours* n = fake.get();
  InstallRemoteNeighbours(std::move(fake));
  {
    Client departing(SocketPort());
    ASSERT_TRUE(departing.Send("*ESE 0;*OPC?\n"));
    ASSERT_EQ(departing.ReadLine(), "1\n");
    std::string queued;
    for (int i = 0; i < kDepartedMessages; ++i) queued += i % 2 ? "*OPT?\n" : "*ESE 4;*OPT?\n";
    LeaveWhileTheGuiThreadHolds(*gui_, departing, ("*ESE 8\n" + queued + "*ESE 44\n").c_str());
  }
  Client next(SocketPort());
  ASSERT_TRUE(next.Send("*ESE?\n"));
  EXPECT_EQ(next.ReadLine(), "+44\n");
  EXPECT_EQ(n->asked.load(), 0);
  InstallRemoteNeighbours(nullptr);
}

// A client that sends its messages and closes its connection at once (a shell's `printf ... | nc`)
// has every setting run, in order; the next client finds the settings it made and no error of its
// dropped replies. The same when it leaves while its first unit waits for the GUI thread; its
// queries after that are skipped (one sent at once may have run before the close was seen).
TEST_F(RemoteTest, WhatADepartedClientSentRunsAndItsRepliesLeaveNoError) {
  struct sCase {
    const char* sent;      // by the client that leaves
    const char* expected;  // the next client's ":SYST:ERR? STR;*ESE?"; null: differs by timing
    const char* expectedHeld = nullptr;  // the same when it left while held; null: as `expected`
  };
  const sCase cases[] = {
      {"*ESE 36\n", "0,\"No error\";+36\n"},
      {"*ESE 8;*ESE?;*ESE 40\n", "0,\"No error\";+40\n"},
      {"*IDN?\n", "0,\"No error\";+0\n"},
      {"*ESE?;*OPC?\n", "0,\"No error\";+0\n"},
      {":SYST:ERR? STR\n", "0,\"No error\";+0\n"},
      {"*ESE 4;*ESE?\n", "0,\"No error\";+4\n"},
      {"*IDN?\n*ESE 20\n", "0,\"No error\";+20\n"},
      // The query after the close does not run: the error the setting raised stays queued.
      {"*ESE 256\n:SYST:ERR? STR\n", nullptr, "-222,\"Data out of range\";+0\n"},
      {"*ESE 256\n*ESE 12\n", "-222,\"Data out of range\";+12\n"},
  };
  ASSERT_EQ(Start(), 0);
  for (const bool heldByTheGuiThread : {false, true}) {
    for (const sCase& c : cases) {
      const char* expected = heldByTheGuiThread && c.expectedHeld ? c.expectedHeld : c.expected;
      if (!expected) continue;
      SCOPED_TRACE(::testing::Message() << c.sent << (heldByTheGuiThread ? " (held)" : ""));
      {
        Client departing(SocketPort());
        ASSERT_TRUE(departing.Send("*CLS;*ESE 0;*OPC?\n"));
        ASSERT_EQ(departing.ReadLine(), "1\n");
        if (heldByTheGuiThread) {
          LeaveWhileTheGuiThreadHolds(*gui_, departing, c.sent);
        } else {
          ASSERT_TRUE(departing.Send(c.sent));
          departing.Close();
        }
      }
      Client next(SocketPort());
      ASSERT_TRUE(next.Send(":SYST:ERR? STR;*ESE?\n"));
      EXPECT_EQ(next.ReadLine(), expected);
    }
  }
}

// Work a session thread hands to the GUI thread after its handler has returned (a reply's
// producer reading the record) runs there, and its result comes back; on the GUI thread inside an
// internal execution it runs at once.
// The commit after a remote unit: its passes run only when the unit changed something. The
// bracket's text-panel refresh counts the commits.
struct sCountingBracket : cBracketNeighbours {
  std::atomic<int> commits{0};
  void RefreshTextPanels() override { ++commits; }
};

int g_testControlNotifies = 0;
sControl g_testMomentary{kControlMomentary, 0, 1, 1, nullptr, nullptr,
                         [](sControl*, uint32_t) { ++g_testControlNotifies; }};

TEST_F(RemoteTest, OnlyAUnitThatChangedSomethingIsCommitted) {
  ASSERT_EQ(Start(), 0);
  auto counting = std::make_unique<sCountingBracket>();
  sCountingBracket* bracket = counting.get();
  InstallBracketNeighbours(std::move(counting));
  const int32_t enabled = g_AcqEnabled, analyzer = g_AnalyzerRunning;
  g_AcqEnabled = 0;
  struct sCase {
    const char* name;
    pxl_status (*work)(void*);
    int commits;
    int notifies;      // of the test control
    int runState = 1;  // before the unit
  };
  const sCase cases[] = {
      {"reads only", [](void*) -> pxl_status { return 0; }, 0, 0},
      {"sets a control",
       [](void*) -> pxl_status {
         sControlRequest request{};
         SetControl(&g_testMomentary, &request);
         return 0;
       },
       1, 1},
      {"leaves a group for the update pass",
       [](void*) -> pxl_status {
         MarkGroupChanged(1, 0, 0);
         return 0;
       },
       1, 0},
      {"reads only on a running instrument",
       [](void*) -> pxl_status {
         g_AcqEnabled = 1;
         return 0;
       },
       0, 0},
      {"reads only on a stopped instrument",
       [](void*) -> pxl_status {
         g_AcqEnabled = 1;
         return 0;
       },
       0, 0, 0},
      {"sets a control on a stopped instrument",
       [](void*) -> pxl_status {
         g_AcqEnabled = 1;
         sControlRequest request{};
         SetControl(&g_testMomentary, &request);
         return 0;
       },
       1, 1, 0},
      {"holds the analyzer with acquisition enabled",
       [](void*) -> pxl_status {
         g_AcqEnabled = 1;
         g_AnalyzerRunning = 0;
         return 0;
       },
       1, 0},
  };
  const int32_t acqRunning = g_AcqRunning, runState = GetRunState();
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts as a commit leaves the instrument; `work` sets what it is about.
    g_AcqEnabled = 0;
    SetRunState(c.runState);
    g_AcqRunning = c.runState;
    g_AnalyzerRunning = 1;
    bracket->commits = 0;
    g_testControlNotifies = 0;
    EXPECT_EQ(RunOnGuiThread(c.work, nullptr), 0);
    EXPECT_EQ(bracket->commits.load(), c.commits);
    EXPECT_EQ(g_testControlNotifies, c.notifies);
    // The commit leaves nothing waiting: no group, no held analyzer.
    EXPECT_FALSE(AnyControlPending());
    EXPECT_TRUE(!g_AcqEnabled || g_AnalyzerRunning);
  }
  g_AcqEnabled = 0;
  // Queries of a client leave no commit behind; the replies are as before.
  bracket->commits = 0;
  Client c(SocketPort());
  ASSERT_TRUE(c.Send("*OPC?;*OPC?\n*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), "1;1\n");
  EXPECT_NE(c.ReadLine().find(','), std::string::npos);
  EXPECT_EQ(bracket->commits.load(), 0);
  g_AcqEnabled = enabled;
  g_AnalyzerRunning = analyzer;
  g_AcqRunning = acqRunning;
  SetRunState(runState);
  InstallBracketNeighbours(nullptr);
}

TEST_F(RemoteTest, WorkHandedToTheGuiThreadRunsThereAndReturnsItsResult) {
  ASSERT_EQ(Start(), 0);
  struct sProbe {
    std::thread::id ranOn;
    pxl_status nested = 1;
  } probe;
  const pxl_status result = RunOnGuiThread(
      [](void* p) -> pxl_status {
        auto* probe = static_cast<sProbe*>(p);
        probe->ranOn = std::this_thread::get_id();
        // Inside the work the GUI thread is in an internal execution: nested work runs at once.
        probe->nested = RunOnGuiThread([](void*) -> pxl_status { return 0; }, nullptr);
        return 7;
      },
      &probe);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(probe.ranOn, gui_->id());
  EXPECT_EQ(probe.nested, 0);
  EXPECT_EQ(RunOnGuiThread(nullptr, nullptr), PXL_ERR_BAD_CALL);
}

// A session thread that waited long for the GUI thread (a long unit ahead of its query) slept
// through it; its later queries, quick again, are answered each in turn, however many long waits
// came first.
TEST_F(RemoteTest, QueriesAfterLongUnitsAreAnsweredEachInTurn) {
  ASSERT_EQ(Start(), 0);
  Client c(SocketPort());
  constexpr int kQuickQueries = 200;
  for (const int longUnits : {1, 3, 12}) {
    SCOPED_TRACE(longUnits);
    for (int i = 0; i < longUnits; ++i) {
      const sHeld gui = gui_->HoldWatching();
      ASSERT_TRUE(c.Send("*ESE 4;*ESE?\n"));
      ASSERT_EQ(plat::WaitFor(gui.unitWaiting, lan_test::kBoundMs), WAIT_OBJECT_0);
      gui.release->Set();
      ASSERT_EQ(c.ReadLine(), "+4\n");
    }
    for (int i = 0; i < kQuickQueries; ++i) {
      const std::string mask = std::to_string(i % 256);
      ASSERT_TRUE(c.Send("*ESE " + mask + ";*ESE?\n"));
      ASSERT_EQ(c.ReadLine(), "+" + mask + "\n");
    }
  }
}

// Threads that hand work to the GUI thread at the same time, some of it while the GUI thread is
// held, each get their own work's result back, every time.
TEST_F(RemoteTest, WorkHandedOverFromManyThreadsAtOnceReturnsEachItsOwnResult) {
  ASSERT_EQ(Start(), 0);
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  constexpr int kHolds = 4;
  constexpr DWORD kWatchdogMs = 60'000;
  std::atomic<int> wrong{0}, running{kThreads};
  auto finished = plat::Event::Create(true, false);
  std::vector<plat::Handle> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.push_back(plat::Thread::Create([&] {
      for (int round = 0; round < kRounds; ++round) {
        int ran = 0;
        const pxl_status result = RunOnGuiThread(
            [](void* r) -> pxl_status { return static_cast<pxl_status>(++*static_cast<int*>(r)); },
            &ran);
        if (result != 1 || ran != 1) ++wrong;
      }
      if (--running == 0) finished->Set();
      return DWORD{0};
    }));
  }
  // Each hold lasts until work waits behind it (or every caller is done).
  for (int i = 0; i < kHolds; ++i) {
    const sHeld gui = gui_->HoldWatching();
    EXPECT_NE(plat::WaitForAny({gui.unitWaiting, finished}, kWatchdogMs), WAIT_TIMEOUT);
    gui.release->Set();
  }
  for (const plat::Handle& caller : callers)
    ASSERT_EQ(plat::WaitFor(caller, kWatchdogMs), WAIT_OBJECT_0);
  EXPECT_EQ(wrong.load(), 0);
}

// A view that cannot take the message (its window gone): the hand-over is withdrawn and fails at
// once, and the next one, with the view back, runs. A record left queued would be completed by the
// shutdown long after its thread had moved on.
TEST_F(RemoteTest, AHandOverTheViewCannotTakeIsWithdrawnAndFailsAtOnce) {
  ASSERT_EQ(Start(), 0);
  const HWND view = GetSystemActionWindow();
  constexpr DWORD kWatchdogMs = 20'000;
  constexpr HWND kNoSuchWindow{0xFFFF'FF00u};
  auto work = [](void*) -> pxl_status { return 7; };
  struct sCase {
    const char* what;
    HWND view;
    pxl_status result;
  } cases[] = {
      {"a view window that does not exist", kNoSuchWindow, PXL_ERR_BAD_CALL},
      {"the view back", view, 7},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetSystemActionWindow(c.view);
    std::atomic<pxl_status> result{0};
    auto caller = plat::Thread::Create([&] {
      result = RunOnGuiThread(work, nullptr);
      return DWORD{0};
    });
    ASSERT_EQ(plat::WaitFor(caller, kWatchdogMs), WAIT_OBJECT_0);
    EXPECT_EQ(result.load(), c.result);
  }
}

}  // namespace
}  // namespace remote_test
