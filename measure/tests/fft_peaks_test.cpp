// The FFT peak finder on small scripted records (columns of ten samples unless a case says
// otherwise), and the four FFT peak measurements on a record with a frequency axis.
#include "measure/fft_peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/tests/meas_record_fixture.h"
#include "signals/window_sig.h"

namespace fft_peaks_test {

// Codes 0 but for the given peaks {index: code}, `points` long.
std::vector<int16_t> Peaks(int32_t points, const std::map<int32_t, int16_t>& peaks) {
  // Indexing is unchecked, so the peak positions must be below points.
  std::vector<int16_t> v(static_cast<size_t>(points), 0);
  for (const auto& [index, code] : peaks) v[static_cast<size_t>(index)] = code;
  return v;
}

sFftPeakRecord Over(const std::vector<int16_t>& codes) {
  sFftPeakRecord r;
  // The record borrows the samples, so the vector must stay alive and unchanged in size while it
  // is used.
  r.codes = codes.data();
  r.count = static_cast<int32_t>(codes.size());
  r.firstShown = 0;
  // The last shown sample is included in the range.
  r.lastShown = r.count - 1;
  // A tenth of a pixel per sample puts ten samples in a column, so samples 0 to 9 share the first.
  r.pixelsPerSample = 0.1;
  // With increment 1 and offset 0, a level in the table is directly a code.
  r.increment = 1.0;
  r.offset = 0.0;
  r.smallestCode = -100;
  r.largestCode = 1000;
  return r;
}

TEST(FftPeakFinder, Table) {
  struct sCase {
    const char* what;
    std::vector<int16_t> codes;
    int32_t n;
    double level;
    // Status 29 stands for no such peak, and the index is then 0.
    int32_t status, index;
    double increment = 1.0;
    // When set, the hysteresis is 3 divided by the increment, in codes: 3 / 0.5 = 6, and a rise
    // must be larger than that. When clear, it is a fixed 10 codes.
    bool hysteresisSet = false;
    int32_t largestCode = 1000;
  } cases[] = {
      {"two peaks in one column count once, as the highest",
       Peaks(40, {{3, 50}, {6, 80}, {25, 60}}), 1, 20.0, 0, 6},
      {"the next column's peak is the second", Peaks(40, {{3, 50}, {6, 80}, {25, 60}}), 2, 20.0, 0,
       25},
      {"a peak below the level is not counted", Peaks(40, {{3, 50}, {15, 90}}), 1, 70.0, 0, 15},
      {"a flat top reports its leftmost sample", Peaks(40, {{12, 40}, {13, 40}, {14, 40}}), 1, 20.0,
       0, 12},
      {"hysteresis word set, increment 0.5: 6 codes, a rise of 7 counts",
       Peaks(40, {{5, 6}, {15, 7}, {25, 12}}), 1, 1.0, 0, 15, 0.5, true},
      {"hysteresis word clear: 10 codes", Peaks(40, {{5, 6}, {15, 7}, {25, 12}}), 1, 1.0, 0, 25,
       0.5},
      {"10 codes on a format whose range is 8", Peaks(40, {{5, 6}}), 1, 1.0, 29, 0, 1.0, false,
       -92},
      {"the samples run out before the peak", Peaks(40, {{5, 60}}), 2, 20.0, 29, 0},
      {"no peak at all", Peaks(40, {}), 1, 20.0, 29, 0},
      {"peak number 0", Peaks(40, {{5, 60}}), 0, 20.0, 29, 0},
      {"a negative peak number", Peaks(40, {{5, 60}}), -1, 20.0, 29, 0},
      {"a level that is not finite", Peaks(40, {{5, 60}}), 1, std::nan(""), 29, 0},
      {"a level above the format", Peaks(40, {{5, 60}}), 1, 2000.0, 29, 0},
      {"fewer than three shown samples", Peaks(3, {{1, 60}}), 1, 20.0, 29, 0},
  };
  for (const sCase& c : cases) {
    sFftPeakRecord r = Over(c.codes);
    r.increment = c.increment;
    r.hysteresisSet = c.hysteresisSet;
    // The smallest code stays at -100, so a largest code of -92 leaves a range of 8, less than the
    // hysteresis of 10.
    r.largestCode = c.largestCode;
    const sFftPeak p = FindFftPeakIn(r, c.n, c.level);
    EXPECT_EQ(p.status, c.status) << c.what;
    EXPECT_EQ(p.index, c.index) << c.what;
    // A failure carries index 0, which names no peak, so the code is compared on success only.
    if (c.status == 0) {
      EXPECT_EQ(p.code, c.codes[static_cast<size_t>(c.index)]) << c.what;
    }
  }
}

TEST(FftPeakFinder, OneColumnPerSampleAndManyColumnsPerSample) {
  const std::vector<int16_t> codes = Peaks(60, {{10, 50}, {11, 70}, {30, 40}, {45, 90}});
  // At one or more columns per sample no two samples share a column. The 50 and 70 at samples 10
  // and 11 must still count as one peak, because the record does not fall between them.
  for (double perSample : {1.0, 3.0}) {
    sFftPeakRecord r = Over(codes);
    r.pixelsPerSample = perSample;
    EXPECT_EQ(FindFftPeakIn(r, 1, 20.0).index, 11) << perSample;  // the top of a two-sample peak
    EXPECT_EQ(FindFftPeakIn(r, 2, 20.0).index, 30) << perSample;
    EXPECT_EQ(FindFftPeakIn(r, 3, 20.0).index, 45) << perSample;
  }
}

class FftPeaks : public cMeasRecordTest {
 protected:
  // Function 1's record: 1 kHz a point from 500 Hz, 0.5 dB a code from -100 dB.
  void SetUp() override {
    cMeasRecordTest::SetUp();
    cScopeSignal* s = Record(kSource, Peaks(80, {{12, 160}, {47, 120}}));
    ASSERT_NE(s, nullptr);
    // Both contexts get the same axes, so the result does not depend on which one is read.
    for (int32_t w = 0; w < 2; ++w) {
      s->SetSampleInterval(1e3, w);
      s->SetSampleOrigin(500.0, w);
      s->SetVerticalIncrement(0.5, w);
      s->SetVerticalOffset(-100.0, w);
    }
    cWindowSig& ws = Window(s);
    // All 80 samples are shown at five per column, which puts the peaks at samples 12 and 47 in
    // columns 2 and 9.
    ws.X().attribute.first = 0;
    ws.X().attribute.last = 79;
    ws.X().attribute.pixelsPerSample = 0.2;
    instance_.source = kSource;
    instance_.params = &params_;
    instance_.markerLink = 1;
    // Words 2 and 3 hold the numbers of the first and second peak; the single-peak measurements
    // use the first.
    params_.words[2] = 1;
    params_.words[3] = 2;
    // -80 dB is code (-80 + 100) / 0.5 = 40, below both peaks.
    SetAuxValue1(params_, -80.0);
  }
  void TearDown() override {
    InstallFftPeakNeighbours(nullptr);
    cMeasRecordTest::TearDown();
  }
  static constexpr int32_t kSource = 0;
  sMeasInstance instance_;
  sMeasParams params_;
};

TEST_F(FftPeaks, FrequenciesAndMagnitudesWithTheirMarkers) {
  using tCompute = int32_t (*)(sMeasInstance*, int32_t*, double*, uint32_t);
  // Code 160 at point 12 is -20 dB at 12.5 kHz, and code 120 at point 47 is -40 dB at 47.5 kHz.
  // Differences are second minus first: 35 kHz and -20 dB. x2 and y2 are where the second marker
  // belongs: on the same peak for a single-peak measurement, on the second peak for a difference.
  struct sCase {
    tCompute compute;
    double value;
    double x2, y2;
  } cases[] = {
      {ComputeFftFrequency, 12 * 1e3 + 500.0, 12 * 1e3 + 500.0, 160 * 0.5 - 100.0},
      {ComputeFftMagnitude, 160 * 0.5 - 100.0, 12 * 1e3 + 500.0, 160 * 0.5 - 100.0},
      {ComputeFftDeltaFrequency, (47 - 12) * 1e3, 47 * 1e3 + 500.0, 120 * 0.5 - 100.0},
      {ComputeFftDeltaMagnitude, (120 - 160) * 0.5, 47 * 1e3 + 500.0, 120 * 0.5 - 100.0},
  };
  for (const sCase& c : cases) {
    // Cleared on each round so that markers left by the previous measurement cannot satisfy the
    // checks.
    g_MarkerRequest = sMarkerRequest{};
    int32_t status = -9;
    double value = 0.0;
    c.compute(&instance_, &status, &value, 1);
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_EQ(g_MarkerRequest.request, 3);
    EXPECT_DOUBLE_EQ(g_MarkerRequest.time1, 12 * 1e3 + 500.0);
    EXPECT_DOUBLE_EQ(g_MarkerRequest.time2, c.x2);
    EXPECT_FLOAT_EQ(g_MarkerRequest.level1, 160 * 0.5 - 100.0);
    EXPECT_FLOAT_EQ(g_MarkerRequest.level2, c.y2);
  }
}

TEST_F(FftPeaks, FailuresLeaveValueAndMarkers) {
  params_.words[3] = 3;  // there is no third peak
  g_MarkerRequest = sMarkerRequest{};
  int32_t status = -9;
  // A recognisable value: the measurement must not write its output when it fails.
  double value = 7.0;
  ComputeFftDeltaFrequency(&instance_, &status, &value, 1);
  EXPECT_EQ(status, 29);
  EXPECT_EQ(value, 7.0);
  EXPECT_EQ(g_MarkerRequest.request, 0);
  // Without parameters there is no peak number or level, and this also ends in status 29 rather
  // than a null access.
  instance_.params = nullptr;
  ComputeFftFrequency(&instance_, &status, &value, 1);
  EXPECT_EQ(status, 29);
}

TEST_F(FftPeaks, TheHysteresisWordComesFromTheMathFunctions) {
  // With the word clear the hysteresis is 10 codes and the peak of 160 counts; with it set and an
  // increment of 0.01 it is 300 codes, more than any rise of the record.
  class cSet : public cFftPeakNeighbours {
   public:
    bool FftHysteresisSet(int32_t source) override { return source == kSource; }
  };
  // Both contexts change together, as in SetUp. At this increment the level of -99.5 is code 50,
  // which both peaks still exceed, so the hysteresis alone decides the outcome.
  g_pSignalMgr->Signal(kSource)->SetVerticalIncrement(0.01, 0);
  g_pSignalMgr->Signal(kSource)->SetVerticalIncrement(0.01, 1);
  SetAuxValue1(params_, -99.5);
  EXPECT_EQ(FindFftPeak(kSource, 1, -99.5).index, 12);  // 10 codes: 160 counts
  // The installed object is owned by the finder from here on; TearDown removes it by installing
  // null.
  InstallFftPeakNeighbours(std::make_unique<cSet>());
  EXPECT_EQ(FindFftPeak(kSource, 1, -99.5).status, 29);  // 300 codes: nothing rises that far
}

}  // namespace
