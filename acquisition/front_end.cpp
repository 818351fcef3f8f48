/*
 * Computes the limits and steps that an input's settings may take, and binds the panel keys to the
 * input. The free Default functions derive limits from the scales and factor in their context;
 * cHSFrontEnd takes them from range tables or the probe and shifts them by the working settings.
 * Its limits are worked out with the attenuation factor divided out, and the AtProbe variants
 * multiply it back in.
 */
#include "acquisition/front_end.h"

#include <algorithm>
#include <cmath>

#include "acquisition/acq_neighbours.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/step_sequences.h"

namespace {

const sControl* const kNoControls[] = {nullptr};

const sFrontEndInputTable kDefaultInput = {0, {0, 0, 0}};
const sFrontEndInputTable kHsInputs[4] = {
    {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {2, 0, 0}}, {3, {3, 0, 0}}};

// Digits the offset limits keep.
constexpr int kOffsetDigits = 6;

// The input's keys and knobs by input: the two keys bound to nothing, the key of control 46, the
// scale knob (control 3) and the offset knob (control 4).
constexpr int32_t kFreeKeyA[4] = {32, 35, 56, 59};
constexpr int32_t kFreeKeyB[4] = {33, 36, 57, 60};
constexpr int32_t kControlKey[4] = {34, 37, 58, 61};
constexpr int32_t kScaleKnob[4] = {128, 144, 160, 176};
constexpr int32_t kOffsetKnob[4] = {64, 80, 96, 112};
constexpr int32_t kKeyMode = 32;
constexpr int32_t kKnobMode = 0x40000;
constexpr int32_t kControlKeyId = 46;
constexpr int32_t kScaleControl = 3;
constexpr int32_t kOffsetControl = 4;

// The first entry whose threshold is at or below `x`, or null when none is.
const sRangeEntry* FirstAtOrBelow(const sRangeEntry* table, int32_t count, double x) {
  // The order of the table decides the answer: with thresholds 8, 4, 1 and x = 5 this finds 4,
  // while ascending order would stop at 1.
  for (int32_t i = 0; i < count; ++i)
    if (table[i].threshold <= x) return &table[i];
  return nullptr;
}

}  // namespace

cFrontEnd::cFrontEnd(int32_t input, int32_t group, int32_t familyValue)
    : input_(input), group_(group), familyValue_(familyValue) {}

const sControl* const* cFrontEnd::GetControlList() const { return kNoControls; }

namespace front_end_limits {
constexpr double kLevelDivisions = 4 * 1.5;  // one and a half half-screens
constexpr double kOffsetDivisions = 5;
constexpr double kResolutionOfSmallestScale = 0.01;
constexpr double kLevelResolutionOfSpan = 0.0005;
constexpr double kLevelStepResolutions = 2;
// A factor of 0 counts as 1, because the limit functions divide by it.
double Factor(const sLevelLimitsContext& c) { return c.factor != 0 ? c.factor : 1.0; }
}  // namespace front_end_limits

void DefaultInputTriggerLevelLimits(const sLevelLimitsContext& c, sOffsetLimits* out) {
  using namespace front_end_limits;
  const double f = Factor(c);
  const double span = kLevelDivisions * c.maxScale / f;
  // Without a full scale the resolution falls back to a hundredth of the smallest scale. Otherwise
  // it starts from a thousandth of the full scale, so 0.8 gives 0.0008 before snapping, and the
  // step is twice the snapped value.
  if (c.fullScale <= 0) {
    const double resolution = kResolutionOfSmallestScale * c.minScale / f;
    *out = {-span, span, resolution, resolution};
    return;
  }
  // The resolution of eight divisions either way of the present scale: twice the full scale.
  const double resolution = SnapTo125(2 * c.fullScale * kLevelResolutionOfSpan, kSnapBelow);
  *out = {-span, span, resolution, kLevelStepResolutions * resolution};
}
void DefaultTriggerLevelLimits(const sLevelLimitsContext& c, sOffsetLimits* out) {
  DefaultInputTriggerLevelLimits(c, out);
  // Multiplies the factor back in, so the span becomes plain 6 * maxScale: with maxScale 10 and a
  // factor of 2, a high limit of 30 turns into 60.
  const double f = front_end_limits::Factor(c);
  *out = {out->low * f, out->high * f, out->resolution * f, out->step * f};
}
void DefaultInputOffsetLimits(const sLevelLimitsContext& c, sOffsetLimits* out) {
  using namespace front_end_limits;
  const double f = Factor(c);
  const double span = kOffsetDivisions * c.maxScale / f;
  const double resolution = kResolutionOfSmallestScale * c.minScale / f;
  *out = {-span, span, resolution, resolution};
}

void DefaultSkewLimits(sOffsetLimits* out) {
  constexpr double kSkewSpan = 1e-4, kSkewResolution = 1e-15, kSkewStep = 1e-12;
  *out = {-kSkewSpan, kSkewSpan, kSkewResolution, kSkewStep};
}

void cFrontEnd::GetChoiceSetD(sSignalSet* out) {
  if (!out) return;
  *out = sSignalSet(4);
  out->Add(0);
}

const sFrontEndInputTable* cFrontEnd::GetInputTable() { return &kDefaultInput; }

void cFrontEnd::ProgramInput(int32_t inputCode) {
  // The impedance code stands in the bits above the three of the coupling.
  constexpr int32_t kCouplingBits = 3, kImpedanceMask = 0xF;
  // Code 26 is binary 11010: the shift drops the low 010 and leaves impedance 3.
  working_.impedance = (inputCode >> kCouplingBits) & kImpedanceMask;
  ApplyVertical();
}

void cFrontEnd::ApplyDefaults(int32_t flag) {
  working_.value = shadow_.value = defaults_.value;
  AcqLoopNeighbours().MarkGroupChanged(group_, flag);
}

void cFrontEnd::ResetSelections() { working_.choice[0] = working_.choice[1] = 2; }

// ---- HS front end

float cHSFrontEnd::AttenuationFactor() const {
  cAcqLoopNeighbours& n = AcqLoopNeighbours();
  return n.ProbeCalAttenFactor(input_) * n.ProbeGain(input_);
}

void cHSFrontEnd::SetRangeTables(const sRangeEntry* offsetTable, int32_t offsetCount,
                                 const sRangeEntry* positionTable, int32_t positionCount) {
  // The tables are kept by pointer, so they must outlive their use here. A null table gets count
  // 0, which ends the lookup loops at once.
  offsetTable_ = offsetTable;
  offsetCount_ = offsetTable ? offsetCount : 0;
  positionTable_ = positionTable;
  positionCount_ = positionTable ? positionCount : 0;
}

void cHSFrontEnd::GetScaleLimits(sScaleLimits* out) {
  if (out) *out = {0.008, 8.0, 0.0008};
}

void cHSFrontEnd::GetOffsetLimits(double scale, sOffsetLimits* out) {
  if (!out) return;
  cAcqLoopNeighbours& n = AcqLoopNeighbours();
  const float f = AttenuationFactor();
  const sFrontEndSettings& w = working_;
  *out = sOffsetLimits{};
  double probeMin = 0, probeMax = 0;
  // The probe's own range counts only when its mode is nonzero, forceTable is off and
  // ProbeOffsetRange succeeds, asked in that order. Otherwise the offset table decides; if no
  // entry fits, the limits keep their initial values until the shift below.
  if (n.ProbeRangeMode(input_) == 0 || probeCal_.forceTable ||
      !n.ProbeOffsetRange(input_, &probeMin, &probeMax)) {
    if (const sRangeEntry* e = FirstAtOrBelow(offsetTable_, offsetCount_, scale / f)) {
      out->low = e->minimum;
      out->high = e->maximum;
      out->resolution = e->step;
    }
  } else {
    const float gain = n.ProbeGain(input_);
    out->low = probeMin / gain;
    out->high = probeMax / gain;
  }
  // Position 2 at scale 0.5 shifts both limits by 1: up in mode 0, down in mode 2, not at all in
  // other modes. The working scale serves here and for the step; the scale argument only selects
  // the table entry.
  const double shift = static_cast<double>(w.position) * w.scale;
  if (w.offsetMode == 0) {
    out->low += shift;
    out->high += shift;
  } else if (w.offsetMode == 2) {
    out->low -= shift;
    out->high -= shift;
  }
  out->low = RoundToSignificant(out->low, kOffsetDigits);
  out->high = RoundToSignificant(out->high, kOffsetDigits);
  // At a working scale of 1 and f = 10 the step is 0.02 / 10 = 0.002, unless the resolution is
  // coarser.
  out->step = std::max(SnapTo125(w.scale * 0.02, kSnapNearest) / f, out->resolution);
}

void cHSFrontEnd::GetOffsetLimitsAtProbe(double scale, sOffsetLimits* out) {
  if (!out) return;
  GetOffsetLimits(scale, out);
  const float f = AttenuationFactor();
  // Dividing by f here cancels with the multiplication below, so the calibration offset counts in
  // full: f = 10, low = -1 and offset 0.5 give -0.95, then -9.5.
  if (probeCal_.calibrated) {
    out->low += probeCal_.offset / f;
    out->high += probeCal_.offset / f;
  }
  out->low *= f;
  out->high *= f;
  out->resolution *= f;
  out->step *= f;
}

void cHSFrontEnd::GetChoiceSetA(sSignalSet* out) {
  if (!out) return;
  *out = sSignalSet(4);
  out->Add(0);
  out->Add(1);
}

void cHSFrontEnd::GetChoiceSetB(sSignalSet* out) {
  if (!out) return;
  *out = sSignalSet(4);
  out->Add(0);
}

void cHSFrontEnd::GetChoiceSetC(sSignalSet* out) {
  if (!out) return;
  *out = sSignalSet(4);
  out->Add(0);
  out->Add(2);
}

void cHSFrontEnd::GetPositionLimits(sOffsetLimits* out) {
  if (!out) return;
  const float f = AttenuationFactor();
  const sFrontEndSettings& w = working_;
  *out = sOffsetLimits{};
  double entryStep = 0;
  if (const sRangeEntry* e = FirstAtOrBelow(positionTable_, positionCount_, w.scale * 8.0 / f)) {
    out->low = e->minimum;
    out->high = e->maximum;
    entryStep = e->step;
  }
  out->resolution = entryStep;
  out->step = std::max<double>(SnapTo125(w.scale * 0.02, kSnapBelow), entryStep);
  // With position 1 and refScale 0.5 the distance is 3 * 0.5 = 1.5, taken off the offset in mode 0
  // and added to it in mode 2.
  double shift = w.offset;
  if (w.offsetMode == 0)
    shift -= (4 - w.position) * w.refScale;
  else if (w.offsetMode == 2)
    shift += (4 - w.position) * w.refScale;
  out->low += shift;
  out->high += shift;
}

void cHSFrontEnd::GetPositionLimitsAtProbe(sOffsetLimits* out) {
  if (!out) return;
  GetPositionLimits(out);
  const float f = AttenuationFactor();
  out->low *= f;
  out->high *= f;
  // The calibration offset is added after the scaling, so it is not multiplied by f. Resolution
  // and step stay as GetPositionLimits left them.
  if (probeCal_.calibrated) {
    out->low += probeCal_.offset;
    out->high += probeCal_.offset;
  }
}

void cHSFrontEnd::SnapScale(double x, double* out) {
  if (!out || offsetCount_ == 0) return;
  int32_t match = offsetCount_;  // none matches: the last entry
  for (int32_t i = 0; i < offsetCount_; ++i)
    if (offsetTable_[i].maximum <= std::fabs(x)) {
      match = i;
      break;
    }
  // Steps back to the entry before the match, whose maximum still exceeds |x|. With maxima 10, 5
  // and 1, x = 3 matches index 2 and picks index 1; x = 12 stays at index 0, and x = 0.5 matches
  // nothing and takes the last.
  const int32_t pick = match == 0 ? 0 : match - 1;
  *out = SnapTo125(offsetTable_[pick].threshold / 8.0, kSnapAtOrAbove) * 8.0;
}

float cHSFrontEnd::GetBandwidth() { return g_InstrumentInfo.Model().bandwidth; }

double cHSFrontEnd::GetOffsetStep() { return AttenuationFactor() * 0.04; }

const sFrontEndInputTable* cHSFrontEnd::GetInputTable() {
  return input_ >= 1 && input_ <= 3 ? &kHsInputs[input_] : &kHsInputs[0];
}

void cHSFrontEnd::BindPanelKeys() {
  // The choices are cleared even for an input outside 0 to 3, which then binds no keys.
  for (sFrontEndSettings* r : {&working_, &defaults_}) r->choice[0] = r->choice[1] = 0;
  if (input_ < 0 || input_ > 3) return;
  cAcqLoopNeighbours& n = AcqLoopNeighbours();
  n.BindInputKey(kFreeKeyA[input_], group_, -1, kKeyMode);
  n.BindInputKey(kFreeKeyB[input_], group_, -1, kKeyMode);
  n.BindInputKey(kControlKey[input_], group_, kControlKeyId, kKeyMode);
  n.BindInputKey(kScaleKnob[input_], group_, kScaleControl, kKnobMode);
  n.BindInputKey(kOffsetKnob[input_], group_, kOffsetControl, kKnobMode);
  n.RefreshChannelInputChoices(input_);
}

void cHSFrontEnd::ResetSelections() {
  // Unlike the base version this leaves the working choices alone; only the shadow copy's second
  // choice and scale are reset.
  working_.value = defaults_.value;
  shadow_.choice[1] = 0;
  shadow_.scale = 1.0f;
}
