// The pattern qualifier, the wave builder and the completion walks on small scripted records
// (1 us and 1 mV a code, see meas_record_fixture.h).
#include "measure/walk_iterators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/edge_lists.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"
#include "signals/buffer_mgr.h"

namespace walk_iterators_test {

constexpr int16_t kLow = 0, kHigh = 1000;  // 0 V and 1 V
constexpr int16_t kEmpty = 0x7A00;         // the 16-bit no-value code
constexpr double kBit = 20e-6;             // 20 samples a bit

// Each entry fills from its index to the end, so entries must come in ascending order: {{6,
// kHigh}, {12, kLow}} with n = 60 gives 0-5 low, 6-11 high and 12-59 low.
std::vector<int16_t> Steps(int32_t n, std::vector<std::pair<int32_t, int16_t>> from) {
  std::vector<int16_t> v(n, kLow);
  for (const auto& [at, code] : from)
    for (int32_t i = at; i < n; ++i) v[i] = code;
  return v;
}

class WalkIterators : public cMeasRecordTest {
 protected:
  // The pass state and the edge tables are global, so they are cleared here lest one test's
  // results reach the next.
  void TearDown() override {
    g_MeasPassState = sMeasPassState{};
    ClearEdgeTables();
    cMeasRecordTest::TearDown();
  }
  // Matches one bit that covers samples 0-19. At 1 mV a code the levels 0.7, 0.5 and 0.3 V stand
  // at codes 700, 500 and 300. The request points at the local bit array, so Match has to run
  // before this returns.
  int32_t MatchOne(const std::vector<int16_t>& codes, int32_t mode, int32_t bit) {
    cScopeSignal* s = Record(0, codes);
    const int32_t bits[1] = {bit};
    sPatternRequest r;
    r.mode = mode;
    const float levels[6] = {0.7f, 0.5f, 0.3f, 0.7f, 0.5f, 0.3f};
    std::copy(std::begin(levels), std::end(levels), r.levels);
    r.bits = bits;
    r.t0 = 0.0;
    r.period = kBit;
    cQualifyPatternIter16 it(s, r.t0, r.period, 1);
    return it.Match(r);
  }
};

TEST_F(WalkIterators, PatternBits) {
  // The step indexes are below 20, so the changes fall inside the tested bit. The mode 0 cases
  // expect a match when the signal ends the bit in the asked state, wherever it started.
  const struct {
    const char* name;
    std::vector<int16_t> codes;
    int32_t mode, bit, expected;
  } cases[] = {
      {"level 1: rises and stays high", Steps(60, {{6, kHigh}}), 1, 1, 1},
      {"level 1: rises and falls again", Steps(60, {{6, kHigh}, {12, kLow}}), 1, 1, 0},
      {"level 1: never rises", Steps(60, {}), 1, 1, 0},
      {"level -1: falls and stays low", Steps(60, {{0, kHigh}, {6, kLow}}), 1, -1, 1},
      {"level 0: stays low", Steps(60, {}), 1, 0, 1},
      {"level 0: rises within the bit", Steps(60, {{8, kHigh}}), 1, 0, 0},
      {"mode 0, bit 0: already low", Steps(60, {}), 0, 0, 1},
      {"mode 0, bit 0: low, then rises", Steps(60, {{8, kHigh}}), 0, 0, 0},
      {"mode 0, bit 0: high, falls in the bit", Steps(60, {{0, kHigh}, {5, kLow}}), 0, 0, 1},
      {"mode 0, bit 0: high throughout", Steps(60, {{0, kHigh}}), 0, 0, 0},
      {"mode 0, bit 1: low, rises in the bit", Steps(60, {{5, kHigh}}), 0, 1, 1},
      {"mode 0, bit 1: high, then falls", Steps(60, {{0, kHigh}, {9, kLow}}), 0, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchOne(c.codes, c.mode, c.bit), c.expected) << c.name;
}

// The edges at 22 and 61 come 2 and 1 samples after the bit boundaries at 20 and 60, so a match
// needs a late transition to count for the bit it opens.
TEST_F(WalkIterators, PatternOfSeveralBits) {
  // Low, high, high, low over four bits of 20 samples.
  cScopeSignal* s = Record(0, Steps(100, {{22, kHigh}, {61, kLow}}));
  const int32_t bits[4] = {0, 1, 1, 0};
  sPatternRequest r;
  r.mode = 0;
  r.levels[0] = 0.7f;
  r.levels[1] = 0.5f;
  r.levels[2] = 0.3f;
  r.bits = bits;
  r.period = kBit;
  cQualifyPatternIter16 it(s, 0.0, kBit, 4);
  EXPECT_EQ(it.Match(r), 1);
  // Only the third bit differs: samples 40-59 are high, and this single miss must fail the whole
  // pattern.
  const int32_t wrong[4] = {0, 1, 0, 0};
  r.bits = wrong;
  EXPECT_EQ(it.Match(r), 0);
  // A window that starts inside the record: positions stay record indexes.
  const int32_t later[3] = {1, 1, 0};
  r.bits = later;
  r.t0 = kBit;
  cQualifyPatternIter16 from(s, kBit, kBit, 3);
  EXPECT_GT(from.First(), 0);
  EXPECT_EQ(from.Match(r), 1);
  const int32_t laterWrong[3] = {1, 0, 0};
  r.bits = laterWrong;
  EXPECT_EQ(from.Match(r), 0);
  // The start goes back to 0 so that the failures below come from the missing bits and the zero
  // scale, not from a shifted window.
  r.t0 = 0.0;
  // A request without bits, or a signal without a scale, never matches.
  r.bits = nullptr;
  EXPECT_EQ(it.Match(r), 0);
  r.bits = bits;
  // The iterator was built while the scale was still good, so Match itself has to notice the zero
  // increment.
  s->SetVerticalIncrement(0.0, 0);
  EXPECT_EQ(it.Match(r), 0);
}

TEST_F(WalkIterators, WaveBuilderCodes) {
  // Step and amplitudes are zero in this loop, so each sample is the offset alone. 30720.5 must
  // clip although it would truncate to 30720, so the range is tested before the truncation toward
  // zero.
  const struct {
    float offset;
    int16_t expected;
  } cases[] = {{30720.5f, kWaveHighClipCode}, {30720.0f, 30720},  {-32736.0f, -32736},
               {-32737.0f, kWaveLowClipCode}, {12.75f, 12},       {-12.75f, -12}};
  for (const auto& c : cases) {
    int16_t out[3] = {};
    cMakeWaveIter16 it(out, 3, 0.0f, 0.0f, 0.0f, c.offset);
    it.Fill();
    for (int16_t v : out) EXPECT_EQ(v, c.expected) << c.offset;
  }
  // A sine: code i from the single-precision sum, truncated.
  std::vector<int16_t> wave(500);
  cMakeWaveIter16 it(wave.data(), 500, 0.05f, 3000.0f, -2000.0f, 100.0f);
  it.Fill();
  for (int32_t i = 0; i < 500; ++i) {
    // The reference widens the same 0.05f, so both sides use one step. The tolerance of one code
    // covers a single-precision sum that lands on the other side of a whole number before
    // truncation.
    const double x = i * static_cast<double>(0.05f);
    EXPECT_NEAR(wave[i], std::trunc(std::sin(x) * -2000.0 + std::cos(x) * 3000.0 + 100.0), 1.0);
  }
}

TEST_F(WalkIterators, GapsCarryAcrossWindows) {
  cScopeSignal* s = Record(0, {1, kEmpty, kEmpty, kEmpty, 1, kEmpty, 1});
  // The caller owns these counters and hands them to both iterators, which is how a gap survives
  // the change of window: points 1-2 leave run at 2, and point 3 makes it 3.
  int32_t run = 0, longest = 0, filled = 0, inGap = 0;
  {
    cComplEnsIter16 it(s, 0, 3, &run, &longest, &filled, nullptr);
    it.CountGaps(&inGap);
  }
  EXPECT_EQ(inGap, 1);
  EXPECT_EQ(run, 2);
  EXPECT_EQ(filled, 1);
  {
    cComplEnsIter16 it(s, 3, 4, &run, &longest, &filled, nullptr);
    it.CountGaps(&inGap);
  }
  EXPECT_EQ(inGap, 0);
  EXPECT_EQ(longest, 3);  // the gap went on from the first window
  EXPECT_EQ(filled, 3);
  EXPECT_TRUE(cComplEnsIter16(s, 0, 7, nullptr, nullptr, nullptr, nullptr).HasEmptyPoint());
  EXPECT_FALSE(cComplEnsIter16(s, 4, 1, nullptr, nullptr, nullptr, nullptr).HasEmptyPoint());
}

TEST_F(WalkIterators, PairGapsOverRecordsOfDifferentLengths) {
  std::vector<int16_t> a(1000, 5), b(4000, 7);
  for (int32_t i = 10; i < 15; ++i) a[i] = kEmpty;       // a gap of 5 points
  for (int32_t i = 2000; i < 2012; ++i) b[i] = kEmpty;   // points 500-502 in 16.16 steps of 4
  cScopeSignal* s = Record(0, a);
  int32_t run = 0, longest = 0, both = 0;
  cComplEnsIter16 it(s, 0, 1000, &run, &longest, &both, nullptr);
  it.CountPairGaps(b.data(), 4000, 1000, 1u << 16, 4u << 16);
  // The 12 empty codes of b cost 3 points, because b[2000], b[2004] and b[2008] are the ones read.
  EXPECT_EQ(both, 1000 - 5 - 3);
  EXPECT_EQ(longest, 5);
  EXPECT_EQ(run, 0);
}

TEST_F(WalkIterators, DigitalPointsAreEmptyWithoutTheirValidBit) {
  // The record's own words, as the standard strategy fetches them.
  const int32_t simulated = g_BufferMgrSettings.simulatedData.exchange(0);
  // Bit 8 is set in the first two words and clear in the last two. 0x0100 is filled though its
  // data is 0, 0x0003 is empty though it has data bits, and longest must reach 2 with the gap
  // still open at the end.
  cScopeSignal* s = Record(0, {0x0101, 0x0100, 0x0000, 0x0003});
  for (int32_t w = 0; w < 2; ++w) s->SetKind(2, w);
  int32_t run = 0, longest = 0, filled = 0, inGap = 0;
  cComplEnsIter16 it(s, 0, 4, &run, &longest, &filled, nullptr);
  ASSERT_NE(it.Data(), nullptr);
  it.CountGaps(&inGap);
  EXPECT_EQ(filled, 2);
  EXPECT_EQ(longest, 2);
  EXPECT_TRUE(it.HasEmptyPoint());
  g_BufferMgrSettings.simulatedData = simulated;
}

}  // namespace
