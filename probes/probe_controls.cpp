/*
 * Builds the probe controls of each input and carries out what follows when one of them changes.
 * An input's controls are made on first use, and their values point straight into that input's
 * current, default and shadow settings records, so a control and its record share storage. A new
 * value is staged in the shadow and then applied; notify callbacks derive dependent values, pass
 * them to the probe and refresh channel controls, while builder callbacks rewrite the allowed
 * choices and their texts. Code that writes a record directly has to keep current and shadow equal
 * itself. Loading and calibration switch off part of these reactions.
 */
#include "probes/probe_controls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/front_end.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/message_dialog.h"
#include "core/units.h"
#include "probes/probe.h"
#include "probes/probe_cal_runs.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_lookups.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace probe_controls {

using namespace probe_ctl;

constexpr int32_t kControlsLastGroup = 44;
constexpr int32_t kControlsFloatDigits = 6;
constexpr int32_t kHeadTextBytes = 32;
// Re-initialisation takes over the probe's gain as calibration gain only when the attenuation
// ratio is above this.
constexpr float kRatioFloor = 0.00001f;
// This is 1/20, so 20 dB gives 10^(20 * 0.05) = 10.
constexpr double kDbToRatio = 0.05;
// Auto zero sets the vertical scale to one eighth of the front end's range.
constexpr double kAutoZeroFraction = 0.125;
// Groups and controls outside the probe groups that the callbacks name.
constexpr int32_t kMarkerGroup = 20, kMarkerUnitsId = 11, kRunActionsUnitsId = 11;
constexpr int32_t kControlsMaskGroup = 23, kMaskUnitsId = 16;
constexpr int32_t kExtTrigInput = 3, kExtTrigGroup = 12, kExtTrigRange = 47;
constexpr uint32_t kSignalUnitsChanged = 0x1 | 0x2;

const char* const kUnitNameless = "";
// Choices are listed in this order, so code 0 comes next to last. Each code indexes the name table
// in ControlsUnitName and must stay below kUnitCount.
const int32_t kUnitCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 9};
const char* const kInputKindNames[] = {"Single-Ended", "Differential"};
// ControlsBuild pairs these with the values 1 and 2, so their order has to match the source codes
// that BuildAttenSource allows.
const char* const kAttenSourceNames[] = {"Default Atten/Offset", "Calibrated Atten/Offset"};
const char* const kSkewSourceNames[] = {"Default Skew", "No Skew", "Calibrated Skew"};
const char* const kOffOnNames[] = {"off", "on"};
const char* const kNoHead = "No Head";
const char* const kNoAdapter = "No Adapter";
const char* const kDefaultHeadLabel = "Head";

// The dB and ratio ranges cover the same span, so converting one form stays within the other's
// limits: 10^(-80/20) = 0.0001 and 10^(60/20) = 1000. The external pair matches likewise, -60 to
// 80 dB against 0.001 to 10000.
sLimitsFloat kDbLimits{-80.0f, 60.0f, 0.001f, 0, 0};
sLimitsFloat kRatioLimits{0.0001f, 1000.0f, 0.0001f, 0, 0};
sLimitsFloat kExtRatioLimits{0.001f, 10000.0f, 0.0001f, 0, 0};
sLimitsFloat kExtDbLimits{-60.0f, 80.0f, 0.001f, 0, 0};
sLimitsFloat kExtOffsetLimits{-10000.0f, 10000.0f, 0.001f, 0.001f, 0};

// While this is above zero, a changed attenuation leaves the calibration statuses as they are.
int32_t g_calNesting = 0;

// The controls of one input with their run-time texts.
struct sControlsInput {
  explicit sControlsInput(int32_t n) : store(ProbeGroup(n)) {}
  sControlStore store;
  // Controls hold pointers to these sets. A deque keeps its elements in place as it grows at the
  // end, which a vector would not.
  std::deque<sSignalSet> allowed;
  // The builders overwrite these buffers in place, so the choice entries never need rebuilding
  // when the probe changes. Names longer than 31 characters are cut.
  char adapterText[kAdapterChoices][kHeadTextBytes] = {};
  char settingText[kProbeSettingsGroups][kSettingChoices][kHeadTextBytes] = {};
  char entryText[kProbeHeadEntries][kHeadTextBytes] = {};
  char typeText[kHeadTypes][kHeadTextBytes] = {};
  // A choice entry stores the address of one of these pointers, not the text itself, so the arrays
  // must stay where they are for as long as the controls exist.
  const char* adapterName[kAdapterChoices] = {};
  const char* settingName[kProbeSettingsGroups][kSettingChoices] = {};
  const char* entryName[kProbeHeadEntries] = {};
  const char* typeName[kHeadTypes] = {};
  // Indexed by control id, with null where no control has that id. The size requires kAutoZero to
  // be the highest id.
  sControl* byId[kAutoZero + 1] = {};
  // The control list handed out to callers, closed by a null pointer.
  std::vector<sControl*> list;
};

// Filled by ControlsInputs on first use. The builder callbacks dereference their input's entry
// without a check, so it must be set before any of them runs.
sControlsInput* g_controlInputs[kProbeInputs] = {};

// A null control gives -1, which ControlsValid rejects.
int32_t ControlsInputOf(const sControl* c) { return c ? c->group - kGroupFirstProbe : -1; }
bool ControlsValid(int32_t n) { return n >= 0 && n < kProbeInputs; }
// Null without a manager, for an input out of range or when the manager has no probe there;
// callers have to check the result.
cProbe* ControlsProbeOf(int32_t n) {
  return g_ProbeManager && ControlsValid(n) ? g_ProbeManager->GetProbe(n) : nullptr;
}

// Applies control `id` of input n from its stored (shadow) value, quietly.
void ApplyStored(int32_t n, int32_t id) {
  sControl* c = ProbeControl(n, id);
  if (!c) return;
  sControlRequest r{};
  // The request carries no value of its own, so the shadow must be staged before this call. The
  // quiet flag also keeps StepInTable out and makes ApplyScalingOffset report a change.
  r.flags = kReqUseStored | kReqQuiet;
  SetControl(c, &r);
}

// Sets control `id` of input n to `value` at once (staged in the shadow, then applied).
void SetNow(int32_t n, int32_t id, int32_t value) {
  sControl* c = ProbeControl(n, id);
  if (!c || !c->value) return;
  // For other kinds, or without a shadow cell, nothing is staged and the value already stored is
  // applied.
  if (c->kind == kControlOneOfN && c->value->oneofn.shadow) *c->value->oneofn.shadow = value;
  ApplyStored(n, id);
}

// The float counterpart of SetNow. A control of another kind is left alone, because its shadow
// cell is not a float.
void SetFloatNow(int32_t n, int32_t id, float value) {
  sControl* c = ProbeControl(n, id);
  if (!c || !c->value || c->kind != kControlContinuous) return;
  *static_cast<float*>(c->value->continuous.shadow) = value;
  ApplyStored(n, id);
}

// Null text counts as empty, and text that does not fit is cut to maxLength - 1 characters plus
// the terminator.
void SetTextNow(int32_t n, int32_t id, const char* text) {
  sControl* c = ProbeControl(n, id);
  if (!c || !c->value || c->kind != kControlText) return;
  std::snprintf(c->value->text.shadow, static_cast<size_t>(c->value->text.maxLength), "%s",
                text ? text : "");
  ApplyStored(n, id);
}

// Marks channel controls for refresh without reporting a change of value; NotifyChannel does the
// latter. Ids that the channel group lacks are skipped.
void RefreshChannel(int32_t n, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids)
    if (sControl* c = FindControl(ChannelGroup(n), id)) MarkControlRefresh(c);
}

void NotifyChannel(int32_t n, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids)
    if (sControl* c = FindControl(ChannelGroup(n), id)) NotifyControlChanged(c);
}

// ---- attenuation and external scaling ------------------------------------------------------

void GiveProbeGain(int32_t n, float ratio) {
  cProbe* p = ControlsProbeOf(n);
  // A ratio of zero has no reciprocal, so the probe keeps its present gain.
  if (!p || !p->GainBlock() || ratio == 0.0f) return;
  // The block is copied first so that its other fields go back unchanged. Gain is the reciprocal
  // of attenuation: a ratio of 10 gives a gain of 0.1.
  sProbeGainBlock g = *p->GainBlock();
  g.gain = 1.0f / ratio;
  p->SetGainBlock(&g);
}

// Keeps the dB and ratio forms in step. Only the form chosen by attenUnits acts, and that ends the
// mutual calls: in ratio units a ratio of 10 sets 20 dB through SetFloatNow, and the dB
// notification coming back here finds the wrong units and returns.
void AttenuationChanged(int32_t n, bool ratioChanged) {
  sProbeSettings& r = ProbeCurrentRecord(n);
  const int32_t wanted = ratioChanged ? kUnitsRatio : kUnitsDecibel;
  if (r.attenUnits.firstUnit != wanted) return;
  // A stored record that is loaded keeps its calibration statuses.
  if (g_calNesting == 0 && !g_ProbeLoading && CanCalibrateAny(n))
    r.attenStatus = r.skewStatus = kCalStatusNone;
  // A record being loaded brings both forms with it, so neither is derived from the other then;
  // the probe still gets its gain below.
  if (!g_ProbeLoading) {
    if (ratioChanged)
      SetFloatNow(n, kAttenDb, RatioToDb(r.attenRatio));
    else
      SetFloatNow(n, kAttenRatio, static_cast<float>(std::pow(10.0, r.attenDb * kDbToRatio)));
  }
  // This has to follow the conversion, since with dB units attenRatio is only brought up to date
  // there.
  GiveProbeGain(n, r.attenRatio);
  // The external trigger's range control belongs to another group, which the linked lists of the
  // probe controls cannot reach.
  if (n == kExtTrigInput)
    if (sControl* c = FindControl(kExtTrigGroup, kExtTrigRange)) MarkControlRefresh(c);
}

void OnAttenDb(sControl* c, uint32_t) { AttenuationChanged(ControlsInputOf(c), false); }
void OnAttenRatio(sControl* c, uint32_t) { AttenuationChanged(ControlsInputOf(c), true); }

// Works like AttenuationChanged for the external scaling: the form not chosen by extAttenUnits
// returns at once, which stops the two from calling each other endlessly. With dB units, 40 dB
// sets the ratio 10^(40 * 0.05) = 100.
void ScalingChanged(int32_t n, bool ratioChanged) {
  const sProbeSettings& r = ProbeCurrentRecord(n);
  if (r.extAttenUnits.firstUnit != (ratioChanged ? kUnitsRatio : kUnitsDecibel) || g_ProbeLoading)
    return;
  if (ratioChanged)
    SetFloatNow(n, kExtDb, RatioToDb(r.extRatio));
  else
    SetFloatNow(n, kExtRatio, static_cast<float>(std::pow(10.0, r.extDb * kDbToRatio)));
}

void OnScalingRatio(sControl* c, uint32_t) { ScalingChanged(ControlsInputOf(c), true); }
void OnScalingDb(sControl* c, uint32_t) { ScalingChanged(ControlsInputOf(c), false); }

// The channel's offset and level controls are refreshed because the external offset shifts the
// values they show.
void OnScalingOffset(sControl* c, uint32_t) {
  RefreshChannel(ControlsInputOf(c), {kChOffset, kChLevel, kChSupplLevel});
}

// A quiet request that leaves the offset as it was still counts as a change (its units may have
// changed under it).
uint16_t ApplyScalingOffset(sControl* c, sControlRequest* request) {
  const uint16_t r = ApplyContinuousBySubtype(c, request);
  return r == kResultUnchanged && (request->flags & kReqQuiet) ? kResultChanged : r;
}

// Knob steps of 5, 6, 26 and 27 walk their tables (signed, ascending): the next entry above or
// below the value, the end entry at the ends; any request then takes the standard apply.
template <typename T>
void StepInTable(sControl* c, sControlRequest* request, const T* table, int32_t count) {
  // Quiet requests and alternate steps pass through untouched and are left to the standard apply.
  if (!(request->flags & kReqStep) || (request->flags & (kReqQuiet | kReqAltStep))) return;
  sContinuousValue& v = c->value->continuous;
  const T now = static_cast<T>(*static_cast<const float*>(v.current));
  // Only the sign of the request counts, and zero steps up. The preset end entry stands when the
  // search finds nothing: from 7 dB a step goes to 10 or 6, and at 120 dB a step up stays at 120.
  T next = request->value.i >= 0 ? table[count - 1] : table[0];
  if (request->value.i >= 0) {
    // The threshold lies one part in a million beyond the value in the step's direction, so that a
    // rounded table entry is not found again as its own neighbour. The sign term does this for
    // negatives too: -20 gives a threshold of -19.99998, so -20 is passed over and -10 is taken.
    for (int32_t i = 0; i < count; ++i)
      if (table[i] > now * (1 + 1e-6 * (now > 0 ? 1 : -1))) {
        next = table[i];
        break;
      }
  } else {
    // Searching from the top makes the first entry below the value the nearest one.
    for (int32_t i = count - 1; i >= 0; --i)
      if (table[i] < now * (1 - 1e-6 * (now > 0 ? 1 : -1))) {
        next = table[i];
        break;
      }
  }
  *static_cast<float*>(v.shadow) = static_cast<float>(next);
  // With the step flag cleared and the stored flag set, the apply takes the staged entry instead
  // of stepping again. The tables reach past the controls' limits (the dB table to 120, kDbLimits
  // to 60), and nothing here clamps the entry.
  request->flags = static_cast<uint16_t>((request->flags & ~kReqStep) | kReqUseStored);
}

uint16_t DecadeStep(sControl* c, sControlRequest* r) {
  StepInTable(c, r, ProbeDecadeSteps(), kDecadeSteps);
  return ApplyContinuousBySubtype(c, r);
}
uint16_t DbStep(sControl* c, sControlRequest* r) {
  StepInTable(c, r, ProbeDbSteps(), kDbSteps);
  return ApplyContinuousBySubtype(c, r);
}

// ---- units ----------------------------------------------------------------------------------

void OnDisplayedUnits(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  const sProbeSettings& r = ProbeCurrentRecord(n);
  // With external scaling on, the external offset is shown in the external units, so it has to be
  // told as well.
  if (r.extScaling == 1)
    if (sControl* offset = ProbeControl(n, kExtOffset)) NotifyControlChanged(offset);
  PauseAcquisition();
  if (g_pSignalMgr)
    if (cScopeSignal* s = g_pSignalMgr->Signal(n)) {
      // The records to come take their units from the incoming contexts: the shown ones alone
      // would fall back to the old units with the next record.
      for (sContext c : {kContextCurrent, kContextIncoming1, kContextIncoming2})
        s->SetVerticalUnits(r.units, c);
      s->SetVerticalChangeBitsOr(kSignalUnitsChanged, kContextCurrent);
    }
  NotifyChannel(n, {kChOffset, kChScale, kChLevel, kChExtTrigRange, kChSupplLevel});
  // These controls live outside the probe groups, and the linked lists hold probe controls only,
  // so they are notified by hand. Absent ones are skipped.
  for (auto [group, id] : {std::pair{kMarkerGroup, kMarkerUnitsId},
                           std::pair{kGroupRunActions, kRunActionsUnitsId}})
    if (sControl* other = FindControl(group, id)) NotifyControlChanged(other);
  if (sControl* mask = FindControl(kControlsMaskGroup, kMaskUnitsId)) MarkControlRefresh(mask);
}

// The displayed unit is not a free choice: the set gets exactly one entry, the external unit while
// external scaling is on and the probe's unit otherwise.
void BuildDisplayedUnits(sControl* c, sControlRequest*) {
  const sProbeSettings& r = ProbeCurrentRecord(ControlsInputOf(c));
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  allowed->Add(r.extScaling == 1 ? r.extUnits.firstUnit : r.probeUnits.firstUnit);
}

void BuildProbeUnits(sControl* c, sControlRequest*) {
  const int32_t n = ControlsInputOf(c);
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  const sUnits* u = GetProbeUnitsRecord(n);
  // A probe that reports its own unit fixes the choice to that one; a user probe record, or a
  // missing units record, opens the four below.
  if (u && !IsUserProbeRecord(n)) {
    allowed->Add(u->firstUnit);
    return;
  }
  for (int32_t code : {kUnitUnknown, kUnitVolt, kUnitWatt, kUnitAmpere}) allowed->Add(code);
}

// ---- input kind, sources, adapters, settings groups ---------------------------------------

void BuildInputKind(sControl* c, sControlRequest*) {
  const int32_t n = ControlsInputOf(c);
  cProbe* p = ControlsProbeOf(n);
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  const bool single = p && p->GetModeFlagA(), differential = p && p->GetModeFlagB();
  // With both flags set, choice 1 depends on the current head: it is offered only when
  // HeadIsDifferential accepts the record's head type.
  if (single && differential) {
    allowed->Add(0);
    if (HeadIsDifferential(n, static_cast<int32_t>(ProbeCurrentRecord(n).headType))) allowed->Add(1);
  } else if (single) {
    // With flag A alone there is just one choice, 0 when GetFlag3 is set and 1 when it is not.
    allowed->Add(p->GetFlag3() ? 0 : 1);
  } else {
    allowed->Add(0);
  }
}

void BuildAttenSource(sControl* c, sControlRequest*) {
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  allowed->Add(kUseDefault);
  // The calibrated source is offered only while a probe is connected, so without one the set
  // shrinks to the default.
  if (IsProbeConnected(ControlsInputOf(c))) allowed->Add(kUseCalibrated);
}

void BuildSkewSource(sControl* c, sControlRequest*) {
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  allowed->Add(kUseDefault);
  // Unlike the attenuation source there is a third choice, no skew, and it too needs a connected
  // probe.
  if (IsProbeConnected(ControlsInputOf(c))) allowed->Add(kUseNone).Add(kUseCalibrated);
}

// Only the texts are rewritten here; the allowed set keeps all the entries AddChoice put in. The
// texts are shared by all adapter slots of the input, and indexes past the probe's adapter count
// read "No Adapter".
void BuildAdapters(sControl* c, sControlRequest*) {
  const int32_t n = ControlsInputOf(c);
  sControlsInput& in = *g_controlInputs[n];
  cProbe* p = ControlsProbeOf(n);
  for (int32_t i = 0; i < kAdapterChoices; ++i) {
    cProbeAdapter* a = p && i < p->GetAdapterCount() ? p->GetAdapter(i) : nullptr;
    const char* name = a && a->Desc().longName ? a->Desc().longName : kNoAdapter;
    std::snprintf(in.adapterText[i], kHeadTextBytes, "%s", name);
  }
}

void OnAdapterSelected(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  const int32_t slot = c->id - kFirstAdapterSlot;
  sProbeSettings& r = ProbeCurrentRecord(n);
  cProbe* p = ControlsProbeOf(n);
  cProbeAdapter* a = p ? p->GetAdapter(static_cast<int32_t>(r.adapters[slot].selection)) : nullptr;
  // The record keeps the adapter's kind beside the chosen index; 0 stands for no adapter or a kind
  // that is not positive.
  r.adapters[slot].type = a && a->GetKind() > 0 ? static_cast<uint32_t>(a->GetKind()) : 0;
  // No control carries the type from shadow to current, so both records are written here.
  ProbeShadowRecord(n).adapters[slot].type = r.adapters[slot].type;
}

void BuildSettings(sControl* c, sControlRequest*) {
  const int32_t n = ControlsInputOf(c);
  const int32_t g = c->id - kFirstSettingsGroup;
  sControlsInput& in = *g_controlInputs[n];
  cProbe* p = ControlsProbeOf(n);
  cProbeCtrlGrp* grp = p ? p->GetCtrlGrp(g) : nullptr;
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  for (int32_t i = 0; i < kSettingChoices; ++i) {
    // Every text is rewritten, also beyond the group's count, so that names from an earlier probe
    // do not linger. Only indexes within the count are allowed.
    const char* name = grp && i < grp->GetCount() ? grp->GetSettingName(i) : "";
    std::snprintf(in.settingText[g][i], kHeadTextBytes, "%s", name ? name : "");
    if (grp && i < grp->GetCount()) allowed->Add(i);
  }
  // Without a group the choice is held at 0, so the set is not left empty.
  if (!grp) allowed->Add(0);
}

void OnSettingChosen(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  cProbe* p = ControlsProbeOf(n);
  cProbeCtrlGrp* grp = p ? p->GetCtrlGrp(c->id - kFirstSettingsGroup) : nullptr;
  // A read-only group is not sent the choice, though the record already holds it.
  if (grp && !grp->IsReadOnly()) grp->Select(GetOneOfNValue(c));
}

// ---- heads ----------------------------------------------------------------------------------

int32_t ControlsHeadCount(int32_t n) {
  // A type of -1 marks an empty entry. OnAddHead uses this count as the index of the first free
  // entry, which is right only while the used entries stand together at the front.
  int32_t count = 0;
  for (const sProbeHeadRecord& h : ProbeCurrentRecord(n).heads) count += h.type != -1;
  return count;
}

// Labels count from 1, so entry 0 gives "Head1". Larger indexes are held at the last entry, so the
// number does not exceed kProbeHeadEntries.
void DefaultHeadLabel(int32_t entry, char* out, size_t size) {
  const int32_t i = entry < kProbeHeadEntries - 1 ? entry : kProbeHeadEntries - 1;
  std::snprintf(out, size, "%s%d", kDefaultHeadLabel, i + 1);
}

void BuildHeadEntries(sControl* c, sControlRequest*) {
  const int32_t n = ControlsInputOf(c);
  sControlsInput& in = *g_controlInputs[n];
  cProbe* p = ControlsProbeOf(n);
  // A probe with the head flag set gets a first head record before the entries are listed, so its
  // list does not come out empty.
  if (ControlsHeadCount(n) == 0 && p && p->GetHeadFlag()) InitFirstHeadRecord(n);
  const sProbeSettings& r = ProbeCurrentRecord(n);
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  for (int32_t i = 0; i < kProbeHeadEntries; ++i) {
    const sProbeHeadRecord& h = r.heads[i];
    if (h.type == -1) {
      std::snprintf(in.entryText[i], kHeadTextBytes, "%s", kNoHead);
      continue;
    }
    cProbeHead* head = p ? p->GetHead(h.type) : nullptr;
    // A label may fill its whole field without a terminator, so it is copied into a zeroed buffer
    // one byte longer.
    char label[sizeof h.label + 1] = {};
    std::memcpy(label, h.label, sizeof h.label);
    const char* name = head && head->Desc().longName ? head->Desc().longName : "";
    const char* suffix = head && head->Desc().shortName ? head->Desc().shortName : "";
    FormatHeadText(label, name, suffix, in.entryText[i], kHeadTextBytes);
    // While heads are not in use the set stays empty even though the texts are filled in;
    // ApplyHeadEntry then falls back to the default entry.
    if (r.headInUse == 1) allowed->Add(i);
  }
}

// The selected entry must be one that holds a head; without any the default comes back.
uint16_t ApplyHeadEntry(sControl* c, sControlRequest* request) {
  const uint16_t r = StoreOneOfNValue(c, request);
  const sOneOfNValue& v = c->value->oneofn;
  // This has to come after the store, which has just written the value being replaced. The
  // returned result is still that of the store.
  if (v.allowed && v.allowed->IsEmpty() && v.defaultValue) *v.current = *v.defaultValue;
  return r;
}

// Copies the selected head's label and type into the edit controls, so that a following
// OnStoreHead works from that entry.
void OnHeadSelected(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  const sProbeSettings& r = ProbeCurrentRecord(n);
  if (r.selectedHead >= kProbeHeadEntries) return;
  const sProbeHeadRecord& h = r.heads[r.selectedHead];
  char label[sizeof h.label + 1] = {};
  std::memcpy(label, h.label, sizeof h.label);
  if (!*label) DefaultHeadLabel(ControlsHeadCount(n), label, sizeof label);
  const size_t length = std::strlen(label);
  // A label longer than kHeadLabelKept is replaced by the plain "Head", not cut.
  if (length == 0 || length > static_cast<size_t>(kHeadLabelKept))
    std::snprintf(label, sizeof label, "%s", kDefaultHeadLabel);
  SetTextNow(n, kHeadLabel, label);
  // An empty entry has type -1, which the edit control has no choice for, so its old type stays.
  if (h.type >= 0) SetNow(n, kEditHeadType, h.type);
}

void BuildHeadTypes(sControl* c, sControlRequest*) {
  const int32_t n = ControlsInputOf(c);
  sControlsInput& in = *g_controlInputs[n];
  cProbe* p = ControlsProbeOf(n);
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  const int32_t count = p ? p->GetHeadCount() : 0;
  // All kHeadTypes texts are written, more than the edit control lists, because the head type
  // control shares them.
  for (int32_t i = 0; i < kHeadTypes; ++i) {
    cProbeHead* head = i < count ? p->GetHead(i) : nullptr;
    const char* name = head && head->Desc().longName ? head->Desc().longName : kNoHead;
    std::snprintf(in.typeText[i], kHeadTextBytes, "%s", name);
  }
  // Type 0 is offered only when the probe lacks the head flag or there is no probe.
  if (!p || !p->GetHeadFlag()) allowed->Add(0);
  // The edit control is built with kProbeHeadEntries choices, so higher types must not be allowed
  // even if the probe has them.
  for (int32_t i = 1; i < count && i < kProbeHeadEntries; ++i) allowed->Add(i);
}

void BuildHeadInUse(sControl* c, sControlRequest*) {
  cProbe* p = ControlsProbeOf(ControlsInputOf(c));
  sSignalSet* allowed = c->value->oneofn.allowed;
  allowed->Clear();
  // One choice only: whether heads are in use follows from the probe having any, not from the
  // user. ReinitProbeFromProbe sets the same value.
  allowed->Add(p && p->GetHeadCount() > 0 ? 1 : 0);
}

// The user-interface setter of a control with its shadow value staged.
void UiSetStaged(sControl* c) {
  // In contrast to ApplyStored the request is not quiet and takes the user-interface path, as if
  // the user had entered the staged value.
  sControlRequest r{};
  r.flags = kReqUseStored;
  SetControlFromUi(c, &r);
}

void OnAddHead(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  const int32_t count = ControlsHeadCount(n);
  // When the table is full the request is dropped; otherwise the count is also the index of the
  // first free entry.
  if (count >= kProbeHeadEntries) return;
  sProbeSettings& r = ProbeCurrentRecord(n);
  const int32_t type = static_cast<int32_t>(r.editHeadType);
  cProbe* p = ControlsProbeOf(n);
  cProbeHead* head = p ? p->GetHead(type) : nullptr;
  if (!head) return;
  sProbeHeadRecord& entry = r.heads[count];
  // The entry is initialised from the probe before the label is written, so that the label from
  // the edit control is the one that stays.
  InitHeadRecordFromProbe(type, &entry, p, head);
  char label[sizeof r.editHeadLabel + 1] = {};
  std::memcpy(label, r.editHeadLabel, sizeof r.editHeadLabel);
  // The count serves as the index of the new head, so with one head present an empty label becomes
  // "Head2".
  if (!*label) DefaultHeadLabel(count, label, sizeof label);
  // Clearing the field first leaves zeros behind a shorter label; a label that fills the field is
  // stored without a terminator.
  std::memset(entry.label, 0, sizeof entry.label);
  std::memcpy(entry.label, label, std::strlen(label) < sizeof entry.label ? std::strlen(label) : sizeof entry.label);
  // The shadow copy must match, or a later copy between the records would lose the new head.
  ProbeShadowRecord(n).heads[count] = entry;
}

void OnStoreHead(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  sProbeSettings& r = ProbeCurrentRecord(n);
  if (r.selectedHead >= kProbeHeadEntries) return;
  sProbeHeadRecord& entry = r.heads[r.selectedHead];
  const int32_t type = static_cast<int32_t>(r.editHeadType);
  cProbe* p = ControlsProbeOf(n);
  // Only a changed type sets the entry up anew from the probe; with the same type just the label
  // changes. A type the probe does not know leaves the entry's type as it was.
  if (type != entry.type)
    if (cProbeHead* head = p ? p->GetHead(type) : nullptr) InitHeadRecordFromProbe(type, &entry, p, head);
  // Copies the full width of the entry's label, so editHeadLabel must be at least as long.
  std::memcpy(entry.label, r.editHeadLabel, sizeof entry.label);
  ProbeShadowRecord(n).heads[r.selectedHead] = entry;
}

void OnDeleteHead(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  sProbeSettings& r = ProbeCurrentRecord(n);
  if (r.selectedHead < kProbeHeadEntries) r.heads[r.selectedHead].type = -1;
  // Closing the gap keeps the used entries at the front, which ControlsHeadCount relies on when it
  // serves as an index.
  CompactHeadRecords(n);
  cProbe* p = ControlsProbeOf(n);
  // A probe with the head flag must not end up without a head, so its first record is set up again
  // once one or none is left.
  if (p && p->GetHeadFlag() && ControlsHeadCount(n) <= 1) InitFirstHeadRecord(n);
  // Compacting can move several entries, so the whole table is copied, not just the deleted one.
  std::memcpy(ProbeShadowRecord(n).heads, r.heads, sizeof r.heads);
  // The old index may now name another head or an empty entry, so the selection returns to the
  // first. This runs last, when both records hold the compacted table.
  SetNow(n, kHeadEntry, 0);
}

void OnDeleteAllHeads(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  sProbeSettings& r = ProbeCurrentRecord(n);
  for (sProbeHeadRecord& h : r.heads) h.type = -1;
  cProbe* p = ControlsProbeOf(n);
  // For a probe with the head flag, deleting all heads leaves the first record newly set up.
  if (p && p->GetHeadFlag()) InitFirstHeadRecord(n);
  std::memcpy(ProbeShadowRecord(n).heads, r.heads, sizeof r.heads);
}

// ---- procedures -----------------------------------------------------------------------------

void OnSave(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  // During startup detection the probe record is not written, but the configuration still is.
  if (!g_ProbeStartupDetection) SaveProbeRecord(n);
  SaveProbeConfig(n);
  RefreshChannel(n, {kChImpedance, kChCoupling, kChScale, kChOffset, kChApplyVertical,
                     kChApplySkews, kChSetHwOffset, kChSetHwLevel, kChSetHwSupplLevel,
                     kChExtTrigRange});
}

void OnRefreshSetup(sControl* c, uint32_t) { ProbeDlgIF().RefreshSetupPage(ControlsInputOf(c)); }

void OnReinit(sControl* c, uint32_t) { ReinitProbeFromProbe(ControlsInputOf(c)); }

void OnAutoZero(sControl* c, uint32_t) {
  const int32_t n = ControlsInputOf(c);
  // Any answer other than OK returns before a setting has been touched.
  if (ShowMessageBox(0, "Please remove all signals from probe and then press OK", "Probe Auto Zero",
                     true, true, false) != kMessageDlgOkId)
    return;
  // Offset and scale are kept so that both can be put back when the offset model has been reset.
  const double offset = GetControlDouble(ChannelGroup(n), kChOffset);
  const double scale = GetControlDouble(ChannelGroup(n), kChScale);
  cFrontEnd* fe = GetFrontEnd(n);
  const double range = fe ? fe->GetReferenceValue() * fe->GetGainFactor() : 0.0;
  // With a reference value of 0.5 and a gain factor of 16 the range is 8 and the scale becomes 1.
  SetControlDoubleById(ChannelGroup(n), kChScale, kAutoZeroFraction * range);
  // The temporary scale has to be carried through the controls before the offset model is reset,
  // since the reset is meant to happen at that scale.
  UpdateControls(0, kControlsLastGroup);
  if (cProbe* p = ControlsProbeOf(n)) p->ResetI2COffsetModel();
  SetControlDoubleById(ChannelGroup(n), kChScale, scale);
  SetControlDoubleById(ChannelGroup(n), kChOffset, offset);
  UpdateControls(0, kControlsLastGroup);
  char text[64];
  std::snprintf(text, sizeof text, "Probe Auto Zero on Channel %d complete.", n + 1);
  if (g_ProbeManager) g_ProbeManager->PostProbeMessage(text, kProbeMessageFlags);
}

// ---- building -------------------------------------------------------------------------------

template <typename T>
sContinuousValue FloatValue(T sProbeSettings::*field, int32_t n, sLimitsFloat* limits,
                            const sUnits* units) {
  // Binds the same member of the current, default and shadow records, in the order the initialiser
  // expects. The control keeps these addresses, so the records must not move.
  return sContinuousValue{kSubtypeFloat, 0, kControlsFloatDigits, 0, units, limits, nullptr,
                          &(ProbeCurrentRecord(n).*field),
                          &(ProbeDefaultRecord().*field),
                          &(ProbeShadowRecord(n).*field), nullptr, nullptr};
}

// Views the field at a byte offset as a 32-bit integer, so only 32-bit fields may be bound this
// way.
int32_t* ControlsCell(sProbeSettings& r, size_t offset) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&r) + offset);
}
const int32_t* ControlsCell(const sProbeSettings& r, size_t offset) {
  return reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(&r) + offset);
}

struct sChoiceSpec {
  int32_t id;
  uint32_t flags;
  // Byte offset of the field within sProbeSettings; the same offset serves the current, default
  // and shadow records.
  size_t offset;
  std::vector<std::pair<int32_t, const char* const*>> entries;
  ControlNotifyFn notify;
  ControlValidateFn builder;
  ControlApplyFn apply = nullptr;
  bool restricted = true;  // an allowed set the builder fills
};

sControl* AddChoice(sControlsInput& in, int32_t n, const sChoiceSpec& s, const char* name) {
  std::vector<sOneOfNEntry>& e = in.store.entries.emplace_back();
  for (const auto& [value, text] : s.entries) e.push_back(sOneOfNEntry{value, 0, 0, text, nullptr});
  sSignalSet* allowed = nullptr;
  // A choice with neither a builder nor the restricted flag gets no set at all. Where there is
  // one, it starts with every entry allowed until the builder narrows it.
  if (s.builder || s.restricted) {
    allowed = &in.allowed.emplace_back(128);
    for (const auto& entry : s.entries) allowed->Add(entry.first);
  }
  // The entry array's address is taken only now, after the last push_back, because growing the
  // vector would move the entries.
  sOneOfNValue v{static_cast<int32_t>(e.size()), 0, 0, ControlsCell(ProbeCurrentRecord(n), s.offset),
                 ControlsCell(ProbeDefaultRecord(), s.offset), e.data(), allowed, s.builder,
                 ControlsCell(ProbeShadowRecord(n), s.offset)};
  sControl* c = in.store.Add(s.id, kControlOneOfN, s.flags, name, &in.store.values.emplace_back(v),
                             s.notify, s.apply);
  return c;
}

// Looks a name up once and returns the address of a static cell, which entries can keep for the
// rest of the run. The code is not checked and must lie from 0 to kUnitCount - 1.
const char* const* ControlsUnitName(int32_t code) {
  static const char* names[kUnitCount] = {};
  if (!names[code]) names[code] = GetUnitLongName(code);
  if (!names[code]) names[code] = kUnitNameless;
  return &names[code];
}

std::vector<std::pair<int32_t, const char* const*>> UnitEntries() {
  std::vector<std::pair<int32_t, const char* const*>> e;
  for (int32_t code : kUnitCodes) e.emplace_back(code, ControlsUnitName(code));
  return e;
}

// Numbers the names from `first`: two names with first = 1 get the values 1 and 2. The entries
// keep pointers into `names`, so that array must outlive the control.
std::vector<std::pair<int32_t, const char* const*>> ControlsIndexed(const char* const* names, int32_t count,
                                                            int32_t first = 0) {
  std::vector<std::pair<int32_t, const char* const*>> e;
  for (int32_t i = 0; i < count; ++i) e.emplace_back(first + i, &names[i]);
  return e;
}

// Sets the null-terminated list of controls linked to `id`. Ids without a control are left out, so
// links can be made only after all the controls have been added; `id` itself must have one.
void ControlsLink(sControlsInput& in, int32_t id, std::initializer_list<int32_t> refreshes) {
  std::vector<sControl*>& l = in.store.links.emplace_back();
  for (int32_t r : refreshes)
    if (r <= kAutoZero && in.byId[r]) l.push_back(in.byId[r]);
  l.push_back(nullptr);
  in.byId[id]->linked = l.data();
}

// Both ends are included, and every id between them must have a control, because ControlsLink does
// not check the one it attaches the list to.
void LinkRange(sControlsInput& in, int32_t first, int32_t last, std::initializer_list<int32_t> refreshes) {
  for (int32_t id = first; id <= last; ++id) ControlsLink(in, id, refreshes);
}

sControlsInput* ControlsBuild(int32_t n) {
  sControlsInput* in = new sControlsInput(n);
  // Turns a member pointer into a byte offset by measuring within the default record, so that one
  // choice helper can serve fields of different types.
  const auto offset = [](auto sProbeSettings::*field) {
    return static_cast<size_t>(reinterpret_cast<const uint8_t*>(&(ProbeDefaultRecord().*field)) -
                               reinterpret_cast<const uint8_t*>(&ProbeDefaultRecord()));
  };
  // The name pointers are aimed at the text buffers before any choice is built, because the
  // entries take the addresses of these pointers.
  for (int32_t i = 0; i < kAdapterChoices; ++i) in->adapterName[i] = in->adapterText[i];
  for (int32_t g = 0; g < kProbeSettingsGroups; ++g)
    for (int32_t i = 0; i < kSettingChoices; ++i) in->settingName[g][i] = in->settingText[g][i];
  for (int32_t i = 0; i < kProbeHeadEntries; ++i) {
    std::snprintf(in->entryText[i], kHeadTextBytes, "%s", kNoHead);
    in->entryName[i] = in->entryText[i];
  }
  for (int32_t i = 0; i < kHeadTypes; ++i) {
    std::snprintf(in->typeText[i], kHeadTextBytes, "%s", kNoHead);
    in->typeName[i] = in->typeText[i];
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "Probe %d ", n + 1);
  // The string lasts only until the end of the statement that uses it, so the store has to keep
  // its own copy of the name.
  const auto name = [&](const char* what) { return std::string(prefix) + what; };
  const uint32_t kStd = kCtlDeferred | kCtlSkip;
  const uint32_t kPre = kStd | kCtlPreValidate;
  const uint32_t kHeadFlags = kStd | kCtlSilent;
  sControlStore& st = in->store;
  const auto momentary = [&](int32_t id, uint32_t flags, const char* what, ControlNotifyFn fn) {
    in->byId[id] = st.Add(id, kControlMomentary, flags, name(what).c_str(), nullptr, fn);
  };
  const auto choice = [&](const sChoiceSpec& s, const char* what) {
    in->byId[s.id] = AddChoice(*in, n, s, name(what).c_str());
  };
  const auto number = [&](int32_t id, uint32_t flags, const char* what, const sContinuousValue& v,
                          ControlNotifyFn fn, ControlApplyFn apply = nullptr) {
    in->byId[id] = st.Add(id, kControlContinuous, flags, name(what).c_str(),
                          &st.values.emplace_back(v), fn, apply);
  };
  sProbeSettings& cur = ProbeCurrentRecord(n);
  // Attenuations and gains have no units, hence the null; the external offset points at the
  // record's external units instead and follows them as they change.
  const sUnits* ratio = nullptr;

  momentary(kReinit, kCtlSkip, "Reinit", OnReinit);
  momentary(kSave, kStd, "Save", OnSave);
  momentary(kRefreshSetup, kStd, "Refresh Setup", OnRefreshSetup);
  choice({kInputKind, kStd, offset(&sProbeSettings::inputKind), ControlsIndexed(kInputKindNames, 2),
          nullptr, BuildInputKind},
         "Input Kind");
  choice({kDisplayedUnits, kStd, offset(&sProbeSettings::units), UnitEntries(), OnDisplayedUnits,
          BuildDisplayedUnits},
         "Units");
  number(kAttenDb, kStd, "Atten dB", FloatValue(&sProbeSettings::attenDb, n, &kDbLimits, ratio),
         OnAttenDb, DbStep);
  number(kAttenRatio, kStd, "Atten",
         FloatValue(&sProbeSettings::attenRatio, n, &kRatioLimits, ratio), OnAttenRatio,
         DecadeStep);
  choice({kAttenUnits, kStd, offset(&sProbeSettings::attenUnits),
          {{kUnitsRatio, ControlsUnitName(kUnitsRatio)}, {kUnitsDecibel, ControlsUnitName(kUnitsDecibel)}},
          nullptr, nullptr, nullptr, false},
         "Atten Units");
  choice({kProbeUnits, kStd, offset(&sProbeSettings::probeUnits), UnitEntries(), nullptr,
          BuildProbeUnits},
         "Probe Units");
  momentary(kCalibrateAtten, kStd, "Atten Cal", OnCalibrateAttenPressed);
  momentary(kCalibrateSkew, kStd, "Skew Cal", OnCalibrateSkewPressed);
  choice({kAttenSource, kPre, offset(&sProbeSettings::attenInUse), ControlsIndexed(kAttenSourceNames, 2, 1),
          nullptr, BuildAttenSource},
         "Atten Source");
  choice({kSkewSource, kPre, offset(&sProbeSettings::skewInUse),
          {{kUseDefault, &kSkewSourceNames[0]}, {kUseNone, &kSkewSourceNames[1]},
           {kUseCalibrated, &kSkewSourceNames[2]}},
          nullptr, BuildSkewSource},
         "Skew Source");
  choice({kHeadEntry, kHeadFlags, offset(&sProbeSettings::selectedHead),
          ControlsIndexed(in->entryName, kProbeHeadEntries), OnHeadSelected, BuildHeadEntries,
          ApplyHeadEntry},
         "Head");
  // The attached head's type: every type is accepted (no builder restricts it).
  choice({kHeadType, kHeadFlags, offset(&sProbeSettings::headType),
          ControlsIndexed(in->typeName, kHeadTypes), nullptr, nullptr, nullptr, false},
         "Head Type");
  choice({kEditHeadType, kHeadFlags, offset(&sProbeSettings::editHeadType),
          ControlsIndexed(in->typeName, kProbeHeadEntries), nullptr, BuildHeadTypes},
         "Edit Head Type");
  {
    // The size includes the terminator, so kHeadLabelChars characters can be entered.
    sTextValue v{kHeadLabelChars + 1, 1, cur.editHeadLabel, ProbeDefaultRecord().editHeadLabel,
                 ProbeShadowRecord(n).editHeadLabel};
    char label[32];
    std::snprintf(label, sizeof label, "Probe %d Head Label", n + 1);
    in->byId[kHeadLabel] =
        st.Add(kHeadLabel, kControlText, 0, label, &st.values.emplace_back(v), nullptr);
  }
  choice({kHeadInUse, kPre, offset(&sProbeSettings::headInUse), ControlsIndexed(kOffOnNames, 2), nullptr,
          BuildHeadInUse},
         "Head In Use");
  momentary(kAddHead, kStd, "Add Head", OnAddHead);
  momentary(kStoreHead, kStd, "Store Head", OnStoreHead);
  momentary(kDeleteHead, kStd, "Delete Head", OnDeleteHead);
  momentary(kDeleteAllHeads, kStd, "Delete All Heads", OnDeleteAllHeads);
  choice({kExtScaling, kStd, offset(&sProbeSettings::extScaling), ControlsIndexed(kOffOnNames, 2), nullptr,
          nullptr, nullptr, false},
         "External Scaling");
  choice({kExtAttenUnits, kStd, offset(&sProbeSettings::extAttenUnits),
          {{kUnitsRatio, ControlsUnitName(kUnitsRatio)}, {kUnitsDecibel, ControlsUnitName(kUnitsDecibel)}},
          nullptr, nullptr, nullptr, false},
         "External Atten Units");
  choice({kExtUnits, kStd, offset(&sProbeSettings::extUnits), UnitEntries(), nullptr, nullptr,
          nullptr, false},
         "External Units");
  number(kExtRatio, kStd, "External Gain",
         FloatValue(&sProbeSettings::extRatio, n, &kExtRatioLimits, ratio), OnScalingRatio,
         DecadeStep);
  number(kExtDb, kStd, "External Gain dB",
         FloatValue(&sProbeSettings::extDb, n, &kExtDbLimits, ratio), OnScalingDb, DbStep);
  number(kExtOffset, kStd, "External Offset",
         FloatValue(&sProbeSettings::extOffset, n, &kExtOffsetLimits, &cur.extUnits),
         OnScalingOffset, ApplyScalingOffset);
  for (int32_t slot = 0; slot < kAdapterSlots; ++slot) {
    // Each slot's control is bound to the slot's first 32-bit word; the adapter type is filled in
    // by OnAdapterSelected.
    const size_t at = offsetof(sProbeSettings, adapters) + sizeof(sProbeAdapterSlot) * slot;
    char what[32];
    std::snprintf(what, sizeof what, "Adapter %d", slot + 1);
    choice({kFirstAdapterSlot + slot, kCtlDeferred, at, ControlsIndexed(in->adapterName, kAdapterChoices),
            OnAdapterSelected, BuildAdapters, nullptr, false},
           what);
  }
  for (int32_t g = 0; g < kProbeSettingsGroups; ++g) {
    const size_t at = offsetof(sProbeSettings, groupSettings) + sizeof(uint32_t) * g;
    char what[32];
    std::snprintf(what, sizeof what, "Setting %d", g + 1);
    choice({kFirstSettingsGroup + g, kCtlDeferred, at, ControlsIndexed(in->settingName[g], kSettingChoices),
            OnSettingChosen, BuildSettings},
           what);
  }
  momentary(kAutoZero, kCtlSkip, "Auto Zero", OnAutoZero);

  // All controls exist from here on, so the links can be resolved. The numbers are control ids of
  // the same input.
  ControlsLink(*in, kReinit, {3, 7, 8, 4, 11, 12, 13, 15, 30, 31, 32, 33, 34, 35, 36, 37, 38, 17, 1, 2});
  ControlsLink(*in, kInputKind, {1, 2});
  for (int32_t id : {kDisplayedUnits, kAttenDb, kAttenRatio, kAttenUnits, kCalibrateSkew,
                     kAttenSource, kSkewSource, kExtAttenUnits, kExtRatio, kExtDb, kExtOffset})
    ControlsLink(*in, id, {1});
  ControlsLink(*in, kProbeUnits, {4, 1});
  ControlsLink(*in, kCalibrateAtten, {11, 1});
  ControlsLink(*in, kHeadEntry, {3, 11, 12, 8, 1, 2});
  ControlsLink(*in, kHeadType, {3, 8, 1, 2});
  ControlsLink(*in, kHeadInUse, {13, 11, 12, 1, 2, 3});
  // Add, store, delete and delete-all share one list, which requires their ids to be consecutive.
  LinkRange(*in, kAddHead, kDeleteAllHeads, {13, 15, 3, 1});
  ControlsLink(*in, kExtScaling, {25, 26, 24, 28, 4, 1, 2});
  ControlsLink(*in, kExtUnits, {26, 27, 4, 28, 1});
  LinkRange(*in, kFirstAdapterSlot, kFirstAdapterSlot + kAdapterSlots - 1, {8, 1, 2});
  LinkRange(*in, kFirstSettingsGroup, kFirstSettingsGroup + kProbeSettingsGroups - 1, {1, 2});

  // The terminator goes into a copy, so the store's own list stays free of a null entry.
  in->list = st.list;
  in->list.push_back(nullptr);
  return in;
}

// Builds an input's controls on the first call. The entry is set only when ControlsBuild returns,
// so nothing called during the build may look up a control of the same input, or a second build
// would start.
sControlsInput* ControlsInputs(int32_t n) {
  if (!ControlsValid(n)) return nullptr;
  if (!g_controlInputs[n]) g_controlInputs[n] = ControlsBuild(n);
  return g_controlInputs[n];
}

cContract<cProbeDlgIF> g_probeDlgIF;

}  // namespace probe_controls

using namespace probe_controls;

sControl* const* GetProbeControlList(int32_t n) {
  sControlsInput* in = ControlsInputs(n);
  return in ? in->list.data() : nullptr;
}

// Null for a bad input, an id out of range or an id without a control. The first call for an input
// builds all its controls.
sControl* ProbeControl(int32_t n, int32_t id) {
  sControlsInput* in = ControlsInputs(n);
  return in && id >= 0 && id <= kAutoZero ? in->byId[id] : nullptr;
}

// Returns a static descriptor that is refilled on every call, so a pointer kept from earlier shows
// the latest state. An input without a probe gets an empty list, not null.
const sGroupTag* ProbeControlsDescriptor(int32_t n) {
  static sControl* const kEmpty[] = {nullptr};
  static sGroupTag descriptors[kProbeInputs][2];
  if (!ControlsValid(n)) return nullptr;
  const bool present = IsProbeInputPresent(n);
  descriptors[n][0] = GroupList(present ? GetProbeControlList(n) : kEmpty);
  descriptors[n][1] = GroupEnd();
  return descriptors[n];
}

void MarkProbeListChanged(int32_t n) {
  // Momentary controls are passed over, since they are built without a value that could have
  // changed.
  for (sControl* const* c = GetProbeControlList(n); c && *c; ++c)
    if ((*c)->kind != kControlMomentary) MarkControlChanged(*c);
}

void SetProbeAttenuationNow(int32_t n, float ratio) {
  // Written as a negated comparison so that NaN is refused together with zero and negative ratios;
  // infinity is caught by the finite test.
  if (!ControlsValid(n) || !(ratio > 0.0f) || !std::isfinite(ratio)) return;
  sProbeSettings& cur = ProbeCurrentRecord(n);
  sProbeSettings& sh = ProbeShadowRecord(n);
  // The units come first: AttenuationChanged ignores a ratio while the record is set to decibels.
  SetNow(n, kAttenUnits, kUnitsRatio);
  SetFloatNow(n, kAttenRatio, ratio);
  // Both forms are written straight into both records as well, so the exact ratio stands even
  // where the apply has limited or rounded it.
  cur.attenRatio = sh.attenRatio = ratio;
  cur.attenDb = sh.attenDb = RatioToDb(ratio);
  // Repeated with the exact ratio, because the notification passed on whatever value the apply had
  // stored.
  GiveProbeGain(n, ratio);
}

const float* ProbeDecadeSteps() {
  static const auto table = [] {
    std::array<float, kDecadeSteps> t{};
    // Entry 0 is 1e-18 and entry 18 is 1; each entry is ten times the one before, in the ascending
    // order StepInTable needs.
    for (int32_t i = 0; i < kDecadeSteps; ++i) t[i] = static_cast<float>(std::pow(10.0, i - 18));
    return t;
  }();
  return table.data();
}

const double* ProbeDbSteps() {
  // The values must stay ascending for StepInTable, and kDbSteps must equal the 29 listed, since a
  // larger size would add zeros after 120.
  static const double kTable[kDbSteps] = {-120, -110, -100, -90, -80, -70, -60, -50, -40, -30,
                                          -20,  -10,  -6,   -3,  0,   3,   6,   10,  20,  30,
                                          40,   50,   60,   70,  80,  90,  100, 110, 120};
  return kTable;
}

void RaiseProbeCalNesting() { ++g_calNesting; }
void LowerProbeCalNesting() {
  // A surplus call is ignored, so the count cannot go negative and hide a later raise.
  if (g_calNesting > 0) --g_calNesting;
}
int32_t ProbeCalNesting() { return g_calNesting; }

// Points into the live buffer, whose text changes when BuildHeadEntries runs next; a bad input or
// entry gives an empty text.
const char* ProbeHeadEntryText(int32_t n, int32_t entry) {
  sControlsInput* in = ControlsInputs(n);
  return in && entry >= 0 && entry < kProbeHeadEntries ? in->entryText[entry] : "";
}

const char* ProbeHeadTypeText(int32_t n, int32_t type) {
  sControlsInput* in = ControlsInputs(n);
  return in && type >= 0 && type < kHeadTypes ? in->typeText[type] : "";
}

// Empty parts drop their punctuation: label "A", name "N" and suffix "S" give "A (N:S)", without
// the suffix "A (N)", without the label "N:S". Null parts count as empty, and the result is cut to
// `size`.
char* FormatHeadText(const char* label, const char* name, const char* suffix, char* out,
                     size_t size) {
  if (!out || size == 0) return out;
  label = label ? label : "";
  name = name ? name : "";
  suffix = suffix ? suffix : "";
  if (*label && *suffix)
    std::snprintf(out, size, "%s (%s:%s)", label, name, suffix);
  else if (*label)
    std::snprintf(out, size, "%s (%s)", label, name);
  else if (*suffix)
    std::snprintf(out, size, "%s:%s", name, suffix);
  else
    std::snprintf(out, size, "%s", name);
  return out;
}

cProbeDlgIF& ProbeDlgIF() { return g_probeDlgIF.Get(); }
void InstallProbeDlgIF(std::unique_ptr<cProbeDlgIF> impl) { g_probeDlgIF.Install(std::move(impl)); }

// ---- re-initialisation from the probe --------------------------------------------------------

void ReinitProbeFromProbe(int32_t n) {
  cProbe* p = ControlsProbeOf(n);
  if (!p) return;
  // A stored configuration takes precedence; the probe's own values are read only when none could
  // be loaded.
  if (LoadProbeConfig(n)) return;
  // Defaults go in first, so that whatever the probe does not supply below starts from a known
  // value.
  RestoreDefaultProbeRecord(n);
  ResetScalingBlock(n);
  sProbeSettings& cur = ProbeCurrentRecord(n);
  sProbeSettings& sh = ProbeShadowRecord(n);
  // These fields are written to both records directly, without going through a control.
  for (sProbeSettings* r : {&cur, &sh}) {
    r->type = static_cast<uint32_t>(p->GetType());
    std::snprintf(r->model, sizeof r->model, "%s", p->GetModel());
    std::snprintf(r->serial, sizeof r->serial, "%s", p->GetSerial());
    r->descriptorWord = static_cast<uint32_t>(p->GetSerialSuffix());
  }
  // The attenuation units must be settled before the gain is handled, because they decide which
  // form is set there.
  if (p->SecondUnitsApply())
    if (const sUnits* u = p->GetSecondUnits()) {
      cur.attenUnits = sh.attenUnits = *u;
      ApplyStored(n, kAttenUnits);
    }
  SetNow(n, kHeadInUse, p->GetHeadCount() > 0 ? 1 : 0);
  SetNow(n, kInputKind, p->GetModeFlagB() && !p->GetModeFlagA() ? 1 : 0);
  if (const sUnits* u = GetProbeUnitsRecord(n)) {
    cur.probeUnits = sh.probeUnits = *u;
    ApplyStored(n, kProbeUnits);
  }
  const float g = p->GetGain();
  // A gain of zero, below zero or not finite is ignored and the default attenuation stays. A gain
  // of 0.1 gives a ratio of 10 and 20 dB.
  if (g > 0.0f && std::isfinite(g)) {
    const float atten = 1.0f / g;
    if (cur.attenUnits.firstUnit == kUnitsDecibel)
      SetFloatNow(n, kAttenDb, RatioToDb(atten));
    else
      SetFloatNow(n, kAttenRatio, atten);
    // Both forms agree whatever the units.
    cur.attenRatio = sh.attenRatio = atten;
    cur.attenDb = sh.attenDb = RatioToDb(atten);
    if (cur.attenRatio > kRatioFloor) cur.calGain = sh.calGain = g;
  }
  cur.defaultZero = cur.calZero = p->GetDefaultOffset();
  const float og = p->GetDefaultOffsetGain();
  // A probe that reports an offset gain of zero gets 1 instead, so offsets are not multiplied
  // away.
  cur.defaultOffsetGain = cur.calOffsetGain = og != 0.0f ? og : 1.0f;
  cur.defaultSkew = cur.calSkew = p->GetDefaultDelay();
  if (!CanCalibrateAny(n)) cur.attenStatus = cur.skewStatus = kCalStatusNotCalibratable;
  // Offsets, offset gain, skew and statuses were set in the current record only, so this copy has
  // to come after them.
  CopyDirectFields(&sh, cur);
  // Impedance and coupling are forced on the channel only if the probe prescribes them; otherwise
  // the user's settings stay.
  if (p->FixesImpedance())
    SetControlIntById(ChannelGroup(n), kChImpedance, p->GetRequiredImpedance());
  if (p->FixesCoupling()) SetControlIntById(ChannelGroup(n), kChCoupling, p->GetRequiredCoupling());
}

// Stages the label, and when editing also the head type, before the head dialog is used. Editing
// starts from the selected record; adding starts from the next default label, so with two heads
// present "Head3".
void PrepareHeadDialog(int32_t n, bool edit) {
  sControl* label = ProbeControl(n, kHeadLabel);
  if (!label || !label->value || label->kind != kControlText) return;
  char text[kHeadLabelChars + 1] = {};
  const sProbeHeadRecord* entry = edit ? GetSelectedHeadRecord(n) : nullptr;
  // Editing needs a record that holds a head; without one the controls keep their values.
  if (edit && (!entry || entry->type < 0)) return;
  if (entry)
    std::memcpy(text, entry->label, std::min(sizeof entry->label, sizeof text - 1));
  else
    DefaultHeadLabel(ControlsHeadCount(n), text, sizeof text);
  std::snprintf(label->value->text.shadow, static_cast<size_t>(label->value->text.maxLength), "%s", text);
  UiSetStaged(label);
  sControl* type = ProbeControl(n, kEditHeadType);
  // When adding, `entry` is null and the head type last chosen is kept.
  if (!entry || !type || !type->value || !type->value->oneofn.shadow) return;
  *type->value->oneofn.shadow = entry->type;
  UiSetStaged(type);
}
