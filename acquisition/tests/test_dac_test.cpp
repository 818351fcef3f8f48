// Test DACs: volts through the selected range, clamped to the channel's codes; the range switch
// shared by every test DAC; the conversions on an explicit range.
#include "acquisition/test_dac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/hw_reg.h"
#include "testing/hw_reg_fake.h"

namespace test_dac_test {

// Two ranges of a 12-bit channel: the second is the first shifted by 4095 codes, as the delay
// test DACs are.
const std::vector<sTestDacRange> kRanges = {{0.0, -2730.0}, {4095.0, -2730.0}};

class TestDacTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTestDacRangeLatch(&range); }
  void TearDown() override { SetTestDacRangeLatch(nullptr); }
  // The number of transfers: one load strobe each.
  size_t Transfers() const { return strobe.writes.size(); }

  fake::RecordingReg data, strobe;
  alignas(4) uint16_t selectReg = 0;
  uint16_t selectShadow = 0;
  cLatchBits<unsigned short> select{&selectReg, &selectShadow, 0x4, 0};
  alignas(4) uint32_t rangeReg = 0;
  uint32_t rangeShadow = 0;
  struct CountingLatch : cLatchBits<unsigned int> {
    using cLatchBits<unsigned int>::cLatchBits;
    unsigned int Write(unsigned int v) override {
      ++writes;
      return cLatchBits<unsigned int>::Write(v);
    }
    size_t writes = 0;
  } range{&rangeReg, &rangeShadow, 0x2000, 0};
  cFennickTestDac dac{sSignalSet(), 0.0, 0, 0xFFF, 0x800, &select, &data, &strobe, 8, 12, kRanges};
};

TEST_F(TestDacTest, RangeSwitchWritesTheNegatedRangeOnlyOnAChange) {
  EXPECT_EQ(GetTestDacRange(), kNoTestDacRange);
  struct Case {
    int32_t range;
    uint32_t field;   // the range field afterwards
    size_t latchWrites;  // in all, so far
  } cases[] = {{1, 0, 1}, {1, 0, 1}, {0, 1, 2}, {0, 1, 2}, {3, 0, 3}, {1, 0, 4}};
  for (const Case& c : cases) {
    SelectTestDacRange(c.range);
    EXPECT_EQ(GetTestDacRange(), c.range);
    EXPECT_EQ(rangeReg, c.field << 13) << c.range;
    EXPECT_EQ(range.writes, c.latchWrites) << c.range;
  }
}

TEST_F(TestDacTest, VoltsThroughTheSelectedRange) {
  SelectTestDacRange(1);
  // 1 V in range 1: 1 x -2730 + 4095 + 0.5 = 1365.5, truncated.
  EXPECT_EQ(dac.WriteVolts(1.0), 1365);
  EXPECT_EQ(dac.GetCode(), 1365);
  EXPECT_DOUBLE_EQ(dac.ReadVolts(), (1365.0 - 4095.0) / -2730.0);
  SelectTestDacRange(0);
  // The same code read in range 0.
  EXPECT_DOUBLE_EQ(dac.ReadVolts(), 1365.0 / -2730.0);
  EXPECT_EQ(dac.VoltsToCode(1.0, 1), 1365);
  EXPECT_DOUBLE_EQ(dac.CodeToVolts(4095, 1), 0.0);
}

TEST_F(TestDacTest, VoltsClampToTheChannelsCodes) {
  SelectTestDacRange(1);
  struct Case {
    double volts;
    int32_t code;
  } cases[] = {{-10.0, 0xFFF}, {10.0, 0}, {1e300, 0}, {-INFINITY, 0xFFF}};
  for (const Case& c : cases) EXPECT_EQ(dac.WriteVolts(c.volts), c.code) << c.volts;
  // Volts that are no number write nothing.
  const size_t before = Transfers();
  EXPECT_EQ(dac.WriteVolts(NAN), 0xFFF);
  EXPECT_EQ(Transfers(), before);
}

TEST_F(TestDacTest, ARangeTheTableLacksWritesAndReadsNothing) {
  SelectTestDacRange(5);
  EXPECT_EQ(dac.WriteVolts(1.0), cDac::kNoCode);
  EXPECT_EQ(Transfers(), 0u);
  EXPECT_EQ(dac.ReadVolts(), 0.0);
  EXPECT_EQ(dac.VoltsToCode(1.0, -1), 0);
  EXPECT_EQ(dac.CodeToVolts(100, 2), 0.0);
}

// Writing the same volts twice is one transfer; Rewrite sends the last code again.
TEST_F(TestDacTest, RewriteSendsTheLastCodeAgain) {
  dac.Rewrite();
  EXPECT_EQ(Transfers(), 0u) << "nothing written yet";
  SelectTestDacRange(0);
  dac.WriteVolts(-0.5);
  dac.WriteVolts(-0.5);
  EXPECT_EQ(Transfers(), 1u);
  const std::vector<uint32_t> frame = data.writes;
  data.writes.clear();
  dac.Rewrite();
  EXPECT_EQ(Transfers(), 2u);
  EXPECT_EQ(data.writes, frame);
  EXPECT_EQ(dac.GetCode(), 1365);
}

}  // namespace test_dac_test
