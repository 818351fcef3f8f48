// The binary readout at a marker over scripted records (1 us and 1 mV a code), and its text table.
#include "measure/binary_readout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "measure/meas_instances.h"
#include "measure/tests/meas_record_fixture.h"

namespace binary_readout_test {

class cScriptedReadout : public cBinaryReadoutNeighbours {
 public:
  double times[2] = {3e-6, 5e-6};
  sReadoutSources sources;
  int32_t posted = 0;
  std::string lines[kReadoutLines];
  double MarkerTime(int32_t marker) override { return times[marker]; }
  sReadoutSources Sources() override { return sources; }
  double LogicThreshold(int32_t) override { return 0.5; }
  void PostLines(int32_t, const char* const* l) override {
    ++posted;
    for (int32_t i = 0; i < kReadoutLines; ++i) lines[i] = l[i];
  }
};

class BinaryReadout : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    auto n = std::make_unique<cScriptedReadout>();
    n_ = n.get();
    InstallBinaryReadoutNeighbours(std::move(n));
    std::memset(g_BinaryReadoutTexts, 0, sizeof g_BinaryReadoutTexts);
  }
  void TearDown() override {
    InstallBinaryReadoutNeighbours(nullptr);
    cMeasRecordTest::TearDown();
  }
  struct sRun {
    int32_t status = -99;
    double value = 0.0;
  };
  sRun Run(int32_t type) {
    sMeasInstance in;
    in.type = type;
    in.source = kDigitalMarkerSignal;
    sRun r;
    ComputeBinaryReadout(&in, &r.status, &r.value, 1);
    return r;
  }
  cScriptedReadout* n_ = nullptr;
};

TEST_F(BinaryReadout, WithoutDigitalDataStatus1AndTheMarkerTime) {
  const sRun x1 = Run(164);
  EXPECT_EQ(x1.status, 1);
  EXPECT_DOUBLE_EQ(x1.value, 3e-6);
  EXPECT_DOUBLE_EQ(Run(165).value, 5e-6);
  EXPECT_EQ(n_->posted, 0);
}

TEST_F(BinaryReadout, RowsAtTheMarker) {
  // The digital word at 3 us: bits 2 and 4 set.
  ASSERT_NE(Record(kDigitalMarkerSignal, {0, 0, 0, 0x14, 0x14, 0}), nullptr);
  // Channel 0 above its 0.5 V threshold, channel 1 below.
  Record(0, {0, 0, 0, 600, 0, 0});
  Record(1, {900, 900, 900, 400, 900, 900});
  sReadoutSources& s = n_->sources;
  for (int32_t ch = 0; ch < 4; ++ch) s.installed.Add(ch);
  for (int32_t d = 0; d < 16; ++d) {
    s.installed.Add(kFirstDigitalChannel + d);
    s.digital.Add(kFirstDigitalChannel + d);
  }
  s.measureWord[0] = s.measureWord[1] = 1;
  s.measureWord[kFirstDigitalChannel + 2] = 1;
  s.measureWord[kFirstDigitalChannel + 3] = 1;
  s.measureWord[kFirstBus] = 1;
  s.busChannelMask[0] = 0b101;  // word bits 2 and 0: a two-bit value
  const sRun r = Run(164);
  EXPECT_EQ(r.status, 0);
  EXPECT_DOUBLE_EQ(r.value, 3e-6);
  // Row 0: channel 0 is the top bit, channels 2 and 3 are not members.
  EXPECT_STREQ(BinaryReadoutLine(1), "(10XX b)");
  EXPECT_STREQ(BinaryReadoutLine(0), "0x$");
  // Row 1: digital channels 2 and 3 of the word 0x14.
  EXPECT_STREQ(BinaryReadoutLine(3), "(XXXX XXXX XXXX 01XX b)");
  // Row 2: bus 1 of word bits 2 and 0.
  EXPECT_STREQ(BinaryReadoutLine(4), "0x2");
  EXPECT_STREQ(BinaryReadoutLine(5), "(10 b)");
  // Row 3: no bus 2.
  EXPECT_STREQ(BinaryReadoutLine(6), "------");
  EXPECT_STREQ(BinaryReadoutLine(7), "(---------------------)");
  ASSERT_EQ(n_->posted, 1);
  for (int32_t l = 0; l < kReadoutLines; ++l) EXPECT_EQ(n_->lines[l], BinaryReadoutLine(l)) << l;
  EXPECT_STREQ(BinaryReadoutLine(8), "");
  EXPECT_STREQ(BinaryReadoutLine(-1), "");
}

TEST_F(BinaryReadout, NoMembersGiveStatus1) {
  Record(kDigitalMarkerSignal, {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(Run(165).status, 1);
  EXPECT_STREQ(BinaryReadoutLine(0), "------");
}

TEST_F(BinaryReadout, BusBits) {
  EXPECT_EQ(BusBitsOfWord(0b100, 0b101), 0b10u);
  EXPECT_EQ(BusBitsOfWord(0b001, 0b101), 0b01u);
  EXPECT_EQ(BusBitsOfWord(0x1FFFF, 0x10001), 0b11u);
  EXPECT_EQ(BusBitsOfWord(0xFFFFFFFF, 0xFFFE0000), 0u);  // above bit 16: not a bus bit
}

TEST_F(BinaryReadout, TextTableEntries) {
  StoreBinaryReadoutTexts(0xFFFFFFF, 2, 28, 0xA5A5A5A, 0);
  EXPECT_EQ(std::strlen(BinaryReadoutLine(5)), 38u);
  EXPECT_STREQ(BinaryReadoutLine(4), "0xA5A5A5A");
  // A 32-bit text does not fit its half-entry: cut to 39 characters.
  StoreBinaryReadoutTexts(0xFFFFFFFF, 3, 32, 0, 0);
  EXPECT_EQ(std::strlen(BinaryReadoutLine(7)), 39u);
  EXPECT_EQ(g_BinaryReadoutTexts[3][kReadoutTextEntrySize - 1], '\0');
  EXPECT_STREQ(BinaryReadoutLine(6), "0x00000000");
  // Groups outside 0-3 write nothing; bit counts outside 0-32 give the empty texts.
  char before[sizeof g_BinaryReadoutTexts];
  std::memcpy(before, g_BinaryReadoutTexts, sizeof before);
  StoreBinaryReadoutTexts(1, 4, 1, 1, 0);
  StoreBinaryReadoutTexts(1, -1, 1, 1, 0);
  EXPECT_EQ(std::memcmp(before, g_BinaryReadoutTexts, sizeof before), 0);
  StoreBinaryReadoutTexts(1, 0, 40, 1, 0);
  EXPECT_STREQ(BinaryReadoutLine(0), "------");
  EXPECT_STREQ(BinaryReadoutLine(1), "(---------------------)");
}

}  // namespace
