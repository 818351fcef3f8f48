// The simulated Tolvi board against bad input: a profile naming another model or a revision past
// 15 makes no device and says why; any value at any offset of its register window leaves every
// model of the board answering.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/os/config.h"
#include "sim/acquisition_board.h"
#include "sim/hs_serial_bus.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "sim/tolvi_board_regs.h"
#include "testing/temp_root.h"

namespace tolvi_board_test {

using Regs = sim::cTolviBoardRegs;

class TolviSimBoardInput : public vantor::testing::TempRootTest {};

TEST_F(TolviSimBoardInput, AnotherModelOrARevisionPastFifteenMakesNoDevice) {
  struct sCase {
    const char* conf;
    const char* named;
  };
  const sCase cases[] = {{"sim.board = tolvi\nsim.model = 21\n", "sim.model 21"},
                         {"sim.board = tolvi\nsim.model = 26\n", "sim.model 26"},
                         {"sim.board = tolvi\nsim.model = 25\nsim.revision = 16\n", "sim.revision"},
                         {"sim.board = tolvi\nsim.model = 25\nsim.revision = -1\n", "sim.revision"}};
  for (const sCase& c : cases) {
    root.WriteFile("platform.conf", c.conf);
    plat::config::Reload();
    std::string error;
    EXPECT_FALSE(sim::RegisterScopeDevice(error)) << c.conf;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

TEST_F(TolviSimBoardInput, AnyValueAtAnyOffsetLeavesTheBoardAnswering) {
  auto device = sim::ScopeDevice::Create(sim::sSimConfig{"tolvi", 25, 3, "SIM0000001"},
                                         root.Host("sim/tolvi-25"));
  ASSERT_TRUE(device);
  sim::cAcquisitionBoard& board = device->AcquisitionBoard();
  std::mt19937 random(25);
  const uint32_t values[] = {0, 0xFFFFFFFF, 0x55555555, 0xAAAAAAAA};
  for (uint32_t offset = 0; offset < sim::ScopeDevice::kAcquisitionWindowSize; offset += 4) {
    for (uint32_t v : values) {
      const uint32_t r = random();
      board.Write32(offset, v);
      board.Write16(offset + 2, static_cast<uint16_t>(r));
      board.Write8(offset + 1, static_cast<uint8_t>(r));
      board.Read32(offset);
      board.Read16(offset + 2);
      board.Read8(offset + 3);
    }
    if (offset % 0x1000 == 0) device->Poll();
  }
  device->Poll();
  // The board's identity stays in the clock status, the reference follows its select, and the
  // serial bus's sensors still answer.
  EXPECT_EQ(board.Read32(Regs::kRegClockStatus) & Regs::kIdentityBits, 27u | 3u << 6);
  board.Write32(Regs::kRegRefSelect, Regs::kRefSelectBit);
  EXPECT_EQ(board.Read32(Regs::kRegClockStatus) & (Regs::kClockNoExternal | Regs::kClockExternalTaken),
            Regs::kClockExternalTaken);
  EXPECT_TRUE(device->TolviRegisters()->ExternalReference());
  device->VelmarRegisters().serial->SetTemperature(4, 35.0);
  EXPECT_DOUBLE_EQ(device->VelmarRegisters().serial->Temperature(4), 35.0);
}

}  // namespace tolvi_board_test
