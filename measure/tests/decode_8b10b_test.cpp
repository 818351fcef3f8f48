// The 8b10b decode on streams encoded in the test: the comma's alignment and the rebuilt symbols,
// the ordered sets, the serial pattern search.
#include <gtest/gtest.h>

#include <algorithm>

#include "measure/decode_8b10b.h"
#include "measure/serial_search_hits.h"
#include "measure/tests/serial_data_fixture.h"

namespace decode_8b10b_test {

// The test streams use 1 ns samples and 20 samples a bit, offset by 10 samples. The fixture
// derives its data rate from the first two, 1 / (20 * 1e-9) = 50 million bits a second, so
// waveform and recovery stay in step if either is changed.
constexpr double kDt = 1e-9;
constexpr double kUi = 20.0;
constexpr double kStart = 10.0;

// Each stream test builds a bit list with Append and gives it to Decode, which turns it into a
// waveform, recovers the clock and decodes the symbols. The tests of AlignSymbols, MarkOrderedSets
// and SearchSymbolPattern call those routines directly on prepared symbols.
class Decode8b10b : public cSerialDataTest {
 protected:
  void SetUp() override {
    cSerialDataTest::SetUp();
    world_.commas = {kCommaMinus, kCommaPlus};
    world_.settings.method = kRecoverConstant;
    world_.settings.dataRate = 1.0 / (kUi * kDt);
    // The hit list is reached through a global accessor, so it is emptied before and after each
    // test to keep one test's hits out of the next.
    SerialSearchHits().clear();
  }
  void TearDown() override {
    SerialSearchHits().clear();
    cSerialDataTest::TearDown();
  }
  static void Append(std::vector<int>* bits, uint16_t code) {
    // Bit 9 goes first, so the first bit in time is the symbol's most significant: 0x155 is sent
    // as 0101010101.
    for (int k = 9; k >= 0; --k) bits->push_back((code >> k) & 1);
  }
  // Decodes the bits (recovered at the bit centres by the constant-frequency method).
  const sSerialResults& Decode(const std::vector<int>& bits, int32_t* status) {
    sMeasInstance* clock = Place(0, 193, Nrz(bits, kUi, kStart), kDt, Block(1, 1, 3));
    EXPECT_NE(clock, nullptr);
    data_ = Owned(0, 178, Block(1, 1, 3));
    EXPECT_NE(data_, nullptr);
    // The decode takes its bit times from the clock instance, so this pass has to run before
    // Decode8b10bSymbols. The checks here are EXPECT because gtest's ASSERT macros need a function
    // that returns void.
    Measure(0);
    EXPECT_FALSE(Recovered(0).empty());
    Decode8b10bSymbols(data_, clock, status, 1);
    return SerialResultsOf(data_);
  }
  sMeasInstance* data_ = nullptr;
};

TEST_F(Decode8b10b, TheCommaFixesTheSymbolBoundaries) {
  const std::vector<uint16_t> payload = {0x1A5, 0x2C3, 0x0F0, 0x333, 0x155, 0x2AA};
  struct sCase {
    const char* what;
    std::vector<int> lead;  // bits before the comma
    // The alignment is the time of the comma's first bit, modulo ten. Five leading bits put the
    // comma at times 5 to 14, and 14 - 9 = 5.
    int32_t alignment;
  } cases[] = {
      {"a comma completing at time 14", {0, 1, 0, 1, 0}, 5},
      {"a comma completing at time 9", {}, 0},
      {"a comma completing at time 12", {1, 0, 1}, 3},
  };
  for (const sCase& c : cases) {
    std::vector<int> bits = c.lead;
    Append(&bits, kCommaMinus);
    for (uint16_t p : payload) Append(&bits, p);
    // Three further bits cannot fill a symbol, so at most the comma and six payload symbols come
    // back and payload[k - 1] below stays in range.
    bits.insert(bits.end(), {0, 1, 1});
    int32_t status = -1;
    const sSerialResults& r = Decode(bits, &status);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(r.firstSymbolEdge, c.alignment) << c.what;
    ASSERT_GE(r.symbols.size(), 5u) << c.what;
    EXPECT_EQ(r.symbols[0], kCommaMinus) << c.what;
    for (size_t k = 1; k < r.symbols.size(); ++k)
      EXPECT_EQ(r.symbols[k], payload[k - 1]) << c.what << " " << k;
    // Decode places a clock and a data instance on every pass, so this case's are removed first.
    // The reads through r, a reference to the data instance's results, come before the removal.
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

TEST_F(Decode8b10b, ACommaWithinTheFirstNineTimesIsNotSeen) {
  // The comma's last eight bits open the stream: the register holds the comma at time 7.
  std::vector<int> bits = {1, 1, 1, 1, 1, 0, 1, 0};
  // The alternating tail has no run of equal bits long enough to form another comma, so the early
  // one is the only candidate and the symbol list must stay empty.
  for (int k = 0; k < 60; ++k) bits.push_back(k % 2);
  int32_t status = -1;
  const sSerialResults& r = Decode(bits, &status);
  EXPECT_TRUE(r.symbols.empty());
  EXPECT_EQ(r.firstSymbolEdge, 0.0);
}

TEST_F(Decode8b10b, RebuildingReadsOnlyTheSymbolsItKeeps) {
  // Four stored symbols, every one full, and an alignment of 5: two symbols remain, each of the
  // last five bits of its own word and the first five of the next.
  struct sCase {
    const char* what;
    int32_t comma, examined;
    // With alignment 5, 0x01F ends in 11111 and 0x3E0 begins with 11111, giving 0x3FF; 0x3E0 ends
    // in 00000 and 0x2AA begins with 10101, giving 0x015. The pair of the third and fourth words
    // is not kept. With alignment 0 the words stay as stored.
    std::vector<uint16_t> stored, expected;
    int32_t alignment;
  } cases[] = {
      {"alignment 5", 14, 40, {0x01F, 0x3E0, 0x2AA, 0x155}, {0x3FF, 0x015}, 5},
      {"alignment 0", 19, 40, {0x001, 0x002, 0x003, 0x004}, {0x001, 0x002, 0x003, 0x004}, 0},
      {"no comma", -1, 40, {0x001, 0x002}, {}, 0},
      {"too few times for a symbol", 14, 20, {0x01F, 0x3E0}, {}, 5},
  };
  for (const sCase& c : cases) {
    std::vector<uint16_t> s = c.stored;
    // AlignSymbols rewrites the vector in place, so each case works on a copy. A comma of -1 means
    // none was found and empties the list.
    EXPECT_EQ(AlignSymbols(&s, c.comma, c.examined), c.alignment) << c.what;
    EXPECT_EQ(s, c.expected) << c.what;
  }
}

TEST_F(Decode8b10b, OrderedSetsAreMarkedWithoutOverlap) {
  // The row entries 10, 20 and 30 match these symbols although 0x100 or 0x200 is set in them.
  const uint16_t k = kCommaMinus, d10 = 10 | 0x100, d20 = 20 | 0x200, d30 = 30 | 0x100;
  struct sCase {
    const char* what;
    tOrderedSetRow row;
    std::vector<uint16_t> symbols;
    std::vector<uint16_t> flags;
  } cases[] = {
      {"one set twice in a row",
       {kSetControlBase, 10, 20, 30},
       {k, d10, d20, d30, k, d10, d20, d30},
       {kSymbolSetStart, kSymbolSetInside, kSymbolSetInside, kSymbolSetEnd, kSymbolSetStart,
        kSymbolSetInside, kSymbolSetInside, kSymbolSetEnd}},
      {"two sets overlapping by one symbol",
       {kSetControlBase, 10, 20, kSetControlBase},
       {k, d10, d20, k, d10, d20, k},
       {kSymbolSetStart, kSymbolSetInside, kSymbolSetInside, kSymbolSetEnd, 0, 0, 0}},
      {"any symbol in a row", {kSetControlBase, kSetAnySymbol, kSetAnySymbol, 30},
       {d10, k, 0x3C3, 0x111, d30},
       {0, kSymbolSetStart, kSymbolSetInside, kSymbolSetInside, kSymbolSetEnd}},
      {"fewer than four symbols", {kSetControlBase, 10, 20, 30}, {k, d10, d20}, {0, 0, 0}},
  };
  for (const sCase& c : cases) {
    world_.orderedSets = {c.row};
    std::vector<uint16_t> s = c.symbols;
    MarkOrderedSets(&s, 2);
    ASSERT_EQ(s.size(), c.flags.size()) << c.what;
    for (size_t j = 0; j < s.size(); ++j) {
      EXPECT_EQ(s[j] & kSymbolSetFlags, c.flags[j]) << c.what << " " << j;
      // The flags share the word with the ten-bit code, so marking must leave the low ten bits as
      // they were.
      EXPECT_EQ(s[j] & 0x3FF, c.symbols[j]) << c.what << " " << j;
    }
  }
}

TEST_F(Decode8b10b, ThePatternSearchTable) {
  std::vector<double> clock;
  // The 300-symbol stream at the end needs 3,000 times, ten a symbol; 3,100 leaves some spare.
  for (int k = 0; k < 3100; ++k) clock.push_back(k * 1e-9);
  const uint16_t d1 = 1 | 0x100, d2 = 2 | 0x200, d10 = 10 | 0x100;
  sSerialPattern second;
  // Column 0 is left unused and matches any symbol, but it still counts towards the match's
  // length: a hit starts one symbol before the 10, and the used length is 2.
  second.columns[1] = {10};
  sSerialPattern first;
  first.columns[0] = {10};
  sSerialPattern invalid;
  invalid.columns[0] = {kPatternInvalidCode};
  struct sCase {
    const char* what;
    sSerialPattern pattern;
    std::vector<uint16_t> symbols;
    int32_t alignment;
    std::vector<int32_t> starts;  // the first symbol of each match
    int32_t used;
  } cases[] = {
      {"only the second column used", second, {d1, d10, d2, d10, d10}, 0, {0, 2, 3}, 2},
      {"an aligned stream", first, {d1, d10, d2, d10}, 3, {1, 3}, 1},
      {"invalid codes", invalid, {d1, 0x3FF, d2, 0x000}, 0, {1, 3}, 1},
      {"no column used", sSerialPattern{}, {d10, d10}, 0, {}, 0},
  };
  for (const sCase& c : cases) {
    std::vector<double> hits;
    const int32_t n = SearchSymbolPattern(c.symbols, clock, c.alignment, c.pattern, &hits);
    ASSERT_EQ(n, static_cast<int32_t>(c.starts.size())) << c.what;
    for (size_t j = 0; j < c.starts.size(); ++j) {
      const int32_t a = c.alignment + 10 * c.starts[j];
      // A hit lies midway between the first bit of the match and the last bit of its last used
      // column. For start 2, length 2 and alignment 0 these are times 20 and 39, so the hit is at
      // 29.5 ns.
      const int32_t b = c.alignment + 10 * (c.starts[j] + c.used - 1) + 9;
      EXPECT_DOUBLE_EQ(hits[j], (clock[a] + clock[b]) / 2) << c.what << " " << j;
    }
  }
  std::vector<uint16_t> many(300, d10);
  std::vector<double> hits;
  // All 300 symbols match, but the search stops at 256 hits. The last is symbol 255, which covers
  // times 2550 to 2559.
  EXPECT_EQ(SearchSymbolPattern(many, clock, 0, first, &hits), 256);
  EXPECT_DOUBLE_EQ(hits.back(), (clock[2550] + clock[2559]) / 2);
}

TEST_F(Decode8b10b, TheSearchSourceGetsTheHits) {
  world_.settings.searchOn = 1;
  world_.settings.searchSource = 0;
  // Only the comma is searched for. It is every second symbol, so the hits start 20 bit times
  // apart, at times 0, 20 and 40.
  world_.pattern.columns[0] = {kSetControlBase};
  std::vector<int> bits;
  for (int k = 0; k < 3; ++k) {
    Append(&bits, kCommaMinus);
    Append(&bits, 10 | 0x100);
  }
  bits.insert(bits.end(), {0, 1});
  int32_t status = -1;
  const sSerialResults& r = Decode(bits, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(r.symbols.size(), 6u);
  const std::vector<double>& t = Recovered(0);
  ASSERT_EQ(SerialSearchHits().size(), 3u);
  for (int j = 0; j < 3; ++j)
    EXPECT_DOUBLE_EQ(SerialSearchHits()[j], (t[20 * j] + t[20 * j + 9]) / 2) << j;
}

// With the PCI Express method the decode recovers its own clock from the data, by the constant
// frequency at an estimated rate or, with spread spectrum, by the second-order loop, and reads
// the same symbols as with the clock instance's times.
TEST_F(Decode8b10b, ThePciExpressMethodRecoversTheDecodesOwnClock) {
  const std::vector<uint16_t> payload = {0x1A5, 0x2C3, 0x0F0, 0x333, 0x155, 0x2AA, 0x1A5, 0x2C3};
  std::vector<int> bits;
  // Long enough for the loop to settle (5 / 1.5 MHz = 3,334 samples) before the comma.
  for (int k = 0; k < 30; ++k) Append(&bits, k % 2 != 0 ? 0x2AA : 0x155);
  Append(&bits, kCommaMinus);
  for (uint16_t p : payload) Append(&bits, p);
  bits.insert(bits.end(), {0, 1, 1});
  struct sCase {
    const char* what;
    int32_t spreadSpectrum;
  } cases[] = {{"constant frequency", 0}, {"second-order loop", 1}};
  for (const sCase& c : cases) {
    int32_t status = -1;
    // This first decode, by the constant method, only sets up the waveform and the two instances;
    // its status is overwritten by the second decode. The edge list is then cleared, so the times
    // checked below come from the second one.
    Decode(bits, &status);
    world_.settings.method = kRecoverPciExpress;
    world_.settings.spreadSpectrum = c.spreadSpectrum;
    PciExpressEdges().clear();
    sMeasInstance* clock = FindClockRecoveryInstance(0);
    Decode8b10bSymbols(data_, clock, &status, 1);
    EXPECT_EQ(status, 0) << c.what;
    const std::vector<double>& times = PciExpressEdges();
    ASSERT_GT(times.size(), payload.size() * 10) << c.what;
    for (double t : times) EXPECT_LT(OffCentre(t, kDt, kUi, kStart), 0.1) << c.what << " " << t;
    const std::vector<uint16_t>& symbols = SerialResultsOf(data_).symbols;
    // The comma's index depends on where the recovered times begin, so it is searched for instead
    // of assumed.
    const auto comma = std::find(symbols.begin(), symbols.end(), kCommaMinus);
    ASSERT_NE(comma, symbols.end()) << c.what;
    const size_t at = static_cast<size_t>(comma - symbols.begin()) + 1;
    ASSERT_GE(symbols.size(), at + payload.size() - 1) << c.what;
    // The last payload symbol is not compared, and the size check above allows for its absence:
    // the end of the stream may not yield a whole symbol after realignment.
    for (size_t k = 0; k + 1 < payload.size(); ++k)
      EXPECT_EQ(symbols[at + k], payload[k]) << c.what << " " << k;
    // Decode expects recovered times from the constant method, so the setting is restored before
    // the next case calls it.
    world_.settings.method = kRecoverConstant;
    RemoveMeasurementOwner(kMeasOwnedByOther, 5, nullptr, 0);
  }
}

}  // namespace decode_8b10b_test
