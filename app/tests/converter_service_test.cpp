// The converters' power switch on the started instrument over the simulated Velmar board: off
// stops the acquisition and holds the converters powered down; on lets them run again, powers
// chip 0 up, and runs the acquisition.
#include <gtest/gtest.h>

#include <memory>

#include "acquisition/hw_reg.h"
#include "app/app.h"
#include "app/converter_service.h"
#include "core/run_state.h"
#include "families/velmar/velmar_hw_obj.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "testing/sim_device_root.h"

namespace converter_service_test {

constexpr int32_t kPowerDownReg = 0xFFF8;

class ConverterService : public vantor::testing::SimDeviceRootTest {};

TEST_F(ConverterService, PowerOffStopsAndHoldsTheConvertersPowerOnRunsThemAgain) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(Velmar::g_pVelmarHwObj, nullptr);
  cHwReg<unsigned int>* powerDown = Velmar::g_pVelmarHwObj->FindReg(kPowerDownReg);
  ASSERT_NE(powerDown, nullptr);
  const struct {
    int32_t flag;
    unsigned int poweredDown;
    int32_t running;
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {0, 1, 0}, {7, 0, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(PowerConverters(c.flag)) << c.flag;
    EXPECT_EQ(powerDown->Read(), c.poweredDown) << c.flag;
    EXPECT_EQ(GetRunState(), c.running) << c.flag;
  }
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  // Without the board nothing is done.
  EXPECT_FALSE(PowerConverters(1));
  bool passed = true;
  EXPECT_FALSE(CalibrateConverter(0, &passed));
}

}  // namespace converter_service_test
