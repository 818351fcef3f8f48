/*
 * Checks how samples held by two memory chips become one record. The first tests call the rules
 * for table entry, category, record class and merge directly. The HwPaired tests run whole fetches
 * through cHwDataStrategy against Chip and Board, doubles whose samples are computed from the
 * address, so a value also tells where it was read. A test sets the record words, fetches, then
 * compares the descriptor with what the chips logged. The record words and the installed board are
 * shared by the tests, so the fixture resets them before each one.
 */
#include "signals/hw_pairing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "signals/acq_record_words.h"
#include "signals/hw_data_chips.h"
#include "signals/hw_data_strategy.h"
#include "signals/tests/data_strategy_test_util.h"

namespace hw_pairing_test {

TEST(HwPairingRules, UnpairedSignalsAndHardwareReconstructionTakeTheNeutralEntry) {
  const sHwPairing p = HwPairingEntry(0, 3, true, false);
  EXPECT_EQ(p.chips, 2);
  EXPECT_EQ(p.unitsPerPoint, 2);
  EXPECT_EQ(p.mergeFactor, 2);
  const sHwPairing u = HwPairingEntry(0, 3, false, false);
  EXPECT_EQ(u.chips, 1);
  EXPECT_EQ(u.mergeFactor, 1);
  // With the fourth argument set, a paired signal still gets factor 1. This fits the reconstructed
  // merge below, which adds two rows into one of the same length, while an interleave doubles the
  // length.
  EXPECT_EQ(HwPairingEntry(0, 3, true, true).mergeFactor, 1);
  EXPECT_EQ(HwPairingEntry(2, 3, true, false).partnerOffset, 1);
  EXPECT_EQ(HwPairingEntry(9, 0, true, false).chips, 1) << "outside the table";
}

TEST(HwPairingRules, CategoryAndRecordClass) {
  // For mode 1 the category depends on d, and type 6 moves d = 1 from category 0 to 2. Mode 9
  // stands for a mode without a rule and falls back to category 0.
  const struct {
    int32_t mode, d, type, category;
  } cases[] = {{1, 1, 0, 0}, {1, 1, 6, 2}, {1, 4, 0, 1}, {1, 3, 0, 2}, {2, 8, 0, 3},
               {3, 8, 0, 4}, {4, 8, 0, 4}, {5, 8, 0, 5}, {9, 8, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(HwPairingCategory(c.mode, c.d, c.type), c.category) << c.mode << " " << c.d;
  EXPECT_EQ(HwRecordClass(1, 0), 3);
  EXPECT_EQ(HwRecordClass(0, 4), 1);
  EXPECT_EQ(HwRecordClass(0, 5), 2);
  EXPECT_EQ(HwRecordClass(0, 8), 0);
}

TEST(HwPairingRules, MergesByEffectiveMode) {
  // x is the main chip's row and y the partner's. The merge writes into x, so the interleave cases
  // pad x with zeros up to the merged length of 4. An empty bits vector is passed as a null
  // pointer.
  struct Case {
    const char* what;
    sHwMerge m;
    std::vector<int16_t> x, y;
    std::vector<uint8_t> bits;
    std::vector<int16_t> want;
  };
  auto merge = [](int32_t mode, bool recon, bool odd, bool scaled, int32_t factor) {
    sHwMerge m;
    m.effectiveMode = mode;
    m.hwRecon = recon;
    m.oddChip = odd;
    m.hwScaled = scaled;
    m.mergeFactor = factor;
    return m;
  };
  // In the quadruple case one bit serves four words. The first group merges 5, 9 with 3, 12 to min
  // 3 and max 12, keeps 100 from x, and bit 1 takes the partner's 2. In the second, 5, 9 against
  // 7, 8 gives 5, 9, and bit 0 keeps the main chip's 1.
  const Case cases[] = {
      {"mode 1 reconstructed adds",
       merge(1, true, false, false, 1),
       {1, 2},
       {10, 20},
       {},
       {11, 22}},
      {"mode 1 interleaves, main chip odd",
       merge(1, false, true, false, 2),
       {1, 3, 0, 0},
       {0, 2},
       {},
       {0, 1, 2, 3}},
      {"mode 1 interleaves, main chip even",
       merge(1, false, false, false, 2),
       {0, 2, 0, 0},
       {1, 3},
       {},
       {0, 1, 2, 3}},
      {"mode 2 takes the partner where the bit is 1",
       merge(2, false, false, false, 1),
       {1, 2, 3},
       {7, 8, 9},
       {0, 1, 0},
       {1, 8, 3}},
      {"mode 2 odd chip takes the partner where the bit is 0",
       merge(2, false, true, false, 1),
       {1, 2, 3},
       {7, 8, 9},
       {0, 1, 0},
       {7, 2, 9}},
      {"raw peaks keep min then max",
       merge(4, false, false, false, 1),
       {5, 9, 2, 4},
       {3, 12, 1, 8},
       {},
       {3, 12, 1, 8}},
      {"scaled peaks keep the larger row first",
       merge(3, false, false, true, 1),
       {5, 9},
       {7, 2},
       {},
       {7, 2}},
      {"HiRes averages", merge(5, false, false, false, 1), {10, -3}, {20, -5}, {}, {15, -4}},
      {"HiRes reconstructed adds", merge(5, true, false, false, 1), {10}, {20}, {}, {30}},
      {"quadruples: min, max, word 2 kept, word 3 by bit",
       merge(6, false, false, false, 1),
       {5, 9, 100, 1, 5, 9, 100, 1},
       {3, 12, 200, 2, 7, 8, 200, 2},
       {1, 0},
       {3, 12, 100, 2, 5, 9, 100, 1}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> x = c.x;
    const int32_t words = static_cast<int32_t>(c.y.size());
    // The word count passed is the length of one chip's row, and the last argument is the room in
    // x. For an interleave these are 2 and 4, and the return value counts merged words.
    const int32_t written =
        HwMergePaired(c.m, x.data(), c.y.data(), words, c.bits.empty() ? nullptr : c.bits.data(),
                      static_cast<int32_t>(x.size()));
    EXPECT_EQ(written, static_cast<int32_t>(c.want.size())) << c.what;
    x.resize(c.want.size());
    EXPECT_EQ(x, c.want) << c.what;
  }
}

TEST(HwPairingRules, AnInterleaveNeverWritesPastItsLimit) {
  sHwMerge m;
  m.mergeFactor = 2;
  std::vector<int16_t> x = {1, 3, -1, 99};
  const std::vector<int16_t> y = {0, 2};
  // Two rows of 2 words would interleave to 4. With a limit of 3 the last word is dropped, and the
  // 99 behind the limit shows that nothing was written there.
  EXPECT_EQ(HwMergePaired(m, x.data(), y.data(), 2, nullptr, 3), 3);
  EXPECT_EQ(x[3], 99);
}

// A memory-controller double that records how it is programmed; its record holds code
// `base + step * address` at each address. With a read segment it refuses, as the chips do, a
// read-out that starts outside the segment.
class Chip : public cHwDataChip {
 public:
  Chip(int32_t base, int32_t step) : base_(base), step_(step) {}
  int32_t Kind() const override { return kind; }
  bool IsReadable() const override { return true; }
  uint32_t PrbsPeriod() const override { return period; }
  int64_t ReadSegmentWords() const override { return segment; }
  void SetReadSegmentWords(int64_t words) override {
    segment = words;
    sizes.push_back(words);
  }
  void ProgramReadout(int32_t, int32_t, int32_t start, uint32_t s, int32_t a) override {
    recordStart = start;
    seed = s;
    advance = a;
  }
  void LoadSecondSeed(uint32_t s, uint32_t a) override {
    secondSeed = s;
    secondAdvance = a;
    ++secondLoads;
  }
  bool Readout(int32_t address, int32_t n, int16_t* dst) override {
    // Only the start address is checked, not the end of the read-out. A refused read returns
    // before logging, so an empty address list means that no read-out succeeded. Segment 0 turns
    // the check off.
    if (segment > 0 && (address < 0 || address >= segment)) return false;
    addresses.push_back(address);
    words += n;
    for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<int16_t>(base_ + step_ * (address + i));
    return true;
  }
  int32_t kind = 0;
  uint32_t period = 0;
  int64_t segment = 0;
  std::vector<int64_t> sizes;  // the read segment sizes set, in order
  std::vector<int32_t> addresses;
  // These start at values other than zero where zero is a legitimate setting, so a port that was
  // never programmed can be told from one programmed with zeros.
  int32_t recordStart = -1, advance = -1, words = 0, secondLoads = 0;
  uint32_t seed = 99, secondSeed = 0, secondAdvance = 0;

 private:
  int32_t base_, step_;
};

class Board : public cHwDataNeighbours {
 public:
  Board(Chip* a, Chip* b) : odd(a), a_(a), b_(b) {}
  cHwDataChip* ChipForSource(int32_t s) override { return s == 0 ? a_ : s == 1 ? b_ : nullptr; }
  bool IsRollMode() override { return roll; }
  bool IsOddChip(const cHwDataChip* c) override { return c == odd; }
  bool roll = false;
  // Oddness goes by identity, not by source number. It starts as the first chip, and a test may
  // point it at the other one.
  const cHwDataChip* odd;

 private:
  Chip *a_, *b_;
};

struct HwPaired : ::testing::Test {
  void SetUp() override {
    // The installed board keeps plain pointers to the fixture's chips, so TearDown uninstalls it
    // while they still exist.
    InstallHwDataNeighbours(std::make_unique<Board>(&odd, &even));
    signal.SetGeometry(1e-6, 0);
    signal.SetHorizontalSpan(1e-3, kContextCurrent);
    AcqRecordWords(0) = sAcqRecordWords{};
    AcqRecordWords(1) = sAcqRecordWords{};
    buffer.data = reinterpret_cast<uint8_t*>(storage.data());
    // The size is in bytes: 4096 words make 8192.
    buffer.size = static_cast<int32_t>(storage.size() * 2);
  }
  void TearDown() override { InstallHwDataNeighbours(nullptr); }
  // The cast holds only while the installed neighbours are a Board, which SetUp ensures.
  Board& board() { return static_cast<Board&>(HwDataNeighbours()); }

  // Sample i of the channel: the odd chip holds the odd samples at address i / 2, the even chip
  // the even ones.
  Chip odd{1, 2}, even{0, 2};
  datatest::Signal signal{0, 0, 999};
  std::vector<int16_t> storage = std::vector<int16_t>(4096, 0x7777);
  sBufferDesc buffer;
  sSignalDataDesc d;
  cHwDataStrategy st;
};

TEST_F(HwPaired, APairedRecordReadsBothChipsAndInterleavesThemFromTheMainChipsFirstSample) {
  AcqRecordWords(0).pairedFlag = 1;
  AcqRecordWords(0).pairingSubMode = 1;
  // Index 0 of the record is the main chip's sample at the record start; the other chip's sample
  // of a pair is the one before it (main chip odd) or after it (main chip even).
  const struct {
    // The skipped words explain the counts. With an odd main chip, address 50 holds points 99 and
    // 100: starting at 100 skips one word and reads 51, starting at 101 skips two and reads 52, so
    // 26 per chip both times. With an even one, address 50 holds 100 and 101, giving 50 words (25
    // each) or 51 (26 each).
    bool mainOdd;
    int32_t first;
    int32_t mainWords;  // each chip reads half of the merged words, skipped ones included
  } cases[] = {{true, 100, 26}, {true, 101, 26}, {false, 100, 25}, {false, 101, 26}};
  for (const auto& c : cases) {
    // The main chip returns 2 * address and the other one less or one more, so each sample's value
    // equals its index in the record.
    Chip main{0, 2}, other{c.mainOdd ? -1 : 1, 2};
    // This board points at chips local to the loop body, so a fetch after the loop would need
    // another board installed first.
    InstallHwDataNeighbours(std::make_unique<Board>(&main, &other));
    board().odd = c.mainOdd ? &main : &other;
    st.FetchSamples(&signal, c.first, c.first + 49, 50, 1, buffer, 1, d);
    ASSERT_EQ(d.count, 50) << c.mainOdd << " " << c.first;
    EXPECT_EQ(st.Choice().paired, 1);
    const auto* v = static_cast<const int16_t*>(d.data);
    for (int32_t i = 0; i < 50; ++i)
      ASSERT_EQ(v[i], c.first + i) << c.mainOdd << " " << c.first << " point " << i;
    EXPECT_EQ(main.words, c.mainWords) << c.mainOdd << " " << c.first;
    EXPECT_EQ(other.words, c.mainWords);
  }
}

TEST_F(HwPaired, ARecordStartOutsideTheReadSegmentIsReadWhereItWraps) {
  odd.segment = even.segment = 4096;
  // The address is record start plus first sample, taken into 0 to 4095: -10 becomes 4086, -10 +
  // 20 is 10, and 4100 + 8 = 4108 becomes 12. In the paired case both chips start at the same
  // address.
  const struct {
    int32_t recordStart, first, paired, address;
  } cases[] = {{-10, 0, 0, 4086}, {-10, 20, 0, 10}, {4100, 8, 0, 12}, {-3, 0, 1, 4093}};
  for (const auto& c : cases) {
    AcqRecordWords(0).startAddress = c.recordStart;
    AcqRecordWords(0).pairedFlag = c.paired;
    AcqRecordWords(0).pairingSubMode = c.paired;
    odd.addresses.clear();
    even.addresses.clear();
    st.FetchSamples(&signal, c.first, c.first + 9, 10, 1, buffer, 1, d);
    ASSERT_EQ(d.count, 10) << c.recordStart << " " << c.first;
    ASSERT_FALSE(odd.addresses.empty());
    EXPECT_EQ(odd.addresses.front(), c.address) << c.recordStart << " " << c.first;
    if (c.paired) {
      ASSERT_FALSE(even.addresses.empty());
      EXPECT_EQ(even.addresses.front(), c.address);
    } else {
      EXPECT_EQ(static_cast<const int16_t*>(d.data)[0], 1 + 2 * c.address);
    }
  }
}

// A record taken in a read segment of 4096 words is read within that segment after a window
// computed since has resized the chips' read segment for the next record (a read-out past the
// record's segment is one the chips refuse), and the chips get their new size back after it.
TEST_F(HwPaired, AHeldRecordIsReadInTheSegmentItWasTakenIn) {
  // The wrap must use the record's 4096 words: -10 gives 4086, where the current 8192 would give
  // 8182. With the chips at 2048, address 3000 would be refused unless the segment were enlarged
  // first. When both sizes agree, no size is set.
  const struct {
    int64_t now;  // the chips' read segment at the fetch
    int32_t recordStart, paired, address;
    std::vector<int64_t> sizes;
  } cases[] = {{8192, -10, 0, 4086, {4096, 8192}},
               {8192, 4090, 1, 4090, {4096, 8192}},
               {2048, 3000, 0, 3000, {4096, 2048}},
               {4096, -10, 0, 4086, {}}};
  for (const auto& c : cases) {
    // Assigned directly rather than through SetReadSegmentWords, so that sizes logs only what the
    // fetch does.
    odd.segment = even.segment = c.now;
    odd.sizes.clear();
    even.sizes.clear();
    odd.addresses.clear();
    even.addresses.clear();
    AcqRecordWords(0).segmentWords = 4096;
    AcqRecordWords(0).startAddress = c.recordStart;
    AcqRecordWords(0).pairedFlag = c.paired;
    AcqRecordWords(0).pairingSubMode = c.paired;
    st.FetchSamples(&signal, 0, 9, 10, 1, buffer, 1, d);
    ASSERT_EQ(d.count, 10) << c.now << " " << c.recordStart;
    ASSERT_FALSE(odd.addresses.empty());
    EXPECT_EQ(odd.addresses.front(), c.address) << c.now << " " << c.recordStart;
    EXPECT_EQ(odd.sizes, c.sizes) << c.now << " " << c.recordStart;
    EXPECT_EQ(odd.segment, c.now) << "the chip's size is put back";
    if (c.paired) {
      EXPECT_EQ(even.sizes, c.sizes);
      EXPECT_EQ(even.segment, c.now);
    }
  }
}

TEST_F(HwPaired, AnUnpairedRecordReadsOneChip) {
  st.FetchSamples(&signal, 0, 9, 10, 1, buffer, 1, d);
  EXPECT_EQ(st.Choice().paired, 0);
  EXPECT_EQ(even.words, 0);
}

TEST_F(HwPaired, RawExtrasDescribeTheRecordAndScaledFetchesMarkThemInvalid) {
  sAcqRecordWords& w = AcqRecordWords(0);
  w.startAddress = 64;
  w.prbsSeed = 0x1234;
  w.formatKind = 1;
  w.rollDecimation = 40;
  st.FetchSamples(&signal, 10, 59, 50, 1, buffer, 1, d);
  // Start address, seed and first sample lead the list. The 1000 is the record length, from last
  // index 999, and the final 40 is the roll decimation.
  const int32_t want[kDerivationWords] = {64, 0x1234, 10, 1, 1, 1, 1000, 0, 0, 0, 0, 1, 40};
  for (int32_t i = 0; i < kDerivationWords; ++i) EXPECT_EQ(d.derivation[i], want[i]) << i;
  odd.kind = 3;
  st.FetchSamples(&signal, 10, 59, 50, 1, buffer, 1, d);
  EXPECT_EQ(d.derivation[kRawPortFlag], 1) << "a digital chip reads whole words";
  st.FetchScaledPeak(&signal, 0, 999, 100, 0, buffer, 1, d);
  EXPECT_EQ(d.derivation[kRawExtrasValid], 0);
}

TEST_F(HwPaired, PatternReadsAreSeededAndAdvancedPastTheRollWraps) {
  board().roll = true;
  sAcqRecordWords& w = AcqRecordWords(0);
  w.startAddress = 12;
  w.prbsSeed = 0xACE1;
  w.secondSeed = 0x55;
  w.rollDecimation = 40;
  w.rollWrapA = 3;
  w.rollWrapB = 5;
  // Sample 500 at a decimation of 10 is point 50, the base of both advances. One wrap adds 40 / 10
  // = 4 points, so three wraps give 62 and five give 70.
  st.FetchLfd(&signal, 500, 999, 100, 0, buffer, 1, d);
  ASSERT_EQ(st.Choice().hardwareDecimation, 10);
  // Point 50 of the record, moved on by 40 / 10 points per wrap.
  EXPECT_EQ(odd.seed, 0xACE1u);
  EXPECT_EQ(odd.recordStart, 12);
  EXPECT_EQ(odd.advance, 50 + 4 * 3);
  EXPECT_EQ(odd.secondSeed, 0x55u);
  EXPECT_EQ(odd.secondAdvance, 50u + 4 * 5);
  odd.period = 60;
  st.FetchLfd(&signal, 500, 999, 100, 0, buffer, 1, d);
  // 62 modulo the period of 60 leaves 2.
  EXPECT_EQ(odd.advance, 2) << "within the register's period";

  // A read that needs no pattern programs the port without seed or start.
  st.FetchSamples(&signal, 0, 9, 10, 1, buffer, 1, d);
  EXPECT_EQ(odd.seed, 0u);
  EXPECT_EQ(odd.recordStart, 0);
  // A digital chip has no second seed.
  odd.kind = 3;
  const int32_t loads = odd.secondLoads;
  st.FetchSamples(&signal, 0, 9, 10, 1, buffer, 1, d);
  EXPECT_EQ(odd.secondLoads, loads);
}

}  // namespace hw_pairing_test
