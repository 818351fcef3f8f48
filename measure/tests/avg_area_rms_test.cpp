// "V avg" and "Area" over the record and one cycle (channel records and the colour-grade
// database), the rms dispatch by sample format, the 16-bit summing run's clip statuses, and the
// digital marker iterator.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/avg_area.h"
#include "measure/db_profiles.h"
#include "measure/digital_marker_iter.h"
#include "measure/meas_iterators.h"
#include "measure/tests/meas_record_fixture.h"
#include "signals/data_desc.h"
#include "signals/signal_classes.h"

namespace avg_area_rms_test {

constexpr int16_t kHigh = 0x7E00;
constexpr int16_t kLow = 0x7C00;

struct sResult {
  int32_t status = 99;
  double value = 0.0;
};

sOneCycle g_cycle;
sOneCycle TheCycle(const sMeasKernelInstance&) { return g_cycle; }

class AvgAreaRms : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = 0;
    g_MeasScratch.censusStatus = 0;
    InstallOneCycleFinder(TheCycle);
  }
  using tFn = int32_t (*)(const sMeasKernelInstance&, int32_t*, double*, int32_t);
  static sResult Run(tFn fn, int32_t source = 0) {
    sMeasKernelInstance in;
    in.source = source;
    sResult r;
    fn(in, &r.status, &r.value, 1);
    return r;
  }
};

// A square between 0 V and 1 V (codes 0 and 1000), 100 samples a period, low first.
std::vector<int16_t> Square(int32_t periods) {
  std::vector<int16_t> v;
  for (int32_t p = 0; p < periods; ++p) {
    v.insert(v.end(), 50, 0);
    v.insert(v.end(), 50, 1000);
  }
  return v;
}

TEST_F(AvgAreaRms, AverageOfASquare) {
  Record(0, Square(4));
  const sResult avg = Run(RecordAverage);
  EXPECT_EQ(avg.status, 0);
  EXPECT_NEAR(avg.value, 0.5, 1e-12);
  // The cycle from its first crossing (sample 50) through its second (150), both included.
  g_cycle = sOneCycle{0, 50.0, 150.0, false};
  const sResult cyc = Run(CycleAverage);
  EXPECT_EQ(cyc.status, 0);
  EXPECT_NEAR(cyc.value, 0.5, 1.0 / 101);
  // A cycle of 8 samples is short.
  g_cycle = sOneCycle{0, 50.0, 57.0, false};
  EXPECT_EQ(Run(CycleAverage).status, 2);
  // A cycle the finder could not find passes its status on.
  g_cycle = sOneCycle{};
  EXPECT_EQ(Run(CycleAverage).status, 17);
}

TEST_F(AvgAreaRms, AreaOfAConstant) {
  // 2 V over 1000 samples of 1 us: 1 ms shown.
  Record(0, std::vector<int16_t>(1000, 2000));
  const sResult area = Run(RecordArea);
  EXPECT_EQ(area.status, 0);
  EXPECT_NEAR(area.value, 2e-3, 1e-12);
}

TEST_F(AvgAreaRms, OnTheDatabase) {
  cDatabaseSignal* db = g_pSignalMgr->Database();
  ASSERT_TRUE(db->SetDatabaseSize(10, 20));
  for (int32_t w = 0; w < 2; ++w) {
    db->SetKind(7, w);
    db->SetVerticalIncrement(0.1, w);
    db->SetVerticalOffset(0.25, w);
    db->SetSampleInterval(1e-3, w);
  }
  db->SetCurrentContext(0);
  // Every hit in the centre row (display row 10).
  for (int32_t c = 0; c < 10; ++c) db->Cells()[c * 20 + (20 - 1 - 10)] = 5;
  db->SetLargestCount(5);
  const sMeasKernelInstance in{db->GetId(), 0, nullptr};
  int32_t status = 0;
  double value = 0;
  DatabaseHistogramStatistics(in, &status, &value, 1);
  ComputeMeasMinMax(in, &status, &value, 1);
  const sResult avg = Run(RecordAverage, db->GetId());
  EXPECT_EQ(avg.status, 0);
  EXPECT_NEAR(avg.value, 0.25, 1e-12);  // the vertical offset
  // The area takes the time the columns span: 10 columns of 1 ms.
  EXPECT_NEAR(Run(RecordArea, db->GetId()).value, 0.25 * 10e-3, 1e-12);
  // One cycle of 4 columns with a questionable period.
  g_cycle = sOneCycle{1, 2.0, 5.0, false};
  const sResult cyc = Run(CycleAverage, db->GetId());
  EXPECT_EQ(cyc.status, 1);
  EXPECT_NEAR(cyc.value, 0.25, 1e-12);
  EXPECT_NEAR(Run(CycleArea, db->GetId()).value, 0.25 * 4e-3, 1e-12);
  // A statistics status of 4 or more is passed on.
  g_MeasScratch.censusStatus = 33;
  EXPECT_EQ(Run(RecordAverage, db->GetId()).status, 33);
  g_cycle = sOneCycle{30, 0, 0, false};
  EXPECT_EQ(Run(CycleArea, db->GetId()).status, 30);
}

TEST_F(AvgAreaRms, AcRmsOfASine) {
  std::vector<int16_t> v;
  for (int32_t i = 0; i < 4000; ++i)  // 4 periods of 1000 samples
    v.push_back(static_cast<int16_t>(std::lround(1000.0 * std::sin(2 * M_PI * i / 1000.0))));
  Record(0, v);
  const sResult rms = Run(ComputeACVrms);
  EXPECT_EQ(rms.status, 0);
  EXPECT_NEAR(rms.value, std::sqrt(0.5), 1e-3);
}

TEST_F(AvgAreaRms, RmsOfAnEightBitSourceKeepsTheRunnersStatus) {
  cScopeSignal* s = Record(0, {1, 2, 3});
  s->SetVerticalFormat(kFormatSigned8);
  for (tFn fn : {ComputeACVrms, ComputeACVrmsCycle, ComputeDCVrms, ComputeDCVrmsCycle}) {
    const sResult r = Run(fn);
    EXPECT_EQ(r.status, 99);
  }
}

TEST_F(AvgAreaRms, SixteenBitRunClipStatuses) {
  struct sCase {
    const char* name;
    std::vector<int16_t> codes;
    int32_t clipFlags, status;
  } cases[] = {
      {"high clip", {1, kHigh}, 1, 20},
      {"low clip", {kLow, 1}, 2, 21},
      {"both", {kLow, 1, kHigh}, 3, 22},
      {"none", {1, 2}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* s = Record(0, c.codes);
    cQSumIter<short> it(s, 0, static_cast<int32_t>(c.codes.size()));
    EXPECT_EQ(it.Run(true), c.status == 0);
    EXPECT_EQ(it.clipFlags, c.clipFlags);
    EXPECT_EQ(it.status, c.status);
  }
}

TEST_F(AvgAreaRms, DigitalMarkerPosition) {
  cScopeSignal* s = Record(0, {10, 11, 12, 13, 14});  // 1 us a sample from 0
  struct sCase {
    const char* name;
    double time;
    bool fractions;
    double position;
  } cases[] = {
      {"one interval before the record", -1e-6, false, -1},
      {"on sample 2", 2e-6, false, 2},
      {"after the record", 9e-6, false, 6},
      {"before sample 2's own fraction", 2.25e-6, true, 1.25},
      {"after it", 2.75e-6, true, 2.75},
  };
  const uint16_t fractions[5] = {1, 1, 0x8001, 1, 1};  // sample 2's time is half a sample late
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cDigitalMarkerIter it(s, c.fractions ? fractions : nullptr, c.time, 0);
    EXPECT_NEAR(it.position, c.position, 1e-9);
  }
  // The word at or before the position that holds data.
  cDigitalMarkerIter at(s, nullptr, 3e-6, 13);
  ASSERT_TRUE(at.ReadWordAtMarker());
  EXPECT_EQ(at.word1, 12);  // sample 3 equals the skip value
  const uint16_t empty[5] = {1, 0, 0, 0, 0};
  cDigitalMarkerIter back(s, empty, 3e-6, 0);
  ASSERT_TRUE(back.ReadWordAtMarker());
  EXPECT_EQ(back.word1, 10);
  cDigitalMarkerIter outside(s, nullptr, -5e-6, 0);
  EXPECT_FALSE(outside.ReadWordAtMarker());
}

}  // namespace
