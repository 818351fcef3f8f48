// DAC channels: the serial and parallel transfers, the skip of an unchanged code, the AD5532's
// command words, clamp and bounded busy wait, and the strobed register.
#include "acquisition/dac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/hw_faults.h"
#include "acquisition/hw_reg.h"
#include "core/options.h"
#include "testing/hw_reg_fake.h"

namespace dac_test {

// The registers a DAC channel drives, with the chip select as bit 2 of a 16-bit latch. The select
// field points at the two members above it, so a Board must stay where it was built.
struct Board {
  fake::RecordingReg data, strobe;
  alignas(4) uint16_t selectReg = 0;
  uint16_t selectShadow = 0;
  cLatchBits<unsigned short> select{&selectReg, &selectShadow, 0x4, 0};
};

TEST(FennickDac, SerialFrameAndOneTransferPerNewCode) {
  Board b;
  cFennickDacChan dac(sSignalSet(), 1e-3, 0, 0xFFF, 0x800, &b.select, &b.data, &b.strobe, 0x9, 12);
  // No code has been sent yet, so the first Write has nothing to match and always transfers.
  EXPECT_EQ(dac.GetLastCode(), cDac::kNoCode);
  EXPECT_EQ(dac.Write(0xA05), 0xA05);
  std::vector<uint32_t> want(4, 0);                               // 16 - 12 zero bits
  // 0xA05 goes out as 1 0 1 0 0 0 0 0 0 1 0 1, and the address 0x9 after it as 1 0 0 1, which
  // makes 20 data writes with the leading zeros.
  for (int i = 0; i < 12; ++i) want.push_back((0xA05 >> i) & 1);  // code, lowest first
  for (int i = 0; i < 4; ++i) want.push_back((0x9 >> i) & 1);     // address, lowest first
  EXPECT_EQ(b.data.writes, want);
  // One strobe write ends a whole frame, so the number of strobe writes below is the number of
  // transfers.
  EXPECT_EQ(b.strobe.writes, std::vector<uint32_t>{1});
  EXPECT_EQ(b.select.GetValue(), 0) << "chip select back off";

  EXPECT_EQ(dac.Write(0xA05), 0xA05);
  EXPECT_EQ(b.strobe.writes.size(), 1u) << "the same code again is no transfer";
  dac.Write(0x001);
  EXPECT_EQ(b.strobe.writes.size(), 2u);
  EXPECT_EQ(dac.GetLastCode(), 1);
}

TEST(AD7846Dac, WholeCodeToTheDataPort) {
  Board b;
  // The parallel part takes the code in one write and needs no strobe register, hence the null
  // pointer.
  cAD7846Dac dac(sSignalSet(), 0.0, 0, 0xFFFF, 0, &b.select, &b.data, nullptr);
  dac.Write(0x1234);
  dac.Write(0x1234);
  EXPECT_EQ(b.data.writes, std::vector<uint32_t>{0x1234});
}

// The settling time a step asks for, seen through the one hook it goes through.
struct IncrProbe : cFennickIncrDacChan {
  using cFennickIncrDacChan::cFennickIncrDacChan;
  using cFennickIncrDacChan::SettleTimeFor;
};

TEST(FennickIncrDac, LargerStepsSettleLonger) {
  Board b;
  IncrProbe dac(sSignalSet(), 0, 0xFFF, 0, &b.select, &b.data, &b.strobe, 0, 12, 1e-4, 2e-4);
  // The time is 1e-4 x ln(step) + 2e-4. A step of 1 has a logarithm of 0 and leaves the constant
  // part alone, while a step of 1000 gives about 8.9e-4.
  EXPECT_DOUBLE_EQ(dac.SettleTimeFor(100, 101), 2e-4);
  EXPECT_DOUBLE_EQ(dac.SettleTimeFor(100, 100 + 1000), 1e-4 * std::log(1000.0) + 2e-4);
  EXPECT_LT(dac.SettleTimeFor(0, 10), dac.SettleTimeFor(0, 1000));
  // The size of the step counts, not its direction; the logarithm of a negative step would be NaN.
  EXPECT_DOUBLE_EQ(dac.SettleTimeFor(1000, 0), dac.SettleTimeFor(0, 1000));
}

class AD5532 : public ::testing::Test {
 protected:
  void SetUp() override { g_HwPresent = 1; }
  // One test clears this global, so it is set again for whatever runs next.
  void TearDown() override { g_HwPresent = 1; }
  fake::RecordingReg data, status;
  // The busy bit is 0x100 of the status register, and the volts run from -5 at code 0 in steps of
  // 10/16383.
  cAD5532Dac chip{sSignalSet(), 1e-3, &data, 0x13, 8192, &status, 0x100, -5.0, 10.0 / 16383};
};

TEST_F(AD5532, CommandWordsClampAndCache) {
  EXPECT_EQ(chip.WriteChannel(5, 0x5000), 0x3FFF);
  const uint32_t word = (0x3u << 24) | (1u << 29) | (1u << 22) | (5u << 14) | 0x3FFF;
  // A command is two writes of the same word, first with bit 29 set and then with it clear. The
  // code fills the low 14 bits and the channel starts at bit 14.
  EXPECT_EQ(data.writes, (std::vector<uint32_t>{word, word & ~(1u << 29)}));
  EXPECT_EQ(chip.GetChannelCode(5), 0x3FFF);
  EXPECT_EQ(chip.WriteChannel(6, -3), 0);

  data.writes.clear();
  chip.WriteOffset(0x100);
  // An offset command has bit 20 set as well and carries no channel number.
  const uint32_t offset = (0x3u << 24) | (1u << 29) | (1u << 22) | (1u << 20) | 0x100;
  EXPECT_EQ(data.writes, (std::vector<uint32_t>{offset, offset & ~(1u << 29)}));
  EXPECT_EQ(chip.GetOffsetCode(), 0x100);

  // Saving has to come before the reset, which forgets the codes that RestoreCodes later sends.
  chip.SaveCodes();
  chip.ResetCodeCache();
  EXPECT_EQ(chip.GetChannelCode(5), cAD5532Dac::kUnknownCode);
  data.writes.clear();
  chip.RestoreCodes();
  // Two words for each channel, including channels this test never wrote.
  EXPECT_EQ(data.writes.size(), 2u * cAD5532Dac::kChannels);
  EXPECT_EQ(chip.GetChannelCode(5), 0x3FFF);

  EXPECT_EQ(chip.VoltsToCode(-5.0), 0);
  EXPECT_NEAR(chip.CodeToVolts(16383), 5.0, 1e-9);
}

TEST_F(AD5532, WithoutHardwareNothingIsWritten) {
  g_HwPresent = 0;
  EXPECT_EQ(chip.WriteChannel(1, 100), 0);
  EXPECT_EQ(chip.WriteOffset(100), 0);
  EXPECT_TRUE(data.writes.empty());
}

TEST_F(AD5532, AStuckBusyBitIsBoundedReportedAndTheCommandClosed) {
  status.stuckHigh = 0x100;
  // The timeout count is kept across tests, so only the difference means anything.
  const uint64_t before = HwTimeoutCount(eHwTimeout::kDacBusy);
  chip.WriteChannel(2, 7);
  EXPECT_EQ(status.reads, cAD5532Dac::kBusyPolls);
  EXPECT_EQ(HwTimeoutCount(eHwTimeout::kDacBusy), before + 1);
  ASSERT_EQ(data.writes.size(), 2u);
  // Even after the wait gives up, the second word follows with bit 29 clear, so the command is not
  // left open.
  EXPECT_EQ(data.writes[1] & (1u << 29), 0u);
}

TEST_F(AD5532, ChannelWritesThroughItsChip) {
  cAD5532DacChan chan(&chip, 9, 1e-3);
  EXPECT_EQ(chan.GetMaxCode(), 0x3FFF);
  EXPECT_EQ(chan.GetDefaultCode(), 8192);
  chan.Write(0x4000);
  EXPECT_EQ(chip.GetChannelCode(9), 0x3FFF) << "above 0x3FFF writes 0x3FFF";
  // 0x4000 is one above the largest code. Masking it to 14 bits would send 0, so this tells a
  // clamp from a mask.
  EXPECT_EQ(data.writes.back() & 0x3FFF, 0x3FFFu);
  chan.Write(0x4000);
  EXPECT_EQ(data.writes.size(), 2u) << "the same code again is no transfer";
}

TEST(StrobedDacReg, LoadsWithTheStrobeBit) {
  fake::RecordingReg reg;
  cStrobedDacReg dac(&reg);
  // Each Write stores the value with bit 16 set and then the value as passed, so 0x1234 becomes
  // 0x11234 and 0x1234. Read returns only the low 16 bits.
  EXPECT_EQ(dac.Write(0x1ABCD), 0x1ABCDu);
  EXPECT_EQ(dac.Read(), 0xABCDu);
  EXPECT_EQ(reg.writes, (std::vector<uint32_t>{0x1ABCD, 0x1ABCD}));
  dac.Write(0x1234);
  EXPECT_EQ(reg.writes[2], 0x11234u);
  EXPECT_EQ(reg.writes[3], 0x1234u);
}

}  // namespace dac_test
