#include "hardware/memctl/quillon_regs.h"

#include <gtest/gtest.h>

#include <vector>

#include "hardware/memctl/sim/quillon_sim_client.h"

namespace quillon_regs_test {

// Records every register request of a simulated map.
struct sRequest {
  bool write;
  uint32_t width, address, value;
};
class RecordingClient : public cQuillonSimClient {
 public:
  uint32_t ReadRegister(uint32_t width, uint32_t address) override {
    requests.push_back({false, width, address, 0});
    return 0;
  }
  void WriteRegister(uint32_t width, uint32_t address, uint32_t value) override {
    requests.push_back({true, width, address, value});
  }
  std::vector<sRequest> requests;
};

uint8_t ImageByte(const cHwQuillonHwObjs& m, uint32_t hostOffset) { return m.Window()[hostOffset]; }

TEST(QuillonRegisterTable, CountsByAccessClass) {
  int tested = 0, readOnly = 0, writeOnly = 0, readWrite = 0;
  for (int32_t r = 0; r < kQuillonRegRows; ++r) {
    const sQuillonRegRow* row = QuillonRegRow(r);
    ASSERT_NE(row, nullptr);
    if (row->tested) ++tested;
    else if (row->notWritable) ++readOnly;
    else if (row->notReadable) ++writeOnly;
    else ++readWrite;
  }
  EXPECT_EQ(tested, 74);
  EXPECT_EQ(readOnly, 37);
  EXPECT_EQ(writeOnly, 5);
  EXPECT_EQ(readWrite, 71);
  EXPECT_EQ(QuillonRegRow(127)->offset, 327);
  EXPECT_EQ(QuillonRegRow(-1), nullptr);
  EXPECT_EQ(QuillonRegRow(187), nullptr);
}

TEST(QuillonRegisterMap, ByteRangesInsideTheWindowOnly) {
  cHwQuillonHwObjs m(nullptr, false);
  uint8_t b[8] = {};
  EXPECT_TRUE(m.ReadBytes(4090, b, 6));
  EXPECT_FALSE(m.ReadBytes(4090, b, 7));
  EXPECT_FALSE(m.ReadBytes(0, b, 0));
  EXPECT_FALSE(m.ReadBytes(4096, b, 1));
  EXPECT_FALSE(m.ReadBytes(0xFFFFFFFFu, b, 2));  // no wrap-around past the end
  EXPECT_FALSE(m.WriteBytes(4095, 1, 2));
  EXPECT_TRUE(m.WriteBytes(4095, 1, 1));
}

TEST(QuillonRegisterMap, IndexedAccessHonoursTheRowFlags) {
  cHwQuillonHwObjs m(nullptr, false);
  uint32_t v = 0;
  EXPECT_FALSE(m.WriteReg(15, 1, 1));   // read-only
  EXPECT_FALSE(m.ReadReg(67, &v));      // write-only
  EXPECT_FALSE(m.ReadReg(187, &v));
  EXPECT_FALSE(m.WriteReg(-1, 0, 1));
  EXPECT_TRUE(m.WriteReg(67, 1, 1));
}

TEST(QuillonRegisterMap, LanesAreBigEndianWithinWords) {
  cHwQuillonHwObjs m(nullptr, false);
  // Row 100: the 32-bit register at 256; row 20: the 16-bit register at 52.
  ASSERT_TRUE(m.WriteReg(100, 0x11223344, 1));
  uint8_t b[4];
  ASSERT_TRUE(m.ReadBytes(256, b, 4));
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(b[3], 0x44);
  ASSERT_TRUE(m.WriteReg(20, 0xBEEF, 1));
  ASSERT_TRUE(m.ReadBytes(52, b, 2));
  EXPECT_EQ(b[0], 0xBE);
  EXPECT_EQ(b[1], 0xEF);
  // An 8-bit field object and the byte access agree on where chip offset 0 lives.
  m.Latch8(0, 0x20)->Write(1);
  ASSERT_TRUE(m.ReadBytes(0, b, 1));
  EXPECT_EQ(b[0], 0x20);
  EXPECT_EQ(ImageByte(m, 3), 0x20);
}

TEST(QuillonRegisterMap, SecondBankIsOffsetPlus2048) {
  cHwQuillonHwObjs m(nullptr, false);
  uint32_t before = 0, after = 0;
  ASSERT_TRUE(m.ReadReg(127, &before));
  ASSERT_TRUE(m.WriteReg(127, 4, 0));
  ASSERT_TRUE(m.ReadReg(127, &after));
  EXPECT_EQ(after, before);
  uint8_t b = 0;
  ASSERT_TRUE(m.ReadBytes(327 + 2048, &b, 1));
  EXPECT_EQ(b, 4);
  // The register object's indexed write reaches the same byte.
  m.NoRd8(327)->WriteAt(5, kQuillonSecondBank);
  ASSERT_TRUE(m.ReadBytes(2375, &b, 1));
  EXPECT_EQ(b, 5);
}

TEST(QuillonRegisterMap, UnmappedMapPassesTheSelfTestAndIsRestored) {
  cHwQuillonHwObjs m(nullptr, false);
  ASSERT_TRUE(m.WriteReg(1, 0x5A, 1));
  ASSERT_TRUE(m.WriteReg(100, 0x1234, 1));
  EXPECT_TRUE(m.TestRegisters());
  EXPECT_EQ(m.Mismatch().count, 0u);
  uint32_t v = 0;
  ASSERT_TRUE(m.ReadReg(1, &v));
  EXPECT_EQ(v, 0x5Au);
  ASSERT_TRUE(m.ReadReg(100, &v));
  EXPECT_EQ(v, 0x1234u);
}

// A window whose bit 1 of register 0 sticks at 0 fails the self test and names the row.
class StuckBitModel : public plat::mmio::RegisterModel {
 public:
  uint8_t bytes[kQuillonWindowBytes] = {};
  uint8_t Read8(uint32_t o) override { return bytes[o]; }
  uint16_t Read16(uint32_t o) override { return static_cast<uint16_t>(bytes[o] | bytes[o + 1] << 8); }
  uint32_t Read32(uint32_t o) override { return Read16(o) | uint32_t{Read16(o + 2)} << 16; }
  void Write8(uint32_t o, uint8_t v) override { bytes[o] = o == 3 ? v & 0xFD : v; }
  void Write16(uint32_t o, uint16_t v) override {
    Write8(o, static_cast<uint8_t>(v));
    Write8(o + 1, static_cast<uint8_t>(v >> 8));
  }
  void Write32(uint32_t o, uint32_t v) override {
    Write16(o, static_cast<uint16_t>(v));
    Write16(o + 2, static_cast<uint16_t>(v >> 16));
  }
};

TEST(QuillonRegisterMap, MappedWindowGoesThroughTheRegisterModel) {
  alignas(4) static uint8_t window[kQuillonWindowBytes];
  auto model = std::make_shared<StuckBitModel>();
  const uint32_t id = plat::mmio::AddWindow(window, sizeof(window), model);
  ASSERT_NE(id, 0u);
  {
    cHwQuillonHwObjs m(window, true);
    EXPECT_TRUE(m.IsMapped());
    EXPECT_FALSE(m.TestRegisters());
    EXPECT_EQ(m.Mismatch().row, 0);
    // Row 0 is 6 bits wide: its even-row pattern is 0x2A.
    EXPECT_EQ(m.Mismatch().expected, 0x2Au);
    model->bytes[kQuillonChipIdOffset ^ 3] = 3;
    EXPECT_EQ(GetChipIdByte(window), 3);
    EXPECT_EQ(GetChipIdIndex(window), 2);
    model->bytes[kQuillonChipIdOffset ^ 3] = 1;
    EXPECT_EQ(GetChipIdIndex(window), 0);
  }
  plat::mmio::RemoveWindow(id);
}

TEST(QuillonSimulatedMap, RequestsCarryTheSlotBaseAndTheChipOffset) {
  RecordingClient client;
  cSimQuillonHwObjs m(QuillonSimBase(2), &client);
  EXPECT_EQ(m.RegisterBase(), 0x30000000u);
  ASSERT_TRUE(m.WriteBytes(531, 0x12, 1));
  ASSERT_EQ(client.requests.size(), 1u);
  EXPECT_TRUE(client.requests[0].write);
  EXPECT_EQ(client.requests[0].width, 1u);
  EXPECT_EQ(client.requests[0].address, 0x30000213u);
  EXPECT_EQ(client.requests[0].value, 0x12u);
  client.requests.clear();
  // Indexed accesses count elements, as on the hardware: a 16-bit register at index 1 is two
  // bytes on; the second bank of an 8-bit register is 2048 bytes on.
  m.Reg16(504)->ReadAt(1);
  m.NoRd8(327)->WriteAt(4, kQuillonSecondBank);
  ASSERT_EQ(client.requests.size(), 2u);
  EXPECT_EQ(client.requests[0].address, 0x30000000u + 506);
  EXPECT_EQ(client.requests[1].address, 0x30000000u + 2375);
  EXPECT_EQ(m.NoRd8(327)->GetShadow(), 4);
  client.requests.clear();
  // A field writes its whole shared shadow; an inverted field is written inverted.
  m.Latch8(282, 0x80)->Write(1);
  m.Latch8(282, 0x40)->SetInvert(1);
  m.Latch8(282, 0x40)->Write(1);
  ASSERT_EQ(client.requests.size(), 2u);
  EXPECT_EQ(client.requests[0].value, 0x80u);
  EXPECT_EQ(client.requests[1].value, 0x80u);  // inverted 1 clears the field
  client.requests.clear();
  // Set and clear take a bit number: bit 33 is bit 1 of the second 32-bit word.
  m.Reg32(384)->SetBit(33);
  ASSERT_EQ(client.requests.size(), 2u);
  EXPECT_EQ(client.requests[1].address, 0x30000000u + 388);
  EXPECT_EQ(client.requests[1].value, 2u);
}

TEST(QuillonRegisterMap, EveryObjectIsThere) {
  cHwQuillonHwObjs m(nullptr, false);
  EXPECT_NE(m.Latch32(384, 0x400), nullptr);
  EXPECT_NE(m.Latch16(6, 0x1FE), nullptr);
  EXPECT_NE(m.NoRd16(298), nullptr);
  EXPECT_NE(m.Reg8(531), nullptr);
  EXPECT_EQ(m.Ram(1024)->Count(), 256u);
  EXPECT_EQ(m.Ram(992)->Count(), 16u);
  EXPECT_EQ(m.Latch8(282, 0x01), nullptr);
  // The 32-bit shadow of register 384 starts at 7.
  EXPECT_EQ(m.Latch32(384, 0x007)->GetValue(), 7u);
  // A RAM window's words sit in the other half of their 32-bit word.
  m.Ram(1024)->Fill(0, 0xABCD, 1);
  uint8_t b[2];
  ASSERT_TRUE(m.ReadBytes(1024, b, 2));
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(b[1], 0xCD);
}

}  // namespace quillon_regs_test
