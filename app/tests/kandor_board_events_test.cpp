// The simulated Kandor board through the whole instrument: its records end on the trigger the
// family's primary chip was set for (channel 1 rising, then channel 2 falling), a probe found at
// start-up is followed when it is removed, and an input overload is serviced and cleared on the
// board.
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
#include "families/kandor/kandor_hw_obj.h"
#include "families/kandor/kandor_probe_mgr.h"
#include "platform/os/config.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "probes/probe.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "remote/gui_execute.h"
#include "settings/channel_groups.h"
#include "settings/channel_vertical.h"
#include "settings/control_values.h"
#include "sim/kandor_board_regs.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "sim/sim_acquisition.h"
#include "sim/signal_sample_source.h"
#include "testing/sim_device_root.h"

namespace kandor_board_events_test {

class KandorSimBoardEvents : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override { RegisterBoard(kKandorConf); }
  sim::cKandorBoardRegs& Board() { return *device->KandorRegisters(); }
  std::pair<uint64_t, uint64_t> Records() {
    sim::cSimAcquisition& acq = device->Acquisition();
    std::lock_guard<std::mutex> hold(acq.Mutex());
    return {acq.Completed(), acq.Forced()};
  }
};

using vantor::testing::LiveBoardAppTest;

using vantor::testing::QueuedErrors;
// An instrument never calibrated says so, and nothing else.
constexpr int32_t kNotCalibrated = 68;
// The memory controllers' start-up checks find nothing to show: the time interpolator's
// calibration paths answer, and the RAM calibration's own record ends on the board.
void ExpectNoPowerOnFinding(const ui::testkit::BoxScript& boxes) {
  for (const ui::MessageBoxRequest& box : boxes.Shown()) ADD_FAILURE() << box.text;
}

TEST_F(KandorSimBoardEvents, TriggeredRecordsProbesAndOverloads) {
  ui::testkit::BoxScript boxes;
  Board().Probes().Plug(1, {sim::eSimProbe::kTenToOne, 0});
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), 11);
  ASSERT_NE(Kandor::g_pKandorHwObj, nullptr);
  EXPECT_EQ(Kandor::g_pKandorHwObj->Revision(), 1);
  ExpectNoPowerOnFinding(boxes);
  EXPECT_EQ(QueuedErrors(), std::vector<int32_t>{kNotCalibrated});

  // The records end on channel 1's rising edge, as the primary chip's banks say: none forced.
  const auto before = Records();
  EXPECT_TRUE(LiveBoardAppTest::PumpUntil([&] { return Records().first >= before.first + 3; }));
  EXPECT_EQ(Records().second, before.second);
  const sim::sVelmarTrigger trigger = device->Signals().Trigger();
  EXPECT_TRUE(trigger.decoded) << trigger.why;
  EXPECT_EQ(trigger.source, 0);
  EXPECT_TRUE(trigger.rising);
  // A falling edge on channel 2 reaches the primary chip's banks as such.
  char reply[kInternalCommandSize] = {};
  ExecuteInternalCommand(":TRIG:EDGE:SOUR CHAN2;:TRIG:EDGE:SLOP NEG", reply);
  EXPECT_TRUE(LiveBoardAppTest::PumpUntil([&] {
    const sim::sVelmarTrigger t = device->Signals().Trigger();
    return t.decoded && t.source == 1 && !t.rising;
  })) << device->Signals().Trigger().why;

  // The probe on channel 2 was found at start-up; its removal reaches the manager through the
  // board's probe event (the status poll runs on this thread while the message loop waits).
  ASSERT_NE(dynamic_cast<Kandor::cKandorProbeManager*>(g_ProbeManager), nullptr);
  EXPECT_EQ(g_ProbeManager->GetProbe(0)->GetType(), kProbeNone);
  EXPECT_EQ(g_ProbeManager->GetProbe(1)->GetType(), 6);
  EXPECT_FLOAT_EQ(GetProbeGain(1), 10.0f);
  Board().Probes().Plug(1, {sim::eSimProbe::kNone, 0});
  device->Poll();
  Kandor::g_pKandorHwObj->PollStatus();
  EXPECT_EQ(g_ProbeManager->GetProbe(1)->GetType(), kProbeNone);
  EXPECT_EQ(g_ProbeManager->LastPosted(), "Probe removed from Channel 2: Atten: 1:1");

  // An overload on channel 3 is serviced: the input goes to 1 Mohm at the protection scale
  // (twice channel 1's probe factor, volts per division), its latch clears it on the board, and
  // the overload event is enabled again.
  const int32_t group = ChannelGroup(2);
  ASSERT_NE(GetControlDouble(group, kChScale), 2.0);
  ASSERT_TRUE(Board().RaiseOverload(2));
  device->Poll();
  Kandor::g_pKandorHwObj->PollStatus();
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(GetControlDouble(group, kChScale), 2.0);
  EXPECT_EQ(GetControlInt(group, kChImpedance), kImpedance1MOhm);
  EXPECT_EQ(Board().Overloads(), 0u);
  EXPECT_NE(Kandor::g_pBoardControl->acqControl.Read() & Kandor::kControlOverloadEnable, 0);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  EXPECT_EQ(g_ProbeManager, nullptr);
}

// Revision 0 (the first relay layout) and revision 5 (the secondary trigger chip) come up as
// model 11 as cleanly as revision 1: nothing queued but the not-calibrated notice.
TEST_F(KandorSimBoardEvents, RevisionsZeroAndFiveStartCleanly) {
  for (int32_t revision : {0, 5}) {
    SCOPED_TRACE(revision);
    sim::UnregisterScopeDevice();
    const std::string conf =
        std::string(kKandorConf) + "sim.revision = " + std::to_string(revision) + "\n";
    RegisterBoard(conf.c_str());
    ui::testkit::BoxScript boxes;
    auto app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(g_InstrumentInfo.GetModelId(), 11);
    ASSERT_NE(Kandor::g_pKandorHwObj, nullptr);
    EXPECT_EQ(Kandor::g_pKandorHwObj->Revision(), revision);
    EXPECT_EQ(Kandor::gKandorKrnIF != nullptr, revision == 5);
    ExpectNoPowerOnFinding(boxes);
    EXPECT_EQ(QueuedErrors(), std::vector<int32_t>{kNotCalibrated});
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
  }
}

}  // namespace kandor_board_events_test
