// The window states of a signal: which samples a window shows and where, and the value range of
// its grid.
#include "signals/window_sig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "signals/buffer_mgr.h"
#include "signals/measurement_state.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "signals/tests/data_strategy_test_util.h"

namespace window_sig_test {

// A record of 1000 samples at 1 us from time 0 in a grid 500 columns wide (the defaults).
struct Fixture {
  datatest::Signal s{44, kCategoryFunction};
  cWindowSig ws{&s, 0};
  Fixture() {
    s.SetGeometry(1e-6, 0.0);
    s.SetLastIndex(999, 0);
    s.SetHorizontalSpan(1e-3, 0);
    s.SetHorizontalStart(0.0, 0);
    s.SetVerticalIncrement(1e-3, 0);
    s.SetVerticalOffset(0.0, 0);
    s.SetVerticalRange(8.0, 0);
    s.SetVerticalCentre(0.0, 0);
    ws.SelectStrategies();
  }
};

TEST(WindowSigTest, XStatusOfRecordsBesideAndInsideTheWindow) {
  struct Case {
    double start, span;
    int32_t status, first, last;
  } cases[] = {
      {0.0, 1e-3, kWindowValid, 0, 999},                   // the whole record
      {100e-6, 50e-6, kWindowValid, 100, 150},             // a part
      {2e-3, 1e-3, kWindowDataBeyondLow, 0, 0},            // the record ends left of the window
      {-2e-3, 1e-3, kWindowDataBeyondHigh, 0, 0},          // it begins right of the window
      {100.2e-6, 0.5e-6, kWindowNothingInside, 100, 101},  // between two samples
  };
  for (const Case& c : cases) {
    Fixture f;
    f.s.SetHorizontalStart(c.start, 0);
    f.s.SetHorizontalSpan(c.span, 0);
    f.ws.UpdateX();
    const sXWindow& x = f.ws.X();
    EXPECT_EQ(x.status, c.status) << c.start;
    if (c.status == kWindowValid || c.status == kWindowNothingInside) {
      EXPECT_EQ(x.attribute.first, c.first) << c.start;
      EXPECT_EQ(x.attribute.last, c.last) << c.start;
    }
  }
}

TEST(WindowSigTest, ColumnsAndPixelsPerSample) {
  Fixture f;
  f.ws.UpdateX();
  const sXWindowBlock& b = f.ws.X().attribute;
  EXPECT_NEAR(b.timePerPixel, 2e-6, 1e-15);
  EXPECT_NEAR(b.xFirst, 0.5, 1e-3);  // half a pixel inside the left guard
  EXPECT_NEAR(b.pixelsPerSample, 0.5, 1e-9);
  EXPECT_EQ(f.ws.ShownPointCount(), 1000);
  EXPECT_FALSE(f.ws.IsWholeRecordShown());  // the last sample lands just right of the grid
  f.s.SetLastIndex(998, 0);
  f.ws.UpdateX();
  EXPECT_TRUE(f.ws.IsWholeRecordShown());
}

TEST(WindowSigTest, UnusableGeometryShowsNothingRatherThanDividing) {
  const double bad[] = {0.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    Fixture f;
    f.s.SetHorizontalSpan(v, 0);
    f.ws.UpdateX();
    EXPECT_EQ(f.ws.ShownPointCount(), 0) << v;
    Fixture g;
    g.s.SetSampleInterval(v, 0);
    g.ws.UpdateX();
    EXPECT_EQ(g.ws.ShownPointCount(), 0) << v;
    Fixture h;
    h.s.SetVerticalRange(v, 0);
    h.ws.UpdateY();
    EXPECT_NE(h.ws.yStatus, kWindowValid) << v;
  }
}

TEST(WindowSigTest, VersusTimePerPixelIsFiveThirdsOfSpanPerWidth) {
  Fixture f;
  f.s.SetKind(4, 0);
  f.ws.SelectStrategies();
  f.ws.UpdateX();
  EXPECT_NEAR(f.ws.X().current.timePerPixel, 1e-3 / 500 * 5.0 / 3.0, 1e-15);
}

TEST(WindowSigTest, LinearYRangeOfTheGrid) {
  Fixture f;
  f.ws.UpdateY();
  EXPECT_EQ(f.ws.yStatus, kWindowValid);
  EXPECT_FLOAT_EQ(f.ws.valuePerPixel, -8.0f / 400);
  EXPECT_FLOAT_EQ(f.ws.bottomValue, -4.0f - 0.01f);
  // The codes whose rows lie inside the 400 rows: +-4 V at 1 mV a code.
  EXPECT_NEAR(f.ws.firstCode, -4010, 2);
  EXPECT_NEAR(f.ws.lastCode, 4010, 2);
  EXPECT_LT(f.ws.rowOfFirstCode, 401.0f);
  EXPECT_GE(f.ws.rowOfLastCode, 0.0f);
  // Every code above the window: data above it.
  f.s.SetVerticalOffset(1000.0, 0);
  f.ws.UpdateY();
  EXPECT_EQ(f.ws.yStatus, kWindowDataBeyondHigh);
  f.s.SetVerticalOffset(-1000.0, 0);
  f.ws.UpdateY();
  EXPECT_EQ(f.ws.yStatus, kWindowDataBeyondLow);
}

// A vertical histogram's values run to the right: the same range over the grid's 500 columns, for
// memories and histograms alike.
TEST(WindowSigTest, VerticalHistogramValuesRunAlongTheColumns) {
  for (const int32_t category : {kCategoryMemory, kCategoryHistogram}) {
    datatest::Signal h(52, category);
    cWindowSig ws(&h, 0);
    h.SetKind(5, 0);
    h.SetVerticalIncrement(1e-3, 0);
    h.SetVerticalOffset(0.0, 0);
    h.SetVerticalRange(8.0, 0);
    h.SetVerticalCentre(0.0, 0);
    ws.SelectStrategies();
    ws.UpdateY();
    EXPECT_EQ(ws.yStatus, kWindowValid) << category;
    EXPECT_FLOAT_EQ(ws.valuePerPixel, 8.0f / 500) << category;  // positive: to the right
    EXPECT_FLOAT_EQ(ws.bottomValue, -4.0f - 0.008f) << category;
    EXPECT_FLOAT_EQ(ws.topValue, 4.0f + 0.008f) << category;
    EXPECT_NEAR(ws.firstCode, -4008, 2) << category;
    EXPECT_NEAR(ws.lastCode, 4008, 2) << category;
    EXPECT_GE(ws.rowOfFirstCode, 0.0f) << category;  // columns inside 0 .. 500
    EXPECT_LT(ws.rowOfLastCode, 501.0f) << category;
    EXPECT_GT(ws.pixelsPerCode, 0.0f) << category;
    // Every code right of the window, then left of it.
    h.SetVerticalOffset(1000.0, 0);
    ws.UpdateY();
    EXPECT_EQ(ws.yStatus, kWindowDataBeyondHigh) << category;
    h.SetVerticalOffset(-1000.0, 0);
    ws.UpdateY();
    EXPECT_EQ(ws.yStatus, kWindowDataBeyondLow) << category;
  }
}

TEST(WindowSigTest, DigitalTraceNeverThinnerThanOneAndAHalfPixels) {
  datatest::Signal d(4, kCategoryDigital);
  cWindowSig ws(&d, 0);
  d.SetKind(2, 0);
  ws.SelectStrategies();
  for (double range : {0.0, 0.001, -1.0}) {
    d.SetVerticalRange(range, 0);
    ws.UpdateY();
    EXPECT_FLOAT_EQ(ws.pixelsPerCode, 1.5f) << range;
    EXPECT_FLOAT_EQ(ws.rowOfFirstCode - ws.rowOfLastCode, 3.0f) << range;
  }
  d.SetVerticalRange(0.1, 0);  // 0.1 x 200 - 3
  ws.UpdateY();
  EXPECT_FLOAT_EQ(ws.pixelsPerCode, 17.0f);
}

TEST(WindowSigTest, LogarithmicScaleOfOneDecadeAndPositionZero) {
  Fixture f;
  SignalAnalysisRecord(44)->verticalScaleMode = 1;
  f.s.SetVerticalRange(1.0, 0);
  f.s.SetVerticalCentre(0.0, 0);
  f.ws.UpdateY();
  EXPECT_FLOAT_EQ(f.ws.valuePerPixel, -1.0f / 400);  // one decade over the grid's height
  const float bottom = f.ws.bottomValue, top = f.ws.topValue;
  f.s.SetVerticalCentre(1.0, 0);
  f.ws.UpdateY();
  EXPECT_FLOAT_EQ(f.ws.bottomValue, bottom);  // position 0 behaves as 1
  EXPECT_FLOAT_EQ(f.ws.topValue, top);
  SignalAnalysisRecord(44)->verticalScaleMode = 0;
}

TEST(WindowSigTest, HistogramAndDatabaseWindows) {
  Fixture f;
  f.s.SetKind(5, 0);
  f.ws.SelectStrategies();
  f.ws.UpdateX();
  EXPECT_NEAR(f.ws.X().current.timePerPixel, 1e-3 / 400, 1e-15);  // the bins run up the grid
  EXPECT_EQ(f.ws.X().status, kWindowValid);

  EnsureSignalMgr(sSignalMgrConfig());
  cDatabaseSignal* db = g_pSignalMgr->Database();
  ASSERT_NE(db, nullptr);
  cWindowSig ws(db, 0);
  db->SetKind(7, 0);
  ws.SelectStrategies();
  for (int32_t columns : {1, 251}) {
    ASSERT_TRUE(db->SetDatabaseSize(columns, 100));
    ws.UpdateX();
    EXPECT_DOUBLE_EQ(ws.X().current.pixelsPerSample, columns == 1 ? 1.0 : 2.0) << columns;
    EXPECT_EQ(ws.X().current.last, columns - 1);
  }
  DeleteSignalMgr();
}

// The histogram measurements walk the measured range of a vertical histogram's window: it covers
// its bins whatever an earlier kind of the signal left there.
TEST(WindowSigTest, VerticalHistogramMeasuresEveryBin) {
  Fixture f;
  f.ws.UpdateX();  // a horizontal record first: 0 .. 999
  f.s.SetKind(5, 0);
  f.s.SetLastIndex(234, 0);
  f.ws.SelectStrategies();
  f.ws.UpdateX();
  ASSERT_EQ(f.ws.X().status, kWindowValid);
  EXPECT_EQ(f.ws.X().measureFirst, 0);
  EXPECT_EQ(f.ws.X().measureLast, 234);
  EXPECT_EQ(f.ws.X().functionFirst, 0);
  EXPECT_EQ(f.ws.X().functionLast, 234);
}

// The measured range follows the measurement gating: the whole record, the shown samples, or the
// samples between the two limits, clamped to the record; the gating goes back at the scope's end.
TEST(WindowSigTest, MeasuredRangeFollowsTheMeasurementGating) {
  struct Case {
    sMeasurementGating gating;
    int32_t first, last;
  } cases[] = {
      {{kGatingWholeRecord, 0.0, 0.0}, 0, 999},
      {{kGatingOnScreen, 0.0, 0.0}, 100, 150},
      {{kGatingBetweenLimits, 200e-6, 300e-6}, 200, 300},
      {{kGatingBetweenLimits, -1e-3, 5e-3}, 0, 999},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.s.SetHorizontalStart(100e-6, 0);
    f.s.SetHorizontalSpan(50e-6, 0);
    {
      cMeasurementGatingScope scope(c.gating);
      f.ws.UpdateX();
    }
    EXPECT_EQ(f.ws.X().measureFirst, c.first) << c.gating.mode;
    EXPECT_EQ(f.ws.X().measureLast, c.last) << c.gating.mode;
    EXPECT_EQ(g_MeasurementGating.mode, kGatingWholeRecord);
  }
}

TEST(WindowSigTest, FunctionRangeNeverDeeperThanTheDeepestFunctionRecord) {
  Fixture f;
  g_BufferMgrSettings.maxFunctionDepth = 100;
  f.ws.UpdateX();
  EXPECT_EQ(f.ws.X().functionFirst, 0);
  EXPECT_EQ(f.ws.X().functionLast, 99);
  g_BufferMgrSettings.maxFunctionDepth = 16777216;
}

TEST(WindowSigTest, FetchedRecordRemapsTheCurrentBlockOnly) {
  Fixture f;
  f.ws.UpdateX();
  const sXWindowBlock attribute = f.ws.X().attribute;
  // 500 points at 2 us: every second sample.
  f.ws.UpdateFromData(500, 2e-6, 0.0);
  EXPECT_EQ(f.ws.X().current.last, 499);
  EXPECT_NEAR(f.ws.X().current.pixelsPerSample, 1.0, 1e-9);
  EXPECT_EQ(f.ws.X().attribute.last, attribute.last);
  EXPECT_EQ(f.ws.DataCount(), 500);
  EXPECT_FALSE(f.ws.KeyDiffers(2e-6, 0.0, 500));
}

}  // namespace window_sig_test
