/*
 * Holds the horizontal settings as a group of controls and turns them into the time windows of the
 * main and the zoomed sweep. Scale and position exist in seconds and as twins in the horizontal
 * unit: setting a twin sets its seconds value through the control, whose notify writes the twin
 * back without callbacks. The notifies also recompute the zoom geometry and copy the values into
 * the settings block. Two momentary controls, linked from those values, then compute the windows,
 * pass them to the signal manager and let the window template adjust them. During a recall the
 * recalled values wait in a shadow copy, which the limits of the zoom read.
 */
#include "settings/timebase.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/acq_if.h"
#include "acquisition/acq_loop.h"
#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/key_bindings.h"
#include "core/number_format.h"
#include "core/run_state.h"
#include "core/units.h"
#include "settings/acquisition_records.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/channel_levels.h"
#include "settings/channel_sets.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/neighbours.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/constant_sets.h"
#include "signals/display_settings.h"
#include "signals/sample_rate_ladder.h"
#include "signals/sample_rates.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

// The values in force, the pending ones and the defaults. The value records of the controls below
// hold pointers to the fields of all three, so replace the contents by assignment and keep the
// objects where they are.
sHorizontalValues g_Horz{}, g_HorzShadow{}, g_HorzDefaults{};
// Zero means no override. Any other value makes the main apply consider re-running the depth
// control even when the window template sets no limit.
std::atomic<int32_t> g_AcqDepthOverride{0};

namespace {

cAcqIF& TimebaseAcq() {
  static cAcqIF base;
  return g_pAcqIF ? *g_pAcqIF : base;
}

// The window template of a board without a family of its own: in the automatic rate mode the
// highest table rate at which the memory depth still covers the screen.
bool DefaultConfigure(const sWindowConfig& cfg, int32_t* depth, float* rate) {
  // The answer goes out through the rate, not the return value: false only says that the front
  // ends need no refresh. With a depth of 1001 points and 1e-7 s per division the span is 1e-6 s,
  // so 1000 intervals ask for 1e9 samples a second and the table gives its nearest rate at or
  // below that. A depth of one or less has no interval and leaves the rate alone.
  if (!cfg.automatic || !depth || !rate || *depth <= 1) return false;
  const double span = 10.0 * g_Horz.scale;
  if (span <= 0) return false;
  if (const cAcqSmplRate* table = CurrentRateTable())
    *rate = RateLadderAt(table->FindRate((*depth - 1) / span, kRateAtOrBelow));
  return false;
}
// Index 0 is the main window, 1 the zoom. Both stay zero until the horizontal applies have run
// once.
double g_windowStart[2] = {0, 0}, g_windowSpan[2] = {0, 0};
// A control that does not exist counts as off, so a model without the group needs no check of its
// own.
bool TimebaseOn(int32_t group, int32_t id) {
  return FindControl(group, id) && GetControlInt(group, id) != 0;
}

cContract<cTimebaseNeighbours> g_timebaseNeighbours;

// The geometry that follows from the default settings: centre reference, ratio 1e-8 / 1e-7 = 0.1,
// and a start of (5e-7 - 5e-8) / 1e-6 = 0.45 of the main window.
sZoomGeometry g_zoom{1, 0.1, 0.45};
int32_t g_scaleChanged = 0;
// The sweep state just before the latest request, saved by ApplyDelayedSweep. NotifyDelayedSweep
// compares with it to tell a real switch from a repeated setting.
int32_t g_rememberedDelayed = 0;

// Rounds to the given resolution, or to significant digits where the resolution is zero or
// negative.
double Round(double x, double resolution, int digits) {
  if (resolution <= 0) return RoundToSignificant(x, digits);
  int d = digits;
  return RoundToResolution(x, resolution, d);
}

constexpr double kUnit = 1.0;  // the bit rate is fixed at 1
// Greater than zero whatever the stored rate is, so the twins' notifies may divide by it.
double U() { return g_Horz.bitRate > 0 ? g_Horz.bitRate : kUnit; }

bool TimebaseRollMode() { return TimebaseOn(kGroupDisplayConfig, 5); }
bool RollRunning() { return TimebaseRollMode() && TimebaseNeighbours().AcquisitionRunning(); }

// ---- Names

const char* const nUnits = "units";
const char* const nBitRate = "bit rate";
const char* const nView = "view";
const char* const TimebaseNReference = "reference";
const char* const nDelayedScale = "delayed scale";
const char* const nDelayedPosition = "delayed position";
const char* const nScale = "scale";
const char* const nPosition = "position";
const char* const TimebaseNMode = "mode";
const char* const nExtRef = "External 10Mhz Timebase Clock";
const char* const nJitterFree = "JitterFree";
const char* const eTime = "time";
const char* const eBitPeriod = "bit period";
const char* const eMain = "main";
const char* const eWindow = "window";
const char* const eLeft = "left";
const char* const eTimebaseCenter = "center";
const char* const eRight = "right";
const char* const eTimebaseOff = "off";
const char* const eTimebaseOn = "on";

sOneOfNEntry g_unitsEntries[] = {{0, 0, 0, &eTime, nullptr}, {1, 0, 0, &eBitPeriod, nullptr}};
sOneOfNEntry g_viewEntries[] = {{0, 0, 0, &eMain, nullptr}, {1, 0, 0, &eWindow, nullptr}};
sOneOfNEntry g_refEntries[] = {
    {0, 0, 0, &eLeft, nullptr}, {1, 0, 0, &eTimebaseCenter, nullptr}, {2, 0, 0, &eRight, nullptr}};
sOneOfNEntry g_timebaseModeEntries[] = {{0, 0, 0, &eTimebaseOff, nullptr},
                                        {1, 0, 0, &eTimebaseOn, nullptr}};
sOneOfNEntry g_extEntries[] = {{0, 0, 0, &eTimebaseOff, nullptr}, {1, 0, 0, &eTimebaseOn, nullptr}};
sOneOfNEntry g_timebaseJitterEntries[] = {{0, 0, 0, &eTimebaseOff, nullptr},
                                          {1, 0, 0, &eTimebaseOn, nullptr}};

sSignalSet g_delayedAllowed(2, 2);
sSignalSet g_timebaseReferenceAllowed(3, 3);
sSignalSet g_jitterAllowed(2, 2);

// ---- Limits

sLimitsFloat g_bitRateLim{1, 1, 1, 1, 1};
// The order is minimum, maximum, resolution and two knob steps. These are only starting values:
// each limits function below overwrites its whole struct, so call the function before reading a
// limit, as the notifies do.
sLimitsFloat g_scaleLim{5e-11f, 20, 1e-12f, 0, 0};
sLimitsDouble g_positionLim{-200, 200, 1e-12, 0, 0};
sLimitsFloat g_rangeLim{5e-10f, 200, 1e-11f, 0, 0};
sLimitsDouble g_positionUnitLim{-200, 200, 1e-12, 0, 0};
sLimitsFloat g_delayedScaleLim{1, 1, 1, 0, 0};
sLimitsDouble g_delayedPositionLim{1, 1, 1, 1, 0};
sLimitsFloat g_delayedRangeLim{1, 1, 1, 0, 0};
sLimitsDouble g_delayedPositionUnitLim{1, 1, 1, 1, 0};

int32_t ScaleDigits() { return 3; }

// The arguments are not used, which is why other functions call this with nulls just to refresh
// the limits. While a roll acquisition runs the minimum is raised to 0.2 s per division, a screen
// of 2 s.
void TimebaseScaleLimits(sControl*, sControlRequest*) {
  const sTimebaseLimits l = TimebaseAcq().GetTimebaseLimits();
  g_scaleLim = {l.min, l.max, l.resolution, l.knobStep, l.knobStep};
  if (RollRunning() && g_scaleLim.min < 0.2f) g_scaleLim.min = 0.2f;
}

void RangeLimits(sControl*, sControlRequest*) {
  // The range limits are the scale limits times ten divisions, so those have to be current first.
  // At a bit rate of 1 a minimum scale of 5e-11 gives a minimum range of 5e-10.
  TimebaseScaleLimits(nullptr, nullptr);
  const float f = static_cast<float>(10.0 * U());
  g_rangeLim = {g_scaleLim.min * f, g_scaleLim.max * f, g_scaleLim.resolution * f,
                g_scaleLim.stepA * f, g_scaleLim.stepB * f};
}

// The main position's window: the family's limits widened to a screen either side.
void PositionWindow(double unit, sLimitsDouble* out, int digits) {
  const sPositionLimits p = TimebaseAcq().GetPositionLimits();
  const double scale = g_Horz.scale;
  const double res = RoundToSignificant(p.resolution * 0.1, 2);
  // One knob step moves the waveform by one screen pixel. In a unit other than seconds the step is
  // a fiftieth of a division instead.
  double knob = Round(10.0 * scale / kScreenWidthPixels, 0, ScaleDigits());
  if (unit != 1.0) knob = unit * Round(0.02 * scale, 0, ScaleDigits());
  double lo, hi;
  if (RollRunning()) {
    // A running roll has no movable position: both limits collapse to zero.
    lo = hi = 0;
  } else {
    // One screen width. At 1e-7 s per division it is 1e-6 s, so hardware limits of -5e-7 and 5e-7
    // would be widened to -1e-6 and 1e-6, while wider ones stay.
    const double S = Round(10.0 * scale, 0, ScaleDigits());
    if (p.min < 0) {
      lo = std::min(p.min, -S);
      hi = std::max(p.max, S);
    } else {
      lo = p.min;
      // With the reference in the centre the window begins half a screen before the position. The
      // minimum moves up by five divisions to keep the window's left edge from falling below the
      // hardware's minimum.
      if (g_Horz.reference == 1) lo = Round(lo + 5.0 * scale, res, 15);
      // At most a thousand screens away: at 1e-7 s per division that is 1e-3 s, or the hardware's
      // maximum if that is smaller.
      hi = std::min(p.max, 1000.0 * S);
    }
  }
  *out = {lo * unit, hi * unit, res * unit, knob, knob};
  (void)digits;
}

void PositionLimits(sControl*, sControlRequest*) { PositionWindow(1.0, &g_positionLim, 15); }
void PositionUnitLimits(sControl*, sControlRequest*) { PositionWindow(U(), &g_positionUnitLim, 8); }

double TimeResolution() { return TimebaseAcq().GetPositionLimits().resolution; }

// The values the delayed window is bounded by. While a recall reapplies the group the recalled
// values wait in the shadows and the group's controls apply in list order, the delayed window's
// before the main window's: the window is bounded by the recalled main window, not by the one
// still in force.
const sHorizontalValues& Bounding() { return g_ReapplyFlag.load() > 0 ? g_HorzShadow : g_Horz; }

void DelayedScaleLimits(sControl*, sControlRequest*) {
  // The time resolution serves as the minimum, the resolution and both knob steps. The maximum is
  // the main scale, so the zoom cannot cover more time than the main window.
  const float r = static_cast<float>(TimeResolution());
  g_delayedScaleLim = {r, Bounding().scale, r, r, r};
}

void DelayedRangeLimits(sControl*, sControlRequest*) {
  const double u = U();
  g_delayedRangeLim = {static_cast<float>(10.0 * u * TimeResolution()), Bounding().range,
                       static_cast<float>(u * TimeResolution()), 0, 0};
}

// The zoom window inside the main window, by reference.
void DelayedWindow(double unit, sLimitsDouble* out) {
  const sHorizontalValues& v = Bounding();
  const double res = RoundToSignificant(TimeResolution() * 0.1, 2);
  // The difference of the two scales is the room the zoom has to slide, per division. At 1e-7 and
  // 1e-8 it is 9e-8, so with a centre reference the delayed position may go 4.5e-7 s either side
  // of the main position; at both ends the zoom's edge meets the edge of the main window.
  const double h = RoundToSignificant(static_cast<double>(v.scale) - v.delayedScale, 6);
  const double p = v.position;
  double lo, hi;
  // The delayed position is measured at the same reference point as the main one. With a left
  // reference the zoom can therefore only move right from the main position, and with a right
  // reference only left.
  switch (v.reference) {
    case 0: lo = p; hi = p + 10 * h; break;
    case 2: lo = p - 10 * h; hi = p; break;
    default: lo = p - 5 * h; hi = p + 5 * h; break;
  }
  lo = Round(lo, res, 15);
  hi = Round(hi, res, 15);
  // The knob step follows the window on show: the zoom's scale while it is on, the main scale
  // otherwise. It does not drop below the resolution, where a turn could round away to nothing.
  const double widthScale = v.delayedSweep ? v.delayedScale : v.scale;
  double knob = std::max(10.0 * widthScale / kScreenWidthPixels, res);
  if (unit != 1.0) knob = std::max(unit * RoundToSignificant(0.02 * widthScale, 3), res);
  *out = {lo * unit, hi * unit, res * unit, knob, knob};
}

void DelayedPositionLimits(sControl*, sControlRequest*) { DelayedWindow(1.0, &g_delayedPositionLim); }
void DelayedPositionUnitLimits(sControl*, sControlRequest*) {
  DelayedWindow(U(), &g_delayedPositionUnitLim);
}

void BitRateLimits(sControl*, sControlRequest*) { g_bitRateLim = {1, 1, 1, 1, 1}; }

// ---- Allowed sets

// The allowed sets are written into the set the control's value record names.
sSignalSet& AllowedOf(sControl* c, sSignalSet& own) {
  // A control without a value record, or whose record names no set, falls back to the set passed
  // in.
  return c && c->value && c->value->oneofn.allowed ? *c->value->oneofn.allowed : own;
}

void DelayedSweepAllowed(sControl* c, sControlRequest*) {
  sSignalSet allowed(2, 0);
  // The window view is offered only while nothing excludes it. The result also goes into the
  // file's own set, because ApplyDelayedSweep looks there to find out whether the request was
  // refused.
  if (!TimebaseNeighbours().DelayedSweepExcluded()) allowed.Add(1);
  g_delayedAllowed = allowed;
  AllowedOf(c, g_delayedAllowed) = allowed;
}

void ReferenceAllowed(sControl* c, sControlRequest*) {
  const sSignalSet allowed =
      TimebaseNeighbours().MaskTestLocksReference() ? sSignalSet(3, 1) : sSignalSet(3, 3);
  g_timebaseReferenceAllowed = allowed;
  AllowedOf(c, g_timebaseReferenceAllowed) = allowed;
}

void JitterAllowed(sControl* c, sControlRequest*) {
  sSignalSet allowed(2, 0);
  // The on entry is missing while the serial-decode acquisition switch is on.
  if (!TimebaseOn(kGroupSerialData, 11)) allowed.Add(1);
  g_jitterAllowed = allowed;
  AllowedOf(c, g_jitterAllowed) = allowed;
}

// ---- Units

const sUnits kSeconds{kUnitSecond, kUnitConstant, 1, 0};
const sUnits kRatio{kUnitRatio, kUnitConstant, 1, 0};

// ---- Values

// The horizontal unit of the range twins is the time while the bit rate stays fixed at 1.
template <typename T>
sContinuousValue TimebaseCont(int32_t subtype, int32_t stepMode, int32_t digits,
                              uint32_t valueFlags, void* limits, ControlValidateFn validate,
                              T* current, const T* def, T* shadow,
                              const sUnits* units = &kSeconds) {
  return sContinuousValue{subtype, stepMode, digits, valueFlags, units, limits, validate,
                          current, def, shadow, nullptr, nullptr};
}

sControlValue g_vUnits = sOneOfNValue{2, 0, 0, &g_Horz.units, &g_HorzDefaults.units,
                                      g_unitsEntries, nullptr, nullptr, &g_HorzShadow.units};
sControlValue g_vBitRate =
    TimebaseCont(kSubtypeFloat, 0, 6, 0, &g_bitRateLim, BitRateLimits, &g_Horz.bitRate,
                 &g_HorzDefaults.bitRate, &g_HorzShadow.bitRate, &kRatio);
sControlValue g_vDelayed =
    sOneOfNValue{2, 0, 0, &g_Horz.delayedSweep, &g_HorzDefaults.delayedSweep, g_viewEntries,
                 &g_delayedAllowed, DelayedSweepAllowed, &g_HorzShadow.delayedSweep};
sControlValue g_timebaseVReference = sOneOfNValue{3,
                                                  0,
                                                  0,
                                                  &g_Horz.reference,
                                                  &g_HorzDefaults.reference,
                                                  g_refEntries,
                                                  &g_timebaseReferenceAllowed,
                                                  ReferenceAllowed,
                                                  &g_HorzShadow.reference};
sControlValue g_vDelayedScale =
    TimebaseCont(kSubtypeFloat, 2, 3, 5, &g_delayedScaleLim, DelayedScaleLimits,
                 &g_Horz.delayedScale, &g_HorzDefaults.delayedScale, &g_HorzShadow.delayedScale);
sControlValue g_vDelayedPosition = TimebaseCont(
    kSubtypeDouble, 1, 15, 0x40, &g_delayedPositionLim, DelayedPositionLimits,
    &g_Horz.delayedPosition, &g_HorzDefaults.delayedPosition, &g_HorzShadow.delayedPosition);
sControlValue g_vDelayedRange =
    TimebaseCont(kSubtypeFloat, 2, 6, 0, &g_delayedRangeLim, DelayedRangeLimits,
                 &g_Horz.delayedRange, &g_HorzDefaults.delayedRange, &g_HorzShadow.delayedRange);
sControlValue g_vDelayedPositionUnit =
    TimebaseCont(kSubtypeDouble, 1, 6, 0, &g_delayedPositionUnitLim, DelayedPositionUnitLimits,
                 &g_Horz.delayedPositionInUnit, &g_HorzDefaults.delayedPositionInUnit,
                 &g_HorzShadow.delayedPositionInUnit);
sControlValue g_vScale = TimebaseCont(kSubtypeFloat, 2, 3, 1, &g_scaleLim, TimebaseScaleLimits,
                                      &g_Horz.scale, &g_HorzDefaults.scale, &g_HorzShadow.scale);
sControlValue g_vPosition =
    TimebaseCont(kSubtypeDouble, 1, 15, 0x41, &g_positionLim, PositionLimits, &g_Horz.position,
                 &g_HorzDefaults.position, &g_HorzShadow.position);
sControlValue g_vRange = TimebaseCont(kSubtypeFloat, 2, 6, 0, &g_rangeLim, RangeLimits,
                                      &g_Horz.range, &g_HorzDefaults.range, &g_HorzShadow.range);
sControlValue g_vPositionUnit = TimebaseCont(
    kSubtypeDouble, 1, 8, 0, &g_positionUnitLim, PositionUnitLimits, &g_Horz.positionInUnit,
    &g_HorzDefaults.positionInUnit, &g_HorzShadow.positionInUnit);
sControlValue g_timebaseVMode = sOneOfNValue{2,
                                             0,
                                             0,
                                             &g_Horz.mode,
                                             &g_HorzDefaults.mode,
                                             g_timebaseModeEntries,
                                             nullptr,
                                             nullptr,
                                             &g_HorzShadow.mode};
sControlValue g_vExtRef =
    sOneOfNValue{2, 0, 0, &g_Horz.externalReference, &g_HorzDefaults.externalReference,
                 g_extEntries, nullptr, nullptr, &g_HorzShadow.externalReference};
sControlValue g_vJitter = sOneOfNValue{2,
                                       0,
                                       0,
                                       &g_Horz.jitterFree,
                                       &g_HorzDefaults.jitterFree,
                                       g_timebaseJitterEntries,
                                       &g_jitterAllowed,
                                       JitterAllowed,
                                       &g_HorzShadow.jitterFree};

// ---- Callbacks

sControl* TimebaseC(int32_t id) { return FindControl(kGroupTimebase, id); }

void TimebaseSetChangeBits(uint32_t bits, int32_t window) {
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(bits, window);
}

// Writes a twin's value without running its callbacks (the twins would otherwise answer each
// other), and tells the dialogs.
void WriteTwin(int32_t id, double value) {
  sControl* c = TimebaseC(id);
  if (!c || !c->value) return;
  sContinuousValue& v = c->value->continuous;
  // The cell is a double or a float depending on the subtype, and writing through the wrong type
  // would damage the neighbouring fields. The shadow is written along with the current value, so a
  // later apply from the stored values does not bring the old twin back.
  if (v.subtype == kSubtypeDouble) {
    *static_cast<double*>(v.current) = value;
    if (v.shadow) *static_cast<double*>(v.shadow) = value;
  } else {
    *static_cast<float*>(v.current) = static_cast<float>(value);
    if (v.shadow) *static_cast<float*>(v.shadow) = static_cast<float>(value);
  }
  NotifyControlChanged(c);
}

// Sets a primary value from its twin through the control, quietly.
void SetPrimary(int32_t id, double value) {
  // Unlike WriteTwin this goes through the control, so the limits apply and the primary's notify
  // runs; that notify then writes the rounded value back into the twin. Since WriteTwin runs no
  // callbacks, the exchange ends there.
  sControl* c = TimebaseC(id);
  if (!c) return;
  sControlRequest r{};
  // Quiet, so that a position clamped here passes as a plain change in its apply function and
  // reports no limit.
  r.flags = kReqQuiet;
  if (c->value->continuous.subtype == kSubtypeDouble)
    r.value.d = value;
  else
    r.value.f = static_cast<float>(value);
  SetControl(c, &r);
}

void ShowZoomMarksForState() { TimebaseNeighbours().UpdateZoomMarks(g_Horz.delayedSweep ? 1 : 0); }

void TimebaseNotifyScale(sControl*, uint32_t) {
  PauseAcquisition();
  TimebaseSetChangeBits(1, 0);
  // Refreshes the resolution that the next line rounds with. A scale of 2e-7 then gives a range
  // twin of 2e-6 at a bit rate of 1.
  RangeLimits(nullptr, nullptr);
  WriteTwin(kTbRange, Round(10.0 * U() * g_Horz.scale, g_rangeLim.resolution, 6));
  g_scaleChanged = 1;
  // Set before ComputeZoomWindow, which publishes the ratio but does not work it out. A scale of
  // zero gives a ratio of zero instead of a division by zero.
  g_zoom.ratio = g_Horz.scale != 0 ? g_Horz.delayedScale / g_Horz.scale : 0;
  ComputeZoomWindow();
  if (g_Horz.delayedSweep) TimebaseNeighbours().UpdateZoomMarks(1);
  // Comes last, so that the settings block receives the new twin together with the value it came
  // from.
  SyncHorizontalBlock();
}

// A range of 2e-6 at a bit rate of 1 becomes a scale of 2e-7. The twin, the zoom and the settings
// block are not touched here: the notify of the scale does that when the primary is set.
void NotifyRange(sControl*, uint32_t) {
  PauseAcquisition();
  TimebaseSetChangeBits(1, 0);
  TimebaseScaleLimits(nullptr, nullptr);
  SetPrimary(kTbScale, Round(g_Horz.range / (10.0 * U()), g_scaleLim.resolution, ScaleDigits()));
}

void TimebaseNotifyPosition(sControl*, uint32_t) {
  PauseAcquisition();
  TimebaseSetChangeBits(1, 0);
  // The twin is rounded with this limit's resolution, so it has to be current first. The zoom
  // ratio depends on the scales alone and needs no update on a position change.
  PositionUnitLimits(nullptr, nullptr);
  WriteTwin(kTbPositionUnit, Round(U() * g_Horz.position, g_positionUnitLim.resolution, 8));
  ComputeZoomWindow();
  if (g_Horz.delayedSweep) TimebaseNeighbours().UpdateZoomMarks(1);
  SyncHorizontalBlock();
}

void NotifyPositionUnit(sControl*, uint32_t) {
  PauseAcquisition();
  // The position's own limits are refreshed here, not the twin's, because the value is about to be
  // rounded to the position's resolution.
  PositionLimits(nullptr, nullptr);
  SetPrimary(kTbPosition, Round(g_Horz.positionInUnit / U(), g_positionLim.resolution, 15));
}

// The counterpart of the scale notify for the zoom window: it marks window 1 instead of 0, and its
// twin is rounded to six significant digits rather than to a resolution.
void NotifyDelayedScale(sControl*, uint32_t) {
  PauseAcquisition();
  TimebaseSetChangeBits(1, 1);
  DelayedRangeLimits(nullptr, nullptr);
  WriteTwin(kTbDelayedRange, RoundToSignificant(10.0 * U() * g_Horz.delayedScale, 6));
  g_zoom.ratio = g_Horz.scale != 0 ? g_Horz.delayedScale / g_Horz.scale : 0;
  ComputeZoomWindow();
  ShowZoomMarksForState();
  SyncHorizontalBlock();
}

void NotifyDelayedRange(sControl*, uint32_t) {
  PauseAcquisition();
  // Must precede the rounding below, which uses the resolution worked out here.
  DelayedScaleLimits(nullptr, nullptr);
  SetPrimary(kTbDelayedScale,
             Round(g_Horz.delayedRange / (10.0 * U()), g_delayedScaleLim.resolution, 3));
}

void NotifyDelayedPosition(sControl*, uint32_t) {
  PauseAcquisition();
  TimebaseSetChangeBits(1, 1);
  DelayedPositionUnitLimits(nullptr, nullptr);
  WriteTwin(kTbDelayedPositionUnit, RoundToSignificant(U() * g_Horz.delayedPosition, 6));
  ComputeZoomWindow();
  ShowZoomMarksForState();
  SyncHorizontalBlock();
}

void NotifyDelayedPositionUnit(sControl*, uint32_t) {
  PauseAcquisition();
  DelayedPositionLimits(nullptr, nullptr);
  SetPrimary(kTbDelayedPosition,
             Round(g_Horz.delayedPositionInUnit / U(), g_delayedPositionLim.resolution, 15));
}

// The position keeps its number but now means another point on the screen. At position 0 and 1e-7
// s per division the main window starts at -5e-7 with the centre reference and at 0 with the left
// one, so the zoom's place inside it is worked out again.
void TimebaseNotifyReference(sControl*, uint32_t) {
  PauseAcquisition();
  TimebaseSetChangeBits(1, 0);
  g_zoom.reference = g_Horz.reference;
  ComputeZoomWindow();
  ShowZoomMarksForState();
  SyncHorizontalBlock();
}

void NotifyBitRate(sControl*, uint32_t) {
  // The limits of all four twins carry the bit rate as a factor, so they are renewed before the
  // twins are set.
  RangeLimits(nullptr, nullptr);
  PositionUnitLimits(nullptr, nullptr);
  DelayedRangeLimits(nullptr, nullptr);
  DelayedPositionUnitLimits(nullptr, nullptr);
  const double u = U();
  // The twins set their seconds values back through their own notifies. While a recall
  // reapplies the group the recalled seconds values still wait in the shadows (the bit rate
  // comes before them): the twins take those, or the values in force would overwrite them.
  const sHorizontalValues& seconds = Bounding();
  const struct {
    int32_t id;
    double value;
  } twins[] = {{kTbRange, 10.0 * u * seconds.scale},
               {kTbPositionUnit, u * seconds.position},
               {kTbDelayedRange, 10.0 * u * seconds.delayedScale},
               {kTbDelayedPositionUnit, u * seconds.delayedPosition}};
  for (const auto& t : twins) {
    sControl* c = TimebaseC(t.id);
    if (!c) continue;
    sControlRequest r{};
    r.flags = kReqForce | kReqQuiet;
    if (c->value->continuous.subtype == kSubtypeDouble)
      r.value.d = t.value;
    else
      r.value.f = static_cast<float>(t.value);
    SetControl(c, &r);
  }
  SyncHorizontalBlock();
}

bool AtLimit(uint16_t r) {
  return r == kResultAtMax || r == kResultAtMin || r == kResultSetToMin || r == kResultSetToMax;
}
// An at-limit result that is to pass silently: the clamped value is kept and notified.
uint16_t Quietly(uint16_t r) { return AtLimit(r) ? kResultChanged : r; }

// A limit is reported only while the zoom is on and the unit setting is not the bit period.
// ApplyDelayedRange has the mirrored condition, so of the scale and its range twin just one can
// report a limit in either unit.
uint16_t ApplyDelayedScale(sControl* c, sControlRequest* r) {
  const uint16_t res = ApplyContinuousBySubtype(c, r);
  if (g_Horz.delayedSweep && g_Horz.units != 1) return res;
  return Quietly(res);
}
uint16_t ApplyDelayedRange(sControl* c, sControlRequest* r) {
  const uint16_t res = ApplyContinuousBySubtype(c, r);
  if (g_Horz.delayedSweep && g_Horz.units != 0) return res;
  return Quietly(res);
}
uint16_t ApplyDelayedPosition(sControl* c, sControlRequest* r) {
  // Read before the value is applied. A limit hit while the zoom is off, or by a quiet request,
  // counts as an ordinary change.
  const bool quiet = (r->flags & kReqQuiet) != 0;
  const uint16_t res = ApplyContinuousBySubtype(c, r);
  return (!g_Horz.delayedSweep || quiet) ? Quietly(res) : res;
}
uint16_t ApplyPosition(sControl* c, sControlRequest* r) {
  const bool quiet = (r->flags & kReqQuiet) != 0;
  const uint16_t res = ApplyContinuousBySubtype(c, r);
  return quiet ? Quietly(res) : res;
}
uint16_t ApplyBitRate(sControl* c, sControlRequest* r) {
  // A knob step cannot move a rate that is fixed at 1. Only the sign of the step counts, and it
  // chooses which limit is reported; the stored value stays as it is.
  if (r->flags & kReqStep) return r->value.i > 0 ? kResultSetToMax : kResultSetToMin;
  return ApplyContinuousBySubtype(c, r);
}

// ---- The horizontal applies

extern sControl g_cDelayedPosition, g_cPosition, g_cDelayedScale, g_cScale;

// The window template's arguments for window 0 (main) or 1 (delayed).
sWindowConfig WindowConfig(int32_t window) {
  const int32_t sampling = GetControlInt(kGroupAcquisition, kAcqSamplingMode);
  // In equivalent time the mode switch (16) off lets the template choose the rate as well.
  const int32_t automatic = !IsRateModeManual() || (g_Horz.mode == 0 && sampling == 0) ? 1 : 0;
  // The initialiser is positional, so its order must match the fields of the struct. The window
  // number is the only entry that differs between the main and the zoom call; the reference and
  // the acquisition settings serve both.
  return sWindowConfig{window,
                       sampling,
                       g_DeepStopArmed.load(),
                       TimebaseRollMode() ? 1 : 0,
                       GetControlInt(kGroupTrigger, 0) == 1 ? 1 : 0,
                       GetControlInt(kGroupAcquisition, kAcqDepthMode),
                       automatic,
                       g_Horz.reference,
                       GetControlInt(kGroupAcquisition, kAcqAveraging),
                       GetControlInt(kGroupAcquisition, kAcqDecimation),
                       GetControlInt(kGroupAcquisition, kAcqEnhancedBandwidth) != 1 ? 1 : 0};
}

// The vertical apply (control 28) of every installed analog channel runs again at the next update
// pass: the window template changed what the front ends must be told.
void MarkInstalledChannelsRefresh() {
  for (int32_t n = 0; n < 4; ++n)
    if (g_InstalledChannels.Contains(n))
      if (sControl* c = FindControl(ChannelGroup(n), kChApplyVertical)) MarkControlRefresh(c);
}

void SetReferenceTimebase(double start, double span, int32_t depth) {
  if (!g_pSignalMgr) return;
  g_pSignalMgr->SetTimeSpan(static_cast<float>(span), 0);
  g_pSignalMgr->SetTimeStart(start, 0);
  // A record of n points has n - 1 intervals: 1001 points over 1e-6 s lie 1e-9 s apart. A depth of
  // one would divide by zero and is left out.
  if (depth > 1) g_pSignalMgr->SetSampleInterval(span / (depth - 1), 0);
}

// Skew sources 0-3 are the channels, 4 and 5 the two digital groups.
double g_totalTimeOffset[kSkewSourceCount] = {};

void RefreshTotalTimeOffsets() {
  // A source that is not installed keeps the entry it had, which is zero from the start.
  for (int32_t s = 0; s < kSkewSourceCount; ++s)
    if (g_SkewSources.Contains(s))
      g_totalTimeOffset[s] = TimebaseAcq().GetChannelTimeOffset(s) + EffectiveSkew(s);
}

// Turns the main settings into the acquisition window. It computes start and span, hands them to
// the signal manager, lets the window template revise depth and rate, and sends these back through
// the acquisition group's controls. It ends by marking what depends on the window and releasing
// the old records. The order matters: the template has to see the window before its rate and depth
// can be taken over.
void MainHorizontalApply(sControl*, uint32_t) {
  PauseAcquisition();
  // The window places each source by its time offset as it stands now: a change that moves the
  // offsets (the trigger source) applies the window before the offsets in the same pass.
  RefreshTotalTimeOffsets();
  cTimebaseNeighbours& n = TimebaseNeighbours();
  double start = 0, span = 0;
  ComputeMainWindow(g_Horz.reference, g_Horz.position, g_Horz.scale, &start, &span);
  const int32_t depth = GetControlInt(kGroupAcquisition, kAcqMemoryDepth);
  if (g_pSignalMgr) {
    g_pSignalMgr->SetTimeSpan(static_cast<float>(span), 0);
    g_pSignalMgr->SetTimeStart(start, 0);
    // The start is read back, rounded to 15 digits and set again, so that the range recorded
    // further down is the one the manager holds and not just the one asked for.
    start = RoundToSignificant(g_pSignalMgr->GetTimeStart(0), 15);
    g_pSignalMgr->SetTimeStart(start, 0);
    if (depth > 1) g_pSignalMgr->SetSampleInterval(span / (depth - 1), 0);
  }
  // The window template may change the depth and rate the hardware will use.
  int32_t shadowDepth = depth;
  // Depth, rate and depth limit go to the template by address, the first two with the settings in
  // force. A limit that is still INT32_MAX afterwards means that the template set none.
  float shadowRate = static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate));
  int32_t maxDepth = INT32_MAX;
  // The stepped-holdoff trigger needs a window that covers all its steps: the template is
  // configured for that window, and the screen keeps the asked one.
  double width = 0, centre = 0;
  const bool stepped = ComputeWindowTriggerSpan(span, start, &width, &centre);
  if (stepped) {
    const double s5 = RoundToSignificant(width, ScaleDigits());
    // A temporary window around the centre of the trigger's steps, there only for the template to
    // read. The asked window is put back right after the call; without that the screen would show
    // the widened one.
    SetReferenceTimebase(RoundToSignificant(centre - s5 / 2, 15), s5, depth);
  }
  const sWindowConfig cfg = WindowConfig(0);
  if (n.ConfigureWindow(cfg, &shadowDepth, &shadowRate, &maxDepth)) MarkInstalledChannelsRefresh();
  if (stepped) SetReferenceTimebase(start, span, depth);
  g_windowStart[0] = start;
  g_windowSpan[0] = span;
  SetWindowTimeRange(0, start, span);
  // Automatic rate: the window template's rate becomes the sample rate.
  if (!IsRateModeManual()) {
    // Rounded to three digits before the comparison, so that float noise from the template does
    // not count as a new rate. A zero rate is ignored.
    const double rate = RoundToSignificant(shadowRate, 3);
    if (rate != 0 && rate != GetControlDouble(kGroupAcquisition, kAcqSampleRate)) {
      // The rate goes into the shadow first, because the request below takes the stored value and
      // not the 0 it is called with.
      SetAcqShadowRate(static_cast<float>(rate));
      SetControlValueById(kGroupAcquisition, kAcqSampleRate, 0, kReqUseStored | kReqQuiet);
    }
  }
  SetFirstTrigAction(cfg.samplingMode == 1 ? 1 : 0);
  // A depth limit of the template (or the debug dialog's override) or a new depth re-applies the
  // depth control, which then takes its limits again.
  sControl* depthControl = FindControl(kGroupAcquisition, kAcqMemoryDepth);
  // A limit counts only if it differs from the maximum the depth control already has. An unchanged
  // limit therefore does not re-apply the depth on each pass.
  const bool limited = (maxDepth != INT32_MAX || g_AcqDepthOverride.load() != 0) &&
                       depthControl && maxDepth != static_cast<int32_t>(GetContinuousMax(depthControl));
  if (depthControl && (limited || (shadowDepth != 0 && shadowDepth != depth))) {
    if (shadowDepth != 0) SetAcqShadowDepth(shadowDepth);
    MarkControlRefresh(depthControl);
    SetControlValueById(kGroupAcquisition, kAcqMemoryDepth, 0, kReqUseStored | kReqQuiet);
  }
  for (int32_t ch = 0; ch < 4; ++ch)
    for (int32_t id : {43, 42})
      if (sControl* c = FindControl(ChannelGroup(ch), id)) MarkControlRefresh(c);
  // The records held for the old window are no longer valid.
  for (int32_t id = 0; id < kAcquiredSignalCount; ++id)
    if (g_DisplayableSources.Contains(id)) n.ReleaseBuffers(id);
  SyncHorizontalBlock();
}

// Sets up window 1 in the way the main apply sets up window 0, but leaves the sample rate and
// depth settings alone. Afterwards it marks the stored and derived signals and asks for one
// analysis refresh for all of them together.
void DelayedHorizontalApply(sControl*, uint32_t) {
  PauseAcquisition();
  RefreshTotalTimeOffsets();
  cTimebaseNeighbours& n = TimebaseNeighbours();
  const double span = RoundToSignificant(10.0 * g_Horz.delayedScale, 3);
  double start = g_Horz.delayedPosition;
  // With a zoom scale of 1e-8 the span is 1e-7, so a delayed position of 0 gives a start of 0,
  // -5e-8 or -1e-7 for the left, centre or right reference.
  if (g_Horz.reference == 1) start -= span / 2;
  if (g_Horz.reference == 2) start -= span;
  start = RoundToSignificant(start, 15);
  const int32_t depth = GetControlInt(kGroupAcquisition, kAcqMemoryDepth);
  if (g_pSignalMgr) {
    g_pSignalMgr->SetTimeSpan(static_cast<float>(span), 1);
    g_pSignalMgr->SetTimeStart(start, 1);
    // The interval is taken from the span of the main window, so the main apply has to come first
    // when both are due; the linked list names it first.
    if (depth > 1) g_pSignalMgr->SetSampleInterval(g_pSignalMgr->GetTimeSpan(0) / (depth - 1), 1);
  }
  g_windowStart[1] = start;
  g_windowSpan[1] = span;
  SetWindowTimeRange(1, start, span);
  // Local copies for the template to write to. What it returns for the zoom is dropped, since only
  // the main window decides the rate and depth settings.
  int32_t shadowDepth = depth;
  float shadowRate = static_cast<float>(GetControlDouble(kGroupAcquisition, kAcqSampleRate));
  int32_t maxDepth = INT32_MAX;
  if (n.ConfigureWindow(WindowConfig(1), &shadowDepth, &shadowRate, &maxDepth))
    MarkInstalledChannelsRefresh();
  // The stored and derived signals are drawn again for the new zoom window.
  const bool mixedSignal = ModelHasDigitalChannels();
  bool any = false;
  for (int32_t id = 0; id < kSignalCount; ++id) {
    if (!g_AllSignalsButSerialTrigger.Contains(id)) continue;
    const int32_t category = n.SignalCategory(id);
    if (category < kCategoryMemory || category > kCategoryDatabase) continue;
    if (category == kCategoryBus && !mixedSignal) continue;
    g_AnalysisRequests.changedData.Add(id);
    any = true;
  }
  if (any)
    if (sControl* analyze = FindControl(kGroupRunActions, 9)) MarkControlRefresh(analyze);
  SyncHorizontalBlock();
}

uint16_t ApplyDelayedSweep(sControl* c, sControlRequest* r) {
  // Saved before the store overwrites it: both the refusal check below and the notify need the
  // earlier state.
  g_rememberedDelayed = g_Horz.delayedSweep;
  // A request for the stored value carries no choice of its own, so the choice asked for is read
  // from the shadow.
  const int32_t asked = (r->flags & kReqUseStored) ? g_HorzShadow.delayedSweep : r->value.i;
  const uint16_t res = StoreOneOfNValue(c, r);
  // The choice was not permitted and the state did not move, so the request was refused. It is
  // reported as unchanged, with a message unless the request was quiet or barred messages.
  if (!g_delayedAllowed.Contains(asked) && g_Horz.delayedSweep == g_rememberedDelayed) {
    if (!(r->flags & (kReqQuiet | kReqNoMessage))) ShowSettingsMessage(142, nullptr);
    return kResultUnchanged;
  }
  return res;
}

// The position and scale knobs (codes 192 and 208) turn the main or the delayed values.
void BindHorizontalKnobs(int32_t delayed) {
  BindFrontPanelKey(192, delayed ? &g_cDelayedPosition : &g_cPosition, 0x40000);
  BindFrontPanelKey(208, delayed ? &g_cDelayedScale : &g_cScale, 0x40000);
}

// The board control bit of the delayed-sweep key's light.
constexpr int32_t kDelayedSweepLedBit = 27;

// Carries a switch of the view to everything that depends on it: key light, knobs, display
// windows, signals, analyses and zoom marks. The new window itself is not computed here; the
// delayed apply is marked for refresh near the end and does that.
void NotifyDelayedSweep(sControl*, uint32_t) {
  PauseAcquisition();
  cTimebaseNeighbours& n = TimebaseNeighbours();
  const int32_t on = g_Horz.delayedSweep != 0 ? 1 : 0;
  // During a recall the display's window count is left alone and the final call reports no change.
  const bool nesting = IsRecallInProgress();
  const bool changed = on != (g_rememberedDelayed != 0 ? 1 : 0);
  n.RefreshTriggerSources();
  TimebaseSetChangeBits(1, on);
  n.SetControlBit(kDelayedSweepLedBit, on);
  BindHorizontalKnobs(on);
  // The display shows one window for the main sweep and two with the zoom.
  if (!nesting && (on || changed)) {
    n.RecomputeWindowFlags();
    if (FindControl(kGroupDisplay, 2)) SetControlIntById(kGroupDisplay, 2, on ? 2 : 1);
  }
  n.SetAcqWindowSelector(on);
  n.ShowGraticuleBarState(on);
  bool any = false;
  for (int32_t id = 0; id < kSignalCount; ++id) {
    const int32_t kind = n.SignalKind(id);
    // These two kinds are moved to the other window and marked as changed, and installed channels
    // are queued for their vertical settings too. An id without a signal has kind -1 and skips
    // this block.
    if (kind == 0 || kind == 1) {
      n.RebaseSignalWindow(on, id);
      n.MarkChangeWord(id, 2 | 4);
      if (g_InstalledChannels.Contains(id)) g_VerticalChangedChannels.Add(id);
    }
    if (kind != 5) n.SetSignalInZoom(id, on);
    if (g_AllSignalsButSerialTrigger.Contains(id)) {
      g_AnalysisRequests.changedData.Add(id);
      any = true;
    }
  }
  // One refresh serves all the signals collected in the loop.
  if (any)
    if (sControl* analyze = FindControl(kGroupRunActions, 9)) MarkControlRefresh(analyze);
  n.UpdateSerialDecode();
  if (FindControl(kGroupMeasureSetup, 81)) SetOneOfNById(kGroupMeasureSetup, 81, on);
  for (int32_t id = 0; id < kSignalCount; ++id) n.SetAnalysisWindow(id, on ? 3 : 1);
  ShowZoomMarksForState();
  n.ClearZoomHistory();
  if (!on) n.ResetLabelPositions(1);
  MarkControlRefresh(TimebaseC(kTbDelayedApply));
  n.DelayedSweepSwitched(on, !nesting && changed ? 1 : 0);
  SyncHorizontalBlock();
}

void NotifyToggleDelayed(sControl*, uint32_t) {
  // This goes through the ordinary control, so a toggle can be refused like any other request for
  // the window view.
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, g_Horz.delayedSweep == 0 ? 1 : 0);
}

void NotifyExternalReference(sControl* c, uint32_t) {
  PauseAcquisition();
  // If the hardware does not take the selection, the current and the pending value both go back to
  // off and the dialogs are told. Clearing only the current one would let a later apply from the
  // shadow ask for it again.
  if (!TimebaseAcq().SelectExternalReference(g_Horz.externalReference)) {
    ShowSettingsMessage(98, nullptr);
    g_Horz.externalReference = 0;
    g_HorzShadow.externalReference = 0;
    NotifyControlChanged(c);
  }
  SyncHorizontalBlock();
}

// A separate atomic copy of the setting, so that GetJitterFreeFlag need not read the settings
// struct. It starts at 1 to agree with the default.
std::atomic<int32_t> g_jitterFreeFlag{1};
void NotifyJitterFree(sControl*, uint32_t) {
  PauseAcquisition();
  g_jitterFreeFlag.store(g_Horz.jitterFree != 0 ? 1 : 0);
  SyncHorizontalBlock();
}

void NotifyTimeOffsets(sControl*, uint32_t) {
  PauseAcquisition();
  RefreshTotalTimeOffsets();
}
void TimebaseNotifyNothing(sControl*, uint32_t) { SyncHorizontalBlock(); }

// ---- Controls

// clang-format off
sControl g_cUnits{kControlOneOfN, 0, 4, 0, &nUnits, &g_vUnits, TimebaseNotifyNothing, nullptr, 0, nullptr};
sControl g_cBitRate{kControlContinuous, kCtlDeferred | kCtlPreValidate, 4, 1, &nBitRate, &g_vBitRate, NotifyBitRate, ApplyBitRate, 0, nullptr};
sControl g_cDelayed{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 4, 2, &nView, &g_vDelayed, NotifyDelayedSweep, ApplyDelayedSweep, 0, nullptr};
sControl g_timebaseCReference{kControlOneOfN, kCtlDeferred | kCtlPreValidate, 4, 3, &TimebaseNReference, &g_timebaseVReference, TimebaseNotifyReference, nullptr, 0, nullptr};
sControl g_cDelayedScale{kControlContinuous, kCtlDeferred | kCtlPreValidate, 4, 4, &nDelayedScale, &g_vDelayedScale, NotifyDelayedScale, ApplyDelayedScale, 0, nullptr};
sControl g_cDelayedPosition{kControlContinuous, kCtlDeferred | kCtlPreValidate, 4, 5, &nDelayedPosition, &g_vDelayedPosition, NotifyDelayedPosition, ApplyDelayedPosition, 0, nullptr};
// This twin and the other three share the name of their primary but carry no deferred flag. Their
// notifies pass the value on to the primary, which is deferred.
sControl g_cDelayedRange{kControlContinuous, kCtlPreValidate, 4, 6, &nDelayedScale, &g_vDelayedRange, NotifyDelayedRange, ApplyDelayedRange, 0, nullptr};
sControl g_cDelayedPositionUnit{kControlContinuous, kCtlPreValidate, 4, 7, &nDelayedPosition, &g_vDelayedPositionUnit, NotifyDelayedPositionUnit, ApplyDelayedPosition, 0, nullptr};
sControl g_cDelayedApply{kControlMomentary, kCtlDeferred | kCtlSkip, 4, 8, nullptr, nullptr, DelayedHorizontalApply, nullptr, 0, nullptr};
sControl g_cScale{kControlContinuous, kCtlDeferred | kCtlPreValidate, 4, 9, &nScale, &g_vScale, TimebaseNotifyScale, nullptr, 0, nullptr};
sControl g_cPosition{kControlContinuous, kCtlDeferred | kCtlPreValidate, 4, 10, &nPosition, &g_vPosition, TimebaseNotifyPosition, ApplyPosition, 0, nullptr};
sControl g_cRange{kControlContinuous, kCtlPreValidate, 4, 11, &nScale, &g_vRange, NotifyRange, nullptr, 0, nullptr};
sControl g_cPositionUnit{kControlContinuous, kCtlPreValidate, 4, 12, &nPosition, &g_vPositionUnit, NotifyPositionUnit, ApplyPosition, 0, nullptr};
sControl g_cMainApply{kControlMomentary, kCtlDeferred | kCtlSkip, 4, 13, nullptr, nullptr, MainHorizontalApply, nullptr, 0, nullptr};
sControl g_c14{kControlMomentary, kCtlDeferred, 4, 14, nullptr, nullptr, TimebaseNotifyNothing, nullptr, 0, nullptr};
sControl g_cTimeOffsets{kControlMomentary, kCtlDeferred | kCtlSkip, 4, 15, nullptr, nullptr, NotifyTimeOffsets, nullptr, 0, nullptr};
sControl g_timebaseCMode{kControlOneOfN, kCtlDeferred, 4, 16, &TimebaseNMode, &g_timebaseVMode, TimebaseNotifyNothing, nullptr, 0, nullptr};
sControl g_cToggle{kControlMomentary, kCtlSkip, 4, 17, &nView, nullptr, NotifyToggleDelayed, nullptr, 0, nullptr};
sControl g_cExtRef{kControlOneOfN, 0, 4, 18, &nExtRef, &g_vExtRef, NotifyExternalReference, nullptr, 0, nullptr};
sControl g_cJitter{kControlOneOfN, kCtlPreValidate, 4, 19, &nJitterFree, &g_vJitter, NotifyJitterFree, nullptr, 0, nullptr};
// clang-format on

sControl* const g_mainLink[] = {&g_cMainApply, &g_cDelayedApply, nullptr};
// A change of the zoom's scale or position re-runs the zoom window alone and leaves the
// acquisition's depth and rate untouched. The list ends with a null.
sControl* const g_delayedLink[] = {&g_cDelayedApply, nullptr};

// The entries stand in the order of their ids, 0 to 19, and a recall applies them in that order.
// Moving one changes which values are still pending when another is applied: the bit rate and the
// zoom values come before the main scale and position.
sControl* const g_timebaseList[] = {
    &g_cUnits,        &g_cBitRate,         &g_cDelayed,      &g_timebaseCReference,
    &g_cDelayedScale, &g_cDelayedPosition, &g_cDelayedRange, &g_cDelayedPositionUnit,
    &g_cDelayedApply, &g_cScale,           &g_cPosition,     &g_cRange,
    &g_cPositionUnit, &g_cMainApply,       &g_c14,           &g_cTimeOffsets,
    &g_timebaseCMode, &g_cToggle,          &g_cExtRef,       &g_cJitter,
    nullptr};

// The twins have to agree with their primaries here, since nothing computes them at this point: at
// bit rate 1 the range is 10 * 1e-7 = 1e-6 and the delayed range 10 * 1e-8 = 1e-7. The starting
// zoom geometry rests on the same numbers.
void SetDefaults() {
  sHorizontalValues d{};
  d.delayedSweep = 0;
  d.reference = 1;
  d.sampleRateMode = 1;
  d.sampleRate = 1e7f;
  d.scale = 1e-7f;
  d.position = 0;
  d.delayedScale = 1e-8f;
  d.delayedPosition = 0;
  d.completion = 90;
  d.mode = 0;
  d.units = 0;
  d.range = 1e-6f;
  d.positionInUnit = 0;
  d.delayedRange = 1e-7f;
  d.delayedPositionInUnit = 0;
  d.bitRate = 1.0f;
  d.manualSampleRate = 1e7f;
  d.externalReference = 0;
  d.jitterFree = 1;
  g_HorzDefaults = d;
}

void TimebaseAfterInit(int32_t) {
  g_scaleChanged = 0;
  TimebaseScaleLimits(nullptr, nullptr);
  // The first update pass sets up the acquisition window from the settings.
  MarkControlRefresh(&g_cMainApply);
  BindFrontPanelKey(40, &g_cToggle, 32);
  // Taken from the state in force, so the knobs turn the zoom's values if the group is built while
  // the zoom is on.
  BindHorizontalKnobs(g_Horz.delayedSweep);
  // The signals place the zoom window from the start.
  g_zoom.ratio = g_Horz.scale != 0 ? g_Horz.delayedScale / g_Horz.scale : 0;
  ComputeZoomWindow();
}

void TimebaseResetDefaults(int32_t group) {
  TimebaseScaleLimits(nullptr, nullptr);
  PositionLimits(nullptr, nullptr);
  // The twins are put to their defaults by hand, in the values in force only. The numbers repeat
  // those in SetDefaults, so change both places together.
  g_Horz.range = 1e-6f;
  g_Horz.delayedRange = 1e-7f;
  g_Horz.positionInUnit = 0;
  g_Horz.delayedPositionInUnit = 0;
  g_delayedScaleLim = {1, 1, 1, 0, 0};
  g_delayedPositionLim = {1, 1, 1, 1, 0};
  g_scaleChanged = 0;
  ResetGroupDefaults(group, 0);
}

void TimebaseReapply(int32_t group, int32_t force) {
  // A recall wrote the record into the block's shadow: take it into the controls' shadows.
  const sSettingsBlock b = HorizontalBlockBytes();
  // The size check keeps a block of another layout from being read as this record. The load has to
  // come before the group is marked changed, because the controls then take their values from the
  // shadows.
  if (b.shadow && b.size == sizeof(sHorizontalRecord)) LoadHorizontalShadow(b.shadow);
  MarkGroupChanged(group, 0, force);
}

const sGroupTag g_timebaseDescriptor[] = {
    GroupList(g_timebaseList), GroupAfterInit(TimebaseAfterInit), GroupReset(TimebaseResetDefaults),
    GroupReapply(TimebaseReapply), GroupEnd()};

}  // namespace

cTimebaseNeighbours& TimebaseNeighbours() { return g_timebaseNeighbours.Get(); }
void InstallTimebaseNeighbours(std::unique_ptr<cTimebaseNeighbours> impl) {
  g_timebaseNeighbours.Install(std::move(impl));
}

bool cTimebaseNeighbours::AcquisitionRunning() { return GetRunState() != 0; }
bool cTimebaseNeighbours::ConfigureWindow(const sWindowConfig& config, int32_t* depth, float* rate,
                                          int32_t*) {
  return DefaultConfigure(config, depth, rate);
}
bool cTimebaseNeighbours::DelayedSweepExcluded() {
  // The display configuration switches say which of the excluding analyses runs; the histogram
  // and mask test are read from their own groups as well.
  // The serial-decode acquisition switch (34/11) needs the whole record as well.
  return TimebaseOn(kGroupDisplayConfig, 1) || TimebaseOn(kGroupDisplayConfig, 3) ||
         TimebaseOn(kGroupDisplayConfig, 4) || TimebaseOn(kGroupHistogram, 0) ||
         TimebaseOn(kGroupMaskTest, 0) || TimebaseOn(kGroupSerialData, 11);
}
// The mask test's run switch; during a recall the recalled (pending) value counts.
bool cTimebaseNeighbours::MaskTestLocksReference() {
  const sControl* c = FindControl(kGroupMaskTest, 81);
  // The value is a union, so the kind is checked before the one-of-n member is read. A missing
  // control or one of another kind locks nothing.
  if (!c || c->kind != kControlOneOfN) return false;
  const sOneOfNValue& v = c->value->oneofn;
  if (IsRecallInProgress() && v.shadow) return *v.shadow != 0;
  return v.current && *v.current != 0;
}
void cTimebaseNeighbours::UpdateSerialDecode() { UpdateSerialDecodeEnable(); }
void cTimebaseNeighbours::ReleaseBuffers(int32_t signal) {
  if (!g_pSignalMgr) return;
  if (cScopeSignal* s = g_pSignalMgr->Signal(signal))
    if (cSignalBufferMgr* m = s->GetBufferMgr()) m->ReleaseBuffers();
}
int32_t cTimebaseNeighbours::SignalCategory(int32_t signal) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
  // A missing signal or signal manager gives -1, as it does for the kind below.
  return s ? s->GetCategory() : -1;
}
int32_t cTimebaseNeighbours::SignalKind(int32_t signal) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(signal) : nullptr;
  return s ? s->GetKind(kContextCurrent) : -1;
}

const sGroupTag* TimebaseGroupDescriptor() {
  // The static initialiser runs on the first call only. Later calls just return the descriptor, so
  // building the groups again does not throw away the settings in force.
  static const bool once = [] {
    SetDefaults();
    g_Horz = g_HorzShadow = g_HorzDefaults;
    for (sControl* c :
         {&g_cScale, &g_cPosition, &g_timebaseCReference, &g_cRange, &g_cPositionUnit})
      c->linked = g_mainLink;
    for (sControl* c : {&g_cDelayedScale, &g_cDelayedPosition, &g_cDelayedRange,
                        &g_cDelayedPositionUnit})
      c->linked = g_delayedLink;
    // Switching the view re-runs both windows, the main one first, and not just the zoom's.
    g_cDelayed.linked = g_mainLink;
    return true;
  }();
  (void)once;
  return g_timebaseDescriptor;
}

void ComputeMainWindow(int32_t reference, double position, double scale, double* start,
                       double* span) {
  // With a position of 2e-6 and a scale of 1e-7 the span is 1e-6, and the start is 2e-6, 1.5e-6 or
  // 1e-6 for the left, centre or right reference. Either output may be null.
  const double s = RoundToSignificant(10.0 * scale, 3);
  double left = position;
  if (reference == 1) left = position - s / 2;
  if (reference == 2) left = position - s;
  if (span) *span = s;
  if (start) *start = RoundToSignificant(left, 15);
}

void GetWindowTimeRange(int32_t window, double* start, double* span) {
  // Any number other than 1 reads the main window, so the index stays inside the two entries.
  const int32_t w = window == 1 ? 1 : 0;
  if (start) *start = g_windowStart[w];
  if (span) *span = g_windowSpan[w];
}

const sZoomGeometry& GetZoomGeometry() { return g_zoom; }

// Expresses the zoom's left edge as a fraction of the main window, measured from its left edge.
// With equal positions, scales of 1e-7 and 1e-8 and a right reference that is (1e-6 - 1e-7) / 1e-6
// = 0.9. The ratio is published here but not computed, so a caller that changed a scale has to set
// it first.
void ComputeZoomWindow() {
  const double scale = g_Horz.scale, dscale = g_Horz.delayedScale;
  const double W = 10.0 * scale;
  // A main window of no width would divide by zero, so the last geometry stays in force.
  if (W == 0) return;
  const double p = g_Horz.position, dp = g_Horz.delayedPosition;
  switch (g_Horz.reference) {
    case 0: g_zoom.start = (dp - p) / W; break;
    case 2: g_zoom.start = ((dp - 10 * dscale) - (p - 10 * scale)) / W; break;
    default: g_zoom.start = ((dp - 5 * dscale) - (p - 5 * scale)) / W; break;
  }
  g_zoom.reference = g_Horz.reference;
  // The signals place the zoom window's records from these (display settings).
  g_ZoomRatio = g_zoom.ratio;
  g_ZoomOffsetRatio = g_zoom.start;
}

// The order of the steps matters: the limits of the position depend on the reference and on the
// scale, so both are set before it. A range of 1e-6 becomes a scale of 1e-7.
void SetTimebaseState(int32_t reference, double range, double position) {
  SetControlIntById(kGroupTimebase, kTbDelayedSweep, 0);
  SetControlIntById(kGroupTimebase, kTbReference, reference);
  sControl* scale = FindControl(kGroupTimebase, kTbScale);
  if (scale) {
    sControlRequest r{};
    r.value.f = static_cast<float>(Round(range * 0.1, 1e-12, 6));
    SetControl(scale, &r);
  }
  SetControlDoubleById(kGroupTimebase, kTbPosition, position);
}

char* FormatHorizontalSummary(char* buffer, size_t size) {
  // Without a usable buffer the pointer comes back as it was. Otherwise the result points at the
  // terminating zero, where a caller can go on writing.
  if (!buffer || size == 0) return buffer;
  buffer[0] = 0;
  size_t used = 0;
  auto add = [&](const char* text) {
    // snprintf returns the length the whole text would have needed, not what it wrote. The sum is
    // capped at size - 1, so a full buffer takes no more text and stays terminated.
    const int n = std::snprintf(buffer + used, size - used, "%s", text);
    if (n > 0) used = std::min(size - 1, used + static_cast<size_t>(n));
  };
  // Each item as the control's name with its first letter upper-cased, a blank, its value.
  auto item = [&](int32_t id) {
    sControl* c = FindControl(kGroupTimebase, id);
    if (!c) return;
    char value[48];
    // If the value cannot be formatted the item is left out together with its name.
    if (!FormatControlValue(c, value, sizeof value, 0, 0)) return;
    std::string name = ControlName(c);
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
    add(name.c_str());
    add(" ");
    add(value);
    add(" ");
  };
  add("Timebase:\n");
  item(kTbScale);
  item(kTbPosition);
  item(kTbReference);
  add("\n");
  if (g_Horz.delayedSweep) {
    item(kTbDelayedScale);
    item(kTbDelayedPosition);
  }
  add("\n");
  return buffer + used;
}

// Widens the window about its centre if it is too short, then shifts it until it holds the stretch
// from low to high. A window from 0 to 10 with low -2 and high 3 is long enough and moves to -2 to
// 8: width 10, centre 3. As the width is at least high - low by then, a shift towards low cannot
// push high out again.
void ComputeWindowTriggerSpan(double span, double start, double low, double high, double minWidth,
                              double* width, double* centre) {
  double s = start, e = start + span;
  const double need = std::max(high - low, minWidth);
  if (e - s < need) {
    const double c = (s + e) / 2;
    s = c - need / 2;
    e = c + need / 2;
  }
  if (low < s) {
    e -= s - low;
    s = low;
  }
  if (high > e) {
    s += high - e;
    e = high;
  }
  if (width) *width = e - s;
  if (centre) *centre = (e + s) / 2;
}

bool ComputeWindowTriggerSpan(double span, double start, double* width, double* centre) {
  cTimebaseNeighbours& n = TimebaseNeighbours();
  double step = 0;
  int32_t index = 0, count = 0;
  // With no stepped trigger the outputs are not written, so the result has to be checked before
  // they are used.
  if (!n.SteppedTrigger(&step, &index, &count)) return false;
  // The shortest record the acquisition makes: the whole memory in real time, a fixed number of
  // equivalent-time samples at a quarter step otherwise.
  double minWidth;
  if (GetControlInt(kGroupAcquisition, kAcqSamplingMode) == 1) {
    const double rate = GetControlDouble(kGroupAcquisition, kAcqSampleRate);
    const sControl* depth = FindControl(kGroupAcquisition, kAcqMemoryDepth);
    const double points = depth ? GetContinuousMax(depth) : 0;
    // Maximum depth over rate: 1e6 points at 1e9 samples a second last 1e-3 s. Without a rate the
    // minimum is zero and the steps alone set the width.
    minWidth = rate > 0 ? points / rate : 0;
  } else {
    // 1450 samples a quarter step apart, which is 362.5 steps.
    minWidth = step / 4 * 1450;
  }
  const double steps = step * count;
  if (minWidth < steps) {
    // Too short for every step: the trigger settings take a step that fits, and the window takes
    // the span of the steps.
    const double newStep = n.RecomputeTriggerStep(minWidth);
    // A step of zero or less from the neighbour is ignored. The minimum width then grows to hold
    // all the steps at the old size.
    if (newStep > 0) step = newStep;
    minWidth = step * count;
  }
  // The stretch begins half a step before the first step. With a step of 1e-6, index 1 and count 4
  // it runs from -5e-7 to 3.5e-6; with index 2 it lies one step earlier.
  const double low = -(step * (index - 1 + 0.5));
  const double high = step * count + low;
  ComputeWindowTriggerSpan(span, start, low, high, minWidth, width, centre);
  return true;
}

int32_t GetJitterFreeFlag() { return g_jitterFreeFlag.load(); }

double GetTotalTimeOffset(int32_t skewSource) {
  // An index outside the table reads as no offset.
  return skewSource >= 0 && skewSource < kSkewSourceCount ? g_totalTimeOffset[skewSource] : 0.0;
}

// Copies field by field, so the settings struct and the stored record may be laid out differently.
// A new setting has to be added here and in UnpackHorizontal; with only one of them done it would
// be lost in a save or a recall.
sHorizontalRecord PackHorizontal(const sHorizontalValues& v) {
  sHorizontalRecord r{};
  r.delayedSweep = v.delayedSweep;
  r.reference = v.reference;
  r.sampleRateMode = v.sampleRateMode;
  r.sampleRate = v.sampleRate;
  r.scale = v.scale;
  r.position = v.position;
  r.delayedScale = v.delayedScale;
  r.delayedPosition = v.delayedPosition;
  r.completion = v.completion;
  r.mode = v.mode;
  r.units = v.units;
  r.range = v.range;
  r.positionInUnit = v.positionInUnit;
  r.delayedRange = v.delayedRange;
  r.delayedPositionInUnit = v.delayedPositionInUnit;
  r.bitRate = v.bitRate;
  r.manualSampleRate = v.manualSampleRate;
  r.externalReference = v.externalReference;
  r.jitterFree = v.jitterFree;
  return r;
}

sHorizontalValues UnpackHorizontal(const sHorizontalRecord& r) {
  sHorizontalValues v{};
  v.delayedSweep = r.delayedSweep;
  v.reference = r.reference;
  v.sampleRateMode = r.sampleRateMode;
  v.sampleRate = r.sampleRate;
  v.scale = r.scale;
  v.position = r.position;
  v.delayedScale = r.delayedScale;
  v.delayedPosition = r.delayedPosition;
  v.completion = r.completion;
  v.mode = r.mode;
  v.units = r.units;
  v.range = r.range;
  v.positionInUnit = r.positionInUnit;
  v.delayedRange = r.delayedRange;
  v.delayedPositionInUnit = r.delayedPositionInUnit;
  v.bitRate = r.bitRate;
  v.manualSampleRate = r.manualSampleRate;
  v.externalReference = r.externalReference;
  v.jitterFree = r.jitterFree;
  return v;
}

void SyncHorizontalBlock() {
  const sSettingsBlock b = HorizontalBlockBytes();
  // A block whose size is not that of the record is left alone; writing to it could run past its
  // end.
  if (b.size == sizeof(sHorizontalRecord)) StoreHorizontalBlock(b.current, b.shadow, b.defaults);
}

void StoreHorizontalBlock(uint8_t* current, uint8_t* shadow, uint8_t* defaults) {
  const sHorizontalValues* from[] = {&g_Horz, &g_HorzShadow, &g_HorzDefaults};
  uint8_t* to[] = {current, shadow, defaults};
  for (int i = 0; i < 3; ++i) {
    // A copy the caller has no room for is passed over. The record goes out through memcpy because
    // the destination is plain bytes with no promise of alignment.
    if (!to[i]) continue;
    const sHorizontalRecord r = PackHorizontal(*from[i]);
    std::memcpy(to[i], &r, sizeof r);
  }
}

void LoadHorizontalShadow(const uint8_t* shadow) {
  if (!shadow) return;
  sHorizontalRecord r;
  std::memcpy(&r, shadow, sizeof r);
  // Replaces all the pending values at once. The values in force stay until the controls are
  // applied.
  g_HorzShadow = UnpackHorizontal(r);
}
