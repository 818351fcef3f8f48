// The register templates: byte lanes, bit access, the shadows of write-only registers and latch
// fields, and one access of a simulated window per operation.
#include "acquisition/hw_reg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device/mmio.h"

namespace hw_reg_test {

// Turns a register pointer into an integer, so that the expected lane can be written as an XOR of
// the window's address.
uintptr_t Addr(volatile const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(HwReg, ByteLanes) {
  // The alignment matters: only from a multiple of 4 does XOR with 2 or 3 mean the byte offsets 2
  // and 3.
  alignas(4) uint8_t window[8] = {};
  // With the swap argument set, a 16-bit register has its address XORed with 2 and an 8-bit one
  // with 3. From window + 1 the byte case gives 1 ^ 3 = 2, and 32-bit registers stay where they
  // are.
  struct Case {
    uintptr_t got, want;
  } cases[] = {
      {Addr(cHwReg<unsigned short>(window, 1).Address()), Addr(window) ^ 2},
      {Addr(cHwReg<unsigned short>(window, 0).Address()), Addr(window)},
      {Addr(cHwReg<unsigned short>(window + 2, 1).Address()), Addr(window)},
      {Addr(cHwReg<unsigned char>(window, 1).Address()), Addr(window) ^ 3},
      {Addr(cHwReg<unsigned char>(window + 1, 1).Address()), Addr(window) ^ 2},
      {Addr(cHwReg<unsigned char>(window, 0).Address()), Addr(window)},
      {Addr(cHwReg<unsigned int>(window, 1).Address()), Addr(window)},
      {Addr(cHwRegNoRd<unsigned char>(window, 1).Address()), Addr(window) ^ 3},
      {Addr(cHwRegNoRd<unsigned short>(window, 1).Address()), Addr(window) ^ 2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;

  uint16_t shadow = 0;
  cLatchBits<unsigned short> latch(window, &shadow, 0xF0, 1);
  EXPECT_EQ(Addr(latch.Address()), Addr(window) ^ 2);
  // The mask 0xF0 puts the field at bit 4, so 0xA is stored as 0x00A0, whose low byte lies at
  // offset 2.
  latch.Write(0xA);
  EXPECT_EQ(window[2], 0xA0) << "the swapped lane of a little-endian word";
}

TEST(HwReg, WithoutADeviceRegistersAreMemory) {
  alignas(4) uint32_t words[4] = {};
  cHwReg<unsigned int> reg(words, 0);
  EXPECT_EQ(reg.Write(5), 5u);
  EXPECT_EQ(reg.Read(), 5u);
  // The value comes first and the index second, and the index counts elements of T, not bytes.
  reg.WriteAt(7, 2);
  EXPECT_EQ(words[2], 7u);
  EXPECT_EQ(reg.ReadAt(2), 7u);

  cHwReg<unsigned short> half(words, 0);
  half.WriteAt(0xBEEF, 3);  // elements of T: the high half of word 1
  EXPECT_EQ(words[1], 0xBEEF0000u);
}

TEST(HwReg, SetAndClearBitAnswerTheOldBit) {
  alignas(4) uint32_t words[2] = {0x100, 0};
  cHwReg<unsigned int> reg(words, 0);
  // Setting a bit that is already set answers 1 and leaves the word as it was.
  EXPECT_EQ(reg.SetBit(8), 1);
  EXPECT_EQ(words[0], 0x100u);
  EXPECT_EQ(reg.SetBit(0), 0);
  EXPECT_EQ(words[0], 0x101u);
  EXPECT_EQ(reg.ClearBit(8), 1);
  EXPECT_EQ(reg.ClearBit(8), 0);
  EXPECT_EQ(words[0], 0x1u);
  EXPECT_EQ(reg.SetBit(31), 0);
  EXPECT_EQ(words[0], 0x80000001u);
  // Bit numbers run on past the word: 33 is 32 + 1.
  EXPECT_EQ(reg.SetBit(33), 0) << "bit 1 of the next word";
  EXPECT_EQ(words[1], 0x2u);

  // Whatever T is, the bits are those of the 32-bit word at the address.
  cHwReg<unsigned char> byte(words, 0);
  // Bit 20 would not fit in an unsigned char, yet it sets 0x00100000 in the whole word.
  EXPECT_EQ(byte.SetBit(20), 0);
  EXPECT_EQ(words[0], 0x80100001u);
}

TEST(HwReg, WriteOnlyRegisterKeepsItsLastValue) {
  alignas(4) uint8_t bytes[4] = {};
  cHwRegNoRd<unsigned char> reg(bytes, 0);
  EXPECT_EQ(reg.GetShadow(), 0);
  EXPECT_EQ(reg.Write(0x5A), 0x5A);
  EXPECT_EQ(reg.GetShadow(), 0x5A);
  // There is one shadow for the whole object, whatever the index. After this write it holds 0x33
  // although element 0 still contains 0x5A.
  reg.WriteAt(0x33, 3);
  EXPECT_EQ(reg.GetShadow(), 0x33);
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(bytes[3], 0x33);
}

TEST(LatchBits, FieldsShareTheShadowAndInvert) {
  // The mask 0x60 starts at bit 5, so a value of 3 becomes 0x60 and joins the other bits 0x0F to
  // make 0x6F. Inverted, 1 becomes ~1, whose low two bits are 2, so 0x40 is stored; the answer is
  // the full inverted value, not cut to the field.
  struct Case {
    uint32_t mask;
    int32_t invert;
    uint32_t shadowBefore, value, shadowAfter, answer;
  } cases[] = {
      {0x60, 0, 0x0F, 3, 0x6F, 3},
      {0x60, 1, 0x0F, 1, (0x0Fu & ~0x60u) | 0x40u, ~1u},
      {0x60, 0, 0xFF, 0, 0x9F, 0},
      {0x60, 0, 0x00, 0xFF, 0x60, 0xFF},  // bits beyond the field are dropped
      {0x80000000u, 0, 0x1, 1, 0x80000001u, 1},
  };
  for (const Case& c : cases) {
    alignas(4) uint32_t reg = 0;
    uint32_t shadow = c.shadowBefore;
    cLatchBits<unsigned int> field(&reg, &shadow, c.mask, 0);
    field.SetInvert(c.invert);
    EXPECT_EQ(field.Write(c.value), c.answer) << std::hex << c.mask << " " << c.value;
    EXPECT_EQ(shadow, c.shadowAfter) << std::hex << c.mask << " " << c.value;
    // The register started at 0, so its matching the shadow shows that the whole word is written
    // and not just the field.
    EXPECT_EQ(reg, c.shadowAfter);
  }

  // A second field of the register re-stores the first field's value.
  alignas(4) uint32_t reg[2] = {};
  uint32_t shadow = 0;
  cLatchBits<unsigned int> low(reg, &shadow, 0x0F, 0), high(reg, &shadow, 0xF0, 0);
  EXPECT_EQ(high.Shift(), 4);
  low.Write(0x5);
  reg[0] = 0;  // the register lost it; the shadow did not
  high.Write(0xC);
  EXPECT_EQ(reg[0], 0xC5u);
  EXPECT_EQ(high.GetValue(), 0xCu);
  // The shadow is shared across indexes too: element 1 receives the low field's 5 along with the
  // new 3, and element 0 is not touched.
  high.WriteAt(0x3, 1);
  EXPECT_EQ(reg[1], 0x35u);
  EXPECT_EQ(reg[0], 0xC5u);
}

// A window model that counts its accesses and keeps 32-bit words.
class CountingModel : public plat::mmio::RegisterModel {
 public:
  // One access as the model saw it, with the width in bytes and the offset in bytes from the start
  // of the window.
  struct sAccess {
    bool write;
    unsigned width;
    uint32_t offset, value;
  };
  std::vector<sAccess> log;
  uint32_t words[4] = {};

  uint8_t Read8(uint32_t o) override { return static_cast<uint8_t>(Read(1, o)); }
  uint16_t Read16(uint32_t o) override { return static_cast<uint16_t>(Read(2, o)); }
  uint32_t Read32(uint32_t o) override { return Read(4, o); }
  void Write8(uint32_t o, uint8_t v) override { Write(1, o, v); }
  void Write16(uint32_t o, uint16_t v) override { Write(2, o, v); }
  void Write32(uint32_t o, uint32_t v) override { Write(4, o, v); }

 private:
  // Shifts the addressed bytes down and masks them to the width: a byte at offset 5 is bits 8 to
  // 15 of words[1]. An access must not cross a 32-bit word.
  uint32_t Read(unsigned width, uint32_t o) {
    const uint32_t v = (words[o / 4] >> (8 * (o % 4))) & (0xFFFFFFFFu >> (32 - 8 * width));
    log.push_back({false, width, o, v});
    return v;
  }
  // Replaces only the bytes addressed. Width 2 at offset 6 gives the mask 0xFFFF0000 in words[1].
  void Write(unsigned width, uint32_t o, uint32_t v) {
    const uint32_t mask = (0xFFFFFFFFu >> (32 - 8 * width)) << (8 * (o % 4));
    words[o / 4] = (words[o / 4] & ~mask) | ((v << (8 * (o % 4))) & mask);
    log.push_back({true, width, o, v});
  }
};

TEST(HwReg, ReachesASimulatedWindowOncePerAccess) {
  // Sixteen bytes match the model's four words, and the alignment keeps the swapped lanes inside
  // their own word.
  alignas(16) static uint8_t window[16];
  auto model = std::make_shared<CountingModel>();
  const uint32_t id = plat::mmio::AddWindow(window, sizeof window, model);
  ASSERT_NE(id, 0u);

  cHwReg<unsigned int> reg(window, 0);
  cHwReg<unsigned char> byte(window, 1);
  cHwRegNoRd<unsigned short> half(window + 4, 1);
  uint16_t shadow = 0;
  cLatchBits<unsigned short> field(window + 8, &shadow, 0x0F00, 0);

  reg.Write(0x100);
  EXPECT_EQ(reg.Read(), 0x100u);
  // The bit is already set, but the word is still read once and written back once, as the third
  // and fourth log entries.
  EXPECT_EQ(reg.SetBit(8), 1);
  byte.Write(0x7F);
  half.Write(0x1234);
  // Element 2 of a 16-bit register at offset 8 lies at byte 12, and the mask 0x0F00 moves 0x9 to
  // 0x900.
  field.WriteAt(0x9, 2);
  EXPECT_EQ(reg.ReadAt(1), 0x12340000u);

  const CountingModel::sAccess want[] = {
      {true, 4, 0, 0x100}, {false, 4, 0, 0x100}, {false, 4, 0, 0x100}, {true, 4, 0, 0x100},
      {true, 1, 3, 0x7F},  {true, 2, 6, 0x1234}, {true, 2, 12, 0x900}, {false, 4, 4, 0x12340000},
  };
  // Stops the test on a different length, since the loop below indexes the log by the expected
  // entries.
  ASSERT_EQ(model->log.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(model->log[i].write, want[i].write) << i;
    EXPECT_EQ(model->log[i].width, want[i].width) << i;
    EXPECT_EQ(model->log[i].offset, want[i].offset) << i;
    EXPECT_EQ(model->log[i].value, want[i].value) << i;
  }
  // The byte register's swapped lane is offset 3, so 0x7F lands in the top byte of the word that
  // already held 0x100.
  EXPECT_EQ(model->words[0], 0x7F000100u);
  EXPECT_TRUE(plat::mmio::RemoveWindow(id));
}

}  // namespace hw_reg_test
