#include "settings/mask_group.h"

#include <cmath>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/source_names.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/setup_slots.h"

namespace mask_group {

cContract<cMaskGroupNeighbours> g_maskGroupNeighbours;

constexpr int32_t kGroup = 23;
// Controls whose change the mask test reacts to.
constexpr int32_t kReacting[] = {0,  1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                 17, 22, 23, 24, 25, 26, 27, 45, 46, 48, 49, 50, 51, 54, 55, 57,
                                 58, 59, 60, 61, 66, 67, 68, 69, 70, 71, 72, 77, 81, 82, 85, 86,
                                 88, 89, 90, 91, 92};

void Notify(sControl* control, uint32_t) {
  if (control != nullptr) MaskGroupNeighbours().ControlChanged(control->id);
}

struct sIntLimits {
  int32_t id, minimum, maximum, initial;
};
// # failures (twice), # waveforms, # samples.
constexpr sIntLimits kCounts[] = {
    {24, 1, 1000000000, 1}, {25, 1, 1000000000, 1}, {26, 1, 1000000000, 1000},
    {27, 1, 2147483647, 1000000}};
// run until: forever.
constexpr int32_t kRunUntilId = 23, kForever = 1;
constexpr int32_t kMinutesId = 71;
constexpr float kMinutesDefault = 1.0f, kMinutesMax = 35791394.0f;  // int32 seconds
constexpr int32_t kOneLevelId = 5;
// The scaling's times (X1, delta X) and the levels, margin percentage and minutes: the finest
// steps they take.
constexpr int32_t kTimeIds[] = {2, 3, 70};
constexpr double kTimeResolution = 1e-15;
constexpr int32_t kFloatIds[] = {4, 5, 51, 71};
constexpr float kFloatResolution = 1e-6f;

// The scaling: X1, delta X, X2 and the two levels. A value that is not finite, a delta X of 0 or
// an X2 on X1, and a level on the other level are refused: mask units divide by both spans.
constexpr int32_t kX1Id = 2, kXDeltaId = 3, kZeroLevelId = 4, kX2Id = 70, kBindLevelsId = 67;
// Automask tolerances (relative in divisions, absolute in seconds and vertical units), the align
// search time (seconds) and the amplitudes of the align levels, with their defaults.
struct sFloatLimits {
  int32_t id;
  float minimum, maximum, initial;
};
constexpr sFloatLimits kFloats[] = {
    {18, 0.0f, 5.0f, 0.2f}, {19, 0.0f, 4.0f, 0.5f}, {21, 0.0f, 1e6f, 0.1f},
    {73, 0.1f, 3600.0f, 5.0f}, {74, -1e6f, 1e6f, 0.0f}, {75, -1e6f, 1e6f, 1.0f}};
constexpr int32_t kAbsoluteTimeToleranceId = 20;
constexpr double kAbsoluteTimeToleranceDefault = 1e-9;

// The choices the dialogs offer: the sources a mask can be scaled to (the channels and the
// functions) and the run-until modes, each with its name; the other values of these records
// are no choice.
constexpr int32_t kSourceId = 1, kAutomaskSourceId = 16;
constexpr int32_t kChannelSources = 4, kFirstFunctionSource = 44, kFunctionSources = 8;
constexpr int32_t kSourceSetSize = 55;
// The last source value stands for none: a mask test without a source.
constexpr int32_t kNoSource = kSourceSetSize - 1;
constexpr const char* kNoSourceName = "none";
struct sNamedMode {
  int32_t value;
  const char* name;
};
// The list offers forever, a number of waveforms and a time; the other limit bits are honoured
// when a setup or the mask test sets them.
constexpr sNamedMode kRunUntilModes[] = {{1, "forever"}, {2, "waveforms"}, {0x20, "time"}};
constexpr int32_t kRunUntilSetSize = 0x21;
sSignalSet g_sourceChoices(kSourceSetSize), g_runUntilChoices(kRunUntilSetSize);
const char* g_sourceNames[kSourceSetSize] = {};
const char* g_runUntilNames[kRunUntilSetSize] = {};

void NameChoices(sControl* c, const char* const* names, sSignalSet* allowed) {
  if (c == nullptr || c->kind != kControlOneOfN) return;
  sOneOfNValue& v = c->value->oneofn;
  for (int32_t i = 0; i < v.count; ++i) {
    const int32_t value = v.entries[i].value;
    if (value >= 0 && allowed->Contains(value)) v.entries[i].name = &names[value];
  }
  v.allowed = allowed;
}

void NameMaskChoices(sControl* (*find)(int32_t group, int32_t id)) {
  for (int32_t s = 0; s < kChannelSources; ++s) g_sourceChoices.Add(s);
  for (int32_t s = kFirstFunctionSource; s < kFirstFunctionSource + kFunctionSources; ++s)
    g_sourceChoices.Add(s);
  for (int32_t s = 0; s < kSourceSetSize; ++s)
    if (g_sourceChoices.Contains(s)) g_sourceNames[s] = GetSourceNameById(s);
  g_sourceChoices.Add(kNoSource);
  g_sourceNames[kNoSource] = kNoSourceName;
  for (const sNamedMode& m : kRunUntilModes) {
    g_runUntilChoices.Add(m.value);
    g_runUntilNames[m.value] = m.name;
  }
  NameChoices(find(kGroup, kSourceId), g_sourceNames, &g_sourceChoices);
  NameChoices(find(kGroup, kAutomaskSourceId), g_sourceNames, &g_sourceChoices);
  NameChoices(find(kGroup, kRunUntilId), g_runUntilNames, &g_runUntilChoices);
}

// A binding update of the other level is under way (it must not bind back).
bool g_bindingUpdate = false;

bool ReadRequestNumber(const sControl* c, const sControlRequest* r, double* out) {
  if (r->flags & (kReqStep | kReqUseStored | kReqQuery)) return false;
  *out = c->value->continuous.subtype == kSubtypeDouble ? r->value.d : r->value.f;
  return true;
}

uint16_t ApplyScaling(sControl* c, sControlRequest* r) {
  double v = 0.0;
  double now = 0.0;
  GetContinuousAsDouble(c, &now);
  // A recall or a reset puts stored values back as they were; a value already there changes
  // nothing. Only a new value is held to the rules.
  if (ReadRequestNumber(c, r, &v) && v != now && !IsRecallInProgress()) {
    bool refused = !std::isfinite(v);
    if (c->id == kXDeltaId) refused = refused || v == 0.0;
    // X2 on X1 gives the mask no width; before it has one (Delta X 0, as after a reset) X2 only
    // follows X1 there.
    if (c->id == kX2Id)
      refused = refused || (v == GetControlDouble(kGroup, kX1Id) &&
                            GetControlDouble(kGroup, kXDeltaId) != 0.0);
    if (c->id == kZeroLevelId || c->id == kOneLevelId) {
      const int32_t other = c->id == kZeroLevelId ? kOneLevelId : kZeroLevelId;
      const bool bound = GetControlInt(kGroup, kBindLevelsId) != 0 && !g_bindingUpdate &&
                         !(r->flags & kReqUseStored);
      // Bound levels move together and never meet; free ones must not meet.
      refused = refused || (!bound && static_cast<float>(v) ==
                                          static_cast<float>(GetControlDouble(kGroup, other)));
    }
    if (refused) return kResultNotValid;
  }
  double before = 0.0;
  GetContinuousAsDouble(c, &before);
  const uint16_t result = ApplyContinuousBySubtype(c, r);
  // A recall puts both levels back as they were stored: neither drags the other along.
  const bool putBack = (r->flags & kReqUseStored) || IsRecallInProgress() || g_ReapplyFlag.load() > 0;
  if ((c->id == kZeroLevelId || c->id == kOneLevelId) && result == kResultChanged && !putBack &&
      GetControlInt(kGroup, kBindLevelsId) != 0 && !g_bindingUpdate) {
    double after = before;
    GetContinuousAsDouble(c, &after);
    const int32_t other = c->id == kZeroLevelId ? kOneLevelId : kZeroLevelId;
    g_bindingUpdate = true;
    SetControlNumber(kGroup, other, GetControlDouble(kGroup, other) + (after - before));
    g_bindingUpdate = false;
  }
  return result;
}

}  // namespace mask_group

cMaskGroupNeighbours& MaskGroupNeighbours() { return mask_group::g_maskGroupNeighbours.Get(); }
void InstallMaskGroupNeighbours(std::unique_ptr<cMaskGroupNeighbours> impl) {
  mask_group::g_maskGroupNeighbours.Install(std::move(impl));
}

void MaskGroupAfterInit(int32_t) { MaskGroupNeighbours().AfterInit(); }
// The stored values come back into the live cells as for every group; the owner then follows.
void MaskGroupReapply(int32_t group, int32_t force) {
  MaskGroupNeighbours().Reapply(force);
  MarkGroupChanged(group, 0, force);
}
void MaskGroupReset(int32_t group) {
  ResetGroupDefaults(group, 0);
  MaskGroupNeighbours().Reset();
}

ControlNotifyFn MaskControlHandler(int32_t id) {
  for (int32_t r : mask_group::kReacting)
    if (r == id) return mask_group::Notify;
  return nullptr;
}

void SetMaskGroupLimits(sControl* (*find)(int32_t group, int32_t id)) {
  using namespace mask_group;
  NameMaskChoices(find);
  for (const sIntLimits& l : kCounts) {
    sControl* c = find(kGroup, l.id);
    if (c == nullptr || c->kind != kControlContinuous) continue;
    sContinuousValue& v = c->value->continuous;
    auto* limits = static_cast<sLimitsInt*>(v.limits);
    limits->min = l.minimum;
    limits->max = l.maximum;
    *static_cast<int32_t*>(v.current) = l.initial;
    *const_cast<int32_t*>(static_cast<const int32_t*>(v.defaultValue)) = l.initial;
    if (v.shadow) *static_cast<int32_t*>(v.shadow) = l.initial;
  }
  for (int32_t id : {kX1Id, kXDeltaId, kZeroLevelId, kOneLevelId, kX2Id})
    if (sControl* c = find(kGroup, id); c && c->kind == kControlContinuous) c->apply = ApplyScaling;
  for (const sFloatLimits& l : kFloats) {
    sControl* c = find(kGroup, l.id);
    if (c == nullptr || c->kind != kControlContinuous || c->value->continuous.subtype != kSubtypeFloat)
      continue;
    sContinuousValue& v = c->value->continuous;
    auto* limits = static_cast<sLimitsFloat*>(v.limits);
    limits->min = l.minimum;
    limits->max = l.maximum;
    limits->resolution = kFloatResolution;  // without a step a value rounds to nothing
    *static_cast<float*>(v.current) = l.initial;
    *const_cast<float*>(static_cast<const float*>(v.defaultValue)) = l.initial;
    if (v.shadow) *static_cast<float*>(v.shadow) = l.initial;
  }
  if (sControl* c = find(kGroup, kAbsoluteTimeToleranceId); c && c->kind == kControlContinuous &&
                                                             c->value->continuous.subtype == kSubtypeDouble) {
    sContinuousValue& v = c->value->continuous;
    static_cast<sLimitsDouble*>(v.limits)->min = 0.0;
    static_cast<sLimitsDouble*>(v.limits)->resolution = kTimeResolution;
    *static_cast<double*>(v.current) = kAbsoluteTimeToleranceDefault;
    *const_cast<double*>(static_cast<const double*>(v.defaultValue)) = kAbsoluteTimeToleranceDefault;
    if (v.shadow) *static_cast<double*>(v.shadow) = kAbsoluteTimeToleranceDefault;
  }
  for (int32_t id : kTimeIds)
    if (sControl* c = find(kGroup, id); c && c->kind == kControlContinuous &&
                                       c->value->continuous.subtype == kSubtypeDouble)
      static_cast<sLimitsDouble*>(c->value->continuous.limits)->resolution = kTimeResolution;
  for (int32_t id : kFloatIds)
    if (sControl* c = find(kGroup, id); c && c->kind == kControlContinuous &&
                                       c->value->continuous.subtype == kSubtypeFloat)
      static_cast<sLimitsFloat*>(c->value->continuous.limits)->resolution = kFloatResolution;
  if (sControl* c = find(kGroup, kMinutesId); c && c->kind == kControlContinuous) {
    sContinuousValue& v = c->value->continuous;
    auto* limits = static_cast<sLimitsFloat*>(v.limits);
    limits->min = 0.0f;
    limits->max = kMinutesMax;
    *static_cast<float*>(v.current) = kMinutesDefault;
    *const_cast<float*>(static_cast<const float*>(v.defaultValue)) = kMinutesDefault;
    if (v.shadow) *static_cast<float*>(v.shadow) = kMinutesDefault;
  }
  if (sControl* c = find(kGroup, kOneLevelId); c && c->kind == kControlContinuous) {
    sContinuousValue& v = c->value->continuous;
    *static_cast<float*>(v.current) = 1.0f;
    *const_cast<float*>(static_cast<const float*>(v.defaultValue)) = 1.0f;
    if (v.shadow) *static_cast<float*>(v.shadow) = 1.0f;
  }
  if (sControl* c = find(kGroup, kRunUntilId); c && c->kind == kControlOneOfN) {
    sOneOfNValue& v = c->value->oneofn;
    *v.current = kForever;
    *const_cast<int32_t*>(v.defaultValue) = kForever;
    if (v.shadow) *v.shadow = kForever;
  }
}
