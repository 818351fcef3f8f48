/*
 * Pins down the operator-kind table by comparing its lookup functions with expected values written
 * out by hand. Some tests probe chosen pairs, while others sweep k from 0 to kOperatorKindCount -
 * 1, so a newly added kind is checked without editing the loop. Values outside the table must give
 * a plain refusal: false, null or an empty string. The tests share the global tables, and the flag
 * test must publish before it reads.
 */
#include "math/operator_kinds.h"

#include <gtest/gtest.h>

#include <cstring>

#include "signals/operator_kinds.h"

namespace operator_kinds_test {

// Which operators take a source of a given data kind.
TEST(OperatorKinds, SourceKindsByOperator) {
  struct sCase {
    // The operator being asked about; dataKind is the kind of its source. Order matters:
    // kKindMagnify accepts kKindVersus, yet kKindVersus rejects itself.
    int32_t kind;
    int32_t dataKind;
    bool accepted;
  };
  const sCase cases[] = {
      {kKindAdd, kKindPeakDetect, true},
      {kKindSubtract, kKindPeakDetect, true},
      {kKindVersus, kKindPeakDetect, false},
      {kKindIntegrate, kKindPeakDetect, false},
      {kKindFftMagnitude, kKindPeakDetect, false},
      {kKindAverage, kKindPeakDetect, false},
      {kKindSmoothing, kKindPeakDetect, false},
      {kKindLowPass, kKindPeakDetect, false},
      {kKindHighPass, kKindPeakDetect, false},
      {kKindAdd, kKindAverageData, true},
      {kKindAdd, kKindAdd, true},
      {kKindVersus, kKindVersus, false},
      {kKindMagnify, kKindVersus, true},
      {kKindFftMagnitude, kKindFftMagnitude, false},
      {kKindAverage, kKindAverage, false},
      {kKindVertHist, kKindDatabase, true},
      {kKindVertHist, kKindAverageData, false},
      {kKindDigitalMarkers, kKindVertHist, false},
      {kKindDigitalMarkers, kKindAdd, true},
      // Outside the table.
      {-1, kKindAverageData, false},
      {kKindAdd, 33, false},
      {33, kKindAdd, false},
  };
  for (const sCase& c : cases)
    EXPECT_EQ(KindAcceptsSource(c.kind, c.dataKind), c.accepted)
        << "kind " << c.kind << " data kind " << c.dataKind;
}

// Comparing against the predicate checks refusals as well as acceptances, so a third kind that
// took digital data would fail here.
TEST(OperatorKinds, DigitalDataOnlyFeedsBusAndMarkers) {
  for (int32_t k = 0; k < kOperatorKindCount; ++k)
    EXPECT_EQ(KindAcceptsSource(k, kKindDigital), k == kKindBus || k == kKindDigitalMarkers)
        << "kind " << k;
}

TEST(OperatorKinds, ModesByKind) {
  struct sCase {
    int32_t kind;
    int32_t mode;
    bool allowed;
  };
  // The last two rows reuse kKindAdd, which accepts kModeSignalSignal, so their rejection depends
  // on the mode value alone.
  const sCase cases[] = {
      {kKindFftPhase, kModeOneSignal, true},
      {kKindFftPhase, kModeOneConstant, false},
      {kKindFftMagnitude, kModeOneConstant, true},
      {kKindLowPass, kModeOneConstant, false},
      {kKindAdd, kModeSignalSignal, true},
      {kKindAdd, kModeOneSignal, false},
      {kKindCommonMode, kModeSignalConstant, false},
      {kKindBus, kModeNSignals, true},
      {kKindMeasurement, kModeMeasurementSlot, true},
      {kKindPeakDetect, kModeOneSignal, false},
      {kKindAverageData, kModeOneSignal, true},
      {kKindAdd, 8, false},
      {kKindAdd, -1, false},
  };
  for (const sCase& c : cases)
    EXPECT_EQ(KindAllowsMode(c.kind, c.mode), c.allowed) << c.kind << " mode " << c.mode;
  // Kinds 1 and 2 allow no mode at all.
  for (int32_t m = 0; m < kOperandModeCount; ++m) {
    EXPECT_FALSE(KindAllowsMode(kKindPeakDetect, m));
    EXPECT_FALSE(KindAllowsMode(kKindDigital, m));
  }
}

TEST(OperatorKinds, FlagsReachTheSignalModel) {
  // Must run before the loop, which expects g_OperatorKindFlags to match the table entry by entry.
  PublishOperatorKindFlags();
  for (int32_t k = 0; k < kOperatorKindCount; ++k)
    EXPECT_EQ(g_OperatorKindFlags[k], g_OperatorKinds[k].flags) << k;
  EXPECT_TRUE(OperatorKindHasFlag(kKindAverageData, kKindFlagAveraging));
  EXPECT_TRUE(OperatorKindHasFlag(kKindAverage, kKindFlagAveraging));
  EXPECT_FALSE(OperatorKindHasFlag(kKindAdd, kKindFlagAveraging));
  uint32_t pointByPoint = 0;
  for (int32_t k : {3, 8, 9, 10, 11, 12, 13, 16, 23, 24, 25, 29})
    EXPECT_TRUE(KindHasFlag(k, kKindFlagPointByPoint)) << k;
  // The list above proves that twelve kinds have the flag; a total of 12 proves that no other kind
  // does. Giving the flag to another kind means changing both the list and the total.
  for (int32_t k = 0; k < kOperatorKindCount; ++k)
    pointByPoint += KindHasFlag(k, kKindFlagPointByPoint);
  EXPECT_EQ(pointByPoint, 12u);
}

TEST(OperatorKinds, NamesAndKeywords) {
  EXPECT_STREQ(OperatorKind(kKindAdd)->label, "+");
  EXPECT_STREQ(OperatorKeyword(kKindFftMagnitude), "FFTMagnitude");
  // An unknown kind yields an empty keyword, whereas OperatorKind returns null, so its callers
  // must check before dereferencing.
  EXPECT_STREQ(OperatorKeyword(-3), "");
  EXPECT_STREQ(OperatorKind(kKindAbsolute)->name, "absolute value");
  EXPECT_EQ(OperatorKind(33), nullptr);
  // The preferred second window.
  for (int32_t k = 0; k < kOperatorKindCount; ++k)
    EXPECT_EQ(g_OperatorKinds[k].preferredWindow,
              k == kKindMeasHist || k == kKindMeasurement || k == kKindClockRecovery ? 1u : 0u)
        << k;
}

}  // namespace operator_kinds_test
