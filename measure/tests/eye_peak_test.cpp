// Eye peak on a small scripted database.
#include "measure/eye_peak.h"

#include <gtest/gtest.h>

#include "measure/eye_state.h"
#include "measure/statistic_kernels.h"
#include "measure/tests/meas_record_fixture.h"
#include "signals/signal_classes.h"

namespace eye_peak_test {

// Places single hits in an otherwise empty database and checks that the eye peak is the mean
// column of the highest row hit between two crossings. No search runs beforehand: SetUp writes the
// crossing record and the row range that the kernel depends on, and Run then calls it. The kernel
// also leaves the top and base voltages in g_EyeTopBase.
constexpr int32_t kColumns = 60, kRows = 200;
constexpr double kIncrement = 0.01, kOffset = 0.5;
constexpr double kInterval = 1e-9, kOrigin = -2e-8;

class EyePeak : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    db_ = EyeDatabase(kColumns, kRows, {kIncrement, kOffset, kInterval, kOrigin});
    ASSERT_NE(db_, nullptr);
    db_->ClearDatabase();
    // The full range of rows, so the hits placed by the tests all lie inside it.
    g_MeasScratch.rawMinCode = 0;
    g_MeasScratch.rawMaxCode = kRows - 1;
    sCrossingRecord& x = g_CrossingRecord;
    x = sCrossingRecord{};
    x.status = 0;
    x.count = 2;
    // The two crossings begin at columns 10 and 30; hits between them form the eye.
    x.crossings[0].first = 10;
    x.crossings[1].first = 30;
  }
  void TearDown() override {
    g_CrossingRecord = sCrossingRecord{};
    g_EyeTopBase = sEyeTopBase{};
    cMeasRecordTest::TearDown();
  }
  void Hit(int32_t column, int32_t row, uint32_t n) {
    // The top row comes first within a column: row 150 of column 18 is cell 18 * 200 + 49 = 3649.
    db_->Cells()[column * kRows + (kRows - 1 - row)] += n;
  }
  struct sRun {
    int32_t status = -99;
    double value = 0.0;
  };
  sRun Run(int32_t source) {
    sMeasKernelInstance in;
    in.source = source;
    sRun r;
    ComputeEyePeak(in, &r.status, &r.value, 1);
    return r;
  }
  cDatabaseSignal* db_ = nullptr;
};

TEST_F(EyePeak, MeanColumnOfTheHighestRow) {
  Hit(18, 150, 1);
  Hit(19, 150, 2);
  Hit(22, 150, 1);
  Hit(25, 40, 7);  // the base
  // Higher than row 150, so reading past column 30 would change both the peak and the top.
  Hit(45, 190, 9);  // beyond the second crossing: not read
  const sRun r = Run(db_->GetId());
  EXPECT_EQ(r.status, 0);
  // Columns 8, 9, 9 and 12 after the first crossing: a mean of 9.5.
  EXPECT_NEAR(r.value, (10 + 9.5) * kInterval + kOrigin, 1e-18);
  // Row 150 is 50 * 0.01 + 0.5 = 1.0 V, and row 40 is -60 * 0.01 + 0.5 = -0.1 V.
  EXPECT_FLOAT_EQ(g_EyeTopBase.top, static_cast<float>((150 - kRows / 2) * kIncrement + kOffset));
  EXPECT_FLOAT_EQ(g_EyeTopBase.base, static_cast<float>((40 - kRows / 2) * kIncrement + kOffset));
}

TEST_F(EyePeak, WithoutAnEyeStatus4) {
  // A valid hit between the crossings, so the failures in the table come from the crossing record.
  Hit(20, 100, 5);
  const struct {
    const char* name;
    int32_t status;
    uint16_t count;
  } cases[] = {{"one crossing", 0, 1}, {"no crossing", 0, 0}, {"crossing status", 1, 2},
               {"no crossings found", 30, 2}};
  for (const auto& c : cases) {
    g_CrossingRecord.status = c.status;
    g_CrossingRecord.count = c.count;
    const sRun r = Run(db_->GetId());
    EXPECT_EQ(r.status, 4) << c.name;
    EXPECT_EQ(r.value, 0.0) << c.name;
  }
  // The record is made valid again so that the next two failures have a single cause each.
  g_CrossingRecord.status = 0;
  g_CrossingRecord.count = 2;
  EXPECT_EQ(Run(0).status, 4);  // not a database
  db_->ClearDatabase();
  EXPECT_EQ(Run(db_->GetId()).status, 4);  // no hits between the crossings
}

}  // namespace
