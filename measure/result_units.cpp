/*
 * Turns a measured value into what a readout shows: its units, the decimal exponent of its last
 * digit, and flags for difference and notation. PostReadout is the end of the path: it looks up
 * the type's units unless the caller brings its own, works out the digits, and hands the result to
 * the readout layer, a cell, or both. Units and digits both follow the type's unit rule and read
 * the source signals afresh on each call. The traits look-up and the readout layer are shared
 * state installed from outside, with defaults in place until then.
 */
#include "measure/result_units.h"

#include <algorithm>
#include <cmath>

#include "core/contract.h"
#include "core/number_format.h"
#include "measure/hist_measurements.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

sMeasTypeTraits NoTraits(int32_t) { return sMeasTypeTraits{}; }
// Never null: the installer puts NoTraits back for a null look-up, so MeasTypeTraits calls through
// it without a check.
tMeasTypeTraitsLookup g_traits = NoTraits;
cContract<cMeasReadoutNeighbours> g_readouts;

// What the units and digits read of a source.
struct sSourceScale {
  sUnits horizontal = kUnknownUnits;
  sUnits vertical = kUnknownUnits;
  int32_t hExponent = 0;  // decimal exponent of one resolution step
  int32_t vExponent = 0;
};

// "V min", "V max" and "V p-p" of a histogram measure the histogrammed quantity (the range of its
// occupied bins), which runs along the histogram's horizontal axis; its vertical axis counts hits.
constexpr int32_t kMeasTypeVMin = 32, kMeasTypeVMax = 33, kMeasTypeVpp = 34;
bool MeasuresHistogrammedQuantity(int32_t type, const cScopeSignal& s) {
  return (type == kMeasTypeVMin || type == kMeasTypeVMax || type == kMeasTypeVpp) &&
         IsHistogramKind(s.GetKind(kContextCurrent));
}

// The scale a type's result reads of its source.
sSourceScale ScaleOf(int32_t id, int32_t type) {
  // Without a signal manager or signal the defaults go back as they are: unknown units and
  // exponent 0, which adds nothing to the digits.
  sSourceScale r;
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (s == nullptr) return r;
  r.horizontal = s->GetHorizontalUnits(kContextCurrent);
  r.vertical = s->GetVerticalUnits(kContextCurrent);
  r.hExponent = s->GetHorizontalExponent1(kContextCurrent);
  r.vExponent = s->GetVerticalExponent1(kContextCurrent);
  if (MeasuresHistogrammedQuantity(type, *s)) {
    // Units and exponent move together, so the unit rules that read the vertical scale need not
    // know about histograms. A "V p-p" on a histogram of times comes out in the time unit with the
    // time resolution.
    r.vertical = r.horizontal;
    r.vExponent = r.hExponent;
  }
  return r;
}

bool ResultUnitsIsTwoSource(const sMeasTypeTraits& t) {
  return t.sourceMode >= 1 && t.sourceMode <= 3;
}

// A unit per division: the numerator over divisions; a unit that was already a quotient has no
// name per division.
sUnits PerDivision(sUnits u) {
  // The test has to run before secondUnit is overwritten. A plain unit keeps its firstUnit and
  // firstPower and only gains the denominator; a quotient such as volts per second becomes unknown
  // per division.
  if (u.secondUnit != kUnitConstant) {
    u.firstUnit = kUnitUnknown;
    u.firstPower = 1;
  }
  u.secondUnit = kUnitPerDivision;
  u.secondPower = -1;
  return u;
}

sUnits Plain(int32_t unit) { return sUnits{unit, kUnitConstant, 1, 0}; }

}  // namespace

void InstallMeasTypeTraitsLookup(tMeasTypeTraitsLookup lookup) {
  g_traits = lookup ? lookup : NoTraits;
}

sMeasTypeTraits MeasTypeTraits(int32_t type) { return g_traits(type); }

cMeasReadoutNeighbours& MeasReadoutNeighbours() { return g_readouts.Get(); }
void InstallMeasReadoutNeighbours(std::unique_ptr<cMeasReadoutNeighbours> impl) {
  g_readouts.Install(std::move(impl));
}

// Null means that the type's own unit rule applies. The other results point at constants, so the
// caller may keep them and owns nothing.
const sUnits* GetJitterUnitOverride(int32_t type, const int32_t* jitterUnitWord) {
  if (jitterUnitWord == nullptr || (MeasTypeTraits(type).flags & kMeasTypeJitterUnits) == 0)
    return nullptr;
  if (*jitterUnitWord == kUnitSecond) return &kSecondUnits;
  if (*jitterUnitWord == kUnitUnitInterval) return &kUnitIntervalUnits;
  return nullptr;
}

const sUnits* GetMeasurementUnits(int32_t signal1, int32_t signal2, int32_t type,
                                  const sUnits* jitterOverride, sUnits* scratch,
                                  int32_t* isDifference, int32_t* notation) {
  const sMeasTypeTraits t = MeasTypeTraits(type);
  const bool two = ResultUnitsIsTwoSource(t);
  const bool perDivision = (t.flags & kMeasTypePerDivision) != 0;
  const sSourceScale a = ScaleOf(signal1, type);
  // A one-source type reuses the first scale, and signal2 is not looked up.
  const sSourceScale b = two ? ScaleOf(signal2, type) : a;
  const bool hDiffer = two && !UnitsEqual(a.horizontal, b.horizontal);
  const bool vDiffer = two && !UnitsEqual(a.vertical, b.vertical);
  // Sources with different units have no common result unit; a per-division type still shows the
  // division.
  const sUnits unknown =
      perDivision ? sUnits{kUnitUnknown, kUnitPerDivision, 1, -1} : kUnknownUnits;
  auto maybePerDivision = [perDivision](const sUnits& u) {
    return perDivision ? PerDivision(u) : u;
  };
  sUnits u = unknown;
  switch (t.unitRule) {
    case 1:
      // The override replaces the source's unit outright, so it also holds when the two sources
      // disagree.
      if ((t.flags & kMeasTypeJitterUnits) && jitterOverride != nullptr)
        u = *jitterOverride;
      else
        u = hDiffer ? unknown : maybePerDivision(a.horizontal);
      break;
    case 2: u = vDiffer ? unknown : maybePerDivision(a.vertical); break;
    case 3: u = hDiffer ? unknown : a.horizontal; break;
    case 4: u = hDiffer ? unknown : a.vertical; break;
    case 5:
    case 6:
      if (t.unitRule == 5 ? hDiffer : vDiffer) {
        u = kUnknownUnits;
      } else {
        // A copy is taken because InvertTimeUnits changes its argument in place and the scale is
        // const.
        u = t.unitRule == 5 ? a.horizontal : a.vertical;
        InvertTimeUnits(u);
      }
      break;
    case 7: u = maybePerDivision(Plain(kUnitDbm)); break;
    case 8:
    case 9: u = maybePerDivision(Plain(kUnitPercent)); break;
    case 10: u = maybePerDivision(Plain(kUnitWatt)); break;
    case 11:
      if (hDiffer || vDiffer) {
        u = unknown;
      } else {
        // Vertical times horizontal, such as volts times seconds, and the division is applied to
        // the finished product.
        MultiplyUnits(a.vertical, a.horizontal, u);
        u = maybePerDivision(u);
      }
      break;
    case 12: u = maybePerDivision(Plain(kUnitConstant)); break;
    case 13: u = maybePerDivision(Plain(kUnitDegree)); break;
    case 14: u = maybePerDivision(Plain(kUnitUnitInterval)); break;
    case 15: u = hDiffer ? unknown : sUnits{kUnitBit, kUnitSecond, 1, -1}; break;
    default: break;
  }
  *scratch = u;
  if (isDifference) *isDifference = (t.flags & kMeasTypeDifference) ? 1 : 0;
  if (notation) {
    // Rule 9 shares the percent unit with rule 8 but keeps notation 0.
    const int32_t r = t.unitRule;
    *notation = r == 7 || r == 8 || r == 13 || r == 14 ? 2 : 0;
  }
  return scratch;
}

int32_t GetReadoutDigits(int32_t signal1, int32_t signal2, int32_t type, int32_t a, double x) {
  const sMeasTypeTraits t = MeasTypeTraits(type);
  const bool two = ResultUnitsIsTwoSource(t);
  const sSourceScale s1 = ScaleOf(signal1, type);
  const sSourceScale s2 = two ? ScaleOf(signal2, type) : sSourceScale{};
  // The smaller exponent is the finer step, so the better resolved source sets the digits: -12 and
  // -10 give -12.
  const int32_t h = two ? std::min(s1.hExponent, s2.hExponent) : s1.hExponent;
  const int32_t w = two ? std::min(s1.vExponent, s2.vExponent) : s1.vExponent;
  // The change of the reciprocal caused by one resolution step of the source.
  auto reciprocalStep = [&](int32_t exponent) {
    // With two different signals no single step describes the result, and a zero has no reciprocal
    // to disturb; both cases take a fixed exponent, which also keeps 1.0 / x away from zero.
    if ((two && signal1 != signal2) || x == 0.0) return a - 6;
    // 1 / x is the source quantity; it is lengthened by one step and inverted again. For x = 1e6
    // and exponent -9, 1e-6 becomes 1.001e-6, its reciprocal is about 999001, and the step is
    // about 999.
    const double step = x - 1.0 / (std::pow(10.0, exponent) + 1.0 / x);
    return a + GetDecadeExponent(step);
  };
  switch (t.unitRule) {
    case 1: return a + h;
    case 2:
    case 10: return a + w;
    case 3:
    case 4: return a - 15;
    case 5:
    case 15: return reciprocalStep(s1.hExponent);
    case 6: return reciprocalStep(s1.vExponent);
    // The exponents of a product add: -12 horizontally and -3 vertically give a - 15.
    case 11: return a + h + w;
    case 14: return a - 4;
    default: return a;
  }
}

void PostReadout(int32_t signal1, int32_t signal2, int32_t type, int32_t status, int32_t mode,
                 int32_t readoutId, double value, sMeasResultCell* cell, const sUnits* units,
                 int32_t digitsAdjust) {
  // Zeroed before the digits are worked out, so a failed reciprocal measurement takes the fixed
  // exponent for x == 0.
  if (status > 3) value = 0.0;
  sUnits scratch = kUnknownUnits;
  int32_t isDifference = 0, notation = 0;
  // Units passed by the caller skip this call, which leaves isDifference and notation at 0. No
  // jitter override is looked up here, so a caller that wants one passes it as units. Otherwise
  // units points at the local scratch, valid only until return, which is why the cell takes a
  // copy.
  if (units == nullptr)
    units =
        GetMeasurementUnits(signal1, signal2, type, nullptr, &scratch, &isDifference, &notation);
  const int32_t digits = GetReadoutDigits(signal1, signal2, type, digitsAdjust, value);
  const int32_t format = MeasTypeTraits(type).readoutFormat;
  if (mode & kPostToReadout)
    MeasReadoutNeighbours().SetReadoutValue(readoutId, value, *units, format, status, digits,
                                            isDifference, notation, type);
  // The cell's ready field is left untouched, and notation goes to the readout only.
  if ((mode & kPostToCell) && cell != nullptr) {
    cell->value = value;
    cell->units = *units;
    cell->status = status;
    cell->format = format;
    cell->digits = digits;
    cell->isDifference = isDifference;
  }
}
