// The 32-bit histogram, summing and search walks, the 16-bit code histogram, the 32-bit sum
// kernels and the find-point read step, on scripted records.
#include "measure/hist_iterators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/tests/meas_record_fixture.h"
#include "measure/wide_sum_kernels.h"
#include "signals/data_desc.h"

namespace hist_iterators_test {

// Drives the 32-bit bin walks, the 16-bit code histogram, the sum kernels and the find-point read
// over records of a few samples whose results can be worked out by hand. A test writes bins or
// codes into signal 0 through the fixture, builds an iterator on a window of that signal, runs it
// once and reads its result fields. The kernels instead take an instance naming the source, write
// status and value through pointers, and leave their marker request in a global. The three codes
// below are special values mixed in among ordinary counts.
constexpr int32_t kHole = 0x7A000000;
constexpr int32_t kLowClip = 0x7C000000;
constexpr int32_t kHighClip = 0x7E000000;

class HistIterators : public cMeasRecordTest {
 protected:
  // Each call rewrites the record of signal 0, so finish the walks over one set of bins before
  // asking for the next. EXPECT is used because gtest's ASSERT macros cannot be used in a function
  // that returns a value; a null pointer therefore still reaches the caller.
  cScopeSignal* Bins(const std::vector<int32_t>& bins, int32_t kind = 5) {
    cScopeSignal* s = Record32(0, bins, kFormatSigned32, kind);
    EXPECT_NE(s, nullptr);
    return s;
  }
};

// `clean` sets the census flag on the signal, `checked` is the argument of Run and `ok` its
// expected return. `sum` is checked for failing runs too.
struct sRunCase {
  const char* name;
  std::vector<int32_t> bins;
  bool clean, checked;
  bool ok;
  int32_t status;
  double sum;
};

TEST_F(HistIterators, TheSummingRunOverBins) {
  // A clip makes the run fail but does not discard the ordinary bins: {low clip, 4, high clip}
  // gives status 22 and still a sum of 4. Status 23 means that no bin at all was counted.
  const sRunCase cases[] = {
      {"plain bins", {1, 2, 3}, false, true, true, 0, 6},
      {"only special bins: nothing counted", {kHole, kHole}, false, true, false, 23, 0},
      {"unchecked: the empty walk still fails in the sum", {kHole}, false, false, false, 23, 0},
      {"a high-clip bin", {1, kHighClip}, false, true, false, 20, 1},
      {"a low-clip bin", {1, kLowClip}, false, true, false, 21, 1},
      {"both clips", {kLowClip, 4, kHighClip}, false, true, false, 22, 4},
      {"holes are skipped without a flag", {kHole, 5}, false, true, true, 0, 5},
      {"a clean record counts every bin", {2, 3}, true, true, true, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* s = Bins(c.bins);
    SetFlags(s, c.clean ? kSignalCensusDone : 0);
    cQSumIter<int> it(s, 0, static_cast<int32_t>(c.bins.size()));
    EXPECT_EQ(it.Run(c.checked), c.ok);
    EXPECT_EQ(it.status, c.status);
    EXPECT_DOUBLE_EQ(it.sum, c.sum);
    // HasRun holds after failed walks as well, so it tells that Run was called and not that the
    // sum is good.
    EXPECT_TRUE(it.HasRun());
  }
}

TEST_F(HistIterators, HistogramWalks) {
  cScopeSignal* s = Bins({2, 0, 2});
  {
    // Half of the 4 hits is 2, and bin 0 alone holds 2, so equality is enough to stop. The bin
    // that reaches the half is still counted in `remaining`, hence 3 and not 2.
    cHistMedianQSumIter32 it(s, 0, 3, 4.0);
    EXPECT_TRUE(it.Run(true));
    EXPECT_EQ(it.remaining, 3);  // reached at the first bin
  }
  {
    // Half of 10 hits is never reached in 4: the median walk fails.
    cHistMedianQSumIter32 it(s, 0, 3, 10.0);
    EXPECT_FALSE(it.Run(true));
    EXPECT_EQ(it.remaining, 0);
  }
  {
    cHistPeakIter32 it(s, 0, 3);
    EXPECT_TRUE(it.Run(true));
    EXPECT_EQ(it.maxCount, 2);
  }
  // Bins at 1 us spacing: mean of bins 0 and 2 weighted equally is 1 us; its variance 1 us^2.
  s->SetSampleInterval(1.0, 0);
  {
    // The total number of hits is passed in: (2 x 0 us + 2 x 2 us) / 4 = 1 us.
    cHistMeanIter32 it(s, 0, 3, 4.0);
    EXPECT_TRUE(it.Run(true));
    EXPECT_DOUBLE_EQ(it.sum, 1.0);
  }
  {
    // Takes the mean (1.0) ahead of the hits (4.0), so the mean walk has to come first: (2 x 1 + 2
    // x 1) / 4 = 1.
    cHistStdDevIter32 it(s, 0, 3, 1.0, 4.0);
    EXPECT_TRUE(it.Run(true));
    EXPECT_DOUBLE_EQ(it.sum, 1.0);
  }
  // A hole bin is skipped but its position still counts for the bins after it.
  cScopeSignal* h = Bins({kHole, 0, 4});
  h->SetSampleInterval(1.0, 0);
  cHistMeanIter32 it(h, 0, 3, 4.0);
  EXPECT_TRUE(it.Run(false));
  // All 4 hits lie in bin 2, so the mean is 2 us; had the hole shifted the later bins down it
  // would be 1 us.
  EXPECT_DOUBLE_EQ(it.sum, 2.0);
  // The peak of only special bins is 0 on the valid walk.
  cScopeSignal* e = Bins({kHole, kHole});
  cHistPeakIter32 peak(e, 0, 2);
  peak.Run(false);
  EXPECT_EQ(peak.maxCount, 0);
}

TEST_F(HistIterators, SearchWalks) {
  // Bins equal to the key are passed over. In {5, 7, 9, 9} the maximum is therefore the 7 at
  // position 1, and a window that holds just the key finds nothing.
  constexpr int32_t kKey = 9;
  cScopeSignal* s = Bins({5, 7, kKey, kKey});
  cMaxFindIter32 max(s, 0, 4);
  ASSERT_TRUE(max.Run(kKey));
  EXPECT_EQ(max.foundPos, 1);
  cScopeSignal* t = Bins({kKey, 5});
  cMinFindIter32 min(t, 0, 2);
  ASSERT_TRUE(min.Run(kKey));
  EXPECT_EQ(min.foundPos, 1);
  cMinFindIter32 none(t, 0, 1);
  EXPECT_FALSE(none.Run(kKey));

  cScopeSignal* r = Bins({0, kHole, 3, 0, 4, 0});
  // The window starts at bin 1. The hole there is not an occupied bin, so the first is bin 2
  // (offset 1) and the last is bin 4 (offset 3).
  cHistRangeIter32 range(r, 1, 5);
  ASSERT_TRUE(range.FindFirst());
  ASSERT_TRUE(range.FindLast());
  EXPECT_EQ(range.firstBin, 1);  // offsets from the window's first bin
  EXPECT_EQ(range.lastBin, 3);
  EXPECT_EQ(range.found, 1);
  cScopeSignal* empty = Bins({0, kHole});
  cHistRangeIter32 nothing(empty, 0, 2);
  EXPECT_FALSE(nothing.FindFirst());
  EXPECT_FALSE(nothing.FindLast());
  EXPECT_EQ(nothing.found, 0);
}

TEST_F(HistIterators, CodeHistogramCountsTheExtremesOnceMore) {
  // Walk counts every code once and then adds one for the minimum and one for the maximum. Four
  // equal codes are both extremes, so 4 + 1 + 1 = 6. With a shift of 3, 17 falls in bin 2 and its
  // extra count has to land there as well, giving 2.
  struct sCase {
    const char* name;
    std::vector<int16_t> codes;
    int32_t shift;
    int32_t code, count;
  } cases[] = {
      {"one code: count + 2", {40, 40, 40, 40}, 0, 40, 6},
      {"the smallest", {-8, 3, 17}, 0, -8, 2},
      {"a middle code", {-8, 3, 17}, 0, 3, 1},
      {"the extremes shifted like the bins", {-16, 3, 17}, 3, 17 >> 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> bins(65536, 0);
    cScopeSignal* s = Record(0, c.codes);
    const auto n = static_cast<int32_t>(c.codes.size());
    // The pointer is set to the middle of the 65536 bins so that signed codes from -32768 to 32767
    // can index it directly.
    cMinMaxHistIter16 it(s, 0, n, 1, bins.data() + 32768);
    it.Walk(c.shift, it.Min(false), it.Max(false));
    EXPECT_EQ(bins[32768 + c.code], c.count);
  }
}

TEST_F(HistIterators, WideSumKernels) {
  cScopeSignal* s = Bins({1, 2, 3, kHole}, 0);
  sMeasKernelInstance in;
  in.source = 0;
  in.markersLinked = 1;
  // Starts at a value no kernel is expected to give, so a 0 below proves that the status was
  // written.
  int32_t status = -1;
  double value = 0;
  VAvg32(in, &status, &value, 0);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(value, 2e-3, 1e-12);  // mean code 2 at 1 mV a code
  EXPECT_EQ(g_MarkerRequest.request, kMarkerLevelsValid);
  Area32(in, &status, &value, 0);
  // The three ordinary codes add up to 6 mV, times the 1 us sample interval; the hole adds
  // nothing.
  EXPECT_NEAR(value, 6e-3 * 1e-6, 1e-15);
  ACVrms32(in, &status, &value, 0);
  // The deviations from the mean code 2 are -1, 0 and 1, so the mean square is 2/3 of a code
  // squared.
  EXPECT_NEAR(value, std::sqrt(2.0 / 3.0) * 1e-3, 1e-12);
  // The level markers requested by the average do not linger: by now the request has been cleared.
  EXPECT_EQ(g_MarkerRequest.request, 0);
  // Only special codes: nothing counted.
  Bins({kHole, kHole}, 0);
  VAvg32(in, &status, &value, 0);
  EXPECT_EQ(status, 23);
  // A window without data.
  Window(s).X().status = kWindowNothingInside;
  Area32(in, &status, &value, 0);
  EXPECT_EQ(status, 24);
  // A vertical histogram puts the average on the time markers.
  cScopeSignal* v = Bins({4, 4}, 5);
  (void)v;
  VAvg32(in, &status, &value, 0);
  EXPECT_EQ(g_MarkerRequest.request, kMarkerTimesValid);
}

TEST_F(HistIterators, FindPointReadStep) {
  const int16_t kHole16 = 0x7A00, kLow16 = 0x7C00, kHigh16 = 0x7E00;
  cScopeSignal* s = Record(0, {10, 20, kHole16, kLow16, kHigh16, 60});
  // `answer` is ReadPoint's return. A hole is the one case that returns false, and it leaves the
  // state at 0; a position outside the window gives 2, a high clip 3 and a low clip 4. Fractions
  // are cut off to find the sample, so 1.5 reads index 1 (20) and 3.2 reads the low clip at index
  // 3.
  struct sCase {
    const char* name;
    double position;
    bool answer;
    int32_t state;
    double bracket;
    int16_t sample;
  } cases[] = {
      {"the window's first index", 1.0, true, 0, 1.0, 20},
      {"just below it", 0.999, true, 2, 0.0, 0},
      {"a fraction inside", 1.5, true, 0, 1.5, 20},
      {"a hole", 2.0, false, 0, 0.0, 0},
      {"a low clip", 3.2, true, 4, 0.0, 0},
      {"a high clip", 4.0, true, 3, 0.0, 0},
      {"beyond the last index", 6.0, true, 2, 0.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFindPtIter<short> it(s, 1, 5, 0.0, 0, 0, false, 0, false, nullptr);
    // The position is set by hand so that a single read step can be tested without running the
    // search.
    it.position = c.position;
    EXPECT_EQ(it.ReadPoint(), c.answer);
    EXPECT_EQ(it.stepState, c.state);
    EXPECT_EQ(it.ran, c.answer);
    // A good read puts the same position at both ends of the bracket, fraction included; every
    // other outcome leaves the bracket at 0.
    EXPECT_DOUBLE_EQ(it.bracketPos[0], c.bracket);
    EXPECT_DOUBLE_EQ(it.bracketPos[1], c.bracket);
    EXPECT_EQ(it.bracketSample[0], c.sample);
  }
}

}  // namespace
