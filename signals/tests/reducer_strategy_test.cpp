#include "signals/reducer_strategy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "signals/derived_signal.h"
#include "signals/tests/data_strategy_test_util.h"

namespace reducer_strategy_test {

// A stored memory signal with the derivation record the test gives it.
class Stored : public cDerivedSignal {
 public:
  explicit Stored(int32_t id = 40, int32_t lastIndex = 999)
      : cDerivedSignal(id, 0, kCategoryMemory, datatest::Template(lastIndex), datatest::Axis(true),
                       datatest::Axis(false), 0, nullptr) {
    SetSampleInterval(1e-6, kContextCurrent);
    SetSampleOrigin(-5e-6, kContextCurrent);
  }
};

sDerivation Derivation(int32_t sourceKind, int32_t ratio, int32_t stride = 1, int32_t phase = 0) {
  sDerivation d;
  d.words[2] = phase;
  d.words[3] = sourceKind;
  d.words[5] = stride;
  d.words[12] = ratio;
  return d;
}

struct Fetch {
  cSWReducerDataStrategy reducer;
  std::vector<int16_t> dest = std::vector<int16_t>(64, 0x7777);
  sSignalDataDesc out;

  void Run(Stored& signal, std::vector<int16_t>& record, int32_t first, int32_t last, int32_t selector,
           int32_t convert = 0, int32_t count = 0, int32_t keep = 1) {
    sHwFetchRequest r;
    r.signal = &signal;
    r.first = first;
    r.last = last;
    r.count = count;
    r.buffer.data = reinterpret_cast<uint8_t*>(record.data());
    SetSoftwareDestination(r.buffer, dest.data());
    r.buffer.size = static_cast<int32_t>(dest.size() * 2);
    r.out = &out;
    r.convert = convert;
    r.selector = selector;
    reducer.Bind(r);
    reducer.Fetch(keep);
  }
  std::vector<int16_t> Words(int32_t n) const {
    const auto* p = static_cast<const int16_t*>(out.data);
    return p ? std::vector<int16_t>(p, p + n) : std::vector<int16_t>{};
  }
};

TEST(ReducerStrategy, KernelChoiceByRecordAndOutputKind) {
  struct Case {
    const char* what;
    int32_t sourceKind, ratio, stride, selector;
    std::vector<int16_t> record;
    int32_t points;
    std::vector<int16_t> words;
  };
  std::vector<int16_t> ramp(24);
  std::iota(ramp.begin(), ramp.end(), 0);
  const Case cases[] = {
      {"subsample", 1, 3, 1, kHwOutSamples, ramp, 8, {0, 3, 6, 9, 12, 15, 18, 21}},
      {"min/max", 1, 4, 1, kHwOutMinMax, {1, 5, 3, 2, 7, 0, 9, 4}, 2, {1, 5, 0, 9}},
      {"envelope takes the next first sample", 1, 4, 1, kHwOutEnvelope, {1, 5, 3, 2, 7, 0, 9, 4}, 2, {1, 7, 0, 9}},
      {"average truncates toward zero", 5, 2, 1, kHwOutAverage, {-1, -2, 4, 7}, 2, {-1, 5}},
      {"average for any output kind", 5, 2, 1, kHwOutSamples, {10, 20, -3, -4}, 2, {15, -3}},
      {"glitch words", 1, 3, 1, kHwOutGlitch, {0, 1, 0, 0, 0, 0}, 2, {0, 1, 0, 0}},
      {"one change is no glitch", 1, 3, 1, kHwOutGlitch, {0, 1, 1, 1, 1, 1}, 2, {0, 0, 1, 0}},
      {"stored pairs subsampled by block", 6, 2, 4, kHwOutSamples, ramp, 3, {0, 8, 16}},
      {"min/max of stored pairs", 6, 2, 4, kHwOutMinMax,
       {0, 0, 5, 9, 0, 0, 2, 6, 0, 0, 7, 8, 0, 0, 3, 4}, 2, {2, 9, 3, 8}},
      {"digital words", 9, 2, 1, kHwOutWords, {1, 2, 3, 4, 5, 6}, 3, {1, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t lastIndex = static_cast<int32_t>(c.record.size()) / c.stride - 1;
    Stored s(40, lastIndex);
    s.SetDerivation(Derivation(c.sourceKind, c.ratio, c.stride));
    std::vector<int16_t> record = c.record;
    Fetch f;
    f.Run(s, record, 0, lastIndex, c.selector);
    EXPECT_EQ(f.out.count, c.points);
    EXPECT_EQ(f.Words(static_cast<int32_t>(c.words.size())), c.words);
    EXPECT_EQ(f.out.data, f.dest.data());
    EXPECT_EQ(f.out.fromHardware, 1);
  }
}

TEST(ReducerStrategy, NoKernelGivesNoPoints) {
  // Kinds the software path does not reduce (a record of kind 2, or digital words asked of
  // analog samples) answer no points rather than stale memory.
  const int32_t combos[][2] = {{2, kHwOutSamples}, {1, kHwOutWords}, {9, kHwOutMinMax}, {10, kHwOutSamples}};
  for (const auto& k : combos) {
    SCOPED_TRACE(k[0] * 100 + k[1]);
    Stored s(40, 15);
    s.SetDerivation(Derivation(k[0], 2));
    std::vector<int16_t> record(16, 3);
    Fetch f;
    f.Run(s, record, 0, 15, k[1]);
    EXPECT_EQ(f.out.count, 0);
    EXPECT_EQ(f.out.data, nullptr);
  }
}

TEST(ReducerStrategy, OneSamplePerPointHandsOutTheRecordItself) {
  Stored s(40, 99);
  s.SetDerivation(Derivation(1, 1));
  std::vector<int16_t> record(100);
  std::iota(record.begin(), record.end(), 0);
  Fetch f;
  f.Run(s, record, 10, 29, kHwOutSamples);
  EXPECT_EQ(f.out.count, 20);
  EXPECT_EQ(f.out.data, record.data() + 10);  // no copy
  EXPECT_EQ(f.dest[0], 0x7777);
  EXPECT_DOUBLE_EQ(f.out.xIncrement, 1e-6);
  EXPECT_DOUBLE_EQ(f.out.xFirst, 10 * 1e-6 - 5e-6);
  EXPECT_EQ(f.out.format, kFmtRawPerPoint);
  // Stored pairs are not single samples even at ratio 1: they are subsampled by block.
  Stored pairs(40, 49);
  pairs.SetDerivation(Derivation(6, 1, 2));
  f.Run(pairs, record, 0, 4, kHwOutSamples);
  EXPECT_EQ(f.Words(3), (std::vector<int16_t>{0, 2, 4}));
  EXPECT_EQ(f.out.data, f.dest.data());
}

TEST(ReducerStrategy, DescriptorAndLimits) {
  Stored s(40, 39);
  s.SetDerivation(Derivation(1, 4));
  std::vector<int16_t> record(40);
  std::iota(record.begin(), record.end(), 100);
  Fetch f;
  // Four samples per point: the x step is four intervals and the points are reduced.
  f.Run(s, record, 8, 39, kHwOutSamples);
  EXPECT_EQ(f.out.count, 8);
  EXPECT_DOUBLE_EQ(f.out.xIncrement, 4e-6);
  EXPECT_DOUBLE_EQ(f.out.xFirst, 8e-6 - 5e-6);
  EXPECT_EQ(f.out.reduced, 1);
  EXPECT_EQ(f.Words(2), (std::vector<int16_t>{108, 112}));
  // A requested count limits the points; the range past the record's end is clamped to it.
  f.Run(s, record, 0, 5000, kHwOutSamples, 0, 3);
  EXPECT_EQ(f.out.count, 3);
  f.Run(s, record, 0, 5000, kHwOutSamples);
  EXPECT_EQ(f.out.count, 10);
  // A destination of 3 words takes 3 points, however many the record holds.
  f.dest.resize(3);
  f.Run(s, record, 0, 39, kHwOutSamples);
  EXPECT_EQ(f.out.count, 3);
  // Nothing to read: a range past the record, or no record at all.
  f.Run(s, record, 60, 80, kHwOutSamples);
  EXPECT_EQ(f.out.count, 0);
  std::vector<int16_t> none;
  f.Run(s, none, 0, 39, kHwOutSamples);
  EXPECT_EQ(f.out.count, 0);
  // Without keep the fetch is only described: the destination is left alone.
  f.dest.assign(16, 0x7777);
  f.Run(s, record, 0, 39, kHwOutSamples, 0, 0, 0);
  EXPECT_EQ(f.out.count, 10);
  EXPECT_EQ(f.dest[0], 0x7777);
}

TEST(ReducerStrategy, StartPhaseAlignsTheIntervals) {
  const int32_t cases[][3] = {{4, 0, 0}, {4, 1, 3}, {4, 3, 1}, {4, 5, 3}, {4, -1, 1}, {1, 7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[1]);
    Stored s(40, 99);
    s.SetDerivation(Derivation(1, c[0], 1, c[1]));
    std::vector<int16_t> record(100);
    Fetch f;
    f.Run(s, record, 0, 99, kHwOutSamples);
    EXPECT_EQ(f.reducer.StartPhase(), c[2]);
    EXPECT_EQ(f.reducer.State().startIndex, c[2]);
  }
}

TEST(ReducerStrategy, ElementSizeFollowsTheStride) {
  cSWReducerDataStrategy r;
  Stored s;
  s.SetDerivation(Derivation(6, 2, 4));
  EXPECT_EQ(r.BytesPerPoint(&s), 8);
  s.SetDerivation(sDerivation{});
  EXPECT_EQ(r.BytesPerPoint(&s), 2);
  EXPECT_EQ(r.BytesPerPoint(nullptr), 2);
}

TEST(ReducerStrategy, OutputDerivationWrittenOnlyForUnconvertedFetches) {
  Stored s(40, 39);
  sDerivation d = Derivation(1, 4);
  for (int32_t i : {0, 1, 4, 6, 7, 8, 9, 10}) d.words[i] = 100 + i;
  d.words[9] = 0;
  d.words[11] = 1;
  s.SetDerivation(d);
  std::vector<int16_t> record(40, 1);
  Fetch f;
  f.Run(s, record, 8, 39, kHwOutMinMax);
  const int32_t want[13] = {100, 101, 8, kHwOutMinMax, 104, 2, 106, 107, 108, 0, 110, 1, 4};
  for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(f.out.derivation[i], want[i]) << "word " << i;
  // Display codes, or a record that asks for none: word 11 says there is no derivation.
  f.Run(s, record, 8, 39, kHwOutMinMax, 1);
  EXPECT_EQ(f.out.derivation[11], 0);
  d.words[11] = 0;
  s.SetDerivation(d);
  f.Run(s, record, 8, 39, kHwOutMinMax);
  EXPECT_EQ(f.out.derivation[11], 0);
  EXPECT_EQ(f.out.derivation[2], 8);  // the rest is left as it was
}

// Fills a decimation-table row for the test and clears it again.
class SequencedFetch : public testing::Test {
 protected:
  void SetUp() override { g_DecimationTable[1].words[4] = 1; }  // source kind 1, reduction mode 0
  void TearDown() override { std::memset(g_DecimationTable, 0, sizeof(g_DecimationTable)); }
};

TEST_F(SequencedFetch, SequencePositionedByTheStartAndKeptBetweenFetches) {
  Stored s(40, 63);
  s.SetDerivation(Derivation(1, 4));
  std::vector<int16_t> record(64);
  std::iota(record.begin(), record.end(), 0);
  Fetch f;
  // Start 8, ratio 4: two intervals in, so the sequence starts at offset 2 and steps 3, 0, 1.
  f.Run(s, record, 8, 23, kHwOutSequenced);
  ASSERT_EQ(f.out.count, 4);
  EXPECT_EQ(f.Words(4), (std::vector<int16_t>{10, 15, 16, 21}));
  EXPECT_EQ(f.reducer.Sequence().Position(), 2);
  // Without the table row the sequence stays where the last fetch left it.
  g_DecimationTable[1].words[4] = 0;
  f.Run(s, record, 0, 7, kHwOutSequenced);
  EXPECT_EQ(f.Words(2), (std::vector<int16_t>{2, 7}));
}

TEST(ReducerKernels, AlternatingSubsampleFollowsTheMaskAcrossWords) {
  std::vector<int16_t> in(200);
  std::iota(in.begin(), in.end(), 0);
  DecimationSequence seq;  // a sequence of one step: position 0 throughout
  sAlternationMask mask;
  mask.SetUp(0x55555555, 0);  // even points take the first value, odd ones the second
  std::vector<int16_t> out(40);
  ASSERT_EQ(SubsampleAlternating(in.data(), 200, 34, 2, 2, seq, &mask, out.data()), 34);
  for (int32_t i = 0; i < 34; ++i) EXPECT_EQ(out[i], 4 * i + (i % 2)) << i;
  EXPECT_EQ(mask.word, 1);  // moved on after 32 points
  // A starting bit from the set-up: 33 steps in is word 1, bit 1 (a clear bit).
  mask.SetUp(0x55555555, 33);
  EXPECT_EQ(mask.word, 1);
  EXPECT_EQ(mask.bit, 1);
  ASSERT_EQ(SubsampleAlternating(in.data(), 200, 1, 2, 2, seq, &mask, out.data()), 1);
  EXPECT_EQ(out[0], 1);
  // Without a mask: one value per point along the sequence; reads stop at the input's end.
  seq.SetUp(3, 1, 0, 0, 0, 0);
  seq.Advance(1);
  EXPECT_EQ(SubsampleSequenced(in.data(), 20, 10, 4, 1, seq, out.data()), 5);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 5), (std::vector<int16_t>{1, 6, 8, 13, 18}));
}

}  // namespace reducer_strategy_test
