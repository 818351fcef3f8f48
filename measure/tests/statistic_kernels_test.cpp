// The statistic kernels on scripted channel records, run in the order an evaluation runs them:
// the census fill, "MeasMinMax", then the user types.
#include "measure/statistic_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/db_profiles.h"
#include "measure/meas_iterators.h"
#include "measure/tests/meas_record_fixture.h"
#include "signals/signal_classes.h"

namespace statistic_kernels_test {

// Records in these tests use 1 mV a code, so the screen edges of -4 V and 4 V lie at codes -4000
// and 4000. This code, 32256, is far beyond them and is read as clipped only together with the
// clip flag.
constexpr int16_t kHigh = 0x7E00;
// Marks a sample without a value. It is also what SignalRawMin returns for a source number that
// does not exist.
constexpr int16_t kNone = 0x7A00;

// The kernels pass their results on through g_MeasScratch, so the order of calls inside a test
// matters: what one Run leaves there is what the next one starts from. Tests that skip Census set
// vMinStatus and vMaxStatus by hand, because the later kernels look at these before they compute
// anything.
class StatisticKernels : public cMeasRecordTest {
 protected:
  // What the code census leaves before the user types run: the raw extremes, the census and the
  // clip flags, then "MeasMinMax".
  void Census(cScopeSignal* s, uint32_t flags) {
    // The special-codes flag goes with either clip flag, so a test names only the clip it wants.
    // Without a clip flag the record is declared free of special codes.
    SetFlags(s,
             flags | kSignalCensusDone |
                 (flags & (kSignalHighClipCodes | kSignalLowClipCodes) ? kSignalSpecialCodes : 0));
    // The fill is fetched from the iterator table by sample format, here the 16-bit one. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    auto fill = IterSlot<tCensusFillFn>(kSlotCensusFill + kSampleFormat16);
    ASSERT_NE(fill, nullptr);
    // measureLast is the index of the last sample, inclusive, hence the + 1 in the call: five
    // samples give last = 4 and a fill up to 5.
    const int32_t last = Window(s).X().measureLast;
    fill(s->GetId(), 0, last + 1, 1, 1);
    // The fill is called directly here, so its status is set by hand. A census status of 4 or more
    // would be taken over as the status of both extremes.
    g_MeasScratch.censusStatus = 0;
    // 99 is no expected status, so the check below passes only if the kernel really wrote one.
    // "MeasMinMax" has no value of its own to report and answers that it waits for its partner.
    int32_t status = 99;
    double value = 0;
    ComputeMeasMinMax(In(s), &status, &value, 1);
    EXPECT_EQ(status, kMeasWaitingForPartner);
  }
  // A nonzero `markers` asks the kernel to fill g_MarkerRequest with the place of its result as
  // well.
  static sMeasKernelInstance In(const cScopeSignal* s, int32_t markers = 0) {
    sMeasKernelInstance in;
    in.source = s->GetId();
    in.markersLinked = markers;
    return in;
  }
  // The presets are values that no test expects from a working kernel. If they come back
  // unchanged, the kernel wrote nothing, which is what the 8-bit test checks for.
  struct sResult {
    int32_t status = 99;
    double value = -99;
  };
  // Each call starts from fresh presets, but g_MeasScratch is not reset between calls.
  static sResult Run(tMeasComputeFn fn, const cScopeSignal* s, int32_t markers = 0) {
    sResult r;
    fn(In(s, markers), &r.status, &r.value, 1);
    return r;
  }
};

// "MeasMinMax" leaves both extremes uncertain even for a record wholly on the screen. The user
// types then report them as valid, with -1000 and 2000 codes giving -1 V and 2 V.
TEST_F(StatisticKernels, ExtremesOfAWaveformOnScreen) {
  cScopeSignal* s = Record(0, {-1000, 500, 2000, 0, -250});
  Census(s, 0);
  EXPECT_EQ(g_MeasScratch.vMinStatus, kMeasUncertain);
  EXPECT_EQ(g_MeasScratch.vMaxStatus, kMeasUncertain);
  // Declarators are initialised from left to right, so Vpp runs after both extremes: 2.0 - (-1.0)
  // = 3.0.
  const sResult vmin = Run(ComputeVMin, s), vmax = Run(ComputeVMax, s), vpp = Run(ComputeVpp, s);
  EXPECT_EQ(vmin.status, kMeasValid);
  EXPECT_FLOAT_EQ(vmin.value, -1.0f);
  EXPECT_EQ(vmax.status, kMeasValid);
  EXPECT_FLOAT_EQ(vmax.value, 2.0f);
  EXPECT_EQ(vpp.status, kMeasValid);
  EXPECT_NEAR(vpp.value, 3.0, 1e-6);
  EXPECT_EQ(g_MeasScratch.rawMinCode, -1000);
  EXPECT_EQ(g_MeasScratch.rawMaxCodeCopy, 2000);
  // The census holds every min/max code of the range, the smallest and largest once more.
  EXPECT_EQ(g_MeasScratch.census[2000 + kCodeCensusZero], 2);
  EXPECT_EQ(g_MeasScratch.census[-1000 + kCodeCensusZero], 2);
  EXPECT_EQ(g_MeasScratch.census[-250 + kCodeCensusZero], 1);
}

// The two clipped samples count as the screen edge, 4 V, and not as their code value. The minimum
// stays valid at -0.5 V, while Vpp is 4.0 - (-0.5) = 4.5 V and only uncertain, because one of its
// ends is an edge.
TEST_F(StatisticKernels, AWaveformClippedAtTheTopReportsTheUpperScreenEdge) {
  cScopeSignal* s = Record(0, {0, 1000, kHigh, kHigh, 1000, -500});
  Census(s, kSignalHighClipCodes);
  EXPECT_EQ(g_MeasScratch.vMaxStatus, kMeasAboveScreen);
  EXPECT_FLOAT_EQ(g_MeasScratch.vMax, 4.0f);
  const sResult vmax = Run(ComputeVMax, s);
  EXPECT_EQ(vmax.status, kMeasAboveScreen);
  EXPECT_FLOAT_EQ(vmax.value, 4.0f);
  const sResult vmin = Run(ComputeVMin, s);
  EXPECT_EQ(vmin.status, kMeasValid);
  EXPECT_FLOAT_EQ(vmin.value, -0.5f);
  const sResult vpp = Run(ComputeVpp, s);
  EXPECT_EQ(vpp.status, kMeasUncertain);
  EXPECT_NEAR(vpp.value, 4.5, 1e-6);
}

TEST_F(StatisticKernels, WaveformsOffTheScreen) {
  struct sCase {
    const char* name;
    std::vector<int16_t> codes;
    int32_t minStatus, maxStatus;
  } cases[] = {
      {"wholly below", {-9000, -8000, -9500}, kMeasClippedLow, kMeasClippedLow},
      {"wholly above", {9000, 8000, 9500}, kMeasClippedHigh, kMeasClippedHigh},
      {"below and inside", {-9000, 100, 200}, kMeasBelowScreen, kMeasUncertain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* s = Record(0, c.codes);
    // Each case needs an empty table, or bins counted for an earlier record could pass for
    // extremes of this one.
    std::fill(g_MeasScratch.census, g_MeasScratch.census + kCodeCensusSize, 0);
    Census(s, 0);
    EXPECT_EQ(g_MeasScratch.vMinStatus, c.minStatus);
    EXPECT_EQ(g_MeasScratch.vMaxStatus, c.maxStatus);
    // A status of 4 or more means that there is no value, and Vpp must then hand on that status.
    // The maximum is asked first, then the minimum; -1 means that neither stops Vpp and the check
    // is left out.
    const int32_t worst = c.maxStatus >= 4 ? c.maxStatus : c.minStatus >= 4 ? c.minStatus : -1;
    if (worst >= 0) {
      EXPECT_EQ(Run(ComputeVpp, s).status, worst);
    }
  }
}

// "MeasMinMax" reads only the bins its census owner says may hold counts: the statuses and edges
// it finds must be those a read of the whole table finds, for records on, off and across the
// screen's edges (the bins next to the edges included), with and without a code shift.
TEST_F(StatisticKernels, TheOccupiedBinsGiveTheStatusesOfTheWholeTable) {
  struct sCase {
    const char* name;
    std::vector<int16_t> codes;
    int32_t shift;
    uint32_t flags;
  } cases[] = {
      {"on screen", {-1000, 500, 2000, 0, -250}, 0, 0},
      {"wholly below", {-9000, -8000, -9500}, 0, 0},
      {"wholly above", {9000, 8000, 9500}, 0, 0},
      {"below and inside", {-9000, 100, 200}, 0, 0},
      {"inside and above", {100, 200, 4100}, 0, 0},
      {"across both edges", {-4500, 0, 4500}, 0, 0},
      {"just below the lower edge", {-4001, -4002, 0}, 0, 0},
      {"just above the upper edge", {0, 4001}, 0, 0},
      {"clipped high codes", {0, 1000, kHigh, kHigh, -500}, 0, kSignalHighClipCodes},
      {"a code shift, below and inside", {-30000, -100, 100}, 3, 0},
      {"a code shift, wholly above", {20000, 25000}, 3, 0},
  };
  // Both belong to the case in which the bound names a table other than the scratch census. The
  // kernel has to compare the table pointer before it uses the span.
  std::vector<int32_t> otherTable(kCodeCensusSize, 0);
  const sBinSpan nothing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct sSeen {
      int32_t minStatus, maxStatus;
      float vMin, vMax;
    };
    // One full measurement under the given bound. The shift must be in the window before the fill
    // runs, since it decides the bin of each code: -30000 with a shift of 3 goes to bin -3750. The
    // results are returned as a copy because the next run overwrites the scratch.
    auto measure = [&](const sMeasScratch::sCensusBound& bound) {
      cScopeSignal* s = Record(0, c.codes);
      Window(s).X().codeShift = c.shift;
      std::fill(g_MeasScratch.census, g_MeasScratch.census + kCodeCensusSize, 0);
      g_MeasScratch.censusBound = bound;
      Census(s, c.flags);
      return sSeen{g_MeasScratch.vMinStatus, g_MeasScratch.vMaxStatus, g_MeasScratch.vMin,
                   g_MeasScratch.vMax};
    };
    // An empty bound names no table, so this run reads all bins and serves as the reference for
    // the two runs below.
    const sSeen whole = measure({});
    // The bound keeps the address of censusFilled and not a copy, so the kernel reads the span as
    // it stands when it runs, after the fill of that same run.
    for (const auto& [how, bound] :
         {std::pair{"the fill's bins", sMeasScratch::sCensusBound{g_MeasScratch.census,
                                                                   &g_MeasScratch.censusFilled}},
          // An account of another table says nothing of this one.
          std::pair{"another table's bins",
                    sMeasScratch::sCensusBound{otherTable.data(), &nothing}}}) {
      SCOPED_TRACE(how);
      const sSeen bounded = measure(bound);
      EXPECT_EQ(bounded.minStatus, whole.minStatus);
      EXPECT_EQ(bounded.maxStatus, whole.maxStatus);
      EXPECT_FLOAT_EQ(bounded.vMin, whole.vMin);
      EXPECT_FLOAT_EQ(bounded.vMax, whole.vMax);
    }
  }
}

// The maximum, 300, stands at samples 2 and 4 and the minimum, -20, at samples 3 and 5. At 1 us a
// sample the first occurrences give 2 us and 3 us.
TEST_F(StatisticKernels, TimesOfTheExtremesTakeTheFirstOccurrence) {
  cScopeSignal* s = Record(0, {0, 5, 300, -20, 300, -20, 7});
  Census(s, 0);
  // The time kernels search the record for the raw code of an extreme and look at its status
  // first, so both extremes are measured before them.
  Run(ComputeVMax, s);
  Run(ComputeVMin, s);
  const sResult tmax = Run(ComputeTMax, s, 1);
  EXPECT_EQ(tmax.status, kMeasValid);
  EXPECT_DOUBLE_EQ(tmax.value, 2e-6);
  EXPECT_EQ(g_MarkerRequest.request, kMarkerTimesValid | kMarkerLevelsValid);
  EXPECT_DOUBLE_EQ(g_MarkerRequest.time1, 2e-6);
  EXPECT_FLOAT_EQ(g_MarkerRequest.level1, 0.3f);
  const sResult tmin = Run(ComputeTMin, s);
  EXPECT_DOUBLE_EQ(tmin.value, 3e-6);
  // A maximum status without a value stops the search with that status.
  g_MeasScratch.vMaxStatus = kMeasClippedHigh;
  EXPECT_EQ(Run(ComputeTMax, s).status, kMeasClippedHigh);
  // A code that is not in the range: no maximum found.
  g_MeasScratch.vMaxStatus = kMeasValid;
  // The status is valid again, so the search does run, but no sample of the record holds 1234.
  g_MeasScratch.rawMaxCode = 1234;
  EXPECT_EQ(Run(ComputeTMax, s).status, kMeasNoMaximum);
}

// In a histogram record the samples are counts, so the times come from which bins are filled and
// not from the largest count. Only bin 3 is filled here; it is both first and last, and both times
// are 3 us.
TEST_F(StatisticKernels, HistogramBinsGiveTheFirstAndLastNonEmptyBin) {
  cScopeSignal* s = Record32(0, {0, 0, 0, 4, 0, 0}, kFormatBins32, 5);
  ASSERT_NE(s, nullptr);
  // No census runs for this record, so the statuses that let the time kernels start are set by
  // hand.
  g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = kMeasValid;
  const sResult tmin = Run(ComputeTMin, s), tmax = Run(ComputeTMax, s);
  EXPECT_EQ(tmin.status, kMeasValid);
  EXPECT_DOUBLE_EQ(tmin.value, 3e-6);
  EXPECT_DOUBLE_EQ(tmax.value, tmin.value);
  // Raw extremes of histograms are 0.
  EXPECT_EQ(SignalRawMax(0, 0, 5, 1), 0);
}

TEST_F(StatisticKernels, SumResults) {
  // +-1 V around an offset of 0.5 V, 1 us a sample.
  cScopeSignal* s = Record(0, {1000, -1000, 1000, -1000});
  // The offset is set for both values of the second argument, so the result does not depend on
  // which of them the kernel reads.
  for (int32_t w = 0; w < 2; ++w) s->SetVerticalOffset(0.5, w);
  // Uncertain extremes do not weaken these results: all four cases below still expect a valid
  // status.
  g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = kMeasUncertain;
  // With the offset the samples are 1.5 V and -0.5 V. Their mean is 0.5 V, the area is four
  // samples of 1 us times that mean, AC rms is the 1 V swing about the mean, and DC rms is the
  // root of (2.25 + 0.25) / 2 = 1.25.
  struct sCase {
    const char* name;
    tMeasComputeFn fn;
    double value;
  } cases[] = {
      {"V avg", ComputeVAvg, 0.5},
      {"Area", ComputeArea, 4 * 1e-6 * 0.5},
      {"AC rms", ComputeACVrms, 1.0},
      {"DC rms", ComputeDCVrms, std::sqrt(1.25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const sResult r = Run(c.fn, s);
    EXPECT_EQ(r.status, kMeasValid);
    EXPECT_NEAR(r.value, c.value, 1e-12);
  }
  // An edge status of the extremes makes the result uncertain; one without a value stops it.
  g_MeasScratch.vMaxStatus = kMeasAboveScreen;
  EXPECT_EQ(Run(ComputeVAvg, s).status, kMeasUncertain);
  // The maximum still has its edge status from above, so this also shows that a status without a
  // value outweighs one that only makes the result uncertain.
  g_MeasScratch.vMinStatus = kMeasClippedLow;
  EXPECT_EQ(Run(ComputeVAvg, s).status, kMeasClippedLow);
  // A window without samples.
  g_MeasScratch.vMinStatus = kMeasValid;
  Window(s).X().status = kWindowNothingInside;
  EXPECT_EQ(Run(ComputeArea, s).status, kMeasNoDataInWindow);
}

// Samples without a value are left out of sums and searches alike. When none remain, sums report
// that no valid sample was found, and each extreme reports its own status.
TEST_F(StatisticKernels, ARecordOfNoValueCodesHasNoValidSample) {
  cScopeSignal* s = Record(0, {kNone, kNone, kNone});
  g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = kMeasUncertain;
  EXPECT_EQ(Run(ComputeVAvg, s).status, kMeasNoValidSample);
  EXPECT_EQ(Run(ComputeDCVrms, s).status, kMeasNoValidSample);
  EXPECT_EQ(Run(ComputeVMin, s).status, kMeasNoMinimum);
  EXPECT_EQ(Run(ComputeVMax, s).status, kMeasNoMaximum);
}

TEST_F(StatisticKernels, CycleResultsWaitForTheCycleFinder) {
  cScopeSignal* s = Record(0, {0, 1000, 0, -1000, 0, 1000, 0, -1000, 0, 1000, 0, -1000});
  g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = kMeasValid;
  // No cycle finder is installed at this point, so the kernel has nothing to average over and says
  // that the result is still to come.
  EXPECT_EQ(Run(ComputeVAvgCycle, s).status, kMeasNoResultYet);
  // Cycle ends are sample positions, both inclusive: 0 to 7 is eight points. So short a cycle gets
  // a lesser status unless its last field accepts it.
  struct sCase {
    const char* name;
    sOneCycle cycle;
    int32_t status;
  } cases[] = {
      {"eight points", {0, 0.0, 7.0, false}, kMeasBelowScreen},
      {"eight points accepted", {0, 0.0, 7.0, true}, kMeasValid},
      {"an uncertain cycle", {1, 0.0, 11.0, false}, kMeasUncertain},
      {"no cycle", {kMeasNoData, 0.0, 0.0, false}, kMeasNoData},
  };
  // Static storage lets the lambda read the variable without a capture, and the variable outlives
  // the test body. Each case only changes its content.
  static sOneCycle current;
  InstallOneCycleFinder([](const sMeasKernelInstance&) { return current; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    current = c.cycle;
    const sResult r = Run(ComputeVAvgCycle, s, 1);
    EXPECT_EQ(r.status, c.status);
    // Value and marker are checked only where the status allows a value. The record repeats every
    // four samples, so 8 points as well as 12 average to 0, and the marker stands at the cycle's
    // end, for example 11 us.
    if (c.status < 4) {
      EXPECT_NEAR(r.value, 0.0, 1e-12);
      EXPECT_DOUBLE_EQ(g_MarkerRequest.time2, c.cycle.end * 1e-6);
    }
  }
  // A cycle that ends before it starts holds no sample, even though its own status is 0.
  current = {0, 0.0, -1.0, false};
  EXPECT_EQ(Run(ComputeDCVrmsCycle, s).status, kMeasNoDataInWindow);
}

// The kernels have no path for this format and return without touching either output, so the
// caller's presets survive.
TEST_F(StatisticKernels, AnEightBitSourceKeepsThePresetStatusAndValue) {
  cScopeSignal* s = Record(0, {1, 2, 3});
  s->SetVerticalFormat(kFormatSigned8);
  g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = kMeasValid;
  for (tMeasComputeFn fn : {ComputeVMin, ComputeVMax, ComputeTMax, ComputeTMin, ComputeVAvg,
                            ComputeArea, ComputeACVrms, ComputeDCVrms, ComputeAreaCycle}) {
    const sResult r = Run(fn, s);
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.value, -99);
  }
}

TEST_F(StatisticKernels, AMissingSourceHasNoData) {
  sMeasKernelInstance in;
  in.source = 60;
  // Starting from 0 shows that the kernel itself writes the failure status for a source without a
  // signal.
  int32_t status = 0;
  double value = 0;
  ComputeVMax(in, &status, &value, 1);
  EXPECT_EQ(status, kMeasNoDataInWindow);
  EXPECT_EQ(SignalRawMin(-1, 0, 10, 1), kNone);
}

}  // namespace

namespace statistic_kernels_test {

// Stored waveforms run through the same kernels without a census. The mean of the four codes is 50
// / 4 = 12.5 codes, or 0.0125 V.
TEST_F(StatisticKernels, StoredWaveformsAreMeasuredLikeChannels) {
  cScopeSignal* s = Record(kFirstMemory, {10, -30, 50, 20});
  ASSERT_NE(s, nullptr);
  for (int32_t w = 0; w < 2; ++w) s->SetKind(2, w);
  g_MeasScratch.vMinStatus = g_MeasScratch.vMaxStatus = kMeasUncertain;
  const sResult vmax = Run(ComputeVMax, s), vmin = Run(ComputeVMin, s);
  EXPECT_EQ(vmax.status, kMeasValid);
  EXPECT_FLOAT_EQ(vmax.value, 0.05f);
  EXPECT_EQ(vmin.status, kMeasValid);
  EXPECT_FLOAT_EQ(vmin.value, -0.03f);
  EXPECT_NEAR(Run(ComputeVAvg, s).value, 0.0125, 1e-12);
}

}  // namespace

namespace statistic_kernels_test {

// With a shift of 3, code 16000 falls in bin 2000, -16000 in bin -2000 and 100 in bin 12, the
// fraction being dropped. The outer bins hold 2 because the extremes are counted once more.
TEST_F(StatisticKernels, CensusBinsFollowTheCodeShift) {
  // A wide y window: codes are counted in bins of 8.
  cScopeSignal* s = Record(0, {-16000, 100, 16000});
  Window(s).X().codeShift = 3;
  Window(s).firstCode = -20000;
  Window(s).lastCode = 20000;
  Census(s, 0);
  EXPECT_EQ(g_MeasScratch.census[(16000 >> 3) + kCodeCensusZero], 2);
  EXPECT_EQ(g_MeasScratch.census[(-16000 >> 3) + kCodeCensusZero], 2);
  EXPECT_EQ(g_MeasScratch.census[(100 >> 3) + kCodeCensusZero], 1);
  EXPECT_EQ(g_MeasScratch.vMinStatus, kMeasUncertain);
  EXPECT_EQ(g_MeasScratch.vMaxStatus, kMeasUncertain);
  // The same record below a window of the upper codes.
  std::fill(g_MeasScratch.census, g_MeasScratch.census + kCodeCensusSize, 0);
  // The record's highest code, 16000, is below the window's first code, 17000, so the whole
  // waveform now counts as clipped low.
  Window(s).firstCode = 17000;
  Window(s).lastCode = 25000;
  Census(s, 0);
  EXPECT_EQ(g_MeasScratch.vMinStatus, kMeasClippedLow);
  EXPECT_EQ(Run(ComputeVpp, s).status, kMeasClippedLow);
}

// The samples 1, 2 and 3 play no part: the extremes are the window's codes, -1000 and 3000, read
// as -1 V and 3 V. A clip flag replaces its own side with the screen edge of 4 V or -4 V.
TEST_F(StatisticKernels, ThirtyTwoBitRecordsTakeTheWindowCodes) {
  cScopeSignal* s = Record32(0, {1, 2, 3}, kFormatSigned32, 0);
  ASSERT_NE(s, nullptr);
  Window(s).firstCode = -1000;
  Window(s).lastCode = 3000;
  struct sCase {
    uint32_t flags;
    int32_t minStatus, maxStatus;
    float vMin, vMax;
  } cases[] = {
      {0, kMeasUncertain, kMeasUncertain, -1.0f, 3.0f},
      {kSignalLowClipCodes, kMeasBelowScreen, kMeasUncertain, -4.0f, 3.0f},
      {kSignalHighClipCodes, kMeasUncertain, kMeasAboveScreen, -1.0f, 4.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    SetFlags(s, c.flags);
    sResult r = Run(ComputeMeasMinMax, s);
    EXPECT_EQ(r.status, kMeasWaitingForPartner);
    EXPECT_EQ(g_MeasScratch.vMinStatus, c.minStatus);
    EXPECT_EQ(g_MeasScratch.vMaxStatus, c.maxStatus);
    EXPECT_FLOAT_EQ(g_MeasScratch.vMin, c.vMin);
    EXPECT_FLOAT_EQ(g_MeasScratch.vMax, c.vMax);
    // The raw maximum stays at the window's code even in the case where vMax has moved to the
    // screen edge.
    EXPECT_EQ(g_MeasScratch.rawMaxCodeCopy, 3000);
  }
}

// A database has no samples to search, so its filled rows give the extremes. With 10 rows, row 5
// is zero volts, and rows 3 and 7 at 0.5 V a row give -1 V and 1 V.
TEST_F(StatisticKernels, ADatabaseIsJudgedByItsRowProfile) {
  auto* db = g_pSignalMgr->Database();
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(db->SetDatabaseSize(4, 10));
  for (int32_t w = 0; w < 2; ++w) {
    db->SetKind(7, w);
    db->SetVerticalIncrement(0.5, w);
    db->SetVerticalOffset(0.0, w);
  }
  db->SetCurrentContext(0);
  g_MeasScratch.censusStatus = 0;
  std::fill(std::begin(g_ProfileBuffer.counts), std::end(g_ProfileBuffer.counts), 0u);
  g_ProfileBuffer.source = db->GetId();
  g_ProfileBuffer.counts[3] = 1;
  g_ProfileBuffer.counts[7] = 2;
  g_ProfileBuffer.counts[12] = 5;  // beyond the rows: not counted
  Run(ComputeMeasMinMax, db);
  EXPECT_EQ(g_MeasScratch.vMinStatus, kMeasValid);
  EXPECT_EQ(g_MeasScratch.rawMaxCode, 7);
  EXPECT_FLOAT_EQ(g_MeasScratch.vMin, -1.0f);  // (3 - 5) x 0.5 V
  EXPECT_FLOAT_EQ(g_MeasScratch.vMax, 1.0f);
  // Without a census status below 4, the census status stands for both.
  g_MeasScratch.censusStatus = kMeasNoResultYet;
  Run(ComputeMeasMinMax, db);
  EXPECT_EQ(g_MeasScratch.vMaxStatus, kMeasNoResultYet);
  // A profile of another source is not this database's.
  g_MeasScratch.censusStatus = 0;
  g_ProfileBuffer.source = 0;
  Run(ComputeMeasMinMax, db);
  EXPECT_EQ(g_MeasScratch.vMinStatus, kMeasNoValidSample);
  // An empty profile has no extremes.
  g_ProfileBuffer.source = db->GetId();
  std::fill(std::begin(g_ProfileBuffer.counts), std::end(g_ProfileBuffer.counts), 0u);
  Run(ComputeMeasMinMax, db);
  EXPECT_EQ(g_MeasScratch.vMinStatus, kMeasNoValidSample);
  // The level routines wait for their owner; the times pass the extremes' status on.
  EXPECT_EQ(Run(ComputeVMax, db).status, kMeasNoResultYet);
  EXPECT_EQ(Run(ComputeTMin, db).status, kMeasNoValidSample);
}

}  // namespace
