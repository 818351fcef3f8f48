#include "signals/data_strategy.h"

#include <gtest/gtest.h>

#include <vector>

#include "signals/derived_signal.h"
#include "signals/tests/data_strategy_test_util.h"

namespace data_strategy_test {

using datatest::Signal;

sBufferDesc SoftwareBuffer(std::vector<int16_t>& source, std::vector<uint16_t>* dest) {
  sBufferDesc b;
  b.data = reinterpret_cast<uint8_t*>(source.data());
  if (dest) {
    SetSoftwareDestination(b, dest->data());
    b.size = static_cast<int32_t>(dest->size() * 2);
  }
  return b;
}

TEST(DataStrategyKernels, MinMaxWithAndWithoutTheNextIntervalsFirstSample) {
  const std::vector<int16_t> in = {1, 5, 3, 2, 7, 0, 4, 4};
  int16_t out[4];
  MinMax(in.data(), 2, 4, true, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 7);  // the next interval's first sample counts
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 7);  // the last point reads nothing beyond its interval
  MinMax(in.data(), 2, 4, false, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 5);
  // A flat record gives min = max.
  const std::vector<int16_t> flat(8, -300);
  MinMax(flat.data(), 2, 4, false, out);
  for (int16_t v : out) EXPECT_EQ(v, -300);
}

TEST(DataStrategyKernels, AverageSubsampleAndPairs) {
  int16_t out[4];
  const int16_t negatives[] = {-1, -2, 3, 4, -32768, -32768};
  Average(negatives, 3, 2, out);
  EXPECT_EQ(out[0], -1);  // -1.5 truncated toward zero
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], -32768);  // no overflow on the sum

  const int16_t seq[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  Subsample(seq, 3, 2, 2, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(out[2], 8);

  // Blocks of 4 words: min at word 2, max at word 3.
  const int16_t blocks[] = {0, 0, -5, 9, 0, 0, -7, 3, 0, 0, 2, 2, 0, 0, 1, 12};
  MinMaxOfPairs(blocks, 2, 2, 4, out);
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], 12);
}

TEST(DataStrategyKernels, GlitchBitsAreTheBitsThatChangedTwice) {
  struct Case {
    std::vector<int16_t> in;
    int32_t points, ratio;
    std::vector<int16_t> expected;
  } cases[] = {
      {{0, 1, 0, 0}, 1, 3, {0, 1}},  // bit 0 toggles twice inside the interval
      {{0, 1, 1, 1}, 1, 3, {0, 0}},  // once only
      // The step into the next interval's first sample counts for every interval but the last.
      {{2, 0, 2, 2, 2, 2}, 2, 3, {2, 2, 2, 0}},
      {{4, 4, 0, 4, 4, 4}, 2, 3, {4, 4, 4, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out(2 * c.points);
    GlitchFromSamples(c.in.data(), c.points, c.ratio, out.data());
    EXPECT_EQ(out, c.expected);
  }
  // Pairs {value, glitch word}, stride 2: the pair's own glitch words are kept, and a value that
  // changes twice adds its bits.
  const int16_t pairs[] = {8, 0x10, 9, 0, 8, 0, 8, 0x20, 8, 0};
  int16_t out[4];
  GlitchFromPairs(pairs, 2, 2, 2, out);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 0x11);  // the stored glitch bit, and 8 -> 9 -> 8 into the next interval
  EXPECT_EQ(out[2], 8);
  EXPECT_EQ(out[3], 0);     // the last interval reads one pair fewer (its 0x20 is not seen)
  const int16_t twice[] = {8, 0, 9, 0, 8, 0};
  GlitchFromPairs(twice, 1, 3, 2, out);
  EXPECT_EQ(out[1], 1);
}

TEST(DataStrategyKernels, PackDigitalBitsSixteenPointsPerWord) {
  std::vector<int16_t> samples(20);
  for (int32_t i = 0; i < 20; ++i) samples[i] = static_cast<int16_t>((i % 3 == 0) ? 0x0004 : 0);
  uint16_t out[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(PackDigitalBits(samples.data(), nullptr, 20, 2, out), 2);
  EXPECT_EQ(out[0], 0b1001001001001001);
  EXPECT_EQ(out[1], 0b0100);  // points 16-19 in bits 0-3: only 18 is set
  EXPECT_EQ(out[2], 0xFFFF);

  // Invalid samples repeat the last valid value; before the first valid one, its value is used.
  const int16_t bits[] = {0, 1, 0, 0, 1, 0};
  const int16_t valid[] = {0, 1, 1, 0, 0, 1};
  uint16_t w = 0;
  EXPECT_EQ(PackDigitalBits(bits, valid, 6, 0, &w), 1);
  EXPECT_EQ(w, 0b000011);
  // The top bit of a pod's word is channel 15, not a sign to be spread.
  const int16_t top[] = {static_cast<int16_t>(0x8000), 0};
  EXPECT_EQ(PackDigitalBits(top, nullptr, 2, 15, &w), 1);
  EXPECT_EQ(w, 0b01);
}

TEST(DataStrategyKernels, DisplayCodesThroughTheWindowsTable) {
  static int16_t rows[128][2048];
  sDisplayLookupTable t{};
  for (int32_t r = 0; r < 128; ++r) {
    for (int32_t e = 0; e < 2048; ++e) rows[r][e] = static_cast<int16_t>(r * 200 + e);
    t.blocks[r] = rows[r];
  }
  rows[64][1024] = kNoPointRow;  // the row of no point stays a 16-bit -999
  t.shift = 5;
  const int16_t codes[] = {0, -1, 0x7E00, -32736};
  int16_t out[4];
  ConvertToDisplayCodes(t, codes, 4, out);
  EXPECT_EQ(out[0], kNoPointRow);       // block 64, (0 - 1024) mod 2048
  EXPECT_EQ(out[1], 63 * 200 + 1023);   // block 63, (2047 - 1024)
  EXPECT_EQ(out[2], 127 * 200 + 2032);  // block 127, (1008 - 1024) mod 2048
  EXPECT_EQ(out[3], 0 * 200 + 1);       // block 0, (1025 - 1024)
}

TEST(StandardDataStrategy, DescriptionsOfTheStoredRecord) {
  Signal s(44, kCategoryFunction);
  s.SetGeometry(1e-9, -5e-6);
  std::vector<int16_t> record(200);
  const sBufferDesc buffer = SoftwareBuffer(record, nullptr);
  cStandardDataStrategy st;
  sSignalDataDesc d;
  d.Zero();
  st.FetchScaledTimingSd(&s, 100, 149, 50, 0, buffer, 1, d);
  EXPECT_EQ(d.count, 50);
  EXPECT_DOUBLE_EQ(d.xIncrement, 1e-9);
  EXPECT_NEAR(d.xFirst, -4.9e-6, 1e-18);
  EXPECT_EQ(d.format, kFmtRawPerPoint);
  EXPECT_EQ(d.reduced, 0);

  // 2-byte cells, and 4-byte cells for the histogram and database kinds.
  struct Case {
    int32_t kind, bytes;
  } cases[] = {{0, 20}, {1, 20}, {5, 40}, {6, 40}, {7, 40}};
  for (const Case& c : cases) {
    s.SetKind(c.kind, kContextCurrent);
    for (auto op : {&cStandardDataStrategy::FetchScaledTimingSd, &cStandardDataStrategy::FetchTimingSd,
                    &cStandardDataStrategy::FetchLfd, &cStandardDataStrategy::FetchSamples}) {
      (st.*op)(&s, 10, 19, 10, 0, buffer, 1, d);
      EXPECT_EQ(static_cast<uint8_t*>(d.data) - buffer.data, c.bytes) << c.kind;
    }
  }
  st.FetchLfd(&s, 0, 9, 10, 0, buffer, 1, d);
  EXPECT_EQ(d.format, kFmtRawSamples8);
  st.FetchPeak(&s, 0, 9, 10, 0, buffer, 1, d);
  EXPECT_EQ(d.format, kFmtRawSamples);
  for (int32_t w : d.derivation) EXPECT_EQ(w, 0);
}

TEST(StandardDataStrategy, RawFetchStepsByTheSampleWidth) {
  Signal s(44, kCategoryFunction);
  std::vector<int16_t> record(100);
  const sBufferDesc buffer = SoftwareBuffer(record, nullptr);
  cStandardDataStrategy st;
  struct Case {
    int32_t type, bytes;
  } cases[] = {{kFormatSigned8, 10}, {kFormatSigned16, 20}, {kFormatUnsigned16, 20}, {kFormatSigned32, 40}};
  for (const Case& c : cases) {
    s.SetVerticalFormat(c.type);
    sSignalDataDesc d;
    st.FetchFullRecord(&s, 10, 19, buffer, 1, d);
    EXPECT_EQ(d.format, kFmtRawSamples);
    EXPECT_EQ(d.count, 10);
    EXPECT_EQ(static_cast<uint8_t*>(d.data) - buffer.data, c.bytes) << c.type;
  }
}

TEST(StandardDataStrategy, DisplayCodesWithoutKeepOrTableDescribeButPointNowhere) {
  Signal s(44, kCategoryFunction);
  std::vector<int16_t> record(100);
  std::vector<uint16_t> dest(100);
  const sBufferDesc buffer = SoftwareBuffer(record, &dest);
  cStandardDataStrategy st;
  sSignalDataDesc d;
  st.FetchScaledLfd(&s, 0, 49, 50, 0, buffer, 0, d);
  EXPECT_EQ(d.format, kFmtDisplayCodes);
  EXPECT_EQ(d.count, 50);
  EXPECT_EQ(d.data, nullptr);
  st.FetchScaledLfd(&s, 0, 49, 50, 0, buffer, 1, d);  // the display has no table
  EXPECT_EQ(d.data, nullptr);
}

TEST(StandardDataStrategy, PacksEitherPodsChannelFromItsOwnBit) {
  std::vector<int16_t> words(40, 0);
  std::vector<int16_t> valid(40, 1);
  for (int32_t i = 0; i < 40; i += 2) words[i] = static_cast<int16_t>(0x0101);  // channels 0 and 8
  std::vector<int16_t> function(10);
  std::vector<uint16_t> dest(8, 0xFFFF);
  const sBufferDesc buffer = SoftwareBuffer(function, &dest);
  cStandardDataStrategy st;
  struct Case {
    int32_t id;
    uint16_t expected;
  } cases[] = {{4, 0x5555}, {12, 0x5555}, {5, 0}, {20, 0x5555}, {28, 0x5555}, {35, 0}};
  for (const Case& c : cases) {
    Signal q(c.id, kCategoryDigital, 39);
    q.BindRecord(words, &valid);
    sSignalDataDesc d;
    st.FetchPackedBits(&q, 0, 19, 20, 0, buffer, d);
    EXPECT_EQ(d.format, kFmtPackedBits);
    EXPECT_EQ(d.count, 20);
    EXPECT_EQ(d.data, dest.data());
    EXPECT_EQ(dest[0], c.expected) << c.id;
    EXPECT_EQ(dest[1], c.expected & 0xF) << c.id;  // 4 points in the second word
  }
}



TEST(StoredReduction, KernelByRecordAndOutputKind) {
  std::vector<int16_t> in(64);
  for (int32_t i = 0; i < 64; ++i) in[i] = static_cast<int16_t>(i % 2 ? -i : i);
  struct Case {
    int32_t source, output, mode, ratio, stride, divisor, n;
    int32_t result, points;
    std::vector<int16_t> expected;
  } cases[] = {
      {1, 1, 0, 1, 1, 1, 4, kReducePassThrough, 0, {}},
      {6, 1, 0, 1, 4, 1, 4, kReduceDone, 4, {0, 4, 8, 12}},  // pairs to single values: picked even at ratio 1
      {1, 1, 0, 4, 1, 1, 3, kReduceDone, 3, {0, 4, 8}},   // subsample
      {1, 3, 0, 2, 1, 2, 4, kReduceDone, 2, {-1, 0, -3, 2}},  // min/max
      {1, 5, 0, 2, 1, 1, 2, kReduceDone, 2, {0, 0}},      // average: (0 - 1) / 2, (2 - 3) / 2
      {5, 9, 0, 2, 1, 1, 1, kReduceDone, 1, {0}},         // averaged records average for every output
      {6, 3, 0, 2, 4, 2, 2, kReduceDone, 1, {2, -3}},     // smallest word 2 and largest word 3 of 2 blocks
      {9, 9, 0, 8, 1, 1, 2, kReduceDone, 2, {0, 8}},
      {2, 1, 0, 4, 1, 1, 2, kReduceNone, 0, {}},          // no software kernel
      {1, 1, 0, 4, 1, 1, 100, kReduceDone, 16, {}},       // limited to what the input holds
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out(256, 0x7777);
    sStoredReduction r;
    r.sourceKind = c.source;
    r.outputKind = c.output;
    r.reductionMode = c.mode;
    r.ratio = c.ratio;
    r.stride = c.stride;
    r.outputDivisor = c.divisor;
    r.in = in.data();
    r.inCount = static_cast<int64_t>(in.size());
    r.n = c.n;
    r.out = out.data();
    int32_t points = -1;
    EXPECT_EQ(ReduceStoredRecord(r, &points), c.result) << c.source << "/" << c.output;
    EXPECT_EQ(points, c.points) << c.source << "/" << c.output;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(out[i], c.expected[i]) << c.source << "/" << c.output << " " << i;
    if (c.result != kReduceDone) {
      EXPECT_EQ(out[0], 0x7777);
    }
  }
}

}  // namespace data_strategy_test
