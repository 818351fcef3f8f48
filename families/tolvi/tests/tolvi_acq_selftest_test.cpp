/*
 * Runs the acquisition memory self-test routines on a bench that answers every hardware call from
 * plain fields. A test installs chips, plants errors in the bench or in the routines' result
 * arrays, calls one routine and compares its answer and the complete list of logged lines.
 * Installing resets the state, so errors have to be planted after it. Lines and calls pile up over
 * the life of a bench, so a list covers all the routines called on it.
 */
#include "families/tolvi/tolvi_acq_selftest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tolvi_acq_selftest_test {

using Tolvi::cTolviAcqSelfTestUtils;

// The routines over a bench of chips the test describes: slots, kinds, channel pairs, the
// read-out minimum and maximum of each block, and what failed; the log lines are kept.
class cBench : public cTolviAcqSelfTestUtils {
 public:
  struct sChip {
    int32_t kind;
    int32_t channels[2];
    int32_t count;
  };
  std::map<int32_t, sChip> chips;
  std::vector<int32_t> failingRegisters;
  bool acquisitionOk = true;
  int32_t portSelect = 1;
  int32_t failingBlock = -1;
  uint8_t blockMin[kBlocks] = {}, blockMax[kBlocks] = {};
  std::vector<std::string> lines;
  std::vector<std::string> calls;  // saves, restores and register tests, in order

  void Install(std::map<int32_t, sChip> c) {
    // The chips are stored first, because the overrides below answer from this map while the names
    // are made and the state is reset.
    chips = std::move(c);
    SetChipNames();
    ResetState();
  }

 protected:
  std::vector<int32_t> InstalledSlots() override {
    std::vector<int32_t> s;
    // The map iterates by rising slot number, which fixes the order in which chips are tested and
    // reported.
    for (const auto& [slot, chip] : chips) s.push_back(slot);
    return s;
  }
  // A slot that is not on the bench makes at() throw, so a routine that strays to one fails the
  // test instead of reading a made-up chip.
  int32_t ChipKind(int32_t slot) override { return chips.at(slot).kind; }
  int32_t ChipChannels(int32_t slot, int32_t pair[2]) override {
    pair[0] = chips.at(slot).channels[0];
    pair[1] = chips.at(slot).channels[1];
    return chips.at(slot).count;
  }
  bool TestRegisters(int32_t slot) override {
    // Recorded before the outcome is decided, so failing chips appear in the call order too.
    calls.push_back("test " + std::to_string(slot));
    for (const int32_t s : failingRegisters)
      if (s == slot) return false;
    return true;
  }
  void SaveChipStates() override { calls.push_back("save"); }
  void RestoreChipStates() override { calls.push_back("restore"); }
  bool RunAcquisition() override { return acquisitionOk; }
  bool ReadoutBlock(int32_t, uint32_t start, uint32_t) override {
    // The bench takes the start argument as the block number and begins a new pair of reads for
    // it. The two reads that follow depend on this call.
    block_ = static_cast<int32_t>(start);
    reads_ = 0;
    return block_ != failingBlock;
  }
  // First read: the maximum in bits 24-31; second read: the minimum in bits 8-15.
  uint32_t ReadActivityReadout(int32_t) override {
    return reads_++ == 0 ? uint32_t{blockMax[block_]} << 24 : uint32_t{blockMin[block_]} << 8;
  }
  int32_t PortSelect(int32_t) override { return portSelect; }
  void StepProgress() override {}
  void WriteLine(const std::string& line) override { lines.push_back(line); }

 private:
  int32_t block_ = 0, reads_ = 0;
};

// Two analog chips (channels 1 and 2, and 3 and 4) and a digital one.
void InstallThree(cBench& b) {
  // Each entry is a slot, then the chip's kind, its zero-based channel pair and the channel count.
  // Slots 1 and 3 stay empty, so slot numbers and chip positions differ.
  b.Install({{0, {1, {0, 1}, 2}}, {2, {1, {2, 3}, 2}}, {4, {3, {4, 4}, 1}}});
}

TEST(TolviAcqSelfTest, AddressLinesAreNamedInGroupsOfNine) {
  struct Case {
    uint32_t word;
    const char* text;
    bool any;
  };
  // A name is the bit number plus one for each full group of nine: bit 8 is A8, bit 9 is A10, bit
  // 18 is A20 and bit 26 is A28. A9 and A19 therefore do not occur.
  const Case cases[] = {
      {1u << 9, "A10,", true},  {1u << 0, "A0,", true},         {1u << 8, "A8,", true},
      {1u << 18, "A20,", true}, {1u << 26, "A28,", true},       {0, "", false},
      {0xF8000000u, "", false},  // bits 27-31 are not looked at
      {1u | 1u << 9 | 1u << 17, "A0,A10,A18,", true},
  };
  for (const Case& c : cases) {
    // Old text in the string shows that the list replaces it, even when no line is named.
    std::string text = "stale";
    EXPECT_EQ(cTolviAcqSelfTestUtils::ListAddressLines(&text, c.word), c.any) << c.word;
    EXPECT_EQ(text, c.text) << c.word;
  }
}

TEST(TolviAcqSelfTest, ReadoutBlocksGiveTheBitsInError) {
  struct Case {
    const char* name;
    int32_t portSelect;
    uint8_t min, max;        // of every block
    uint32_t even, odd;      // the block words expected
  };
  // Expected bytes: 0x55 first, 0xAA second.
  const Case cases[] = {
      {"right", 1, 0, 0, 0, 0},
      {"min one bit low", 1, 0x54, 0x55, 0x10001, 0},
      {"both one bit high", 1, 0x57, 0x57, 0x200, 0},
      {"port select 0 swaps", 0, 0, 0, 0, 0},
      {"port select -1 swaps", -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cBench b;
    InstallThree(b);
    b.portSelect = c.portSelect;
    // A port select of 0 or less exchanges the two patterns, so even blocks then hold 0xAA and odd
    // ones 0x55. The caller still passes the patterns in the same order.
    const bool swapped = c.portSelect <= 0;
    for (int32_t i = 0; i < cTolviAcqSelfTestUtils::kBlocks; ++i) {
      const uint8_t expected = (i % 2 == 0) != swapped ? 0x55 : 0xAA;
      // A row with a nonzero minimum or maximum spoils the even blocks only; the odd ones stay
      // right and must report 0.
      const bool bent = i % 2 == 0 && (c.min || c.max);
      b.blockMin[i] = bent ? c.min : expected;
      b.blockMax[i] = bent ? c.max : expected;
    }
    ASSERT_TRUE(b.CheckReadoutBlocks(0, 1024, 0x55, 0xAA));
    for (int32_t i = 0; i < cTolviAcqSelfTestUtils::kBlocks; ++i)
      EXPECT_EQ(b.blockError[i], i % 2 == 0 ? c.even : c.odd) << i;
  }
  // A failed read-out ends the check; the words after it keep their values.
  cBench b;
  InstallThree(b);
  b.blockError[5] = 0x1234;
  b.failingBlock = 3;
  EXPECT_FALSE(b.CheckReadoutBlocks(0, 1024, 0, 0));
  EXPECT_EQ(b.blockError[5], 0x1234u);
}

TEST(TolviAcqSelfTest, SameDataAtTwoAddressesIsAShortBetweenTheirLines) {
  cBench b;
  InstallThree(b);
  auto& r = b.addresses[2];
  r.count = 3;
  for (int32_t i = 0; i < 3; ++i) {
    // The fills 0x10, 0x11 and 0x12 differ, and each is copied to the read side, so the first
    // comparison finds neither a mismatch nor a match between addresses.
    std::memset(r.written[i], 0x10 + i, cTolviAcqSelfTestUtils::kAddressBytes);
    std::memcpy(r.read[i], r.written[i], cTolviAcqSelfTestUtils::kAddressBytes);
  }
  EXPECT_TRUE(b.CompareAddressData(2));
  EXPECT_TRUE(b.lines.empty());
  // Addresses 0 and 2 read back the same bytes.
  std::memcpy(r.written[2], r.written[0], cTolviAcqSelfTestUtils::kAddressBytes);
  // Written and read bytes are changed together, so address 2 still matches its own data. The
  // failure comes only from two addresses holding the same bytes.
  std::memcpy(r.read[2], r.read[0], cTolviAcqSelfTestUtils::kAddressBytes);
  EXPECT_FALSE(b.CompareAddressData(2));
  // The alias word of the lower address has one bit for each address that matched it. Bit 2 is
  // what the report prints as A2.
  EXPECT_EQ(r.alias[0], 1u << 2);
  const std::vector<std::string> expected = {
      "Acq Memory address test failed on Chan 3 and 4 addr line A0",
      "Address lines with unexpected matching data strings indicating ",
      "possible shorted connections:",
      "A2,",
  };
  EXPECT_EQ(b.lines, expected);
}

TEST(TolviAcqSelfTest, AMismatchReportShowsNoAliasOfAnEarlierRun) {
  cBench b;
  InstallThree(b);
  auto& r = b.addresses[0];
  r.count = 2;
  // The two fills differ, so no new alias can arise and the only fault is the byte changed below.
  // The old alias bit must not bring the lines about shorted connections into the report.
  std::memset(r.written[0], 1, cTolviAcqSelfTestUtils::kAddressBytes);
  std::memset(r.written[1], 2, cTolviAcqSelfTestUtils::kAddressBytes);
  std::memcpy(r.read[1], r.written[1], cTolviAcqSelfTestUtils::kAddressBytes);
  std::memcpy(r.read[0], r.written[0], cTolviAcqSelfTestUtils::kAddressBytes);
  r.read[0][7] = 9;      // one byte wrong at address 0
  r.alias[0] = 1u << 1;  // left from an earlier run
  EXPECT_FALSE(b.CompareAddressData(0));
  const std::vector<std::string> expected = {
      "Acq Memory address test failed on Chan 1 and 2 addr line A0"};
  EXPECT_EQ(b.lines, expected);
}

TEST(TolviAcqSelfTest, PersistenceReportsTheWaitsThatPassedBeforeTheFailure) {
  cBench b;
  InstallThree(b);
  // The two checks that pass log nothing themselves. Their waits of 0 and 10 seconds appear only
  // when the third check fails and lists what passed before it.
  EXPECT_TRUE(b.CheckMinMaxResults(0));
  EXPECT_TRUE(b.CheckMinMaxResults(1));
  // 0x09 has bits 0 and 3 set, reported as D0 and D3.
  b.minMaxMask[0][2] = 0x09;
  EXPECT_FALSE(b.CheckMinMaxResults(2));
  // Reporting clears the mask, so the same error is not carried into a later run.
  EXPECT_EQ(b.minMaxMask[0][2], 0);
  const std::vector<std::string> expected = {
      "Acq Memory min/max test failed on Chan 1 and 2 ",
      " -- PASSED min/max data compare after a wait time of 0 secs",
      " -- PASSED min/max data compare after a wait time of 10 secs",
      "Data bit D0,D3, in error",
      "Ram data error, look at ram enable lines and ram refresh lines",
      "Data is becoming corrupted over time",
  };
  EXPECT_EQ(b.lines, expected);
}

TEST(TolviAcqSelfTest, RegisterTestWalksEveryChipInsideTheStateBracket) {
  cBench b;
  InstallThree(b);
  // Two failing chips show that the walk goes on after the first failure, and that the saved
  // states are restored even when the result is false.
  b.failingRegisters = {2, 4};
  EXPECT_FALSE(b.RunQuillonRegisterTest());
  const std::vector<std::string> calls = {"save", "test 0", "test 2", "test 4", "restore"};
  EXPECT_EQ(b.calls, calls);
  // The digital chip has no name in the channel table: it goes by its chip name.
  const std::vector<std::string> lines = {
      "Acq Memory register test failed on Chan 3 and 4 ",
      "Acq Memory register test failed on QUILLON_D1 ",
  };
  EXPECT_EQ(b.lines, lines);
}

TEST(TolviAcqSelfTest, ReportsOfAcquisitionAndDataFailures) {
  cBench b;
  InstallThree(b);
  b.acquisitionOk = false;
  EXPECT_FALSE(b.RunTestAcquisition());
  // Block 1 with 0x02 in the low byte, 0x01 in the next and bit 16 set. The report prints the two
  // bytes in binary as the bits in error low and high, and N because the block was not single
  // valued.
  b.accumulatedError[0][1] = 0x10102;
  b.ReportDataTestFailure(0);
  b.ReportDataTestFailure(2);  // no block in error: the failure line alone
  const std::vector<std::string> expected = {
      "Acquisition Error:",
      "Requested acquisition did not occur in alloted time period.",
      "Byte,   Bits in error low,  in error high, Single valued(Y/N)",
      "01       00000010         00000001             N    ",
      "Acq Memory data test failed on Chan 1 and 2 ",
      "Acq Memory data test failed on Chan 3 and 4 ",
  };
  EXPECT_EQ(b.lines, expected);
}

}  // namespace tolvi_acq_selftest_test
