/*
 * Follows register field writes through a shadow word to their target, which is a board register
 * or a simulation client. A latch shifts the value into its mask, merges it into the shadow and
 * sends the whole word, so fields of one register must share one shadow. The recording client
 * keeps the writes in order, which lets the tests prove both what was sent and that nothing was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hardware/memctl/quillon_sim_regs.h"
#include "hardware/memctl/sim/quillon_sim_client.h"

namespace switched_latch_test {

struct sWrite {
  uint32_t width, address, value;
  bool operator==(const sWrite& o) const {
    return width == o.width && address == o.address && value == o.value;
  }
};
class RecordingClient : public cQuillonSimClient {
 public:
  void WriteRegister(uint32_t width, uint32_t address, uint32_t value) override {
    writes.push_back({width, address, value});
  }
  std::vector<sWrite> writes;
};

TEST(SimulatedLatch, AFieldWriteSendsTheWholeShadowWord) {
  struct Case {
    unsigned int shadowBefore, value;
    uint32_t index;
    unsigned int shadowAfter;
    uint32_t address;
  };
  const Case cases[] = {
      {0xF0000004u, 2, 0, 0xF0000008u, 0x100},   // bit 3 set, bit 2 cleared
      {0x00000000u, 3, 0, 0x0000000Cu, 0x100},
      {0x000000FFu, 0, 3, 0x000000F3u, 0x10C},   // index 3: address + 12
      {0x00000000u, 0x7, 1, 0x0000000Cu, 0x104}, // bits beyond the mask are dropped
  };
  for (const Case& c : cases) {
    RecordingClient client;
    unsigned int shadow = c.shadowBefore;
    // Mask 0x0C puts the field at bit 2, so value 2 becomes 0x08, and index n addresses the
    // register 4 x n bytes further on.
    cLatchSim<unsigned int> latch(0x100, &shadow, 0x0C, &client);
    // The answer is the value as passed, even where the mask drops bits: 7 is returned although
    // only 3 fits.
    EXPECT_EQ(latch.WriteAt(c.value, c.index), c.value);
    EXPECT_EQ(shadow, c.shadowAfter);
    EXPECT_EQ(client.writes, (std::vector<sWrite>{{4, c.address, c.shadowAfter}}));
  }
}

TEST(SwitchedLatch, AfterTheSwitchWritesReachOnlyTheSimulator) {
  RecordingClient client;
  unsigned int board = 0, shadow = 0;
  cSwitchedLatch latch(0x40, &board, &shadow, 0x4, 1, &client);
  latch.Write(1);
  EXPECT_EQ(board, 0x4u);
  EXPECT_TRUE(client.writes.empty());
  shadow |= 0x1;  // another field of the same register
  latch.UseSimulator();
  latch.Write(0);
  EXPECT_EQ(board, 0x4u);  // the board no longer sees writes
  // The simulator sees address 0x40 as 0x70000040. The word is 0x1 because the shadow 0x5 loses
  // only this field's bit 0x4.
  EXPECT_EQ(client.writes, (std::vector<sWrite>{{4, 0x70000040u, 0x1u}}));
  latch.Write(1);
  EXPECT_EQ(client.writes.back(), (sWrite{4, 0x70000040u, 0x5u}));
  latch.UseHardware();
  latch.Write(0);
  // The board held 0x4 and now receives the whole shadow, so bit 0x1, set while the simulator was
  // in use, reaches it as well.
  EXPECT_EQ(board, 0x1u);
  EXPECT_EQ(client.writes.size(), 2u);
}

// The fifth constructor argument is 0 here: the shadow still follows the write, but neither the
// board word nor the client is touched.
TEST(SwitchedLatch, WithoutHardwareTheRealFieldReachesNoBoard) {
  RecordingClient client;
  unsigned int board = 0, shadow = 0;
  cSwitchedLatch latch(0x40, &board, &shadow, 0x4, 0, &client);
  latch.Write(1);
  EXPECT_EQ(board, 0u);
  EXPECT_EQ(shadow, 0x4u);
  EXPECT_TRUE(client.writes.empty());
}

}  // namespace switched_latch_test
