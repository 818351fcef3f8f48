#include "families/kandor/kandor_et_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/acq_loop.h"

namespace {

using namespace Kandor;

// Places a first sample at `position` output points (1 s apart) of a 100-point record, `step`
// points per sample, as the loops place each acquisition.
bool PlaceAt(double position, double step, sETPlacement* at) {
  const int32_t whole = static_cast<int32_t>(step);
  return PlaceETAcquisition(position, 0.0, 1.0, whole,
                            static_cast<uint16_t>((step - whole) * 65536), 100, at);
}

TEST(KandorEtPlacing, NegativeStartSkipsWholeSteps) {
  struct {
    double position, step;
    int32_t skipped;
    int32_t integer;
  } cases[] = {{-10.0, 4.0, 3, 2}, {-8.5, 4.0, 3, 3}, {-0.25, 0.5, 1, 0}, {2.0, 4.0, 0, 2}};
  for (const auto& c : cases) {
    sETPlacement at;
    ASSERT_TRUE(PlaceAt(c.position, c.step, &at)) << c.position;
    EXPECT_EQ(at.skipped, c.skipped) << c.position;
    EXPECT_EQ(at.position, c.integer) << c.position;
  }
  sETPlacement at;
  // The count covers the record from the start: trunc((N - position) / step) + 2.
  ASSERT_TRUE(PlaceAt(2.0, 4.0, &at));
  EXPECT_EQ(at.readCount, 26);
  // A quarter point of fraction in 16 bits.
  ASSERT_TRUE(PlaceAt(1.25, 4.0, &at));
  EXPECT_EQ(at.phase, 16384);
  // A start beyond the last index has nothing to read.
  EXPECT_FALSE(PlaceAt(100.0, 4.0, &at));
}

TEST(KandorEtPlacing, PlainPlacingTagsFilledPoints) {
  const int16_t samples[] = {10, 20, 30, 40};
  std::vector<int16_t> out(10, 0);
  std::vector<uint16_t> tag(10, 0);
  // 2.5 points per sample from 1.5.
  const sETPlacement at{.position = 1, .phase = 0x8000, .step = 2, .stepFraction = 0x8000};
  EXPECT_EQ(ScatterETNormal(at, samples, 4, out.data(), tag.data(), 10), 4);
  // Positions 1.5, 4.0, 6.5, 9.0.
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(tag[1], 0x8001);
  EXPECT_EQ(out[4], 20);
  EXPECT_EQ(tag[4], 1);
  EXPECT_EQ(out[6], 30);
  EXPECT_EQ(out[9], 40);
  EXPECT_EQ(tag[0], 0);
  EXPECT_EQ(tag[2], 0);
}

TEST(KandorEtPlacing, StartBeyondTheLastIndexPlacesNothing) {
  const int16_t samples[] = {1, 2};
  std::vector<int16_t> out(8, 0);
  std::vector<uint16_t> tag(8, 0);
  const sETPlacement at{.position = 8, .step = 1};
  EXPECT_EQ(ScatterETNormal(at, samples, 2, out.data(), tag.data(), 8), 0);
  for (uint16_t t : tag) EXPECT_EQ(t, 0);
}

TEST(KandorEtPlacing, PlacingStopsAtTheBufferEnd) {
  // A record longer than the buffer (a digital scratch record): the loop scatters into the
  // smaller of the two and nothing past it is written.
  std::vector<int16_t> samples(50, 7);
  std::vector<int16_t> out(17, -1);
  std::vector<uint16_t> tag(17, 0);
  const sETPlacement at{.position = 0, .step = 1};
  EXPECT_EQ(ScatterETNormal(at, samples.data(), 50, out.data(), tag.data(),
                            std::min(1001, 16)),
            16);
  EXPECT_EQ(out[16], -1);
  EXPECT_EQ(tag[16], 0);
}

TEST(KandorEtAveraging, EmptyPointTakesTheSampleWithCountOne) {
  std::vector<int16_t> hi(4);
  std::vector<uint16_t> lo(4), counts(4);
  ClearETRecord(hi.data(), lo.data(), counts.data(), 4);
  const int16_t first[] = {100};
  const sETPlacement at{.position = 2, .step = 1};
  ScatterETAverage(at, first, 1, hi.data(), lo.data(), counts.data(), 4, 8, false);
  EXPECT_EQ(hi[2], 100);
  EXPECT_EQ(counts[2], 1);
  EXPECT_EQ(hi[1], kETEmptyBin);
  // The next sample averages: (100 + 200) / 2.
  const int16_t second[] = {200};
  ScatterETAverage(at, second, 1, hi.data(), lo.data(), counts.data(), 4, 8, false);
  EXPECT_EQ(counts[2], 2);
  EXPECT_NEAR(hi[2], 150, 1);
}

TEST(KandorEtAveraging, SumModeStopsAtTheAverageCountAndTheFinisherDivides) {
  std::vector<int16_t> hi(1);
  std::vector<uint16_t> lo(1), counts(1);
  ClearETRecord(hi.data(), lo.data(), counts.data(), 1);
  for (int16_t v : {10, 20, 30, 40, 50}) {
    const int16_t s[] = {v};
    const sETPlacement at{.position = 0, .step = 1};
    ScatterETAverage(at, s, 1, hi.data(), lo.data(), counts.data(), 1, 4, true);
  }
  EXPECT_EQ(counts[0], 4);
  NormaliseETBins(hi.data(), lo.data(), counts.data(), 1);
  // (10 + 20 + 30 + 40) / 4 = 25 in 16.16.
  EXPECT_EQ(hi[0], 25);
  EXPECT_EQ(lo[0], 0);
}

TEST(KandorEtDeglitch, OnePointPulseOfARareBitIsRemoved) {
  // Bit 0 toggles once for a single point in 64 filled points; bit 1 toggles often.
  const int32_t n = 64;
  std::vector<uint16_t> data(n), tag(n, kEtFilled);
  for (int32_t i = 0; i < n; ++i) data[i] = static_cast<uint16_t>((i & 1) << 1);
  data[30] |= 1;
  DeglitchDigital(data.data(), tag.data(), n, 4.0);
  EXPECT_EQ(data[30] & 1, 0) << "the one-point pulse is gone";
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ((data[i] >> 1) & 1, i & 1) << "bit 1 stays";
  // A step of 1 or less leaves the record alone.
  data[30] |= 1;
  DeglitchDigital(data.data(), tag.data(), n, 1.0);
  EXPECT_EQ(data[30] & 1, 1);
}

TEST(KandorEtDeglitch, EmptyPointsTakeTheLastFilledValue) {
  std::vector<uint16_t> data = {0, 5, 0, 0, 9, 0};
  std::vector<uint16_t> tag = {0, kEtFilled, 0, 0, kEtFilled, 0};
  DeglitchDigital(data.data(), tag.data(), 6, 2.0);
  EXPECT_EQ(data, (std::vector<uint16_t>{5, 5, 5, 5, 9, 9}));
}

TEST(KandorEtLoops, RecordsWithSourcesAbove5AreRefused) {
  sAcqRecord r;
  r.sources.Add(0);
  r.sources.Add(5);
  EXPECT_TRUE(EtRecordAllowed(&r));
  r.sources.Add(6);
  EXPECT_FALSE(EtRecordAllowed(&r));
  EXPECT_FALSE(EtRecordAllowed(nullptr));
}

}  // namespace
