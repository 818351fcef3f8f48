#include "families/kandor/kandor_et_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/acq_loop.h"

namespace {

using namespace Kandor;

TEST(KandorEtPlacing, NegativeStartSkipsWholeSteps) {
  struct {
    double position, step;
    int64_t skipped;
    int32_t integer;
  } cases[] = {{-10.0, 4.0, 3, 2}, {-8.5, 4.0, 3, 3}, {-0.25, 0.5, 1, 0}, {2.0, 4.0, 0, 2}};
  for (const auto& c : cases) {
    const sEtStart s = EtStartPosition(c.position, c.step, 100);
    EXPECT_EQ(s.skipped, c.skipped) << c.position;
    EXPECT_EQ(s.position, c.integer) << c.position;
  }
  // The count covers the record from the start: trunc((N - position) / step) + 2.
  EXPECT_EQ(EtStartPosition(2.0, 4.0, 100).count, 26);
  // A quarter point of fraction in 16 bits.
  EXPECT_EQ(EtStartPosition(1.25, 4.0, 100).fraction, 16384);
}

TEST(KandorEtPlacing, PlainPlacingTagsFilledPoints) {
  const int16_t samples[] = {10, 20, 30, 40};
  std::vector<int16_t> out(10, 0);
  std::vector<uint16_t> tag(10, 0);
  sEtCursor c;
  c.position = 1;
  c.fraction = 0x8000;
  c.stepWhole = 2;
  c.stepFraction = 0x8000;  // 2.5 points per sample
  EXPECT_EQ(PlaceEtSamples(samples, 4, out.data(), tag.data(), 9, 10, c), 4);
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
  sEtCursor c;
  c.position = 8;
  EXPECT_EQ(PlaceEtSamples(samples, 2, out.data(), tag.data(), 7, 8, c), 0);
  for (uint16_t t : tag) EXPECT_EQ(t, 0);
}

TEST(KandorEtPlacing, PlacingStopsAtTheBufferEnd) {
  // A record longer than the buffer (a digital scratch record): nothing past it is written.
  std::vector<int16_t> samples(50, 7);
  std::vector<int16_t> out(17, -1);
  std::vector<uint16_t> tag(17, 0);
  sEtCursor c;
  EXPECT_EQ(PlaceEtSamples(samples.data(), 50, out.data(), tag.data(), 1000, 16, c), 16);
  EXPECT_EQ(out[16], -1);
  EXPECT_EQ(tag[16], 0);
}

TEST(KandorEtAveraging, EmptyPointTakesTheSampleWithCountOne) {
  std::vector<int16_t> hi(4);
  std::vector<uint16_t> lo(4), counts(4);
  ClearEtAverage(hi.data(), lo.data(), counts.data(), 4);
  const int16_t first[] = {100};
  sEtCursor c;
  c.position = 2;
  PlaceEtAverage(first, 1, hi.data(), lo.data(), counts.data(), 3, 4, c, false, 8);
  EXPECT_EQ(hi[2], 100);
  EXPECT_EQ(counts[2], 1);
  EXPECT_EQ(hi[1], kEtEmptyPoint);
  // The next sample averages: (100 + 200) / 2.
  const int16_t second[] = {200};
  PlaceEtAverage(second, 1, hi.data(), lo.data(), counts.data(), 3, 4, c, false, 8);
  EXPECT_EQ(counts[2], 2);
  EXPECT_NEAR(hi[2], 150, 1);
}

TEST(KandorEtAveraging, SumModeStopsAtTheAverageCountAndTheFinisherDivides) {
  std::vector<int16_t> hi(1);
  std::vector<uint16_t> lo(1), counts(1);
  ClearEtAverage(hi.data(), lo.data(), counts.data(), 1);
  sEtCursor c;
  for (int16_t v : {10, 20, 30, 40, 50}) {
    const int16_t s[] = {v};
    PlaceEtAverage(s, 1, hi.data(), lo.data(), counts.data(), 0, 1, c, true, 4);
  }
  EXPECT_EQ(counts[0], 4);
  FinishEtAverage(hi.data(), lo.data(), counts.data(), 1);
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
  EXPECT_TRUE(cKandorExplAcqLoop::RecordAllowed(&r));
  r.sources.Add(6);
  EXPECT_FALSE(cKandorExplAcqLoop::RecordAllowed(&r));
  EXPECT_FALSE(cKandorExplAcqLoop::RecordAllowed(nullptr));
}

}  // namespace
