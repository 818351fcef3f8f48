// The Velmar board's display-board NVRAM objects and their flush.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "acquisition/acq_factory.h"
#include "acquisition/nvram.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "drivers/scope_device.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_hw_obj.h"
#include "platform/device/mmio.h"

namespace velmar_nvram_test {

// The display board's NVRAM over plain memory, keeping the offset of every byte read.
class cNvRamReads : public plat::mmio::RegisterModel {
 public:
  explicit cNvRamReads(uint8_t* memory) : memory_(memory) {}
  std::vector<uint32_t> reads;

  uint8_t Read8(uint32_t o) override {
    reads.push_back(o);
    return memory_[o];
  }
  uint16_t Read16(uint32_t o) override { return Load<uint16_t>(o); }
  uint32_t Read32(uint32_t o) override { return Load<uint32_t>(o); }
  void Write8(uint32_t o, uint8_t v) override { memory_[o] = v; }
  void Write16(uint32_t o, uint16_t v) override { std::memcpy(memory_ + o, &v, sizeof v); }
  void Write32(uint32_t o, uint32_t v) override { std::memcpy(memory_ + o, &v, sizeof v); }

 private:
  template <class T>
  T Load(uint32_t o) {
    T v;
    std::memcpy(&v, memory_ + o, sizeof v);
    return v;
  }
  uint8_t* memory_;
};

// The board's memory, as large as the registers the bring-up places in it.
constexpr size_t kBoardMemoryBytes = 0xA60000;

TEST(VelmarNvRam, FlushGoesThroughTheCellsAndStreamsInTheBoardsOrder) {
  velmar_test::HwPresent board;  // the board keeps its NVRAM: no file store
  g_CmdSwitches = sCmdSwitches{};
  g_InstrumentInfo.ClearHwPresent();
  std::vector<uint8_t> memory(kBoardMemoryBytes);
  uint8_t* nvram = memory.data() + kNvRamWindowStart;
  std::vector<uint8_t> backing(kNvRamWindowEnd - kNvRamWindowStart);
  auto model = std::make_shared<cNvRamReads>(backing.data());
  const uint32_t window = plat::mmio::AddWindow(nvram, backing.size(), model);
  uint8_t* heldWindow = g_pBoardWindow;
  g_pBoardWindow = memory.data();
  {
    Velmar::cVelmarHwObj hw;
    hw.MapRegisters();
    hw.Init();
    model->reads.clear();
    hw.FlushNvRam();
    const uint32_t expected[] = {0x8C002C, 0x8C0030, 0x8C0028, 0x8C0034, 0x8C0038, 0x8C003C,
                                 0x8C0040, 0x8C0044, 0x8C0100, 0x8DC100, 0x8DC144};
    std::vector<uint32_t> offsets;
    for (uint32_t e : expected) offsets.push_back(e - kNvRamWindowStart);
    EXPECT_EQ(model->reads, offsets);
    // Deleting the objects flushes them first.
    model->reads.clear();
    hw.DeleteNvRam();
    EXPECT_EQ(model->reads, offsets);
    EXPECT_EQ(g_pNvRamStream, nullptr);
    hw.Exit();
  }
  g_pBoardWindow = heldWindow;
  plat::mmio::RemoveWindow(window);
  g_InstrumentInfo.ClearHwPresent();
}

}  // namespace velmar_nvram_test
