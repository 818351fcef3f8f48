/*
 * Checks the numeric helpers behind spectral analysis and edge stepping against hand-worked
 * values: rounding to sample codes, decoding them, bit-reversed indexing, butterflies, decibel
 * references and the rate ladder. There is no fixture; the cases build local arrays and records
 * and call free functions on them. The engine tests pass a SpectralEngineRecord through
 * ResetEngine, set the fields of interest, then read the derived value, so later expectations in a
 * test depend on fields set earlier. State outside the records matters twice: in the stored shared
 * values and in the global EdgeListLayout.
 */
#include "signals/analysis_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "signals/sample_rate_ladder.h"

namespace analysis_kernels_test {

TEST(RoundingTest, HalfAwayFromZeroAndCodeSaturation) {
  // Halves move away from zero on both sides; floor(x + 0.5) would give -2 here.
  EXPECT_EQ(RoundToInt(-2.5), -3);
  EXPECT_EQ(RoundToInt(2.5), 3);
  EXPECT_EQ(RoundToInt(2.49), 2);
  EXPECT_EQ(RoundToInt(-0.4), 0);
  // Out of range and NaN do not turn into undefined conversions.
  EXPECT_EQ(RoundToInt(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(RoundToInt(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(RoundToInt(std::nan("")), 0);

  struct Case {
    double x;
    int16_t code;
  };
  // Codes saturate at -32736 and 30720, after rounding: 30720.4 rounds into range, 30721 is
  // clamped. The upper limit stays below 0x7A00, where the reserved codes tested below begin.
  const Case cases[] = {{40000.0, 30720},  {-40000.0, -32736}, {30720.4, 30720}, {30721.0, 30720},
                        {-32736.4, -32736}, {-32737.0, -32736}, {100.5, 101},     {-100.5, -101},
                        {1e300, 30720},     {-1e300, -32736}};
  for (const Case& c : cases) {
    int16_t code = 0;
    RoundToCode16(c.x, code);
    EXPECT_EQ(code, c.code) << c.x;
  }
}

TEST(SampleCodeTest, ReservedCodesReadAsTheirValues) {
  // Both ends of each reserved block are probed. 0x7A00 to 0x7BFF read as plain 0 without the
  // offset, 0x7C00 to 0x7DFF as the lower limit plus offset, 0x7E00 to 0x7FFF as the upper limit
  // plus offset. 0x79FF is the last ordinary code.
  std::vector<int16_t> samples = {0x79FF, 0x7A00, 0x7BFF, 0x7C00, 0x7DFF, 0x7E00, 0x7FFF, -5};
  SpectralEngineRecord e;
  // The reset must come before the offset is set, since it puts the largest float into codeOffset.
  ResetEngine(e);
  e.samples = samples.data();
  e.codeOffset = 10.0f;
  EXPECT_FLOAT_EQ(SampleCodeValue(e, 0), 10.0f + 0x79FF);
  EXPECT_FLOAT_EQ(SampleCodeValue(e, 1), 0.0f);
  EXPECT_FLOAT_EQ(SampleCodeValue(e, 2), 0.0f);
  EXPECT_FLOAT_EQ(SampleCodeValue(e, 3), 10.0f - 32736);
  EXPECT_FLOAT_EQ(SampleCodeValue(e, 4), 10.0f - 32736);
  EXPECT_FLOAT_EQ(SampleCodeValue(e, 5), 10.0f + 30720);
  EXPECT_FLOAT_EQ(SampleCodeValue(e, 6), 10.0f + 30720);
  EXPECT_FLOAT_EQ(SampleCodeValue(e, 7), 5.0f);
}

TEST(SpectralKernelTest, ReversedIndexStepsThroughBitReversedOrder) {
  std::vector<int32_t> seq;
  int32_t j = 0;
  // The second argument is half the transform size, here 4 for 8 points. A step adds one at the
  // top bit and carries downwards: 4 has that bit set, so it is cleared and the carry gives 2,
  // then 6, then 1.
  for (int i = 0; i < 7; ++i) seq.push_back(j = NextReversedIndex(j, 4));
  EXPECT_EQ(seq, (std::vector<int32_t>{4, 2, 6, 1, 5, 3, 7}));
  // Stepping back walks the same order in reverse.
  std::vector<int32_t> back;
  // Continues from the 7 that the forward loop left in j.
  for (int i = 0; i < 7; ++i) back.push_back(j = PrevReversedIndex(j, 4));
  EXPECT_EQ(back, (std::vector<int32_t>{3, 5, 1, 6, 2, 4, 0}));
  // For a 1024-point transform every index appears once.
  std::vector<int> seen(1024, 0);
  j = 0;
  // The start index is counted by hand; the 1023 steps below must reach the other indices.
  seen[0] = 1;
  for (int i = 1; i < 1024; ++i) seen[j = NextReversedIndex(j, 512)]++;
  for (int i = 0; i < 1024; ++i) EXPECT_EQ(seen[i], 1) << i;
}

TEST(SpectralKernelTest, SizesAndLogarithms) {
  struct Case {
    int32_t n, ceil;
  };
  for (const Case& c : {Case{-3, 0}, Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{1024, 10}, Case{1025, 11}})
    EXPECT_EQ(CeilLog2(c.n), c.ceil) << c.n;
  SpectralEngineRecord e;
  EXPECT_EQ(Log2Ratio(e, 1024), 6);
  // Sizes start at 16 and double per shift, so shift 6 gives 16 * 64 = 1024, agreeing with the 6
  // above. A shift too large for the result gives 0.
  EXPECT_EQ(SizeFromShift(0), 16);
  EXPECT_EQ(SizeFromShift(6), 1024);
  EXPECT_EQ(SizeFromShift(40), 0);
  EXPECT_EQ(MaxInt(-3, 2), 2);
  // In C++ -3 % 2 is -1, so a comparison with 1 would miss negative odd numbers.
  EXPECT_TRUE(IsOdd(-3));
  EXPECT_FALSE(IsOdd(-4));
  EXPECT_EQ(ChannelControlGroup(0), 9);
  EXPECT_EQ(ChannelControlGroup(3), 12);
}

TEST(SpectralKernelTest, CosineTableMatchesTheCosine) {
  // -9 lies outside the cosine's range, so an entry that was not written stands out.
  std::vector<float> table(kCosineTableEntries, -9.0f);
  FillCosineTable(kCosineTablePeriod, table.data(), kCosineTableEntries);
  for (int32_t k : {0, 1, 1000, 65536, 131072, 196608, 196609})
    EXPECT_NEAR(table[k], std::cos(2.0 * M_PI * k / kCosineTablePeriod), 1e-5) << k;
  // An odd count writes one entry more (whole steps), never further.
  std::vector<float> small(8, -9.0f);
  FillCosineTable(8, small.data(), 5);
  EXPECT_NEAR(small[5], std::cos(2.0 * M_PI * 5 / 8), 1e-6);
  EXPECT_EQ(small[6], -9.0f);
}

TEST(SpectralKernelTest, ButterflyComplexArithmeticAndRecurrence) {
  std::vector<sComplexF> data = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 9}, {0, 0}};
  // A pair (a, b) becomes (a + b, a - b): 1 and 3 give 4 and -2. The odd count 5 still processes
  // entries 4 and 5, so the array needs six.
  FirstButterflyPass(5, data.data());  // three pairs
  EXPECT_EQ(data[0].re, 4);
  EXPECT_EQ(data[1].im, -2);
  EXPECT_EQ(data[2].re, 12);
  EXPECT_EQ(data[3].re, -2);
  EXPECT_EQ(data[4].re, 9);
  EXPECT_EQ(data[5].re, 9);

  sComplexF out;
  ComplexMul(out, sComplexF{1, 2}, 3, 4);
  EXPECT_FLOAT_EQ(out.re, -5);
  EXPECT_FLOAT_EQ(out.im, 10);
  // The output may be the input.
  sComplexF a{1, 2};
  // Multiplying by i turns 1 + 2i into -2 + i. If the real part were stored before the imaginary
  // part was computed, im would come out as -2.
  ComplexMul(a, a, 0, 1);
  EXPECT_FLOAT_EQ(a.re, -2);
  EXPECT_FLOAT_EQ(a.im, 1);
  ComplexAdd(out, sComplexF{1, 2}, sComplexF{3, 5});
  EXPECT_FLOAT_EQ(out.im, 7);
  ComplexSub(out, sComplexF{1, 2}, sComplexF{3, 5});
  EXPECT_FLOAT_EQ(out.re, -2);

  // With a = 2 cos(w) the recurrence steps a cosine.
  const double w = 0.1;
  // Each step forms a * current - previous, so five steps from cos(0) and cos(w) reach cos(6w).
  EXPECT_NEAR(AdvanceRecurrence(2 * std::cos(w), std::cos(0.0), std::cos(w), 5), std::cos(6 * w), 1e-12);
}

TEST(SpectralEngineTest, ResetSpanScaleAndDecibelReference) {
  SpectralEngineRecord e;
  sComplexF pairs[2];
  // Set before the reset to show that the caller's pointer survives it.
  e.samplePairs = pairs;
  ResetEngine(e);
  EXPECT_EQ(e.window, 3);
  EXPECT_EQ(e.scaleMode, 2);
  EXPECT_EQ(e.wordA, -1);
  EXPECT_EQ(e.wordD, -1);
  EXPECT_EQ(e.codeOffset, std::numeric_limits<float>::max());
  EXPECT_EQ(e.samplePairs, pairs);

  e.wordA = 5;
  e.wordC = 16;
  // (16 - 5) / 2 truncates to 5 and one is added; the extra one is left out when the half
  // difference is 0.
  EXPECT_EQ(HalfSpan(e), 5 + 1);
  e.wordA = 16;
  EXPECT_EQ(HalfSpan(e), 0);
  e.wordA = 15;
  e.wordC = 16;  // (16 - 15) / 2 is 0: nothing
  EXPECT_EQ(HalfSpan(e), 0);

  e.wordA = 4;
  // Scale mode 2 is still in force from ResetEngine and gives ten times the factor of mode 0.
  EXPECT_FLOAT_EQ(ScaleFactor(e), 10.0f / 16);
  e.scaleMode = 0;
  EXPECT_FLOAT_EQ(ScaleFactor(e), 1.0f / 16);
  EXPECT_FLOAT_EQ(DecibelReference(e, 3.0f), 1.5f);

  e.scaleMode = 1;
  // This level is the zero point: n = 0 gives 5 * trunc(0 + 1) - 40 = -35. The added 1 applies
  // from n = 0 upwards, not to negative n.
  EXPECT_FLOAT_EQ(DecibelReference(e, static_cast<float>(2.0 * std::sqrt(0.1))), -35.0f);
  // 20 dB above: n = 20, 5 * trunc(4 + 1) - 40.
  EXPECT_FLOAT_EQ(DecibelReference(e, static_cast<float>(20.0 * std::sqrt(0.1))), -15.0f);
  // 20 dB below: n = -20, 5 * trunc(-4) - 40.
  EXPECT_NEAR(DecibelReference(e, static_cast<float>(0.2 * std::sqrt(0.1))), -60.0f, 1e-4);
  // A zero level has no logarithm and stays finite.
  EXPECT_TRUE(std::isfinite(DecibelReference(e, 0.0f)));

  e.cosineTable = new float[4];
  e.workTable = new float[4];
  FreeEngineTables(e);
  EXPECT_EQ(e.cosineTable, nullptr);
  EXPECT_EQ(e.workTable, nullptr);
}

TEST(SpectralEngineTest, SharedValuesLoadIntoBothRecords) {
  SpectralEngineRecord a, b, c;
  a.shared0 = 7;
  a.shared1 = 2.5f;
  a.shared2 = -3;
  // With false, the values of the first record go to storage that outlives the call, which is how
  // b and c receive them below without a being passed.
  LoadOrStoreSharedValues(false, a, b);
  EXPECT_EQ(b.shared0, 0);  // storing leaves b alone
  LoadOrStoreSharedValues(true, b, c);
  EXPECT_EQ(b.shared0, 7);
  EXPECT_EQ(c.shared0, 7);
  EXPECT_FLOAT_EQ(c.shared1, 2.5f);
  EXPECT_EQ(b.shared2, -3);
}

// The step rule, row by row (layout G, slope mode, edge type, back -> index, type, mode).
TEST(EdgeStepTest, StepTable) {
  struct Case {
    int32_t layout, slope, type;
    bool back;
    int32_t index;
    sEdgeStep out;
  };
  // Forward and back undo each other: in layout 2, mode 2, going forward from type 3 at index 5
  // gives type 2 at 6, and going back from type 2 at 5 gives type 3 at 4. At index 1 a backward
  // step never lowers the index.
  const Case cases[] = {
      {2, 2, 2, false, 5, {5, 2, 3}},
      {2, 2, 2, true, 1, {1, 2, 2}},  // first pair: stays
      {2, 2, 2, true, 5, {4, 3, 2}},
      {3, 2, 2, true, 1, {1, 3, 2}},
      {2, 2, 3, true, 5, {5, 3, 3}},
      {2, 2, 3, false, 5, {6, 2, 2}},
      {3, 2, 3, false, 5, {5, 2, 2}},
      {2, 3, 2, false, 5, {5, 2, 4}},
      {2, 3, 2, true, 5, {5, 2, 2}},
      {2, 3, 3, false, 5, {5, 3, 2}},
      {2, 3, 3, true, 5, {5, 3, 4}},
      {2, 4, 2, true, 5, {5, 2, 3}},
      {3, 4, 2, false, 5, {6, 3, 4}},
      {2, 4, 2, false, 5, {5, 3, 4}},
      {3, 4, 3, false, 5, {5, 3, 3}},
      {3, 4, 3, true, 1, {1, 3, 4}},
      {3, 4, 3, true, 5, {4, 2, 4}},
      {2, 4, 3, true, 1, {1, 2, 4}},
      {2, 5, 2, true, 5, {5, 2, 5}},  // unknown mode: unchanged
  };
  for (const Case& c : cases) {
    // The argument order differs from the column order of the table.
    const sEdgeStep r = StepEdgeMarker(c.back, c.index, c.type, c.slope, c.layout);
    EXPECT_EQ(r.index, c.out.index) << c.layout << c.slope << c.type << c.back;
    EXPECT_EQ(r.edgeType, c.out.edgeType) << c.layout << c.slope << c.type << c.back;
    EXPECT_EQ(r.slopeMode, c.out.slopeMode) << c.layout << c.slope << c.type << c.back;
  }
  // Without a layout argument the step uses this global, so it must be set before the call. It
  // stays at 3 when the test ends.
  EdgeListLayout = 2;
  EXPECT_EQ(StepEdgeMarker(true, 1, 2, 2).index, 1);
  EdgeListLayout = 3;
  EXPECT_EQ(StepEdgeMarker(true, 5, 3, 4).index, 4);
}

TEST(RateLadderTest, LadderAndIntervals) {
  EXPECT_FLOAT_EQ(RateLadderAt(0), 0.5f);
  EXPECT_FLOAT_EQ(RateLadderAt(6), 10.0f);
  EXPECT_FLOAT_EQ(RateLadderAt(16), 1e3f);
  EXPECT_FLOAT_EQ(RateLadderAt(31), 1e6f);
  EXPECT_FLOAT_EQ(RateLadderAt(41), 1e8f);
  EXPECT_FLOAT_EQ(RateLadderAt(47), 1e9f);
  EXPECT_FLOAT_EQ(RateLadderAt(55), 4e10f);
  // An index past the end reads the last entry, the same as index 55.
  EXPECT_FLOAT_EQ(RateLadderAt(99), 4e10f);
  // Intervals are the reciprocals of the rates at the same index: 1 / 1e9 here and 1 / 0.5 = 2 at
  // index 0.
  EXPECT_DOUBLE_EQ(IntervalLadderAt(47), 1e-9);
  EXPECT_DOUBLE_EQ(IntervalLadderAt(0), 2.0);
  for (int i = 1; i < kRateLadderCount; ++i) EXPECT_GT(RateLadderAt(i), RateLadderAt(i - 1)) << i;
}

}  // namespace analysis_kernels_test
