// The companion programs against the started simulated instrument: the script runner sends and
// reads back over the socket server, the averaging tools step and toggle the instrument's
// averaging and the slew-rate tool measures through the instrument's GPIB address, and the
// measure-all program shows a source and closes it again at the next start. The programs run
// headless.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/vantor_process.h"
#include "testing/temp_root.h"

namespace live_companion_test {
namespace {

using vantor::testing::RunCollecting;
using vantor::testing::Vantor;

std::string Tool(const char* name) { return std::string(VANTOR_TOOLS_DIR) + "/" + name; }

class LiveCompanionTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.Host("drives/c/scope"));
    port = vantor::testing::FreePort();
    ASSERT_GT(port, 0);
    root.WriteFile("platform.conf", vantor::testing::SimProfile(port) + "ui.presenter = headless\n");
  }
  // Brevic's window lines for a script run against the instrument.
  std::string Brevic(const std::string& script, int* exitCode) {
    root.WriteFile("run.gpb", script);
    std::string out;
    *exitCode = RunCollecting({Tool("brevic"), root.Host("run.gpb"),
                               "lan[127.0.0.1]:inst0", "VERBOSE", "TIMEOUT=20"},
                              &out);
    return out;
  }
  // The averaging state as "<on> <count>".
  std::string Averaging() {
    int code = -1;
    const std::string out = Brevic(":ACQ:AVER?\n:ACQ:AVER:COUN?\n", &code);
    std::string state;
    for (size_t at = out.find(">>> "); at != std::string::npos; at = out.find(">>> ", at + 1))
      state += (state.empty() ? "" : " ") + out.substr(at + 4, out.find('\r', at) - at - 4);
    return state;
  }
  int port = 0;
};

TEST_F(LiveCompanionTest, TheScriptRunnerAndTheAveragingToolsDriveTheInstrument) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  int code = -1;
  const std::string out = Brevic("// set and read back\n*IDN?\n:CHAN1:SCAL 0.5\n:CHAN1:SCAL?\n", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find(">>> Corvane Technologies,"), std::string::npos) << out;
  EXPECT_NE(out.find(":CHAN1:SCAL?\r\n>>> 5.00E-01\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("3 commands issued\r\nScript completed successfully"), std::string::npos) << out;

  ASSERT_EQ(Averaging().substr(0, 1), "0");
  const char* const kSteps[] = {"1 4", "1 32", "1 256"};
  for (const char* expected : kSteps) {
    std::string ignored;
    ASSERT_EQ(RunCollecting({Tool("avgcount")}, &ignored), 0) << ignored;
    EXPECT_EQ(Averaging(), expected);
  }
  std::string ignored;
  ASSERT_EQ(RunCollecting({Tool("avgcount")}, &ignored), 0);
  EXPECT_EQ(Averaging().substr(0, 1), "0");
  ASSERT_EQ(RunCollecting({Tool("avgswitch")}, &ignored), 0);
  EXPECT_EQ(Averaging().substr(0, 1), "1");
  ASSERT_EQ(RunCollecting({Tool("avgswitch")}, &ignored), 0);
  EXPECT_EQ(Averaging().substr(0, 1), "0");
}

// Whether a measure-all window is registered under the root's run/ folder.
bool AWindowIsShown(const std::filesystem::path& run) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(run, ec))
    if (entry.path().extension() == ".title") return true;
  return false;
}

TEST_F(LiveCompanionTest, TheSlewRateAndTheMeasureAllProgramsMeasureTheInstrument) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  std::string slew;
  ASSERT_EQ(RunCollecting({Tool("slewcheck"), "5"}, &slew), 0) << slew;
  // Channel 5 wraps to channel 1, whose sine has a slew rate in volts per some time unit.
  EXPECT_EQ(slew.rfind("Measure Slew Rate\nSlew rate (1) ", 0), 0u) << slew;
  EXPECT_NE(slew.find(" V/"), std::string::npos) << slew;

  // Only channel 1 is displayed: the first start shows it, the next finds its window and closes
  // it (the off state).
  std::string first;
  int firstCode = -1;
  std::thread shown([&] { firstCode = RunCollecting({Tool("deruduro"), "/address=lan[127.0.0.1]:inst0"}, &first); });
  const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!AWindowIsShown(root.Host("run")) && std::chrono::steady_clock::now() < watchdog)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string off;
  const int offCode = RunCollecting({Tool("deruduro"), "/address=lan[127.0.0.1]:inst0"}, &off);
  shown.join();
  EXPECT_EQ(offCode, 0) << off;
  EXPECT_EQ(off.find("Deruduro - "), std::string::npos) << off;
  EXPECT_EQ(firstCode, 0);
  EXPECT_EQ(first.rfind("Deruduro - Channel 1 on 127.0.0.1\n", 0), 0u) << first;
  // Values with their prefixes and units worked out from the channel's.
  EXPECT_TRUE(std::regex_search(first, std::regex(R"(V p-p [=?] +-?[0-9]+\.[0-9]{4} [munp]?V\r\n)"))) << first;
  EXPECT_NE(first.find(" Channel 1 time measurements\r\n"), std::string::npos) << first;
}

}  // namespace
}  // namespace live_companion_test
