/*
 * Checks the helpers that reserve and release the buffers behind a derived function, along with
 * two lookups over its sources and edge results. The buffer tests define a function through the
 * fixture, call the reserve or release routine directly on its definition and then look at the
 * signal's buffers or the shared counters. The lookup tests need no defined function and work on
 * plain local data.
 */
#include "math/eval_buffers.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "derived_fixture.h"
#include "math/function_routines.h"
#include "math/operator_kinds.h"

namespace eval_buffers_test {

constexpr int32_t kF1 = 4;
constexpr int32_t kF1Signal = 48;

class EvalBuffers : public cDerivedTest {};

TEST_F(EvalBuffers, ThePrimaryRecordFollowsTheWindowsAndKeepsItsData) {
  Record(0, std::vector<int16_t>(1000, 1));
  Record(1, std::vector<int16_t>(1000, 2));
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  sDerivedDef& d = *FindDerived(kF1);
  ASSERT_EQ(ReserveDerivedBuffers(d), 1);
  cSignalBufferMgr* m = Sig(kF1Signal)->GetBufferMgr();
  // Capacity is in bytes, so halving it gives 16-bit codes. The buffer must hold at least two more
  // than the 1000 points of a source.
  EXPECT_GE(m->GetTypedCapacity(2) / 2, 1002);
  // The main record is the same memory as buffer 2, so a release has to clear both entries.
  EXPECT_EQ(m->GetTypedBuffer(kMainRecord), m->GetTypedBuffer(2));
  // A later, wider window reuses the buffer: the valid-record count stays.
  Sig(kF1Signal)->SetAcquiredDataCount(7);
  Record(0, std::vector<int16_t>(1200, 1));
  ASSERT_EQ(ReserveDerivedBuffers(d), 1);
  EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), 7);
  EXPECT_EQ(ReleaseDerivedBuffers(d), 1);
  EXPECT_EQ(m->GetTypedBuffer(2), nullptr);
  EXPECT_EQ(m->GetTypedBuffer(kMainRecord), nullptr);
}

TEST_F(EvalBuffers, AnAverageHoldsOneReferenceOfItsEnsembleCount) {
  Record(0, {1, 2, 3});
  ASSERT_NE(DefineOne(kF1, kKindAverage, 0, 4), 0);
  sDerivedDef& d = *FindDerived(kF1);
  ASSERT_EQ(ReserveAverageBuffers(d), 1);
  // Reserving again for the same definition must not take a second reference, or removing the
  // function would leave the count above 0.
  ASSERT_EQ(ReserveAverageBuffers(d), 1);
  EXPECT_EQ(eval_.ensembleRefs, 1);
  RemoveDerivedDefinition(kF1);
  EXPECT_EQ(eval_.ensembleRefs, 0);
}

TEST_F(EvalBuffers, ReleasingAFilterTakesItsMessageDown) {
  Record(0, {1, 2, 3});
  ASSERT_NE(DefineOne(kF1, kKindLowPass, 0, 1e-6), 0);
  ShowUserMessage(138);
  shown_.clear();
  ReleaseFilterBuffers(*FindDerived(kF1));
  EXPECT_EQ(FindDerived(kF1)->filterLength, 0);
  // Taking down a message that is not up is harmless.
  ReleaseFilterBuffers(*FindDerived(kF1));
}

TEST_F(EvalBuffers, LeadingSource) {
  struct sCase {
    std::vector<int32_t> sources;
    int32_t leading;
  };
  const sCase cases[] = {
      {{5, 3, kNoSource, 40}, 5},  // 40 is a memory (class 2); 3 is smaller than 5
      {{5, 3, kNoSource, 12}, 12},
      {{kNoSource}, -1},
      {{}, -1},
  };
  for (const sCase& c : cases) {
    sDerivedDef d;
    // Unused entries are set to kNoSource. The same value can also stand inside the counted part,
    // where it is skipped.
    std::fill(std::begin(d.sources), std::end(d.sources), kNoSource);
    for (size_t i = 0; i < c.sources.size(); ++i) d.sources[i] = c.sources[i];
    d.sourceCount = static_cast<int32_t>(c.sources.size());
    EXPECT_EQ(LeadingSource(d), c.leading);
  }
}

TEST_F(EvalBuffers, EdgeResultRange) {
  const float values[] = {1.5f, -2.0f, 9.0f};
  // Statuses 0 and 3 count and 4 does not, so 9.0 is left out although it is the largest value.
  const uint8_t usable[] = {0, 3, 4};
  const uint8_t none[] = {4, 5, 4};
  double hi = 0, lo = 0;
  EXPECT_TRUE(EdgeResultRange(values, usable, 3, &hi, &lo));
  EXPECT_EQ(hi, 1.5);
  EXPECT_EQ(lo, -2.0);
  EXPECT_FALSE(EdgeResultRange(values, none, 3, &hi, &lo));
  // A count of 0 returns false even though the first status is usable.
  EXPECT_FALSE(EdgeResultRange(values, usable, 0, &hi, &lo));
}

}  // namespace eval_buffers_test
