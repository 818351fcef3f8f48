// The front panel of the simulated Velmar board: its key interrupt is on from the start, and the
// probes' event interrupt, which the probe reading switches off and on again, shares the board's
// interrupt enables without taking the keys with it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "probes/probe_manager.h"
#include "sim/scope_device.h"
#include "sim/velmar_board_regs.h"
#include "testing/sim_device_root.h"

namespace board_keys_test {

constexpr uint32_t kStopKey = 49, kRunKey = 48;

// Presses a key on the board each time the probe reading re-initialises an input's settings,
// while the probes' event interrupt is off; what the board answered is kept.
class cKeyDuringProbeReading final : public cProbeManagerNeighbours {
 public:
  cKeyDuringProbeReading(sim::ScopeDevice& device, std::vector<bool>& taken)
      : device_(device), taken_(taken) {}
  void ReinitProbeSettings(int32_t n, bool refresh) override {
    taken_.push_back(device_.InjectKey(kRunKey));
    cProbeManagerNeighbours::ReinitProbeSettings(n, refresh);
  }

 private:
  sim::ScopeDevice& device_;
  std::vector<bool>& taken_;
};

class BoardKeys : public vantor::testing::SimDeviceRootTest {};

TEST_F(BoardKeys, TheFirstKeyAfterTheStartAndKeysWhileTheProbesAreReadAreTaken) {
  ui::testkit::BoxScript boxes;
  device->VelmarRegisters().board->Probes().Plug(0, {sim::eSimProbe::kTenToOne, 0});
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_TRUE(device->InjectKey(kStopKey)) << "the first key after the start";

  ASSERT_NE(g_ProbeManager, nullptr);
  std::vector<bool> taken;
  InstallProbeManagerNeighbours(std::make_unique<cKeyDuringProbeReading>(*device, taken));
  EXPECT_EQ(g_ProbeManager->DetectAll(), 1);
  InstallProbeManagerNeighbours(nullptr);
  ASSERT_FALSE(taken.empty()) << "the probe reading re-initialised no input";
  for (size_t k = 0; k < taken.size(); ++k) EXPECT_TRUE(taken[k]) << "key " << k;
  EXPECT_TRUE(device->InjectKey(kStopKey)) << "after the probe reading";

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
}

}  // namespace board_keys_test
