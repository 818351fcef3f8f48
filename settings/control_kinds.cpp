/*
 * Carries out change requests on controls, from a step or a new value to the stored setting, the
 * notifications and the message. SetControl picks an apply routine by control kind; that routine
 * runs the control's own apply function or a default store, then decides from the result code
 * whether to notify, refresh or show a message. Deferred controls first put the value into their
 * shadow and later take it from there under kReqUseStored. A step request carries a click count in
 * the same union that afterwards holds the new value, so it must be converted exactly once. Knob
 * acceleration keeps its ramp in variables shared by all controls: the request that starts a turn
 * sets the maximum factor used by the requests that follow.
 */
#include "settings/control_kinds.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "core/number_format.h"
#include "core/signal_categories.h"
#include "core/step_sequences.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/neighbours.h"
#include "settings/settings_bracket.h"
#include "signals/constant_sets.h"

// SetControlValue copies the flags from here into its own request, so flags left set affect its
// later calls.
sControlRequest g_SharedChangeRequest{};

namespace {

// The knob speeds, in units of the request's knobSpeed, between which the factor rises linearly.
// Below the first the start factor applies, from the second on the maximum factor.
int32_t g_knobLow = 0;
int32_t g_knobHigh = 2000;
// The factor of a knob turn slower than the ramp's start.
double g_knobStartFactor = 1.0;
// At full speed one click covers the control's span divided by this: a span of 1000 with a step of
// 1 gives 1000 / 50 / 1 = 20 steps.
double g_knobSpanDivisor = 50.0;
// Set by KnobAccelerationFactor when a request has knobStarted set, and read by it for the
// requests after that. It is not kept per control.
double g_knobMaxFactor = 1.0;

bool Quiet(const sControlRequest* r) { return (r->flags & kReqQuiet) != 0; }
bool NoMessage(const sControlRequest* r) { return (r->flags & kReqNoMessage) != 0; }
bool Silent(const sControl* c) { return (c->flags & kCtlSilent) != 0; }

void ShowWithName(int32_t n, const sControl* c) {
  const std::string name = ControlName(c);
  ShowSettingsMessage(n, c->name && *c->name ? name.c_str() : "");
}

// ---- Raw access to a Continuous value by subtype

double ReadAsDouble(const sContinuousValue& v, const void* p) {
  // A subtype not named here is read as a signed integer. RawSteps, WriteStepped and
  // ApplyContinuousBySubtype treat it the same way, and the four must stay in agreement.
  switch (v.subtype) {
    case kSubtypeDouble: return LoadDoubleCell(p);
    case kSubtypeFloat: return *static_cast<const float*>(p);
    case kSubtypeUInt: return *static_cast<const uint32_t*>(p);
    default: return *static_cast<const int32_t*>(p);
  }
}

struct StepSizes {
  double resolution, stepA, stepB;
};

// Integer limits have one step, returned as both A and B. Without limits all sizes are 0:
// StepContinuousValue then moves by the digit step alone, and a value of 0 stays at 0.
StepSizes RawSteps(const sContinuousValue& v) {
  if (!v.limits) return {0, 0, 0};
  switch (v.subtype) {
    case kSubtypeDouble: {
      const auto* l = static_cast<const sLimitsDouble*>(v.limits);
      return {l->resolution, l->stepA, l->stepB};
    }
    case kSubtypeFloat: {
      const auto* l = static_cast<const sLimitsFloat*>(v.limits);
      return {l->resolution, l->stepA, l->stepB};
    }
    case kSubtypeUInt: {
      const auto* l = static_cast<const sLimitsUInt*>(v.limits);
      return {static_cast<double>(l->resolution), static_cast<double>(l->step),
              static_cast<double>(l->step)};
    }
    default: {
      const auto* l = static_cast<const sLimitsInt*>(v.limits);
      return {static_cast<double>(l->resolution), static_cast<double>(l->step),
              static_cast<double>(l->step)};
    }
  }
}

// The request value after stepping, in the control's number type.
void WriteStepped(const sContinuousValue& v, sControlRequest* r, double x) {
  switch (v.subtype) {
    case kSubtypeDouble: r->value.d = x; break;
    case kSubtypeFloat: r->value.f = static_cast<float>(x); break;
    case kSubtypeUInt: {
      const double n = std::nearbyint(x);
      // The range is tested before the cast because converting an out-of-range double to an
      // integer is undefined. Unlike the signed case, halves follow the current rounding mode, by
      // default to even, so 2.5 gives 2 here and 3 below.
      r->value.u = n <= 0 ? 0u : n >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(n);
      break;
    }
    default: {
      const double n = std::round(x);  // half away from zero
      r->value.i = n <= -2147483648.0 ? INT32_MIN : n >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(n);
      break;
    }
  }
}

// The digit step at x: the smallest power of ten in 1e-18..1e18 above |x|, times 10^-v.
double DigitStep(double x, int v) {
  const double a = std::fabs(x);
  double p = 1e18;
  for (int k = -18; k <= 18; ++k) {
    const double t = PowerOf10(k);
    // Strictly above: both 100 and 123 find 1000, so with v = 3 both step by 1. Zero finds 1e-18,
    // and magnitudes from 1e18 up keep the initial 1e18.
    if (t > a) {
      p = t;
      break;
    }
  }
  return p * PowerOf10(-v);
}

// Moving towards zero can enter a lower decade, where the digit step is ten times finer. With x =
// 100, v = 3 and n < 0 the step is first 1; 99.5 lies in the decade below, so 0.1 is returned. A
// positive x moving up needs no test, since DigitStep already looks above x.
double DigitStepCrossing(double x, int v, int32_t n) {
  double d = DigitStep(x, v);
  if (n < 0) {
    if (GetDecadeExponent(std::fabs(x)) != GetDecadeExponent(std::fabs(x - d / 2))) d /= 10;
  } else if (x < 0) {
    if (GetDecadeExponent(std::fabs(x)) != GetDecadeExponent(std::fabs(x + d / 2))) d /= 10;
  }
  return d;
}

// The old value is excluded and the new one included: a knob resting on a snap value can leave it,
// while one landing exactly on it counts as a hit. Rounding all three first keeps binary noise in
// the last digits from deciding the comparison.
bool SnapBetween(double oldV, double newV, double snap, bool isFloat) {
  const int digits = isFloat ? 6 : 15;
  const double o = RoundToSignificant(oldV, digits);
  const double n = RoundToSignificant(newV, digits);
  const double s = RoundToSignificant(snap, digits);
  if (s == o) return false;
  return (o < n) ? (s > o && s <= n) : (s < o && s >= n);
}

// Replaces the click count in r->value.i with the new value, so the count is read before
// WriteStepped overwrites the union. s is the smallest move of one click; where the digit step at
// the current value is larger, single clicks use that instead.
void StepContinuousValue(sControl* c, sControlRequest* r, double s) {
  const sContinuousValue& v = c->value->continuous;
  double clicks = r->value.i;
  const bool knob = (r->flags & kReqKnob) != 0;
  // Controls with kValNoKnobAccel skip the call, and with it the pause of the acquisition and the
  // update of the shared maximum factor that it makes.
  if (knob && !(v.valueFlags & kValNoKnobAccel)) {
    clicks *= KnobAccelerationFactor(c, r, s);
    // Keeps the product inside the int32_t range, so that the cast below is defined.
    if (clicks < -2147483647.0) clicks = -2147483647.0;
    if (clicks > 2147483646.0) clicks = 2147483646.0;
  }
  const int32_t n = static_cast<int32_t>(clicks);

  int digits = v.digits;
  if (digits <= 0) {
    // Zero or fewer digits stand for kDigitLimit - 2. A larger count than that is replaced by a
    // fixed one for the subtype, the finest being the integers'.
    digits = kDigitLimit - 2;
  } else if (digits > kDigitLimit - 2) {
    digits = v.subtype == kSubtypeDouble ? kDigitLimit - 1
             : v.subtype == kSubtypeFloat ? kDigitLimit - 2
                                          : kDigitLimit;
  }
  // Modes 4 to 7 fix 2 to 5 digits. In mode 5 (3 digits) a value of 1234 with a resolution of 1
  // moves by 10000 / 1000 = 10 per click. The alternate step keeps the control's own digits.
  if (v.stepMode >= 4 && v.stepMode <= 7 && !(r->flags & kReqAltStep)) digits = v.stepMode - 2;

  double x = ReadAsDouble(v, v.current);
  if (v.subtype == kSubtypeFloat) {
    int dg = digits;
    x = RoundToResolutionFloat(static_cast<float>(x), static_cast<float>(s), dg);
  }
  const double old = x;

  // A turn longer than one digit step is added in one go: 20 clicks of 1 from 1234 with 3 digits
  // exceed the digit step of 10 and give 1254. At 0 there is no useful digit step, so the turn is
  // added directly there too.
  if (knob && (x == 0.0 || std::fabs(static_cast<double>(n)) * s > DigitStepCrossing(x, digits, n))) {
    x += n * s;
  } else {
    const int32_t dir = n < 0 ? -1 : 1;
    // Widened before negating, since -INT32_MIN does not fit an int32_t.
    const int64_t count = n < 0 ? -static_cast<int64_t>(n) : n;
    for (int64_t i = 0; i < count; ++i) {
      if (x == 0.0) {
        x += dir * s;
        continue;
      }
      // Worked out anew for each click because the decade can change on the way: with 3 digits and
      // s = 1 the clicks go 998, 999, 1000, 1010.
      const double d = DigitStepCrossing(x, digits, dir);
      x += dir * (s > d ? s : d);
    }
  }

  // Knob movement stops at snap values between the old and the new value.
  if (knob && r->knobStarted == 0 && v.snapList) {
    const bool isFloat = v.subtype == kSubtypeFloat;
    const bool isDouble = v.subtype == kSubtypeDouble;
    // Floating-point lists end at kSnapListEnd and integer lists at 123456; at most 1000 entries
    // are read.
    for (int i = 0; i < 1000; ++i) {
      double snap;
      if (isDouble) {
        snap = static_cast<const double*>(v.snapList)[i];
        if (snap == kSnapListEnd) break;
      } else if (isFloat) {
        snap = static_cast<const float*>(v.snapList)[i];
        if (snap == kSnapListEnd) break;
      } else {
        const int32_t w = static_cast<const int32_t*>(v.snapList)[i];
        if (w == 123456) break;
        snap = w;
      }
      // Each hit shortens the move, and later entries are tested against the shortened one. The
      // snap value nearest the start therefore wins in any list order: from 0 to 10 with the list
      // 8, 3 the value becomes 8, then 3.
      if (SnapBetween(old, x, snap, isFloat)) {
        x = snap;
        StartKnobHold(0);
      }
    }
  }
  WriteStepped(v, r, x);
}

// Moves along the 1-2-5 sequence with one SnapTo125 call per click. kValInvertSteps reverses the
// direction here; StepContinuousValue does not look at that flag.
void Step125(sControl* c, sControlRequest* r) {
  const sContinuousValue& v = c->value->continuous;
  int32_t n = r->value.i;
  if (v.valueFlags & kValInvertSteps) n = -n;
  // Unsigned controls are not stepped along the sequence: they stay where they are.
  if (v.subtype == kSubtypeUInt) {
    // The current value must replace the click count in the union, or the store would take 3
    // clicks as the value 3.
    r->value.u = *static_cast<const uint32_t*>(v.current);
    return;
  }
  // The walk is done in float for the signed and double subtypes too, so about 7 significant
  // digits of the start value count.
  float x = static_cast<float>(ReadAsDouble(v, v.current));
  const int32_t count = n < 0 ? -n : n;
  for (int32_t i = 0; i < count && i < 1000; ++i) x = SnapTo125(x, n > 0 ? kSnapAbove : kSnapBelow);
  if (v.subtype == kSubtypeInt) {
    // Cuts towards zero instead of rounding as WriteStepped does: 0.5 becomes 0, not 1.
    const double t = std::trunc(static_cast<double>(x));
    r->value.i = t <= -2147483648.0 ? INT32_MIN : t >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(t);
  } else {
    WriteStepped(v, r, x);
  }
}

// Turns a step request's click count into a value (before any store).
void ConvertStep(sControl* c, sControlRequest* r) {
  // kReqStep stays set after the conversion because the callers still read it. Running the same
  // request through a store again without clearing the flag would take the new value for a click
  // count.
  if (!(r->flags & kReqStep) || !c->value->continuous.current) return;
  const sContinuousValue& v = c->value->continuous;
  const StepSizes st = RawSteps(v);
  const bool alt = (r->flags & kReqAltStep) != 0;
  int32_t mode = v.stepMode;
  if (mode < 0 || mode >= 9) mode = 0;
  switch (mode) {
    case 1:
      // The alternate step is a tenth of step A but not finer than the resolution: step A 0.5 with
      // resolution 0.1 gives 0.1, not 0.05.
      StepContinuousValue(c, r, alt ? std::max(st.resolution, st.stepA / 10) : st.stepA);
      break;
    case 2:
      if (alt)
        StepContinuousValue(c, r, st.resolution);
      else
        Step125(c, r);
      break;
    case 8:
      StepContinuousValue(c, r, alt ? std::max(st.resolution, st.stepB) : st.stepA);
      break;
    default:
      StepContinuousValue(c, r, st.resolution);
      break;
  }
}

// Deferral shared by the Continuous stores: a deferred control takes a new value into its
// shadow and waits for the update pass. Returns true when the request was deferred.
bool DeferContinuous(sControl* c, sControlRequest* r, size_t bytes) {
  if (!(c->flags & kCtlDeferred) || (r->flags & kReqUseStored)) return false;
  sContinuousValue& v = c->value->continuous;
  // A step is not marked for the update pass because ApplyContinuous applies the shadow itself
  // straight after.
  if (!(r->flags & kReqStep)) MarkControlChanged(c);
  // The value goes in without rounding or limits; those follow when the request returns with
  // kReqUseStored. Without a shadow it lands in the current value at once. The byte count must
  // match the subtype, 8 for double and 4 for the others.
  void* dst = v.shadow ? v.shadow : v.current;
  if (dst) std::memcpy(dst, &r->value, bytes);
  return true;
}

// The stored value (shadow, else current) copied into the request for "use stored".
void TakeStored(sControl* c, sControlRequest* r, size_t bytes) {
  if (!(r->flags & kReqUseStored)) return;
  const sContinuousValue& v = c->value->continuous;
  // Without a shadow the current value goes through the store again, which brings it back within
  // limits that have changed since.
  const void* src = v.shadow ? v.shadow : v.current;
  if (src) std::memcpy(&r->value, src, bytes);
}

bool ContinuousUsable(const sControl* c) {
  return c && c->value && c->value->continuous.current;
}

// The store shared by the Continuous subtypes: a value below or above the limits (when there
// are limits) stores the limit and reports it set; with `reportAtLimit` a limit the value already
// stood at is reported as reached instead (nothing written). A value inside the limits is stored;
// it is unchanged when equal to the stored one unless the request forces it.
template <typename T, typename Limits>
uint16_t ClampAndStore(T* cur, const Limits* lim, T y, bool force, bool reportAtLimit) {
  // Not-a-number fails both comparisons and would be stored, so the double and float callers must
  // refuse it beforehand.
  if (lim && y < lim->min) {
    if (reportAtLimit && *cur == lim->min) return kResultAtMin;
    *cur = lim->min;
    return kResultSetToMin;
  }
  if (lim && y > lim->max) {
    // With a maximum of 10 already stored, a request for 12 returns kResultAtMax when
    // reportAtLimit is set, and kResultSetToMax otherwise.
    if (reportAtLimit && *cur == lim->max) return kResultAtMax;
    *cur = lim->max;
    return kResultSetToMax;
  }
  if (!force && y == *cur) return kResultUnchanged;
  *cur = y;
  return kResultChanged;
}

}  // namespace

// ---- SetControl and the apply routines

namespace {
// A plain tally: relaxed ordering is enough because no other data is published through it.
std::atomic<uint64_t> g_controlSets{0};
}  // namespace

uint64_t ControlSetCount() { return g_controlSets.load(std::memory_order_relaxed); }

uint16_t SetControl(sControl* control, sControlRequest* request) {
  if (!control || !request) return kResultNoControl;
  // Counted before the checks, so refused requests count as well. Callers that go straight to an
  // apply routine, such as SetOneOfNById, are not counted.
  g_controlSets.fetch_add(1, std::memory_order_relaxed);
  // The digital groups exist on every model but act only where there are digital channels.
  if (IsDigitalGroupControl(control) && !ModelHasDigitalChannels()) return kResultConflict;
  switch (control->kind) {
    case kControlContinuous: return ApplyContinuous(control, request, 1);
    case kControlMomentary: return ApplyMomentary(control, request, 1);
    case kControlOneOfN: return ApplyOneOfN(control, request, 1);
    case kControlText: return ApplyText(control, request, 1);
    default: return kResultNoControl;
  }
}

// Runs the value's validate callback, which is separate from the control's notify. Momentary and
// text controls reach this too, but nothing is run for them.
void PreNotifyControl(sControl* control, sControlRequest* request) {
  if (!control || !control->value) return;
  if (control->kind == kControlContinuous && control->value->continuous.validate)
    control->value->continuous.validate(control, request);
  else if (control->kind == kControlOneOfN && control->value->oneofn.validate)
    control->value->oneofn.validate(control, request);
}

void RunControlNotify(sControl* control, sControlRequest* request) {
  if (!control || !request) return;
  // The flag works once: it suppresses this notification together with the refresh of the linked
  // controls, and is then cleared so that the next one with the same request runs.
  if (request->flags & kReqSkipNotify) {
    request->flags = static_cast<uint16_t>(request->flags & ~kReqSkipNotify);
    return;
  }
  if (control->notify) control->notify(control, request->flags);
  MarkControlsRefresh(control->linked);
}

// The result code doubles as the message number. The codes tested first show nothing, and a null
// request does not hold the message back.
void ReportApplyResult(uint16_t result, const sControlRequest* request) {
  if (result == 0 || result == 1 || result == 2 || result == 22 || result == 24) return;
  if (result == kResultNoControl) return;
  if (request && NoMessage(request)) return;
  ShowSettingsMessage(result, nullptr);
}

uint16_t ApplyContinuous(sControl* control, sControlRequest* request, int32_t refresh) {
  if (!control) return kResultNoControl;
  const bool step = (request->flags & kReqStep) != 0;
  // This comes before ConvertStep, so for a step request the validate callback sees the click
  // count, not the new value.
  if (control->flags & kCtlPreValidate) PreNotifyControl(control, request);
  ControlApplyFn fn = control->apply ? control->apply : ApplyContinuousBySubtype;
  uint16_t r = fn(control, request);
  // A deferred control's step takes effect at once: the first call converts the clicks and leaves
  // the value in the shadow, the second takes it from there through rounding and limits. Assigning
  // the flags instead of adding to them drops kReqStep, which would convert the value again, and
  // with it all the other flags the caller set.
  if (step && r == kResultDeferred) {
    request->flags = kReqUseStored;
    r = fn(control, request);
  }
  const bool mayTell = !Quiet(request) && !step && !NoMessage(request) && !Silent(control);
  switch (r) {
    case kResultDeferred:
      return kResultChanged;
    case kResultAtMax:
    case kResultAtMin:
      if (mayTell) ShowWithName(r == kResultAtMax ? 24 : 22, control);
      if (request->flags & kReqForce) RunControlNotify(control, request);
      NotifyControlChanged(control);
      // A step that could not move returns kResultUnchanged, while a plain request for the value
      // already held counts as done.
      return step ? kResultUnchanged : kResultChanged;
    case kResultUnchanged:
      if (request->flags & kReqForce) RunControlNotify(control, request);
      // An unchanged value is refreshed on request only: both the refresh argument and kReqRefresh
      // must be set. At a limit, above, the refresh happens regardless of either.
      if (refresh && (request->flags & kReqRefresh)) NotifyControlChanged(control);
      return step ? kResultUnchanged : kResultChanged;
    case kResultSetToMin:
    case kResultSetToMax:
      if (mayTell) ShowWithName(r, control);
      RunControlNotify(control, request);
      if (refresh) NotifyControlChanged(control);
      return r;
    case kResultChanged:
      RunControlNotify(control, request);
      if (refresh) NotifyControlChanged(control);
      return kResultChanged;
    case kResultNotValid:  // not a number
      if (Quiet(request)) return kResultQuietRefused;
      if (!NoMessage(request) && !Silent(control)) ShowWithName(r, control);
      return r;
    default:
      ReportApplyResult(r, request);
      return r;
  }
}

uint16_t ApplyContinuousBySubtype(sControl* control, sControlRequest* request) {
  if (!ContinuousUsable(control)) return kResultNoControl;
  switch (control->value->continuous.subtype) {
    case kSubtypeDouble: return ApplyContinuousDouble(control, request);
    case kSubtypeFloat: return ApplyContinuousFloat(control, request);
    case kSubtypeUInt: return ApplyContinuousUInt(control, request);
    default: return ApplyContinuousInt(control, request);
  }
}

uint16_t ApplyContinuousDouble(sControl* control, sControlRequest* request) {
  if (!ContinuousUsable(control)) return kResultNoControl;
  sContinuousValue& v = control->value->continuous;
  // Must come before the not-a-number test: until then a step request holds an integer click
  // count, whose bits mean nothing as a double.
  ConvertStep(control, request);
  // Not-a-number is no setting: refused before it can reach the shadow or the value.
  if (!(request->flags & kReqUseStored) && std::isnan(request->value.d)) return kResultNotValid;
  if (DeferContinuous(control, request, 8)) return kResultDeferred;
  TakeStored(control, request, 8);
  double x = request->value.d;
  // The first test skips kReqUseStored requests, so a value taken from the shadow or the current
  // cell is checked here.
  if (std::isnan(x)) return kResultNotValid;
  if (x > DBL_MAX) x = DBL_MAX;
  if (x < -DBL_MAX) x = -DBL_MAX;
  request->value.d = x;
  // The extremes are left out because DBL_MAX rounded to 15 digits, 1.79769313486232e308, lies
  // above the largest double and would become infinite.
  const double checked = (x == DBL_MAX || x == -DBL_MAX) ? x : RoundToSignificant(x, 15);

  // A double cell may lie on a 4-byte boundary (records packed as the setup image lays them
  // out): the value is worked on in an aligned copy.
  double cell = LoadDoubleCell(v.current);
  const auto* lim = static_cast<const sLimitsDouble*>(v.limits);
  auto roundIt = [&](double value) {
    if (!lim || lim->resolution <= 0) return value;
    int digits = v.digits > 0 ? v.digits : 15;
    return RoundToResolution(value, lim->resolution, digits);
  };
  const bool force = (request->flags & kReqForce) != 0;
  // A value whose 15 significant digits lie within the limits is stored as rounded, without
  // clamping the rounded value again; any other is clamped after the rounding.
  const bool inside = !lim || (checked >= lim->min && checked <= lim->max);
  const uint16_t result = ClampAndStore(&cell, inside ? nullptr : lim, roundIt(x), force, true);
  StoreDoubleCell(v.current, cell);
  return result;
}

uint16_t ApplyContinuousFloat(sControl* control, sControlRequest* request) {
  if (!ContinuousUsable(control)) return kResultNoControl;
  sContinuousValue& v = control->value->continuous;
  ConvertStep(control, request);
  if (!(request->flags & kReqUseStored) && std::isnan(request->value.f)) return kResultNotValid;
  if (DeferContinuous(control, request, 4)) return kResultDeferred;
  TakeStored(control, request, 4);
  float x = request->value.f;
  if (std::isnan(x)) return kResultNotValid;
  if (x > FLT_MAX) x = FLT_MAX;
  if (x < -FLT_MAX) x = -FLT_MAX;
  request->value.f = x;
  float* cur = static_cast<float*>(v.current);
  const auto* lim = static_cast<const sLimitsFloat*>(v.limits);
  float y = x;
  if (lim && lim->resolution > 0) {
    int digits = v.digits > 0 ? v.digits : 6;
    y = RoundToResolutionFloat(x, lim->resolution, digits);
  }
  // The request keeps the rounded value from before clamping; the value actually stored is in
  // v.current.
  request->value.f = y;
  return ClampAndStore(cur, lim, y, (request->flags & kReqForce) != 0, true);
}

uint16_t ApplyContinuousInt(sControl* control, sControlRequest* request) {
  if (!ContinuousUsable(control)) return kResultNoControl;
  sContinuousValue& v = control->value->continuous;
  ConvertStep(control, request);
  if (DeferContinuous(control, request, 4)) return kResultDeferred;
  TakeStored(control, request, 4);
  // Integers are not rounded to the resolution in their limits, which serves only to size steps.
  const int32_t x = request->value.i;
  int32_t* cur = static_cast<int32_t*>(v.current);
  const auto* lim = static_cast<const sLimitsInt*>(v.limits);
  return ClampAndStore(cur, lim, x, (request->flags & kReqForce) != 0, true);
}

uint16_t ApplyContinuousUInt(sControl* control, sControlRequest* request) {
  if (!ContinuousUsable(control)) return kResultNoControl;
  sContinuousValue& v = control->value->continuous;
  ConvertStep(control, request);
  // A word with its sign bit set is deferred as 0, so stepping down or passing -1 does not leave
  // 4294967295 in the shadow.
  if ((control->flags & kCtlDeferred) && !(request->flags & kReqUseStored) && request->value.i < 0)
    request->value.u = 0;
  if (DeferContinuous(control, request, 4)) return kResultDeferred;
  TakeStored(control, request, 4);
  const uint32_t x = request->value.u;
  uint32_t* cur = static_cast<uint32_t*>(v.current);
  const auto* lim = static_cast<const sLimitsUInt*>(v.limits);
  // An unsigned value beyond a limit is always reported as set to it.
  return ClampAndStore(cur, lim, x, (request->flags & kReqForce) != 0, false);
}

uint16_t ApplyMomentary(sControl* control, sControlRequest* request, int32_t refresh) {
  if (!control) return kResultNoControl;
  if (control->flags & kCtlPreValidate) PreNotifyControl(control, request);
  if (control->apply) {
    const uint16_t r = control->apply(control, request);
    if (r == kResultDeferred) return kResultChanged;
    // An apply function that returns 0 lets the press go on to the notifications. Any other result
    // except kResultDeferred ends it here, without notify or refresh.
    if (r != 0) {
      if (!NoMessage(request)) ReportApplyResult(r, request);
      return r;
    }
  }
  RunControlNotify(control, request);
  if (refresh) NotifyControlChanged(control);
  return kResultChanged;
}

namespace {

bool InList(const sOneOfNValue& v, int32_t value) {
  return v.entries && FindOneOfNEntry(v.entries, value, v.count) >= 0;
}

}  // namespace

uint16_t StoreOneOfNValue(sControl* control, sControlRequest* request) {
  if (!control || !control->value || !control->value->oneofn.current) return kResultNoControl;
  sOneOfNValue& v = control->value->oneofn;
  // The deferred choice is not checked against the entries or the allowed set; that happens when
  // the update comes back with kReqUseStored.
  if ((control->flags & kCtlDeferred) && !(request->flags & kReqUseStored)) {
    MarkControlChanged(control);
    *(v.shadow ? v.shadow : v.current) = request->value.i;
    return kResultDeferred;
  }
  if (request->flags & kReqUseStored) request->value.i = v.shadow ? *v.shadow : *v.current;

  const int32_t previous = *v.current;
  int32_t value = request->value.i;
  uint16_t pending = kResultChanged;
  // A default that is not among the entries is treated as no default.
  const bool hasDefault = v.defaultValue && InList(v, *v.defaultValue);
  if (v.allowed) {
    const bool ok = InList(v, value) && value != -1 && v.allowed->Contains(value);
    if (!ok) {
      // With nothing allowed the value becomes -1. If -1 is not an entry it is written here
      // directly, and the comparison at the end then finds nothing left to store.
      if (v.allowed->IsEmpty()) {
        value = -1;
        if (!InList(v, -1)) {
          *v.current = -1;
          if (v.shadow) *v.shadow = -1;
        }
        pending = kResultNotValid;
      } else {
        if (hasDefault && v.allowed->Contains(*v.defaultValue)) {
          value = *v.defaultValue;
        } else {
          value = -1;
          // Takes the lowest allowed number: with 2 and 5 allowed and a default of 7, the value
          // becomes 2.
          for (int32_t i = 0; i <= static_cast<int32_t>(v.allowed->highest); ++i)
            if (v.allowed->Contains(i)) {
              value = i;
              break;
            }
        }
        // Leaving -1 for a replacement counts as an ordinary change, so ApplyOneOfN shows no
        // message for it.
        pending = previous == -1 ? kResultChanged : kResultSetToDefault;
      }
    }
  } else if (!InList(v, value)) {
    if (v.count <= 0 || !v.entries) {
      pending = kResultNotValid;
      value = previous;
    } else {
      value = hasDefault ? *v.defaultValue : v.entries[0].value;
      pending = previous == -1 ? kResultChanged : kResultSetToDefault;
    }
  }
  // Silent controls still take the replacement value, but report it as a plain change, or as
  // unchanged if it equals the old one.
  if ((control->flags & kCtlSilent) && (pending == kResultNotValid || pending == kResultSetToDefault))
    pending = previous == value ? kResultUnchanged : kResultChanged;

  if (request->flags & kReqForce) {
    *v.current = value;
    if (v.shadow) *v.shadow = value;
    return pending;
  }
  if (value != *v.current) {
    *v.current = value;
    if (v.shadow) *v.shadow = value;
    return pending;
  }
  // A replaced choice is reported even when the replacement is the value already held: asking for
  // a missing entry while on the default still returns kResultSetToDefault.
  return pending != kResultChanged ? pending : kResultUnchanged;
}

// Wraps StoreOneOfNValue for signal sources. Under kReqSourceCheck a source that cannot be used is
// refused and the old one put back, where the plain store would leave the default in place.
uint16_t ApplySourceChoice(sControl* control, sControlRequest* request) {
  if (!control || !control->value || !control->value->oneofn.current) return kResultNoControl;
  sOneOfNValue& v = control->value->oneofn;
  const int32_t previous = *v.current;
  // Read before the store runs, because the store can overwrite the shadow with its replacement
  // and the codes below depend on what was asked for.
  int32_t requested = request->value.i;
  if (request->flags & kReqUseStored) requested = v.shadow ? *v.shadow : *v.current;
  const uint16_t r = StoreOneOfNValue(control, request);
  if (r == kResultNotValid) {
    if (Quiet(request)) return kResultChanged;
    if (g_InstalledChannels.IsEmpty() || g_EverInstalledChannels.IsEmpty()) return kResultChanged;
    return requested != -1 ? kResultAtMin : kResultChanged;
  }
  if (r == kResultSetToDefault) {
    // Quiet requests and those without kReqSourceCheck keep the replacement and see it as an
    // ordinary change.
    if (Quiet(request) || !(request->flags & kReqSourceCheck)) return kResultChanged;
    *v.current = previous;
    if (v.shadow) *v.shadow = previous;
    if (requested == -1) return kResultSetToDefault;
    // An analog source outside the installed channels gives kResultNotAvailable; any other refused
    // source gives kResultConflict.
    const int32_t category = SignalCategoryOfId(requested);
    if (category != kCategoryAnalog || g_InstalledChannels.Contains(requested))
      return kResultConflict;
    return kResultNotAvailable;
  }
  return r;
}

uint16_t ApplyOneOfN(sControl* control, sControlRequest* request, int32_t refresh) {
  if (!control) return kResultNoControl;
  if (control->flags & kCtlPreValidate) PreNotifyControl(control, request);
  const uint16_t r =
      control->apply ? control->apply(control, request) : StoreOneOfNValue(control, request);
  switch (r) {
    case kResultUnchanged:
      if (request->flags & kReqForce) RunControlNotify(control, request);
      if (refresh) NotifyControlChanged(control);
      return kResultChanged;
    case kResultDeferred:
      return kResultChanged;
    // ApplySourceChoice returns this code when nothing can be chosen; for a choice it has nothing
    // to do with a lower limit.
    case kResultAtMin:
    case kResultNotAvailable:
      ReportApplyResult(r, request);
      RunControlNotify(control, request);
      if (refresh) NotifyControlChanged(control);
      return r;
    case kResultNotValid:
    case kResultSetToDefault: {
      uint16_t out = r;
      if (Quiet(request)) {
        out = kResultQuietRefused;
      } else if (!NoMessage(request) && !Silent(control)) {
        ShowWithName(r, control);
      }
      // The store has already put a replacement in place, or -1, so the owner is notified even
      // though the request itself failed.
      RunControlNotify(control, request);
      if (refresh) NotifyControlChanged(control);
      return out;
    }
    case kResultChanged:
      RunControlNotify(control, request);
      if (refresh) NotifyControlChanged(control);
      return kResultChanged;
    default:
      ReportApplyResult(r, request);
      return r;
  }
}

namespace {

// The characters a text control accepts, and the description shown in message 28.
struct CharSet {
  std::string chars;
  const char* description;
};

CharSet TextCharSet(uint32_t flags) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  static const char kDigits[] = "0123456789";
  // A case needs exactly one of the masked bits: 6 selects the set of 4 because bit 2 is masked
  // out, while 12 has two bits set and falls to the default.
  switch (flags & 0xc7d) {
    case 4: return {"10", "01"};
    case 8: return {"0123456789ABCDEF", "0-9, A-F"};
    case 16: return {"0123456789ABCDEF$X", "A-Z, 0-9, _"};
    case 32: return {std::string(kLetters) + kDigits + "_:\\,.", "A-Z, 0-9, _"};
    case 1:
      return {std::string(kLetters) + kDigits + ",.:;+=?\"'|" + "!@#$%^&*-_" + "(){}[]<>/\\",
              "A-Z, 0-9, _...."};
    default: return {std::string(kLetters) + kDigits, "A-Z, 0-9, _"};
  }
}

}  // namespace

bool IsTextSetChar(uint32_t charSet, char c) {
  if (c == '\0') return false;
  // The sets hold capitals only, so the character is raised for the lookup; StoreTextValue does
  // the same but keeps the letter as typed. The cast is needed because toupper is undefined for
  // negative char values.
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return TextCharSet(charSet).chars.find(up) != std::string::npos;
}

uint16_t StoreTextValue(sControl* control, sControlRequest* request) {
  if (!control || !control->value || !control->value->text.buffer ||
      control->value->text.maxLength <= 0)
    return kResultNoControl;
  sTextValue& v = control->value->text;
  // maxLength includes the terminator: 8 allows 7 characters.
  const size_t max = static_cast<size_t>(v.maxLength);
  const char* text = request->value.text ? request->value.text : "";
  if ((control->flags & kCtlDeferred) && !(request->flags & kReqUseStored)) {
    MarkControlChanged(control);
    char* dst = v.shadow ? v.shadow : v.buffer;
    // Copying a buffer onto itself with strncpy is undefined, so a request that points at the
    // destination is only terminated again. Deferred text is stored unfiltered and is checked on
    // the kReqUseStored pass.
    if (dst != text) {
      std::strncpy(dst, text, max - 1);
    }
    dst[max - 1] = '\0';
    return kResultDeferred;
  }
  if (request->flags & kReqUseStored) text = v.shadow ? v.shadow : v.buffer;

  // The request's text is never cut in place (it may be a constant): take the part that fits.
  uint16_t result = kResultChanged;
  // The scan stops at max, so a long text is not read to its end. With max = 8, ten characters
  // give 8, which is over 7 and is cut to 7.
  size_t len = strnlen(text, max);
  if (len > max - 1) {
    len = max - 1;
    result = kResultTooLong;
  }
  const CharSet set = TextCharSet(v.charSet);
  // Copied first because under kReqUseStored without a shadow the text is v.buffer itself, which
  // the memcpy below writes to.
  std::string accepted(text, len);
  for (size_t i = 0; i < accepted.size(); ++i) {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(accepted[i])));
    if (set.chars.find(up) == std::string::npos) {
      // The text ends before the first character outside the set, so with the default set "AB#CD"
      // is stored as "AB". This result replaces kResultTooLong if both apply.
      accepted.resize(i);
      result = kResultBadChar;
      break;
    }
  }
  std::memcpy(v.buffer, accepted.c_str(), accepted.size() + 1);
  if (result == kResultBadChar) return result;
  if (!Quiet(request) && !(control->flags & kCtlDeferred) && v.shadow && v.shadow != v.buffer)
    std::memcpy(v.shadow, v.buffer, accepted.size() + 1);
  return result;
}

uint16_t ApplyText(sControl* control, sControlRequest* request, int32_t refresh) {
  if (!control) return kResultNoControl;
  if (control->flags & kCtlPreValidate) PreNotifyControl(control, request);
  const uint16_t r =
      control->apply ? control->apply(control, request) : StoreTextValue(control, request);
  switch (r) {
    case kResultChanged:
      RunControlNotify(control, request);
      if (refresh) NotifyControlChanged(control);
      return kResultChanged;
    case kResultDeferred:
      return kResultChanged;
    case kResultBadChar:
    case kResultTooLong: {
      uint16_t out = r;
      if (Quiet(request)) {
        out = kResultQuietRefused;
      } else if (!NoMessage(request)) {
        if (r == kResultBadChar) {
          ShowSettingsMessage(r, TextCharSet(control->value->text.charSet).description);
        } else {
          // The message names the number of characters that fit, one less than maxLength.
          const std::string n = std::to_string(control->value->text.maxLength - 1);
          ShowSettingsMessage(r, n.c_str());
        }
      }
      // The accepted part of the text is already in the buffer, so the owner is notified although
      // the result reports a problem.
      RunControlNotify(control, request);
      if (refresh) NotifyControlChanged(control);
      return out;
    }
    default:
      ReportApplyResult(r, request);
      return r;
  }
}

// ---- Typed setters

uint16_t SetControlValueById(int32_t group, int32_t id, int32_t value, uint16_t flags) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.flags = flags;
  // Text controls must not get the integer, since its bits would be read as a pointer. With
  // kReqStep in the flags the number is a click count for any Continuous subtype; otherwise its
  // bits are taken as they are, so float and double controls need a setter of their own type.
  if (c->kind == kControlContinuous || c->kind == kControlOneOfN) r.value.i = value;
  return SetControl(c, &r);
}

uint16_t SetControlIntById(int32_t group, int32_t id, int32_t value, uint16_t flags) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.flags = flags;
  r.value.i = value;
  return SetControl(c, &r);
}

uint16_t SetControlDoubleById(int32_t group, int32_t id, double value, uint16_t flags) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.flags = flags;
  // A float control reads the request's float: a double's bits read as one are about 0.
  if (IsContinuousSubtype(c, kSubtypeFloat)) r.value.f = static_cast<float>(value);
  else r.value.d = value;
  return SetControl(c, &r);
}

uint16_t SetControlPointerById(int32_t group, int32_t id, const char* pointer, uint16_t flags) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.flags = flags;
  r.value.text = pointer;
  return SetControl(c, &r);
}

uint16_t PressControlById(int32_t group, int32_t id, uint16_t flags) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.flags = flags;
  return SetControl(c, &r);
}

uint16_t SetContinuousWordById(int32_t group, int32_t id, int32_t word) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  // The word is a raw 32-bit pattern, so a float control needs the bits of its float here. Calling
  // ApplyContinuous directly skips SetControl's digital-channel check, and a refresh of 0 leaves
  // out the refresh after an ordinary change.
  r.value.i = word;
  return ApplyContinuous(c, &r, 0);
}

uint16_t SetContinuousDoubleById(int32_t group, int32_t id, double value) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.value.d = value;
  return ApplyContinuous(c, &r, 0);
}

uint16_t SetOneOfNById(int32_t group, int32_t id, int32_t value) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  // The kind is not checked on this path: the id must name a OneOfN control, as its value record
  // is read as one.
  r.value.i = value;
  return ApplyOneOfN(c, &r, 0);
}

uint16_t SetControlValue(const void* value, sControl* control) {
  if (!control) return kResultNoControl;
  sControlRequest r{};
  r.flags = g_SharedChangeRequest.flags;
  switch (control->kind) {
    case kControlContinuous:
      if (value) {
        // Only as many bytes are read as the caller's variable holds for this subtype.
        const bool wide = control->value && control->value->continuous.subtype == kSubtypeDouble;
        std::memcpy(&r.value, value, wide ? 8 : 4);
      }
      break;
    case kControlOneOfN:
      if (value) std::memcpy(&r.value, value, 4);
      break;
    case kControlText:
      r.value.text = static_cast<const char*>(value);
      break;
    case kControlMomentary:
      break;
    default:
      return kResultChanged;
  }
  return SetControl(control, &r);
}

// ---- Value helpers

double GetContinuousResolution(const sControl* control) {
  if (!IsContinuous(control) || !control->value) return 0;
  return RawSteps(control->value->continuous).resolution;
}

namespace {
double RoundedStep(const sControl* control, bool b) {
  if (!IsContinuous(control) || !control->value) return 0;
  const sContinuousValue& v = control->value->continuous;
  const StepSizes st = RawSteps(v);
  const double s = b ? st.stepB : st.stepA;
  // Integer steps are whole already and the same for A and B, so they skip the rounding.
  if (v.subtype == kSubtypeUInt || v.subtype == kSubtypeInt) return st.stepA;
  if (st.resolution <= 0) return s;
  int digits = v.digits > 0 ? v.digits : 15;
  if (v.subtype == kSubtypeFloat)
    return RoundToResolutionFloat(static_cast<float>(s), static_cast<float>(st.resolution), digits);
  return RoundToResolution(s, st.resolution, digits);
}
}  // namespace

double GetStepA(const sControl* control) { return RoundedStep(control, false); }
double GetStepB(const sControl* control) { return RoundedStep(control, true); }

float RoundToControlResolution(int32_t group, int32_t id, float value) {
  const sControl* c = FindControl(group, id);
  if (!IsContinuous(c) || !c->value) return value;
  const double res = GetContinuousResolution(c);
  if (res <= 0) return value;
  int digits = c->value->continuous.digits > 0 ? c->value->continuous.digits : 6;
  return RoundToResolutionFloat(value, static_cast<float>(res), digits);
}

// ---- Knob acceleration

void SetKnobSpeedThresholds(int32_t low, int32_t high) {
  g_knobLow = low;
  g_knobHigh = high;
}

void SetKnobRampStart(float time) {
  g_knobLow = static_cast<int32_t>(time);
  // Moving the ramp start resets the start factor, so SetKnobRampStartFactor has to be called
  // after this, not before.
  g_knobStartFactor = 1.0;
}

void SetKnobRampStop(float time) { g_knobHigh = static_cast<int32_t>(time); }

double KnobRampStartFactor() { return g_knobStartFactor; }
void SetKnobRampStartFactor(double factor) { g_knobStartFactor = factor; }

// Zero, negative and not-a-number divisors fall back to 50, because the span is divided by this.
void SetKnobSpanDivisor(double divisor) { g_knobSpanDivisor = divisor > 0 ? divisor : 50.0; }

// Returns how many steps one click is worth. A request with knobStarted set measures the control,
// saves the maximum factor and returns 1, so the first click moves a single step; later requests
// choose a factor from the knob speed. A running acquisition or analyzer is paused first, even
// when the control turns out to be unusable.
int32_t KnobAccelerationFactor(sControl* control, sControlRequest* request, double stepSize) {
  if (g_AcqRunning || g_AnalyzerRunning) PauseAcquisition();
  if (!control || !control->value || !request) return 1;
  const sContinuousValue& v = control->value->continuous;
  if (request->knobStarted) {
    double span = 0;
    // Controls with any of these flag bits take their span from a reference supplied by
    // SettingsNeighbours; if that fails, the distance between the limits is used.
    const bool referenced = (v.valueFlags & 0xF0) &&
                            SettingsNeighbours().KnobReferenceSpan(control, v.valueFlags, &span);
    if (!referenced && v.limits) {
      double lim[3] = {0, 0, 0};
      GetContinuousLimits(control, lim);
      span = lim[1] - lim[0];
    }
    double factor = 1;
    // Limits of -DBL_MAX and DBL_MAX give an infinite span, which leaves the factor at 1.
    if (stepSize > 0 && span > 0 && std::isfinite(span)) factor = span / g_knobSpanDivisor / stepSize;
    if (!(factor >= 1)) factor = 1;
    if (v.valueFlags & kValAccelFixed) factor = 5;
    g_knobMaxFactor = factor;
    if (request->flags & kReqKnobStart) StartKnobHold(1);
    return 1;
  }
  const double speed = request->knobSpeed;
  double factor;
  if (speed < g_knobLow) {
    factor = g_knobStartFactor;
  } else if (speed >= g_knobHigh || g_knobHigh <= g_knobLow) {
    factor = g_knobMaxFactor;
  } else {
    // The ramp starts from 1, not from the start factor. With thresholds 0 and 2000 and a maximum
    // of 21, a speed of 500 gives 1 + 20 * 500 / 2000 = 6.
    factor = 1 + (g_knobMaxFactor - 1) * (speed - g_knobLow) / (g_knobHigh - g_knobLow);
  }
  if (factor > 2147483646.0) factor = 2147483646.0;
  return static_cast<int32_t>(factor);
}
