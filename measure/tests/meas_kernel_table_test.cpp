// The kernel dispatch table: the index rules, the collapsed kinds, and which cells are empty.
#include "measure/meas_kernel_table.h"

#include <gtest/gtest.h>

#include "measure/meas_iterators.h"
#include "measure/statistic_kernels.h"
#include "measure/wide_sum_kernels.h"

namespace meas_kernel_table_test {

class KernelTable : public ::testing::Test {
 protected:
  void SetUp() override { InstallIterFactoryTable(); }
};

TEST_F(KernelTable, NoEightBitVariantExists) {
  const int32_t formatBlocks[] = {
      kSlotMinMaxCensus, kSlotRunCensus, kSlotGapCensus, kSlotCensusFill, kSlotTMax,
      kSlotTMin,         kSlotDCVrms,    kSlotVAvg,      kSlotACVrms,     kSlotRawMin,
      kSlotRawMax,       kSlotArea,      kSlotAreaCycle, kSlotCodeCensus, kSlotEnsembleCount};
  for (int32_t base : formatBlocks)
    EXPECT_EQ(IterSlot<tRawExtremeFn>(FormatSlot(base, kSampleFormat8)), nullptr) << base;
}

TEST_F(KernelTable, BlocksReachTheirVariants) {
  struct sCase {
    int32_t slot;
    tIterRoutine routine;
  } cases[] = {
      {FormatSlot(kSlotMinMaxCensus, 1), AsIterRoutine(MinMaxCensus16)},
      {FormatSlot(kSlotMinMaxCensus, 2), AsIterRoutine(MinMaxCensus32)},
      {FormatSlot(kSlotRawMin, 1), AsIterRoutine(RawMin16)},
      {FormatSlot(kSlotRawMax, 2), AsIterRoutine(RawMax32)},
      {FormatSlot(kSlotTMax, 2), AsIterRoutine(TMax32)},
      {FormatSlot(kSlotTMin, 1), AsIterRoutine(TMin16)},
      {FormatSlot(kSlotArea, 1), AsIterRoutine(Area16)},
      {FormatSlot(kSlotDCVrmsCycle, 1), AsIterRoutine(DCVrmsCycle16)},
      {FormatSlot(kSlotCensusFill, 1), AsIterRoutine(CensusFill16)},
      {FormatSlot(kSlotPointSearchThree, 1), AsIterRoutine(PointSearchThree)},
      {FormatSlot(kSlotPointSearchRange, 1), AsIterRoutine(PointSearchRange)},
      {FormatSlot(kSlotPointSearchRange, 2), nullptr},
      // The 32-bit sums: average, area and AC rms; the 32-bit cycle forms stay empty.
      {FormatSlot(kSlotVAvg, 2), AsIterRoutine(VAvg32)},
      {FormatSlot(kSlotArea, 2), AsIterRoutine(Area32)},
      {FormatSlot(kSlotACVrms, 2), AsIterRoutine(ACVrms32)},
      {FormatSlot(kSlotVAvgCycle, 2), nullptr},
      {FormatSlot(kSlotACVrms, 0), nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(IterFactoryTable[c.slot], c.routine) << c.slot;
}

TEST_F(KernelTable, IndexRules) {
  EXPECT_EQ(FormatSlot(kSlotVAvg, 1), 55);
  EXPECT_EQ(KindSlot(kSlotCompletion, 4), 7);
  EXPECT_EQ(FormatKindSlot(kSlotMarkerHook, 1, 4), 72 + 9 + 4);
  EXPECT_EQ(FormatPairSlot(kSlotVersusGapCensus, 1, 1), 22);
  EXPECT_EQ(MethodSlot(kSlotTopBase, 3), 102);
  // Codes outside their range never reach a neighbouring block.
  EXPECT_EQ(FormatSlot(kSlotVAvg, 3), -1);
  EXPECT_EQ(FormatSlot(kSlotVAvg, -1), -1);
  EXPECT_EQ(KindSlot(kSlotCompletion, 9), -1);
  EXPECT_EQ(FormatKindSlot(kSlotMarkerHook, 3, 0), -1);
  EXPECT_EQ(MethodSlot(kSlotTopBase, 4), -1);
  EXPECT_EQ(IterSlot<tRawExtremeFn>(-1), nullptr);
  EXPECT_EQ(IterSlot<tRawExtremeFn>(kIterFactorySlotCount), nullptr);
}

TEST_F(KernelTable, CollapsedKinds) {
  // Completion: histograms and databases share one routine, versus its own, the rest the record's.
  EXPECT_EQ(CompletionKind(5), 7);
  EXPECT_EQ(CompletionKind(6), 7);
  EXPECT_EQ(CompletionKind(7), 7);
  EXPECT_EQ(CompletionKind(4), 4);
  for (int32_t k : {0, 1, 2, 3, 8}) EXPECT_EQ(CompletionKind(k), 0) << k;
  // Marker hook: a 32-bit database reaches an empty slot.
  EXPECT_EQ(MarkerHookKind(6), 5);
  EXPECT_EQ(MarkerHookKind(7), 7);
  EXPECT_EQ(IterFactoryTable[FormatKindSlot(kSlotMarkerHook, 2, MarkerHookKind(7))], nullptr);
  // A versus function of two sources that are not both 16-bit reaches an empty slot.
  EXPECT_EQ(IterFactoryTable[FormatPairSlot(kSlotVersusTwoSignals, 1, 2)], nullptr);
}

int32_t SuppliedBuilder(int32_t* out) { return *out = 1; }

TEST_F(KernelTable, SuppliedRoutinesStayOverTheImage) {
  EXPECT_EQ(kSlotOneSourceBuilder, 131);
  EXPECT_EQ(kSlotTwoSourceBuilder, 137);
  EXPECT_EQ(IterFactoryTable[kSlotTwoSourceBuilder], nullptr);
  SupplyIterFactoryRoutine(kSlotTwoSourceBuilder, AsIterRoutine(SuppliedBuilder));
  SupplyIterFactoryRoutine(kIterFactorySlotCount, AsIterRoutine(SuppliedBuilder));  // ignored
  SupplyIterFactoryRoutine(-1, AsIterRoutine(SuppliedBuilder));
  InstallIterFactoryTable();
  using tBuilder = int32_t (*)(int32_t*);
  int32_t out = 0;
  ASSERT_NE(IterSlot<tBuilder>(kSlotTwoSourceBuilder), nullptr);
  EXPECT_EQ(IterSlot<tBuilder>(kSlotTwoSourceBuilder)(&out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(IterFactoryTable[kSlotOneSourceBuilder], nullptr);
  // Taken back, the slot is the image's again.
  SupplyIterFactoryRoutine(kSlotTwoSourceBuilder, nullptr);
  InstallIterFactoryTable();
  EXPECT_EQ(IterFactoryTable[kSlotTwoSourceBuilder], nullptr);
}

}  // namespace
