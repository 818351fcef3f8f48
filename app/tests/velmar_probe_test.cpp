// The probes of the simulated Velmar board through the whole instrument: found at start-up, their
// attenuation at the channel, and plugging and removal through the board's status poll.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "families/velmar/velmar_hw_obj.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "probes/probe.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/channel_groups.h"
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

}  // namespace velmar_probe_test
