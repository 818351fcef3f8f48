/*
 * Holds the settings records of the probe inputs and derives from them the gains, offsets, skew,
 * units and calibration answers that callers ask for. The accessors read the current record at
 * each call and cache nothing, so a changed field shows in the next result. Default gain is built
 * from the record's ratio, settings groups, adapters and head; calibrated values replace defaults
 * only when they are selected and their status allows it. To apply a record, the fields without a
 * control are copied by byte range and the others reach the current record through the controls,
 * which ApplyShadowValues sets from their stored values.
 */
#include "probes/probe_settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/contract.h"
#include "core/instrument_info.h"
#include "probes/probe.h"
#include "probes/probe_controls.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_manager.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"

bool g_ProbeLoading = false;
bool g_ProbeStartupDetection = false;
bool g_ProbeCalRunning = false;
// While this is up, GetProbeSkew answers with the record's own calSkew, whatever skewInUse, the
// status or the head selection say.
bool g_SkewCalRunning = false;
bool g_ProbeNoRestore = false;

namespace {

constexpr sUnits kVolts = {kUnitVolt, kUnitConstant, 1, 0};
constexpr sUnits kRatio = {kUnitRatio, kUnitConstant, 1, 0};
// 1 January 1999, a Friday.
constexpr sTimeStamp kDefaultCalDate = {0, 0, 0, 0, 1, 1, 39, 5};
// Stands in for 1 / product in GetProbeHardwareAttenuation when the product is 0.
constexpr float kNoHardwareAttenuation = 1000000.0f;
// Head types run from 0 to 23. The count itself, passed as a type to InitHeadRecordFromProbe, asks
// for the probe's default head.
constexpr int32_t kHeadTypeCount = 24;
constexpr int32_t kLastUpdateGroup = 44;

// Starts from zeros and then sets the fields for which 0 would be wrong. Gains and ratios become 1
// so that they change nothing when multiplied or inverted, and attenDb can stay 0 because a ratio
// of 1 is 0 dB.
sProbeSettings MakeDefaultRecord() {
  sProbeSettings r{};
  r.units = kVolts;
  r.probeUnits = kVolts;
  r.attenRatio = 1.0f;
  r.attenUnits = kRatio;
  r.defaultOffsetGain = 1.0f;
  r.calGain = 1.0f;
  r.calOffsetGain = 1.0f;
  r.attenDate = kDefaultCalDate;
  r.attenStatus = kCalStatusNone;
  r.attenInUse = kUseDefault;
  r.skewDate = kDefaultCalDate;
  r.skewStatus = kCalStatusNone;
  r.skewInUse = kUseDefault;
  std::snprintf(r.editHeadLabel, sizeof r.editHeadLabel, "Head");
  for (int32_t i = 0; i < kProbeHeadEntries; ++i) {
    sProbeHeadRecord& h = r.heads[i];
    // Labels count from 1. The longest, "Head10", takes 7 bytes with its terminator and so fits
    // the 8-byte field.
    std::snprintf(h.label, sizeof h.label, "Head%d", i + 1);
    // 0 is a valid head type, so an empty entry needs -1; CompactHeadRecords relies on it.
    h.type = -1;
    h.gain = 1.0f;
    h.defaultOffsetGain = 1.0f;
    h.calGain = 1.0f;
    h.calOffsetGain = 1.0f;
    h.attenStatus = kCalStatusNone;
    h.skewStatus = kCalStatusNone;
  }
  r.extAttenUnits = kRatio;
  r.extUnits = kVolts;
  r.extRatio = 1.0f;
  return r;
}

// Must stay above the two arrays: objects in one source file are initialised in order of
// definition, and the arrays copy this one.
const sProbeSettings kDefaultRecord = MakeDefaultRecord();
// Until a probe's records are found, every input holds the default record: a control applied
// from its stored value before then finds a value it allows.
sProbeSettings g_current[kProbeInputs] = {kDefaultRecord, kDefaultRecord, kDefaultRecord, kDefaultRecord};
sProbeSettings g_shadow[kProbeInputs] = {kDefaultRecord, kDefaultRecord, kDefaultRecord, kDefaultRecord};

// Brings an input number into 0-3 so that it can index the arrays: -1 gives 0 and 7 gives 3. An
// accessor using it answers for the nearest input instead of failing.
int32_t Clamp(int32_t n) { return n < 0 ? 0 : n >= kProbeInputs ? kProbeInputs - 1 : n; }

// Null for an input outside 0-3 and while there is no probe manager, so callers have a single null
// test for both cases.
cProbe* ProbeSettingsProbeOf(int32_t n) {
  return g_ProbeManager && n >= 0 && n < kProbeInputs ? g_ProbeManager->GetProbe(n) : nullptr;
}

// Any other status counts as not calibrated, including the 0 of a cleared record and
// kCalStatusNotCalibratable.
bool Calibrated(uint32_t status) { return status == kCalStatusDone || status == kCalStatusAccepted; }

// The active calibration set: the selected head entry when a head is in use and the selection is
// below 10, else the record's own fields.
struct sActiveSet {
  float defaultZero, defaultOffsetGain, defaultSkew;
  float calGain, calZero, calOffsetGain, calSkew;
  uint32_t attenStatus, skewStatus;
  const sTimeStamp* attenDate;
  const sTimeStamp* skewDate;
  bool head;
};

// Values are copied, but the two date pointers point into the current record and follow later
// changes to it. With a head in use and a selection of 10 or more, the record's own fields are
// returned, whereas GetSelectedHeadRecord gives null for the same state.
sActiveSet ActiveSet(int32_t n) {
  const sProbeSettings& r = g_current[Clamp(n)];
  if (n >= 0 && n < kProbeInputs && r.headInUse == 1 && r.selectedHead < kProbeHeadEntries) {
    const sProbeHeadRecord& h = r.heads[r.selectedHead];
    return {h.defaultZero, h.defaultOffsetGain, h.defaultSkew, h.calGain,   h.calZero,
            h.calOffsetGain, h.calSkew, h.attenStatus, h.skewStatus, &h.attenDate,
            &h.skewDate, true};
  }
  return {r.defaultZero, r.defaultOffsetGain, r.defaultSkew, r.calGain,   r.calZero,
          r.calOffsetGain, r.calSkew, r.attenStatus, r.skewStatus, &r.attenDate,
          &r.skewDate, false};
}

// The chosen factor of a settings group (0 when the choice is not one of its settings).
float ChosenFactor(cProbe* p, int32_t n, int32_t g) {
  cProbeCtrlGrp* grp = p ? p->GetCtrlGrp(g) : nullptr;
  const sProbeSettingDesc* s =
      grp && g < kProbeSettingsGroups
          ? grp->GetSetting(static_cast<int32_t>(g_current[n].groupSettings[g]))
          : nullptr;
  return s ? s->gainFactor : 0.0f;
}

// Product of the chosen factors of the groups of `kind` (-1: every group), zeros skipped.
float GroupProduct(int32_t n, int32_t kind) {
  cProbe* p = ProbeSettingsProbeOf(n);
  float product = 1.0f;
  for (int32_t g = 0; p && g < p->GetCtrlGrpCount() && g < kProbeSettingsGroups; ++g) {
    if (kind >= 0 && p->GetCtrlGrp(g)->GetKind() != kind) continue;
    const float f = ChosenFactor(p, n, g);
    if (f != 0.0f) product *= f;
  }
  return product;
}

}  // namespace

// ---- Records and neighbours

sProbeSettings& ProbeCurrentRecord(int32_t n) { return g_current[Clamp(n)]; }
sProbeSettings& ProbeShadowRecord(int32_t n) { return g_shadow[Clamp(n)]; }
const sProbeSettings& ProbeDefaultRecord() { return kDefaultRecord; }

// Leaves zeros, not the default record: head types become 0 instead of -1, and ratios and gains
// become 0 instead of 1. The divisions in the gain functions test for 0 and so cope with a cleared
// record.
void ClearProbeRecords() {
  for (int32_t n = 0; n < kProbeInputs; ++n) {
    std::memset(&g_current[n], 0, sizeof g_current[n]);
    std::memset(&g_shadow[n], 0, sizeof g_shadow[n]);
  }
  g_ProbeLoading = g_ProbeStartupDetection = g_ProbeCalRunning = g_SkewCalRunning = false;
  g_ProbeNoRestore = false;
}

namespace {
cContract<cProbeSettingsNeighbours> g_probeSettingsNeighbours;

// The bytes of the record that no probe control carries (copied directly by every apply).
struct sByteRange {
  size_t from, to;  // [from, to)
};
// These are raw offsets into the packed record, so a field that is moved, added or given a control
// needs this table changed too. The 12-byte ranges from 52, 68 and 92 are units without their
// first word, and the five 4-byte ranges from 168 to 204 are the adapter types without their
// selections. Model, serial and descriptorWord (4-44) are not listed; ApplyShadowValues copies
// those.
constexpr sByteRange kDirectFields[] = {{0, 4},     {52, 64},   {68, 80},   {92, 104},
                                        {104, 136}, {140, 160}, {168, 172}, {176, 180},
                                        {184, 188}, {192, 196}, {200, 204}, {228, 908}};
}  // namespace

// Both records must be distinct objects, since memcpy does not allow overlapping ranges.
void CopyDirectFields(sProbeSettings* to, const sProbeSettings& from) {
  auto* t = reinterpret_cast<uint8_t*>(to);
  const auto* f = reinterpret_cast<const uint8_t*>(&from);
  for (const sByteRange& r : kDirectFields) std::memcpy(t + r.from, f + r.from, r.to - r.from);
}

// Works as the complement of CopyDirectFields: it takes over the whole record and then puts the
// old direct fields back. No second table is needed, and the two functions together cover all the
// bytes.
void CopyControlFields(sProbeSettings* to, const sProbeSettings& from) {
  sProbeSettings keep = *to;
  *to = from;
  CopyDirectFields(to, keep);
}

cProbeSettingsNeighbours& ProbeSettingsNeighbours() { return g_probeSettingsNeighbours.Get(); }
void InstallProbeSettingsNeighbours(std::unique_ptr<cProbeSettingsNeighbours> impl) {
  g_probeSettingsNeighbours.Install(std::move(impl));
}

void cProbeSettingsNeighbours::MarkProbeControlsChanged(int32_t n) { MarkProbeListChanged(n); }

void cProbeSettingsNeighbours::MarkScalingControlsChanged(int32_t n) {
  // Ids without a control on this input are skipped.
  for (int32_t id = kPcExtScaling; id <= probe_ctl::kExtOffset; ++id)
    if (sControl* c = ProbeControl(n, id)) MarkControlChanged(c);
}

// Expects the shadow record to be filled beforehand. It does not copy the ranges of kDirectFields,
// so a caller that wants those applied has to copy them itself.
void cProbeSettingsNeighbours::ApplyShadowValues(int32_t n) {
  if (n < 0 || n >= kProbeInputs) return;
  // The names no control carries come with the record.
  std::memcpy(g_current[n].model, g_shadow[n].model, sizeof g_current[n].model);
  std::memcpy(g_current[n].serial, g_shadow[n].serial, sizeof g_current[n].serial);
  g_current[n].descriptorWord = g_shadow[n].descriptorWord;
  // Every control of the input from its stored value, then what their callbacks marked.
  for (sControl* const* c = GetProbeControlList(n); c && *c; ++c) {
    // Momentary controls are passed over, so applying a record does not operate them.
    if ((*c)->kind == kControlMomentary) continue;
    sControlRequest r{};
    r.flags = kReqUseStored | kReqQuiet;
    SetControl(*c, &r);
  }
  // Comes after the loop so that the update pass runs once, with every control already at its new
  // value.
  UpdateControls(0, kLastUpdateGroup);
}

void cProbeSettingsNeighbours::SetProbeControl(int32_t n, int32_t id, int32_t value) {
  if (n < 0 || n >= kProbeInputs) return;
  if (sControl* c = ProbeControl(n, id)) {
    sControlRequest r{};
    r.value.i = value;
    SetControl(c, &r);
  }
}

void cProbeSettingsNeighbours::RefreshProbeControl(int32_t n, int32_t id) {
  if (sControl* c = ProbeControl(n, id)) MarkControlRefresh(c);
}

// A channel set that is not empty decides alone; the channel count is used only when the set is
// empty. With a count of 2 and an empty set, inputs 0 and 1 are present.
bool IsProbeInputPresent(int32_t n) {
  if (n < 0 || n >= kProbeInputs) return false;
  if (!g_ModelAnalogInputs.IsEmpty()) return g_ModelAnalogInputs.Contains(n);
  return n < g_InstrumentInfo.GetAnalogChannelCount();
}

// ---- Gains

float ProbeSettingsGainProduct(int32_t n) { return GroupProduct(Clamp(n), -1); }

// Gains of 0 and selections that find no adapter are skipped, so the result stays 1 when no slot
// contributes.
float ProbeAdapterGainProduct(int32_t n) {
  cProbe* p = ProbeSettingsProbeOf(n);
  if (!p || p->GetAdapterCount() == 0) return 1.0f;
  float product = 1.0f;
  for (const sProbeAdapterSlot& slot : g_current[Clamp(n)].adapters) {
    cProbeAdapter* a = p->GetAdapter(static_cast<int32_t>(slot.selection));
    const float g = a ? a->GetGain() : 0.0f;
    if (g != 0.0f) product *= g;
  }
  return product;
}

// With the head list in use the gain comes from the selected entry, and a missing entry or a gain
// of 0 counts as 1. Otherwise it comes from the probe's own head of type headType, with 1 when
// there is none.
float ProbeHeadGain(int32_t n) {
  const sProbeSettings& r = g_current[Clamp(n)];
  if (r.headInUse == 1) {
    if (const sProbeHeadRecord* h = GetSelectedHeadRecord(n)) return h->gain != 0.0f ? h->gain : 1.0f;
    return 1.0f;
  }
  cProbe* p = ProbeSettingsProbeOf(n);
  cProbeHead* head = p ? p->GetHead(static_cast<int32_t>(r.headType)) : nullptr;
  return head ? head->GetGain() : 1.0f;
}

// Gain is the reciprocal of the attenuation ratio, times the three products. A ratio of 10, one
// group factor of 0.5, no adapter and a head gain of 1 give 0.1 x 0.5 = 0.05, which
// GetDefaultProbeAttenuation turns into 20.
float GetDefaultProbeGain(int32_t n) {
  const float ratio = g_current[Clamp(n)].attenRatio;
  const float base = ratio != 0.0f ? 1.0f / ratio : 1.0f;
  return base * ProbeSettingsGainProduct(n) * ProbeAdapterGainProduct(n) * ProbeHeadGain(n);
}

float GetDefaultProbeAttenuation(int32_t n) {
  const float g = GetDefaultProbeGain(n);
  return g != 0.0f ? 1.0f / g : 1.0f;
}

// A head entry's calGain is returned alone, without the group and adapter products, and counts as
// 1 when uncalibrated or 0. The record's calGain replaces the ratio and the head gain but is still
// multiplied by the groups and adapters; when uncalibrated, the default gain is returned.
float GetCalibratedProbeGain(int32_t n) {
  const sActiveSet a = ActiveSet(n);
  if (a.head) return Calibrated(a.attenStatus) && a.calGain != 0.0f ? a.calGain : 1.0f;
  if (!Calibrated(a.attenStatus)) return GetDefaultProbeGain(n);
  const float product = ProbeSettingsGainProduct(n) * ProbeAdapterGainProduct(n) * a.calGain;
  return product != 0.0f ? product : 1.0f;
}

float GetCalibratedProbeAttenuation(int32_t n) {
  const float g = GetCalibratedProbeGain(n);
  return g != 0.0f ? 1.0f / g : 1.0f;
}

// Needs both the user's choice of calibrated values and a calibrated status; if either is missing,
// the default gain applies.
float GetEffectiveProbeGain(int32_t n) {
  const uint32_t status =
      g_current[Clamp(n)].attenInUse == kUseCalibrated ? ActiveSet(n).attenStatus : kCalStatusNone;
  return Calibrated(status) ? GetCalibratedProbeGain(n) : GetDefaultProbeGain(n);
}

// Returns the reciprocal of the effective gain, so the number is an attenuation: an effective gain
// of 0.1 gives 10.
float GetProbeGain(int32_t n) {
  const float g = GetEffectiveProbeGain(n);
  return g != 0.0f ? 1.0f / g : 1.0f;
}

// Leaves out the record's attenRatio and the groups of other kinds. Group and adapter factors of 0
// are already skipped, but a probe head's gain is passed on as it is and can make the product 0.
float GetProbeHardwareAttenuation(int32_t n) {
  const float product =
      GroupProduct(Clamp(n), kGrpAtten) * ProbeAdapterGainProduct(n) * ProbeHeadGain(n);
  return product != 0.0f ? 1.0f / product : kNoHardwareAttenuation;
}

float GetProbeKind0SettingsGain(int32_t n) { return GroupProduct(Clamp(n), kGrpGain); }

// The reciprocal of the external ratio: 10 gives 0.1. Scaling that is off, or a ratio of 0, gives
// the neutral 1.
float GetProbeCalAttenFactor(int32_t n) {
  const sProbeSettings& r = g_current[Clamp(n)];
  return r.extScaling == 1 && r.extRatio != 0.0f ? 1.0f / r.extRatio : 1.0f;
}
float GetProbeCalOffset(int32_t n) {
  const sProbeSettings& r = g_current[Clamp(n)];
  return r.extScaling == 1 ? r.extOffset : 0.0f;
}
bool IsExternalScalingOn(int32_t n) { return g_current[Clamp(n)].extScaling == 1; }
// Differs from IsExternalScalingOn for stored values other than 0 and 1: those count as present
// here but are not applied as scaling.
bool HasExternalScaling(int32_t n) { return g_current[Clamp(n)].extScaling != 0; }
float GetExternalScalingOffsetRaw(int32_t n) { return g_current[Clamp(n)].extOffset; }

// The calibrated offset gain is used under the same two conditions as in GetEffectiveProbeGain, so
// gain and offset change over together. GetProbeOffsetDacZero follows the same rule.
float GetProbeOffsetDacGain(int32_t n) {
  const sActiveSet a = ActiveSet(n);
  const bool cal = g_current[Clamp(n)].attenInUse == kUseCalibrated && Calibrated(a.attenStatus);
  return cal ? a.calOffsetGain : a.defaultOffsetGain;
}
float GetProbeOffsetDacZero(int32_t n) {
  const sActiveSet a = ActiveSet(n);
  const bool cal = g_current[Clamp(n)].attenInUse == kUseCalibrated && Calibrated(a.attenStatus);
  return cal ? a.calZero : a.defaultZero;
}
float GetDefaultOffsetGain(int32_t n) { return ActiveSet(n).defaultOffsetGain; }

// An absent input has no skew. A choice of calibrated skew without a calibrated status falls back
// to the default skew, while kUseNone or an unknown choice gives 0.
float GetProbeSkew(int32_t n) {
  if (!IsProbeInputPresent(n)) return 0.0f;
  const sProbeSettings& r = g_current[n];
  if (g_SkewCalRunning) return r.calSkew;
  const sActiveSet a = ActiveSet(n);
  switch (r.skewInUse) {
    case kUseDefault:
      return a.defaultSkew;
    case kUseCalibrated:
      return Calibrated(a.skewStatus) ? a.calSkew : a.defaultSkew;
    default:
      return 0.0f;
  }
}

// With checkSelection the status counts only while calibrated values are selected, which answers
// "is it in force"; without it, the question is just whether a calibration exists.
uint32_t GetAttenCalStatus(int32_t n, bool checkSelection) {
  if (checkSelection && g_current[Clamp(n)].attenInUse != kUseCalibrated) return kCalStatusNone;
  return ActiveSet(n).attenStatus;
}
uint32_t GetSkewCalStatus(int32_t n, bool checkSelection) {
  if (checkSelection && g_current[Clamp(n)].skewInUse != kUseCalibrated) return kCalStatusNone;
  return ActiveSet(n).skewStatus;
}
bool IsAttenCalibrated(int32_t n, bool checkSelection) {
  return Calibrated(GetAttenCalStatus(n, checkSelection));
}
bool IsSkewCalibrated(int32_t n, bool checkSelection) {
  return Calibrated(GetSkewCalStatus(n, checkSelection));
}
// Null unless calibrated, so the placeholder date of an uncalibrated record is not reported. The
// pointer refers to the live record and must not be kept across changes to it.
const sTimeStamp* GetAttenCalDate(int32_t n) {
  const sActiveSet a = ActiveSet(n);
  return Calibrated(a.attenStatus) ? a.attenDate : nullptr;
}
const sTimeStamp* GetSkewCalDate(int32_t n) {
  const sActiveSet a = ActiveSet(n);
  return Calibrated(a.skewStatus) ? a.skewDate : nullptr;
}

namespace {
// On instruments with an external trigger channel the last input, 3, is that channel, and both
// calibration tests refuse it.
bool IsExtTriggerInput(int32_t n) {
  return n == kProbeInputs - 1 && g_InstrumentInfo.HasExtTriggerChannel();
}
// A probe that is there and known can be calibrated.
bool IsCalibratable(const cProbe* p) {
  return p && p->GetType() != kProbeNone && p->GetType() != kProbeUnknown;
}
constexpr float kMinSkewRangeSpan = 0.7f;
}  // namespace

bool CanCalibrateAtten(int32_t n) {
  if (IsExtTriggerInput(n)) return false;
  return IsCalibratable(ProbeSettingsProbeOf(n));
}

bool CanCalibrateSkew(int32_t n) {
  if (IsExtTriggerInput(n)) return false;
  cProbe* p = ProbeSettingsProbeOf(n);
  if (!IsCalibratable(p)) return false;
  if (p->CapBlock()) {
    // The span test applies only to probes with a CapBlock. A range of -0.25 to 0.25 spans 0.5,
    // less than 0.7, and is refused.
    const sProbeRange r = p->GetDynamicRange();
    if (r.max - r.min < kMinSkewRangeSpan) return false;
  }
  return p->HasGenericCal() != 0;
}

bool CanCalibrateAny(int32_t n) { return CanCalibrateAtten(n) || CanCalibrateSkew(n); }

// ---- Heads

sProbeHeadRecord* GetSelectedHeadRecord(int32_t n) {
  if (n < 0 || n >= kProbeInputs) return nullptr;
  sProbeSettings& r = g_current[n];
  if (r.headInUse != 1 || r.selectedHead >= kProbeHeadEntries) return nullptr;
  return &r.heads[r.selectedHead];
}

// A type from 0 to 23 is looked up directly. Any other value, such as -1, stands for the head the
// record selects: the list entry's type when a head is in use, else headType.
cProbeHead* GetSelectedHead(int32_t n, int32_t type) {
  cProbe* p = ProbeSettingsProbeOf(n);
  if (!p || p->GetHeadCount() == 0) return nullptr;
  if (type < 0 || type >= kHeadTypeCount) {
    const sProbeSettings& r = g_current[n];
    if (r.headInUse == 1) {
      const sProbeHeadRecord* h = GetSelectedHeadRecord(n);
      type = h ? h->type : -1;
    } else {
      type = static_cast<int32_t>(r.headType);
    }
  }
  return p->GetHead(type);
}

int32_t HeadIsDifferential(int32_t n, int32_t type) {
  cProbeHead* h = GetSelectedHead(n, type);
  return h ? h->IsDifferential() : 0;
}

// Sets the calibrated values equal to the defaults, so an entry starts with no correction. A head
// passed in takes precedence over the one `type` would find, though `type` is still what gets
// stored. Label and dates are left as they were.
void InitHeadRecordFromProbe(int32_t type, sProbeHeadRecord* entry, cProbe* probe,
                             cProbeHead* head) {
  if (!entry || !probe) return;
  if (type == kHeadTypeCount) type = probe->GetDefaultHead();
  if (!head) head = probe->GetHead(type);
  entry->type = type;
  entry->gain = entry->calGain = head ? head->GetGain() : 1.0f;
  entry->defaultZero = entry->calZero = probe->GetDefaultOffset();
  entry->defaultOffsetGain = entry->calOffsetGain = probe->GetDefaultOffsetGain();
  entry->defaultSkew = entry->calSkew = probe->GetDefaultDelay();
  const uint32_t status = IsCalibratable(probe) ? kCalStatusNone : kCalStatusNotCalibratable;
  entry->attenStatus = entry->skewStatus = status;
}

void InitFirstHeadRecord(int32_t n) {
  cProbe* p = ProbeSettingsProbeOf(n);
  if (!p) return;
  sProbeHeadRecord& e = g_current[n].heads[0];
  InitHeadRecordFromProbe(kHeadTypeCount, &e, p, nullptr);
  std::snprintf(e.label, sizeof e.label, "Head1");
}

// Moves the used entries to the front and keeps their order. With types 3, -1, 5, the entry of
// type 5 moves to index 1 and index 2 becomes empty again with its default label "Head3".
void CompactHeadRecords(int32_t n) {
  if (n < 0 || n >= kProbeInputs) return;
  sProbeHeadRecord* h = g_current[n].heads;
  int32_t free = 0;
  for (int32_t i = 0; i < kProbeHeadEntries; ++i) {
    if (h[i].type == -1) continue;
    // Without this test an entry already in place would be copied onto itself and then reset to
    // empty.
    if (i != free) {
      h[free] = h[i];
      h[i] = kDefaultRecord.heads[i];
    }
    ++free;
  }
}

// The part nearest the signal decides: the first selected adapter, then the selected head, then
// the probe. An adapter or head whose first unit is 0 states none and is passed over.
const sUnits* GetProbeUnitsRecord(int32_t n) {
  cProbe* p = ProbeSettingsProbeOf(n);
  if (!p) return nullptr;
  if (cProbeAdapter* a = FindFirstAdapter(n, 0))
    if (a->Desc().units.firstUnit != 0) return &a->Desc().units;
  if (cProbeHead* h = GetSelectedHead(n, -1))
    if (h->Desc().units.firstUnit != 0) return &h->Desc().units;
  return p->GetUnits();
}

// ---- Adapters

cProbeAdapter* FindFirstAdapter(int32_t n, int32_t selection) {
  cProbe* p = ProbeSettingsProbeOf(n);
  if (!p || p->GetAdapterCount() == 0) return nullptr;
  if (selection >= 1 && selection < p->GetAdapterCount()) return p->GetAdapter(selection);
  for (const sProbeAdapterSlot& s : g_current[n].adapters)
    if (s.selection != 0) return p->GetAdapter(static_cast<int32_t>(s.selection));
  return nullptr;
}

// Finds the first match, so a selection of 0 finds the first free slot. `slot` may be null and is
// left untouched when nothing matches.
bool FindAdapterSlot(int32_t n, uint32_t selection, int32_t* slot) {
  if (n < 0 || n >= kProbeInputs) return false;
  for (int32_t i = 0; i < kProbeAdapterSlots; ++i) {
    if (g_current[n].adapters[i].selection == selection) {
      if (slot) *slot = i;
      return true;
    }
  }
  return false;
}

uint32_t FirstAdapterSelection(int32_t n) {
  if (n < 0 || n >= kProbeInputs) return 0;
  for (const sProbeAdapterSlot& s : g_current[n].adapters)
    if (s.selection != 0) return s.selection;
  return 0;
}

bool IsAttenuatorAdapterType(uint32_t type) { return type >= 1 && type <= 5; }
bool IsAcCouplingAdapterType(uint32_t type) { return type == kAccessoryAcCoupler; }
bool IsExtensionAdapterType(uint32_t type) { return type >= 27 && type <= 31; }

namespace {
// With bySlot the number is a slot index, 0-4; otherwise it is an adapter selection that is first
// turned into its slot. `type` is written only when the result is true.
bool SlotType(int32_t n, int32_t slotOrSelection, bool bySlot, uint32_t* type) {
  if (n < 0 || n >= kProbeInputs) return false;
  int32_t slot = slotOrSelection;
  if (!bySlot && !FindAdapterSlot(n, static_cast<uint32_t>(slotOrSelection), &slot)) return false;
  if (slot < 0 || slot >= kProbeAdapterSlots) return false;
  *type = g_current[n].adapters[slot].type;
  return true;
}
}  // namespace

bool HasAttenuatorAdapter(int32_t n, int32_t slotOrSelection, bool bySlot) {
  uint32_t t = 0;
  return SlotType(n, slotOrSelection, bySlot, &t) && IsAttenuatorAdapterType(t);
}
bool HasAcCouplingAdapter(int32_t n, int32_t slotOrSelection, bool bySlot) {
  uint32_t t = 0;
  return SlotType(n, slotOrSelection, bySlot, &t) && IsAcCouplingAdapterType(t);
}
bool HasExtensionAdapter(int32_t n, int32_t slotOrSelection, bool bySlot) {
  uint32_t t = 0;
  return SlotType(n, slotOrSelection, bySlot, &t) && IsExtensionAdapterType(t);
}
bool HasAcCouplingAdapterAttached(int32_t n) {
  for (int32_t s = 0; s < kProbeAdapterSlots; ++s)
    if (HasAcCouplingAdapter(n, s, true)) return true;
  return false;
}

// Group controls are numbered from 35, so control 36 stands for group 1. The first setting with
// the code is taken.
int32_t IndexOfCtrlGrpSetting(cProbe* probe, int32_t control, int32_t code) {
  cProbeCtrlGrp* g = probe ? probe->GetCtrlGrp(control - kPcFirstGroup) : nullptr;
  for (int32_t i = 0; g && i < g->GetCount(); ++i)
    if (g->GetSettingCode(i) == code) return i;
  return -1;
}

bool IsProbeRecordTyped(int32_t n) { return g_current[Clamp(n)].type != 0; }
bool IsUserProbeRecord(int32_t n) { return g_current[Clamp(n)].type == kProbeUser; }
// Switching off clears the type to 0 whatever it was, so IsProbeRecordTyped is false afterwards as
// well.
void SetUserProbeRecord(int32_t n, bool on) {
  if (n >= 0 && n < kProbeInputs) g_current[n].type = on ? kProbeUser : 0;
}

// Uses the magnitude, so the sign is lost: 10 and -10 both give 20 dB, and 0.1 gives -20 dB.
// Taking 0 as 1 gives 0 dB instead of minus infinity.
float RatioToDb(float x) { return 20.0f * std::log10(x == 0.0f ? 1.0f : std::fabs(x)); }
