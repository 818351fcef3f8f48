/*
 * Exercises the acquisition memory, timer and compressor blocks of a chip through two kinds of
 * register set: a plain one whose shadows and fields are read back, and a simulated one whose
 * client logs bus traffic and supplies read values. Segment sizes and limits come from a memory
 * geometry shared between chips, so the fixture sets it afresh before each test. The tests build a
 * chip over one of these sets, call its setters or transfers, and compare what reached the
 * registers, including after refused requests.
 */
#include "hardware/memctl/quillon_acq_mem.h"

#include <gtest/gtest.h>

#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/tests/quillon_test_model.h"

namespace quillon_acq_mem_test {

constexpr uint32_t kBase = 0x10000000;  // slot 0

struct AcqMemFixture : ::testing::Test {
  cRecordingSimClient client;
  cSimQuillonHwObjs simRegs{kBase, &client};
  cHwQuillonHwObjs plainRegs{nullptr, false};
  cQuillonHwVars vars;
  void SetUp() override {
    sQuillonMemGeometry& g = QuillonMemGeometry();
    // Starting from an empty struct keeps fields set by one test, such as lastPortAddress, from
    // leaking into the next.
    g = sQuillonMemGeometry{};
    g.option = 3;  // 2^22 words per device
    g.devices = 1;
    g.words = QuillonMemOptionWords(3);
    g.initialised = 1;
  }
};

TEST(QuillonMemGeometry, OptionSizes) {
  EXPECT_EQ(QuillonMemOptionWords(0), uint64_t{1} << 20);
  EXPECT_EQ(QuillonMemOptionWords(8), uint64_t{1} << 23);
  EXPECT_EQ(QuillonMemOptionWords(10), uint64_t{1} << 24);
  EXPECT_EQ(QuillonMemOptionWords(13), uint64_t{1} << 26);
  EXPECT_EQ(QuillonMemOptionWords(14), 0u);
  EXPECT_EQ(QuillonMemOptionWords(-1), 0u);
}

TEST_F(AcqMemFixture, SizeCodesOfAPairedChip) {
  cQuillonChip chip(0, kQuillonPairedChannel, &vars, &plainRegs, nullptr);
  ASSERT_EQ(chip.acqMem.GetMaxSizeLog2(), 22);
  chip.acqMem.SetSizeLog2(0, 12);  // raised to 15, less one for the pair
  // A size code is the log2 of the size less 10, so 15 - 1 - 10 = 4. The read side has no
  // deduction for the pair: 22 gives code 12 there and 11 on the write side.
  EXPECT_EQ(chip.acqMem.writeCode->GetValue(), 4);
  chip.acqMem.SetSizeLog2(0, 30);  // capped at 22
  EXPECT_EQ(chip.acqMem.writeCode->GetValue(), 11);
  chip.acqMem.SetSizeLog2(1, 30);
  EXPECT_EQ(chip.acqMem.readCode->GetValue(), 12);
  // The getter adds the pair's one back: 11 + 10 + 1 = 22.
  EXPECT_EQ(chip.acqMem.GetSegmentLog2(0), 22);
  chip.acqMem.SetMaxSizes();
  EXPECT_EQ(chip.acqMem.writeCode->GetValue(), 11);
  EXPECT_EQ(chip.acqMem.GetSegmentCount(1), 1u);
}

TEST_F(AcqMemFixture, SegmentChecks) {
  cQuillonChip chip(0, kQuillonOneChannel, &vars, &plainRegs, nullptr);
  char text[64];
  chip.acqMem.SetSizeLog2(1, 20);  // 4 segments of 2^20
  // Segments count from 0, so 3 is the last of the four and 4 the first one refused.
  chip.acqMem.readCount->Write(3);
  EXPECT_TRUE(chip.acqMem.CheckReadSegment(text));
  // The buffer starts uninitialised, so a check that passes must write the empty string itself.
  EXPECT_STREQ(text, "");
  chip.acqMem.readCount->Write(4);
  EXPECT_FALSE(chip.acqMem.CheckReadSegment(text));
  EXPECT_STREQ(text, "Invalid read segment");
  // Writing the code field directly bypasses the clamping in SetSizeLog2, which would have
  // replaced the bad size before the check saw it.
  chip.acqMem.readCode->Write(3);  // 2^13: below the smallest segment
  EXPECT_FALSE(chip.acqMem.CheckReadSegment(text));
  EXPECT_STREQ(text, "Invalid read segment size");
  chip.acqMem.writeCode->Write(13);  // 2^23 > port words
  EXPECT_FALSE(chip.acqMem.CheckWriteSegment(text));
  EXPECT_STREQ(text, "Invalid write segment size");
}

TEST_F(AcqMemFixture, PortWait) {
  cQuillonChip chip(0, kQuillonOneChannel, &vars, &simRegs, nullptr);
  client.log.clear();
  chip.acqMem.SetPortWait(0);
  EXPECT_TRUE(client.Writes(kBase + 467).empty());
  chip.acqMem.SetPortWait(400);
  chip.acqMem.SetPortWait(17);
  // The written values fit (n - 1) / 16 in whole numbers: 399 / 16 = 24 and 16 / 16 = 1. The
  // request for 0 wrote nothing.
  EXPECT_EQ(client.Writes(kBase + 467), (std::vector<uint32_t>{24, 1}));
}

TEST_F(AcqMemFixture, ReadBlockReselectsPagesAt8And16) {
  cQuillonChip chip(0, kQuillonOneChannel, &vars, &simRegs, nullptr);
  QuillonMemGeometry().lastPortAddress = 0x1000;
  // Fourteen data registers, 4 addresses apart from 392 to 444, get distinct values, so the words
  // returned show which register served each read.
  for (uint32_t i = 0; i < 14; ++i) client.values[kBase + 392 + 4 * i] = 100 + i;
  client.log.clear();
  uint32_t words[5] = {};
  ASSERT_TRUE(chip.acqMem.ReadBlock(words, 8, 5));
  // P: a port wait write, D: a data read.
  std::string seq;
  for (const auto& r : client.log) {
    if (r.write && r.address == kBase + 467) seq += 'P';
    if (!r.write && r.address >= kBase + 392 && r.address <= kBase + 444) seq += 'D';
  }
  // Words are 4 address units apart, so five words from 8 lie at 8, 12, 16, 20 and 24: two reads
  // before the page boundary at 16 and three after it.
  EXPECT_EQ(seq, "PPDDPDDD");  // the wait of the read command, then pages at 8 and 16
  EXPECT_EQ(words[0], 100u);
  EXPECT_EQ(words[4], 104u);
  // The start address is written once; crossing into the page at 16 does not write it again.
  EXPECT_EQ(client.Writes(kBase + 388), (std::vector<uint32_t>{8}));
  // The ring goes on where it stopped.
  ASSERT_TRUE(chip.acqMem.ReadBlock(words, 28, 1));
  // The first call used registers 0 to 4 of the ring. The position outlives the call, so this read
  // takes the sixth register, holding 105.
  EXPECT_EQ(words[0], 105u);
}

TEST_F(AcqMemFixture, PortErrorFailsTheTransferAndIsCleared) {
  cQuillonChip chip(0, kQuillonOneChannel, &vars, &simRegs, nullptr);
  client.values[kBase + 369] = 0x02;
  uint32_t w = 0;
  EXPECT_FALSE(chip.acqMem.ReadBlock(&w, 0, 1));
  EXPECT_EQ(chip.acqMem.portErrorClear->GetValue(), 1u);
  EXPECT_FALSE(chip.acqMem.WriteBlock(nullptr, 0, 1));  // no source
  client.values[kBase + 369] = 0;
  // With the status back at 0 there is no error to clear, and the call reports that as false.
  EXPECT_FALSE(chip.acqMem.ClearPortError());
}

TEST_F(AcqMemFixture, ResetFillsTheGeometryOnce) {
  // This also drops the initialised mark left by SetUp, so the first Reset takes option and device
  // count from the chip's family values.
  QuillonMemGeometry() = sQuillonMemGeometry{};
  struct Vars : cQuillonHwVars {
    int32_t MemoryOption() override { return 13; }
    int32_t DeviceCount() override { return 2; }
  } v2;
  cQuillonChip chip(0, kQuillonOneChannel, &v2, &plainRegs, nullptr);
  chip.acqMem.Reset();
  EXPECT_EQ(QuillonMemGeometry().words, (uint64_t{1} << 26) * 2);
  EXPECT_EQ(chip.acqMem.option->GetValue(), 13);
  // Two devices of 2^26 words make 2^27, and the size code is that log2 less 10.
  EXPECT_EQ(chip.acqMem.readCode->GetValue(), 27 - 10);
  cQuillonChip other(1, kQuillonOneChannel, &vars, &plainRegs, nullptr);
  other.acqMem.Reset();  // other family values do not change the geometry
  EXPECT_EQ(QuillonMemGeometry().devices, 2);
}

// ---- timer block

TEST_F(AcqMemFixture, SetTimeClampsToTheCounterRange) {
  cQuillonChip chip(0, kQuillonOneChannel, &vars, &plainRegs, nullptr);
  chip.compressor.SetInterval(1);  // 2 GS/s: a period of 8 ns
  cQuillonTimerBlock& t = chip.timerBlock;
  // One counter period spans 16 samples of 0.5 ns. The counts below rely on it, hence the
  // assertion that stops the test.
  ASSERT_DOUBLE_EQ(t.CounterPeriod(), 8e-9);
  t.SetTime(0, -1.0);
  EXPECT_EQ(t.counter[0]->LastLow(), 0u);
  EXPECT_EQ(t.counter[0]->LastHigh(), 0);
  t.SetTime(1, t.GetMaxTime() * 1.001);
  // The counter has 32 low and 8 high bits. A time past its range saturates at 2^40 - 1 instead of
  // wrapping to a short one.
  EXPECT_EQ(t.counter[1]->LastLow(), 0xFFFFFFFFu);
  EXPECT_EQ(t.counter[1]->LastHigh(), 0xFF);
  t.SetTime(0, 20e-9);  // 2.5 periods count as 3
  EXPECT_EQ(t.counter[0]->LastLow(), 3u);
  t.ClearCounters();
  EXPECT_EQ(t.counter[1]->LastLow(), 0u);
  EXPECT_EQ(t.timeoutReg->GetShadow(), 5u);
}

TEST_F(AcqMemFixture, TimeoutAndPowerOfTwoTime) {
  cQuillonChip chip(0, kQuillonOneChannel, &vars, &plainRegs, nullptr);
  cQuillonTimerBlock& t = chip.timerBlock;
  t.SetTimeout(1e-6);  // 7.8 ticks of 128 ns
  // The register holds the ticks plus a fixed 5. StoredTimeout leaves the 5 out but keeps the
  // rounding, so 1 us reads back as 1.024 us.
  EXPECT_EQ(t.timeoutReg->GetShadow(), 8u + 5u);
  EXPECT_DOUBLE_EQ(t.StoredTimeout(), 8 * 128e-9);
  t.SetTimeout(-3.0);
  EXPECT_EQ(t.timeoutReg->GetShadow(), 5u);
  t.SetTimeout(1e9);
  // The limit applies with the 5 included, so a huge timeout cannot wrap round to a short one.
  EXPECT_EQ(t.timeoutReg->GetShadow(), 0xFFFFFFFFu);
  struct Case {
    double seconds;
    uint8_t code;
  };
  for (const Case& c : {Case{0.0, 0}, Case{16e-9, 0}, Case{17e-9, 1}, Case{64e-9, 2},
                        Case{1e6, 31}}) {
    // Code k covers 16 ns x 2^k, and the smallest sufficient code is taken: 17 ns needs 32 ns,
    // code 1, while 64 ns fits code 2 exactly. Times beyond code 31, about 34 s, stay at 31.
    t.SetPow2Time(c.seconds);
    EXPECT_EQ(t.pow2->GetShadow(), c.code) << c.seconds;
  }
}

// ---- compressor operations

TEST_F(AcqMemFixture, CompressorIntervalTypeAndSeeds) {
  cQuillonChip chip(0, kQuillonOneChannel, &vars, &plainRegs, nullptr);
  cQuillonChanCfg& c = chip.compressor;
  ASSERT_TRUE(c.SetType(5));
  ASSERT_TRUE(c.SetInterval(64));
  EXPECT_EQ(c.hiResShift->GetShadow(), 1);
  // Type 5 gives two output values per interval: 2 / 32 ns is 62.5 million a second.
  EXPECT_DOUBLE_EQ(c.OutputRate(), 2.0 / (64 * 0.5e-9));
  EXPECT_EQ(c.typeCode->GetValue(), 48);
  ASSERT_TRUE(c.SetType(0));  // pass types take their interval
  EXPECT_EQ(c.Interval(), 1u);
  // Refused: nothing written.
  EXPECT_FALSE(c.SetType(12));
  EXPECT_FALSE(c.SetType(-1));
  EXPECT_FALSE(c.SetInterval(0));
  EXPECT_EQ(c.Type(), 0);
  EXPECT_EQ(c.Interval(), 1u);
  EXPECT_FALSE(c.LoadPrbsSeed(2, 5, 0));
  // Seeds: type 2 needs one on channel 0 only in a one-channel setup.
  ASSERT_TRUE(c.SetType(2));
  EXPECT_NE(c.GetPrbsSeed(0), 0u);
  EXPECT_EQ(c.GetPrbsSeed(1), 0u);
  ASSERT_TRUE(c.LoadPrbsSeed(0, 0xD93AB50A, 0));
  EXPECT_EQ(c.GetSeed(0), 0xD93AB50Au);
  // In a one-channel setup logical channel 0 is served by register set 1.
  EXPECT_EQ(c.prbs[1]->Register()->GetShadow(), 0xD93AB50Au);
}

TEST_F(AcqMemFixture, CompressorResetByKind) {
  cQuillonChip analog(0, kQuillonOneChannel, &vars, &plainRegs, nullptr);
  analog.compressor.SetType(6);
  analog.compressor.Reset();
  EXPECT_EQ(analog.compressor.Type(), 0);
  EXPECT_EQ(analog.compressor.Interval(), 1u);
  EXPECT_EQ(analog.compressor.GetSeed(0), 0u);
  // A separate register set keeps the analog chip's settings out of the digital chip's reset.
  cHwQuillonHwObjs other{nullptr, false};
  cQuillonChip digital(4, kQuillonDigital, &vars, &other, nullptr);
  digital.compressor.Reset();
  // The kind decides the reset type: analog chips go to pass type 0, digital ones to 8, which
  // their own Validate must accept.
  EXPECT_EQ(digital.compressor.Type(), 8);
  char text[64];
  EXPECT_TRUE(digital.compressor.Validate(text)) << text;
}

}  // namespace quillon_acq_mem_test
