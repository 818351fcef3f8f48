// The primary trigger chip's timing steps on the started instrument over the simulated Velmar
// board, whose two timers delay the trigger along the board's own seeded curves: "Vex Delay"
// measures the clock timer's delays on the first input's edge and races the data timer against
// them, and the trigger driver's interpolation of the tables it stores then gives each timer the
// code of the delay asked; "Vex. Thresh Delay" finds the threshold path's seeded skew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app.h"
#include "calibration/cal_commands.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_trigger.h"
#include "families/velmar/velmar_vex_delay_cals.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "remote/gui_execute.h"
#include "sim/ad5532_ports.h"
#include "sim/aux_out.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/velmar_board_regs.h"
#include "sim/vex_timer_model.h"
#include "testing/sim_device_root.h"
#include "trigger/trig_driver.h"

namespace velmar_vex_delay_cal_app_test {

using sim::sVexTimers;

// Short records here: 8192 points of one average for the edge times (a run takes 131072 points
// averaged 16 times), 2000 points for the data timer's races (a run: 100000).
constexpr int32_t kEdgeRecord = 8192, kRaceRecord = 2000;
// A single record places an edge within about 60 ps; the tables' fits smooth the clock timer's
// points, the data timer's codes are found to a code.
constexpr double kTableToleranceNs = 0.12;
constexpr double kSkewToleranceNs = 0.06;

class VelmarVexDelay : public vantor::testing::SimDeviceRootTest {
 protected:
  // The program started and stopped, Aux Out's pulses on the first input, the short records.
  void StartStopped() {
    app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    ui::testkit::PumpUntilIdle();
    PrepareCalLogWindow();
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(":STOP", reply);
    ui::testkit::PumpUntilIdle();
    device->VelmarRegisters().auxOut->Connect(1);
    Velmar::SetTimingCalRecords(kEdgeRecord, 1, 0);
    Velmar::SetVexDelayCalRecords(kRaceRecord);
  }
  void Close() {
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
    app.reset();
  }
  void TearDown() override {
    Velmar::SetTimingCalRecords(0, 0, 0);
    Velmar::SetVexDelayCalRecords(0);
    SimDeviceRootTest::TearDown();
  }
  std::string CalLog() {
    CalNeighbours().SaveTextLog("CalLog.txt");
    return root.ReadFile("drives/c/scope/temp/CalLog.txt");
  }
  int32_t Code(int32_t chip, int32_t channel) const {
    return device->VelmarRegisters().dacs->Code(chip, channel);
  }

  std::unique_ptr<CScopeApp> app;
};

TEST_F(VelmarVexDelay, TheTablesGiveTheBoardsOwnDelays) {
  ASSERT_NO_FATAL_FAILURE(StartStopped());
  Velmar::cVelmarInterp* interp = Velmar::g_pVelmarHwObj->Interp();
  ASSERT_NE(interp, nullptr);
  Velmar::sVelmarCalBlock& block = *interp->Block();
  auto* driver = dynamic_cast<Velmar::cVelmarTrigDriver*>(g_pTrigDriver);
  ASSERT_NE(driver, nullptr);
  const sVexTimers board = device->Signals().VexTimers();

  ASSERT_EQ(Velmar::MainTrigDelayCal().Run(0), kCalPassed) << CalLog();
  for (double ns : {1.5, 3.0, 6.0, 10.0, 15.0, 20.0}) {
    driver->SetAnalogTimerA(ns * 1e-9, 0);
    EXPECT_NEAR(board.ClockDelayNs(Code(sVexTimers::kTimerAChip, sVexTimers::kTimerChannel)), ns,
                kTableToleranceNs)
        << "clock at " << ns;
    if (ns < 2.0) continue;  // below the data timer's shortest delay
    driver->SetAnalogTimerB(ns * 1e-9, 0);
    EXPECT_NEAR(board.DataDelayNs(Code(sVexTimers::kTimerBChip, sVexTimers::kTimerChannel)), ns,
                kTableToleranceNs)
        << "data at " << ns;
  }

  block.ltOscTune = 12000;
  ASSERT_EQ(Velmar::MainTrigThreshDelayCal().Run(0), kCalPassed) << CalLog();
  EXPECT_NEAR(block.trigThreshDelay * 1e9, board.thresholdSkewNs, kSkewToleranceNs);
  EXPECT_EQ(Code(0, 31), 12000) << "the oscillator's tune code back";
  const std::string log = CalLog();
  for (const char* line :
       {"Stopping Early because we hit 23ns at point ", "Final Results for Clk Delay",
        "Minimum DAC Code = ", "Final Results for Data Delay", "Thresh Skew is "})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  Close();
}

}  // namespace velmar_vex_delay_cal_app_test
