/*
 * Exercises the register blocks at the front of a chip on register maps with no device behind
 * them. A test builds a block over the fixture's map, drives it, and checks the outcome through
 * the block's field objects or through Byte, which reads the map itself. Family values, chip kind
 * and port mode reach the blocks by address, so a test can change them after construction and the
 * next reset or update follows the new value.
 */
#include "hardware/memctl/quillon_frontend_blocks.h"

#include <gtest/gtest.h>

#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_types.h"

namespace quillon_frontend_blocks_test {

// Family values the tests choose.
class TestVars : public cQuillonHwVars {
 public:
  int32_t biasBase = 16;
  uint8_t xorDefault = 255;
  int32_t gray = 2;
  int32_t DitherBiasBase() override { return biasBase; }
  uint8_t XorByteDefault(int32_t, int32_t) override { return xorDefault; }
  int32_t GraySelection() override { return gray; }
};

struct Fixture : ::testing::Test {
  cHwQuillonHwObjs regs{nullptr, false};
  TestVars vars;
  int32_t kind = kQuillonOneChannel;
  int32_t portMode = 0;
  // Reads by chip offset and not through a field object, so a wrong offset or mask in a block
  // shows up even where its own GetValue agrees with what it wrote.
  uint8_t Byte(uint32_t offset) {
    uint8_t b = 0;
    EXPECT_TRUE(regs.ReadBytes(offset, &b, 1));
    return b;
  }
};

using QuillonRegCtl = Fixture;
TEST_F(QuillonRegCtl, PortOverrideOnAndOff) {
  cQuillonRegCtl r(&vars, &kind, &portMode, regs);
  r.SetPortOverride(1, 1, 0x5A);
  EXPECT_EQ(r.zeroBits[1]->GetValue(), 1);
  EXPECT_EQ(Byte(0) & 0x20, 0x20);
  EXPECT_EQ(Byte(2), 0x5A);
  r.SetPortOverride(1, 2, 0x5A);  // anything but 1 is off
  EXPECT_EQ(Byte(0) & 0x20, 0);
  // Switching off puts the family's default byte back; the 0x5A passed along is ignored.
  EXPECT_EQ(Byte(2), 255);
  vars.xorDefault = 0;
  r.SetPortOverride(7, 0, 0);  // any port but 0 is port 1
  EXPECT_EQ(Byte(2), 0);
}

TEST_F(QuillonRegCtl, GraySelection) {
  cQuillonRegCtl r(&vars, &kind, &portMode, regs);
  r.grayMode->Write(1);
  r.Reset();  // selection 2: pass-thru, mode unchanged
  EXPECT_EQ(r.grayPassThru->GetValue(), 1);
  EXPECT_EQ(r.grayMode->GetValue(), 1);
  vars.gray = 3;
  // Selection 2 left this at 1. Clearing it by hand lets the check below show that a reset at
  // selection 3 does not turn pass-thru on again.
  r.grayPassThru->Write(0);
  r.Reset();
  EXPECT_EQ(r.grayPassThru->GetValue(), 0);
  EXPECT_EQ(r.grayMode->GetValue(), 1);
  // One-channel setup with a positive port select swaps the order; two-channel does not.
  EXPECT_EQ(r.swapOrder->GetValue(), 1);
  kind = kQuillonDigital;
  r.UpdatePortSelect();
  EXPECT_EQ(r.swapOrder->GetValue(), 0);
}

using QuillonGos = Fixture;
TEST_F(QuillonGos, ResetIsPassThruWithUnitGains) {
  cQuillonGosBlock g(regs);
  g.Reset();
  EXPECT_EQ(g.passThru->GetValue(), 1);
  EXPECT_EQ(g.gain[0]->GetShadow(), 0x4000);
  EXPECT_EQ(g.gain[1]->GetShadow(), 0x4000);
  EXPECT_EQ(g.loLevel[1]->GetShadow(), 0x8000);
  g.gain[0]->Write(1);
  g.gain[1]->Write(2);
  g.passThru->Write(0);
  // Channel 1 keeps its gain of 2, and the shared pass-thru bit, which a full Reset sets to 1,
  // stays 0.
  g.ResetChannel(0);
  EXPECT_EQ(g.gain[0]->GetShadow(), 0x4000);
  EXPECT_EQ(g.gain[1]->GetShadow(), 2);
  EXPECT_EQ(g.passThru->GetValue(), 0);
}

using QuillonLinCor = Fixture;
TEST_F(QuillonLinCor, ResetFillsTheLineOnAnalogChipsOnly) {
  cQuillonLinCor l(&vars, &kind, regs);
  l.Reset();
  EXPECT_EQ(l.ram[0]->Word(0), 0x8020);
  EXPECT_EQ(l.ram[0]->Word(1), 0x8117);
  EXPECT_EQ(l.ram[1]->Word(255), 0x7708);
  EXPECT_EQ(l.passThru->GetValue(), 0);
  char text[kQuillonTextBytes];
  EXPECT_TRUE(l.Validate(text));
  EXPECT_STREQ(text, "");

  // A map of its own keeps the digital block off the registers of l, which is validated again
  // further down.
  cHwQuillonHwObjs digitalRegs(nullptr, false);
  int32_t digital = kQuillonDigital;
  cQuillonLinCor d(&vars, &digital, digitalRegs);
  d.Reset();
  EXPECT_EQ(d.passThru->GetValue(), 1);
  for (uint32_t i = 0; i < d.ramWords; ++i) ASSERT_EQ(d.ram[0]->Word(i), 0) << i;
  d.passThru->Write(0);
  EXPECT_FALSE(d.Validate(text));
  EXPECT_STREQ(text, "Invalid LinCor Pass-Thru setting for Digital Quillon");
  l.incrBy2->Write(1);
  EXPECT_FALSE(l.Validate(text));
  EXPECT_STREQ(text, "Invalid LinCor increment setting");
}

// At scaling 3 the bias is the family base less 6: 16 gives 10, and 0 gives -6, which a byte holds
// as 250.
TEST_F(QuillonLinCor, PrbsScalingSetsTheBias) {
  cQuillonLinCor l(&vars, &kind, regs);
  l.SetPrbsScaling(3);
  EXPECT_EQ(Byte(281), 10);
  vars.biasBase = 0;
  l.SetPrbsScaling(3);
  EXPECT_EQ(Byte(281), 250);
  EXPECT_EQ(l.scaling->GetValue(), 3);
}

TEST_F(QuillonLinCor, CopyTakesRamsFieldsAndSeed) {
  cQuillonLinCor from(&vars, &kind, regs);
  from.Reset();
  from.seed->Load(1234, 0);
  // With a second map, equal words prove a copy and not shared storage.
  cHwQuillonHwObjs otherRegs(nullptr, false);
  cQuillonLinCor to(&vars, &kind, otherRegs);
  to.CopyFrom(from);
  EXPECT_EQ(to.ram[1]->Word(200), from.ram[1]->Word(200));
  EXPECT_EQ(to.seed->LastSeed(), 1234u);
  EXPECT_EQ(to.minMaxPassThru->GetValue(), 1);
}

using QuillonAcqCtl = Fixture;
TEST_F(QuillonAcqCtl, ResetStopsInTheSecondBank) {
  cQuillonAcqCtl a(&vars, regs);
  a.Reset();
  // 2375 is 327 + 2048, the second-bank address of the register at 327, whose first bank stays 0.
  EXPECT_EQ(Byte(2375), 4);
  EXPECT_EQ(Byte(327), 0);
  EXPECT_EQ(Byte(467), 9);
  EXPECT_EQ(Byte(527), 1);
  EXPECT_EQ(Byte(328), 10);
  EXPECT_EQ(Byte(376), 255);
}

}  // namespace quillon_frontend_blocks_test
