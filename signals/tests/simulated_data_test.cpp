#include "signals/simulated_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "signals/tests/data_strategy_test_util.h"

namespace simulated_data_test {

using datatest::Signal;

// Display code = the sample's top 11 bits, so expectations can be computed.
const sDisplayLookupTable& TopBitsTable() {
  static int16_t row[2048];
  static sDisplayLookupTable t{};
  for (int32_t e = 0; e < 2048; ++e) row[e] = static_cast<int16_t>((e + 1024) & 2047);
  for (auto& r : t.blocks) r = row;
  t.shift = 5;
  return t;
}
uint16_t Code(int16_t sample) { return static_cast<uint16_t>(static_cast<uint16_t>(sample) >> 5); }

// The strategy with a fixed reference signal, a display table and a scripted random sequence.
class Phake : public cPhakeDataStrategy {
 public:
  cScopeSignal* reference = nullptr;
  bool table = true;
  int32_t pick = -1;  // -1: the run-time's generator; otherwise min(pick, r - 1)

 protected:
  cScopeSignal* ReferenceSignal() const override { return reference; }
  int32_t Random(int32_t r) override {
    if (pick < 0) return cPhakeDataStrategy::Random(r);
    return pick < r ? pick : r - 1;
  }
  const sDisplayLookupTable* LookupTable(cScopeSignal&) const override { return table ? &TopBitsTable() : nullptr; }
};

struct Fixture {
  std::vector<int16_t> record;
  Signal channel{0, kCategoryAnalog, 9999};
  std::vector<int16_t> dest = std::vector<int16_t>(20000, 0x1234);
  sBufferDesc buffer;
  Phake phake;
  explicit Fixture(int32_t samples = 10000) : record(samples) {
    for (int32_t i = 0; i < samples; ++i) record[i] = static_cast<int16_t>(i * 3 - 15000);
    channel.BindRecord(record);
    channel.SetGeometry(1e-9, -5e-6);
    buffer.data = reinterpret_cast<uint8_t*>(dest.data());
    buffer.size = static_cast<int32_t>(dest.size() * 2);
    phake.reference = &channel;
  }
};

TEST(SimulatedData, RatioRule) {
  struct Case {
    int32_t first, last, count, ratio, points;
  } cases[] = {
      {0, 9999, 4001, 2, 5000},  // 9999 / 4001 = 2
      {0, 9, 20, 1, 10},         // fewer samples than asked: full resolution
      {0, 99, -2, 1, 100},       // the all-points request gives every point
      {5, 5, -2, 1, 1},          // a single sample is one point
      {0, 10, 10, 1, 11},
      {0, 99, 0, 1, 0},          // no points asked
      {10, 9, 5, 1, 0},          // empty range
      {0, 99, -1, 1, 0},         // counts the buffer manager resolves first
  };
  for (const Case& c : cases) {
    int32_t ratio = -7;
    EXPECT_EQ(SimulatedRatio(c.first, c.last, c.count, ratio), c.points) << c.first << ".." << c.last << " / " << c.count;
    EXPECT_EQ(ratio, c.ratio) << c.first << ".." << c.last << " / " << c.count;
  }
}

TEST(SimulatedData, ReducedDisplayCodesPickOneSampleOfEachInterval) {
  Fixture f;
  sSignalDataDesc d;
  f.phake.pick = 1;
  f.phake.FetchScaledLfd(&f.channel, 0, 9999, 4001, 0, f.buffer, 1, d);
  EXPECT_EQ(f.phake.Ratio(), 2);
  EXPECT_EQ(d.count, 5000);
  EXPECT_DOUBLE_EQ(d.xIncrement, 2e-9);
  EXPECT_NEAR(d.xFirst, -5e-6, 1e-18);
  EXPECT_EQ(d.format, kFmtDisplayCodes);
  EXPECT_EQ(d.reduced, 0);  // 2 samples per point is not reduced
  EXPECT_EQ(d.data, f.buffer.data);
  for (int32_t k : {0, 1, 2500, 4999}) EXPECT_EQ(static_cast<uint16_t>(f.dest[k]), Code(f.record[2 * k + 1])) << k;

  // With the run-time's generator every pick stays in its interval.
  f.phake.pick = -1;
  f.phake.FetchLfd(&f.channel, 100, 9099, 1000, 0, f.buffer, 1, d);
  EXPECT_EQ(f.phake.Ratio(), 8);
  EXPECT_EQ(d.count, 1125);
  EXPECT_EQ(d.format, kFmtRawSamples8);
  for (int32_t k = 0; k < d.count; ++k) {
    const int32_t index = (f.dest[k] + 15000) / 3;
    EXPECT_GE(index, 100 + 8 * k);
    EXPECT_LT(index, 100 + 8 * k + 8);
  }
  f.phake.FetchScaledLfd(&f.channel, 0, 9999, 1000, 0, f.buffer, 1, d);
  EXPECT_EQ(d.reduced, 1);  // 9 samples per point
}

TEST(SimulatedData, FullResolutionAndNoKeep) {
  Fixture f;
  sSignalDataDesc d;
  for (auto op : {&cPhakeDataStrategy::FetchScaledLfd, &cPhakeDataStrategy::FetchScaledPeak}) {
    (f.phake.*op)(&f.channel, 0, 9, 20, 0, f.buffer, 1, d);
    EXPECT_EQ(d.format, kFmtDisplayPerSample);
    EXPECT_EQ(d.count, 10);
    EXPECT_DOUBLE_EQ(d.xIncrement, 1e-9);
    EXPECT_EQ(static_cast<uint16_t>(f.dest[9]), Code(f.record[9]));
  }
  // Without keep only the descriptor is written.
  f.dest.assign(f.dest.size(), 0x1234);
  f.phake.FetchScaledLfd(&f.channel, 0, 9999, 4001, 0, f.buffer, 0, d);
  EXPECT_EQ(d.count, 5000);
  EXPECT_EQ(f.dest[0], 0x1234);
  // Without a display table there are no codes to point at.
  f.phake.table = false;
  f.phake.FetchScaledLfd(&f.channel, 0, 9999, 4001, 0, f.buffer, 1, d);
  EXPECT_EQ(d.data, nullptr);

  // Own record in place at ratio 1; every sample copied for type 10.
  f.phake.FetchLfd(&f.channel, 10, 19, 10, 0, f.buffer, 1, d);
  EXPECT_EQ(d.format, kFmtRawSamples);
  EXPECT_EQ(d.data, f.record.data() + 10);
  f.phake.FetchSamples(&f.channel, 10, 19, 10, 0, f.buffer, 0, d);
  EXPECT_EQ(d.data, f.buffer.data);
  EXPECT_EQ(f.dest[9], f.record[19]);
  f.phake.FetchSamples(&f.channel, 0, 9999, 100, 0, f.buffer, 1, d);
  EXPECT_EQ(f.phake.Ratio(), 99);
  EXPECT_EQ(f.dest[3], f.record[3 * 99]);
}

TEST(SimulatedData, MinMaxPairsOverEachInterval) {
  Fixture f;
  for (int32_t i = 0; i < 100; ++i) f.record[i] = 700;  // flat
  f.record[2] = -900;
  f.record[5] = 0x7D00;  // a reserved code above the fourth: never a minimum, still a maximum
  sSignalDataDesc d;
  f.phake.FetchScaledPeak(&f.channel, 0, 99, 25, 0, f.buffer, 1, d);
  EXPECT_EQ(f.phake.Ratio(), 3);
  EXPECT_EQ(d.count, 33);
  EXPECT_EQ(d.format, kFmtMinMaxPairs);
  auto* out = reinterpret_cast<uint16_t*>(f.dest.data());
  EXPECT_EQ(out[0], Code(-900));
  EXPECT_EQ(out[1], Code(700));
  EXPECT_EQ(out[2], Code(700));
  EXPECT_EQ(out[3], Code(0x7D00));
  for (int32_t k = 2; k < 33; ++k) {
    EXPECT_EQ(out[2 * k], Code(700)) << k;
    EXPECT_EQ(out[2 * k + 1], Code(700)) << k;
  }
}

TEST(SimulatedData, DigitalWordsFromTheReferenceRecord) {
  Fixture f;
  const int16_t words[] = {0x0000, 0x0001, 0x0001, 0x0000, 0x0010, 0x0030, 0x0010, 0x0010};
  for (int32_t i = 0; i < 8; ++i) f.record[i] = words[i];
  Signal pod(4, kCategoryDigital, 9999);
  pod.SetGeometry(2e-9, 0.0);
  sSignalDataDesc d;
  f.phake.FetchGlitch(&pod, 0, 7, 2, 0, f.buffer, 1, d);
  EXPECT_EQ(f.phake.Ratio(), 3);  // 7 / 2
  EXPECT_EQ(d.count, 2);
  EXPECT_EQ(d.format, kFmtWordAndChanged);
  EXPECT_DOUBLE_EQ(d.xIncrement, 6e-9);  // the pod's own geometry
  // 0,1,1: bit 0 differs in two later words; 0,0x10,0x30: bit 4 in two, bit 5 in one.
  EXPECT_EQ(f.dest[0], 0x0000);
  EXPECT_EQ(f.dest[1], 0x0001);
  EXPECT_EQ(f.dest[2], 0x0000);
  EXPECT_EQ(f.dest[3], 0x0010);
  f.phake.FetchScaledGlitch(&pod, 0, 7, 2, 0, f.buffer, 1, d);
  EXPECT_EQ(d.format, kFmtFirstAndChanged);

  int16_t changed[2];
  ChangedBits(words, 1, 4, changed);  // 0, 1, 1, 0
  EXPECT_EQ(changed[1], 1);

  f.phake.FetchTimingSd(&pod, 0, 7, 4, 0, f.buffer, 1, d);
  EXPECT_EQ(d.format, kFmtReferenceWords);
  EXPECT_EQ(d.count, 8);  // 7 / 4 = 1 sample per point: the record itself, in place
  EXPECT_EQ(d.data, f.record.data());
  f.phake.FetchScaledTimingSd(&pod, 0, 7, 3, 0, f.buffer, 1, d);
  EXPECT_EQ(d.format, kFmtRawPerPoint);
  EXPECT_EQ(f.phake.Ratio(), 2);
  EXPECT_EQ(f.dest[1], words[2]);

  // No reference signal: no data.
  f.phake.reference = nullptr;
  f.phake.FetchTimingSd(&pod, 0, 7, 3, 0, f.buffer, 1, d);
  EXPECT_EQ(d.count, 0);
}

TEST(SimulatedData, RangesOutsideTheRecordOrDestinationGiveNoMore) {
  Fixture f(100);
  sSignalDataDesc d;
  f.phake.FetchSamples(&f.channel, 0, 199, 20, 0, f.buffer, 1, d);
  EXPECT_EQ(d.count, 0);  // the range leaves the record
  f.buffer.size = 10;     // room for 5 values
  f.phake.FetchSamples(&f.channel, 0, 99, 20, 0, f.buffer, 1, d);
  EXPECT_EQ(d.count, 5);
  EXPECT_EQ(f.dest[5], 0x1234);
  f.phake.FetchFullRecord(&f.channel, 90, 120, f.buffer, 1, d);
  EXPECT_EQ(d.count, 10);
  EXPECT_EQ(d.data, f.record.data() + 90);
  EXPECT_EQ(d.format, kFmtRawSamples);
}

}  // namespace simulated_data_test
