// The companion programs against the started simulated instrument: the script runner sends and
// reads back over the socket server, and the averaging tools step and toggle the instrument's
// averaging through the instrument's GPIB address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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
    root.WriteFile("platform.conf", vantor::testing::SimProfile(port));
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

}  // namespace
}  // namespace live_companion_test
