// The self test on the simulated instrument, as a VISA client meets it over the socket server:
// `*TST?` runs the whole scope test, and afterwards the inputs measure their signals as before
// (the test drives the front ends' DACs, gain stages and test DAC, which must all come back); a
// run ends, cancelled, on a device clear or the asker's departure; `:SELFtest:SCOPETEST` starts a
// run without holding its session.
#include <gtest/gtest.h>
#include <poll.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/vantor_process.h"
#include "testing/temp_root.h"

namespace live_selftest_test {

using vantor::testing::DrainErrors;
using vantor::testing::FreePort;
using vantor::testing::LanClient;
using vantor::testing::MeasuredValue;
using vantor::testing::SimControl;
using vantor::testing::Vantor;

// A whole self test under the sanitizers on a loaded machine (the display board's memory test
// alone reads and writes two banks of a million words through the simulated board, about three
// minutes a run): a bound that only ends a hung test.
constexpr int kSelfTestWatchdogMs = 420000;

class LiveSelfTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.Host("drives/c/scope"));
    port = FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("platform.conf", vantor::testing::SimProfile(port));
  }

  // The answer to `query` as a number; NAN when it is not a measured number.
  static double Value(LanClient& c, const std::string& query) {
    if (!c.Send(query + "\n")) return NAN;
    return MeasuredValue(c.ReadLine());
  }

  // The lines of the last run in the service log that report a failure.
  std::set<std::string> FailedLinesOfTheLastRun() {
    std::ifstream in(root.Host("drives/c/scope/selftest/SerTestLog.txt"));
    std::set<std::string> failed;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // the log's lines end in CR LF
      if (line.find("** Test Run **") != std::string::npos) failed.clear();
      if (line.find("FAILED") != std::string::npos || line.find("Failed") != std::string::npos)
        failed.insert(line.substr(line.find_first_not_of(' ')));
    }
    return failed;
  }
  // `*TST?`'s answer, with the inputs freed as the test's instructions ask (their shorting caps
  // on: a signal on an input moves the mean codes the gain checks compare) and given back after.
  static std::string SelfTest(LanClient& c, SimControl& sim) {
    std::string reply;
    if (!sim.Ask("cap all", &reply)) return reply;
    if (!c.Send("*TST?\n")) return "";
    const std::string answer = c.ReadLine(kSelfTestWatchdogMs);
    if (!sim.Ask("cap none", &reply)) return reply;
    return answer;
  }
  // The last run in the service log holds `text` in one of its lines.
  bool LastRunHolds(const std::string& text) {
    std::ifstream in(root.Host("drives/c/scope/selftest/SerTestLog.txt"));
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("** Test Run **") != std::string::npos) found = false;
      if (line.find(text) != std::string::npos) found = true;
    }
    return found;
  }

  // The run files of the whole test with their sizes: a run writes its own file as it goes (the
  // service log gets the run at its end).
  std::map<std::string, std::uintmax_t> RunFiles() {
    std::map<std::string, std::uintmax_t> files;
    std::error_code e;
    for (const auto& f :
         std::filesystem::directory_iterator(root.Host("drives/c/scope/selftest"), e))
      if (f.path().filename().string().rfind("ScopeTest", 0) == 0)
        files[f.path().string()] = f.file_size(e);
    return files;
  }
  // The file of the run that started after `before` was taken: new, or grown when the names came
  // round; empty when no run started before the watchdog ran out.
  std::string StartedRunFile(Vantor& v, const std::map<std::string, std::uintmax_t>& before) {
    std::string runFile;
    WaitFor(v, [&] {
      for (const auto& [path, size] : RunFiles()) {
        const auto was = before.find(path);
        if (was == before.end() || was->second != size) runFile = path;
      }
      return !runFile.empty();
    });
    return runFile;
  }
  static bool Cancelled(const std::string& runFile) {
    std::ifstream in(runFile);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    return text.find("CANCELLED BY USER") != std::string::npos;
  }
  // Polls `ready` until it holds; false when the program ended or the watchdog ran out first.
  template <typename Ready>
  static bool WaitFor(Vantor& v, Ready ready) {
    constexpr int kPollMs = 20;
    for (int waited = 0; waited < kSelfTestWatchdogMs && !v.HasEnded(); waited += kPollMs) {
      if (ready()) return true;
      ::poll(nullptr, 0, kPollMs);
    }
    return false;
  }

  int port = 0;
};

// One instrument, two runs of `*TST?` (each a few minutes under the sanitizers):
// - the first run passes: `*TST?` answers 0, no line of the run reports a failure and no settings
//   error is left in the asker's queue;
// - channel 1's 1 Vpp sine (1 kHz) and the one channel 2 is given measure about 1 V at 200 mV/div
//   and 200 us/div before the first run and after each, with the user's scales back (nothing a
//   run changed stays behind);
// - for the second run faults are planted in the simulated board: the lines of that run that
//   report a failure are those of the first run and the faults' own, with the group's line and
//   the final result failing with them.
const char* const kVerticalFailed = "Test: &B&UVertical Test Group&E&C13&&B -- FAILED&E";

struct sPlanted {
  const char* fault;
  std::set<std::string> lines;
};

const sPlanted kPlanted[] = {
    {"fault testdac ch2 bent",
     {"Channel 2 Front End Dac Linearity Maximum Error Test&C13&&C26&&C29&&C29& -- FAILED&E"}},
    {"fault testdac ch3 stuck",
     {"Channel 3 Front End Dac Linearity Average Error Test&C13&&C26&&C29&&C29& -- FAILED&E",
      "Channel 3 Test Dac MaxMin Test Failed"}},
    // Channel 4's 4 dB stage stays on: switching it off lowers nothing, and its gain lines fail.
    {"fault gain4db ch4",
     {"Channel 4 4 dB Step&C13&&C26&&C29&&C29& -- FAILED&E",
      "Channel 4 Gain Step Test&C13&&C26&&C29&&C29& -- FAILED&E",
      "Channel 4 Gain Vernier Test&C13&&C26&&C29&&C29& -- FAILED&E"}},
    {"fault ram ch2 3", {"Test: &B&UAcq Memory Test Group&E&C13&&B -- FAILED&E"}},
    // The interpolator's counts stand still: its captures give one time.
    {"fault interp", {"Test: &B&UTimebase Test Group&E&C13&&B -- FAILED&E"}},
    // Address lines 7 and 8 of channel 3's memory act as one: the address test's reads that
    // reach past 127 come from other cells (the lines the test names are checked below).
    {"fault addr ch3 7 8", {}},
    // Bit 5 of channel 4's memory loses its charge within 100 s: the persistence test's last
    // wait finds it (its lines are checked below).
    {"fault decay ch4 5", {}},
    // Input 1 never reaches its pattern level: every check that needs the trigger fails.
    {"fault input ch1 low",
     {"Failed Pattern trigger mode Entered", "Failed Pattern trigger mode Exited",
      "Failed Pattern trigger mode Present > 20 ns",
      "Failed Pattern trigger mode Present > shortest time",
      "Failed Pattern trigger mode Present > 19 ns",
      "Failed Pattern trigger mode Present < longest time",
      "Test: &B&UTrigger Test Group&E&C13&&B -- FAILED&E"}},
};

TEST_F(LiveSelfTest, InputsMeasureAfterEachRunAndPlantedFaultsFailExactlyTheirTests) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  std::string reply;
  ASSERT_TRUE(sim.Ask("set ch2 kind=sine vpp=1 freq=1000", &reply)) << reply;
  ASSERT_TRUE(sim.Ask("set ch3 kind=sine vpp=1 freq=5e8", &reply)) << reply;
  const std::string setup =
      ":TIM:SCAL 200E-6;:CHAN1:SCAL 0.2;:CHAN2:DISP ON;:CHAN2:SCAL 0.2;:CHAN3:DISP ON;"
      ":CHAN3:SCAL 0.2;:RUN;*OPC?\n";
  struct sInput {
    const char* query;
    double expected, tolerance;
  };
  const sInput inputs[] = {{":MEAS:VPP? CHAN1", 1.0, 0.1}, {":MEAS:VPP? CHAN2", 1.0, 0.1}};
  auto measureAll = [&](const char* when) {
    for (const sInput& in : inputs) {
      const double v1 = Value(c, in.query);
      EXPECT_NEAR(v1, in.expected, in.tolerance) << in.query << " " << when;
    }
  };
  // At 1 ns/div the converters' own records carry the 500 MHz sine of channel 3: their
  // coefficients and ports must be back as well.
  auto measureFast = [&](const char* when) {
    ASSERT_TRUE(c.Send(":TIM:SCAL 1E-9;:RUN;*OPC?\n"));
    ASSERT_EQ(c.ReadLine(), "1") << v.ErrorText();
    EXPECT_NEAR(Value(c, ":MEAS:VPP? CHAN3"), 1.0, 0.1) << when;
    ASSERT_TRUE(c.Send(":TIM:SCAL 200E-6;:RUN;*OPC?\n"));
    ASSERT_EQ(c.ReadLine(), "1") << v.ErrorText();
  };
  auto userSetupIsBack = [&](const char* when) {
    ASSERT_TRUE(c.Send(":CHAN1:SCAL?;:TIM:SCAL?\n"));
    EXPECT_EQ(c.ReadLine(), "2.00E-01;2.00E-04") << when;
    ASSERT_TRUE(c.Send(":RUN;*OPC?\n"));
    ASSERT_EQ(c.ReadLine(), "1") << v.ErrorText();
    measureAll(when);
    measureFast(when);
  };
  ASSERT_TRUE(c.Send(setup));
  ASSERT_EQ(c.ReadLine(), "1") << v.ErrorText();
  measureAll("before the self test");
  measureFast("before the self test");

  // A healthy board passes every test, and the run leaves no error in the asker's queue.
  DrainErrors(c);
  EXPECT_EQ(SelfTest(c, sim), "0") << v.ErrorText();
  ASSERT_TRUE(c.Send(":SYST:ERR? STR\n"));
  EXPECT_EQ(c.ReadLine(), "0,\"No error\"");
  const std::set<std::string> before = FailedLinesOfTheLastRun();
  EXPECT_TRUE(before.empty());
  userSetupIsBack("after the first self test");

  std::set<std::string> expected = before;
  for (const sPlanted& p : kPlanted) {
    ASSERT_TRUE(sim.Ask(p.fault, &reply)) << p.fault << ": " << reply;
    expected.insert(p.lines.begin(), p.lines.end());
  }
  expected.insert(kVerticalFailed);
  expected.insert("&BFinal Result: &E&B&UScope SelfTest&E&C13&&B -- FAILED&E");
  EXPECT_EQ(SelfTest(c, sim), "1") << v.ErrorText();
  EXPECT_EQ(FailedLinesOfTheLastRun(), expected);
  for (const char* line : {"address test failed on Chan 3 addr line A11",
                           "address test failed on Chan 3 addr line A17"})
    EXPECT_TRUE(LastRunHolds(line)) << line;
  EXPECT_FALSE(LastRunHolds("address test failed on Chan 3 addr line A10"));
  for (const char* line : {"Acq Memory min/max test failed on Chan 4 ",
                           " -- PASSED min/max data compare after a wait time of 10 secs",
                           "Data bit D5, in error", "Data is becoming corrupted over time"})
    EXPECT_TRUE(LastRunHolds(line)) << line;
  userSetupIsBack("after the self test with the planted faults");
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// A `*TST?` ends, as cancelled, when a device clear comes through the asker's control port or
// when the asker leaves; the instrument answers its clients afterwards. (The socket server serves
// one client at a time: another client's `:SELFtest:CANCel` waits until the asker has left.)
TEST_F(LiveSelfTest, ARemoteRunEndsOnADeviceClearOrTheAskerLeaving) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  enum class eEnd { kDeviceClear, kAskerLeaves };
  struct sCase {
    const char* name;
    eEnd end;
  };
  const sCase cases[] = {
      {"a device clear", eEnd::kDeviceClear},
      {"the asking client leaves", eEnd::kAskerLeaves},
  };
  for (const sCase& k : cases) {
    SCOPED_TRACE(k.name);
    const auto filesBefore = RunFiles();
    LanClient asker(port, v);
    ASSERT_TRUE(asker.Connected()) << v.ErrorText();
    ASSERT_TRUE(asker.Send(":SYST:COMM:TCP:CONT?\n"));
    const int controlPort = std::atoi(asker.ReadLine().c_str());
    ASSERT_GT(controlPort, 0);
    ASSERT_TRUE(asker.Send("*TST?\n"));
    const std::string runFile = StartedRunFile(v, filesBefore);
    ASSERT_FALSE(runFile.empty()) << "the run never started";
    auto cancelled = [&] { return Cancelled(runFile); };
    if (k.end == eEnd::kDeviceClear) {
      LanClient control(controlPort, v);
      ASSERT_TRUE(control.Connected());
      ASSERT_TRUE(control.Send("DCL\n"));
      EXPECT_EQ(control.ReadLine(kSelfTestWatchdogMs), "DCL");
      EXPECT_TRUE(WaitFor(v, cancelled)) << v.ErrorText();
      asker.Close();
    } else {
      asker.Close();
      EXPECT_TRUE(WaitFor(v, cancelled)) << v.ErrorText();
    }
    EXPECT_TRUE(LastRunHolds("CANCELLED BY USER"));
    LanClient after(port, v);
    ASSERT_TRUE(after.Send("*OPC?\n"));
    EXPECT_EQ(after.ReadLine(kSelfTestWatchdogMs), "1") << v.ErrorText();
  }
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

// `:SELFtest:SCOPETEST` starts the run and returns at once: the same session's `:SELFtest:CANCel`
// reaches the run, which ends cancelled; its `*OPC?` is answered after the run, the status query
// names the cancelled run and the command leaves no error behind.
TEST_F(LiveSelfTest, AScopeTestReturnsAtOnceAndItsOwnSessionCancelsTheRun) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  DrainErrors(c);
  const auto filesBefore = RunFiles();
  ASSERT_TRUE(c.Send(":SELF:SCOPETEST\n"));
  const std::string runFile = StartedRunFile(v, filesBefore);
  ASSERT_FALSE(runFile.empty()) << "the run never started";
  ASSERT_TRUE(c.Send(":SELF:CANC\n"));
  EXPECT_TRUE(WaitFor(v, [&] { return Cancelled(runFile); })) << v.ErrorText();
  ASSERT_TRUE(c.Send("*OPC?\n"));
  EXPECT_EQ(c.ReadLine(kSelfTestWatchdogMs), "1") << v.ErrorText();
  ASSERT_TRUE(c.Send(":SELF:SCOPETEST?\n"));
  const std::vector<std::string> status = vantor::testing::SplitFields(c.ReadLine(), ',');
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[1], "CANCELLED");
  ASSERT_TRUE(c.Send(":SYST:ERR? STR\n"));
  EXPECT_EQ(c.ReadLine(), "0,\"No error\"");
  v.Signal(SIGTERM);
  EXPECT_EQ(v.Wait(), 0) << v.ErrorText();
}

}  // namespace live_selftest_test
