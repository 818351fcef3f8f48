/*
 * Checks how derived signals are defined, redefined, extended and removed, and what can be asked
 * about them. The defining tests fill a request, pass it on and then look at the stored
 * definition, the dependents rows of its sources and what the fixture gathers in shown_ and eval_.
 * A request only points at its source array, so that array must live until the call returns. A
 * definition with id n is seen as signal 44 + n, so id 4 is signal 48 and id 9 is signal 53.
 */
#include "math/derived_defs.h"

#include <gtest/gtest.h>

#include <vector>

#include "derived_fixture.h"
#include "math/operator_kinds.h"

namespace derived_defs_test {

using DerivedDefs = cDerivedTest;

std::vector<int32_t> Row(int32_t signal) {
  int32_t ids[kDependentsRowCapacity];
  const int32_t n = DependentsOf(signal, ids, kDependentsRowCapacity);
  return std::vector<int32_t>(ids, ids + n);
}

TEST_F(DerivedDefs, AFifteenthDefinitionIsRefused) {
  Record(0, {1, 2, 3});
  sDerivedRequest r;
  const int32_t src[1] = {0};
  r.sources = src;
  r.sourceCount = 1;
  for (int32_t id = 0; id < 14; ++id) ASSERT_NE(DefineDerived(id, kKindMagnify, 4, r), 0) << id;
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(DefineDerived(14, kKindMagnify, 4, r), 0);
  // A full table leaves 13 in shown_, whereas the malformed requests of BadRequestsDefineNothing
  // leave it empty; that tells the two refusals apart.
  EXPECT_EQ(shown_, (std::vector<int32_t>{13}));
  EXPECT_FALSE(IsDerivedDefined(14));
  // A redefinition of an existing id still fits.
  EXPECT_NE(DefineDerived(3, kKindMagnify, 4, r), 0);
}

TEST_F(DerivedDefs, RedefiningKeepsOneElementAndOneRowEntry) {
  Record(0, {1});
  Record(1, {1});
  Record(2, {1});
  ASSERT_NE(DefineTwo(4, kKindAdd, 0, 1), 0);
  sDerivedDef* first = FindDerived(4);
  ASSERT_NE(DefineTwo(4, kKindSubtract, 0, 2), 0);
  EXPECT_EQ(FindDerived(4), first);  // in place
  EXPECT_EQ(first->operatorKind, kKindSubtract);
  EXPECT_EQ(Row(0), (std::vector<int32_t>{4}));
  EXPECT_EQ(Row(2), (std::vector<int32_t>{4}));
  EXPECT_TRUE(Row(1).empty());  // the old source no longer reports to it
  // An element at position 1 would mean that the redefinition had added one instead of reusing the
  // first.
  EXPECT_EQ(DerivedAt(1), nullptr);
  // A source in both positions is registered once.
  ASSERT_NE(DefineTwo(5, kKindAdd, 0, 0), 0);
  EXPECT_EQ(Row(0), (std::vector<int32_t>{4, 5}));
  RemoveDerivedDefinition(5);
  RemoveDerivedDefinition(4);
  EXPECT_TRUE(Row(0).empty());
  EXPECT_TRUE(shown_.empty());
}

TEST_F(DerivedDefs, AMeasurementFunctionHoldsItsSlotsMeasurement) {
  Record(0, {1});
  Record(1, {1});
  // Two sources are on hand, but count decides how many the request uses; a slot of -1 stands for
  // no slot.
  auto defineOn = [](int32_t id, int32_t slot, int32_t count) {
    sDerivedRequest r;
    const int32_t src[2] = {0, 1};
    r.sources = src;
    r.sourceCount = count;
    r.measurementSlot = slot;
    return DefineDerived(id, kKindMeasurement, kModeMeasurementSlot, r);
  };
  ASSERT_NE(defineOn(2, 3, 2), 0);
  EXPECT_EQ(eval_.slotRefs[3], 1);
  // Redefined on another slot: the old reference goes, the new one comes.
  ASSERT_NE(defineOn(2, 1, 1), 0);
  EXPECT_EQ(eval_.slotRefs[3], 0);
  EXPECT_EQ(eval_.slotRefs[1], 1);
  // Without a slot there is nothing to hold.
  ASSERT_NE(defineOn(1, -1, 1), 0);
  // Definition 1 holds no slot, so removing it must not release the reference that definition 2
  // has on slot 1.
  RemoveDerivedDefinition(1);
  RemoveDerivedDefinition(2);
  EXPECT_EQ(eval_.slotRefs[1], 0);
  for (int32_t refs : eval_.slotRefs) EXPECT_EQ(refs, 0);
}

TEST_F(DerivedDefs, DivideByAConstantZeroStoresTheFillSelector) {
  Record(0, {1});
  const int32_t src[1] = {0};
  sDerivedRequest r;
  r.sources = src;
  r.sourceCount = 1;
  r.constant2 = 0.0;
  ASSERT_NE(DefineDerived(4, kKindDivide, 1, r), 0);
  EXPECT_EQ(FindDerived(4)->arith.zeroB, 3);
  r.constant2 = 2.0;
  ASSERT_NE(DefineDerived(4, kKindDivide, 1, r), 0);
  // Redefining with a usable divisor must clear the selector left by the first definition.
  EXPECT_EQ(FindDerived(4)->arith.zeroB, 0);
  // In this mode the request's constant2 ends up in the definition's constant1.
  EXPECT_DOUBLE_EQ(FindDerived(4)->constant1, 2.0);
}

TEST_F(DerivedDefs, NSourcesEndInThePlaceholderAndGrowAfterIt) {
  const int32_t src[2] = {4, 5};
  sDerivedRequest r;
  r.sources = src;
  r.sourceCount = 2;
  ASSERT_NE(DefineDerived(11, kKindBus, 6, r), 0);
  const sDerivedDef* d = FindDerived(11);
  EXPECT_EQ(d->sourceCount, 3);
  // The stored list is one longer than the request's, because 55 is appended to the two given
  // sources.
  EXPECT_EQ(std::vector<int32_t>(d->sources, d->sources + 3), (std::vector<int32_t>{4, 5, 55}));
  EXPECT_EQ(d->arrival[55], kAlwaysArrived);
  AddDerivedSource(11, 6);
  // d was fetched once, so the addition has to change the definition in place. The new source goes
  // behind 55, so the placeholder cannot be assumed to stay last.
  EXPECT_EQ(d->sourceCount, 4);
  EXPECT_EQ(std::vector<int32_t>(d->sources, d->sources + 4), (std::vector<int32_t>{4, 5, 55, 6}));
  EXPECT_TRUE(d->extraSources.Contains(6));
  EXPECT_EQ(Row(6), (std::vector<int32_t>{11}));
  AddDerivedSource(11, 6);  // already there
  EXPECT_EQ(d->sourceCount, 4);
}

TEST_F(DerivedDefs, BadRequestsDefineNothing) {
  Record(0, {1});
  const int32_t good[2] = {0, 1};
  // 56 is one above the placeholder, and 55 itself is refused when the caller passes it as a
  // source.
  const int32_t bad[2] = {0, 56};
  const int32_t placeholder[2] = {55, 1};
  struct sCase {
    int32_t id, kind, mode;
    const int32_t* sources;
  };
  // The rows try bad ids, then bad kinds, then modes that are refused for their kind, and last bad
  // source lists.
  const sCase cases[] = {
      {15, kKindAdd, 0, good}, {-1, kKindAdd, 0, good},       {4, 33, 0, good},
      {4, -1, 0, good},        {4, kKindPeakDetect, 4, good}, {4, kKindAverageData, 4, good},
      {4, kKindAdd, 4, good},  {4, kKindFftPhase, 5, good},   {4, kKindAdd, 9, good},
      {4, kKindAdd, 0, bad},   {4, kKindAdd, 0, placeholder}, {4, kKindAdd, 0, nullptr},
  };
  for (const sCase& c : cases) {
    sDerivedRequest r;
    r.sources = c.sources;
    r.sourceCount = 2;
    EXPECT_EQ(DefineDerived(c.id, c.kind, c.mode, r), 0) << c.id << " " << c.kind << " " << c.mode;
    // Checked inside the loop so that a leftover element is blamed on the case that made it.
    EXPECT_EQ(DerivedAt(0), nullptr);
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(DerivedDefs, AllowedSources) {
  Record(0, {1});
  Record(1, {1}, kKindPeakDetect);
  Record(4, {1}, kKindDigital);
  Record(40, {1});  // a memory
  Sig(5)->SetValidFlag(0);
  // One set serves all the calls, so each call must replace its contents: signal 0 is in after
  // kKindAdd and must be gone after kKindBus.
  sSignalSet set(kSignalCount);
  GetAllowedSources(kKindAverage, &set);
  EXPECT_TRUE(set.Contains(0));
  EXPECT_FALSE(set.Contains(1));   // peak detect
  EXPECT_FALSE(set.Contains(40));  // memories never average
  GetAllowedSources(kKindAdd, &set);
  EXPECT_TRUE(set.Contains(0));
  EXPECT_TRUE(set.Contains(1));
  EXPECT_TRUE(set.Contains(40));
  EXPECT_FALSE(set.Contains(4));
  GetAllowedSources(kKindBus, &set);
  EXPECT_TRUE(set.Contains(4));
  EXPECT_FALSE(set.Contains(5));  // no valid record
  EXPECT_FALSE(set.Contains(0));
  GetAllowedSources(kKindMeasurement, &set);
  EXPECT_TRUE(set.IsEmpty());
}

TEST_F(DerivedDefs, RestingOnMemories) {
  Record(0, {1});
  Record(40, {1});
  Record(41, {1});
  ASSERT_NE(DefineTwo(4, kKindAdd, 40, 41), 0);
  ASSERT_NE(DefineTwo(5, kKindAdd, 40, 0), 0);
  EXPECT_TRUE(DefinitionRestsOnlyOnMemories(48));
  // Definition 5 mixes memory 40 with channel 0, and one channel is enough to make the answer
  // false.
  EXPECT_FALSE(DefinitionRestsOnlyOnMemories(49));
  EXPECT_TRUE(DefinitionRestsOnlyOnMemories(50));  // no definition
  EXPECT_FALSE(DefinitionRestsOnlyOnMemories(0));
  EXPECT_TRUE(DefinitionRestsOnlyOnMemories(55));
}

// The colour-grade database and the histogram over it rest on the sources of their definitions,
// whatever the screen shows.
TEST_F(DerivedDefs, TheDatabaseAndHistogramRestOnTheirDefinitionsSources) {
  Record(0, {1});
  Record(40, {1});
  Record(41, {1});
  constexpr int32_t kDatabaseDef = 9, kHistogramDef = 8, kDatabaseKindId = 4, kHistogramKindId = 5;
  auto database = [&](std::vector<int32_t> sources) {
    sDerivedRequest r;
    r.sources = sources.data();
    r.sourceCount = static_cast<int32_t>(sources.size());
    return DefineDerived(kDatabaseDef, kDatabaseKindId, kModeNSignals, r);
  };
  // The database has id 9, so its signal is 53. The histogram takes that signal as its only
  // source, so its own answer has to be followed through the database to the sources listed in the
  // case.
  const int32_t databaseSignal = 53;
  struct sCase {
    const char* what;
    std::vector<int32_t> sources;
    bool onMemories;
  };
  const sCase cases[] = {
      {"memory 1", {40}, true},
      {"memories 1 and 2", {40, 41}, true},
      {"channel 1", {0}, false},
      {"memory 1 and channel 1", {40, 0}, false},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(database(c.sources), 0);
    EXPECT_EQ(DefinitionRestsOnlyOnMemories(53), c.onMemories);
    sDerivedRequest h;
    h.sources = &databaseSignal;
    h.sourceCount = 1;
    ASSERT_NE(DefineDerived(kHistogramDef, kHistogramKindId, kModeOneSignal, h), 0);
    EXPECT_EQ(DefinitionRestsOnlyOnMemories(52), c.onMemories);
    // The histogram goes first because it depends on the database; the next case then starts
    // without either.
    RemoveDerivedDefinition(kHistogramDef);
    RemoveDerivedDefinition(kDatabaseDef);
  }
}

TEST_F(DerivedDefs, SourceCountsAndRunLimits) {
  EXPECT_EQ(GetOperatorSourceCount(kKindBus, -1), 55);
  EXPECT_EQ(GetOperatorSourceCount(kKindAdd, -1), 2);
  EXPECT_EQ(GetOperatorSourceCount(kKindMagnify, -1), 1);
  EXPECT_EQ(GetOperatorSourceCount(kKindMeasHist, -1), 0);
  EXPECT_EQ(GetOperatorSourceCount(kKindMeasHist, 2), 1);

  sRunLimits a, b, out;
  a.waveforms = 100;
  b.waveforms = 50;
  a.seconds = -1;  // compared unsigned: the largest time
  b.seconds = 10;
  a.hits = 7;
  uint32_t flags = 0;
  // Where both sides set a limit the smaller one wins: 50 out of 100 and 50 waveforms, and 10
  // seconds, since -1 read as unsigned is the largest value. Only a sets the hits limit, so its 7
  // passes through, and the flags of both sides are joined.
  MergeRunLimits(kRunLimitWaveforms | kRunLimitTime | kRunLimitHits,
                 kRunLimitWaveforms | kRunLimitTime, &flags, a, b, &out);
  EXPECT_EQ(flags, kRunLimitWaveforms | kRunLimitTime | kRunLimitHits);
  EXPECT_EQ(out.waveforms, 50);
  EXPECT_EQ(out.seconds, 10);
  EXPECT_EQ(out.hits, 7);
}

}  // namespace derived_defs_test
