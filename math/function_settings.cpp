/*
 * Builds, repairs and reads the function settings section. WriteFunctionDefaults and
 * RevalidateFunctionSection share DefaultRecord, so a rejected operator falls back to the one a
 * fresh section holds. Readers reach a record through the installed neighbours object and derive
 * its operand mode from the operator and operand kinds; horizontal-scale ownership and the channel
 * test rest on that mode. The step helpers move the point and average counts within the limits
 * that revalidation enforces.
 */
#include "math/function_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/contract.h"
#include "core/signal_categories.h"
#include "math/derived_defs.h"
#include "math/operator_kinds.h"

namespace {

cContract<cFunctionSettingsNeighbours> g_functionSettingsNeighbours;

constexpr const char* kShortNames[kMathFunctionCount] = {"Cr", "i2", "Mt", "Ms",
                                                         "f1", "f2", "f3", "f4"};
constexpr const char* kFunctionSettingsLabels[kMathFunctionCount] = {"i1", "i2", "i3", "i4",
                                                     "f1", "f2", "f3", "f4"};
constexpr int32_t kDefaultOperator[kMathFunctionCount] = {
    kKindClockRecovery, kKindMagnify, kKindMagnify, kKindFftMagnitude,
    kKindMagnify,       kKindMagnify, kKindMagnify, kKindMagnify};
// Must stay in ascending order, because AveragesStep runs binary searches on it. Its ends equal
// kMinAverages and kMaxAverages, so a step cannot land outside the range revalidation accepts.
constexpr int32_t kAverageSteps[] = {2, 4, 16, 64, 256, 1024, 4096};
constexpr int32_t kDefaultAverages = 16;
constexpr int32_t kDefaultSmoothPoints = 5;
constexpr float kDefaultResolution = 2441.406f;
constexpr int32_t kLastMeasurementSlot = 4;
constexpr int32_t kFunctionWithSourceAxis1 = 1, kFunctionWithSourceAxis2 = 2;

// n indexes the tables unchecked, so it must be 0 to 7. Fields not set here stay zero: display
// off, signal operands, source 0 and automatic scale modes.
sFuncSettings DefaultRecord(int32_t n) {
  sFuncSettings r{};
  std::snprintf(r.shortName, sizeof r.shortName, "%s", kShortNames[n]);
  r.operatorKind = kDefaultOperator[n];
  r.scaleFlags =
      kScaleHorizontalRequest | kScaleVerticalRequest | kScaleHorizontalAuto | kScaleVerticalAuto;
  r.signalFlagCopies[0] = r.signalFlagCopies[1] = 4;
  // Zero is a valid slot, so "none" has to be written explicitly.
  r.measurementSlot = -1;
  r.verticalScale = 8.0f;
  r.horizontalScale = 10.0f;
  r.riseTime = 1e-9f;
  r.bandwidth = 350e6f;
  return r;
}

}  // namespace

// The base Current() and Pending() both return this one section, so either reads as defaults until
// something writes to it.
cFunctionSettingsNeighbours::cFunctionSettingsNeighbours() { WriteFunctionDefaults(&own_); }
cFunctionSettingsNeighbours& FunctionSettingsNeighbours() {
  return g_functionSettingsNeighbours.Get();
}
void InstallFunctionSettingsNeighbours(std::unique_ptr<cFunctionSettingsNeighbours> impl) {
  g_functionSettingsNeighbours.Install(std::move(impl));
}

// The copy is chosen afresh on each call. A pointer kept across the start or end of a deferred
// change may refer to the copy that is no longer the one to read.
sFuncSettings* FunctionRecord(int32_t n) {
  if (n < 0 || n >= kMathFunctionCount) return nullptr;
  cFunctionSettingsNeighbours& nb = FunctionSettingsNeighbours();
  sFunctionSection* s = nb.PendingDepth() ? nb.Pending() : nb.Current();
  return s ? &s->functions[n] : nullptr;
}

sFuncSettings* FunctionRecordOf(int32_t n, bool pending) {
  if (n < 0 || n >= kMathFunctionCount) return nullptr;
  cFunctionSettingsNeighbours& nb = FunctionSettingsNeighbours();
  sFunctionSection* s = pending ? nb.Pending() : nb.Current();
  return s ? &s->functions[n] : nullptr;
}

bool RestsDirectlyOnChannels(int32_t n) {
  const sFuncSettings* r = FunctionRecordOf(n, false);
  if (r == nullptr) return false;
  // The constant entry, 55, is a legal stored source but not a signal id, so the range test keeps
  // it away from SignalCategoryOfId.
  auto direct = [](int32_t s) {
    const int32_t c = s >= 0 && s < kConstantEntry ? SignalCategoryOfId(s) : -1;
    return c == kCategoryAnalog || c == kCategoryMemory;
  };
  switch (FunctionOperandMode(*r)) {
    case kModeSignalSignal: return direct(r->sources[0]) && direct(r->sources[1]);
    case kModeSignalConstant:
    case kModeOneSignal: return direct(r->sources[0]);
    case kModeConstantSignal: return direct(r->sources[1]);
    case kModeConstantConstant:
    case kModeOneConstant: return true;
    default: return false;
  }
}

void WriteFunctionDefaults(sFunctionSection* s) {
  // snprintf writes only up to the terminator, so this clearing is what makes the label bytes
  // behind it zero.
  std::memset(s, 0, sizeof *s);
  s->scaling = 1;
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    s->functions[n] = DefaultRecord(n);
    s->fft[n] = {1, kDefaultResolution, n == 3 ? 0u : 1u};
    s->averages[n] = kDefaultAverages;
    s->smoothPoints[n] = kDefaultSmoothPoints;
    std::snprintf(s->labels[n], sizeof s->labels[n], "%s", kFunctionSettingsLabels[n]);
  }
}

// Each bad value is replaced alone and the rest of the record survives. The result counts values,
// not functions: one bad operator and two bad sources give 3.
int32_t RevalidateFunctionSection(sFunctionSection* s) {
  int32_t replaced = 0;
  auto fix = [&replaced](auto& value, auto good) {
    value = good;
    ++replaced;
  };
  if (s->scaling > 1) fix(s->scaling, 1u);
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    sFuncSettings& r = s->functions[n];
    // The operator default depends on n: a bad operator becomes clock recovery in function 0 but
    // magnify in function 4.
    const sFuncSettings d = DefaultRecord(n);
    if (r.operatorKind != kNoOperator &&
        (r.operatorKind < kKindMagnify || r.operatorKind > kKindSlice))
      fix(r.operatorKind, d.operatorKind);
    // These fields are unsigned, so the single upper test also catches a stored -1, which reads as
    // 4294967295.
    if (r.display > 1) fix(r.display, 0u);
    if (r.verticalMode > 1) fix(r.verticalMode, 0u);
    if (r.horizontalMode > 1) fix(r.horizontalMode, 0u);
    if (r.operand1Kind > kOperandMeasurement) fix(r.operand1Kind, kOperandSignal);
    if (r.operand2Kind > kOperandConstant) fix(r.operand2Kind, kOperandSignal);
    for (int32_t& src : r.sources)
      if (src < 0 || src > kConstantEntry) fix(src, 0);
    if (r.measurementSlot < -1 || r.measurementSlot > kLastMeasurementSlot)
      fix(r.measurementSlot, -1);
    // Ending the string in its last byte keeps later reads inside the array and preserves the text
    // before it.
    if (r.shortName[sizeof r.shortName - 1] != '\0') fix(r.shortName[sizeof r.shortName - 1], '\0');
    if (s->fft[n].window > 2) fix(s->fft[n].window, 1u);
    if (s->fft[n].logarithmic > 1) fix(s->fft[n].logarithmic, 1u);
    if (s->averages[n] < kMinAverages || s->averages[n] > kMaxAverages)
      fix(s->averages[n], kDefaultAverages);
    if (s->smoothPoints[n] < kMinSmoothPoints || s->smoothPoints[n] > kMaxSmoothPoints)
      fix(s->smoothPoints[n], kDefaultSmoothPoints);
    if (s->labels[n][6] != '\0') fix(s->labels[n][6], '\0');
  }
  return replaced;
}

int32_t FunctionOperandMode(const sFuncSettings& r) {
  // Without a known operator only operand 1 decides, so the record still has a mode.
  if (r.operatorKind == kNoOperator || OperatorKind(r.operatorKind) == nullptr) {
    if (r.operand1Kind == kOperandMeasurement) return kModeMeasurementSlot;
    return r.operand1Kind == kOperandConstant ? kModeOneConstant : kModeOneSignal;
  }
  const int32_t k = r.operatorKind;
  // The order of these tests matters. A measurement operator wins whatever the operand kinds say,
  // and a one-operand operator ignores operand2Kind. Only what remains is treated as two operands,
  // where a constant first and a signal second give kModeConstantSignal.
  if (KindAllowsMode(k, kModeMeasurementSlot)) return kModeMeasurementSlot;
  if (KindAllowsMode(k, kModeOneSignal) || KindAllowsMode(k, kModeOneConstant))
    return r.operand1Kind == kOperandConstant ? kModeOneConstant : kModeOneSignal;
  if (KindAllowsMode(k, kModeNSignals)) return kModeNSignals;
  if (r.operand1Kind == kOperandConstant)
    return r.operand2Kind == kOperandConstant ? kModeConstantConstant : kModeConstantSignal;
  return r.operand2Kind == kOperandConstant ? kModeSignalConstant : kModeSignalSignal;
}

bool FunctionOwnsHorizontalScale(int32_t n, const sFuncSettings& r) {
  // This comes before the operator is looked at, because the own-horizontal flag would otherwise
  // give these two functions a scale of their own.
  if (n == kFunctionWithSourceAxis1 || n == kFunctionWithSourceAxis2) return false;
  const int32_t mode = FunctionOperandMode(r);
  return KindHasFlag(r.operatorKind, kKindFlagOwnHorizontal) || mode == kModeConstantConstant ||
         mode == kModeOneConstant;
}

// Handles one axis per call. Horizontal ownership depends on the operator and operand kinds, so a
// change to either calls for the horizontal pass again, not just a change of scale mode.
void RecomputeScaleFlags(int32_t n, sFuncSettings* r, bool horizontal) {
  if (r == nullptr || r->operatorKind == kNoOperator) return;
  if (!horizontal) {
    r->scaleFlags = r->verticalMode == 0 ? r->scaleFlags | kScaleVerticalAuto
                                         : r->scaleFlags & ~kScaleVerticalAuto;
    return;
  }
  const bool own = FunctionOwnsHorizontalScale(n, *r);
  // The condition groups as (!own || mode is 0): function 1 set to manual still gets the automatic
  // bit.
  r->scaleFlags = !own || r->horizontalMode == 0 ? r->scaleFlags | kScaleHorizontalAuto
                                                 : r->scaleFlags & ~kScaleHorizontalAuto;
}

// Both limits are odd, so clamping last keeps the result odd: 10 gives 9, and 2 gives 1, then 3.
int32_t SmoothPointsForValue(int32_t value) {
  if (value % 2 == 0) --value;
  return std::clamp(value, kMinSmoothPoints, kMaxSmoothPoints);
}

// The result stays odd only if current is odd: 5 with a step of 3 moves by 4 to 9.
int32_t SmoothPointsStep(int32_t current, int32_t steps) {
  if (steps % 2 != 0) steps += steps > 0 ? 1 : -1;
  const int64_t next = int64_t{current} + steps;
  return static_cast<int32_t>(std::clamp<int64_t>(next, kMinSmoothPoints, kMaxSmoothPoints));
}

// Only the sign of steps counts, one table entry per call. A value between entries works too: 100
// goes up to 256 or down to 64. At either end the value stays there.
int32_t AveragesStep(int32_t current, int32_t steps) {
  const int32_t* begin = std::begin(kAverageSteps);
  const int32_t* end = std::end(kAverageSteps);
  if (steps > 0) {
    const int32_t* at = std::upper_bound(begin, end, current);
    return at == end ? end[-1] : *at;
  }
  if (steps < 0) {
    const int32_t* at = std::lower_bound(begin, end, current);
    return at == begin ? *begin : at[-1];
  }
  return current;
}

// The formula is its own inverse, so one function serves both directions: 1 ns gives 350 MHz, the
// pair in DefaultRecord. Zero, negative and NaN give 0.
double BandwidthForRiseTime(double value) { return value > 0.0 ? 0.35 / value : 0.0; }
