// The measurement engine's results reaching their owners on the simulated Velmar board, in the
// test's own process, driven as a script drives it over the socket server: a limit test that
// runs until a number of acquisitions counts them in the "Run until" panel and stops the run
// there, and a :DIGitize under the same limit still returns; its failure actions save the
// waveform, print the screen and write the status report that lists them. One started
// instrument serves every test.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/live_socket_suite.h"
#include "display/text_win.h"
#include "measure/meas_statistics.h"
#include "platform/os/vfs.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/limit_test_settings.h"

namespace live_measure_owners_test {

using namespace limit_test_item;

constexpr int32_t kWaveformTarget = 5;
constexpr int32_t kChannel1 = 0;
constexpr int32_t kStatusToDisk = 2, kSummaryToPrinter = 2, kSaveToDisk = 2;
constexpr const char* kSavedWaveform = "C:\\scope\\data\\LTFAIL.WFM";
constexpr const char* kStatusReport = "C:\\scope\\data\\LTSTATUS.TXT";

class LiveMeasureOwners : public vantor::testing::LiveSocketSuite<LiveMeasureOwners> {
 protected:
  static void SetUpTestSuite() {
    if (!StartInstrument("ch1.kind = sine\nch1.freq = 1e6\nch1.vpp = 1\n")) return;
    if (Query(":TIM:SCAL 1E-6;:MEAS:VMAX CHAN1;*OPC?") != "1")
      why_ = "the first settings were not taken";
  }
  static uint16_t Set(int32_t id, int32_t value) {
    return SetControlValueById(kGroupResults, id, value);
  }
  // The command errors of the error queue (negative codes), which is emptied.
  static std::string CommandErrors() {
    std::string errors;
    for (std::string e = Query(":SYST:ERR?"); !e.empty() && e[0] != '0' && e[0] != '+';
         e = Query(":SYST:ERR?"))
      if (e[0] == '-') errors += e + "\n";
    return errors;
  }
  // Runs until the limit test stops the run; false when it did not.
  static bool Run() {
    const uint64_t before = Completed();
    return Query(":RUN;*OPC?") == "1" &&
           PumpUntil([&] { return Completed() > before && GetRunState() == 0; });
  }
  static std::string RunUntilText() {
    const sTextWin* panel = FindTextWin("Run until");
    const char* text = panel != nullptr ? GetTextWinText(panel, 0, 0) : nullptr;
    return text != nullptr ? text : "";
  }
};

// A test that never fails, run until five acquisitions: the panel counts them and the run stops
// at the fifth; a digitize under the reached limit still returns.
TEST_F(LiveMeasureOwners, ARunUntilItsWaveformsCountsThemAndStopsThere) {
  ASSERT_EQ(Set(kSlot, 0), 0);
  ASSERT_EQ(Set(kFail, kFailNever), 0);
  ASSERT_EQ(Set(kRunUntil, kRunUntilWaveforms), 0);
  ASSERT_EQ(SetControlIntById(kGroupResults, kWaveforms, kWaveformTarget), 0);
  ASSERT_EQ(Set(kTest, 1), 0);
  ASSERT_TRUE(Run());
  const sMeasLimitBlock* limit = RunUntilNeighbours().SlotLimitBlock(0);
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->total, kWaveformTarget);
  EXPECT_EQ(RunUntilText().rfind("5 wfm", 0), 0u) << RunUntilText();

  EXPECT_EQ(Query(":DIG;*OPC?"), "1");
  EXPECT_EQ(Set(kTest, 0), 0);
  EXPECT_EQ(CommandErrors(), "");
}

// The slot's measurement fails ("always"), run until the first failure: the failure saves
// channel 1 to disk, prints the screen (the summary goes to the printer) and writes the status
// report, which lists what was done.
TEST_F(LiveMeasureOwners, AFailureRunsItsActionsAndTheStatusReportListsThem) {
  ASSERT_EQ(Set(kSlot, 0), 0);
  ASSERT_EQ(Set(kFail, kFailAlways), 0);
  ASSERT_EQ(Set(kRunUntil, kRunUntilFailures), 0);
  ASSERT_EQ(SetControlIntById(kGroupResults, kFailures, 1), 0);
  ASSERT_EQ(Set(kStatusDestination, kStatusToDisk), 0);
  ASSERT_EQ(SetControlPointerById(kGroupResults, kStatusName, "LTSTATUS"), 0);
  ASSERT_EQ(Set(kSummaryDestination, kSummaryToPrinter), 0);
  ASSERT_EQ(Set(kSaveSource, kChannel1), 0);
  ASSERT_EQ(Set(kSaveDestination, kSaveToDisk), 0);
  ASSERT_EQ(SetControlPointerById(kGroupResults, kSaveName, "LTFAIL"), 0);
  ASSERT_EQ(Set(kTest, 1), 0);
  ASSERT_TRUE(Run());
  EXPECT_EQ(RunUntilText().rfind("1 Fail", 0), 0u) << RunUntilText();

  EXPECT_TRUE(plat::vfs::Exists(kSavedWaveform));
  const std::string status = root_->ReadFile("drives/c/scope/data/LTSTATUS.TXT");
  EXPECT_NE(status.find(std::string("channel 1 to ") + kSavedWaveform), std::string::npos)
      << status;
  EXPECT_NE(status.find("status to " + std::string(kStatusReport)), std::string::npos) << status;
  bool screen = false;
  for (const sLimitTestAction& a : LimitTestNeighbours().PerformedActions()) screen |= a.kind == 1;
  EXPECT_TRUE(screen) << "the screen was not printed";
  EXPECT_EQ(Set(kTest, 0), 0);
  EXPECT_EQ(CommandErrors(), "");
}

}  // namespace live_measure_owners_test
