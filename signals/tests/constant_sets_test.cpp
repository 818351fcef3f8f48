// The signal sets every subsystem shares: the fixed sets, the source kinds of each operator and
// measurement category.
#include "signals/constant_sets.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tests/signal_set_members.h"

namespace constant_sets_test {

using signal_set_members::Members;
using signal_set_members::Span;

TEST(ConstantSets, SharedSets) {
  EXPECT_EQ(Members(g_AllSignalsButSerialTrigger), Span(0, 54));
  EXPECT_EQ(Members(g_DigitalChannelSet), Span(4, 35));
  EXPECT_EQ(g_DigitalChannelSet.highest, 35u);
  EXPECT_EQ(Members(g_AnalogChannelNumbers), Span(0, 3));
  EXPECT_EQ(Members(g_EverInstalledChannels), std::vector<int32_t>{37});
  EXPECT_EQ(g_EverInstalledChannels.highest, 37u);
  EXPECT_EQ(Members(g_HistogramNumbers), std::vector<int32_t>{0});
  EXPECT_EQ(Members(g_ExistingSources), Span(0, 3));
}

TEST(ConstantSets, OperatorKinds) {
  // Kind numbers are written out here and tied to no enum, so a renumbering of the kinds must be
  // repeated by hand.
  constexpr int32_t kAverage = 0, kPeak = 1, kAdd = 10, kDivide = 13, kVersus = 14,
                    kIntegrate = 15, kDifferentiate = 16, kFftMag = 19, kFftPhase = 21,
                    kMeasurement = 22, kSmoothing = 23, kMarkers = 24;
  EXPECT_TRUE(OperatorSourceKinds(kVersus).Contains(kAverage));
  EXPECT_FALSE(OperatorSourceKinds(kVersus).Contains(kPeak));
  // Relies on the kinds from 10 to 13 being consecutive: 11 and 12 are checked without having a
  // name here.
  for (int32_t k = kAdd; k <= kDivide; ++k) {
    EXPECT_TRUE(OperatorSourceKinds(k).Contains(kAverage));
    EXPECT_TRUE(OperatorSourceKinds(k).Contains(kPeak));
  }
  for (int32_t k : {kIntegrate, kDifferentiate}) {
    EXPECT_TRUE(OperatorSourceKinds(k).Contains(kSmoothing));
    EXPECT_FALSE(OperatorSourceKinds(k).Contains(kMeasurement));
    EXPECT_FALSE(OperatorSourceKinds(k).Contains(kMarkers));
  }
  EXPECT_EQ(Members(OperatorOperandModes(kFftPhase)), std::vector<int32_t>{4});
  // The outer parentheses keep the macro from splitting its argument at the comma inside the
  // braces; a one-element list needs none.
  EXPECT_EQ(Members(OperatorOperandModes(kFftMag)), (std::vector<int32_t>{4, 5}));
  for (int32_t k : {1, 2, 7, 22}) EXPECT_TRUE(OperatorSourceKinds(k).IsEmpty()) << k;
  // Numbers outside the kinds 0 to 32, one past the end here and -1 below, must give an empty set.
  EXPECT_TRUE(OperatorSourceKinds(33).IsEmpty());
  EXPECT_TRUE(OperatorOperandModes(-1).IsEmpty());
}

TEST(ConstantSets, MeasurementCategories) {
  EXPECT_TRUE(MeasurementCategorySources(0).Contains(39));
  // Checks the edge from both sides: 39 is in, while 40 is out and belongs to category 9 below.
  EXPECT_FALSE(MeasurementCategorySources(0).Contains(40));
  EXPECT_TRUE(MeasurementCategorySources(7).IsEmpty());
  EXPECT_EQ(Members(MeasurementCategorySources(9)), (std::vector<int32_t>{40, 41, 42, 43, 52}));
  EXPECT_EQ(Members(MeasurementCategorySources(10)), std::vector<int32_t>{53});
  EXPECT_EQ(Members(MeasurementCategorySources(11)), Span(0, 54));
  EXPECT_TRUE(MeasurementCategorySources(13).IsEmpty());
}

TEST(ConstantSets, MeasurementSourceKinds) {
  // "MeasEnsCnt" takes every kind but the digital markers (24), which only the binary readout
  // and clock recovery take.
  const sSignalSet& ensemble = MeasurementSourceKinds(kMeasKindsEnsemble);
  // Runs through all 33 kinds, so a missing kind fails as surely as a wrongly included 24.
  for (int32_t k = 0; k < 33; ++k) EXPECT_EQ(ensemble.Contains(k), k != 24) << k;
  EXPECT_EQ(Members(MeasurementSourceKinds(kMeasKindsDigitalMarkers)), std::vector<int32_t>{24});
  EXPECT_EQ(Members(MeasurementSourceKinds(kMeasKindsHistogram)), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_TRUE(MeasurementSourceKinds(kMeasKindsNone).IsEmpty());
  // The count is itself one past the last valid index, so this checks the upper bound of the
  // lookup.
  EXPECT_TRUE(MeasurementSourceKinds(kMeasKindSetCount).IsEmpty());
  EXPECT_FALSE(MeasurementSourceKinds(kMeasKindsTiming).Contains(24));
  EXPECT_TRUE(MeasurementSourceKinds(kMeasKindsThreshold).Contains(4));
  // The highest field is the range a set covers, not its largest member: {5, 6, 7} also reports
  // 32.
  for (int32_t i = 0; i < kMeasKindSetCount; ++i)
    EXPECT_EQ(MeasurementSourceKinds(i).highest, 32u) << i;
}

}  // namespace constant_sets_test
