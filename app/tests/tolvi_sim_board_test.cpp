// The simulated Tolvi board (model 25) through the whole instrument: it starts without a box, its
// memory controllers centre their RAM windows, its records end on channel 1's rising edge with the
// trigger placed by the Tolvi interpolator, and its fans, external reference, overloads and board
// monitors reach the status poll.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/live_board_app.h"
#include "app/tests/queued_errors.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "families/tolvi/tolvi_hw_obj.h"
#include "families/tolvi/tolvi_interp.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "remote/gui_execute.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/timebase.h"
#include "sim/acquisition_board.h"
#include "sim/hs_serial_bus.h"
#include "sim/scope_device.h"
#include "sim/selftest_faults.h"
#include "sim/signal_sample_source.h"
#include "sim/sim_acquisition.h"
#include "sim/tolvi_board_regs.h"
#include "sim/trigger_timing.h"
#include "testing/sim_device_root.h"

namespace tolvi_sim_board_test {

constexpr const char* kTolviConf =
    "sim.board = tolvi\nsim.model = 25\nlan.telnet.port = 0\nlan.socket.port = 0\n";
// An instrument never calibrated says so, and nothing else.
constexpr int32_t kNotCalibrated = 68;
// Where the interpolator must place the crossing.
constexpr double kPlacementSeconds = 5e-12;
// The fine count's seconds on an uncalibrated board, and the board coarse phase's offset.
constexpr double kFineGainSeconds = 3.2e-13;
constexpr uint32_t kPhaseOffset = 3, kPhases = 8;
// Every port of every memory controller centres at entry 16.
constexpr const char* kRamCalCentred =
    "16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, \r\n";
// Well past the detectors' thresholds of the third input.
constexpr double kOverloadVolts = 30.0;
constexpr int32_t kThirdInput = 2;
constexpr uint32_t kThirdOverloadBit = 0x10u << kThirdInput;
constexpr int32_t kThirdOverloadEnableBit = 4 + kThirdInput;
// The fifth sensor is the board's; another reads differently to tell them apart.
constexpr double kBoardCelsius = 47.5, kOtherCelsius = 71.0, kSensorResolution = 0.5;
constexpr int32_t kBoardSensor = 4, kOtherSensor = 3;

using vantor::testing::QueuedErrors;

int32_t Shown(int32_t message) {
  int32_t n = 0;
  for (const auto& m : ActiveMessageElements()) n += m.slot == message - 1;
  return n;
}

class TolviSimBoard : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    RegisterBoard(kTolviConf);
    Tolvi::ResetTolviFanReported();
  }
  std::pair<uint64_t, uint64_t> Records() {
    sim::cSimAcquisition& acq = device->Acquisition();
    std::lock_guard<std::mutex> hold(acq.Mutex());
    return {acq.Completed(), acq.Forced()};
  }
  // The board raises what changed: its event reaches the instrument's status poll, whose answer
  // the test waits for.
  template <class Seen>
  bool BoardEvent(Seen seen) {
    device->Poll();
    return vantor::testing::LiveBoardAppTest::PumpUntil(seen);
  }
  // A fault as `vantor-sim fault ...` plants it.
  std::string Fault(const std::vector<std::string>& words) {
    return sim::HandleFaultRequest(*device, words);
  }
  uint32_t BoardWord(uint32_t offset) { return device->AcquisitionBoard().Read32(offset); }
};

using vantor::testing::LiveBoardAppTest;

TEST_F(TolviSimBoard, StartsTriggersAndReportsItsFansReferenceOverloadsAndTemperature) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), 25);
  Tolvi::cTolviHwObj* hw = Tolvi::g_pTolviHwObj;
  ASSERT_NE(hw, nullptr);
  EXPECT_TRUE(hw->MissingObjects().empty());
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  EXPECT_EQ(QueuedErrors(), std::vector<int32_t>{kNotCalibrated});

  // The records end on channel 1's rising edge at its mid level: none forced. (Until the
  // family's own trigger driver programs the chip, the board triggers so on its own.)
  const auto before = Records();
  EXPECT_TRUE(LiveBoardAppTest::PumpUntil([&] { return Records().first >= before.first + 3; }));
  EXPECT_EQ(Records().second, before.second);
  // The first acquisition brought the memory controllers up: every RAM window centred.
  EXPECT_EQ(root.ReadFile("drives/c/scope/cal/RamCal.csv"), kRamCalCentred);

  // The board's events reach the status poll while the instrument acquires.
  // One stopped fan: message 62 once, however often the board asks.
  ASSERT_EQ(Fault({"fault", "fans", "0x2"}).substr(0, 2), "ok");
  EXPECT_TRUE(BoardEvent([] { return Shown(Tolvi::kMsgOneFan) == 1; }));
  device->Poll();
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(Shown(Tolvi::kMsgOneFan), 1);
  // Two: the fan-failure box.
  ASSERT_EQ(Fault({"fault", "fans", "0x6"}).substr(0, 2), "ok");
  EXPECT_TRUE(BoardEvent([&] {
    const auto shown = boxes.Shown();
    return !shown.empty() && shown.back().text == Tolvi::kFanFailureBoxText;
  }));

  // The external reference taken, then lost: message 98, the internal reference again and the
  // timebase's reference control off.
  char reply[kInternalCommandSize] = {};
  ExecuteInternalCommand(":TIM:REFC ON", reply);
  ui::testkit::PumpUntilIdle();
  ASSERT_EQ(GetControlInt(kGroupTimebase, kTbExternalReference), 1);
  EXPECT_NE(BoardWord(sim::cTolviBoardRegs::kRegRefSelect) & sim::cTolviBoardRegs::kRefSelectBit,
            0u);
  ASSERT_EQ(Fault({"fault", "reference"}).substr(0, 2), "ok");
  EXPECT_TRUE(BoardEvent([] { return Shown(Tolvi::kMsgReferenceLost) == 1; }));
  EXPECT_EQ(GetControlInt(kGroupTimebase, kTbExternalReference), 0);
  EXPECT_EQ(BoardWord(sim::cTolviBoardRegs::kRegRefSelect) & sim::cTolviBoardRegs::kRefSelectBit,
            0u);

  // Stopped, the interpolator's registers hold the last record's counts: the Tolvi interpolator
  // reads the time the board chose to place the crossing at 0.
  ASSERT_TRUE(StopFromThePanel());
  sim::sTriggerTiming timing;
  {
    std::lock_guard<std::mutex> hold(device->Acquisition().Mutex());
    timing = device->Acquisition().Timing();
  }
  const double placed = ((timing.boardCoarse + kPhaseOffset) % kPhases) * 1e-9 +
                        timing.fine * kFineGainSeconds;
  ASSERT_NE(Tolvi::g_pTolviInterp, nullptr);
  EXPECT_NEAR(Tolvi::g_pTolviInterp->ReadTriggerTime(), placed, kPlacementSeconds);

  // An overload on channel 3, its cause enabled as the overload test enables it, latches its
  // bit; the poll's read acknowledges it on the board.
  hw->SetControlBit(kThirdOverloadEnableBit, true);
  sim::sSignal high;
  high.offset = kOverloadVolts;
  device->Signals().SetSignal(kThirdInput, high);
  device->Poll();
  EXPECT_NE(BoardWord(Tolvi::kRegStatus) & kThirdOverloadBit, 0u);
  Tolvi::g_pTolviHwObj->PollStatus();
  EXPECT_EQ(device->VelmarRegisters().dacs->Overloads(), 0u) << "acknowledged";
  device->Signals().SetSignal(kThirdInput, sim::sSignal::Default(kThirdInput));

  // The board temperature is the fifth sensor's.
  device->VelmarRegisters().serial->SetTemperature(kOtherSensor, kOtherCelsius);
  device->VelmarRegisters().serial->SetTemperature(kBoardSensor, kBoardCelsius);
  EXPECT_NEAR(hw->ReadTemperature(), kBoardCelsius, kSensorResolution);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
}

}  // namespace tolvi_sim_board_test
