/*
 * Checks the functions that pair or rearrange samples: versus, the two interleave paths, slice,
 * magnify, the digital bus and the digital markers. Sources are often ramps whose code equals the
 * record index, so an output code tells which sample was taken. For versus, the Y codes are read
 * as usual and the X codes from buffer 5, with the sample origin and interval acting as the X
 * offset and scale. The bus and marker tests call their build routines directly and look at the
 * return value and the signal's state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "derived_fixture.h"
#include "math/eval_buffers.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/operator_kinds.h"
#include "signals/signal_classes.h"

namespace eval_xy_paths_test {

constexpr int32_t kF1 = 4;
constexpr int32_t kF1Signal = 48;
constexpr sContext kCur = kContextCurrent;
constexpr double kDt = 1e-6;

class EvalXyPaths : public cDerivedTest {
 protected:
  std::vector<int16_t> XCodes(int32_t id) {
    cScopeSignal* s = Sig(id);
    // X codes run point for point with the Y codes, so the last index of the signal bounds both.
    const auto* p = reinterpret_cast<const int16_t*>(s->GetBufferMgr()->GetTypedBuffer(5));
    return std::vector<int16_t>(p, p + s->GetLastIndex(kCur) + 1);
  }
  // A record of `points` codes 0, 1, 2, ... whose window shows [first, last].
  void Ramp(int32_t id, int32_t points, int32_t first, int32_t last) {
    std::vector<int16_t> codes(points);
    for (int32_t i = 0; i < points; ++i) codes[i] = static_cast<int16_t>(i);
    cScopeSignal* s = Record(id, codes);
    // Both limits are inclusive and count from the start of the record, not of the window.
    s->GetWindowSig(0)->X().functionFirst = first;
    s->GetWindowSig(0)->X().functionLast = last;
  }
};

TEST_F(EvalXyPaths, SignalVersusAConstant) {
  Record(0, {10, -20, 30});
  ASSERT_NE(DefineWithConstant(kF1, kKindVersus, 1, 0, 3.0), 0);
  RunDependents(0, 1, 0, 0);
  cScopeSignal* f = Sig(kF1Signal);
  EXPECT_EQ(Codes(kF1Signal), (std::vector<int16_t>{10, -20, 30}));
  // A constant X needs no codes of its own: code 0 plus the sample origin of 3 gives the value.
  EXPECT_EQ(XCodes(kF1Signal), (std::vector<int16_t>{0, 0, 0}));  // every X is 3
  EXPECT_EQ(f->GetSampleOrigin(kCur), 3.0);
  EXPECT_EQ(f->GetHorizontalSpan(kCur), 6.0);
  EXPECT_EQ(f->GetHorizontalStart(kCur), 3.0);
  EXPECT_NEAR(32767 * f->GetSampleInterval(kCur), 3.0, 1e-3);
  EXPECT_EQ(f->GetKind(kCur), 4);
}

TEST_F(EvalXyPaths, ShorterXWindowLeavesNoDataBeyondIt) {
  Record(0, {1, 2, 3, 4});
  Record(1, {7, 8});
  ASSERT_NE(DefineTwo(kF1, kKindVersus, 0, 1), 0);
  RunDependents(0, 1, 0, 0);
  RunDependents(1, 1, 0, 0);
  EXPECT_EQ(Codes(kF1Signal), (std::vector<int16_t>{1, 2, 3, 4}));
  // Y decides the number of points, and X is filled with no-data codes where its own record has
  // ended.
  EXPECT_EQ(XCodes(kF1Signal), (std::vector<int16_t>{7, 8, kCodeNoData, kCodeNoData}));
  EXPECT_DOUBLE_EQ(Sig(kF1Signal)->GetSampleInterval(kCur), 1e-3);  // B's volts a code
}

TEST_F(EvalXyPaths, InterleavePaths) {
  struct sCase {
    int32_t kind, first, points, firstCode;
    double originShift;
  };
  const sCase cases[] = {
      {kKindPathA, 0, 501, 0, 0}, {kKindPathB, 0, 500, 1, kDt},
      {kKindPathA, 1, 500, 2, kDt}, {kKindPathB, 1, 501, 1, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.first);
    Ramp(0, 1002, c.first, c.first + 1000);  // 1001 samples
    ASSERT_NE(DefineOne(kF1, c.kind, 0), 0);
    RunDependents(0, 1, 0, 0);
    const std::vector<int16_t> codes = Codes(kF1Signal);
    ASSERT_EQ(static_cast<int32_t>(codes.size()), c.points);
    EXPECT_EQ(codes[0], c.firstCode);
    EXPECT_EQ(codes[1], c.firstCode + 2);
    cScopeSignal* f = Sig(kF1Signal);
    EXPECT_DOUBLE_EQ(f->GetSampleOrigin(kCur), c.first * kDt + c.originShift);
    // Each path keeps every second sample, so its interval doubles.
    EXPECT_DOUBLE_EQ(f->GetSampleInterval(kCur), 2 * kDt);
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalXyPaths, Slice) {
  struct sCase {
    int32_t slices, first, firstCode, points;
  };
  const sCase cases[] = {
      {4, 8, 12, 7},   // 8 is a slice start: the next one, 12, comes first
      {4, 9, 12, 7},
      {1, 8, 9, 31},   // one slice keeps every sample after the first
      {0, 8, 9, 31},   // a count of 0 is taken as 1
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.slices * 100 + c.first);
    eval_.slices = c.slices;
    Ramp(0, 40, c.first, 39);
    ASSERT_NE(DefineOne(kF1, kKindSlice, 0), 0);
    RunDependents(0, 1, 0, 0);
    const std::vector<int16_t> codes = Codes(kF1Signal);
    ASSERT_EQ(static_cast<int32_t>(codes.size()), c.points);
    EXPECT_EQ(codes[0], c.firstCode);
    // The interval uses the same minimum of 1 as the count, so 0 slices still gives a valid axis.
    EXPECT_DOUBLE_EQ(Sig(kF1Signal)->GetSampleInterval(kCur), std::max(1, c.slices) * kDt);
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalXyPaths, BusFollowsItsLeadingChannel) {
  constexpr int32_t kBus = 11;
  Record(4, {1, 0, 1}, kKindDigital);
  // Channel 12 has the higher number and leads. Its five samples and 5 ns interval differ from
  // those of channel 4, so the bus shows whose geometry it took.
  cScopeSignal* lead = Record(12, {0, 1, 1, 0, 1}, kKindDigital);
  for (int32_t w = 0; w < 2; ++w) lead->SetSampleInterval(5e-9, w);
  const int32_t src[2] = {4, 12};
  sDerivedRequest r;
  r.sources = src;
  r.sourceCount = 2;
  ASSERT_NE(DefineDerived(kBus, kKindBus, kModeNSignals, r), 0);
  sDerivedDef& d = *FindDerived(kBus);
  cScopeSignal* bus = Sig(DerivedSignalId(kBus));
  // The bits are cleared first, so finding them set afterwards proves that the build set them.
  bus->SetHorizontalChangeBits(0, kCur);
  bus->SetHorizontalChangeBits(0, kContextWindow2);
  // The change is marked on channel 4, which does not lead, and must still reach the bus in both
  // windows.
  d.horizontalChange[4] = 0x1;  // a timebase change
  EXPECT_EQ(BuildBusFromChannels(d), 0);
  EXPECT_EQ(bus->GetLastIndex(kCur), 4);
  EXPECT_EQ(bus->GetSampleInterval(kContextWindow1), 5e-9);
  EXPECT_TRUE(bus->GetHorizontalChangeBits(kCur) & 0x1u);
  EXPECT_TRUE(bus->GetHorizontalChangeBits(kContextWindow2) & 0x1u);
  // A bus without sources is left without data.
  sDerivedDef empty = d;
  std::fill(std::begin(empty.sources), std::end(empty.sources), kNoSource);
  EXPECT_EQ(BuildBusFromChannels(empty), 0);
  EXPECT_EQ(bus->GetAcquiredDataCount(), 0);
}



TEST_F(EvalXyPaths, ConstantsVersus) {
  // Two constants: one point at (k2, k1).
  ASSERT_NE(DefineConstant(kF1, kKindVersus, kModeConstantConstant, 2.0, -1.5), 0);
  cScopeSignal* f = Sig(kF1Signal);
  ASSERT_EQ(Codes(kF1Signal), (std::vector<int16_t>{0}));
  EXPECT_EQ(XCodes(kF1Signal), (std::vector<int16_t>{0}));
  // Both codes are 0, and the point's position is carried by the vertical offset and the sample
  // origin.
  EXPECT_EQ(f->GetVerticalOffset(kCur), 2.0);
  EXPECT_EQ(f->GetSampleOrigin(kCur), -1.5);
  // The constant 2 versus a signal: a line at Y = 2 over the signal's codes.
  Record(0, {5, 6, 7});
  // Mode 2 puts the constant first, as Y. Mode 1, used in the test above, puts the signal first.
  ASSERT_NE(DefineWithConstant(5, kKindVersus, 2, 0, 2.0), 0);
  RunDependents(0, 1, 0, 0);
  EXPECT_EQ(Codes(49), (std::vector<int16_t>{0, 0, 0}));
  EXPECT_EQ(XCodes(49), (std::vector<int16_t>{5, 6, 7}));
  EXPECT_EQ(Sig(49)->GetVerticalOffset(kCur), 2.0);
  EXPECT_EQ(Sig(49)->GetVerticalCentre(kCur), 2.0);
}

TEST_F(EvalXyPaths, MagnifyCopiesTheWindow) {
  Ramp(0, 50, 10, 19);
  for (int32_t w = 0; w < 2; ++w) Sig(0)->SetHorizontalExponent1(-6, w);
  ASSERT_NE(DefineOne(kF1, kKindMagnify, 0), 0);
  RunDependents(0, 1, 0, 0);
  cScopeSignal* f = Sig(kF1Signal);
  const std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 10u);
  EXPECT_EQ(codes.front(), 10);
  EXPECT_EQ(codes.back(), 19);
  // The origin moves to sample 10, so the copied window keeps its place in time.
  EXPECT_DOUBLE_EQ(f->GetSampleOrigin(kCur), 10 * kDt);
  EXPECT_EQ(f->GetVerticalIncrement(kCur), Sig(0)->GetVerticalIncrement(kCur));
  // The horizontal exponent drops by three, from -6 to -9, while the vertical scale is copied
  // unchanged.
  EXPECT_EQ(f->GetHorizontalExponent1(kCur), -9);
}



TEST_F(EvalXyPaths, DigitalMarkersKeepTheShownWindows) {
  constexpr int32_t kMarkers = 10;
  Record(0, {1, 2, 3});
  Record(1, {4, 5});
  Record(5, {0, 1, 1, 0}, kKindDigital);
  // Signals 0 and 5 are the displayed ones. Channel 1 has data but is not listed.
  eval_.displayed = {0, 5};
  const int32_t src[2] = {0, 5};
  sDerivedRequest r;
  r.sources = src;
  r.sourceCount = 2;
  ASSERT_NE(DefineDerived(kMarkers, kKindDigitalMarkers, kModeNSignals, r), 0);
  sDerivedDef& d = *FindDerived(kMarkers);
  d.isNew = 0;
  auto* m = dynamic_cast<cDigitalMarkerSignal*>(Sig(DerivedSignalId(kMarkers)));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(BuildDigitalMarkers(d), 0);
  EXPECT_EQ(m->descriptors_[0].count, 3);
  EXPECT_EQ(m->descriptors_[1].count, 0);  // channel 2 is not shown
  // The first shown channel of a pod without data leaves the marker signal stale.
  m->SetAcquiredDataCount(1);
  Sig(5)->SetAcquiredDataCount(0);
  BuildDigitalMarkers(d);
  EXPECT_EQ(m->GetAcquiredDataCount(), 0);
  // A horizontal change of the leading source is reported although the bus part reports 0.
  d.horizontalChange[5] = 0x1;
  EXPECT_EQ(BuildDigitalMarkers(d), 1);
}

}  // namespace eval_xy_paths_test
