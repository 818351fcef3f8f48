// The histogram measurements on scripted histograms, run in the order of their prerequisites:
// Hits and Peak, Mean and Median, Std Dev, the shares, Min, Max and p-p; and the database's times
// of the minimum and maximum.
#include "measure/hist_measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/histogram_results.h"
#include "measure/tests/meas_record_fixture.h"
#include "signals/function_signal.h"
#include "signals/signal_classes.h"

namespace hist_measurements_test {

constexpr int32_t kHistogram = 0;         // the measured bins (a channel standing in)
constexpr int32_t kHistogramSignal = 52;  // the histogram whose totals the hits and peak read
constexpr int32_t kHole = 0x7A000000;

struct sResult {
  int32_t status = -99;
  double value = 0.0;
};

class HistMeasurements : public cMeasRecordTest {
 protected:
  void TearDown() override {
    g_HistogramResults = sHistogramResults();
    cMeasRecordTest::TearDown();
  }
  // The totals of the histogram signal.
  static cHistogramSignal* Totals() {
    auto* h = dynamic_cast<cHistogramSignal*>(g_pSignalMgr->Signal(kHistogramSignal));
    EXPECT_NE(h, nullptr);
    return h;
  }
  // A record holding `bins` (kind 5, bin i at i x 1 us), with the histogram's totals.
  cScopeSignal* Make(const std::vector<int32_t>& bins, int32_t kind = 5) {
    cScopeSignal* s = Record32(kHistogram, bins, kFormatSigned32, kind);
    cHistogramSignal* h = Totals();
    double total = 0;
    int32_t peak = 0;
    for (int32_t b : bins) {
      if (b >= kHole) continue;
      total += b;
      peak = std::max(peak, b);
    }
    h->SetTotalHits(static_cast<float>(total));
    h->SetPeakCount(peak);
    s->SetVerticalIncrement(1.0, 0);
    return s;
  }
  void Show(cScopeSignal* s, int32_t first, int32_t last) {
    Window(s).X().measureFirst = first;
    Window(s).X().measureLast = last;
  }
  static sResult Run(tHistComputeFn fn, int32_t source = kHistogram, int32_t markers = 0) {
    sMeasKernelInstance in;
    in.source = source;
    in.markersLinked = markers;
    sResult r;
    fn(in, &r.status, &r.value, 1);
    return r;
  }
  // The chain of a pass over the statistics.
  void Statistics() {
    Run(HistHits);
    Run(HistMean);
    Run(HistStdDev);
  }
};

// A Gaussian of a million hits, mean 200.3 bins and deviation 40 bins, over 401 bins (fine
// enough that the bins a share band cuts into add less than a point).
constexpr double kMeanBins = 200.3, kSigmaBins = 40.0;
std::vector<int32_t> Gaussian() {
  std::vector<int32_t> bins(401);
  for (int32_t i = 0; i < 401; ++i) {
    const double z = (i - kMeanBins) / kSigmaBins;
    bins[i] = static_cast<int32_t>(
        std::lround(1e6 / (kSigmaBins * std::sqrt(2 * M_PI)) * std::exp(-0.5 * z * z)));
  }
  return bins;
}

TEST_F(HistMeasurements, AGaussianHistogram) {
  cScopeSignal* h = Make(Gaussian());
  Statistics();
  const double bin = 1e-6;
  EXPECT_EQ(g_HistogramResults.hitsStatus, 0);
  EXPECT_NEAR(g_HistogramResults.mean, kMeanBins * bin, bin);
  EXPECT_NEAR(Run(HistMedian).value, kMeanBins * bin, bin);
  EXPECT_NEAR(g_HistogramResults.deviation, kSigmaBins * bin, bin);
  EXPECT_NEAR(Run(HistShare1).value, 68.3, 1.0);
  EXPECT_NEAR(Run(HistShare2).value, 95.4, 1.0);
  EXPECT_NEAR(Run(HistShare3).value, 99.7, 1.0);
  EXPECT_EQ(Run(HistShare3).status, 0);
  // A window of part of the bins walks them: fewer hits than the whole.
  Show(h, 160, 240);
  const sResult hits = Run(HistHits);
  EXPECT_EQ(hits.status, 0);
  EXPECT_LT(hits.value, Totals()->TotalHits());
  EXPECT_GT(hits.value, 0.6 * Totals()->TotalHits());
}

TEST_F(HistMeasurements, HitsAndPeakOfAFullWindowComeFromTheTotals) {
  cScopeSignal* h = Make({1, 5, 2});
  // Totals that the bins do not add up to show that nothing was walked.
  Totals()->SetTotalHits(100.0f);
  Totals()->SetPeakCount(40);
  EXPECT_DOUBLE_EQ(Run(HistHits).value, 100.0);
  EXPECT_DOUBLE_EQ(Run(HistPeak).value, 40.0);
  EXPECT_EQ(g_HistogramResults.peak, 40);
  Show(h, 1, 2);
  EXPECT_DOUBLE_EQ(Run(HistHits).value, 7.0);
  EXPECT_DOUBLE_EQ(Run(HistPeak).value, 5.0);
  EXPECT_FLOAT_EQ(g_HistogramResults.totalHits, 7.0f);
}

TEST_F(HistMeasurements, AnEmptyHistogram) {
  cScopeSignal* h = Make({0, 0, 0, 0});
  struct sCase {
    const char* name;
    int32_t first, last;
    int32_t hits;
  } windows[] = {{"full window", 0, 3, 0}, {"partial window", 1, 2, 24}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    Show(h, w.first, w.last);
    const sResult hits = Run(HistHits);
    EXPECT_EQ(hits.status, w.hits);
    EXPECT_EQ(hits.value, 0.0);
    for (tHistComputeFn fn : {HistMean, HistMedian, HistStdDev, HistShare1, HistShare2, HistShare3})
      EXPECT_EQ(Run(fn).status, 24);
  }
}

TEST_F(HistMeasurements, AWindowThatDoesNotShowTheRecord) {
  cScopeSignal* h = Make({1, 2, 3});
  Window(h).X().status = kWindowNothingInside;
  for (tHistComputeFn fn :
       {HistHits, HistPeak, HistMean, HistMedian, HistStdDev, HistShare1, HistMin, HistMax})
    EXPECT_EQ(Run(fn).status, 24);
  EXPECT_EQ(g_MeasScratch.vMinStatus, 24);
  EXPECT_EQ(Run(HistPeakToPeak).status, 24);
}

TEST_F(HistMeasurements, PrerequisiteStatusesPassOn) {
  Make({1, 2, 3});
  Statistics();
  struct sCase {
    const char* name;
    int32_t meanStatus, deviationStatus;
    int32_t deviation, share;
  } cases[] = {
      {"both fine", 0, 0, 0, 0},
      {"a questionable mean", 2, 0, 1, 1},
      {"a failed mean", 23, 0, 23, 23},
      {"a failed deviation", 0, 20, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_HistogramResults.meanStatus = c.meanStatus;
    g_HistogramResults.deviationStatus = c.deviationStatus;
    EXPECT_EQ(Run(HistShare1).status, c.share);
    EXPECT_EQ(Run(HistStdDev).status, c.deviation);
  }
}

TEST_F(HistMeasurements, HoleAndClipBins) {
  Make({3, kHole, 3});
  Statistics();
  EXPECT_EQ(g_HistogramResults.meanStatus, 0);
  EXPECT_NEAR(g_HistogramResults.mean, 1e-6, 1e-12);  // bins 0 and 2, the hole between skipped
  Make({3, 0x7E000000, 3});
  Show(g_pSignalMgr->Signal(kHistogram), 0, 1);  // a partial window walks the clip bin
  EXPECT_EQ(Run(HistHits).status, 20);
  EXPECT_EQ(Run(HistMean).status, 24);  // hits failed
}

TEST_F(HistMeasurements, MinMaxAndPeakToPeak) {
  cScopeSignal* h = Make({4, 0, 0, 2, 0, 6, 0, 0});
  h->SetSampleOrigin(-1e-6, 0);
  Show(h, 2, 7);
  const sResult min = Run(HistMin, kHistogram, 1);
  EXPECT_EQ(min.status, 0);
  EXPECT_NEAR(min.value, 2e-6, 1e-12);                     // bin 3
  EXPECT_EQ(g_MarkerRequest.request, kMarkerLevelsValid);  // a vertical histogram
  const sResult max = Run(HistMax);
  EXPECT_NEAR(max.value, 4e-6, 1e-12);  // bin 5
  EXPECT_NEAR(Run(HistPeakToPeak).value, 2e-6, 1e-12);
  // A questionable extreme still gives p-p with status 0.
  g_MeasScratch.vMinStatus = 2;
  EXPECT_EQ(Run(HistPeakToPeak).status, 0);
  Show(h, 6, 7);
  EXPECT_EQ(Run(HistMax).status, 24);
  EXPECT_EQ(Run(HistPeakToPeak).status, 24);
}

// "V min", "V max" and "V p-p" whose source is a histogram measure the histogrammed quantity: the
// positions of its first and last occupied shown bin, as Min and Max give them (not the bin
// counts its samples hold), with the markers on the histogrammed axis.
TEST_F(HistMeasurements, VoltageExtremesOfAHistogramAreItsOccupiedRange) {
  struct sCase {
    int32_t kind;
    int32_t first, last;
    int32_t status;
    double vMin, vMax;
  } cases[] = {
      {5, 0, 7, 0, -1e-6, 4e-6},  // bins 0 and 5
      {6, 0, 7, 0, -1e-6, 4e-6},
      {5, 2, 7, 0, 2e-6, 4e-6},   // the window starts after bin 0: bin 3 is the first
      {5, 6, 7, 24, 0.0, 0.0},    // no occupied bin shown
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " bins " << c.first << "-" << c.last);
    cScopeSignal* h = Make({4, 0, 0, 2, 0, 6, 0, 0}, c.kind);
    h->SetSampleOrigin(-1e-6, 0);
    Show(h, c.first, c.last);
    g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = kMeasValid;
    Run(ComputeMeasMinMax);
    g_MarkerRequest = sMarkerRequest();
    const sResult max = Run(ComputeVMax, kHistogram, 1);
    const sResult min = Run(ComputeVMin);
    const sResult pp = Run(ComputeVpp);
    EXPECT_EQ(max.status, c.status);
    EXPECT_EQ(min.status, c.status);
    EXPECT_EQ(pp.status, c.status);
    if (c.status != 0) continue;
    EXPECT_NEAR(min.value, c.vMin, 1e-12);
    EXPECT_NEAR(max.value, c.vMax, 1e-12);
    EXPECT_NEAR(pp.value, c.vMax - c.vMin, 1e-12);
    EXPECT_EQ(g_MarkerRequest.request, kMarkerTimesValid);
  }
}

TEST_F(HistMeasurements, ScaleAndOffsetOfTheDisplay) {
  cScopeSignal* h = Make({1, 2});
  h->SetVerticalRange(100.0, 0);
  h->SetVerticalCentre(50.0, 0);
  h->SetHorizontalSpan(8e-6, 0);
  h->SetHorizontalStart(1e-6, 0);
  // The log offset reads the histogram signal's own display.
  cHistogramSignal* t = Totals();
  t->SetCurrentContext(0);
  t->SetVerticalRange(100.0, 0);
  t->SetVerticalCentre(50.0, 0);
  t->SetVerticalIncrement(1.0, 0);
  t->SetVerticalOffset(0.0, 0);
  EXPECT_DOUBLE_EQ(Run(HistScaleLinear).value, 100.0 * static_cast<double>(0.1f));
  EXPECT_DOUBLE_EQ(Run(HistScaleLog).value, 4.0);
  EXPECT_DOUBLE_EQ(Run(HistOffsetLinear).value, 0.0);
  EXPECT_DOUBLE_EQ(Run(HistXScale).value, 1e-6);
  EXPECT_DOUBLE_EQ(Run(HistXPosition).value, 5e-6);
  // log offset: 20 x (log 50 - 0.5 log 100 - log 2)
  EXPECT_NEAR(Run(HistOffsetLog).value, 20.0 * (std::log10(50.0) - 1.0 - std::log10(2.0)), 1e-9);
  t->SetPeakCount(0);
  EXPECT_EQ(Run(HistOffsetLog).value, 0.0);
  // Another kind has no scale.
  h->SetKind(0, 0);
  EXPECT_EQ(Run(HistScaleLinear).status, 4);
  EXPECT_EQ(Run(HistXScale).status, 4);
  h->SetKind(6, 0);
  EXPECT_DOUBLE_EQ(Run(HistScaleLinear).value, 12.5);
}

TEST_F(HistMeasurements, DatabaseTimesOfTheExtremes) {
  cDatabaseSignal* db = g_pSignalMgr->Database();
  ASSERT_TRUE(db->SetDatabaseSize(4, 3));
  for (int32_t w = 0; w < 2; ++w) {
    db->SetKind(7, w);
    db->SetSampleInterval(1e-3, w);
    db->SetSampleOrigin(-1e-3, w);
  }
  db->SetCurrentContext(0);
  // Display row 0 (storage row 2) has a hit in column 2; display row 2 none.
  db->Cells()[2 * 3 + 2] = 1;
  sMeasScratch& m = g_MeasScratch;
  m.rawMinCode = 0;
  m.rawMaxCode = 2;
  struct sCase {
    const char* name;
    int32_t minStatus, maxStatus;
    int32_t tmin, tmax;
  } cases[] = {
      {"both fine", 0, 0, 0, 6},
      {"a questionable minimum makes the maximum questionable", 1, 0, 1, 6},
      {"a failed maximum", 0, 21, 0, 21},
      {"a failed minimum", 22, 0, 22, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.vMinStatus = c.minStatus;
    m.vMaxStatus = c.maxStatus;
    const sResult tmin = Run(TimeOfDatabaseMinimum, db->GetId());
    EXPECT_EQ(tmin.status, c.tmin);
    if (c.tmin < 4) {
      EXPECT_DOUBLE_EQ(tmin.value, 1e-3);
    }
    EXPECT_EQ(Run(TimeOfDatabaseMaximum, db->GetId()).status, c.tmax);
  }
  // The maximum's row holding a hit, with a questionable minimum.
  db->Cells()[3 * 3 + 0] = 1;
  m.vMinStatus = 1;
  m.vMaxStatus = 0;
  const sResult tmax = Run(TimeOfDatabaseMaximum, db->GetId());
  EXPECT_EQ(tmax.status, 1);
  EXPECT_DOUBLE_EQ(tmax.value, 2e-3);
}

}  // namespace
