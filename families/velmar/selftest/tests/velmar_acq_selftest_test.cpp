// The acquisition-memory self tests on a board of the test's own: a memory that returns the test
// data with planted faults (stuck data bits, bits lost after a wait, address lines that alias).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "calibration/selftest/selftest_tree.h"
#include "core/instrument_info.h"
#include "families/velmar/selftest/velmar_acq_selftest.h"
#include "families/velmar/selftest/velmar_selftest_tree.h"
#include "testing/temp_root.h"

namespace velmar_acq_selftest_test {

using namespace Velmar;
using Utils = cVelmarAcqSelfTestUtils;

// Collects the lines the self tests send to the log window into a vector owned by the fixture. The
// window number is ignored, and the vector must outlive this object because only its pointer is
// kept.
class cLineNeighbours : public cSelfTestNeighbours {
 public:
  explicit cLineNeighbours(std::vector<std::string>* lines) : lines_(lines) {}
  void AppendToWindow(int32_t, const std::string& line) override { lines_->push_back(line); }

 private:
  std::vector<std::string>* lines_;
};

// Four analog chips whose memory holds what the last test acquisition wrote, except for the
// planted faults.
class cFakeAcqBoard : public cVelmarAcqSelfTestBoard {
 public:
  std::vector<int32_t> Chips() override { return {0, 1, 2, 3}; }
  // When paired, clearing the lowest bit finds the pair's first chip, so chips 2 and 3 both give
  // {2, 3}. Otherwise a chip stands alone and only out[0] is written.
  int32_t ChipsForSource(int32_t chip, int32_t out[2]) override {
    if (paired && chip < 4) {
      out[0] = chip & ~1;
      out[1] = out[0] + 1;
      return 2;
    }
    out[0] = chip;
    return 1;
  }
  int32_t Banks() override { return banks; }
  uint32_t MemoryWords() override { return words; }
  bool KeepsOrder(int32_t) override { return true; }
  // Saving and restoring only count calls, which lets the tests check that the two stay balanced
  // on every way out.
  void SaveChipStates() override { ++saved; }
  void RestoreChipStates() override { ++restored; }
  bool TestRegisters(int32_t chip) override { return chip != badRegisterChip; }
  // Nothing is stored in a memory here: the two bytes are kept and the faults are applied when
  // they are read back. Zeroing the wait makes each acquisition's data age from its own start.
  void PrepareTestAcq(uint32_t, uint8_t x, uint8_t y) override {
    a = x;
    b = y;
    waited = 0;
  }
  // Counts the attempt even when it is set to fail.
  bool RunAcquisition() override {
    ++acquisitions;
    return acquisitionWorks;
  }
  // The stuck bits are set first and the lost bits cleared after them, so a bit in both masks
  // reads 0 once the wait reaches lossAfter. With stuck 0x08, 0x55 reads back as 0x5D.
  uint8_t Stored(int32_t chip, uint8_t v) const {
    v = static_cast<uint8_t>(v | stuck[chip]);
    if (waited >= lossAfter) v = static_cast<uint8_t>(v & ~lost[chip]);
    return v;
  }
  // Gives the smaller byte first and the larger second, each in the high half of its sample: 0x55
  // and 0xAA become 0x5500 and 0xAA00, the latter negative as an int16_t. Samples past the second
  // are left untouched.
  bool Readout(int32_t chip, uint32_t, uint32_t count, int16_t* out) override {
    const uint8_t x = Stored(chip, a), y = Stored(chip, b);
    out[0] = static_cast<int16_t>(std::min(x, y) << 8);
    if (count > 1) out[1] = static_cast<int16_t>(std::max(x, y) << 8);
    return true;
  }
  void SetSixteenthReadout(int32_t) override {}
  // Repeats the first test byte in bits 24-31 and 8-15 with zeros between, so a stored 0x5D reads
  // as 0x5D005D00.
  uint32_t ReadDataCapture(int32_t chip) override {
    const uint32_t v = Stored(chip, a);
    return v << 24 | v << 8;
  }
  void RunMemCtlTestAcq() override { ++testAcquisitions; }
  // The data depends on the address alone, so an alias shows on every chip alike. Only the start
  // address is looked up in the alias map; the expected bytes are then packed four to a word,
  // lowest byte first.
  bool ReadRam(int32_t, uint32_t address, uint32_t count, uint32_t* out) override {
    ++ramReads;
    auto it = alias.find(address);
    const auto bytes = Utils::ExpectedAddressData(it == alias.end() ? address : it->second);
    for (uint32_t w = 0; w < count; ++w) {
      out[w] = 0;
      for (uint32_t k = 0; k < 4; ++k) out[w] |= uint32_t{bytes[4 * w + k]} << (8 * k);
    }
    if (address == brokenAddress) out[0] ^= 0x0101;
    return true;
  }
  void Wait(double seconds) override { waited += seconds; }
  // A negative limit never stops; 0 stops at the first question, before any progress step.
  bool Stopped() override { return stopAfterSteps >= 0 && steps >= stopAfterSteps; }
  void StepProgress() override { ++steps; }

  int32_t banks = 4;
  uint32_t words = 1u << 22;
  bool paired = false;
  int32_t badRegisterChip = -1;
  bool acquisitionWorks = true;
  // Bit masks by chip index: stuck bits read 1 at once, lost bits read 0 only after the wait.
  uint8_t stuck[4] = {}, lost[4] = {};
  double lossAfter = 1e9;
  std::map<uint32_t, uint32_t> alias;  // an address that reads another's data
  uint32_t brokenAddress = ~0u;
  int32_t stopAfterSteps = -1;
  uint8_t a = 0, b = 0;
  // Seconds waited since the last PrepareTestAcq, not since the board was made.
  double waited = 0;
  int32_t saved = 0, restored = 0, acquisitions = 0, testAcquisitions = 0, ramReads = 0,
          steps = 0;
};

class AcqMemorySelfTest : public vantor::testing::TempRootTest {
 protected:
  // The log sink and the board are in place before the self-test objects are created, and the ids
  // are reset first so that each test starts from the same numbering.
  AcqMemorySelfTest() {
    InstallSelfTestNeighbours(std::make_unique<cLineNeighbours>(&lines));
    SetVelmarAcqSelfTestBoard(&board);
    ResetSelfTestIds();
    CreateVelmarSelfTestObjects();
    CurrentSelfTestMgr()->SetOwnerMode(kOwnerServicePage);
  }
  // The objects go first, while the board they were given still exists; then the pointers to this
  // fixture's members are withdrawn before those members die.
  ~AcqMemorySelfTest() override {
    DeleteVelmarSelfTestObjects();
    SetVelmarAcqSelfTestBoard(nullptr);
    InstallSelfTestNeighbours(nullptr);
  }
  Utils& utils() { return *VelmarAcqSelfTest(); }
  // The lines written since the last call, without the log's indent.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    for (std::string& l : out) l.erase(0, std::min(l.size(), kIndent));
    return out;
  }
  // Characters cut from the front of each captured line, whatever they are.
  static constexpr size_t kIndent = 3;
  std::vector<std::string> lines;
  cFakeAcqBoard board;
};

TEST_F(AcqMemorySelfTest, AHealthyMemoryPassesEveryTestAndTheChipsComeBack) {
  struct Case {
    const char* name;
    int32_t (Utils::*run)();
  };
  const Case cases[] = {{"register", &Utils::RunRegisterTest}, {"data", &Utils::RunDataTest},
                        {"min/max", &Utils::RunMinMaxTest},
                        {"persistence", &Utils::RunPersistenceTest},
                        {"address", &Utils::RunAddressTest}};
  for (const Case& c : cases) {
    // Cleared for each case so that exactly one save and one restore can be expected of each test.
    board.saved = board.restored = 0;
    EXPECT_EQ((utils().*c.run)(), kSelfTestPassed) << c.name;
    EXPECT_EQ(board.saved, 1) << c.name;
    EXPECT_EQ(board.restored, 1) << c.name;
    EXPECT_TRUE(Take().empty()) << c.name;
  }
  // The tally restarts with each prepared acquisition, so 100 is the last pass alone and not a sum
  // with the shorter waits. The address test that runs afterwards must leave it unchanged.
  EXPECT_EQ(board.waited, 100.0) << "the persistence test's last pass waits 100 s";
}

TEST_F(AcqMemorySelfTest, ACancelledOrFailedAcquisitionStillPutsTheChipsBack) {
  board.stopAfterSteps = 0;
  EXPECT_EQ(utils().RunDataTest(), 3);
  EXPECT_EQ(utils().RunAddressTest(), 3);
  // The cancelled address test has to stop before it starts its memory-controller acquisition.
  EXPECT_EQ(board.testAcquisitions, 0);
  EXPECT_EQ(board.restored, board.saved);
  board.stopAfterSteps = -1;
  board.acquisitionWorks = false;
  // Drops whatever the cancelled runs logged, so that the comparison below sees the failed
  // acquisition's lines only.
  Take();
  EXPECT_EQ(utils().RunDataTest(), kSelfTestFailed);
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        "Acquisition Error:",
                        "Requested acquisition did not occur in alloted time period."}));
  EXPECT_EQ(board.restored, board.saved);
}

TEST_F(AcqMemorySelfTest, AStuckDataBitWritesItsBitTableOnlyWithFourBanks) {
  board.stuck[1] = 0x08;
  EXPECT_EQ(utils().RunDataTest(), kSelfTestFailed);
  // 0x55 fails on bit 3 (read 1 where 0 was expected) in every sixteenth; 0xAA has bit 3 set.
  std::vector<std::string> got = Take();
  // Asserted because the lines below index into the list.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0], "Byte,   Bits in error low,  in error high, Single valued(Y/N)");
  EXPECT_EQ(got[1], "00         none           00001000             Y    ");
  EXPECT_EQ(got.back(), "Acq Memory data test failed on Chan 2 ");
  // Several mismatches on one chip still end in a single failure line, and chip index 1 is named
  // Chan 2.
  EXPECT_EQ(std::count(got.begin(), got.end(), got.back()), 1);
  board.banks = 1;
  EXPECT_EQ(utils().RunDataTest(), kSelfTestFailed);
  EXPECT_EQ(Take(), std::vector<std::string>{"Acq Memory data test failed on Chan 2 "});
}

TEST_F(AcqMemorySelfTest, TheMinMaxTestReportsEachChipOnceAfterAllPairs) {
  board.banks = 1;
  board.stuck[3] = 0x80;
  EXPECT_EQ(utils().RunMinMaxTest(), kSelfTestFailed);
  // Chip index 3 misreads bit 7 for many byte pairs, yet they are gathered into one line.
  EXPECT_EQ(Take(), std::vector<std::string>{"Acq Memory data test failed on Chan 4 "});
  EXPECT_EQ(board.acquisitions, 512);
}

TEST_F(AcqMemorySelfTest, AMemoryThatLosesABitByTheLastWaitNamesTheWaitsItPassed) {
  board.lost[0] = 0x04;  // 0x55 loses bit 2 once 100 s have passed
  // The limit is inclusive: the waits of 0 and 10 s stay below it and pass, while the 100 s wait
  // reaches it and 0x55 reads as 0x51.
  board.lossAfter = 100;
  EXPECT_EQ(utils().RunPersistenceTest(), kSelfTestFailed);
  EXPECT_EQ(Take(), (std::vector<std::string>{
                        "Acq Memory min/max test failed on Chan 1 ",
                        " -- PASSED min/max data compare after a wait time of 0 secs",
                        " -- PASSED min/max data compare after a wait time of 10 secs",
                        "Data bit D2, in error",
                        "Ram data error, look at ram enable lines and ram refresh lines",
                        "Data is becoming corrupted over time"}));
}

TEST_F(AcqMemorySelfTest, AddressListsFollowTheBankBasesAndStopAtTheTables) {
  // After 0, one bank gives the powers of two from 4 up. With four banks each step is repeated at
  // the bank offsets 0, 4, 8 and 12, so 16 is followed by 20, 24 and 28.
  EXPECT_EQ(Utils::AddressList(1, 5), (std::vector<uint32_t>{0, 4, 8, 16, 32}));
  EXPECT_EQ(Utils::AddressList(4, 9), (std::vector<uint32_t>{0, 4, 8, 12, 16, 20, 24, 28, 32}));
  EXPECT_EQ(Utils::AddressList(2, 0), std::vector<uint32_t>{});
  EXPECT_EQ(Utils::AddressList(1, 40).size(), static_cast<size_t>(Utils::kMaxAddresses));
  // These sizes fit log2(words) less 2, less log2(banks): 22 - 2 - 2 = 18, and 2 - 2 - 0 = 0.
  EXPECT_EQ(Utils::AddressBits(1u << 22, 4), 18);
  EXPECT_EQ(Utils::AddressBits(4, 1), 0);
  // A memory with no address bits passes without a read.
  board.words = 4;
  board.banks = 1;
  EXPECT_EQ(utils().RunAddressTest(), kSelfTestPassed);
  EXPECT_EQ(board.ramReads, 0);
}

TEST_F(AcqMemorySelfTest, AliasedAddressesFailOnceEachAndTheSoundOneListsThemAsShorts) {
  board.banks = 1;
  board.words = 1u << 10;  // 8 address bits: 0, 4, 8, 16, ...
  // The keys are memory addresses, while the log names positions in the address list: 8 and 16
  // stand at positions 2 and 3, hence A2 and A3.
  board.alias = {{8, 0}, {16, 0}};  // addresses 2 and 3 read address 0's data
  EXPECT_EQ(utils().RunAddressTest(), kSelfTestFailed);
  std::vector<std::string> got = Take();
  // Keeps chip 1's failures and the two heading lines, which name no chip. The other chips share
  // the alias, so their headings can follow, and only the first six lines are compared.
  got.erase(std::remove_if(got.begin(), got.end(),
                           [](const std::string& l) { return l.find("Chan 1 ") == std::string::npos &&
                                                             l.find("Address lines") == std::string::npos &&
                                                             l.find("possible") == std::string::npos; }),
            got.end());
  const std::vector<std::string> chip1(got.begin(), got.begin() + 6);
  EXPECT_EQ(chip1, (std::vector<std::string>{
                       "Acq Memory address test failed on Chan 1 addr line A2",
                       "Acq Memory address test failed on Chan 1 addr line A3",
                       "Acq Memory address test failed on Chan 1 addr line A0",
                       "Address lines with unexpected matching data strings indicating ",
                       "possible shorted connections:",
                       "Acq Memory address test failed on Chan 1 addr line A0A2,A3,"}));
}

TEST_F(AcqMemorySelfTest, PairedChipsAreNamedTogether) {
  board.paired = true;
  // The state is reset after each change of pairing, before the names are asked for again.
  utils().ResetState();
  EXPECT_EQ(utils().ChipName(0), "Chan 1 and 2 ");
  EXPECT_EQ(utils().ChipName(2), "Chan 3 and 4 ");
  board.paired = false;
  utils().ResetState();
  EXPECT_EQ(utils().ChipName(2), "Chan 3 ");
}

}  // namespace velmar_acq_selftest_test
