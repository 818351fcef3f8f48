#include "settings/function_scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/analysis_requests.h"
#include "core/number_format.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_definitions.h"
#include "math/function_settings.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/fft_callbacks.h"
#include "settings/function_controls.h"
#include "settings/settings_bracket.h"
#include "signals/display_settings.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kCur = kContextCurrent;
constexpr uint32_t kUpdateVertical = 0x1;    // update bits: the vertical values changed
constexpr uint32_t kChangeHorizontal = 0x1;  // change bits: the horizontal values changed
// A window's span or start that differs by less than this part of its span has not moved: the
// function settings keep the scale and position in single precision.
constexpr double kPlacementTolerance = 1e-6;
constexpr uint32_t kUpdateRescaled = 0x200;  // update bits: the scales were taken over
constexpr uint32_t kPositionInBins = 0x800;  // "position" value flag of a spectrum's axis
constexpr double kVerticalDivisions = 8.0;
constexpr double kTimeDivisions = 10.0;
constexpr double kVersusDivisions = 6.0;
constexpr double kPositionMinResolution = 1e-14;
constexpr sLimitsFloat kSpectrumScaleLimits{1.0f, 5e13f, 1.0f, 1.0f, 1.0f};

std::array<sFunctionScaleState, kMathFunctionCount>& States() {
  static std::array<sFunctionScaleState, kMathFunctionCount> states;
  return states;
}

int32_t FunctionScalesFunctionOf(const sControl* c) {
  const int32_t n = c ? c->group - kGroupFirstFunction : -1;
  return n >= 0 && n < kMathFunctionCount ? n : -1;
}
bool Depth() { return FunctionSettingsNeighbours().PendingDepth(); }
double Cut3(double x) { return RoundToSignificant(x, 3); }

// The function signal when the function is shown and its signal holds data, else null.
cScopeSignal* ShownWithData(int32_t n) {
  const sFuncSettings* r = FunctionRecordOf(n, false);
  cScopeSignal* f = MathSignal(kFirstFunction + n);
  return r && r->display != 0 && f && f->GetAcquiredDataCount() != 0 ? f : nullptr;
}

// The signal's fetched data goes; it is analysed and drawn again.
void Redraw(cScopeSignal& f) {
  if (cSignalBufferMgr* m = f.GetBufferMgr()) m->ReleaseBuffers();
  g_AnalysisRequests.changedData.Add(f.GetId());
}

void ClearScaleBits(int32_t n, uint32_t bits) {
  for (bool pending : {false, true})
    if (sFuncSettings* r = FunctionRecordOf(n, pending)) r->scaleFlags &= ~bits;
}

bool ExpandAboutGround() { return GetControlInt(kGroupAcquisition, kAcqExpandAbout) == 1; }

// Stores a value into a record field of both copies and applies it to its control as the stored
// value (its notify runs). The record's doubles lie on 4-byte boundaries: copied bytewise.
template <class T>
void ApplyStored(int32_t n, T sFuncSettings::*field, T value, int32_t id) {
  for (bool pending : {false, true})
    if (sFuncSettings* r = FunctionRecordOf(n, pending))
      std::memcpy(&(r->*field), &value, sizeof value);
  sControlRequest request{};
  request.flags = kReqUseStored | kReqQuiet;
  SetControl(FindControl(FunctionGroup(n), id), &request);
}

// The vertical centre (and, for a vertical histogram, the horizontal start) from the offset.
void PlaceOffset(cScopeSignal& f, const sFuncSettings& r) {
  const int32_t kind = f.GetOperatorKind(kCur);
  if (kind == kKindVertHist) {
    f.SetHorizontalStart(r.offset - f.GetHorizontalSpan(kCur) / 2.0, kCur);
    f.SetHorizontalChangeBits(f.GetHorizontalChangeBits(kCur) | kChangeHorizontal, kCur);
  }
  f.SetVerticalCentre(kind == kKindHorzHist ? r.offset + f.GetVerticalRange(kCur) / 2.0 : r.offset,
                      kCur);
  f.SetVerticalChangeBitsOr(kUpdateVertical, kCur);
}

// Both window contexts take the horizontal values of a function on the time axis; a versus
// function's centre is its position itself. Only a window that moved is marked changed: the mark
// asks the next analysis to redraw the function, and on a stopped instrument a measurement of it
// would first take a new record (a rescale after every record re-applies the same values, which
// the settings hold as floats: a record's span of 10 us comes back 2e-13 s different).
void PlaceHorizontal(cScopeSignal& f, const sFuncSettings& r, bool setSpan) {
  struct sPlacement {
    double span, start;
  };
  constexpr int32_t kWindows[] = {kContextWindow1, kContextWindow2};
  sPlacement before[2];
  for (int32_t i = 0; i < 2; ++i)
    before[i] = {f.GetHorizontalSpan(kWindows[i]), f.GetHorizontalStart(kWindows[i])};
  if (r.operatorKind == kKindVersus) {
    if (setSpan)
      f.SetHorizontalSpan(r.horizontalScale * kVersusDivisions, kContextWindow1);
    else
      f.SetHorizontalStart(r.position, kContextWindow1);
  } else {
    if (setSpan) f.SetHorizontalSpan(r.horizontalScale * kTimeDivisions, kContextWindow1);
    const double span = f.GetHorizontalSpan(kContextWindow1);
    const double start = r.position - span / 2.0;
    f.SetHorizontalStart(start, kContextWindow1);
    if (setSpan) f.SetHorizontalSpan(g_ZoomRatio * span, kContextWindow2);
    f.SetHorizontalStart(g_ZoomOffsetRatio * span + start, kContextWindow2);
  }
  bool moved = false;
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t c = kWindows[i];
    const double tolerance = kPlacementTolerance * std::fabs(before[i].span);
    if (std::fabs(f.GetHorizontalSpan(c) - before[i].span) <= tolerance &&
        std::fabs(f.GetHorizontalStart(c) - before[i].start) <= tolerance)
      continue;
    f.SetHorizontalChangeBits(f.GetHorizontalChangeBits(c) | kChangeHorizontal, c);
    moved = true;
  }
  if (moved) g_AnalysisRequests.changedData.Add(f.GetId());
}

void SetOffsetStep(sFunctionScaleState& s, double step) {
  const float v = std::max(static_cast<float>(Cut3(step)), s.limits.offset.resolution);
  s.limits.offset.stepA = s.limits.offset.stepB = v;
}
void SetPositionStep(sFunctionScaleState& s, double step, double minimum) {
  s.limits.position.resolution = minimum;
  s.limits.position.stepA = s.limits.position.stepB = std::max(step, minimum);
}

// Applies a float to a control as a plain store; a clamped value runs the control's notify.
void ApplyFloat(sControl* c, float value, ControlNotifyFn notify) {
  if (c == nullptr) return;
  sControlRequest request{};
  request.value.f = value;
  const uint16_t result = ApplyContinuousFloat(c, &request);
  if ((result == kResultSetToMin || result == kResultSetToMax) && notify) notify(c, 0);
}

// Copies the reported scales of function n's signal into its controls and record.
void TakeOverScales(int32_t n, cScopeSignal& f) {
  sFunctionScaleState& s = States()[static_cast<size_t>(n)];
  sFuncSettings* r = FunctionRecordOf(n, false);
  const int32_t group = FunctionGroup(n);
  sControl* vertical = FindControl(group, kFnCtlVerticalScale);
  sControl* offset = FindControl(group, kFnCtlOffset);
  sControl* horizontal = FindControl(group, kFnCtlHorizontalScale);
  sControl* position = FindControl(group, kFnCtlPosition);
  if (r == nullptr || !vertical || !offset || !horizontal || !position) return;
  const sFuncSettings before = *r;
  position->value->continuous.valueFlags &= ~kPositionInBins;
  s.limits.position.resolution = kPositionMinResolution;
  s.verticalFormat = f.GetVerticalUnits(kCur);
  s.horizontalFormat = f.GetHorizontalUnits(kCur);

  const double range = f.GetVerticalRange(kCur);
  ApplyFloat(vertical, static_cast<float>(range / kVerticalDivisions), VerticalScaleNotify);
  SetOffsetStep(s, range * 0.0025);
  const double centre = f.GetVerticalCentre(kCur);
  const double off = f.GetOperatorKind(kCur) == kKindHorzHist ? centre - range / 2.0 : centre;
  ApplyFloat(offset, static_cast<float>(off), OffsetNotify);

  const double span = f.GetHorizontalSpan(kCur);
  const double start = f.GetHorizontalStart(kCur);
  const double interval = f.GetSampleInterval(kCur);
  const bool versus = r->operatorKind == kKindVersus;
  // A record without a horizontal extent or sample interval keeps the horizontal values and
  // steps it has.
  const bool horizontalKnown = std::isfinite(span) && std::isfinite(start) && span > 0.0 &&
                               std::isfinite(interval) && interval > 0.0;
  if (horizontalKnown) {
    r->horizontalScale = static_cast<float>(versus ? span / kVersusDivisions : span * 0.1);
    const sLimitsDouble& p = s.limits.position;
    r->position =
        std::clamp(versus ? start : RoundToSignificant(span, 6) * 0.5 + start, p.min, p.max);
  }
  const double step = Cut3(versus ? span / 300.0 : span * 0.002);
  if (!FunctionOwnsHorizontalScale(n, *r)) {
    const uint32_t flags = f.GetSignalFlags(kCur);
    r->signalFlagCopies[0] = (flags >> 6) & 1u;
    r->signalFlagCopies[1] = (flags >> 7) & 1u;
  }
  const bool spectrum = r->operatorKind == kKindFftMagnitude || r->operatorKind == kKindFftPhase;
  if (horizontalKnown && spectrum) {
    // A spectrum's position moves by whole bins.
    s.limits.horizontalScale = kSpectrumScaleLimits;
    const double bin = interval > 1.0 ? 1.0 : interval;
    SetPositionStep(s, bin, bin);
    if (sFunctionSection* section = FunctionSettingsNeighbours().Current())
      section->fft[n].resolution = static_cast<float>(interval);
    position->value->continuous.valueFlags |= kPositionInBins;
  } else if (horizontalKnown) {
    s.limits.horizontalScale = sFunctionLimits().horizontalScale;
    SetPositionStep(s, step, Cut3(interval * 0.001));
  }
  ApplyFloat(horizontal, r->horizontalScale, HorizontalScaleNotify);
  if (sFuncSettings* pending = FunctionRecordOf(n, true); pending && pending != r) {
    pending->verticalScale = r->verticalScale;
    pending->offset = r->offset;
    pending->horizontalScale = r->horizontalScale;
    pending->position = r->position;
    pending->signalFlagCopies[0] = r->signalFlagCopies[0];
    pending->signalFlagCopies[1] = r->signalFlagCopies[1];
  }

  for (sControl* c : {offset, vertical, horizontal, position}) NotifyControlChanged(c);
  if (spectrum) NotifyControlChanged(FindControl(group, kFftCtlResolution));
  if (before.verticalScale != r->verticalScale || before.offset != r->offset ||
      before.horizontalScale != r->horizontalScale || before.position != r->position) {
    f.SetVerticalChangeBitsOr(kUpdateRescaled, kCur);
    g_AnalysisRequests.changedData.Add(f.GetId());
  }
}

}  // namespace

sFunctionScaleState& FunctionScaleState(int32_t n) {
  return States()[static_cast<size_t>(n >= 0 && n < kMathFunctionCount ? n : 0)];
}

void RestoreFunctionScaleDefaults(int32_t n) {
  sFunctionScaleState& s = FunctionScaleState(n);
  s.limits = sFunctionLimits();
  s.verticalFormat = sFunctionScaleState().verticalFormat;
  s.horizontalFormat = sFunctionScaleState().horizontalFormat;
}

void ScaleModeNotify(sControl* c, uint32_t) {
  const int32_t n = FunctionScalesFunctionOf(c);
  if (n < 0) return;
  PauseAcquisition();
  const bool horizontal = c->id == kFnCtlHorizontalMode;
  // The record's automatic-scale bits follow the mode in both copies.
  for (bool pending : {false, true})
    RecomputeScaleFlags(n, FunctionRecordOf(n, pending), horizontal);
  if (Depth()) return;
  const sFuncSettings& r = *FunctionRecordOf(n, false);
  const bool automatic = (horizontal ? r.horizontalMode : r.verticalMode) == 0;
  const uint32_t request =
      automatic ? (horizontal ? kScaleHorizontalRequest : kScaleVerticalRequest) : 0u;
  if (const sDerivedDef* d = FindDerived(n)) {
    const uint32_t kept = d->scaleFlags & (kScaleHorizontalRequest | kScaleVerticalRequest);
    SetDerivedScaleFlags(n, kept | request | r.scaleFlags);
  }
  EnsureFunctionDefinition(kEnsureMark, 0, kFirstFunction + n);
}

void OffsetNotify(sControl* c, uint32_t) {
  const int32_t n = FunctionScalesFunctionOf(c);
  if (n < 0) return;
  PauseAcquisition();
  if (cScopeSignal* f = ShownWithData(n)) {
    PlaceOffset(*f, *FunctionRecordOf(n, false));
    Redraw(*f);
  }
  if (!Depth()) ClearScaleBits(n, kScaleVerticalRequest);
}

void SerialOffsetNotify(sControl* c, uint32_t) {
  const int32_t n = FunctionScalesFunctionOf(c);
  if (n < 0) return;
  PauseAcquisition();
  cScopeSignal* f = ShownWithData(n);
  if (f == nullptr) return;
  const int32_t kind = f->GetOperatorKind(kCur);
  if (kind != kKindVertHist && kind != kKindHorzHist) {
    f->SetSerialDecodeOffset(FunctionRecordOf(n, false)->serialOffset, kCur);
    f->SetVerticalChangeBitsOr(kUpdateVertical, kCur);
  }
  Redraw(*f);
}

void VerticalScaleNotify(sControl* c, uint32_t) {
  const int32_t n = FunctionScalesFunctionOf(c);
  if (n < 0) return;
  PauseAcquisition();
  sFunctionScaleState& s = FunctionScaleState(n);
  const sFuncSettings& r = *FunctionRecordOf(n, false);
  if (cScopeSignal* f = ShownWithData(n)) {
    f->SetVerticalRange(r.verticalScale * kVerticalDivisions, kCur);
    f->SetVerticalChangeBitsOr(kUpdateVertical, kCur);
    const int32_t kind = f->GetOperatorKind(kCur);
    const bool histogram = kind == kKindVertHist || kind == kKindHorzHist;
    // Expanding about ground keeps the trace's ground where it was on the screen.
    if (!histogram && ExpandAboutGround() && !Depth() && s.previousVerticalScale != 0.0f)
      ApplyStored(n, &sFuncSettings::offset, r.offset * r.verticalScale / s.previousVerticalScale,
                  kFnCtlOffset);
    PlaceOffset(*f, r);
    Redraw(*f);
  }
  if (!Depth()) ClearScaleBits(n, kScaleVerticalRequest);
  SetOffsetStep(s, r.verticalScale * 0.02);
}

void HorizontalScaleNotify(sControl* c, uint32_t) {
  const int32_t n = FunctionScalesFunctionOf(c);
  if (n < 0) return;
  PauseAcquisition();
  sFunctionScaleState& s = FunctionScaleState(n);
  const sFuncSettings& r = *FunctionRecordOf(n, false);
  cScopeSignal* f = ShownWithData(n);
  if (f) {
    if (r.operatorKind == kKindVersus && ExpandAboutGround() && !Depth() &&
        s.previousHorizontalScale != 0.0f)
      ApplyStored(n, &sFuncSettings::position,
                  r.position * r.horizontalScale / s.previousHorizontalScale, kFnCtlPosition);
    PlaceHorizontal(*f, r, true);
  }
  if (!Depth()) ClearScaleBits(n, kScaleHorizontalRequest);
  // The position keeps a thousandth of a sample of a signal with data.
  double minimum = s.limits.position.resolution;
  const cScopeSignal* data = MathSignal(kFirstFunction + n);
  const double interval = data ? data->GetSampleInterval(kCur) : 0.0;
  if (data && data->GetAcquiredDataCount() != 0 && std::isfinite(interval) && interval > 0.0)
    minimum = Cut3(interval * 0.001);
  SetPositionStep(s, Cut3(r.horizontalScale * 0.02), minimum);
}

void PositionNotify(sControl* c, uint32_t) {
  const int32_t n = FunctionScalesFunctionOf(c);
  if (n < 0) return;
  PauseAcquisition();
  if (cScopeSignal* f = ShownWithData(n)) PlaceHorizontal(*f, *FunctionRecordOf(n, false), false);
  if (!Depth()) ClearScaleBits(n, kScaleHorizontalRequest);
}

void ApplyAutoScalesToControls(sControl*, uint32_t) {
  sSignalSet& reports = g_DerivedEval.autoScaleReports;
  if (reports.IsEmpty()) return;
  PauseAcquisition();
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    if (!reports.Contains(n)) continue;
    if (cScopeSignal* f = MathSignal(kFirstFunction + n)) TakeOverScales(n, *f);
  }
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    if (!reports.Contains(n)) continue;
    for (int32_t id : {kFnCtlVerticalScale, kFnCtlOffset, kFnCtlHorizontalScale, kFnCtlPosition})
      if (sControl* c = FindControl(FunctionGroup(n), id)) MarkControlRefresh(c);
  }
  reports = sSignalSet(16);
}
