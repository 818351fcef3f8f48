// The arithmetic kinds: add, subtract, common mode, multiply, divide and invert of signals and
// constants, and the constant folds of differentiate, min and max. A routine computes no sample:
// it derives the function's vertical scale, the iterator coefficients (a function code is
// (value - offset) / increment), the units and the display defaults, then runs a builder.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/number_format.h"
#include "core/step_sequences.h"
#include "core/units.h"
#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "math/function_builders.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/scope_signal.h"

namespace {

constexpr sContext kCur = kContextCurrent;
constexpr int32_t kEvalArithSystemErrorMessage = 13;
// Share of the divisor's code range kept clear on each side of its zero; half of it is the step of
// the search for a non-zero guard code.
constexpr double kGuardFactor = 0.01;
constexpr double kScreenDivisions = 8.0;
// A span that is a 1-2-5 step per division but for the rounding of its single-precision scales
// keeps that step.
constexpr double kSnapSlack = 1e-6;
// These bits are read from the sources' change words and set again on the function's own signal
// when its scale or units are rewritten.
constexpr uint32_t kScaleChange = 0x1;  // change words: the vertical scale
constexpr uint32_t kUnitsChange = 0x2;  // the units and frame tags

// A source's scale and value bounds.
struct sOperand {
  cScopeSignal* s = nullptr;
  // inc is the value of one code and off the value of code 0; top and bottom are the values at the
  // two ends of the code range, not the extremes of the data.
  double inc = 0, off = 0, top = 0, bottom = 0;
  sCodeRange codes;
};
// A missing signal gives an operand with a null s and zero scales, so the routines test s before
// they use the rest.
sOperand Operand(cScopeSignal* s) {
  sOperand o;
  o.s = s;
  if (s == nullptr) return o;
  o.codes = CodeRangeOf(*s);
  o.inc = s->GetVerticalIncrement(kCur);
  o.off = s->GetVerticalOffset(kCur);
  o.top = o.codes.top * o.inc + o.off;
  o.bottom = o.codes.bottom * o.inc + o.off;
  return o;
}

// The values a source's screen shows, bottom to top; none before the source has a screen.
struct sShown {
  double lo = 0, hi = 0;
  bool Usable() const { return std::isfinite(lo) && std::isfinite(hi) && hi > lo; }
};
// Half the vertical range on either side of the centre. A range of zero or a non-finite value
// makes the result fail Usable, and the callers then leave the display to the default in Frame.
sShown ShownOf(const sOperand& o) {
  const double range = o.s->GetVerticalRange(kCur), centre = o.s->GetVerticalCentre(kCur);
  return {centre - range / 2.0, centre + range / 2.0};
}

// The scale is derived again when a source's scale moved, when one was requested, or when the
// definition is new. Otherwise the coefficients already in d.arith stay in use, so they must
// survive between evaluations.
bool ScaleChanged(const sDerivedDef& d, bool two) {
  const uint32_t v = d.verticalChange[d.sources[0]] | (two ? d.verticalChange[d.sources[1]] : 0);
  return (v & kScaleChange) || (d.scaleFlags & kScaleVerticalRequest) || d.isNew;
}
// Unlike the scale, the units ignore a scale request: they depend on the sources alone.
bool UnitsChanged(const sDerivedDef& d, bool two) {
  const uint32_t v = d.verticalChange[d.sources[0]] | (two ? d.verticalChange[d.sources[1]] : 0);
  return (v & kUnitsChange) || d.isNew;
}
bool DisplayRequested(const sDerivedDef& d) {
  return d.scaleFlags & (kScaleVerticalRequest | kScaleVerticalAuto);
}

// What a routine hands the common frame.
struct sArith {
  // incF is the value of one function code and offF the value of code 0, so the routines choose
  // offF to put the highest possible result on the top code.
  double incF = 0, offF = 0;
  double span = 0;        // the display span R
  // A lower bound: the function's exponents are not set below it, so the result does not claim
  // finer digits than its sources have. INT32_MIN leaves the decade of incF to decide.
  int32_t resolution = INT32_MIN;  // the bound of the resolution exponents (none: INT32_MIN)
  sUnits units{};
  bool customDisplay = false;
  double displayRange = 0, displayCentre = 0;
};

// The automatic screen of a result that can take any value from lo to hi: the least 1-2-5 step
// per division that holds the whole span, centred on it. So the sum, difference or product of
// sources that fill their screens stays on the function's screen.
void ShowBetween(sArith& r, double lo, double hi) {
  // Two sources showing -1 to 1 add up to -2 to 2: 4 / 8 is 0.5 per division, already a step, so
  // the range is 4 around 0. Without the slack, a rounding error that made it 0.50000001 would
  // snap up to 1 and double the range.
  r.customDisplay = true;
  r.displayRange =
      kScreenDivisions * SnapTo125((hi - lo) / kScreenDivisions * (1.0 - kSnapSlack), kSnapAtOrAbove);
  r.displayCentre = (hi + lo) / 2.0;
}

// The vertical block: kind, scale, exponents, limits; the function becomes stale.
void ApplyVertical(sDerivedDef& d, cScopeSignal& f, const sOperand& a, const sOperand* b,
                   const sArith& r) {
  // One peak-detect source is enough to make the result peak detect, whatever operator the
  // definition has.
  const bool peak = a.s->GetOperatorKind(kCur) == kKindPeakDetect ||
                    (b && b->s->GetOperatorKind(kCur) == kKindPeakDetect);
  f.SetOperatorKind(peak ? kKindPeakDetect : d.operatorKind, kCur);
  f.SetKind(peak ? 8 : 0, kCur);
  f.SetVerticalFormat(kFormatSigned16);
  f.SetVerticalIncrement(r.incF, kCur);
  f.SetVerticalOffset(r.offF, kCur);
  // For an incF of about 2e-5 and sources with exponent -3, the larger value, -3, is used.
  const int32_t e = std::max(GetDecadeExponent(r.incF), r.resolution);
  f.SetVerticalExponent1(e, kCur);
  f.SetVerticalExponent2(e, kCur);
  if (b == nullptr) {
    f.SetBandwidthLimits(a.s->GetBandwidthLimits(kCur), kCur);
  } else {
    const sFloatPair la = a.s->GetBandwidthLimits(kCur), lb = b->s->GetBandwidthLimits(kCur);
    sFloatPair l;
    // With two sources the function gets the widest pair of limits: the lower minimum and the
    // higher maximum.
    l.minimum = std::min(la.minimum, lb.minimum);
    l.maximum = std::max(la.maximum, lb.maximum);
    f.SetBandwidthLimits(l, kCur);
  }
  // A count of zero makes the samples computed with the old scale count as not acquired, since
  // their codes would now stand for other values.
  f.SetAcquiredDataCount(0);
  f.SetVerticalChangeBitsOr(kScaleChange, kCur);
  // Drops a hook or transform that another routine may have left in the definition; the arithmetic
  // kinds use neither.
  d.postProcessHook = nullptr;
  d.transform = nullptr;
}

// Serial and model are kept only where both sources agree; a mismatch gives kUnknownSerial and
// model 0, as the result belongs to neither instrument alone.
void ApplyUnits(cScopeSignal& f, const sOperand& a, const sOperand* b, const sUnits& units) {
  f.SetVerticalUnits(units, kCur);
  const char* serial = a.s->GetSourceSerial(kCur);
  if (b && std::string_view(serial) != b->s->GetSourceSerial(kCur)) serial = kUnknownSerial;
  f.SetSourceSerial(serial, kCur);
  int32_t model = a.s->GetSourceModel(kCur);
  if (b && model != b->s->GetSourceModel(kCur)) model = 0;
  f.SetSourceModel(model, kCur);
  f.SetVerticalChangeBitsOr(kUnitsChange, kCur);
}

// A flat result range makes incF 0, and a division by zero makes it infinite or not a number;
// either would ruin the coefficients, which divide by incF.
bool Usable(const sArith& r) { return std::isfinite(r.incF) && r.incF > 0 && std::isfinite(r.offF); }

// The common frame after the routine's scale: blocks 2 to 7.
int32_t Frame(sDerivedDef& d, const sOperand& a, const sOperand* b, const sArith& r,
              bool vertical, bool units) {
  // Dereferenced without a test: the routines check DerivedOutput for null before they come here.
  cScopeSignal& f = *DerivedOutput(d);
  int32_t rescaled = 0;
  if (vertical) {
    if (!Usable(r)) {
      // A result range of no width has no scale: the old one stays, the function is stale.
      d.scaleFlags &= ~kScaleVerticalRequest;
      // The return skips the units, the display and the builder, so nothing is computed with
      // coefficients that were not renewed.
      f.SetAcquiredDataCount(0);
      return 0;
    }
    // Has to come before the display block, which reads the increment and offset back from the
    // function, and before the builder.
    ApplyVertical(d, f, a, b, r);
    rescaled = 1;
  }
  if (units) ApplyUnits(f, a, b, r.units);
  if (DisplayRequested(d)) {
    if (r.customDisplay) {
      f.SetVerticalRange(r.displayRange, kCur);
      f.SetVerticalCentre(r.displayCentre, kCur);
    } else {
      // The default screen shows about 60 percent of the span around the middle code: a span of 16
      // gives 0.6 * 16 / 8 = 1.2, which snaps to 1 per division and a range of 8.
      const sCodeRange rf = CodeRangeOf(f);
      const double incF = f.GetVerticalIncrement(kCur), offF = f.GetVerticalOffset(kCur);
      f.SetVerticalRange(8.0 * SnapTo125(0.6 * r.span / 8.0, kSnapNearest), kCur);
      f.SetVerticalCentre(rf.Middle() * incF + offF, kCur);
    }
  }
  if (d.isNew) f.SetAveragingCount(1, kCur);
  // The request is used up here, while kScaleVerticalAuto stays set and keeps asking for the
  // display on later evaluations.
  d.scaleFlags &= ~kScaleVerticalRequest;
  // The function is valid only while its source, or both of its sources, are.
  f.SetValidFlag(a.s->GetValidFlag() != 0 && (b == nullptr || b->s->GetValidFlag() != 0));
  const int32_t built = b ? BuildTwoSourceFunction(d) : BuildOneSourceFunction(d);
  // A new scale makes the result non-zero even when the builder returns 0.
  return built | rescaled;
}

// Resets the whole block, guard codes included, so a division has to copy its guards first and put
// them back afterwards.
sArithParams& FreshParams(sDerivedDef& d) {
  d.arith = sArithParams();
  return d.arith;
}

// Turns the definition into the constant k (magnify of one constant) and runs it.
int32_t FoldToConstant(sDerivedDef& d, double k) {
  // The definition itself is rewritten: the former constant, operator and mode are gone, and the
  // source is no longer read.
  d.constant1 = k;
  d.operatorKind = kKindMagnify;
  d.operandMode = kModeOneConstant;
  return ConstantWaveform(d);
}

// The divisor's guard codes: the codes nearest its zero whose value is not 0, stepped by at
// least one code. False when the divisor has no non-zero code in reach.
bool SearchGuards(const sOperand& b, int32_t* upper, int32_t* lower) {
  const double top = b.codes.top, bottom = b.codes.bottom;
  auto value = [&](double c) { return c * b.inc + b.off; };
  // The step is half a percent of the end code, but at least 1: with a top code of 100, trunc(0.5)
  // is 0 and the loops below would stand still.
  const double sM = std::max(1.0, std::trunc(kGuardFactor / 2 * top));
  const double sm = std::max(1.0, std::fabs(std::trunc(kGuardFactor / 2 * bottom)));
  double u = *upper, l = *lower;
  while (value(u) == 0 && u <= top) u += sM;
  if (u > top) {
    while (value(u) == 0 && u >= bottom) u -= sM;
    if (u < bottom) return false;
    u = top;
  }
  while (value(l) == 0 && l >= bottom) l -= sm;
  if (l < bottom) {
    while (value(l) == 0 && l <= top) l += sm;
    if (l > top) return false;
    l = bottom;
  }
  *upper = static_cast<int32_t>(u);
  *lower = static_cast<int32_t>(l);
  return true;
}

// Guard codes around the divisor's zero; false (message 13) when none can be found.
bool DivisorGuards(sDerivedDef& d, const sOperand& b) {
  sArithParams& p = d.arith;
  // z is the code where the divisor is 0. With inc 0.01, off -1 and codes from -10000 to 10000, z
  // is 100, the guards start at 200 and 0 (values 1 and -1), and zeroB becomes 101.
  const double z = -b.off / b.inc;
  int32_t upper = static_cast<int32_t>(std::trunc(z + kGuardFactor * b.codes.top));
  int32_t lower = static_cast<int32_t>(std::trunc(z + kGuardFactor * b.codes.bottom));
  if (!std::isfinite(z) || !SearchGuards(b, &upper, &lower)) {
    // Returns before d.arith is written, so the previous guard codes remain.
    ShowUserMessage(kEvalArithSystemErrorMessage);
    return false;
  }
  p.bandHigh = upper;
  p.bandLow = lower;
  p.zeroB = static_cast<int32_t>(std::trunc(z)) + 1;
  return true;
}

// A range that merely touches 0 counts as containing it, because dividing by that end would be
// infinite too.
bool ContainsZero(const sOperand& b) { return !(b.top < 0 || b.bottom > 0); }

// A product, or a quotient whose divisor keeps one sign, has its extremes at the ends of the
// operand ranges. Taking the largest and smallest of the corners works whatever the signs are.
void Order(double* hi, double* lo, std::initializer_list<double> corners) {
  *hi = *std::max_element(corners.begin(), corners.end());
  *lo = *std::min_element(corners.begin(), corners.end());
}

}  // namespace

// Add, subtract and common mode of two signals.
int32_t AddSubSources(sDerivedDef& d) {
  cScopeSignal* f = DerivedOutput(d);
  const sOperand a = Operand(MathSignal(d.sources[0])), b = Operand(MathSignal(d.sources[1]));
  if (f == nullptr || a.s == nullptr || b.s == nullptr) return 0;
  // 0 adds, 1 subtracts, 2 takes the mean of the two.
  const int32_t op = d.operatorKind == kKindSubtract ? 1 : d.operatorKind == kKindCommonMode ? 2 : 0;
  sArith r;
  // The spans add up for a difference as well: -1 to 1 minus -2 to 2 reaches from -3 to 3, a span
  // of 6. The mean halves it.
  r.span = a.codes.Width() * a.inc + b.codes.Width() * b.inc;
  if (op == 2) r.span /= 2.0;
  const sCodeRange rf;
  r.incF = r.span / rf.Width();
  const double hi = op == 0 ? a.top + b.top : op == 1 ? a.top - b.bottom : (a.top + b.top) / 2.0;
  // Solves hi = rf.top * incF + offF, so the highest possible result lands on the top code and
  // cannot overflow it.
  r.offF = hi - rf.top * r.incF;
  r.resolution = std::max(a.s->GetVerticalExponent1(kCur), b.s->GetVerticalExponent1(kCur));
  const sUnits ua = a.s->GetVerticalUnits(kCur);
  // Volts plus amperes has no meaningful unit, so different units give kUnknownUnits.
  r.units = UnitsEqual(ua, b.s->GetVerticalUnits(kCur)) ? ua : kUnknownUnits;
  const sShown sa = ShownOf(a), sb = ShownOf(b);
  if (sa.Usable() && sb.Usable()) {
    const double k = op == 2 ? 2.0 : 1.0;
    // The lowest difference comes from the first source's bottom and the second's top, hence the
    // crossed ends.
    if (op == 1)
      ShowBetween(r, sa.lo - sb.hi, sa.hi - sb.lo);
    else
      ShowBetween(r, (sa.lo + sb.lo) / k, (sa.hi + sb.hi) / k);
  }
  const bool vertical = ScaleChanged(d, true);
  if (vertical && Usable(r)) {
    sArithParams& p = FreshParams(d);
    const double k = op == 2 ? 2.0 : 1.0;
    // Inserting value = code * inc + off of both sources into (value - offF) / incF leaves a
    // constant c0 and one factor per source code. With increments 0.01 and 0.02 and incF 0.03, c1
    // is 1/3 and c2 is 2/3, negative for a difference.
    p.c0 = static_cast<float>(((op == 1 ? a.off - b.off : a.off + b.off) / k - r.offF) / r.incF);
    p.c1 = static_cast<float>(a.inc / (k * r.incF));
    p.c2 = static_cast<float>((op == 1 ? -b.inc : b.inc) / (k * r.incF));
  }
  return Frame(d, a, &b, r, vertical, UnitsChanged(d, true));
}

// Signal plus or minus a constant, constant plus a signal.
int32_t AddSubConstant(sDerivedDef& d) {
  const sOperand a = Operand(MathSignal(d.sources[0]));
  if (DerivedOutput(d) == nullptr || a.s == nullptr) return 0;
  // Subtracting the constant is adding its negative, so one formula serves both.
  const double k = d.operatorKind == kKindSubtract ? -d.constant1 : d.constant1;
  const sCodeRange rf;
  sArith r;
  // A constant shifts the signal without stretching it: the code step stays the same and c1 is
  // exactly 1. When the source's top code equals the function's, the shift sits wholly in offF and
  // c0 is 0.
  r.incF = a.inc;
  r.offF = (a.top + k) - rf.top * r.incF;
  r.span = rf.Width() * r.incF;
  r.resolution = a.s->GetVerticalExponent1(kCur);
  r.units = a.s->GetVerticalUnits(kCur);
  if (const sShown sa = ShownOf(a); sa.Usable()) ShowBetween(r, sa.lo + k, sa.hi + k);
  const bool vertical = ScaleChanged(d, false);
  if (vertical && Usable(r)) {
    sArithParams& p = FreshParams(d);
    p.c0 = static_cast<float>((a.off + k - r.offF) / r.incF);
    p.c1 = 1.0f;
  }
  return Frame(d, a, nullptr, r, vertical, UnitsChanged(d, false));
}

// The constant minus a signal.
int32_t SubtractFromConstant(sDerivedDef& d) {
  const sOperand a = Operand(MathSignal(d.sources[0]));
  if (DerivedOutput(d) == nullptr || a.s == nullptr) return 0;
  const double k = d.constant1;
  const sCodeRange rf;
  sArith r;
  r.incF = a.inc;
  // Negation turns the range over: with k = 1 and a source from -2 to 3 the results run from -2 to
  // 3, and the top one, 3, comes from the source's bottom.
  r.offF = std::max(k - a.top, k - a.bottom) - rf.top * r.incF;
  r.span = rf.Width() * r.incF;
  r.resolution = a.s->GetVerticalExponent1(kCur);
  r.units = a.s->GetVerticalUnits(kCur);
  if (const sShown sa = ShownOf(a); sa.Usable()) ShowBetween(r, k - sa.hi, k - sa.lo);
  const bool vertical = ScaleChanged(d, false);
  if (vertical && Usable(r)) {
    sArithParams& p = FreshParams(d);
    p.c0 = static_cast<float>((k - a.off - r.offF) / r.incF);
    // incF equals a.inc, so this is -1: the codes are mirrored at the same step.
    p.c1 = static_cast<float>(-a.inc / r.incF);
  }
  return Frame(d, a, nullptr, r, vertical, UnitsChanged(d, false));
}

// Multiply and divide of two signals.
int32_t MulDivSources(sDerivedDef& d) {
  const sOperand a = Operand(MathSignal(d.sources[0])), b = Operand(MathSignal(d.sources[1]));
  if (DerivedOutput(d) == nullptr || a.s == nullptr || b.s == nullptr) return 0;
  const bool divide = d.operatorKind == kKindDivide;
  const bool vertical = ScaleChanged(d, true);
  sArith r;
  double hi = 0, lo = 0;
  // A copy, because FreshParams below clears d.arith; it is taken again once new guards have been
  // found.
  sArithParams guards = d.arith;
  if (!divide) {
    Order(&hi, &lo, {a.top * b.top, a.top * b.bottom, a.bottom * b.top, a.bottom * b.bottom});
  } else if (vertical) {
    if (!ContainsZero(b)) {
      // A low end above the high end describes an empty band: this divisor has no zero to keep
      // away from.
      d.arith.bandLow = 1;
      d.arith.bandHigh = d.arith.zeroB = d.arith.zeroA = 0;
      Order(&hi, &lo, {a.top / b.top, a.top / b.bottom, a.bottom / b.top, a.bottom / b.bottom});
    } else {
      // Leaves before Frame, so the function keeps its scale and the scale request stays pending.
      if (!DivisorGuards(d, b)) return 0;
      // The dividend's code nearest to value 0: its top code if the source is wholly negative, its
      // bottom code if wholly positive, else the code of 0 itself.
      d.arith.zeroA = a.top < 0                ? static_cast<int32_t>(a.codes.top)
                      : a.bottom > 0           ? static_cast<int32_t>(a.codes.bottom)
                                               : static_cast<int32_t>(std::trunc(YToRaw(*a.s, 0)));
      // Outside the band the quotient is largest at the band's edges. For edges worth 1 and -1 and
      // a dividend from -5 to 5, the result is scaled for -5 to 5.
      const double vu = d.arith.bandHigh * b.inc + b.off, vl = d.arith.bandLow * b.inc + b.off;
      Order(&hi, &lo, {a.top / vu, a.top / vl, a.bottom / vu, a.bottom / vl});
    }
    guards = d.arith;
  }
  const sCodeRange rf;
  r.incF = (hi - lo) / rf.Width();
  r.offF = hi - rf.top * r.incF;
  r.span = hi - lo;
  if (!divide) {
    // Powers of ten add in a product: exponents -3 and -2 give -5.
    r.resolution = a.s->GetVerticalExponent1(kCur) + b.s->GetVerticalExponent1(kCur);
    const sShown sa = ShownOf(a), sb = ShownOf(b);
    if (sa.Usable() && sb.Usable()) {
      double top = 0, bottom = 0;
      Order(&top, &bottom, {sa.hi * sb.hi, sa.hi * sb.lo, sa.lo * sb.hi, sa.lo * sb.lo});
      ShowBetween(r, bottom, top);
    }
  }
  sUnits ub = b.s->GetVerticalUnits(kCur);
  if (divide) {
    // Dividing by a unit is multiplying by its inverse, so MultiplyUnits serves both operators.
    ub.firstPower = -ub.firstPower;
    ub.secondPower = -ub.secondPower;
  }
  MultiplyUnits(a.s->GetVerticalUnits(kCur), ub, r.units);
  if (vertical && Usable(r)) {
    sArithParams& p = FreshParams(d);
    if (divide) {
      p = guards;
      // These fit c0 + (c1 + c3 * codeA) / (c2 + c4 * codeB). The function's increment is folded
      // into the divisor's two terms, which saves a further division per sample.
      p.c0 = static_cast<float>(-r.offF / r.incF);
      p.c1 = static_cast<float>(a.off);
      p.c2 = static_cast<float>(b.off * r.incF);
      p.c3 = static_cast<float>(a.inc);
      p.c4 = static_cast<float>(b.inc * r.incF);
    } else {
      // The expanded product of (codeA * a.inc + a.off) and (codeB * b.inc + b.off): a constant,
      // one term for each code and one for both codes together.
      p.c0 = static_cast<float>((a.off * b.off - r.offF) / r.incF);
      p.c1 = static_cast<float>(a.inc * b.off / r.incF);
      p.c2 = static_cast<float>(b.inc * a.off / r.incF);
      p.c3 = static_cast<float>(a.inc * b.inc / r.incF);
    }
  }
  return Frame(d, a, &b, r, vertical, UnitsChanged(d, true));
}

// A signal times or divided by a constant, the constant times a signal.
int32_t MulDivConstant(sDerivedDef& d) {
  const double k = d.constant1;
  // A zero constant would give a range of no width, or a division by zero, so both operators
  // become the constant 0 here, before the source is read.
  if (k == 0.0) return FoldToConstant(d, 0.0);
  const sOperand a = Operand(MathSignal(d.sources[0]));
  if (DerivedOutput(d) == nullptr || a.s == nullptr) return 0;
  const bool divide = d.operatorKind == kKindDivide;
  sArith r;
  double hi = 0, lo = 0;
  if (divide)
    Order(&hi, &lo, {a.top / k, a.bottom / k});
  else
    Order(&hi, &lo, {a.top * k, a.bottom * k});
  const sCodeRange rf;
  r.incF = (hi - lo) / rf.Width();
  r.offF = hi - rf.top * r.incF;
  r.span = hi - lo;
  // The source's smallest decade is scaled by the constant: k = 20 with exponent -3 gives 0.02,
  // decade -2.
  if (!divide)
    r.resolution = GetDecadeExponent(std::fabs(k) * std::pow(10.0, a.s->GetVerticalExponent1(kCur)));
  r.units = a.s->GetVerticalUnits(kCur);
  r.customDisplay = true;
  // The screen follows the source's own, so the trace keeps its place. For k = -2, a range of 4
  // around 1 becomes 8 around -2: the range takes the magnitude, the centre keeps the sign.
  r.displayRange = divide ? a.s->GetVerticalRange(kCur) / std::fabs(k)
                          : std::fabs(k) * a.s->GetVerticalRange(kCur);
  r.displayCentre = divide ? a.s->GetVerticalCentre(kCur) / k : a.s->GetVerticalCentre(kCur) * k;
  const bool vertical = ScaleChanged(d, false);
  if (vertical && Usable(r)) {
    sArithParams& p = FreshParams(d);
    if (divide) {
      // The numerator and denominator of (value / k - offF) / incF are both multiplied by k.
      p.c0 = static_cast<float>((a.off - r.offF * k) / (r.incF * k));
      p.c1 = static_cast<float>(a.inc / (r.incF * k));
    } else {
      p.c0 = static_cast<float>((a.off * k - r.offF) / r.incF);
      p.c1 = static_cast<float>(a.inc * k / r.incF);
    }
  }
  return Frame(d, a, nullptr, r, vertical, UnitsChanged(d, false));
}

// The constant divided by a signal.
int32_t DivideConstantBySource(sDerivedDef& d) {
  const double k = d.constant1;
  if (k == 0.0) return FoldToConstant(d, 0.0);
  const sOperand a = Operand(MathSignal(d.sources[0]));
  if (DerivedOutput(d) == nullptr || a.s == nullptr) return 0;
  const bool vertical = ScaleChanged(d, false);
  double hi = 0, lo = 0;
  sArithParams guards = d.arith;
  if (vertical) {
    if (!ContainsZero(a)) {
      d.arith.bandHigh = 0;
      d.arith.bandLow = 1;
      d.arith.zeroB = d.arith.zeroA = 0;
      Order(&hi, &lo, {k / a.top, k / a.bottom});
    } else {
      if (!DivisorGuards(d, a)) return 0;
      // The dividend is a constant and has no code of its own, hence 0.
      d.arith.zeroA = 0;
      Order(&hi, &lo, {k / (d.arith.bandHigh * a.inc + a.off), k / (d.arith.bandLow * a.inc + a.off)});
    }
    guards = d.arith;
  }
  const sCodeRange rf;
  sArith r;
  r.incF = (hi - lo) / rf.Width();
  r.offF = hi - rf.top * r.incF;
  r.span = hi - lo;
  r.units = a.s->GetVerticalUnits(kCur);
  // The result carries the inverse of the source's units; the constant has none.
  r.units.firstPower = -r.units.firstPower;
  r.units.secondPower = -r.units.secondPower;
  if (vertical && Usable(r)) {
    sArithParams& p = FreshParams(d);
    p = guards;
    // These fit c0 + c2 / (c1 + c4 * code). The places differ from the division of two signals: c1
    // holds the divisor's offset here and c2 the dividend.
    p.c0 = static_cast<float>(-r.offF / r.incF);
    p.c1 = static_cast<float>(a.off * r.incF);
    p.c2 = static_cast<float>(k);
    p.c3 = 0.0f;
    p.c4 = static_cast<float>(a.inc * r.incF);
  }
  return Frame(d, a, nullptr, r, vertical, UnitsChanged(d, false));
}

// Constant folds.
int32_t AddSubConstants(sDerivedDef& d) {
  const double k = d.operatorKind == kKindSubtract ? d.constant1 - d.constant2
                                                   : d.constant1 + d.constant2;
  return FoldToConstant(d, k);
}

int32_t MulDivConstants(sDerivedDef& d) {
  double k = d.constant1 * d.constant2;
  // A zero divisor gives 0 instead of an infinite constant: 5 / 0 folds to 0.
  if (d.operatorKind == kKindDivide) k = d.constant2 != 0.0 ? d.constant1 / d.constant2 : 0.0;
  return FoldToConstant(d, k);
}

int32_t InvertByMultiply(sDerivedDef& d) {
  // The definition is rewritten as a multiplication by -1, and the change stays in it. A constant
  // 3 goes on to be folded to the constant -3; a signal gets its scale, mirrored screen and
  // coefficients from MulDivConstant.
  d.operatorKind = kKindMultiply;
  if (d.operandMode == kModeOneConstant) {
    d.operandMode = kModeConstantConstant;
    d.constant2 = -1.0;
    return MulDivConstants(d);
  }
  d.operandMode = kModeSignalConstant;
  d.constant1 = -1.0;
  return MulDivConstant(d);
}

// A constant has slope 0 whatever its value.
int32_t DifferentiateConstant(sDerivedDef& d) { return FoldToConstant(d, 0.0); }

// The least and the greatest value of a constant are the constant itself, so the fold keeps
// constant1 and changes just the operator and the mode.
int32_t MinMaxConstant(sDerivedDef& d) { return FoldToConstant(d, d.constant1); }
