#include "analysis/masks/mask_scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_model.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_results.h"
#include "analysis/masks/mask_run_control.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/analysis_requests.h"
#include "core/system_events.h"
#include "math/derived_eval.h"
#include "math/window_geometry.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/mask_polygons.h"
#include "settings/setup_slots.h"

namespace mask_scaling {

// Set while a scaling reaction writes delta X or X2 for the other.
bool g_writingXPartner = false;

sMaskScaleCache g_cache;
sAlignParams g_params = AlignParamsOf(0);
// The mask in force is flipped from the file's (the inversion is toggled only when the switch
// and this differ: a recall or a re-apply that repeats the switch's value flips nothing).
bool g_maskInverted = false;

// Where scale to screen puts the mask: X1 2 divisions in, 6 divisions wide, the levels 3
// divisions either side of the centre.
constexpr double kLeftDivisions = 2.0, kWidthDivisions = 6.0, kLevelDivisions = 3.0;
// The X step: a millionth of X1, at least 1e-10 s.
constexpr double kXStepShare = 1e-6, kXStepFloor = 1e-10;
// Event bits of the scaling.
constexpr uint32_t kScaleRunEvent = 0x1000000;
constexpr uint32_t kScaledEvents = 0x1000800;
constexpr uint32_t kSourceUnsetEvent = 0x2000;
// The trigger settings the inversion and the locked acquisition read.
constexpr int32_t kTrigModeId = 2, kTrigEdgeSourceId = 7, kTrigAdvModeId = 115;
constexpr int32_t kTrigModeEdge = 0, kTrigModeAdvanced = 2, kTrigCommunication = 5;
constexpr int32_t kTrigSerialPolarityId = 120, kTrigSerialSourceId = 121, kTrigSerialKindId = 122,
                  kTrigSerialSymbolId = 123, kTrigSerialSymbols = 6;
constexpr int32_t kExternalTrigger = 36;
constexpr int32_t kExtSlopeId = 103, kExtLevelId = 104;
constexpr int32_t kChannelSlopeId = 16, kChannelLevelId = 17;
constexpr int32_t kChannelOffsetId = 4, kFunctionOffsetId = 7;
constexpr int32_t kRunKeysGroup = 43, kDisplayRefreshKeyId = 4;
constexpr int32_t kLastUpdatedGroup = 44;

bool MaskRunning() { return MaskEngineState().running; }

// A recall puts stored settings back: a setup file's, a slot's or the default (the recall depth
// counts only some of them; every one raises the reapply flag).
bool Recalling() { return IsRecallInProgress() || g_ReapplyFlag.load() > 0; }

void RaiseRunChange() {
  if (!MaskRunning()) return;
  RaiseSystemEvent(kScaleRunEvent);
  DefineMaskDatabase(true);
}

// The vertical offset control of a source (channel or function), else null.
sControl* SourceOffsetControl(int32_t source) {
  if (IsMaskChannelSource(source)) return FindControl(ChannelGroup(source), kChannelOffsetId);
  if (IsMaskFunctionSource(source))
    return FindControl(kMaskFirstFunctionGroup + source - kMaskFirstFunctionSource, kFunctionOffsetId);
  return nullptr;
}

void NegateControl(int32_t group, int32_t id) {
  if (sControl* c = FindControl(group, id)) {
    double v = 0.0;
    if (GetContinuousAsDouble(c, &v)) SetControlNumber(group, id, -v);
  }
}

// The trigger follows the mirrored source: a communication trigger's symbols and polarity, or
// an edge trigger's slope and level.
void InvertTrigger(bool sourceSet) {
  const int32_t mode = GetControlInt(kGroupTrigger, kTrigModeId);
  if (mode == kTrigModeAdvanced && GetControlInt(kGroupTrigger, kTrigAdvModeId) == kTrigCommunication) {
    const bool threeLevel = GetControlInt(kGroupTrigger, kTrigSerialKindId) == 0;
    for (int32_t i = 0; i < kTrigSerialSymbols; ++i) {
      const int32_t v = GetControlInt(kGroupTrigger, kTrigSerialSymbolId + i);
      const int32_t mirrored = threeLevel ? (v == 0 ? 2 : v == 2 ? 0 : v) : (v == 0 ? 1 : v == 1 ? 0 : 1);
      SetControlNumber(kGroupTrigger, kTrigSerialSymbolId + i, mirrored);
    }
    SetControlNumber(kGroupTrigger, kTrigSerialPolarityId,
                     GetControlInt(kGroupTrigger, kTrigSerialPolarityId) == 1 ? 0 : 1);
    const int32_t levelSource = GetControlInt(kGroupTrigger, kTrigSerialSourceId);
    if (sourceSet && IsMaskChannelSource(levelSource))
      NegateControl(ChannelGroup(levelSource), kChannelLevelId);
    ApplyTriggerLockedAcquisition();
    return;
  }
  if (mode != kTrigModeEdge || !sourceSet) return;
  const int32_t source = GetControlInt(kGroupTrigger, kTrigEdgeSourceId);
  int32_t group = -1, slopeId = 0, levelId = 0;
  if (IsMaskChannelSource(source)) {
    group = ChannelGroup(source), slopeId = kChannelSlopeId, levelId = kChannelLevelId;
  } else if (source == kExternalTrigger) {
    group = kGroupTrigger, slopeId = kExtSlopeId, levelId = kExtLevelId;
  }
  if (group < 0) return;
  SetControlNumber(group, slopeId, GetControlInt(group, slopeId) == 1 ? 0 : 1);
  NegateControl(group, levelId);
}

// A level written without binding the other.
void WriteLevelUnbound(int32_t id, double value) {
  const int32_t bind = GetControlInt(kMaskGroup, kMaskBindLevelsId);
  if (bind != 0) SetControlNumber(kMaskGroup, kMaskBindLevelsId, 0);
  SetControlNumber(kMaskGroup, id, value);
  if (bind != 0) SetControlNumber(kMaskGroup, kMaskBindLevelsId, bind);
}

}  // namespace mask_scaling

sMaskScaleCache& MaskScaleCache() { return mask_scaling::g_cache; }
const sAlignParams& CurrentAlignParams() { return mask_scaling::g_params; }
void LoadAlignParams() { mask_scaling::g_params = AlignParamsOf(GetControlInt(kMaskGroup, kMaskAutoFitId)); }

void OnMaskXScaleChanged(int32_t id) {
  using namespace mask_scaling;
  // Delta X and X2 write each other: the reaction to that write does not write back. Where their
  // rounding steps disagree the two otherwise went back and forth until the stack ran out.
  if (g_writingXPartner) return;
  g_writingXPartner = true;
  const double x1 = GetControlDouble(kMaskGroup, kMaskX1Id);
  if (id == kMaskX2Id) {
    SetContinuousDoubleById(kMaskGroup, kMaskXDeltaId, GetControlDouble(kMaskGroup, kMaskX2Id) - x1);
    if (sControl* c = FindControl(kMaskGroup, kMaskXDeltaId)) NotifyControlChanged(c);
  } else {
    UpdateMaskXStep();
    SetContinuousDoubleById(kMaskGroup, kMaskX2Id, x1 + GetControlDouble(kMaskGroup, kMaskXDeltaId));
    if (sControl* c = FindControl(kMaskGroup, kMaskX2Id)) NotifyControlChanged(c);
  }
  g_writingXPartner = false;
  g_cache.x1 = x1;
  g_cache.x2 = x1 + GetControlDouble(kMaskGroup, kMaskXDeltaId);
  RaiseRunChange();
  if (!g_cache.navigating) g_cache.horizontalReference = x1;
  MarkersFollowMaskScaling();
}

void OnMaskYScaleChanged() {
  mask_scaling::g_cache.zeroLevel = GetControlDouble(kMaskGroup, kMaskZeroLevelId);
  mask_scaling::g_cache.oneLevel = GetControlDouble(kMaskGroup, kMaskOneLevelId);
  mask_scaling::RaiseRunChange();
  MarkersFollowMaskScaling();
}

void OnMaskSourceChanged() {
  using namespace mask_scaling;
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  RaiseRunChange();
  if (!IsMaskChannelSource(source) && !IsMaskFunctionSource(source))
    RaiseSystemEvent(kSourceUnsetEvent);
  if (IsMaskChannelSource(source) && GetControlInt(kMaskGroup, kMaskTriggerChannelId) != source)
    SetControlNumber(kMaskGroup, kMaskTriggerChannelId, source);
  MarkersFollowMaskScaling();
}

void OnMaskUnitsChanged() {
  if (mask_scaling::Recalling()) return;
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  sMaskScreen screen;
  if (IsMaskChannelSource(source) && MaskScreenOf(source, &screen)) ConvertAutomaskTolerances(screen);
}

void ConvertAutomaskTolerances(const sMaskScreen& screen) {
  const double hd = screen.width / kMaskHorizontalDivisions;
  const double vd = screen.height / kMaskVerticalDivisions;
  if (!(hd > 0.0) || !(vd > 0.0) || !std::isfinite(hd) || !std::isfinite(vd)) return;
  if (GetControlInt(kMaskGroup, kMaskAutoUnitsId) == kMaskUnitsAbsolute) {
    SetControlNumber(kMaskGroup, kMaskAutoAbsXId, GetControlDouble(kMaskGroup, kMaskAutoRelXId) * hd);
    SetControlNumber(kMaskGroup, kMaskAutoAbsYId, GetControlDouble(kMaskGroup, kMaskAutoRelYId) * vd);
  } else {
    SetControlNumber(kMaskGroup, kMaskAutoRelXId, GetControlDouble(kMaskGroup, kMaskAutoAbsXId) / hd);
    SetControlNumber(kMaskGroup, kMaskAutoRelYId, GetControlDouble(kMaskGroup, kMaskAutoAbsYId) / vd);
  }
}

void OnAutoFitChanged() {
  LoadAlignParams();
  DrawMaskResultsPanel();
}

void OnInvertMaskChanged() {
  using namespace mask_scaling;
  LoadAlignParams();
  if (!CurrentAlignParams().invertible) {
    if (GetControlInt(kMaskGroup, kMaskInvertId) != 0) {
      SetOneOfNById(kMaskGroup, kMaskInvertId, 0);
      if (sControl* c = FindControl(kMaskGroup, kMaskInvertId)) NotifyControlChanged(c);
    }
    return;
  }
  const bool wanted = GetControlInt(kMaskGroup, kMaskInvertId) != 0;
  if (wanted == g_maskInverted) return;
  if (MaskPolygonsRecalled()) {
    // The recall wrote the slots back as they were saved: flipped as its switch says.
    g_maskInverted = wanted;
  } else if (Recalling()) {
    // The recall brings the levels, the kind, the offset and the trigger as they were saved with
    // this switch; only the slots, which it left as they were, follow the switch.
    InvertMask(false);
  } else if (!MaskFileState().setupRunning) {
    // A load inverts the mask it read at its end (its SETUP block may switch the inversion on).
    InvertMask(true);
    UpdateControls(0, kLastUpdatedGroup);
    SaveCurrentMask();
  }
  SetControlNumber(kRunKeysGroup, kDisplayRefreshKeyId, 0);
  RaiseSystemEvent(kSourceUnsetEvent);
  MarkMaskRegionsChanged();
  ApplyMaskTestState(true);
}

bool MaskScreenOf(int32_t source, sMaskScreen* screen) {
  sWindowGeometry g;
  if (!WindowGeometryOf(source, &g)) return false;
  screen->left = g.leftTime;
  screen->width = g.rightTime - g.leftTime;
  screen->centre = g.verticalCentre;
  screen->height = g.verticalSpan;
  return std::isfinite(screen->width) && screen->width > 0.0 && std::isfinite(screen->height) &&
         screen->height > 0.0;
}

void ScaleMaskToScreen() {
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  sMaskScreen screen;
  if (!DerivedEvalNeighbours().IsSignalDisplayed(source) || !MaskScreenOf(source, &screen)) {
    MaskNeighbours().ShowMessage(kMsgMaskNotOnWaveform);
    return;
  }
  ScaleMaskToScreen(screen);
}

void ScaleMaskToScreen(const sMaskScreen& screen) {
  using namespace mask_scaling;
  const double hd = screen.width / kMaskHorizontalDivisions;
  const double vd = screen.height / kMaskVerticalDivisions;
  if (!(hd > 0.0) || !(vd > 0.0) || !std::isfinite(hd) || !std::isfinite(vd)) {
    MaskNeighbours().ShowMessage(kMsgMaskNotOnWaveform);
    return;
  }
  const double x1 = screen.left + kLeftDivisions * hd;
  SetControlDoubleById(kMaskGroup, kMaskX1Id, x1, kReqQuiet);
  SetControlDoubleById(kMaskGroup, kMaskXDeltaId, kWidthDivisions * hd, kReqQuiet);
  // The levels are written free of each other and in an order in which they never meet.
  WriteLevelUnbound(kMaskOneLevelId, screen.centre + kLevelDivisions * vd);
  WriteLevelUnbound(kMaskZeroLevelId, screen.centre - kLevelDivisions * vd);
  if (GetControlDouble(kMaskGroup, kMaskOneLevelId) != screen.centre + kLevelDivisions * vd)
    WriteLevelUnbound(kMaskOneLevelId, screen.centre + kLevelDivisions * vd);
  g_cache.horizontalReference = x1;
  UpdateMaskXStep();
  RaiseSystemEvent(kScaledEvents);
  MarkMaskRegionsChanged();
}

void RestoreMaskScaling() {
  using namespace mask_scaling;
  const sMaskScaleCache c = g_cache;
  SetControlNumber(kMaskGroup, kMaskX1Id, c.x1);
  if (c.x2 != c.x1) SetControlNumber(kMaskGroup, kMaskXDeltaId, c.x2 - c.x1);
  if (c.zeroLevel != c.oneLevel) {
    WriteLevelUnbound(kMaskZeroLevelId, c.zeroLevel);
    WriteLevelUnbound(kMaskOneLevelId, c.oneLevel);
    WriteLevelUnbound(kMaskZeroLevelId, c.zeroLevel);
  }
  if (MaskRunning()) DefineMaskDatabase(true);
  MarkMaskRegionsChanged();
}

double MaskXStep() {
  using namespace mask_scaling;
  const double x1 = std::fabs(GetControlDouble(kMaskGroup, kMaskX1Id));
  if (kXStepShare * x1 > kXStepShare) return kXStepShare * x1;
  double stored = 0.0;
  if (sControl* c = FindControl(kMaskGroup, kMaskXDeltaId))
    stored = static_cast<const sLimitsDouble*>(c->value->continuous.limits)->resolution;
  return std::max(kXStepFloor, stored);
}

void UpdateMaskXStep() {
  sControl* delta = FindControl(kMaskGroup, kMaskXDeltaId);
  sControl* x2 = FindControl(kMaskGroup, kMaskX2Id);
  if (delta == nullptr || delta->kind != kControlContinuous) return;
  auto* dl = static_cast<sLimitsDouble*>(delta->value->continuous.limits);
  dl->stepA = MaskXStep();
  if (x2 == nullptr || x2->kind != kControlContinuous) return;
  auto* xl = static_cast<sLimitsDouble*>(x2->value->continuous.limits);
  const double x1 = GetControlDouble(kMaskGroup, kMaskX1Id);
  const double lo = dl->min + x1, hi = dl->max + x1;
  xl->min = std::isfinite(lo) ? lo : -std::numeric_limits<double>::max();
  xl->max = std::isfinite(hi) ? hi : std::numeric_limits<double>::max();
  xl->stepA = dl->stepA;
}

void MaskReadAsInFile() {
  mask_scaling::g_maskInverted = false;
  TakeMaskPolygonsRecalled();
}

void MaskInForceFollowsSwitch() {
  mask_scaling::g_maskInverted = GetControlInt(kMaskGroup, kMaskInvertId) != 0;
  TakeMaskPolygonsRecalled();
}

void InvertMask(bool withSettings) {
  using namespace mask_scaling;
  const int32_t kind = GetControlInt(kMaskGroup, kMaskAutoFitId);
  if (!AlignParamsOf(kind).invertible) return;
  g_maskInverted = !g_maskInverted;
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n) {
    sMaskPolygon* p = GetMaskPolygon(n);
    if (p == nullptr || p->vertices == nullptr) continue;
    for (int32_t i = 0; i < p->count; ++i) {
      float& y = p->vertices[i].y;
      if (y == kMaskEdgeHigh) y = kMaskEdgeLow;
      else if (y == kMaskEdgeLow) y = kMaskEdgeHigh;
    }
  }
  MarkMaskRegionsChanged();
  if (!withSettings) return;
  SetControlNumber(kMaskGroup, kMaskAutoFitId, MirrorMaskKind(kind));
  LoadAlignParams();
  const double zero = GetControlDouble(kMaskGroup, kMaskZeroLevelId);
  WriteLevelUnbound(kMaskOneLevelId, 2.0 * zero - GetControlDouble(kMaskGroup, kMaskOneLevelId));
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  const bool sourceSet = IsMaskChannelSource(source) || IsMaskFunctionSource(source);
  if (sControl* offset = SourceOffsetControl(source)) {
    double v = 0.0;
    if (GetContinuousAsDouble(offset, &v)) SetControlNumber(offset->group, offset->id, -v);
  }
  InvertTrigger(sourceSet);
}

void ApplyTriggerLockedAcquisition() {
  // The rule itself (the rate a bit time needs, the modes it fixes) is the acquisition settings'.
  sControl* rateMode = FindControl(kGroupAcquisitionForMask, kAcqRateMode);
  sControl* depthMode = FindControl(kGroupAcquisitionForMask, kAcqDepthMode);
  if (rateMode) MarkControlRefresh(rateMode);
  if (depthMode) MarkControlRefresh(depthMode);
  ApplyCommunicationAcquisition();
}
