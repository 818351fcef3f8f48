// The simulated board's identity word as the instrument reads it at start-up.
#include <gtest/gtest.h>

#include <memory>

#include "acquisition/board_id.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/tests/core_wiring_scope.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

namespace {

namespace dev = plat::device;

class SimBoardIdentityTest : public vantor::testing::TempRootTest {
 protected:
  // A failed ASSERT leaves the test body in mid-pass with the handle still open, so the
  // process-wide state is put back here; after a full pass the handle is already null and the
  // close is skipped.
  void TearDown() override {
    if (g_hScopeDevice) dev::Close(g_hScopeDevice);
    g_hScopeDevice.reset();
    dev::Unregister(kScopeDeviceName);
    ResetAcqBoardIdentity();
    g_HwPresent = 1;
  }
  cCoreWiringScope wiring;
};

TEST_F(SimBoardIdentityTest, IdWordGivesBoard24AndModel21) {
  // The expected words hold 24 (0x18) in the low bits and the revision from bit 6 up: revision 6
  // gives 6 x 64 + 24 = 0x198.
  struct Case {
    int32_t revision;
    uint16_t idWord;
  } cases[] = {{6, 0x198}, {2, 0x98}, {0, 0x18}, {15, 0x3D8}};
  for (const Case& c : cases) {
    auto device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, c.revision, "SIM0000001"});
    ASSERT_TRUE(device);
    EXPECT_EQ(device->IdWord(), c.idWord) << c.revision;
    ASSERT_TRUE(dev::Register(kScopeDeviceName, device));
    g_hScopeDevice = dev::Open(kScopeDeviceName);  // as the timer thread leaves it
    ASSERT_TRUE(g_hScopeDevice);
    g_HwPresent = 1;
    // Each pass has a new device, so the identity from the pass before must not carry over.
    ResetAcqBoardIdentity();

    cInstrumentInfo info;
    EXPECT_EQ(GetAcqBoardId(), 24) << c.revision;
    EXPECT_EQ(GetAcqBoardRevision(), c.revision);
    EXPECT_EQ(info.SelectModel(), 21) << c.revision;
    EXPECT_STREQ(info.GetModelName(false), "71255A");
    EXPECT_TRUE(info.IsVelmarModel());

    // The next pass registers its own device under this same name.
    dev::Close(g_hScopeDevice);
    g_hScopeDevice.reset();
    dev::Unregister(kScopeDeviceName);
  }
}

}  // namespace
