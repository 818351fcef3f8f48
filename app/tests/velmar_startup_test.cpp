// A start without hardware runs as model 21 on the Velmar board family; a fan failure reported by
// the board shows its message and ends Vantor in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/instrument_info.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_quillon_util.h"
#include "hardware/memctl/quillon_mgr.h"
#include "platform/os/config.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "testing/sim_device_root.h"
#include "testing/temp_root.h"

namespace {

class VelmarStartup : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.telnet.port", "0");
    plat::config::Set("lan.socket.port", "0");
    Velmar::ResetFanWarned();
  }
  void TearDown() override { ui::SetMessageBoxResponder(nullptr); }
};

TEST_F(VelmarStartup, FanFailureShowsTheMessageAndEndsVantorInOrder) {
  auto app = std::make_unique<CScopeApp>("-noscope");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), cInstrumentInfo::kNoHardwareModelId);
  ASSERT_NE(Velmar::g_pVelmarHwObj, nullptr);
  EXPECT_EQ(Velmar::g_pVelmarHwObj->BuiltObjects().size(), 7u);

  std::vector<std::string> boxes;
  ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.caption);
    return IDOK;
  });
  const int requests = plat::sysinfo::ShutdownRequests();
  Velmar::g_pVelmarHwObj->FindReg(Velmar::kRegStatus)->Write(Velmar::kStatusFanFailure);
  Velmar::g_pVelmarHwObj->PollStatus();
  EXPECT_EQ(boxes, std::vector<std::string>{Velmar::kFanFailureTitle});
  EXPECT_EQ(plat::sysinfo::ShutdownRequests(), requests + 1);
  // The request closed the main window: the message loop ends by itself, and the shutdown runs.
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  EXPECT_EQ(Velmar::g_pVelmarHwObj, nullptr);
}

// On the simulated boards the memory-controller chips of the Velmar board come up: the checks and
// the RAM calibration of the chip initialisation pass and no box is shown.
class VelmarSimStartup : public vantor::testing::SimDeviceRootTest {};

TEST_F(VelmarSimStartup, TheMemoryControllerChipsComeUpWithoutABox) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), 21);
  ASSERT_NE(Velmar::g_pVelmarQuillonUtil, nullptr);
  ASSERT_NE(g_pQuillonMgr, nullptr);
  for (int32_t chip = 0; chip < 4; ++chip)
    EXPECT_TRUE(g_pQuillonMgr->IsHardwareUsable(chip)) << chip;
  EXPECT_TRUE(Velmar::g_pVelmarQuillonUtil->InitChips());
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

}  // namespace
