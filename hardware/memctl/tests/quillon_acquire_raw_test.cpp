// The raw acquisitions over the test instrument: the depths the averaging and slice set-ups
// choose, the requests they refuse, and where the slice means of a pair land.
#include "hardware/memctl/quillon_acquire_raw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "hardware/memctl/reducer_rules.h"
#include "hardware/memctl/tests/quillon_test_rig.h"

namespace quillon_acquire_raw_test {

using namespace quillon_test;

// Slots 0 and 1 present (identity flag 0) with the clocks running; an ADC-slice index reads both.
class cPairVars : public cQuillonHwVars {
 public:
  int32_t RawSourcesOf(int32_t, int32_t out[2], int32_t pair) override {
    out[0] = 0;
    out[1] = 1;
    return pair ? 2 : 1;
  }
};

struct RawRig {
  cRig rig{{0, 1}};
  RawRig() {
    g_InstrumentInfo.ClearHwPresent();
    g_InstrumentInfo.SetHwPresent(0);
    g_InstrumentInfo.SetHwPresent(1);
    g_pQuillonUtil->StartAdcClocks(0);
    InstallQuillonHwVars(std::make_unique<cPairVars>());
  }
  ~RawRig() { InstallQuillonHwVars(nullptr); }
};

// A DMA of a chip model: each data transfer fills its samples with value v << 8, v counting the
// chip's transfers from `base`.
struct CountingDma {
  sBufferDesc** buf = nullptr;
  uint32_t count = 0, transfers = 0, base = 0;
  void Attach(cChipWindowModel& model, sBufferDesc** b, uint32_t first) {
    buf = b;
    base = first;
    model.onWrite = [this](uint32_t chip, uint32_t, uint32_t v) {
      if (chip != 460) return;
      if (v != 2 || !*buf) {
        count = v;
        return;
      }
      auto* s = reinterpret_cast<uint16_t*>((*buf)->data);
      for (uint32_t i = 0; i < count; ++i) s[i] = static_cast<uint16_t>((base + transfers) << 8);
      ++transfers;
      *(*buf)->status = 0;
    };
  }
};

TEST(QuillonAcquireRaw, AveragingDepths) {
  RawRig r;
  struct Case {
    int32_t points;
    uint32_t compressor, reducerAsked;
  };
  for (const Case c : {Case{20000, 4, 4096}, Case{100, 1, 50}}) {
    SCOPED_TRACE(c.points);
    cQuillonAcquireAvg avg;
    ASSERT_TRUE(avg.Prepare(0, c.points, 1));
    EXPECT_EQ(avg.CompressorInterval(), c.compressor);
    const uint32_t reducer = NearestValidInterval(avg.FirstChip()->reducer.Type(), 5, c.reducerAsked);
    EXPECT_EQ(avg.ReducerInterval(), reducer);
    EXPECT_EQ(avg.TransferCount(), 2u);
    EXPECT_EQ(avg.RequestedPoints(), reducer * 2 * c.compressor);
  }
  cQuillonAcquireAvg avg;
  ASSERT_TRUE(avg.Prepare(0, 20000, 1));
  if (avg.ReducerInterval() == 4096) {
    EXPECT_EQ(avg.RequestedPoints(), 32768u) << "4096 x 2 x 4";
  }
}

TEST(QuillonAcquireRaw, PointRequestsOutsideTheRange) {
  RawRig r;
  cQuillonAcquireRaw raw;
  for (const int32_t points : {0, -7, 1}) {
    ASSERT_TRUE(raw.Prepare(0, points, 1)) << points;
    EXPECT_EQ(raw.RequestedPoints(), 2u) << points;
    EXPECT_EQ(raw.TransferCount(), 2u) << points;
  }
  EXPECT_FALSE(raw.Prepare(0, 0x7FFFFFFF, 1)) << "no buffer holds it";
  EXPECT_EQ(raw.FirstChip(), nullptr);
}

TEST(QuillonAcquireRaw, ASliceIndexWithoutASliceTouchesNothing) {
  RawRig r;
  int writes = 0;
  for (int32_t s : {0, 1})
    r.rig.models[s]->onWrite = [&](uint32_t, uint32_t, uint32_t) { ++writes; };
  cQuillonAcquireAdcSlices slices;
  EXPECT_FALSE(slices.Prepare(0, 64, 1));
  slices.SetSlice(0, cQuillonAcquireAdcSlices::kNoSlice);
  EXPECT_FALSE(slices.Prepare(0, 64, 1));
  EXPECT_EQ(writes, 0);
}

// Start offset 3 (slice 6): the pair of delay 3 lands in means[0] (second chip) and means[1]
// (first chip), delay 4 in means[2] and [3], and delay 2 wraps to means[30] and [31].
TEST(QuillonAcquireRaw, SliceMeansLandByTheStartOffset) {
  RawRig r;
  cQuillonAcquireAdcSlices slices;
  slices.SetSlice(0, 6);
  ASSERT_TRUE(slices.Prepare(0, 64, 1));
  ASSERT_NE(slices.SecondChip(), nullptr);
  sBufferDesc* buf = slices.ReadoutBuffer();
  CountingDma first, second;
  first.Attach(*r.rig.models[0], &buf, 0);
  second.Attach(*r.rig.models[1], &buf, 100);
  float means[32] = {};
  ASSERT_TRUE(slices.MeasureSlices(means, 0));
  EXPECT_EQ(first.transfers, 16u);
  EXPECT_EQ(second.transfers, 16u);
  EXPECT_FLOAT_EQ(means[1], 3.0f);
  EXPECT_FLOAT_EQ(means[0], 103.0f);
  EXPECT_FLOAT_EQ(means[3], 4.0f);
  EXPECT_FLOAT_EQ(means[2], 104.0f);
  EXPECT_FLOAT_EQ(means[31], 2.0f);
  EXPECT_FLOAT_EQ(means[30], 102.0f);
}

// A chip may give its peak pair minimum first (the Velmar chips) or maximum first: the larger
// high byte is the maximum either way.
TEST(QuillonAcquireRaw, APeakPairIsOrderedByValue) {
  struct Case {
    uint8_t first, second;
  };
  const Case cases[] = {{0x20, 0xC0}, {0xC0, 0x20}, {0x55, 0x55}};
  for (const Case& c : cases) {
    RawRig r;
    cQuillonAcquirePeak peak;
    ASSERT_TRUE(peak.Prepare(0, 100, 1));
    sBufferDesc* buf = peak.ReadoutBuffer();
    uint32_t count = 0;
    r.rig.models[0]->onWrite = [&](uint32_t chip, uint32_t, uint32_t v) {
      if (chip != 460) return;
      if (v != 2 || !buf) {
        count = v;
        return;
      }
      auto* s = reinterpret_cast<uint16_t*>(buf->data);
      s[0] = static_cast<uint16_t>(c.first << 8);
      s[1] = static_cast<uint16_t>(c.second << 8);
      *buf->status = 0;
    };
    int16_t high = 0, low = 0;
    ASSERT_TRUE(peak.MeasurePeak(&high, &low, 0));
    EXPECT_EQ(high, std::max(c.first, c.second));
    EXPECT_EQ(low, std::min(c.first, c.second));
  }
}

}  // namespace quillon_acquire_raw_test
