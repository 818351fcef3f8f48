/*
 * Aligns a mask with the waveform by moving the mask, its levels and the scales of source and
 * timebase. AlignMask is the command: it saves the setup, arms the shared state, puts disturbing
 * display settings aside and runs AlignPass up to four times. A pass acquires if asked to,
 * measures a reference according to the mask's family, then fits the scales and searches for
 * positions with few mask hits. The flags in g_state carry the work still to do from stage to
 * stage, so ArmAlignment must run before the first pass. A failed command recalls the saved setup.
 */
#include "analysis/masks/mask_align.h"

#include <algorithm>
#include <cmath>

#include "analysis/masks/automask.h"
#include "analysis/masks/mask_align_acquire.h"
#include "analysis/masks/mask_align_search.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_geometry.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/contract.h"
#include "core/source_names.h"
#include "core/system_events.h"
#include "probes/probe.h"
#include "probes/probe_blocks.h"
#include "probes/probe_manager.h"
#include "settings/control_db.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace mask_align {

cContract<cMaskAlignInstrument> g_instrument;
sAlignState g_state;
// A stop request that stays pending until MaskStopCallback consumes it.
bool g_stopFlagged = false;

constexpr int32_t kAlignSetupSlot = 11;
constexpr int32_t kDefaultSearchTenths = 50;
constexpr double kTenthsPerSecond = 10.0;
constexpr int32_t kMostRepeats = 3;
constexpr int32_t kAlignLastGroup = 44;  // the update pass after the mask is read again
// The source's settings the fits change: a channel's scale and offset, the timebase's scale,
// position and reference; a function's vertical and horizontal scale and position.
constexpr int32_t kChannelScaleId = 3, kChannelOffsetId = 4;
constexpr int32_t kFunctionScaleId = 6, kFunctionOffsetId = 7, kFunctionHScaleId = 8,
                  kFunctionHPositionId = 9;
constexpr int32_t kTimebaseGroup = 4, kTimebaseScaleId = 9, kTimebasePositionId = 10,
                  kTimebaseReferenceId = 3;
// The display state the command puts aside.
constexpr int32_t kColourGradeGroup = 24, kColourGradeId = 7;
constexpr int32_t kHistogramGroup = 21, kHistogramOnId = 0;
constexpr int32_t kAcqProcessingLevelId = 13;
constexpr int32_t kTriggerGroup = 3, kTriggerSweepId = 0, kTriggerSweepAlign = 2;
constexpr int32_t kRunKeysGroup = 43, kDisplayRefreshKeyId = 4;
// Divisions of the screen; the fits leave half a division free above and below.
constexpr double kRows = 8.0, kFitDivisions = 7.0, kHalfFit = 3.5, kHalfRows = 4.0;
constexpr double kMoveShare = 0.2, kTimeMoveShare = 0.05, kTimeRangeShare = 0.02;
constexpr double kTimeRangeFactor = 1.2, kTimeRangeSpread = 0.1;
constexpr double kHorizontalMinStepShare = 1.0 / 60.0, kVerticalMinStepShare = 0.025;
constexpr double kTimebaseDivisions = 10.0;

// Zero or false means that there is nothing to put back, except for the sweep, which is compared
// with the alignment's own sweep value.
struct sDisplayState {
  int32_t colourGrade = 0, histogram = 0, bind = 0, processing = 0, sweep = 0;
  bool running = false;
  bool acquiring = false;  // the acquisition ran before the command's own passes
};

bool ValidSource(int32_t s) { return IsMaskChannelSource(s) || IsMaskFunctionSource(s); }

// Function groups follow the function sources in the same order, so the distance from the first
// source is also the distance from the first group.
int32_t FunctionGroupOf(int32_t s) { return kMaskFirstFunctionGroup + s - kMaskFirstFunctionSource; }

// Whatever is not a channel is read as a function here and in the helpers below, so the source
// must have passed ValidSource.
double SourceScale(int32_t s) {
  return IsMaskChannelSource(s) ? GetControlDouble(ChannelGroup(s), kChannelScaleId)
                                : GetControlDouble(FunctionGroupOf(s), kFunctionScaleId);
}
double SourceOffset(int32_t s) {
  return IsMaskChannelSource(s) ? GetControlDouble(ChannelGroup(s), kChannelOffsetId)
                                : GetControlDouble(FunctionGroupOf(s), kFunctionOffsetId);
}
void SetSourceScaleOffset(int32_t s, double scale, double offset) {
  const int32_t group = IsMaskChannelSource(s) ? ChannelGroup(s) : FunctionGroupOf(s);
  SetControlNumber(group, IsMaskChannelSource(s) ? kChannelScaleId : kFunctionScaleId, scale);
  SetControlNumber(group, IsMaskChannelSource(s) ? kChannelOffsetId : kFunctionOffsetId, offset);
}
double TimeScale(int32_t s) {
  return IsMaskFunctionSource(s) ? GetControlDouble(FunctionGroupOf(s), kFunctionHScaleId)
                                 : GetControlDouble(kTimebaseGroup, kTimebaseScaleId);
}
double TimePosition(int32_t s) {
  return IsMaskFunctionSource(s) ? GetControlDouble(FunctionGroupOf(s), kFunctionHPositionId)
                                 : GetControlDouble(kTimebaseGroup, kTimebasePositionId);
}
// Gives 0 for left, 1 for centre and 2 for right. A function has no such setting here and always
// counts as centred.
double TimeReference(int32_t s) {
  return IsMaskFunctionSource(s) ? 1.0 : GetControlDouble(kTimebaseGroup, kTimebaseReferenceId);
}
// Takes the full range across the screen, while the control holds the time per division: a range
// of 20 ns is written as 2 ns.
void SetTimebase(int32_t s, double range, double position) {
  if (IsMaskFunctionSource(s)) {
    SetControlNumber(FunctionGroupOf(s), kFunctionHScaleId, range / kTimebaseDivisions);
    SetControlNumber(FunctionGroupOf(s), kFunctionHPositionId, position);
  } else {
    SetControlNumber(kTimebaseGroup, kTimebaseScaleId, range / kTimebaseDivisions);
    SetControlNumber(kTimebaseGroup, kTimebasePositionId, position);
  }
}
// A NaN comes out unchanged because both comparisons fail, so a limited value still needs its own
// test before use.
double Clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
double ScaleLimit(int32_t s, bool high) {
  const int32_t group = IsMaskChannelSource(s) ? ChannelGroup(s) : FunctionGroupOf(s);
  sControl* c = FindControl(group, IsMaskChannelSource(s) ? kChannelScaleId : kFunctionScaleId);
  return high ? GetContinuousMax(c) : GetContinuousMin(c);
}

// The mask's unit of time and its levels now.
double MaskDt() { return GetControlDouble(kMaskGroup, kMaskXDeltaId); }

// Writes the stored alignment values into their controls.
void StoreAlignValues(double x, float y1, float y2) {
  sAlignState& st = g_state;
  // The shared state takes the values even when they are unusable; the controls below receive only
  // finite values, and the levels only when they differ.
  st.x1 = x, st.y1 = y1, st.y2 = y2;
  if (y1 != y2 && std::isfinite(y1) && std::isfinite(y2)) {
    // In an order in which the two levels never meet on the way.
    const int32_t bind = GetControlInt(kMaskGroup, kMaskBindLevelsId);
    if (bind) SetControlNumber(kMaskGroup, kMaskBindLevelsId, 0);
    // Moving levels 0 and 1 to 1 and 2 shows the need for an order: writing the 0 level first
    // would make both 1 for a moment, so the 1 level goes to 2 first. The control's value is cut
    // to float because y1 is a float, and an exact comparison would otherwise miss equal levels.
    if (static_cast<float>(GetControlDouble(kMaskGroup, kMaskOneLevelId)) != y1) {
      SetControlNumber(kMaskGroup, kMaskZeroLevelId, y1);
      SetControlNumber(kMaskGroup, kMaskOneLevelId, y2);
    } else {
      SetControlNumber(kMaskGroup, kMaskOneLevelId, y2);
      SetControlNumber(kMaskGroup, kMaskZeroLevelId, y1);
    }
    if (bind) SetControlNumber(kMaskGroup, kMaskBindLevelsId, bind);
  }
  if (std::isfinite(x)) SetControlNumber(kMaskGroup, kMaskX1Id, x);
}

// A mask counts as inverted through its setting or through a stored 1 level below the 0 level. The
// control is looked up first, so a mask group without it falls through to the levels.
bool Inverted() {
  if (FindControl(kMaskGroup, kMaskInvertId) != nullptr && GetControlInt(kMaskGroup, kMaskInvertId) != 0)
    return true;
  return g_state.y2 < g_state.y1;
}

// Mask y extents, mirrored for an inverted mask.
void MaskTopBottom(double* top, double* bottom) {
  const sMaskExtent y = GetMaskYExtent();
  // Mirroring about 0.5 also swaps the roles of the extents: -0.25 to 1.5 becomes a top of 1.25
  // and a bottom of -0.5.
  if (Inverted()) {
    *top = 1.0 - y.minimum, *bottom = 1.0 - y.maximum;
  } else {
    *top = y.maximum, *bottom = y.minimum;
  }
}

// The probe the hits are counted with: the mask's X1 or its 1 level.
class cControlProbe final : public cMaskHitProbe {
 public:
  // AlignPosition sees only this interface, so its trial positions are written to the real mask
  // control, and the hits are counted on the given source.
  cControlProbe(int32_t id, int32_t source) : id_(id), source_(source) {}
  void Set(double value) override { SetControlNumber(kMaskGroup, id_, value); }
  void Update() override { MaskAlignInstrument().Update(); }
  int64_t Count() override { return MaskAlignInstrument().CountHits(source_); }

 private:
  int32_t id_, source_;
};

// The gated top and base (the gate by the kind's gate: a share of the mask's width).
sAlignLevels GatedTopBase(int32_t s) {
  const sMaskExtent x = GetMaskXExtent();
  const double dt = MaskDt(), w = x.maximum - x.minimum;
  double f = 0.0, g = 1.0;
  // Gate kind 1 covers the first half of the mask's width; the other kinds cover all of it.
  switch (AlignGateKind(g_state.params)) {
    case 1: f = 0.0, g = 0.5; break;
    default: break;
  }
  // Mask x units become time through X1 and dt. With X1 at 2 ns, dt of 4 ns and an extent of 0 to
  // 1, kind 1 gates from 2 ns to 4 ns.
  const double from = GetControlDouble(kMaskGroup, kMaskX1Id) + dt * (x.minimum + f * w);
  return MaskAlignInstrument().Levels(s, from, from + g * dt * w);
}

void HiLo(const sAlignLevels& l, double* hi, double* lo) {
  // The choice between the extremes and the settled top and base is made here once, so the fits
  // and the level selection agree on what high and low mean.
  if (g_state.params.minMaxAmp == 1) *hi = l.maximum, *lo = l.minimum;
  else *hi = l.top, *lo = l.base;
}

// ---- fits

int32_t FitVertical(int32_t s, double y1, double y2, const sAlignLevels& l) {
  // Chooses a scale that spreads the mask's height over seven of the eight divisions, and an
  // offset that centres it. It returns 1 in every case; whether the source was changed shows in
  // the reacquire flag.
  sAlignState& st = g_state;
  if (!st.flags.setupApplied) return 1;
  double top, bottom;
  MaskTopBottom(&top, &bottom);
  double hi, lo;
  HiLo(l, &hi, &lo);
  double n;
  // For a pulse from 0 to 0.7 V and a mask from -0.25 to 1.25, this gives 0.7 * 1.5 / 7 = 0.15 V
  // per division before rounding. The eye family takes the distance between its levels instead,
  // and the others take y2 as the amplitude.
  if (st.family == kAlignFamilyEye) n = (y2 - y1) * (top - bottom) / kFitDivisions;
  else if (st.family != kAlignFamilyPulse) n = y2 * (top - bottom) / kFitDivisions;
  else n = (hi - lo) * (top - bottom) / kFitDivisions;
  n = RoundUpQuarterMantissa(Clamp(std::fabs(n), ScaleLimit(s, false), ScaleLimit(s, true)));
  if (!(n > 0.0)) {
    st.flags.vertFit = false;
    return 1;
  }
  double o;
  // The pulse offset starts at the mask's bottom in volts and goes up 3.5 divisions to the screen
  // centre. In the same example that is -0.175 + 0.525 = 0.35 V, halfway up the mask.
  if (st.family == kAlignFamilyEye) o = (y1 + y2) / 2.0;
  else if (st.family != kAlignFamilyPulse) o = y1;
  else o = lo + bottom * (hi - lo) + kHalfFit * n;
  // T and B are the top and bottom of the screen at the new setting. If the signal's extremes
  // reach them, or they fall short of the scaled extremes, scale and offset are worked out again
  // from the minimum and maximum.
  const double T = o + kHalfRows * n, B = o - kHalfRows * n;
  if (l.maximum >= T || l.minimum <= B || T < std::fabs(top) * l.maximum ||
      B > std::fabs(bottom) * l.minimum) {
    n = RoundUpQuarterMantissa((l.maximum - l.minimum) * (top - bottom) / kFitDivisions);
    o = l.minimum + bottom * (l.maximum - l.minimum) + kHalfFit * n;
  }
  const double scale = SourceScale(s), offset = SourceOffset(s);
  // For a pulse, small changes are not worth a new acquisition: the scale must differ by over 2.5
  // percent (0.2 / 8) or the offset by over a fifth of a division. At 0.1 V, a new scale of 0.102
  // V gives 0.016 against 0.02 and is skipped. The other families always write.
  if (n > 0.0 && (std::fabs(kRows * n - kRows * scale) > kMoveShare * scale ||
                  std::fabs(o - offset) > kMoveShare * scale || st.family != kAlignFamilyPulse)) {
    SetSourceScaleOffset(s, n, o);
    MaskAlignInstrument().Update();
    // The record in hand was taken at the old setting, so measurements need a new one.
    st.flags.reacquire = true;
  }
  st.flags.vertFit = false;
  return 1;
}

int32_t FitTimebase(int32_t s, double x) {
  sAlignState& st = g_state;
  if (!st.flags.setupApplied) return 1;
  const sMaskExtent e = GetMaskXExtent();
  const double dt = MaskDt(), w = e.maximum - e.minimum;
  // The range is the mask's width plus a share for margins. For a pulse with dt of 1 ns, an extent
  // of 0 to 1 and x at 0, the range is 1.2 ns and its left edge -0.1 ns, which leaves 0.1 ns free
  // on both sides. The other families widen the range by 2 or 1.5 to show more around the mask.
  double R = kTimeRangeFactor * std::fabs(dt) * w, p;
  if (st.family == kAlignFamilyPulse) {
    p = x + dt * e.minimum - kTimeRangeSpread * dt * w;
  } else if (st.family == kAlignFamilyEyePeak) {
    R *= 2.0;
    p = x - R / 4.0;
  } else {
    R *= 1.5;
    p = st.family == kAlignFamilyEye ? x - R / 2.0 + dt * (e.minimum + e.maximum) / 2.0 : x - R / 2.0;
  }
  // Up to here p is the time at the left edge. The position control refers to the reference point,
  // so nothing, half the range or the whole range is added: centred, -0.1 ns and a 1.2 ns range
  // become 0.5 ns.
  p += TimeReference(s) * R / 2.0;
  sControl* scale = IsMaskFunctionSource(s) ? FindControl(FunctionGroupOf(s), kFunctionHScaleId)
                                            : FindControl(kTimebaseGroup, kTimebaseScaleId);
  if (scale != nullptr) R = Clamp(R, kTimebaseDivisions * GetContinuousMin(scale), kTimebaseDivisions * GetContinuousMax(scale));
  // The timebase is left alone unless the position moves by over 5 percent of the range or the
  // range changes by over 2 percent, which avoids a new acquisition for nothing.
  if (R > 0.0 && std::isfinite(R) && std::isfinite(p) &&
      (std::fabs(p - TimePosition(s)) > kTimeMoveShare * R ||
       std::fabs(R - kTimebaseDivisions * TimeScale(s)) > kTimeRangeShare * R)) {
    SetTimebase(s, R, p);
    MaskAlignInstrument().Update();
    st.flags.reacquire = true;
  }
  st.flags.timeFit = false;
  return 1;
}

// ---- position steps

int32_t AlignHorizontal(int32_t s, double& x) {
  sAlignState& st = g_state;
  const double H = st.horizontalSpan;
  const double minStep = TimeScale(s) * kHorizontalMinStepShare;
  // Without a measured clearance there is no range to search. The step then fails and its flag
  // stays set.
  if (!(H > 0.0) || !(minStep > 0.0)) return 0;
  cControlProbe probe(kMaskX1Id, s);
  sAlignSearch search;
  // The search is scaled by the free width: with a clearance of 40 ps it starts with steps of 10
  // ps. The finest step is a sixtieth of a division, 10 ps at 600 ps per division.
  search.span = H, search.minimizeSpan = 2.0 * H, search.step = H / 4.0, search.minStep = minStep;
  double v = x;
  const bool ok = AlignPosition(probe, search, &v);
  // The position found is taken over even when the search fails, whereas AlignVertical leaves y2
  // alone on failure.
  x = v;
  st.flags.horizStep = false;
  return ok ? 1 : 0;
}

int32_t AlignVertical(int32_t s, double& y1, double& y2) {
  sAlignState& st = g_state;
  const double V = std::fabs(st.verticalSpan);
  const double minStep = SourceScale(s) * kVerticalMinStepShare;
  if (!(V > 0.0) || !(minStep > 0.0)) return 0;
  // Only the 1 level is moved. The 0 level can follow only through the binding, which
  // AlignVerticalFlagged turns on around this call.
  cControlProbe probe(kMaskOneLevelId, s);
  sAlignSearch search;
  search.span = V, search.minimizeSpan = V, search.step = V / 4.0, search.minStep = minStep;
  search.mustClear = true;
  double v = y2;
  if (!AlignPosition(probe, search, &v)) return 0;
  y2 = v;
  (void)y1;
  st.flags.vertStep = false;
  return 1;
}

// Runs the vertical search with the levels bound. The search itself reports only the 1 level, so
// both levels are read back from the controls afterwards, also when it failed.
int32_t AlignVerticalFlagged(int32_t s, double& y1, double& y2) {
  SetControlNumber(kMaskGroup, kMaskBindLevelsId, 1);
  MaskAlignInstrument().Update();
  const int32_t r = AlignVertical(s, y1, y2);
  SetControlNumber(kMaskGroup, kMaskBindLevelsId, 0);
  y2 = GetControlDouble(kMaskGroup, kMaskOneLevelId);
  y1 = GetControlDouble(kMaskGroup, kMaskZeroLevelId);
  g_state.flags.flaggedVertStep = false;
  return r;
}

int32_t FitPulseVertical(int32_t s, double y1, double y2) {
  sAlignState& st = g_state;
  if (!st.flags.setupApplied) return 1;
  const sAlignLevels l = GatedTopBase(s);
  double top, bottom, hi, lo;
  MaskTopBottom(&top, &bottom);
  HiLo(l, &hi, &lo);
  // The scale comes from the aligned levels, not from the measured high and low as in FitVertical.
  double n = std::fabs((y2 - y1) * (top - bottom)) / kFitDivisions;
  n = RoundUpQuarterMantissa(Clamp(n, ScaleLimit(s, false), ScaleLimit(s, true)));
  const double o = lo + bottom * (hi - lo) + kHalfFit * n;
  // The new setting is written only if the signal stays inside the screen with it; otherwise the
  // source keeps its scale. No new acquisition is requested, because this step runs inside a mask
  // test that is already counting.
  if (n > 0.0 && l.maximum < o + kHalfRows * n && l.minimum > o - kHalfRows * n &&
      o + kHalfRows * n >= std::fabs(top) * l.maximum && o - kHalfRows * n <= std::fabs(bottom) * l.minimum) {
    SetSourceScaleOffset(s, n, o);
    MaskAlignInstrument().Update();
  }
  st.flags.pulseVertStep = false;
  return 1;
}

int32_t RunStep(eAlignStep step, int32_t s, double& x, double& y1, double& y2) {
  switch (step) {
    case eAlignStep::kHorizontal: return AlignHorizontal(s, x);
    case eAlignStep::kVertical: return AlignVertical(s, y1, y2);
    case eAlignStep::kVerticalFlagged: return AlignVerticalFlagged(s, y1, y2);
    case eAlignStep::kPulseVertical: return FitPulseVertical(s, y1, y2);
  }
  return 0;
}

void PrepareClearances(double y1, double y2) {
  sAlignState& st = g_state;
  // The clearances are measured once and kept until the flag is cleared, so the steps of one run
  // share the same search ranges even though the mask moves between them.
  if (st.flags.clearancesPrepared) return;
  st.horizontalSpan = MeasureMaskEyeWidth(MaskDt()).width;
  st.verticalSpan = static_cast<float>(MeasureMaskEyeHeight(y1, y2, st.params.pulseRef == 3));
  st.flags.clearancesPrepared = true;
}

// Starts the mask test run the steps count in, with the values written.
void StartRunForSteps(double x, double y1, double y2) {
  sMaskEngineState& e = MaskEngineState();
  // The engine's state is set before the events go out, so whoever handles them finds the test
  // already running. The new values are written after the first update, and the second one brings
  // them into effect before hits are counted.
  e.running = true;
  e.display = true;
  RaiseSystemEvent(kMaskDisplayEvent);
  RaiseSystemEvent(kMaskOnEvents);
  MaskAlignInstrument().Update();
  StoreAlignValues(x, static_cast<float>(y1), static_cast<float>(y2));
  MaskAlignInstrument().Update();
}

// Returns 0 only when the steps could not be started. Steps that fail are reported through the
// result code, and the return value is still 1.
int32_t RunAlignSteps(int32_t s, double& x, double& y1, double& y2, const sAlignLevels& l) {
  sAlignState& st = g_state;
  PrepareClearances(y1, y2);
  if (!ValidSource(s) || st.flags.reacquire) return 0;
  if (st.flags.timeFit) FitTimebase(s, x);
  if (st.flags.vertFit) FitVertical(s, y1, y2, l);
  // The table is built after the fits because they clear their own flags. If a fit changed a
  // scale, the steps are skipped, since they would count hits on a record from the old setting.
  const sAlignStepTable table = BuildAlignStepTable(st.family, st.params, st.flags);
  if (st.flags.reacquire || table.count == 0) return 1;
  StartRunForSteps(x, y1, y2);
  const int32_t passes = AlignPassesFor(table);
  bool failed = false;
  for (int32_t pass = 0; pass < passes; ++pass) {
    failed = false;
    for (int32_t i = 0; i < table.count; ++i) {
      const sAlignStepEntry& e = table.entries[i];
      // Entries marked this way rely on the earlier steps having succeeded, so they are passed
      // over after a failure.
      if (e.onlyWhileNoFailure && failed) continue;
      const int32_t r = RunStep(e.step, s, x, y1, y2);
      // A step that succeeds after a failed one ends the pass with the failure still noted. If the
      // horizontal step fails and the vertical one then works, the next pass tries the horizontal
      // step again at the new level.
      if (r == 0) failed = true;
      else if (failed) break;
    }
    if (!failed) break;
  }
  // Still set here means that the last pass ended with a failure, so the mask could not be placed
  // free of hits.
  if (failed) st.resultCode = kAlignMaskFailures;
  StopMaskTest();
  MaskAlignInstrument().Update();
  return 1;
}

void SelectAlignLevels(const sAlignLevels& l, bool inverted, double* y1, double* y2) {
  double hi, lo;
  HiLo(l, &hi, &lo);
  // With high 0.8 and low 0, an inverted mask gets its 0 level at 0.8 and its 1 level at 0.
  if (inverted) std::swap(hi, lo);
  // Mode 0 keeps both stored levels, mode 1 keeps the 0 level and measures the 1 level, and the
  // others take both from the signal.
  switch (g_state.params.ampMode) {
    case 0: *y1 = g_state.y1, *y2 = g_state.y2; break;
    case 1: *y1 = g_state.y1, *y2 = hi; break;
    default: *y1 = lo, *y2 = hi; break;
  }
}

// Compares the measured eye period with the mask's unit of time. The outcome goes only into the
// result code, so the alignment goes on even when the period does not suit the mask.
void CheckEyePeriod(int32_t s) {
  const sAlignValue period = MaskAlignInstrument().EyePeriod(s);
  if (period.status == kAlignMeasNoEye) {
    g_state.resultCode = kAlignNoEye;
    return;
  }
  // A period that could not be measured gives no verdict and leaves the result code alone.
  if (period.status >= kAlignMeasNone) return;
  const int32_t verdict = EyePeriodVerdict(period.value, std::fabs(MaskDt()), g_state.family);
  if (verdict >= 0) g_state.resultCode = verdict;
}

void FinishEyeAlign(int32_t s, double& x, double& y1, double& y2, const sAlignLevels& l) {
  sAlignState& st = g_state;
  // The position search runs before the fits, while the record still belongs to the present
  // scales.
  if (st.flags.horizStep) {
    PrepareClearances(y1, y2);
    StartRunForSteps(x, y1, y2);
    AlignHorizontal(s, x);
    StopMaskTest();
    MaskAlignInstrument().Update();
  }
  if (st.flags.timeFit) FitTimebase(s, x);
  if (st.flags.vertFit) FitVertical(s, y1, y2, l);
  // The fits may have asked for a new acquisition. Clearing the request makes the eye families
  // finish with this pass.
  st.flags.reacquire = false;
}

// Fills in the position and levels by family and returns a measurement status, where values below
// kAlignMeasNone are usable. The family's fits and steps run from here too, so on return the
// values may already be refined by a search.
int32_t MeasureAlignReference(double* x, int32_t src, double* y1, double* y2) {
  sAlignState& st = g_state;
  cMaskAlignInstrument& in = MaskAlignInstrument();
  const bool inverted = Inverted();
  const double dt = MaskDt();
  int32_t status = kAlignMeasNone;
  switch (st.family) {
    case kAlignFamilyPulse: {
      // With pulse reference 1 the measured time is the position; otherwise it is midway between
      // the two measured times, so 2 ns and 6 ns give 4 ns.
      const sAlignPulse pulse = in.Pulse(src, PulseMeasurementType(st.params));
      status = pulse.status;
      if (status >= kAlignMeasNone) return status;
      *x = st.params.pulseRef == 1 ? pulse.time : (pulse.first + pulse.second) / 2.0;
      sAlignLevels l;
      // Other modes need no level measurement here, and the status of the pulse then decides
      // alone.
      if (st.params.ampMode == 1 || st.params.ampMode == 2) {
        l = in.Levels(src, 0.0, 0.0);
        status = l.status;
      }
      if (status < kAlignMeasNone) {
        SelectAlignLevels(l, inverted, y1, y2);
        // The levels have just changed, so clearances measured with earlier ones no longer apply.
        st.flags.clearancesPrepared = false;
        RunAlignSteps(src, *x, *y1, *y2, l);
      }
      return status;
    }
    case kAlignFamilyEye: {
      sAlignLevels l;
      if (st.flags.timeFit) {
        const sAlignCrossings c = in.Crossings(src);
        status = c.status;
        if (status <= 3 && c.times.size() >= 2) {
          // The mask's centre goes midway between the first two crossings. Crossings at 1 ns and 3
          // ns, dt of 2 ns and an extent of 0 to 1 give 2 - 1 = 1 ns, so the mask spans 1 ns to 3
          // ns.
          const sMaskExtent e = GetMaskXExtent();
          *x = (c.times[0] + c.times[1]) / 2.0 - dt * (e.minimum + e.maximum) / 2.0;
          *y1 = c.minimum, *y2 = c.maximum;
          l.minimum = c.minimum, l.maximum = c.maximum, l.status = c.status;
          CheckEyePeriod(src);
        } else if (status <= 3) {
          // Fewer than two crossings do not enclose an eye.
          status = kAlignMeasNoEye;
        }
      } else {
        // Without a timebase fit the stored position stands, and only the levels are measured.
        l = in.EyeTopBase(src);
        *x = st.x1, *y1 = l.base, *y2 = l.top;
        status = l.status;
      }
      if (status < kAlignMeasNone) FinishEyeAlign(src, *x, *y1, *y2, l);
      return status;
    }
    case kAlignFamilyCrossing: {
      const sAlignCrossings c = in.Crossings(src);
      status = c.status;
      if (status > 3) return status;
      const int32_t column = NearestCrossingToCentre(c.columns.data(), static_cast<int32_t>(c.columns.size()));
      if (column < 0) return kAlignMeasNone;
      // The time belonging to the chosen column becomes the position. The amplitude is the larger
      // excursion from the crossing level: a level of 0.1 with extremes of -0.4 and 0.5 gives 0.5.
      for (size_t i = 0; i < c.columns.size() && i < c.times.size(); ++i)
        if (c.columns[i] == column) *x = c.times[i];
      *y1 = c.level;
      *y2 = std::max(c.maximum - c.level, c.level - c.minimum);
      sAlignLevels l;
      l.minimum = c.minimum, l.maximum = c.maximum, l.status = c.status;
      CheckEyePeriod(src);
      FinishEyeAlign(src, *x, *y1, *y2, l);
      return status;
    }
    default: {
      const sAlignEyePeak peak = in.EyePeak(src);
      status = peak.status;
      if (status > 3 || status == 1) return status;
      *x = peak.time;
      *y2 = std::max(std::fabs(peak.amplitude), peak.secondPeak);
      *y1 = peak.centreLevel;
      CheckEyePeriod(src);
      // This family sets its search range to a quarter of dt itself. Marking the clearances as
      // prepared keeps PrepareClearances from overwriting it with a measured width.
      st.horizontalSpan = dt / 4.0;
      st.flags.clearancesPrepared = true;
      sAlignLevels l;
      l.status = status;
      FinishEyeAlign(src, *x, *y1, *y2, l);
      return status;
    }
  }
}

int32_t InitialVerticalFit(int32_t s) {
  sAlignState& st = g_state;
  // A pulse with reference 1 is judged only within the mask's gate; the other cases pass a zero
  // range to the level measurement.
  const sAlignLevels l = st.family == kAlignFamilyPulse
                             ? (st.params.pulseRef == 1 ? GatedTopBase(s) : MaskAlignInstrument().Levels(s, 0.0, 0.0))
                             : MaskAlignInstrument().Levels(s, 0.0, 0.0);
  double n = 0.0, o = 0.0;
  // A return of 0 means that the scale needs no change. After a change the record is out of date,
  // which the caller sees by the reacquire flag.
  if (!InitialVerticalScale(l.clipVerdict, SourceScale(s), SourceOffset(s), &n, &o)) return 0;
  SetSourceScaleOffset(s, n, o);
  MaskAlignInstrument().Update();
  st.flags.reacquire = true;
  return 1;
}

}  // namespace mask_align

cMaskAlignInstrument& MaskAlignInstrument() { return mask_align::g_instrument.Get(); }
void InstallMaskAlignInstrument(std::unique_ptr<cMaskAlignInstrument> impl) {
  mask_align::g_instrument.Install(std::move(impl));
}
sAlignState& AlignState() { return mask_align::g_state; }

// Translates the alignment kind into family, parameters and flags, and takes the starting position
// and levels from the controls. The reloaded mark must already be set, because it decides which
// flags are armed. Zero spans make a search fail until clearances have been prepared.
void ArmAlignment() {
  sAlignState& st = mask_align::g_state;
  const int32_t kind = GetControlInt(kMaskGroup, kMaskAutoFitId);
  st.family = AlignFamilyOf(kind);
  st.params = AlignParamsOf(kind);
  st.flags = ArmAlignFlags(st.params, st.reloaded);
  st.resultCode = kAlignOk;
  st.x1 = GetControlDouble(kMaskGroup, kMaskX1Id);
  st.y1 = static_cast<float>(GetControlDouble(kMaskGroup, kMaskZeroLevelId));
  st.y2 = static_cast<float>(GetControlDouble(kMaskGroup, kMaskOneLevelId));
  st.horizontalSpan = 0.0;
  st.verticalSpan = 0.0f;
}

// Returns 0 when usable values were stored and 1 otherwise. A return of 1 together with repeat
// arises only when the first vertical fit changed the scale.
int32_t AlignPass(int32_t* repeat) {
  using namespace mask_align;
  sAlignState& st = g_state;
  *repeat = 0;
  st.resultCode = kAlignOk;
  // The search time is counted in tenths of a second: 50 stands for 5 s, and a setting of 2.5 s
  // becomes 25.
  int32_t tenths = kDefaultSearchTenths;
  if (FindControl(kMaskGroup, kMaskSearchTimeId) != nullptr)
    tenths = static_cast<int32_t>(kTenthsPerSecond * GetControlDouble(kMaskGroup, kMaskSearchTimeId));
  int32_t acquired = kAlignAcquired;
  if (st.flags.reacquire) {
    cMaskNeighbours& nb = MaskNeighbours();
    // A negative number takes the message down. The waiting message stands in for the running one
    // during the acquisition.
    nb.ShowMessage(-kMsgAlignRunning);
    nb.ShowMessage(kMsgAlignWaiting);
    acquired = RunAlignAcquisition(st.family, tenths);
    nb.ShowMessage(-kMsgAlignWaiting);
    nb.ShowMessage(kMsgAlignRunning);
    // Cleared once the acquisition is over, so that a set flag from here on means that a later
    // step changed the setup.
    st.flags.reacquire = false;
  }
  const int32_t s = GetControlInt(kMaskGroup, kMaskSourceId);
  if (acquired != kAlignAcquired) {
    // A time-out has its own result; a more exact code that is already set is not replaced by the
    // general failure.
    if (acquired == kAlignAcqTimedOut) st.resultCode = kAlignTimedOut;
    else if (st.resultCode == kAlignOk) st.resultCode = kAlignFailed;
    return 1;
  }
  // Spans of zero would divide the measures below: the pass ends and nothing changes.
  if (MaskDt() == 0.0 || SourceScale(s) == 0.0 || !std::isfinite(SourceScale(s)) ||
      GetControlDouble(kMaskGroup, kMaskZeroLevelId) == GetControlDouble(kMaskGroup, kMaskOneLevelId)) {
    st.resultCode = kAlignFailed;
    return 1;
  }
  if (st.flags.setupApplied) {
    // A clipped signal cannot be measured, so the pass stops after correcting the scale and asks
    // to be repeated with a new record.
    InitialVerticalFit(s);
    if (st.flags.reacquire) {
      *repeat = 1;
      return 1;
    }
  }
  // The armed values are the starting point, so whatever a family does not measure keeps its
  // value.
  double x = st.x1, y1 = st.y1, y2 = st.y2;
  const int32_t e = MeasureAlignReference(&x, s, &y1, &y2);
  // Equal levels are refused because a mask between them would have no height, and its scaling
  // would divide by zero.
  if (e < kAlignMeasNone && std::isfinite(x) && std::isfinite(y1) && std::isfinite(y2) && y1 != y2) {
    StoreAlignValues(x, static_cast<float>(y1), static_cast<float>(y2));
    if (st.flags.reacquire) *repeat = 1;
    return 0;
  }
  // A missing eye overrides an earlier code, while the missing pulse is reported only if nothing
  // else was.
  if (e == kAlignMeasNoEye) st.resultCode = kAlignNoEye;
  else if (st.resultCode == kAlignOk) st.resultCode = kAlignNoPulse;
  return 1;
}

void ShowAlignResult(bool show) {
  const sAlignResultEntry& e = AlignResultEntry(mask_align::g_state.resultCode);
  cMaskNeighbours& nb = MaskNeighbours();
  // Hiding takes down the message of the last result and reports no event, so remote users hear
  // only of new results.
  if (!show) {
    nb.ShowMessage(-e.message);
    return;
  }
  nb.ShowMessage(e.message);
  nb.ReportRemoteEvent(e.completed == 1 ? kAlignCompletedEvent : kAlignFailedEvent);
}

// Returns the warning text, or an empty string when the probe suits the mask or cannot be
// identified. Codes 2 to 4 stand for 100, 110 and 120 ohms, so a required code of 3 with a probe
// set to 2 yields a text naming 100 as the setting and 110 as the recommendation.
std::string MaskProbeWarning(int32_t source, int32_t probeType, bool impedanceRead,
                             int32_t impedanceCode, int32_t required) {
  constexpr int32_t kNeeds4822 = 1, kNeeds4821First = 2, kNeeds4821Last = 4;
  constexpr int32_t kNoProbe = 0, kUnknownProbe = 1;
  static const char* const kOhms[] = {" 100 Ohms", " 110 Ohms", " 120 Ohms"};
  const std::string name = GetSourceNameById(source);
  const bool identified = probeType != kNoProbe && probeType != kUnknownProbe;
  if (required == kNeeds4822) {
    if (probeType == kProbeQ4822A || !identified) return {};
    return "Warning: It is recommended that an Q4822A probe be connected to " + name + ".";
  }
  if (required < kNeeds4821First || required > kNeeds4821Last) return {};
  const std::string wanted = kOhms[required - kNeeds4821First];
  if (probeType == kProbeQ4821A) {
    if (impedanceRead && impedanceCode == required) return {};
    std::string text = "Warning: The impedance of the Q4821A probe connected to " + name;
    // An impedance code outside 2 to 4 would index past the table of names, so it is reported as
    // unreadable.
    if (!impedanceRead || impedanceCode < kNeeds4821First || impedanceCode > kNeeds4821Last)
      text += " could not be read correctly.";
    else
      text += std::string(" is set to") + kOhms[impedanceCode - kNeeds4821First] + ".";
    return text + "  (The recommended setting in the mask file is" + wanted + ".)";
  }
  if (!identified) return {};
  return "Warning: It is recommended that an Q4821A probe be connected to " + name + " and set to" +
         wanted + ".";
}

void CheckMaskProbe() {
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  if (MaskFileState().remote || !IsMaskChannelSource(source) || g_ProbeManager == nullptr) return;
  const cProbe* probe = g_ProbeManager->GetProbe(source);
  // Without a probe the type is 0, which counts as unidentified and gives no warning.
  const int32_t type = probe ? probe->GetType() : 0;
  int32_t code = 0;
  const bool read = probe != nullptr && probe->GetImpedanceSetting(&code);
  const std::string text =
      MaskProbeWarning(source, type, read, code, GetControlInt(kMaskGroup, kMaskImpedanceId));
  if (!text.empty()) MaskNeighbours().MessageBox(text, kMaskBoxOk);
}

void AlignMask() {
  using namespace mask_align;
  sAlignState& st = g_state;
  cMaskNeighbours& nb = MaskNeighbours();
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  // This test comes before anything is paused, saved or changed, so the return has nothing to put
  // back.
  if (!ValidSource(source)) {
    if (!MaskFileState().remote) nb.MessageBox(kAlignNeedsChannel, kMaskBoxOk);
    return;
  }
  PauseAcquisition();
  SuspendTriggerUpdates();
  CheckMaskProbe();
  ShowAlignResult(false);
  nb.ShowMessage(kMsgAlignRunning);
  // The setup is saved before the reload and the passes change it; it is what a failed alignment
  // returns to.
  SaveSetup(kAlignSetupSlot, 1);
  // With the file's setup used, the mask is read again from its copy with its SETUP block, so
  // that the passes start from the setup the file asks for.
  st.reloaded = GetControlInt(kMaskGroup, kMaskUseFileSetupId) != 0 && LoadAlignMask();
  if (st.reloaded) {
    UpdateControls(0, kAlignLastGroup);
    ShowAlignResult(false);
    nb.ShowMessage(-kMsgAlignRunning);
    nb.ShowMessage(kMsgAlignRunning);
  }
  // Parameters and armed values are read after a possible reload, so that they describe the mask
  // as it now stands.
  LoadAlignParams();
  ArmAlignment();

  int32_t passResult = 0;
  if (std::string(GetMaskName()) == kAutomaskTitle) {
    nb.ShowMessage(-kMsgAlignRunning);
    nb.ShowMessage(kMsgMaskStandardOnly);
    ResumeTriggerUpdates();
    return;
  }
  // The display state put aside while the passes run.
  sDisplayState saved;
  // All values are read before the first one is changed, since stopping the test already alters
  // the running state.
  saved.running = MaskEngineState().running;
  saved.colourGrade = GetControlInt(kColourGradeGroup, kColourGradeId);
  saved.histogram = GetControlInt(kHistogramGroup, kHistogramOnId);
  saved.bind = GetControlInt(kMaskGroup, kMaskBindLevelsId);
  saved.processing = GetControlInt(kGroupAcquisitionForMask, kAcqProcessingLevelId);
  saved.sweep = GetControlInt(kTriggerGroup, kTriggerSweepId);
  saved.acquiring = !IsAcquisitionStoppedForMask();
  if (saved.running) StopMaskTest();
  if (saved.colourGrade) SetControlNumber(kColourGradeGroup, kColourGradeId, 0);
  if (saved.histogram) SetControlNumber(kHistogramGroup, kHistogramOnId, 0);
  if (saved.bind) SetControlNumber(kMaskGroup, kMaskBindLevelsId, 0);
  if (saved.processing) SetControlNumber(kGroupAcquisitionForMask, kAcqProcessingLevelId, 0);
  if (saved.sweep != kTriggerSweepAlign) SetControlNumber(kTriggerGroup, kTriggerSweepId, kTriggerSweepAlign);

  const sMaskExtent extent = GetMaskXExtent();
  // Without a valid polygon or a width there is nothing to align. The failure takes the same way
  // out as a failed pass, including the recall of the setup.
  if (CountValidPolygons() == 0 || !(extent.maximum > extent.minimum)) {
    st.resultCode = kAlignFailed;
    passResult = 1;
  } else {
    int32_t repeat = 0;
    // The acquisition settings are put back after the passes whatever their result.
    const sAlignAcqSettings acquisition = SaveAlignAcquisition();
    passResult = AlignPass(&repeat);
    for (int32_t i = 0; i < kMostRepeats && repeat != 0 && passResult == 1; ++i)
      passResult = AlignPass(&repeat);
    RestoreAlignAcquisition(acquisition);
    MaskAlignInstrument().Update();
    // A repeat still wanted after the last pass means that the vertical scale never settled.
    if (repeat != 0 && passResult == 1) st.resultCode = kAlignClipped;
  }
  nb.ShowMessage(-kMsgAlignRunning);
  ShowAlignResult(true);

  // The settings are put back before the recall below, so after a failure the saved setup has the
  // last word.
  if (saved.bind) SetControlNumber(kMaskGroup, kMaskBindLevelsId, saved.bind);
  if (saved.processing) SetControlNumber(kGroupAcquisitionForMask, kAcqProcessingLevelId, saved.processing);
  if (saved.sweep != kTriggerSweepAlign) SetControlNumber(kTriggerGroup, kTriggerSweepId, saved.sweep);
  if (saved.colourGrade) SetControlNumber(kColourGradeGroup, kColourGradeId, saved.colourGrade);
  if (saved.histogram) SetControlNumber(kHistogramGroup, kHistogramOnId, saved.histogram);
  if (passResult == 1) {
    RecallSetup(kAlignSetupSlot, 1, 0);
    MarkMaskRegionsChanged();
  }
  // The test restarts only once the settings are back, so it does not count hits under the
  // alignment's temporary ones.
  if (saved.running) StartMaskTest();
  SetControlNumber(kRunKeysGroup, kDisplayRefreshKeyId, 0);
  // The acquisition runs on as it did before the command.
  if (saved.acquiring && IsAcquisitionStoppedForMask()) SetControlNumber(kRunKeysGroup, kRunKeyId, 0);
  ResumeTriggerUpdates();
}

void FlagMaskRunStop() { mask_align::g_stopFlagged = true; }

// Each request stops one run: the flag is cleared as it is reported, and the next call says to go
// on. Several requests before a call count as one.
int32_t MaskStopCallback() {
  constexpr int32_t kStop = 9, kGoOn = 2;
  if (!mask_align::g_stopFlagged) return kGoOn;
  mask_align::g_stopFlagged = false;
  return kStop;
}
