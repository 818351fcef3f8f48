// The simulated board's identity word as the instrument reads it at start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "acquisition/board_id.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "app/tests/core_wiring_scope.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

namespace board_identity_test {

namespace dev = plat::device;

// Works on process-wide state: the device handle, the device's registration, the board identity
// and the hardware flag. TearDown puts these back even when an ASSERT leaves a test early, closing
// the handle before the device is unregistered.
class SimBoardIdentityTest : public vantor::testing::TempRootTest {
 protected:
  void TearDown() override {
    if (g_hScopeDevice) dev::Close(g_hScopeDevice);
    g_hScopeDevice.reset();
    dev::Unregister(kScopeDeviceName);
    ResetAcqBoardIdentity();
    g_HwPresent = 1;
  }
  // A member, so it is built before SetUp and destroyed after TearDown.
  cCoreWiringScope wiring;
};

TEST_F(SimBoardIdentityTest, IdWordGivesBoard24AndModel21) {
  struct Case {
    int32_t revision;
    // Board number 24 (0x18) in the low bits, the revision from bit 6 up: revision 6 gives 6 * 64
    // + 24 = 0x198, revision 15 gives 0x3D8.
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
    // Each pass brings a board of another revision, so the identity is reset before it is read
    // again.
    ResetAcqBoardIdentity();

    cInstrumentInfo info;
    EXPECT_EQ(GetAcqBoardId(), 24) << c.revision;
    EXPECT_EQ(GetAcqBoardRevision(), c.revision);
    EXPECT_EQ(info.SelectModel(), 21) << c.revision;
    EXPECT_STREQ(info.GetModelName(false), "71255A");
    EXPECT_TRUE(info.IsVelmarModel());

    // The next pass registers its own device under the same name, so this one is closed and
    // unregistered first.
    dev::Close(g_hScopeDevice);
    g_hScopeDevice.reset();
    dev::Unregister(kScopeDeviceName);
  }
}

// Register peeks and pokes reach the simulated slot's configuration space; outside a mapped
// window, or past the end of the space, they are refused.
TEST_F(SimBoardIdentityTest, PeeksAndPokesReachMappedWindowsOnly) {
  auto device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 2, "SIM0000001"});
  ASSERT_TRUE(device);
  ASSERT_TRUE(dev::Register(kScopeDeviceName, device));
  g_hScopeDevice = dev::Open(kScopeDeviceName);
  ASSERT_TRUE(g_hScopeDevice);
  DWORD n = 0;
  // The driver's answer goes straight into the global address table, so the window checks, peeks
  // and pokes come after this call.
  ASSERT_TRUE(dev::Control(g_hScopeDevice, IOCTL_SCOPE_GET_SLOT_ADDRESSES, nullptr, 0,
                           g_ScopeAddressTable, sizeof g_ScopeAddressTable, &n));
  EXPECT_TRUE(IsHwWindowMapped(0));
  EXPECT_FALSE(IsHwWindowMapped(6)) << "the empty slot";

  EXPECT_TRUE(PokeDword(0, 0x10, 0xA1B2C3D4));
  uint32_t d = 0;
  uint16_t w = 0;
  uint8_t b = 0;
  EXPECT_TRUE(PeekDword(0, 0x10, &d));
  EXPECT_EQ(d, 0xA1B2C3D4u);
  // Little-endian layout: the dword at 0x10 is stored as D4 C3 B2 A1, so the word at 0x12 is its
  // upper half, 0xA1B2.
  EXPECT_TRUE(PeekWord(0, 0x12, &w));
  EXPECT_EQ(w, 0xA1B2);
  EXPECT_TRUE(PokeByte(0, 0x11, 0x5A));
  EXPECT_TRUE(PeekByte(0, 0x11, &b));
  EXPECT_EQ(b, 0x5A);
  EXPECT_TRUE(PokeWord(2, 0x20, 0x1234));

  // The offset is 0xFE, but a dword there would reach to 0x101.
  EXPECT_FALSE(PeekDword(0, 0xFE, &d)) << "past the end of the space";
  // In 32 bits this offset plus 4 wraps round to 3, so a limit check on that sum alone would let
  // it pass.
  EXPECT_FALSE(PokeDword(0, 0xFFFFFFFF, 1));
  EXPECT_FALSE(PokeDword(6, 0, 1));
  EXPECT_FALSE(PeekByte(9, 0, &b));
  // TearDown does not touch the table, so it is cleared here and no window stays mapped for a
  // later test.
  std::memset(g_ScopeAddressTable, 0, sizeof g_ScopeAddressTable);
}

}  // namespace board_identity_test
