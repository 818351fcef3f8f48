// The program's start-up on the simulated instrument: the scope device is on the seam as
// platform.conf describes it, and the instrument takes its hardware path.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "acquisition/timer_if.h"
#include "app/app.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "drivers/scope_device.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

namespace {

class SimStartupTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    root.WriteFile("platform.conf", "sim.board = velmar\nsim.model = 21\n");
    plat::config::Reload();
    std::string error;
    device = sim::RegisterScopeDevice(error);
    ASSERT_TRUE(device) << error;
  }
  void TearDown() override { sim::UnregisterScopeDevice(); }

  std::shared_ptr<sim::ScopeDevice> device;
};

TEST_F(SimStartupTest, StartsOnTheSimulatedBoardsAndShutsDownCleanly) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(g_HwPresent.load(), 1);
  EXPECT_EQ(g_DeviceFailed.load(), 0);
  EXPECT_EQ(g_DeviceErrorCode.load(), 0);
  EXPECT_TRUE(g_hScopeDevice);
  EXPECT_NE(g_pTimerIF, nullptr);  // the software timers run on the board's counter
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), 21);
  EXPECT_STREQ(g_InstrumentInfo.GetModelName(false), "71255A");
  EXPECT_STREQ(g_InstrumentInfo.GetSerialNumber(), "SIM0000001");
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  EXPECT_FALSE(g_hScopeDevice);
  EXPECT_EQ(g_pTimerIF, nullptr);
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

}  // namespace
