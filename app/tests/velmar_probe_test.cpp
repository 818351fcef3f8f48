// The probes of the simulated Velmar board through the whole instrument: found at start-up, their
// attenuation and units at the channel, and plugging and removal through the board's status
// poll.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "families/velmar/velmar_hw_obj.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "core/units.h"
#include "probes/probe.h"
#include "probes/probe_controls.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/channel_groups.h"
#include "settings/control_db.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "sim/scope_device.h"
#include "sim/velmar_board_regs.h"
#include "testing/sim_device_root.h"

namespace velmar_probe_test {

class VelmarSimProbes : public vantor::testing::SimDeviceRootTest {
 protected:
  sim::cProbeInterfaceModel& Probes() { return device->VelmarRegisters().board->Probes(); }
};


TEST_F(VelmarSimProbes, AProbeFoundAtStartIsFollowedWhenRemoved) {
  ui::testkit::BoxScript boxes;
  Probes().Plug(1, {sim::eSimProbe::kTenToOne, 0});
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(g_ProbeManager, nullptr);
  ASSERT_NE(Velmar::g_pVelmarHwObj, nullptr);
  EXPECT_EQ(g_ProbeManager->GetProbe(0)->GetType(), kProbeNone);
  EXPECT_EQ(g_ProbeManager->GetProbe(1)->GetType(), 6);
  EXPECT_FLOAT_EQ(GetProbeGain(1), 10.0f);
  EXPECT_FLOAT_EQ(ChannelProbeOps().Factor(1), 10.0f);
  EXPECT_FLOAT_EQ(ChannelProbeOps().Factor(0), 1.0f);

  // The status poll runs on this thread while the message loop has not started.
  Probes().Plug(1, {sim::eSimProbe::kNone, 0});
  Velmar::g_pVelmarHwObj->PollStatus();
  EXPECT_EQ(g_ProbeManager->GetProbe(1)->GetType(), kProbeNone);
  EXPECT_EQ(g_ProbeManager->LastPosted(), "Probe removed from Channel 2: Atten: 1:1");
  EXPECT_FLOAT_EQ(GetProbeGain(1), 1.0f);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  EXPECT_EQ(g_ProbeManager, nullptr);
}

TEST_F(VelmarSimProbes, ASmartProbeIsIdentifiedFromItsMemory) {
  ui::testkit::BoxScript boxes;
  Probes().Plug(0, {sim::eSimProbe::kSmart, 0});
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(g_ProbeManager, nullptr);
  cProbe* smart = g_ProbeManager->GetProbe(0);
  EXPECT_EQ(smart->GetType(), kProbeSmart);
  EXPECT_STREQ(smart->GetModelName(), "7354A");
  EXPECT_STREQ(smart->GetSerial(), "SIM0001");
  EXPECT_FLOAT_EQ(GetProbeGain(0), 10.0f);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// The units a probe input shows reach its channel's signal, whose readouts and markers follow
// them: with the input's external scaling on, the units chosen for it; off, the probe's volts.
TEST_F(VelmarSimProbes, TheInputsUnitsReachTheChannelsSignal) {
  ui::testkit::BoxScript boxes;
  Probes().Plug(0, {sim::eSimProbe::kTenToOne, 0});
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(g_pSignalMgr, nullptr);
  const struct {
    const char* what;
    int32_t scaling, units, shown;
  } cases[] = {
      {"scaled in amperes", 1, kUnitAmpere, kUnitAmpere},
      {"scaled in watts", 1, kUnitWatt, kUnitWatt},
      {"no scaling", 0, kUnitWatt, kUnitVolt},
  };
  for (const auto& c : cases) {
    UiSetControlById(ProbeGroup(0), probe_ctl::kExtScaling, c.scaling);
    UiSetControlById(ProbeGroup(0), probe_ctl::kExtUnits, c.units);
    UiSetControlById(ProbeGroup(0), probe_ctl::kDisplayedUnits, c.shown);
    UpdateControls(0, 44);
    cScopeSignal* channel = g_pSignalMgr->Signal(0);
    ASSERT_NE(channel, nullptr) << c.what;
    EXPECT_EQ(channel->GetVerticalUnits(kContextCurrent).firstUnit, c.shown) << c.what;
  }
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace velmar_probe_test
