/*
 * Checks the arithmetic functions end to end, from source codes through evaluation to the result's
 * codes, scale and units. A test gives source signals scripted codes and a volt scale, defines a
 * function on them, reports the sources as newly recorded, then reads the function's signal back.
 * Codes are compared as values through the function's own increment and offset, since automatic
 * scaling chooses both. Table-driven tests remove the definition at the end of a case so that the
 * next one defines the function anew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "derived_fixture.h"
#include "math/function_routines.h"
#include "math/operator_kinds.h"

namespace eval_arith_test {

// FindDerived and the Define helpers take these definition numbers, while Sig, Codes and Value
// take the signal ids below. The two differ by 44, so definition 4 writes signal 48, and each pair
// must be changed together.
constexpr int32_t kF1 = 4, kF2 = 5;
constexpr int32_t kF1Signal = 48, kF2Signal = 49;
constexpr sContext kCur = kContextCurrent;

class EvalArith : public cDerivedTest {
 protected:
  // Signal id with the codes at `inc` volts a code and offset `off`.
  void Scaled(int32_t id, const std::vector<int16_t>& codes, double inc, double off = 0.0) {
    // The scale is set after Record, because Record itself writes 1 mV a code and a zero offset.
    // The codes must not be empty: Record returns null for an empty list and the pointer is used
    // unchecked.
    cScopeSignal* s = Record(id, codes);
    for (int32_t w = 0; w < 2; ++w) {
      s->SetVerticalIncrement(inc, w);
      s->SetVerticalOffset(off, w);
      s->SetVerticalUnits(sUnits{kUnitVolt, kUnitConstant, 1, 0}, w);
    }
  }
  // Reports the sources as new records in the order given. A function of two different sources
  // evaluates only once both have reported, so leaving one out leaves the function waiting.
  void Run(std::initializer_list<int32_t> sources) {
    for (int32_t s : sources) RunDependents(s, 1, 0, 0);
  }
  // The function's values, point by point.
  std::vector<double> Values(int32_t id) {
    // Codes is empty while the function's acquired data count is 0, so callers check the size
    // before they index the result.
    std::vector<double> v;
    for (int16_t c : Codes(id)) v.push_back(Value(id, c));
    return v;
  }
};

TEST_F(EvalArith, AddingTwoSignalsSumsTheirFullScales) {
  Scaled(0, {0, 100, -100, 30000}, 1.0);
  Scaled(1, {0, 50, 50, 700}, 1.0);
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  Run({0, 1});
  cScopeSignal* f = Sig(kF1Signal);
  // The increments add, 1.0 + 1.0, so two full-scale sources still fit in 16 bits. The last point,
  // 30000 + 700 = 30700, lands at code 15350, and the tolerance of 2.0 below is one code.
  EXPECT_DOUBLE_EQ(f->GetVerticalIncrement(kCur), 2.0);
  EXPECT_DOUBLE_EQ(Value(kF1Signal, 32767), 32767.0 + 32767.0);
  const std::vector<double> v = Values(kF1Signal);
  ASSERT_EQ(v.size(), 4u);
  const double want[] = {0, 150, -50, 30700};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(v[i], want[i], 2.0) << i;
}

// With automatic scales the function's screen holds every value its operator can give of sources
// that fill their screens (1.6 V each, at the centre given), at a 1-2-5 step a division: two such
// sources add up to 3.2 V, shown at 0.5 V a division. (The screen was 60 % of the codes' span
// rounded to the nearest step, 1.6 V, so a sum beyond 0.8 V was clipped and its measurements
// reported so.)
TEST_F(EvalArith, TheAutomaticScreenHoldsTheResultOfFullScaleSources) {
  constexpr double kShown = 1.6;
  struct sCase {
    const char* name;
    int32_t kind, mode;
    double centreA, centreB, k;
    double range, centre;  // the function's screen
  };
  // Expected ranges are eight divisions of the next 1-2-5 step. Two sources centred at 0.8 V run
  // from 0 to 1.6 V, so their product runs from 0 to 2.56 V: centre 1.28 V, 0.32 V a division
  // rounded up to 0.5 V, range 4.0 V. Centred at 0, the product spans only -0.64 to 0.64 V, which
  // needs 0.16 V a division and gets 0.2 V, range 1.6 V.
  const sCase cases[] = {
      {"add", kKindAdd, 0, 0.0, 0.0, 0.0, 4.0, 0.0},
      {"subtract, offset sources", kKindSubtract, 0, 0.1, -0.2, 0.0, 4.0, 0.3},
      {"common mode", kKindCommonMode, 0, 0.0, 0.0, 0.0, 1.6, 0.0},
      {"multiply", kKindMultiply, 0, 0.0, 0.0, 0.0, 1.6, 0.0},
      {"multiply, offset sources", kKindMultiply, 0, 0.8, 0.8, 0.0, 4.0, 1.28},
      {"signal plus a constant", kKindAdd, 1, 0.1, 0.0, 0.5, 1.6, 0.6},
      {"a constant minus the signal", kKindSubtract, 2, 0.1, 0.0, 1.0, 1.6, 0.9},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Codes at both ends of each source's screen and at its centre.
    const std::vector<int16_t> codes = {32767, -32768, 0, 32767, -32768};
    // Paired with the codes above, this visits all four combinations of the screen ends as well as
    // the centre, so the largest sum, difference and product all occur.
    const std::vector<int16_t> other = {32767, -32768, 0, -32768, 32767};
    const double inc = kShown / 65535.0;
    // The half-code shift makes the code range symmetric about the centre: 32767 becomes 32767.5
    // steps, or +0.8 V, and -32768 becomes -32767.5 steps, or -0.8 V.
    Scaled(0, codes, inc, c.centreA + inc / 2.0);
    Scaled(1, other, inc, c.centreB + inc / 2.0);
    for (int32_t id : {0, 1}) {
      for (int32_t w = 0; w < 2; ++w) {
        // Record leaves the range at 8 V and does not touch the centre, so both are set again in
        // each case; otherwise a centre from the case before would carry over.
        Sig(id)->SetVerticalRange(kShown, w);
        Sig(id)->SetVerticalCentre(id == 0 ? c.centreA : c.centreB, w);
      }
    }
    ASSERT_NE(c.mode == 0 ? DefineTwo(kF1, c.kind, 0, 1)
                          : DefineWithConstant(kF1, c.kind, c.mode, 0, c.k),
              0);
    Run({0, 1});
    cScopeSignal* f = Sig(kF1Signal);
    EXPECT_NEAR(f->GetVerticalRange(kCur), c.range, 1e-9);
    EXPECT_NEAR(f->GetVerticalCentre(kCur), c.centre, 1e-6);
    const double lo = c.centre - c.range / 2, hi = c.centre + c.range / 2;
    for (double v : Values(kF1Signal)) {
      EXPECT_GE(v, lo - 1e-3);
      EXPECT_LE(v, hi + 1e-3);
    }
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalArith, EveryNewRecordReachesTheFunctionsWindowsAsNewData) {
  // The function's windows only redraw a record whose data changed; what its buffer manager
  // fetched from the previous record must not be handed out again.
  Scaled(0, {0, 100, -100, 300}, 1.0);
  Scaled(1, {0, 50, 50, 700}, 1.0);
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  Run({0, 1});
  cScopeSignal* f = Sig(kF1Signal);
  cSignalBufferMgr* mgr = f->GetBufferMgr();
  const sSignalDataDesc* first = mgr->FetchType10(0, 3, kCountAllPoints, 1);
  ASSERT_EQ(first->count, 4);
  // The sample is copied out now, because the descriptor's data belongs to the buffer manager and
  // the next record may replace it.
  const int16_t before = static_cast<const int16_t*>(first->data)[3];
  // The windows have drawn the first record.
  for (int32_t w = 0; w < 2; ++w) f->SetHorizontalChangeBits(0, w);

  // The next record of both channels, as the acquisition hands it over.
  Scaled(0, {0, 100, -100, 3000}, 1.0);
  Scaled(1, {0, 50, 50, 7000}, 1.0);
  // Record does not raise the horizontal change bits, so the test does it in place of the
  // acquisition. The function must pass the change on to both of its windows.
  for (int32_t id : {0, 1}) Sig(id)->SetHorizontalChangeBits(0x1, kCur);
  Run({0, 1});
  for (int32_t w = 0; w < 2; ++w)
    EXPECT_EQ(f->GetHorizontalChangeBits(w) & 0x1u, 0x1u) << "window " << w;
  const sSignalDataDesc* next = mgr->FetchType10(0, 3, kCountAllPoints, 1);
  ASSERT_EQ(next->count, 4);
  const int16_t after = static_cast<const int16_t*>(next->data)[3];
  EXPECT_NE(after, before);
  // The last point goes from 300 + 700 = 1000 to 3000 + 7000 = 10000, which at 2 V a code is code
  // 500 and then 5000. A fetch still serving the earlier record would fail here.
  EXPECT_NEAR(Value(kF1Signal, after), 10000.0, 2.0 * f->GetVerticalIncrement(kCur));
}

TEST_F(EvalArith, ASignalAgainstItself) {
  struct sCase {
    int32_t kind;
    double increment;  // of the function, the source's being 0.5
  };
  // A difference adds both increments, 0.5 + 0.5, while the common mode halves that sum and keeps
  // the source's 0.5.
  const sCase cases[] = {{kKindSubtract, 1.0}, {kKindCommonMode, 0.5}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.kind);
    Scaled(0, {0, 1000, -2000, 30000}, 0.5, 3.0);
    ASSERT_NE(DefineTwo(kF1, c.kind, 0, 0), 0);
    // Both operands are the same signal, so a single report completes the set.
    Run({0});
    EXPECT_DOUBLE_EQ(Sig(kF1Signal)->GetVerticalIncrement(kCur), c.increment);
    const std::vector<double> v = Values(kF1Signal);
    ASSERT_EQ(v.size(), 4u);
    // Source values are code times 0.5 plus 3, for example -2000 gives -997. In the difference the
    // offset of 3 cancels too.
    const std::vector<double> source = {3.0, 503.0, -997.0, 15003.0};
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(v[i], c.kind == kKindSubtract ? 0.0 : source[i], c.increment) << i;
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalArith, DividingByASignalThroughZeroKeepsGuards) {
  Scaled(0, {1000, 1000, 1000, 1000, -1000}, 1e-3);
  // At this increment code 16384 is 0.5 V, so the first quotient is 1 V / 0.5 V = 2.
  Scaled(1, {16384, 0, -16384, 100, -100}, 1.0 / 32768);
  ASSERT_NE(DefineTwo(kF1, kKindDivide, 0, 1), 0);
  Run({0, 1});
  const sDerivedDef& d = *FindDerived(kF1);
  // The guard band is 1 % of the 32768 codes on one side of zero, 327.68, cut to 327.
  EXPECT_EQ(d.arith.bandHigh, 327);
  EXPECT_EQ(d.arith.bandLow, -327);
  EXPECT_EQ(d.arith.zeroB, 1);
  const std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 5u);
  const double inc = Sig(kF1Signal)->GetVerticalIncrement(kCur);
  EXPECT_NEAR(Value(kF1Signal, codes[0]), 2.0, inc);
  EXPECT_NEAR(Value(kF1Signal, codes[2]), -2.0, inc);
  // Divisors within 1 % of their zero give over range by the signs (the zero code counts as
  // below it).
  EXPECT_EQ(codes[1], kCodeOverBelow);
  // Divisor code 100 is inside the band of 327, and positive over positive goes above. The next
  // point is -1000 over -100, where two negative signs also go above.
  EXPECT_EQ(codes[3], kCodeOverAbove);
  EXPECT_EQ(codes[4], kCodeOverAbove);
  // The function's range is bounded by the numerator over the guards.
  EXPECT_LT(std::fabs(Value(kF1Signal, 32767)), 1e4);
}

TEST_F(EvalArith, ZeroConstantsGiveTheConstantZero) {
  struct sCase {
    const char* name;
    int32_t kind, mode;
    int16_t code;
  };
  const sCase cases[] = {
      {"signal times 0", kKindMultiply, 1, 0},
      {"0 over signal", kKindDivide, 2, 0},
      {"signal over 0", kKindDivide, 1, kCodeOverAbove},  // the value 0, marked over range
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scaled(0, {5, 6, 7}, 1.0);
    ASSERT_NE(DefineWithConstant(kF1, c.kind, c.mode, 0, 0.0), 0);
    Run({0});
    const sDerivedDef& d = *FindDerived(kF1);
    // A zero constant makes the result independent of the signal, so the definition itself is
    // rewritten to a function of one constant.
    EXPECT_EQ(d.operatorKind, kKindMagnify);
    EXPECT_EQ(d.operandMode, kModeOneConstant);
    cScopeSignal* f = Sig(kF1Signal);
    EXPECT_EQ(f->GetVerticalOffset(kCur), 0.0);
    const std::vector<int16_t> codes = Codes(kF1Signal);
    // The source has only 3 points; the length of 2048 shows that the record was built as a
    // constant and not computed from the source.
    ASSERT_EQ(codes.size(), 2048u);
    EXPECT_EQ(codes.front(), c.code);
    EXPECT_EQ(codes.back(), c.code);
    RemoveDerivedDefinition(kF1);
  }
}

TEST_F(EvalArith, InvertIsMultiplyByMinusOne) {
  Scaled(0, {5, -600, 7000, 30000}, 0.25, 1.0);
  ASSERT_NE(DefineOne(kF1, kKindInvert, 0), 0);
  ASSERT_NE(DefineWithConstant(kF2, kKindMultiply, 1, 0, -1.0), 0);
  Run({0});
  EXPECT_EQ(FindDerived(kF1)->operatorKind, kKindMultiply);
  EXPECT_EQ(Codes(kF1Signal), Codes(kF2Signal));
  EXPECT_DOUBLE_EQ(Sig(kF1Signal)->GetVerticalIncrement(kCur),
                   Sig(kF2Signal)->GetVerticalIncrement(kCur));
  // The source value is -600 * 0.25 + 1 = -149, so the offset has to be inverted along with the
  // codes.
  EXPECT_NEAR(Values(kF1Signal)[1], 149.0, 0.3);
}

TEST_F(EvalArith, UnitsOfTheResult) {
  Scaled(0, {1, 2}, 1.0);
  Scaled(1, {1, 2}, 1.0);
  for (int32_t w = 0; w < 2; ++w)
    Sig(1)->SetVerticalUnits(sUnits{kUnitAmpere, kUnitConstant, 1, 0}, w);
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  ASSERT_NE(DefineTwo(kF2, kKindMultiply, 0, 1), 0);
  Run({0, 1});
  const sUnits add = Sig(kF1Signal)->GetVerticalUnits(kCur);
  // Volts and amperes have no common unit, so the sum's unit is unknown, to the first power. The
  // product must not end up with that same unit.
  EXPECT_EQ(add.firstUnit, kUnitUnknown);
  EXPECT_EQ(add.firstPower, 1);
  const sUnits product = Sig(kF2Signal)->GetVerticalUnits(kCur);
  EXPECT_FALSE(UnitsEqual(product, add));
}

TEST_F(EvalArith, AnEvaluationWithoutChangesSkipsTheVerticalBlock) {
  Scaled(0, {1, 2}, 1.0);
  Scaled(1, {1, 2}, 1.0);
  ASSERT_NE(DefineTwo(kF1, kKindAdd, 0, 1), 0);
  Run({0, 1});
  const double inc = Sig(kF1Signal)->GetVerticalIncrement(kCur);
  // The definition requests a vertical scale and the first evaluation uses the request up. After
  // that the scale is recomputed only when something asks for it, such as a source's change bit.
  EXPECT_EQ(FindDerived(kF1)->scaleFlags & kScaleVerticalRequest, 0u);
  // The new increment is written without a change bit, so the function keeps its scale although
  // its source now differs.
  for (int32_t w = 0; w < 2; ++w) Sig(0)->SetVerticalIncrement(4.0, w);
  Run({0, 1});
  EXPECT_EQ(Sig(kF1Signal)->GetVerticalIncrement(kCur), inc);
  // The scale change reported by the source's change bit rescales.
  Sig(0)->SetVerticalChangeBitsOr(0x1, kCur);
  Run({0, 1});
  EXPECT_NE(Sig(kF1Signal)->GetVerticalIncrement(kCur), inc);
}

TEST_F(EvalArith, AResultWithoutRangeKeepsTheOldScaleAndIsStale) {
  Scaled(0, {1, 2}, 1.0);
  ASSERT_NE(DefineWithConstant(kF1, kKindMultiply, 1, 0, 3.0), 0);
  Run({0});
  const double inc = Sig(kF1Signal)->GetVerticalIncrement(kCur);
  ASSERT_GT(inc, 0.0);
  for (int32_t w = 0; w < 2; ++w) Sig(0)->SetVerticalIncrement(0.0, w);
  // Without this bit the vertical scale would not be recomputed at all, and the old increment
  // would survive without the zero range being met.
  Sig(0)->SetVerticalChangeBitsOr(0x1, kCur);
  Run({0});
  EXPECT_EQ(Sig(kF1Signal)->GetVerticalIncrement(kCur), inc);
  // A count of 0 marks the record as stale, while the previous scale stays in place.
  EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), 0);
}

TEST_F(EvalArith, ConstantFunction) {
  ASSERT_NE(DefineConstant(kF1, kKindAdd, kModeConstantConstant, 2.5, 0.5), 0);
  cScopeSignal* f = Sig(kF1Signal);
  // No source is reported here: a function of constants has its record as soon as it is defined.
  // The value 2.5 + 0.5 = 3 is held in the offset, with the codes at 0.
  const std::vector<int16_t> codes = Codes(kF1Signal);
  ASSERT_EQ(codes.size(), 2048u);
  EXPECT_EQ(codes[0], 0);
  EXPECT_DOUBLE_EQ(f->GetVerticalOffset(kCur), 3.0);
  EXPECT_NEAR(Value(kF1Signal, 32767) - Value(kF1Signal, -32768), 8.0, 1e-9);
  EXPECT_DOUBLE_EQ(f->GetVerticalCentre(kCur), 3.0);
  // The 2048 points have 2047 intervals between them, which together span 10.
  EXPECT_NEAR(f->GetSampleInterval(kCur) * 2047, 10.0, 1e-12);
  EXPECT_EQ(f->GetSampleOrigin(kCur), 0.0);
  // Divided by a constant 0 the constant folds to 0.
  ASSERT_NE(DefineConstant(kF2, kKindDivide, kModeConstantConstant, 2.0, 0.0), 0);
  EXPECT_EQ(Sig(kF2Signal)->GetVerticalOffset(kCur), 0.0);
}



TEST_F(EvalArith, EightBitSourcesKeepTheOldData) {
  Scaled(0, {10, 20, 30}, 1.0);
  ASSERT_NE(DefineWithConstant(kF1, kKindMultiply, 1, 0, 3.0), 0);
  Run({0});
  const std::vector<int16_t> before = Codes(kF1Signal);
  ASSERT_EQ(before.size(), 3u);
  const int32_t count = Sig(kF1Signal)->GetAcquiredDataCount();
  // The codes differ from the first record, so a recomputation would show in the result. The 8-bit
  // format has to follow this call, because Record sets the signal back to signed 16-bit.
  Scaled(0, {1, 2, 3}, 1.0);
  for (int32_t w = 0; w < 2; ++w)
    Sig(0)->SetDataFormat(FormatDescriptorForType(kFormatSigned8), w);
  Run({0});
  // The evaluation is passed over: the count neither rises nor drops to 0, so the earlier record
  // still counts as valid.
  EXPECT_EQ(Sig(kF1Signal)->GetAcquiredDataCount(), count);
  EXPECT_EQ(Codes(kF1Signal), before);
}

}  // namespace eval_arith_test
