#include "acquisition/hs_nvram.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "acquisition/hw_reg.h"
#include "platform/device/mmio.h"

namespace hs_nvram_test {

// The port's two registers as a model: it records the access words and runs the cycles on 32 K
// cells as the board does (a falling strobe ends a cycle).
class PortModel final : public plat::mmio::RegisterModel {
 public:
  uint8_t Read8(uint32_t) override { return 0; }
  uint16_t Read16(uint32_t) override { return 0; }
  uint32_t Read32(uint32_t offset) override { return offset == 4 ? data : access; }
  void Write8(uint32_t, uint8_t) override {}
  void Write16(uint32_t, uint16_t) override {}
  void Write32(uint32_t offset, uint32_t value) override {
    if (offset != 0) return;
    words.push_back(value);
    if ((access & 0x20000) != 0 && (value & 0x20000) == 0) {
      if ((value & 0x10000) != 0) {
        data = cells[value & 0x7FFF] | 0xABCD00;  // the upper bits are not the cell's
      } else {
        cells[value & 0x7FFF] = static_cast<uint8_t>(value >> 24);
      }
    }
    access = value;
  }
  std::vector<uint32_t> words;
  std::vector<uint8_t> cells = std::vector<uint8_t>(0x8000, 0);
  uint32_t access = 0;
  uint32_t data = 0;
};

class HsNvRamTest : public ::testing::Test {
 protected:
  void SetUp() override { id = plat::mmio::AddWindow(regs, sizeof regs, model); }
  void TearDown() override { plat::mmio::RemoveWindow(id); }
  alignas(4) uint32_t regs[2] = {};
  std::shared_ptr<PortModel> model = std::make_shared<PortModel>();
  uint32_t id = 0;
  cHwReg<unsigned int> access{&regs[0], 0};
  cHwReg<unsigned int> data{&regs[1], 0};
  cHSNvRamPort port{&access, &data};
};

TEST_F(HsNvRamTest, CellCyclesWriteTheirAccessWords) {
  ASSERT_NE(id, 0u);
  cHSHwNvRam cell(port, 0x0123);
  cell.Write(0xA5);
  EXPECT_EQ(model->words, (std::vector<uint32_t>{0xA5020123, 0xA5000123}));
  model->words.clear();
  EXPECT_EQ(cell.Read(), 0xA5);
  EXPECT_EQ(model->words, (std::vector<uint32_t>{0x00030123, 0x00010123}));
  EXPECT_EQ(port.ReadByte(0x8123), 0xABCDA5u);  // the top address bit is not part of the cell
}

TEST_F(HsNvRamTest, StreamCellsAreConsecutiveAddresses) {
  cHSHwNvRamStream stream(port, 0x7FFC, 0x8000);
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  stream.Write(data, 6);  // clamped to the four cells
  EXPECT_EQ(stream.Tell(), 4);
  EXPECT_EQ(model->cells[0x7FFC], 1);
  EXPECT_EQ(model->cells[0x7FFF], 4);
  EXPECT_EQ(model->cells[0], 0);
  EXPECT_EQ(stream.Checksum(4), 10);
}

}  // namespace hs_nvram_test
