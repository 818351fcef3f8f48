/*
 * Keeps the measurement setup values of group 35 in a record that exists three times (current,
 * shadow, defaults) and carries changes from there into g_MeasurementSettings and the measured
 * signals. A control writes its cell in the current record; its notify then typically pauses
 * acquisition, copies or converts the value, marks the signals concerned and asks the neighbours
 * interface to measure again. The threshold controls exist once while the record has an entry per
 * source, so a change of scope has to be followed by RebindThresholdControls.
 * MeasureSetupGroupDescriptor must run first: it binds the storage, fills the defaults and
 * supplies the init, reset and reapply hooks. Reset loads factory values into the shadow and then
 * shares ReapplyMeasurementSetup with a recall.
 */
#include "settings/measure_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/key_bindings.h"
#include "core/registry_values.h"
#include "core/signal_categories.h"
#include "core/startup_state.h"
#include "display/text_win.h"
#include "measure/eff_bits.h"
#include "measure/eye_state.h"
#include "measure/measure_engine_if.h"
#include "measure/meas_command_args.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/measurement_slots.h"
#include "measure/readout_table.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "settings/channel_sets.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/display_switches.h"
#include "settings/fft_callbacks.h"
#include "settings/measure_command_controls.h"
#include "settings/quick_key_controls.h"
#include "settings/measure_slots_section.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "signals/measurement_state.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

cContract<cMeasureSetupNeighbours> g_measureSetupNeighbours;
cMeasureSetupNeighbours& MeasureSetupN() { return g_measureSetupNeighbours.Get(); }

// Padded to nine characters so that the labels line up at the right. The index is the statistics
// row, so the order here fixes the order on the panel.
const char* const kLabels[kStatisticsRows] = {"  Current", "     Mean", "      Min", "      Max",
                                              "    Range", "  Std Dev", "# of Meas"};

// ---- The group's values: the record in the setup block (or here until the block is bound)

sMeasureSetupRecord g_ownRecords[3];
// Index 0 is the current record, 1 the shadow, 2 the defaults. MeasureSetupGroupDescriptor may
// point these into the bound block, and that has to happen before BindCells, since the controls
// keep plain addresses into the records.
sMeasureSetupRecord* g_rec[3] = {&g_ownRecords[0], &g_ownRecords[1], &g_ownRecords[2]};
// Stays null while the records above are in use. MeasureSetupReset tests it to choose between
// copying the whole block, which may be larger than this record, and copying the record alone.
sSettingsBlock g_block{nullptr, nullptr, nullptr, 0};

// The accessors follow g_rec at the moment of the call, so code that goes through them sees the
// bound block; a reference held across the binding would still mean the old storage.
sMeasureSetupRecord& MeasureSetupCur() { return *g_rec[0]; }
sMeasureSetupRecord& MeasureSetupShadow() { return *g_rec[1]; }
sMeasureSetupRecord& MeasureSetupDef() { return *g_rec[2]; }

// The entry that a recall re-applies (-1: none; the threshold source decides).
int32_t g_reapplyEntry = -1;

// Both buffers have the 260 bytes that g_vFleet states as its capacity, and InitFleetrunSettings
// copies that full size into each. The three sizes have to change together.
char g_fleetText[260], g_fleetShadow[260];
// Derived by NotifyMeasurementMode from controls 42 and 43. The start value 3 agrees with the
// factory choice of 42, so GetMeasurementMode answers correctly before the first notify.
int32_t g_measurementMode = 3;
sSignalSet g_allowed42 = sSignalSet(5, 0).Add(3);
// UpdateThresholdSourceChoices assigns a new set to this object in place, because the source
// control holds its address.
sSignalSet g_measureSetupSourceAllowed = sSignalSet(kThresholdEntries, 0, kCommonThresholdEntry);

const char* const nDefinition = "threshold";
const char* const nHysteresis = "Hysteresis";
const char* const nFleet = "Fleetexe Args";
const char* const nSource = "threshold source";
const char* const nPerSource = "per source";
const char* const nWindowStart = "Eye Window Start";
const char* const nWindowStop = "Eye Window Stop";
const char* const nFreqCorr = "Ch % freq corr";
const char* const eDef[] = {"standard", "20-50-80%", "custom %", "absolute", "hysteresis"};
const char* const eMeasureSetupOff = "off";
const char* const eMeasureSetupOn = "on";

// The entry numbers are the definition codes: ApplyEntryToSignal switches on them and ApplyToScope
// uses them as bit positions. A new definition needs an entry here, a case there, a larger count
// in g_vDefinition and a wider mask in ApplyThresholdDefinition.
sOneOfNEntry g_defEntries[] = {{0, 0, 0, &eDef[0], nullptr}, {1, 0, 0, &eDef[1], nullptr},
                               {2, 0, 0, &eDef[2], nullptr}, {3, 0, 0, &eDef[3], nullptr},
                               {4, 0, 0, &eDef[4], nullptr}};
sOneOfNEntry g_measureSetupOnOff[] = {{0, 0, 0, &eMeasureSetupOff, nullptr},
                                      {1, 0, 0, &eMeasureSetupOn, nullptr}};
const char* const eSendValidOff = "OFF";
const char* const eSendValidOn = "ON";
sOneOfNEntry g_sendValidEntries[] = {{0, 0, 0, &eSendValidOff, nullptr},
                                     {1, 0, 0, &eSendValidOn, nullptr}};
sOneOfNEntry g_two[] = {{0, 0, 0, nullptr, nullptr}, {1, 0, 0, nullptr, nullptr}};
sOneOfNEntry g_three[] = {{0, 0, 0, nullptr, nullptr},
                          {1, 0, 0, nullptr, nullptr},
                          {2, 0, 0, nullptr, nullptr}};
sOneOfNEntry g_four[] = {{0, 0, 0, nullptr, nullptr},
                         {1, 0, 0, nullptr, nullptr},
                         {2, 0, 0, nullptr, nullptr},
                         {3, 0, 0, nullptr, nullptr}};
sOneOfNEntry g_measureSetupSourceEntries[kThresholdEntries] = {};
sOneOfNEntry g_selectorEntries[kThresholdEntries] = {};

// The wide limits the absolute levels have when no source's range bounds them.
constexpr float kAbsLimit = 9.99e8f;
// The minimum is above zero, so a zero or negative hysteresis lies outside the limits.
// ThresholdLimitsRefresh moves the maximum but keeps it from falling below this minimum.
constexpr float kHystMin = 1e-13f, kHystMax = 1e9f;
sLimitsFloat g_pctLim{0, 100, 0.1f, 1, 1};
// The volt levels keep a microvolt: a resolution of none would show them rounded to tens of
// volts ("0E+00" for 0.3 V).
constexpr float kVoltResolution = 1e-6f;
// One object serves the lower, middle and upper absolute levels. ThresholdLimitsRefresh rewrites
// its ends for the source being edited, so the values here are just the wide starting range.
sLimitsFloat g_absLim{-kAbsLimit, kAbsLimit, kVoltResolution, 0.01f, 0.01f};
sLimitsFloat g_hystLim{kHystMin, kHystMax, kVoltResolution, 0.01f, 0.01f};
// Kept apart from g_absLim because the range of the edited source narrows that one, while these
// ends stay as they are.
sLimitsFloat g_auxLim{-kAbsLimit, kAbsLimit, kVoltResolution, 0.1f, 0.1f};
sLimitsFloat g_corrLim{-100, 100, 0.01f, 1, 0.1f};
sLimitsFloat g_freqLim{0, 1e12f, 0, 1, 1};
sLimitsInt g_lim28{1, 100, 1, 1};
sLimitsInt g_lim53{0, 1000, 1, 1};
sLimitsInt g_limPercent{0, 100, 1, 1};
sLimitsInt g_lim71{1, 63488, 1, 1};

sContinuousValue MeasureSetupFloat(sLimitsFloat* lim, int32_t stepMode,
                                   ControlValidateFn validate = nullptr) {
  // The cells are bound to the record by BindCells (and to an entry by RebindThresholdControls).
  return sContinuousValue{kSubtypeFloat, stepMode, 6, 0, nullptr, lim, validate, nullptr,
                          nullptr, nullptr, nullptr, nullptr};
}
// The cell pointers stay null until BindInt fills them, so a control built from this has no value
// before BindCells has run.
sContinuousValue MeasureSetupInt(sLimitsInt* lim) {
  return sContinuousValue{kSubtypeInt, 0, 6, 0, nullptr, lim, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr};
}
sOneOfNValue MeasureSetupChoice(int32_t count, sOneOfNEntry* entries,
                                sSignalSet* allowed = nullptr) {
  return sOneOfNValue{count, 0, 0, nullptr, nullptr, entries, allowed, nullptr, nullptr};
}

sControlValue g_vAuxA = MeasureSetupFloat(&g_auxLim, 1), g_vAuxB = MeasureSetupFloat(&g_auxLim, 1);
sControlValue g_vLowerPct = MeasureSetupFloat(&g_pctLim, 1),
              g_vMiddlePct = MeasureSetupFloat(&g_pctLim, 1),
              g_vUpperPct = MeasureSetupFloat(&g_pctLim, 1);
// The validate hook rewrites the limits that these three levels share, so an edit is judged
// against the range of the source in scope and not against that of the source edited before.
sControlValue g_vLowerAbs = MeasureSetupFloat(&g_absLim, 1, ThresholdLimitsRefresh),
              g_vMiddleAbs = MeasureSetupFloat(&g_absLim, 1, ThresholdLimitsRefresh),
              g_vUpperAbs = MeasureSetupFloat(&g_absLim, 1, ThresholdLimitsRefresh);
sControlValue g_vHysteresis = MeasureSetupFloat(&g_hystLim, 1, ThresholdLimitsRefresh);
sControlValue g_vDefinition = MeasureSetupChoice(5, g_defEntries);
// The top-base method: standard, custom, histogram only, minimum and maximum.
sControlValue g_vAuxDef = MeasureSetupChoice(4, g_four);
sControlValue g_v28 = MeasureSetupInt(&g_lim28);
sControlValue g_vSource = MeasureSetupChoice(kThresholdEntries, g_measureSetupSourceEntries,
                                             &g_measureSetupSourceAllowed);
sControlValue g_vPerSource = MeasureSetupChoice(2, g_measureSetupOnOff);
sControlValue g_v42 = MeasureSetupChoice(4, g_four, &g_allowed42);
sControlValue g_v43 = MeasureSetupChoice(2, g_measureSetupOnOff);
sControlValue g_v53 = MeasureSetupInt(&g_lim53);
sControlValue g_v56 = MeasureSetupInt(&g_limPercent), g_v57 = MeasureSetupInt(&g_limPercent);
sControlValue g_v59 = MeasureSetupChoice(2, g_measureSetupOnOff),
              g_v60 = MeasureSetupChoice(3, g_three), g_v61 = MeasureSetupChoice(3, g_three);
sControlValue g_v63 = MeasureSetupChoice(2, g_measureSetupOnOff),
              g_v64 = MeasureSetupChoice(2, g_two);
sControlValue g_v71 = MeasureSetupInt(&g_lim71);
sControlValue g_v72 = MeasureSetupChoice(4, g_four);
sControlValue g_v73 = MeasureSetupFloat(&g_corrLim, 1), g_v74 = MeasureSetupFloat(&g_corrLim, 8);
sControlValue g_v86 = MeasureSetupFloat(&g_freqLim, 1);
sControlValue g_vSendValid = MeasureSetupChoice(2, g_sendValidEntries);
sControlValue g_vFleet = sTextValue{260, 1, g_fleetText, kFleetexeArgsDefault, g_fleetShadow};
// The selector's own cell, which belongs to no record. The entry really in use during a recall is
// g_reapplyEntry.
int32_t g_selectorCurrent = 0;
sControlValue g_vSelector = MeasureSetupChoice(kThresholdEntries, g_selectorEntries);

// The member pointer picks the same field in the three records, so current, shadow and default
// cannot drift to different fields. The addresses are taken now: if g_rec is pointed elsewhere,
// the binding must be done again.
void BindInt(sControlValue& v, int32_t sMeasureSetupRecord::*field) {
  v.continuous.current = &(MeasureSetupCur().*field);
  v.continuous.shadow = &(MeasureSetupShadow().*field);
  v.continuous.defaultValue = &(MeasureSetupDef().*field);
}
void BindFloat(sControlValue& v, float sMeasureSetupRecord::*field) {
  v.continuous.current = &(MeasureSetupCur().*field);
  v.continuous.shadow = &(MeasureSetupShadow().*field);
  v.continuous.defaultValue = &(MeasureSetupDef().*field);
}
// Same scheme as BindInt, but through the one-of-N part of the value, where a choice control keeps
// its cell pointers.
void BindChoice(sControlValue& v, int32_t sMeasureSetupRecord::*field) {
  v.oneofn.current = &(MeasureSetupCur().*field);
  v.oneofn.shadow = &(MeasureSetupShadow().*field);
  v.oneofn.defaultValue = &(MeasureSetupDef().*field);
}

// Points every own control's cells into the record.
void BindCells() {
  using R = sMeasureSetupRecord;
  BindInt(g_v28, &R::value28);
  BindInt(g_v53, &R::value53);
  BindInt(g_v56, &R::window56);
  BindInt(g_v57, &R::window57);
  BindInt(g_v71, &R::value71);
  BindChoice(g_vSource, &R::thresholdSource);
  BindChoice(g_vPerSource, &R::perSource);
  BindChoice(g_v42, &R::mode42);
  BindChoice(g_v43, &R::mode43);
  BindChoice(g_v59, &R::value59);
  BindChoice(g_v60, &R::value60);
  BindChoice(g_v61, &R::value61);
  BindChoice(g_v63, &R::value63);
  BindChoice(g_v64, &R::value64);
  BindChoice(g_v72, &R::value72);
  BindFloat(g_v73, &R::value73);
  BindFloat(g_v74, &R::value74);
  BindFloat(g_v86, &R::value86);
  BindChoice(g_vSendValid, &R::sendValid);
  // The threshold controls have no fixed field, as their cells lie in arrays indexed by entry. The
  // entry is worked out from perSource and thresholdSource, so the records must already be filled
  // when this runs.
  RebindThresholdControls();
}

// ---- Marks and re-measurement

void MarkSignal(int32_t signal) {
  // An unused source (-1) and the common entry drop out here, so callers can pass both sources of
  // a slot without testing them.
  if (signal < 0 || signal >= kCommonThresholdEntry) return;
  // The signal enters the changed set before the run-action control is flagged for refresh, so
  // whoever answers that refresh finds the signal in the set.
  g_AnalysisRequests.changedData.Add(signal);
  if (sControl* analyze = FindControl(kGroupRunActions, 9)) MarkControlRefresh(analyze);
}

// Used when a setting concerns whatever is being measured, not one kind. Sources shared by several
// slots are simply added to the set again.
void MarkSlotSources() {
  for (const sMeasurementSlot& s : g_MeasurementSettings.active.slots) {
    if (!s.inUse) continue;
    MarkSignal(s.w.source1);
    MarkSignal(s.w.source2);
  }
}

// Gives every active slot of `kind` the option value and marks its source.
void SetSlotOption(int32_t kind, int32_t value) {
  // The first source alone is marked, unlike in MarkSlotSources. Callers also use this with an
  // unchanged value just for the marking.
  for (sMeasurementSlot& s : g_MeasurementSettings.active.slots) {
    if (!s.inUse || s.w.kind != kind) continue;
    s.w.option = value;
    MarkSignal(s.w.source1);
  }
}

// ---- Threshold application

bool Common() { return MeasureSetupCur().perSource == 0; }

// The signal whose entry is being edited, or -1 (common thresholds, or no source).
int32_t ThresholdSignal() {
  // A recall in progress overrides the user's scope, so g_reapplyEntry is tested before perSource
  // and thresholdSource.
  if (g_reapplyEntry >= 0) return g_reapplyEntry;
  if (Common()) return -1;
  const int32_t s = MeasureSetupCur().thresholdSource;
  return s >= 0 && s < kCommonThresholdEntry ? s : -1;
}

// Per-source thresholds are on but no source is chosen. ThresholdEntryIndex answers 0 in this
// state, so the notifies must test this first; otherwise an edit would be applied to signal 0.
bool NoSource() { return g_reapplyEntry < 0 && !Common() && MeasureSetupCur().thresholdSource < 0; }

// The levels of an entry's definition applied to one signal.
void ApplyEntryToSignal(int32_t entry, int32_t signal) {
  // Reads the entry from the record and writes four parallel arrays of the measurement settings.
  // The stored entry is not changed, so switching the definition back and forth loses none of its
  // levels.
  sMeasurementSettings& m = g_MeasurementSettings;
  const sThresholdRecords& t = MeasureSetupCur().t;
  float lo, mid, hi;
  int32_t absolute = 0;
  switch (t.definition[entry]) {
    // Fixed fractions that leave the stored custom percentages alone, so these return when the
    // custom definition is chosen again.
    case kThreshold205080: lo = 0.2f; mid = 0.5f; hi = 0.8f; break;
    case kThresholdCustomPercent:
      // The record holds percent while the settings want fractions: 10, 50 and 90 become 0.1, 0.5
      // and 0.9.
      lo = t.lowerPct[entry] * 0.01f;
      mid = t.middlePct[entry] * 0.01f;
      hi = t.upperPct[entry] * 0.01f;
      break;
    case kThresholdAbsolute:
      // Levels go over unscaled, and the absolute flag tells them apart from fractions.
      lo = t.lowerAbs[entry];
      mid = t.middleAbs[entry];
      hi = t.upperAbs[entry];
      absolute = 1;
      break;
    case kThresholdHysteresis:
      // A band around the middle absolute level: middle 0.5 with hysteresis 0.1 gives 0.4, 0.5 and
      // 0.6. The stored lower and upper absolute levels play no part, but the middle is shared
      // with the absolute definition.
      lo = t.middleAbs[entry] - t.hysteresis[entry];
      mid = t.middleAbs[entry];
      hi = t.middleAbs[entry] + t.hysteresis[entry];
      absolute = 1;
      break;
    default:  // standard: the factory percentages
      // Taken from the defaults record, so a custom percentage in the current one has no effect
      // here. With the factory 10, 50 and 90 this gives 0.1, 0.5 and 0.9. An unknown definition
      // code ends up here too.
      lo = MeasureSetupDef().t.lowerPct[entry] * 0.01f;
      mid = MeasureSetupDef().t.middlePct[entry] * 0.01f;
      hi = MeasureSetupDef().t.upperPct[entry] * 0.01f;
      break;
  }
  m.lower[signal] = lo;
  m.middle[signal] = mid;
  m.upper[signal] = hi;
  // Has to be written together with the levels: 0.5 means half of the signal's swing or half a
  // unit depending on this flag.
  m.absolute[signal] = absolute;
}

// The signals the entry in scope applies to: all with the common entry, else the entry's own.
void ScopeOf(int32_t entry, int32_t* first, int32_t* last) {
  *first = entry == kCommonThresholdEntry ? 0 : entry;
  *last = entry == kCommonThresholdEntry ? kCommonThresholdEntry - 1 : entry;
}

// Applies the entry in scope to its signals when its definition is one of `definitions` (bit n
// for definition n).
void ApplyToScope(uint32_t definitions) {
  // The entry comes from ThresholdEntryIndex, which turns "no source" into 0, so callers rule that
  // state out with NoSource beforehand.
  const int32_t entry = ThresholdEntryIndex();
  if (entry < 0) return;
  // The shift binds tighter than the mask, so this tests the bit of the entry's definition. While
  // the definition is standard, for example, an edited custom percentage is stored but reaches no
  // signal.
  if (!(definitions >> MeasureSetupCur().t.definition[entry] & 1u)) return;
  int32_t first, last;
  ScopeOf(entry, &first, &last);
  for (int32_t s = first; s <= last; ++s) ApplyEntryToSignal(entry, s);
  // Asked for once after the loop, since the common entry may have changed the levels of many
  // signals.
  MeasureSetupN().Remeasure();
}

// Every source's levels from its entry (the common one when thresholds are common).
void RecomputeAllThresholds() {
  // Goes by perSource alone and ignores g_reapplyEntry. That lets a recall call it last to settle
  // the levels, once the real perSource value is back in the record.
  for (int32_t s = 0; s < kCommonThresholdEntry; ++s)
    ApplyEntryToSignal(Common() ? kCommonThresholdEntry : s, s);
  MeasureSetupN().Remeasure();
}

sControl* MeasureSetupC(int32_t id) { return FindControl(kGroupMeasureSetup, id); }
// Reads the cell as a float, so it suits the level controls and not the integer or choice controls
// of the group. A missing or unbound control reads as 0.
float Value(int32_t id) {
  sControl* c = MeasureSetupC(id);
  return c && c->value->continuous.current ? *static_cast<float*>(c->value->continuous.current)
                                           : 0.0f;
}
// Goes through SetControl instead of writing the cell, so the value passes the control's normal
// handling. Callers who want an ordinary, non-quiet set pass 0 as the flags.
void MeasureSetupSetFloat(int32_t id, float x, uint16_t flags = kReqQuiet) {
  sControl* c = MeasureSetupC(id);
  if (!c) return;
  sControlRequest r{};
  r.value.f = x;
  r.flags = flags;
  SetControl(c, &r);
}
// Sends signed clicks as a step request, which leaves the size of a click to the control.
// OrderLevels needs that because percentages and absolute levels step differently.
void StepOnce(int32_t id, int32_t clicks) {
  sControl* c = MeasureSetupC(id);
  if (!c) return;
  sControlRequest r{};
  r.value.i = clicks;
  r.flags = kReqStep;
  SetControl(c, &r);
}

// Keeps lower < middle < upper: a value that reaches its neighbour takes it along, one click
// further.
void OrderLevels(int32_t lowerId, int32_t middleId, int32_t upperId, int32_t changed) {
  // The three values are read before anything is moved, so the comparisons below see the state the
  // edit left behind. Equal levels count as crossed.
  const float lo = Value(lowerId), mid = Value(middleId), hi = Value(upperId);
  if (changed == middleId) {
    if (mid >= hi) {
      // With levels 10, 50, 90 and the middle set to 95, the upper becomes 95 and then moves one
      // click up. The copy skips the notify because the two levels are equal for a moment; the
      // step that follows does not skip it.
      MeasureSetupSetFloat(upperId, mid, kReqQuiet | kReqSkipNotify);
      StepOnce(upperId, 1);
    }
    if (mid <= lo) {
      MeasureSetupSetFloat(lowerId, mid, kReqQuiet | kReqSkipNotify);
      StepOnce(lowerId, -1);
    }
  } else if (changed == upperId && hi <= mid) {
    // Only the middle level is moved here, even if it now meets the lower one. The step carries no
    // skip flag, so the middle's own notify can go on to push the lower level.
    MeasureSetupSetFloat(middleId, hi, kReqQuiet | kReqSkipNotify);
    StepOnce(middleId, -1);
  } else if (changed == lowerId && lo >= mid) {
    MeasureSetupSetFloat(middleId, lo, kReqQuiet | kReqSkipNotify);
    StepOnce(middleId, 1);
  }
}

void NotifyPercent(sControl* c, uint32_t) {
  if (NoSource()) return;
  PauseAcquisition();
  // Ordering comes before applying, so the signals receive levels that are already in order. The
  // ids are passed as lower, middle, upper, which is not their numeric order.
  OrderLevels(30, 29, 31, c->id);
  ApplyToScope(1u << kThresholdCustomPercent);
}

void NotifyAbsolute(sControl* c, uint32_t) {
  if (NoSource()) return;
  PauseAcquisition();
  OrderLevels(33, 32, 34, c->id);
  // The hysteresis definition is included because its band is centred on the middle absolute
  // level; without its bit, moving that level would leave the band where it was.
  ApplyToScope(1u << kThresholdAbsolute | 1u << kThresholdHysteresis);
}

// No ordering step is needed: the band is built symmetrically around the middle from a positive
// hysteresis, so lower and upper cannot change places.
void NotifyHysteresis(sControl*, uint32_t) {
  if (NoSource()) return;
  PauseAcquisition();
  ApplyToScope(1u << kThresholdHysteresis);
}

void NotifyDefinition(sControl*, uint32_t) {
  if (NoSource()) return;
  PauseAcquisition();
  ApplyThresholdDefinition();
}

void NotifyAux(sControl* c, uint32_t) {
  if (NoSource()) return;
  PauseAcquisition();
  sThresholdRecords& t = MeasureSetupCur().t;
  const int32_t entry = ThresholdEntryIndex();
  // A stays above B.
  if (t.auxA[entry] < t.auxB[entry]) {
    // The value just edited wins and the other follows: with A at 5 and B raised to 7, A becomes
    // 7. Equal values are allowed. The record is written directly, so the partner's notify does
    // not run from here.
    if (c->id == 25)
      t.auxB[entry] = t.auxA[entry];
    else
      t.auxA[entry] = t.auxB[entry];
  }
  int32_t first, last;
  ScopeOf(entry, &first, &last);
  for (int32_t s = first; s <= last; ++s) {
    g_MeasurementSettings.auxA[s] = t.auxA[entry];
    g_MeasurementSettings.auxB[s] = t.auxB[entry];
    // The values are copied for the whole scope, but a signal is marked only when its top-base
    // method is 1 (custom), the method these two values feed.
    if (g_MeasurementSettings.auxDefinition[s] == 1) MarkSignal(s);
  }
  MeasureSetupN().Remeasure();
}

void NotifyAuxDefinition(sControl*, uint32_t) {
  if (NoSource()) return;
  PauseAcquisition();
  RefreshStatisticsLabels();
  const int32_t entry = ThresholdEntryIndex();
  int32_t first, last;
  ScopeOf(entry, &first, &last);
  for (int32_t s = first; s <= last; ++s) {
    g_MeasurementSettings.auxDefinition[s] = MeasureSetupCur().t.auxDefinition[entry];
    // The method is stored for hidden signals too, so it is right when they are shown later; only
    // displayed ones are marked as changed.
    if (MeasureSetupN().IsSignalDisplayed(s)) MarkSignal(s);
  }
  MeasureSetupN().Remeasure();
}

void Notify28(sControl*, uint32_t) {
  PauseAcquisition();
  // The setting is one value for the whole instrument, so no threshold entry is involved. Marking
  // is limited to displayed signals whose bit is set in thresholdUsers.
  g_MeasurementSettings.value28 = MeasureSetupCur().value28;
  for (int32_t s = 0; s < kCommonThresholdEntry; ++s)
    if ((g_MeasurementSettings.thresholdUsers >> s & 1u) && MeasureSetupN().IsSignalDisplayed(s))
      MarkSignal(s);
}

void NotifyScope(sControl* c, uint32_t) {
  RefreshStatisticsLabels();
  // Switching per-source thresholds on or off changes whether the common entry may be chosen, so
  // the choices are rebuilt when control 85 changes.
  if (c->id == 85) UpdateThresholdSourceChoices();
  RebindThresholdControls();
  // Choosing another source merely changes which entry is edited and leaves the signals' levels
  // alone. Toggling control 85 moves the signals between the common entry and their own, so the
  // levels are recomputed for that case.
  if (c->id != 85) return;
  PauseAcquisition();
  RecomputeAllThresholds();
}

void NotifyAutoHysteresis(sControl*, uint32_t) { AutoHysteresisThresholds(); }

// The selector that a recall moves over the entries: its notify points the threshold controls
// at the entry.
uint16_t ApplySelector(sControl*, sControlRequest*) { return kResultChanged; }
// ThresholdEntryIndex reads g_reapplyEntry and not the selector's cell, so the index has to be
// advanced before this runs.
void NotifySelector(sControl*, uint32_t) { RebindThresholdControls(); }

// ---- Measurement modes (42, 43)

// Controls 42 and 43 follow each other: 42 at 0 switches 43 off, 1-3 switch it on and are
// remembered; 43 on puts the remembered choice back into 42, off sets 42 to 0.
void MeasureSetupStore(int32_t* cell, int32_t* shadow, int32_t value) {
  *cell = value;
  if (shadow) *shadow = value;
}
// The store comes first because the code below reads the new choice back from the record.
uint16_t Apply42(sControl* c, sControlRequest* r) {
  const uint16_t res = StoreOneOfNValue(c, r);
  if (MeasureSetupCur().mode42 == 0) {
    // Writes the cells of 43 directly; setting it as a control would run Apply43, which writes 42
    // again. The remembered choice is kept: after 3 then 0, switching 43 on brings 3 back.
    MeasureSetupStore(&MeasureSetupCur().mode43, &MeasureSetupShadow().mode43, 0);
  } else {
    MeasureSetupStore(&MeasureSetupCur().mode43, &MeasureSetupShadow().mode43, 1);
    // Saved in the shadow as well, because ReapplyMeasurementSetup takes the remembered choice
    // from there.
    MeasureSetupCur().remembered42 = MeasureSetupShadow().remembered42 = MeasureSetupCur().mode42;
  }
  return res;
}
uint16_t Apply43(sControl* c, sControlRequest* r) {
  const uint16_t res = StoreOneOfNValue(c, r);
  MeasureSetupStore(&MeasureSetupCur().mode42, &MeasureSetupShadow().mode42,
                    MeasureSetupCur().mode43 ? MeasureSetupCur().remembered42 : 0);
  return res;
}
void NotifyMeasurementMode(sControl* c, uint32_t) {
  PauseAcquisition();
  const int32_t on43 = MeasureSetupCur().mode43;
  // A non-zero choice of 42 is the mode itself. With 42 at 0 the mode is 4 if 43 is on and 1 if it
  // is off; the first of these can occur when the remembered choice is 0.
  g_measurementMode = MeasureSetupCur().mode42 != 0 ? MeasureSetupCur().mode42 : (on43 ? 4 : 1);
  // An unused source counts as shown, so a slot with one source depends on that source alone.
  auto shown = [](int32_t s) {
    return s < 0 || s == kMeasNoSource || MeasureSetupN().IsSignalDisplayed(s);
  };
  for (int32_t i = 0; i < kMeasSlotCount; ++i) {
    const sMeasurementSlot& s = g_MeasurementSettings.active.slots[i];
    if (!s.inUse) continue;
    if (shown(s.w.source1) && shown(s.w.source2)) {
      MeasureSetupN().SetSlotMeasurementMode(i, g_measurementMode, on43 ? 3 : 0);
      MarkSignal(s.w.source1);
      MarkSignal(s.w.source2);
    } else {
      // A slot whose source is hidden has two readouts to clear, at offsets 5 and 10: slot 2
      // clears readouts 7 and 12.
      MeasureSetupN().ClearReadout(i + 5);
      MeasureSetupN().ClearReadout(i + 10);
    }
  }
  // Apply43 changed the cell of 42 without going through that control, so 42 has to be told. The
  // test on the id keeps a change of 42 from notifying itself again.
  if (c->id == 43) NotifyControlChanged(MeasureSetupC(42));
}

// ---- The eye, jitter and measurement-list words (53-74)

int32_t Clamp4(int32_t n) { return n < 0 ? 0 : n > 3 ? 3 : n; }

void Notify53(sControl*, uint32_t) {
  PauseAcquisition();
  sMeasurementSettings& m = g_MeasurementSettings;
  m.value53 = MeasureSetupCur().value53;
  // Tests the value Notify61 copied into the settings, not the record's cell. In the other modes
  // the new value is stored and a new measurement requested, but no slot is recalculated here.
  if (m.mode61 == 2) {
    bool touched = false;
    for (int32_t i = 0; i < kMeasSlotCount; ++i) {
      const sMeasurementSlot& s = m.active.slots[i];
      if (!s.inUse || MeasureSetupN().SignalKind(s.w.source1) != 7) continue;
      MeasureSetupN().UpdateMeasurementResult(i);
      MarkSignal(s.w.source1);
      touched = true;
    }
    // One reinstall after the loop covers the updated slots; with no slot touched it is skipped.
    if (touched) MeasureSetupN().ReinstallMeasurements(kMeasNoSource);
  }
  MeasureSetupN().Remeasure();
}

void NotifyEyeWindow(sControl*, uint32_t) {
  PauseAcquisition();
  // Serves both ends of the window, so the two are copied whichever control changed. They are
  // whole percentages within 0 to 100, with 40 and 60 as the factory window.
  g_MeasurementSettings.window56 = MeasureSetupCur().window56;
  g_MeasurementSettings.window57 = MeasureSetupCur().window57;
  MarkSlotSources();
  MeasureSetupN().Remeasure();
}

void Notify71(sControl*, uint32_t) {
  PauseAcquisition();
  g_MeasurementSettings.value71 = MeasureSetupCur().value71;
  MarkSlotSources();
  MeasureSetupN().Remeasure();
}

// The choices map as 0 to 12, 1 to 7 and 2 to 8, with 12 also standing in for an unexpected value.
// Code64 uses a different table: 0 to 1, 1 to 8, anything else to 12.
int32_t Code60(int32_t v) { return v == 1 ? 7 : v == 2 ? 8 : 12; }
int32_t Code64(int32_t v) { return v == 0 ? 1 : v == 1 ? 8 : 12; }

// Controls 59 and 60 share this notify, and in both cases the choice of 60 is applied. The
// settings get the translated code, while slots of kind 95 get the plain choice.
void Notify60(sControl*, uint32_t) {
  PauseAcquisition();
  g_MeasurementSettings.code60 = Code60(MeasureSetupCur().value60);
  SetSlotOption(95, MeasureSetupCur().value60);
  MeasureSetupN().Remeasure();
}

void Notify61(sControl*, uint32_t) {
  PauseAcquisition();
  g_MeasurementSettings.mode61 = MeasureSetupCur().value61;
  MarkSlotSources();
  MeasureSetupN().Remeasure();
}

// Also the notify of control 63, which then applies the present choice of 64 again.
void Notify64(sControl*, uint32_t) {
  PauseAcquisition();
  g_MeasurementSettings.code64 = Code64(MeasureSetupCur().value64);
  SetSlotOption(118, MeasureSetupCur().value64);
  MeasureSetupN().Remeasure();
}

// The eye-jitter form (35, 68): one deviation (RMS) or six (p-p), for the placed eye jitters too.
constexpr int32_t kEyeJitterType = 100, kSixDeviations = 1;
void NotifyEyeJitterForm() {
  PauseAcquisition();
  // Read through the control because this value has no cell in the group's own record. Anything
  // other than the six-deviation choice becomes 0, so the form is strictly 0 or 1.
  g_EyeJitterForm = GetControlInt(kGroupMeasureSetup, kEyeJitterFormId) == kSixDeviations ? 1 : 0;
  SetSlotOption(kEyeJitterType, g_EyeJitterForm);
  MeasureSetupN().Remeasure();
}

void Notify72(sControl*, uint32_t) {
  const int32_t n = Clamp4(MeasureSetupCur().value72);
  // The choice selects one of four stored pairs. Its values are copied into the cells of 73 and 74
  // and into their shadows, and the notifies of those two controls carry them on into the
  // settings.
  MeasureSetupCur().value73 = MeasureSetupShadow().value73 = MeasureSetupCur().table73[n];
  MeasureSetupCur().value74 = MeasureSetupShadow().value74 = MeasureSetupCur().table74[n];
  NotifyControlChanged(MeasureSetupC(73));
  NotifyControlChanged(MeasureSetupC(74));
}

void Notify73(sControl*, uint32_t) {
  PauseAcquisition();
  const int32_t n = Clamp4(MeasureSetupCur().value72);
  // The edited value is filed under the present choice of 72, so each of the four choices keeps
  // its own. When Notify72 has just loaded it, this writes the same number back.
  MeasureSetupCur().table73[n] = MeasureSetupCur().value73;
  g_MeasurementSettings.value73 = MeasureSetupCur().value73;
  // The jitter function's sources are measured again with the new correction.
  sSignalSet sources(kCommonThresholdEntry);
  CollectFunctionSources(kMeasFunctionJitter, sources);
  for (int32_t s = 0; s < kCommonThresholdEntry; ++s)
    if (sources.Contains(s)) MarkSignal(s);
}

// The effective-bits frequency reaches the measurement at once.
void Notify86(sControl*, uint32_t) { g_EffBitsFrequency = MeasureSetupCur().value86; }

void Notify74(sControl*, uint32_t) {
  PauseAcquisition();
  const int32_t n = Clamp4(MeasureSetupCur().value72);
  MeasureSetupCur().table74[n] = MeasureSetupCur().value74;
  g_MeasurementSettings.value74 = MeasureSetupCur().value74;
  // The option itself has not changed; the call is there for its side effect of marking the first
  // source of the slots of kind 95.
  SetSlotOption(95, MeasureSetupCur().value60);
  MeasureSetupN().Remeasure();
}

// Control 45 rebuilds from the pending table and 44 from the slots that are active now.
void NotifyRecreate(sControl* c, uint32_t) { RecreateMeasurementSlots(c->id == 45); }

void NotifyFleetexeArgs(sControl*, uint32_t) { StoreFleetexeArgs(); }

// clang-format off
sControl g_cAuxA{kControlContinuous, 0, 35, 25, nullptr, &g_vAuxA, NotifyAux, nullptr, 0, nullptr};
sControl g_cAuxB{kControlContinuous, 0, 35, 26, nullptr, &g_vAuxB, NotifyAux, nullptr, 0, nullptr};
sControl g_cAuxDef{kControlOneOfN, 0, 35, 27, nullptr, &g_vAuxDef, NotifyAuxDefinition, nullptr, 0, nullptr};
sControl g_c28{kControlContinuous, 0, 35, 28, nullptr, &g_v28, Notify28, nullptr, 0, nullptr};
sControl g_cMiddlePct{kControlContinuous, 0, 35, 29, nullptr, &g_vMiddlePct, NotifyPercent, nullptr, 0, nullptr};
sControl g_cLowerPct{kControlContinuous, 0, 35, 30, nullptr, &g_vLowerPct, NotifyPercent, nullptr, 0, nullptr};
sControl g_cUpperPct{kControlContinuous, 0, 35, 31, nullptr, &g_vUpperPct, NotifyPercent, nullptr, 0, nullptr};
sControl g_cMiddleAbs{kControlContinuous, kCtlPreValidate, 35, 32, nullptr, &g_vMiddleAbs, NotifyAbsolute, nullptr, 0, nullptr};
sControl g_cLowerAbs{kControlContinuous, kCtlPreValidate, 35, 33, nullptr, &g_vLowerAbs, NotifyAbsolute, nullptr, 0, nullptr};
sControl g_cUpperAbs{kControlContinuous, kCtlPreValidate, 35, 34, nullptr, &g_vUpperAbs, NotifyAbsolute, nullptr, 0, nullptr};
sControl g_cDefinition{kControlOneOfN, 0, 35, 35, &nDefinition, &g_vDefinition, NotifyDefinition, nullptr, 0, nullptr};
// Needs both hooks: Apply42 brings the linked cells of 42 and 43 into agreement, after which the
// notify works out the mode from the two.
sControl g_c42{kControlOneOfN, 0, 35, 42, nullptr, &g_v42, NotifyMeasurementMode, Apply42, 0, nullptr};
sControl g_c43{kControlOneOfN, 0, 35, 43, nullptr, &g_v43, NotifyMeasurementMode, Apply43, 0, nullptr};
sControl g_c44{kControlMomentary, kCtlSkip, 35, 44, nullptr, nullptr, NotifyRecreate, nullptr, 0, nullptr};
sControl g_c45{kControlMomentary, kCtlSkip, 35, 45, nullptr, nullptr, NotifyRecreate, nullptr, 0, nullptr};
sControl g_c53{kControlContinuous, 0, 35, 53, nullptr, &g_v53, Notify53, nullptr, 0, nullptr};
sControl g_c56{kControlContinuous, 0, 35, 56, &nWindowStart, &g_v56, NotifyEyeWindow, nullptr, 0, nullptr};
sControl g_c57{kControlContinuous, 0, 35, 57, &nWindowStop, &g_v57, NotifyEyeWindow, nullptr, 0, nullptr};
sControl g_c59{kControlOneOfN, 0, 35, 59, nullptr, &g_v59, Notify60, nullptr, 0, nullptr};
sControl g_c60{kControlOneOfN, 0, 35, 60, nullptr, &g_v60, Notify60, nullptr, 0, nullptr};
sControl g_c61{kControlOneOfN, 0, 35, 61, nullptr, &g_v61, Notify61, nullptr, 0, nullptr};
sControl g_c63{kControlOneOfN, 0, 35, 63, nullptr, &g_v63, Notify64, nullptr, 0, nullptr};
sControl g_c64{kControlOneOfN, 0, 35, 64, nullptr, &g_v64, Notify64, nullptr, 0, nullptr};
sControl g_c71{kControlContinuous, 0, 35, 71, nullptr, &g_v71, Notify71, nullptr, 0, nullptr};
sControl g_c72{kControlOneOfN, 0, 35, 72, nullptr, &g_v72, Notify72, nullptr, 0, nullptr};
sControl g_c73{kControlContinuous, 0, 35, 73, &nFreqCorr, &g_v73, Notify73, nullptr, 0, nullptr};
sControl g_c74{kControlContinuous, 0, 35, 74, nullptr, &g_v74, Notify74, nullptr, 0, nullptr};
sControl g_cSource{kControlOneOfN, 0, 35, 84, &nSource, &g_vSource, NotifyScope, nullptr, 0, nullptr};
sControl g_cPerSource{kControlOneOfN, 0, 35, 85, &nPerSource, &g_vPerSource, NotifyScope, nullptr, 0, nullptr};
sControl g_c86{kControlContinuous, 0, 35, 86, nullptr, &g_v86, Notify86, nullptr, 0, nullptr};
// Has no notify or apply hook, so a change does nothing beyond setting sendValid in the record.
sControl g_cSendValid{kControlOneOfN, 0, 35, 17, nullptr, &g_vSendValid, nullptr, nullptr, 0, nullptr};
sControl g_cFleet{kControlText, 0, 35, 100, &nFleet, &g_vFleet, NotifyFleetexeArgs, nullptr, 0, nullptr};
sControl g_cHysteresis{kControlContinuous, kCtlPreValidate, 35, 109, &nHysteresis, &g_vHysteresis, NotifyHysteresis, nullptr, 0, nullptr};
sControl g_cAutoHysteresis{kControlMomentary, kCtlSkip, 35, 112, nullptr, nullptr, NotifyAutoHysteresis, nullptr, 0, nullptr};
// Not in the group: moves the threshold controls over the entries while a recall re-applies them.
sControl g_cSelector{kControlOneOfN, 0, 35, -1, nullptr, &g_vSelector, NotifySelector, ApplySelector, 0, nullptr};
// clang-format on

sControl* const kMeasureSetupOwn[] = {&g_cAuxA,     &g_cAuxB,       &g_cAuxDef,
                                      &g_c28,       &g_cMiddlePct,  &g_cLowerPct,
                                      &g_cUpperPct, &g_cMiddleAbs,  &g_cLowerAbs,
                                      &g_cUpperAbs, &g_cDefinition, &g_c42,
                                      &g_c43,       &g_c44,         &g_c45,
                                      &g_c53,       &g_c56,         &g_c57,
                                      &g_c59,       &g_c60,         &g_c61,
                                      &g_c63,       &g_c64,         &g_c71,
                                      &g_c72,       &g_c73,         &g_c74,
                                      &g_cSource,   &g_cPerSource,  &g_c86,
                                      &g_cFleet,    &g_cHysteresis, &g_cAutoHysteresis,
                                      &g_cSendValid};

// The per-entry threshold controls a recall re-applies, after the selector; the definition
// first, the levels in the order that keeps them ordered.
sControl* const kThresholdList[] = {&g_cSelector, &g_cDefinition, &g_cLowerPct, &g_cMiddlePct,
                                    &g_cUpperPct, &g_cLowerAbs,   &g_cMiddleAbs, &g_cUpperAbs,
                                    &g_cHysteresis, &g_cAuxDef,   &g_cAuxA,     &g_cAuxB,
                                    nullptr};

// The descriptor points into this vector's storage, so the list must be complete before GroupList
// takes its address and must not grow afterwards.
std::vector<sControl*> g_measureSetupList;
std::vector<sGroupTag> g_measureSetupDescriptor;

void FillFactoryRecord(sMeasureSetupRecord& r) {
  r = sMeasureSetupRecord{};
  r.perSource = 0;
  // Goes with perSource at 0: the common entry is an allowed choice just while thresholds are
  // common.
  r.thresholdSource = kCommonThresholdEntry;
  r.value28 = 4;
  sThresholdRecords& d = r.t;
  for (int32_t i = 0; i < kThresholdEntries; ++i) {
    // Definition 0 reads its percentages from the defaults record, so the 10, 50 and 90 below are
    // more than starting values: they are what "standard" means for that entry.
    d.definition[i] = 0;
    d.lowerPct[i] = 10;
    d.middlePct[i] = 50;
    d.upperPct[i] = 90;
    d.lowerAbs[i] = -1.0f;
    d.middleAbs[i] = 0.0f;
    d.upperAbs[i] = 1.0f;
    d.hysteresis[i] = 0.1f;
    d.auxDefinition[i] = 0;
    // Satisfies the rule in NotifyAux that A is not below B.
    d.auxA[i] = 5.0f;
    d.auxB[i] = 0.0f;
  }
  // These three must agree, since Apply42 and Apply43 keep them linked: 42 not at 0 means 43 is
  // on, and the remembered choice equals 42.
  r.mode42 = 3;
  r.mode43 = 1;
  r.remembered42 = 3;
  r.value53 = 1;
  // The window, like value53, value61 and value71, appears again in InitMeasurementSettingsState.
  // The two places have to match, or the controls would show one value while the measurement uses
  // another.
  r.window56 = 40;
  r.window57 = 60;
  r.value61 = 2;
  r.value71 = 1;
  r.value86 = 100;
}

void FillFactoryRecords() {
  FillFactoryRecord(MeasureSetupDef());
  // Writes through the accessors and so fills the bound block if there is one, but just the part
  // this record covers.
  MeasureSetupCur() = MeasureSetupShadow() = MeasureSetupDef();
  for (int32_t i = 0; i < kThresholdEntries; ++i) {
    g_measureSetupSourceEntries[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
    g_selectorEntries[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  }
  // The selector gets a current cell alone, as it has no stored or default value of its own.
  g_vSelector.oneofn.current = &g_selectorCurrent;
}

// The clock-recovery method a reset starts with: 2 when the set's highest id is above 1 and 2 is
// in it, else its lowest member; -1 when it is empty.
void PickClockRecoveryDefault() {
  sControl* c = FindControl(kGroupMeasureSetup, 121);
  // The control comes from outside this group's own table, so a missing control, another kind or
  // absent cells are tolerated and leave the default as it is.
  if (!c || c->kind != kControlOneOfN || !c->value || !c->value->oneofn.allowed ||
      !c->value->oneofn.defaultValue)
    return;
  const sSignalSet& methods = *c->value->oneofn.allowed;
  int32_t pick = -1, highest = -1;
  for (int32_t i = 0; i < methods.Size(); ++i)
    if (methods.Contains(i)) {
      if (pick < 0) pick = i;
      highest = i;
    }
  // Worked through: {0, 1} gives 0, {0, 2, 5} gives 2, and {1, 3} gives 1 because 2 is not a
  // member.
  if (highest > 1 && methods.Contains(2)) pick = 2;
  *const_cast<int32_t*>(c->value->oneofn.defaultValue) = pick;
}

void MeasureSetupInit(int32_t) {
  RebindThresholdControls();
  MeasureSetupN().ResetMeasCmdArgs();
  MeasureSetupN().BuildMeasurementMenuList();
  BindFrontPanelKey(456, MeasureSetupC(0), kBindAction);
  BindFrontPanelKey(38, MeasureSetupC(89), kBindKey);
  BindFrontPanelKey(445, MeasureSetupC(89), kBindKey);
  // The choices are brought up to date before the levels are worked out, and both need the records
  // that the descriptor call filled.
  UpdateThresholdSourceChoices();
  RecomputeAllThresholds();
  // The registry and the instrument's files are touched only by a real start.
  if (g_StartupInProgress.load() != 0) InitFleetrunSettings();
  InitSerialDecodeTables();
  LinkSerialDataControls();
}

void MeasureSetupReset(int32_t group) {
  // The methods are rebuilt first because the default is picked from their set, and both come
  // before ResetGroupDefaults, which would otherwise use the previous default.
  RebuildClockRecoveryMethods();
  PickClockRecoveryDefault();
  MeasureSetupN().ResetMeasCmdArgs();
  // The factory templates of both blocks go to the shadows; the reapply below takes them over.
  if (g_block.shadow && g_block.defaults)
    std::memcpy(g_block.shadow, g_block.defaults, g_block.size);
  else
    MeasureSetupShadow() = MeasureSetupDef();
  // The slots live in a block of their own, which the copy above does not cover.
  const sSettingsBlock slots = GetMeasureSetupSlotsBlock();
  if (slots.shadow && slots.defaults) std::memcpy(slots.shadow, slots.defaults, slots.size);
  MeasureSetupN().ResetMeasurementSlots(1);
  ResetMeasureCommandControls();
  ResetGroupDefaults(group, 0);
  // The user's preferences of the group survive a default setup.
  std::vector<sControl*> prefs;
  int32_t count = 0;
  const sControlSlot* s = GetGroupSlots(group, &count);
  for (int32_t i = 0; i < count; ++i)
    if (s[i].control && (s[i].control->flags & kCtlPreference)) prefs.push_back(s[i].control);
  // SaveControlsToShadow gets no count, so the null entry marks the end of the list.
  prefs.push_back(nullptr);
  // Must follow the copy of the factory templates and precede the reapply: it puts the present
  // preferences back over the factory values in the shadow, from which the reapply restores.
  SaveControlsToShadow(prefs.data());
  ReapplyMeasurementSetup(1);
}

void MeasureSetupReapply(int32_t, int32_t force) {
  MeasureSetupN().ResetMeasCmdArgs();
  // The recalled slots, their count and sources with them, wait in the pending table until they
  // are placed again below.
  const int32_t selected = LoadPendingMeasureSlots();
  // The recalled slots were moved to the pending table first, so clearing the active ones here
  // does not lose them.
  MeasureSetupN().ResetMeasurementSlots(1);
  // Thresholds and modes are settled before slots are placed, so that the new slots start from the
  // recalled setup.
  ReapplyMeasurementSetup(force);
  // The recalled slots come back in their order, with the recalled selection.
  if (g_MeasurementSettings.pending.count > 0) {
    RecreateMeasurementSlots(true);
    const int32_t count = g_MeasurementSettings.active.count;
    // Fewer slots may come back than were stored, so the selection is held inside the list: a
    // stored selection of 4 with three slots placed becomes 2, and with none placed 0.
    g_MeasurementSettings.selectedSlot = count > 0 ? std::min(selected, count - 1) : 0;
  }
}

}  // namespace

void EyeJitterFormChanged(sControl*, uint32_t) { NotifyEyeJitterForm(); }

sMeasureSetupRecord& MeasureSetupRecord(int32_t which) {
  // An index outside 0 to 2 gives the current record, so the reference returned is valid for
  // whatever number is passed.
  return *g_rec[which < 0 || which > 2 ? 0 : which];
}

cMeasureSetupNeighbours& MeasureSetupNeighbours() { return g_measureSetupNeighbours.Get(); }
void InstallMeasureSetupNeighbours(std::unique_ptr<cMeasureSetupNeighbours> impl) {
  g_measureSetupNeighbours.Install(std::move(impl));
}

// ---- The neighbours' defaults

// The engine's one-shot measurement: a non-zero result or a status above 3 is a failure.
int32_t cMeasureSetupNeighbours::MeasureOnce(int32_t source, int32_t measurement, double* value) {
  int32_t status = kMeasStatusInvalid;
  // The engine takes the measurement before the source, the reverse of this method's parameters.
  // Its own result has precedence; a status from 4 up is returned as the error code, and 0 to 3
  // become 0.
  const int32_t r = ::MeasureOnce(measurement, source, value, &status);
  return r != 0 ? r : status > 3 ? status : 0;
}
bool cMeasureSetupNeighbours::IsSignalDisplayed(int32_t signal) {
  // Ids from 36 up count as not displayed in this default, so slots and threshold choices that use
  // them are treated as hidden.
  return signal >= 0 && signal < 36 && g_DisplayedChannels.Contains(signal);
}
int32_t cMeasureSetupNeighbours::MeasurementSources(int32_t* out, int32_t capacity) {
  int32_t n = 0;
  for (int32_t s = 0; s < kCommonThresholdEntry && n < capacity; ++s) out[n++] = s;
  return n;
}
// The slot operations act on the engine's slot tables until the engine installs its own.
bool cMeasureSetupNeighbours::SetSlotMeasurementMode(int32_t slot, int32_t mode, int32_t) {
  if (slot < 0 || slot >= kMeasSlotCount) return false;
  // Records the mode and leaves the third argument unused. A slot number outside the table gives
  // false and changes nothing.
  g_MeasurementSettings.active.slots[slot].mode = mode;
  return true;
}
int32_t cMeasureSetupNeighbours::UpdateMeasurementResult(int32_t slot) {
  return ::UpdateMeasurementResult(1, slot);
}
void cMeasureSetupNeighbours::ResetMeasurementSlots(int32_t refresh) {
  ::ClearAllMeasurements(refresh);
}
void cMeasureSetupNeighbours::AddMeasurementSlot(int32_t slot) { ::AddMeasurementSlot(slot); }
void cMeasureSetupNeighbours::ResetMeasCmdArgs() { ::ResetMeasCmdArgs(); }
// Statistics gathered under the old settings would be mixed with new results, so they are cleared
// along with marking the results stale.
void cMeasureSetupNeighbours::Remeasure() {
  ::ResetMeasurementStatistics(0);
  ::MarkMeasurementsStale();
}

void cMeasureSetupNeighbours::PrintStatisticsLabel(int32_t row, const char* label) {
  if (row < 0 || row >= kStatisticsRows || label == nullptr) return;
  constexpr int32_t kFirstStatisticsRow = 1;  // under the slots' headings
  for (const char* panel : {kPanelMeasurements, kPanelMarkerMeas})
    if (sTextWin* win = FindTextWin(panel)) PrintTextWinAt(win, kFirstStatisticsRow + row, 0, label);
}

void cMeasureSetupNeighbours::RefreshResults() {
  for (const char* panel : {kPanelMeasurements, kPanelMarkerMeas})
    if (sTextWin* win = FindTextWin(panel)) RefreshTopTextWin(win);
}

bool cMeasureSetupNeighbours::SignalRange(int32_t signal, float* low, float* high) {
  const cScopeSignal* s =
      g_pSignalMgr != nullptr && signal >= 0 && signal < kSignalCount ? g_pSignalMgr->Signal(signal)
                                                                      : nullptr;
  // On false the outputs are left untouched, so callers must initialise them or test the result.
  if (s == nullptr || low == nullptr || high == nullptr) return false;
  // A histogram's values are its bins', along its horizontal axis.
  constexpr int32_t kVerticalHistogram = 5, kHorizontalHistogram = 6;
  const int32_t kind = s->GetKind(kContextCurrent);
  double from, to;
  if (kind == kVerticalHistogram || kind == kHorizontalHistogram) {
    from = s->GetHorizontalStart(kContextCurrent);
    to = from + s->GetHorizontalSpan(kContextCurrent);
  } else {
    // A centre of 0.5 with a range of 2 gives -0.5 to 1.5.
    const double half = s->GetVerticalRange(kContextCurrent) / 2;
    from = s->GetVerticalCentre(kContextCurrent) - half;
    to = s->GetVerticalCentre(kContextCurrent) + half;
  }
  *low = static_cast<float>(from);
  *high = static_cast<float>(to);
  return true;
}

// One source through control 35/5; two through 35/6 and 35/7, then the pair check (35/11).
uint16_t cMeasureSetupNeighbours::ApplySlotSources(const sMeasurementWords& w, bool twoSources) {
  constexpr int32_t kSourceControl = 5, kFirstOfPair = 6, kSecondOfPair = 7, kPairCheck = 11;
  // Setting a source that is already chosen reports "unchanged", which is a success here. Both
  // good outcomes are returned as kResultChanged, so the caller has one success code to handle.
  auto failed = [](uint16_t r) { return r != kResultChanged && r != kResultUnchanged; };
  if (!twoSources) {
    const uint16_t r = SetControlIntById(kGroupMeasureSetup, kSourceControl, w.source1);
    return failed(r) ? r : kResultChanged;
  }
  // Stops at the first refusal, in which case the first source may already be set while the second
  // and the pair check have not been tried.
  for (const auto& [id, source] : {std::pair{kFirstOfPair, w.source1}, std::pair{kSecondOfPair, w.source2}})
    if (const uint16_t r = SetControlIntById(kGroupMeasureSetup, id, source); failed(r)) return r;
  const uint16_t r = PressControlById(kGroupMeasureSetup, kPairCheck);
  return failed(r) ? r : kResultChanged;
}

void ClearAllMeasurementsPressed(sControl*, uint32_t) {
  MeasureSetupNeighbours().ResetMeasurementSlots(1);
}

const sGroupTag* MeasureSetupGroupDescriptor(sControl* const* others, sSettingsBlock block) {
  // The group is built once. Later calls return the same descriptor and ignore their arguments, so
  // the block must be supplied on the first call.
  if (!g_measureSetupDescriptor.empty()) return g_measureSetupDescriptor.data();
  // The block is accepted as a whole or not at all: one missing copy or too small a size leaves
  // the group on its own records. The record is taken to lie at the very start of each copy.
  if (block.current && block.shadow && block.defaults && block.size >= kMeasureSetupOwnBytes) {
    g_block = block;
    g_rec[0] = reinterpret_cast<sMeasureSetupRecord*>(block.current);
    g_rec[1] = reinterpret_cast<sMeasureSetupRecord*>(block.shadow);
    g_rec[2] = reinterpret_cast<sMeasureSetupRecord*>(block.defaults);
  }
  // The order matters: the records are filled in whichever storage was chosen above, then
  // BindCells works out the threshold entry from them.
  FillFactoryRecords();
  BindCells();
  InitMeasurementSettingsState();
  g_measureSetupList.assign(std::begin(kMeasureSetupOwn), std::end(kMeasureSetupOwn));
  // The FFT peak controls (49-51) are the FFT settings' own; the stand-ins fill the rest.
  auto join = [](sControl* const* list) {
    for (sControl* const* p = list; p && *p; ++p) {
      bool present = false;
      // The first control with a given id stays and later ones are dropped. The own controls
      // therefore take precedence, then the lists in the order they are joined below, with the
      // caller's last.
      for (sControl* c : g_measureSetupList) present = present || c->id == (*p)->id;
      if (!present) g_measureSetupList.push_back(*p);
    }
  };
  join(FftPeakControls());
  join(MeasureSlotsSectionControls());
  join(MeasureCommandControls());
  join(QuickKeyControls());
  join(others);
  // The terminator goes in before the address is handed on; a push afterwards could move the
  // storage.
  g_measureSetupList.push_back(nullptr);
  g_measureSetupDescriptor = {GroupList(g_measureSetupList.data()),
                              GroupAfterInit(MeasureSetupInit), GroupReapply(MeasureSetupReapply),
                              GroupReset(MeasureSetupReset), GroupEnd()};
  return g_measureSetupDescriptor.data();
}

void InitMeasurementSettingsState() {
  sMeasurementSettings& m = g_MeasurementSettings;
  // Wipes the whole structure, placed and pending slots included, so the lines below set the
  // values that differ from its initial state.
  m = sMeasurementSettings{};
  m.mode61 = 2;
  m.window56 = 40;
  m.window57 = 60;
  m.value71 = 1;
  m.value53 = 1;
  m.rangeMode = 1;
  // The tolerances are held in double and in float; the two pairs carry the same numbers and have
  // to be changed together.
  m.toleranceLow = -8e-5;
  m.toleranceHigh = 8e-5;
  m.toleranceLowF = -8e-5f;
  m.toleranceHighF = 8e-5f;
  m.limitLow = -2.0f;
  m.limitHigh = 2.0f;
  m.unity = 1.0;
  m.largeLimit = 1.0e9f;
  m.selectedSlot = 0;
  m.bottomBarSlot = -1;
  m.statisticsSelect = 1;
  m.secondSlope = 2;
  // No source is chosen yet; -1 is the value that MarkSignal and the display tests treat as none.
  m.current.source1 = m.current.source2 = -1;
  // Measurements over the whole display, rms with its DC part.
  m.current.words[0] = 1;
  m.current.words[1] = 1;
  m.oneShotSources[0] = m.oneShotSources[1] = 0;
  g_ResultsPanelFlag = 0;
  g_DigitizePassCounter = 0;
  ClearRollFlags();
}

const char* StatisticsLabel(int32_t row) {
  return row >= 0 && row < kStatisticsRows ? kLabels[row] : "";
}

void RefreshStatisticsLabels() {
  for (int32_t row = 0; row < kStatisticsRows; ++row)
    MeasureSetupN().PrintStatisticsLabel(row, kLabels[row]);
  // One refresh after the loop shows the printed labels together.
  MeasureSetupN().RefreshResults();
}

int32_t ThresholdEntryIndex() {
  // The result lies between 0 and the common entry in each branch, so callers can index the entry
  // arrays without a check. During a recall the walked index takes precedence.
  if (g_reapplyEntry >= 0) return std::min(g_reapplyEntry, kCommonThresholdEntry);
  if (Common()) return kCommonThresholdEntry;
  const int32_t s = MeasureSetupCur().thresholdSource;
  return s < 0 ? 0 : std::min(s, kCommonThresholdEntry);
}

void RebindThresholdControls() {
  // Must be called again after a change of perSource, thresholdSource or g_reapplyEntry; until
  // then the controls would go on editing the previous entry.
  const int32_t i = ThresholdEntryIndex();
  sThresholdRecords& cur = MeasureSetupCur().t;
  sThresholdRecords& sh = MeasureSetupShadow().t;
  const sThresholdRecords& def = MeasureSetupDef().t;
  // Current, shadow and default get the same index, so a reset or recall of a control stays inside
  // its entry.
  auto bind = [&](sControlValue& v, float* c, float* s, const float* d) {
    v.continuous.current = &c[i];
    v.continuous.shadow = &s[i];
    v.continuous.defaultValue = &d[i];
  };
  bind(g_vAuxA, cur.auxA, sh.auxA, def.auxA);
  bind(g_vAuxB, cur.auxB, sh.auxB, def.auxB);
  bind(g_vLowerPct, cur.lowerPct, sh.lowerPct, def.lowerPct);
  bind(g_vMiddlePct, cur.middlePct, sh.middlePct, def.middlePct);
  bind(g_vUpperPct, cur.upperPct, sh.upperPct, def.upperPct);
  bind(g_vLowerAbs, cur.lowerAbs, sh.lowerAbs, def.lowerAbs);
  bind(g_vMiddleAbs, cur.middleAbs, sh.middleAbs, def.middleAbs);
  bind(g_vUpperAbs, cur.upperAbs, sh.upperAbs, def.upperAbs);
  bind(g_vHysteresis, cur.hysteresis, sh.hysteresis, def.hysteresis);
  g_vDefinition.oneofn.current = &cur.definition[i];
  g_vDefinition.oneofn.shadow = &sh.definition[i];
  g_vDefinition.oneofn.defaultValue = &def.definition[i];
  g_vAuxDef.oneofn.current = &cur.auxDefinition[i];
  g_vAuxDef.oneofn.shadow = &sh.auxDefinition[i];
  g_vAuxDef.oneofn.defaultValue = &def.auxDefinition[i];
}

void ApplyThresholdDefinition() {
  RefreshStatisticsLabels();
  if (NoSource()) return;
  // Bits 0 to 4 cover the five definitions, so the entry is applied whichever one is chosen. The
  // labels above are refreshed even when there is no source.
  ApplyToScope(0x1Fu);
}

void SetMeasureThresholds(float lower, float middle, float upper) {
  SetControlIntById(kGroupMeasureSetup, 27, 0);
  // The custom definition is chosen before the levels are set; otherwise NotifyPercent would store
  // them without applying them.
  SetControlIntById(kGroupMeasureSetup, 35, kThresholdCustomPercent);
  // Set from the bottom up, so a neighbour that gets pushed is overwritten by its own value next.
  // Going from 10, 50, 90 to 60, 70, 80, the lower level first pushes the middle just past 60,
  // then 70 and 80 are set without crossing anything.
  MeasureSetupSetFloat(30, lower, 0);
  MeasureSetupSetFloat(29, middle, 0);
  MeasureSetupSetFloat(31, upper, 0);
}

void AutoHysteresisThresholds() {
  const int32_t source = MeasureSetupCur().thresholdSource;
  // Does nothing with common thresholds or without a source, since the levels are worked out from
  // one signal.
  if (Common() || source < 0) return;
  PauseAcquisition();
  const bool maskOn = GetControlInt(kGroupMaskTest, 81) != 0;
  if (maskOn) {
    // The mask test is switched off for the two measurements and back on at the end, also when
    // they fail. A return added in between would leave it off.
    SetControlIntById(kGroupMaskTest, 81, 0);
    UpdateControls(0, 44);
  }
  double vmin = 0, vmax = 0;
  const int32_t r1 = MeasureSetupN().MeasureOnce(source, 32, &vmin);
  // The second measurement is skipped when the first fails, and takes over its error code.
  const int32_t r2 = r1 == 0 ? MeasureSetupN().MeasureOnce(source, 33, &vmax) : r1;
  if (r1 == 0 && r2 == 0 && std::isfinite(vmin) && std::isfinite(vmax)) {
    // With extremes of -0.2 and 1.0 the middle is 0.4 and the hysteresis 0.12, which makes the
    // levels 0.28, 0.4 and 0.52 under the hysteresis definition.
    double middle = vmin + (vmax - vmin) / 2;
    double hysteresis = (vmax - vmin) * 0.1;
    // A nearly centred signal gets a middle of exactly 0: extremes of -0.495 and 0.505 give 0.005,
    // which is dropped. Signals with a swing of 0.1 or less keep their measured middle, as there
    // the offset may matter.
    if (std::fabs(middle) < 0.01 && hysteresis > 0.01) middle = 0;
    middle = std::clamp(middle, -9.99e8, 9.99e8);
    // A flat signal gives a hysteresis of 0, which this raises to the smallest permitted value.
    hysteresis = std::clamp(hysteresis, 1e-13, 1e9);
    // The definition is not changed here, so the new values reach the signals only while the
    // absolute or hysteresis definition is chosen. A failed or non-finite measurement leaves the
    // levels alone.
    MeasureSetupSetFloat(32, static_cast<float>(middle), 0);
    MeasureSetupSetFloat(109, static_cast<float>(hysteresis), 0);
  }
  if (maskOn) SetControlIntById(kGroupMaskTest, 81, 1);
}

void ThresholdLimitsRefresh(sControl*, sControlRequest*) {
  // The re-application of every source's stored levels takes them as they were stored, whatever
  // range each source has now: only an edit is held inside the source's range.
  const int32_t signal = g_reapplyEntry < 0 ? ThresholdSignal() : -1;
  float low = 0, high = 0;
  // A source without a usable range (none known, not finite, or empty) falls to the wide limits
  // instead of leaving those of the source edited before.
  if (signal >= 0 && MeasureSetupN().SignalRange(signal, &low, &high) && std::isfinite(low) &&
      std::isfinite(high) && low < high) {
    g_absLim.min = low;
    g_absLim.max = high;
    // The hysteresis may be as large as the whole range: with a range of -1 to 3 the levels are
    // held to those ends and the hysteresis to 4.
    g_hystLim.max = std::max(high - low, kHystMin);
  } else {
    g_absLim.min = -kAbsLimit;
    g_absLim.max = kAbsLimit;
    g_hystLim.max = kHystMax;
  }
  // The limits are shared, so the other level controls are told as well, not just the one being
  // edited.
  for (int32_t id : {25, 26, 32, 33, 34, 109})
    if (sControl* c = MeasureSetupC(id)) NotifyControlChanged(c);
}

void UpdateThresholdSourceChoices() {
  int32_t listed[kThresholdEntries];
  int32_t n = MeasureSetupN().MeasurementSources(listed, kCommonThresholdEntry);
  // Keeps a count from the neighbour inside the local array and leaves room for the common entry
  // added after the loop.
  n = std::clamp(n, 0, static_cast<int32_t>(kCommonThresholdEntry));
  const bool recall = g_ReapplyFlag.load() > 0;
  sSignalSet allowed(kThresholdEntries);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = listed[i];
    if (s < 0 || s >= kCommonThresholdEntry) continue;
    g_measureSetupSourceEntries[count++] = sOneOfNEntry{s, 0, 0, nullptr, nullptr};
    // During a recall a listed source may be chosen whether or not it is displayed, so a stored
    // choice is not refused. Otherwise hidden sources and id 52 stay in the list but cannot be
    // chosen.
    if (recall || (s != 52 && MeasureSetupN().IsSignalDisplayed(s))) allowed.Add(s);
  }
  g_measureSetupSourceEntries[count++] =
      sOneOfNEntry{kCommonThresholdEntry, 0, 0, nullptr, nullptr};
  // The common entry is in the list in either case, but it can be chosen only while thresholds are
  // common.
  if (Common()) allowed.Add(kCommonThresholdEntry);
  g_vSource.oneofn.count = count;
  // Assigned in place because the control keeps the address of this set. The count above is
  // updated too, since the entries may have become fewer.
  g_measureSetupSourceAllowed = allowed;
}

const sSignalSet& ThresholdSourceChoices() { return g_measureSetupSourceAllowed; }

void ReapplyMeasurementSetup(int32_t force) {
  // Words that no control carries come straight from the recalled block.
  sMeasureSetupRecord& cur = MeasureSetupCur();
  const sMeasureSetupRecord& sh = MeasureSetupShadow();
  std::memcpy(cur.table73, sh.table73, sizeof cur.table73);
  std::memcpy(cur.table74, sh.table74, sizeof cur.table74);
  cur.remembered42 = sh.remembered42;
  // Every source's entry is re-applied through the controls, with per-source thresholds on.
  const int32_t perSource = MeasureSetupShadow().perSource;
  // Forced on in both copies so that the walk treats the entries as separate; the stored choice
  // was saved just above and comes back after it.
  MeasureSetupCur().perSource = MeasureSetupShadow().perSource = 1;
  RebindThresholdControls();
  g_reapplyEntry = 0;
  // The walk gets the address of g_reapplyEntry. For an index the selector comes first in the list
  // and rebinds the threshold controls, so the controls after it restore that entry and no other.
  ApplyListForIndices(kThresholdList, &g_reapplyEntry, kCommonThresholdEntry, -1, force);
  // The index is cleared and perSource restored before the rebind, so the controls return to the
  // user's scope. The two calls after that depend on the restored perSource.
  g_reapplyEntry = -1;
  MeasureSetupCur().perSource = MeasureSetupShadow().perSource = perSource;
  RebindThresholdControls();
  UpdateThresholdSourceChoices();
  // The walk applied entries to signals as if thresholds were per source. This pass sets the final
  // levels, which matters most when thresholds are common.
  RecomputeAllThresholds();
  // Put back to 100 on a recall as well as on a reset, so a stored frequency is not kept. The next
  // line copies it on directly, without relying on the quiet set to do so.
  MeasureSetupSetFloat(86, 100.0f);
  g_EffBitsFrequency = MeasureSetupCur().value86;
  MarkGroupChanged(kGroupMeasureSetup, 0, force);
}

void RecreateMeasurementSlots(bool fromPending) {
  sMeasurementSettings& m = g_MeasurementSettings;
  // The rebuild uses the current words, limits, marker link and edge defaults as its working area,
  // so the user's own selection is saved here and put back at the end.
  const sMeasurementWords saved = m.current;
  const sSlotLimits savedLimits = m.currentLimits;
  const int32_t savedLink = m.markerLinkWanted;
  const sPrepareDefaults savedEdges = g_PrepareDefaults;
  // A copy, not a reference: the reset below clears the active slots while the loop still needs
  // them.
  const sMeasurementSlotTable table = fromPending ? m.pending : m.active;
  // Marks a recall for code that tests the flag, such as UpdateThresholdSourceChoices. This flag
  // and recreationCounter are counted back at the end, so the method must not be left early.
  if (fromPending) ++g_ReapplyFlag;
  ++m.recreationCounter;
  MeasureSetupN().ResetMeasurementSlots(1);
  // Runs from the last slot to the first. Turning the loop round would change the order in which
  // slots are added and so their places in the list.
  for (int32_t i = kMeasSlotCount - 1; i >= 0; --i) {
    const sMeasurementSlot& s = table.slots[i];
    if (!s.inUse || s.w.kind < 0 || s.w.kind >= kMeasUserKindLimit) continue;
    m.current = s.w;
    m.currentLimits = s.limits;
    m.markerLinkWanted = s.markerLinkOn;
    // The slot's edge settings become the kept ones, which the new slot takes.
    sMeasurementSlot edges = s;
    // Works on a copy because the table is constant and the hook takes a writable slot.
    RunPrepareHook(0, &edges);
    // The type goes in before the sources, so that these are set for the measurement they belong
    // to.
    SetControlIntById(kGroupMeasureSetup, 13, m.current.kind);
    const bool two = MeasureSetupN().IsTwoSourceMeasurement(m.current.kind);
    auto shown = [](int32_t src) { return src >= 0 && MeasureSetupN().IsSignalDisplayed(src); };
    uint16_t result = 0;
    // A slot with a hidden source skips the source controls and keeps a result of 0, which is not
    // reported as an error.
    if (two ? shown(m.current.source1) && shown(m.current.source2) : shown(m.current.source1))
      result = MeasureSetupN().ApplySlotSources(m.current, two);
    if (result != 0) {
      sControlRequest r{};
      ReportApplyResult(result, &r);
    }
    // These two results mean the sources were not taken as stored, so the slot is dropped. Other
    // results, a reported one included, still add it.
    if (result != kResultNotValid && result != kResultSetToDefault) {
      MeasureSetupN().AddMeasurementSlot(-1);
    } else if (i == m.selectedSlot) {
      SetControlIntById(kGroupMeasureSetup, 110, 0);
    }
  }
  m.current = saved;
  m.currentLimits = savedLimits;
  m.markerLinkWanted = savedLink;
  g_PrepareDefaults = savedEdges;
  --m.recreationCounter;
  if (fromPending) --g_ReapplyFlag;
}

void ClearAnalysisSetup(int32_t mode) {
  PressControlById(kGroupMeasureSetup, 0);
  // Set after the measurements are cleared, so the notify of 43 does not have to change the mode
  // of slots that are about to go.
  SetControlIntById(kGroupMeasureSetup, 43, mode);
  const struct {
    int32_t group, id;
  } off[] = {{kGroupDisplay, 7}, {kGroupResults, 0}, {kGroupMaskTest, 69}, {kGroupHistogram, 0},
             {kGroupMarkers, 0}, {kGroupMarkers, 22}};
  for (const auto& o : off)
    if (FindControl(o.group, o.id)) SetControlIntById(o.group, o.id, 0);
  for (int32_t f = 0; f < 8; ++f)
    if (FindControl(FunctionGroup(f), 0)) SetControlIntById(FunctionGroup(f), 0, 0);
}

int32_t GetMeasurementMode() { return g_measurementMode; }

bool IsSingleJitterSource(int32_t* result) {
  const sMeasurementFunctionRecord* f = FindMeasurementFunction(kMeasFunctionJitter);
  // Without a jitter function the answer is true and *result is left unchanged, so a caller should
  // give it a value beforehand.
  if (!f) return true;
  int32_t found = -1, distinct = 0;
  for (int32_t s : f->sources) {
    // Compared with the first source found: 3, 3 and an unused place count as one and return 3.
    // For 3, 5, 5 the count reaches 3, so it is not an exact number of different sources; the code
    // relies just on whether it is 1.
    if (s == kMeasNoSource || s < 0 || s == found) continue;
    found = distinct == 0 ? s : found;
    ++distinct;
  }
  if (distinct == 1) {
    if (result) *result = found;
    return true;
  }
  // Reached with no source as well as with several; 0 is a filler here, not a source id.
  if (result) *result = 0;
  return false;
}

bool CollectFunctionSources(int32_t kind, sSignalSet& set) {
  const sMeasurementFunctionRecord* f = FindMeasurementFunction(kind);
  if (!f) return false;
  for (int32_t s : f->sources) {
    if (s == kMeasNoSource || s < 0 || s >= kCommonThresholdEntry) continue;
    // An analog channel is added itself, a function is replaced by the channels it is computed
    // from, and other categories are left out.
    const int32_t category = SignalCategoryOfId(s);
    if (category == kCategoryAnalog)
      set.Add(s);
    else if (category == kCategoryFunction)
      MeasureSetupN().AddFunctionChannelSources(s, set);
  }
  // Counts the whole set, so members the caller put in beforehand matter. False can mean no
  // function, no source or several sources.
  return set.Count() == 1;
}

void InitFleetrunSettings() {
  char text[sizeof g_fleetText];
  // The default goes in first, so the buffer holds a usable text before the registry is consulted.
  std::snprintf(text, sizeof text, "%s", kFleetexeArgsDefault);
  ReadOrCreateRegistryText(text, sizeof text, kFileDlgKey, kFleetexeArgsValue);
  text[sizeof text - 1] = '\0';
  std::memcpy(g_fleetText, text, sizeof text);
  // Shadow and current start out equal, so the text from the registry does not look like a pending
  // change.
  std::memcpy(g_fleetShadow, text, sizeof text);
  plat::crt::File f;
  // Opening for reading comes first because opening with "w" would empty a file that already
  // exists. The file is created only when it cannot be read.
  if (!f.Open(kFleetrunDataFile, "r")) {
    plat::crt::File created;
    if (created.Open(kFleetrunDataFile, "w")) created.Close();
  }
}

bool StoreFleetexeArgs() {
  return WriteRegistryText(g_fleetText, sizeof g_fleetText, kFileDlgKey, kFleetexeArgsValue);
}

std::vector<std::string> BuildFleetrunArguments(const char* text, int32_t value) {
  // A null text counts as empty and yields an empty argument list.
  std::string line = text ? text : "";
  // The value takes the place of the first "%d" only; any other "%" stays a plain character,
  // so a text set from outside can never act as a format.
  const size_t at = line.find("%d");
  // Replaced before the line is split, so the number may stand inside a word or quotes: -n %d "a
  // b" with 7 gives the arguments -n, 7 and a b.
  if (at != std::string::npos) line.replace(at, 2, std::to_string(value));
  std::vector<std::string> args;
  std::string current;
  // Whether an argument has begun is tracked apart from its text, so that a pair of quotes with
  // nothing inside still produces an empty argument.
  bool quoted = false, any = false;
  for (char ch : line) {
    if (ch == '"') {
      // Quotes are dropped and merely switch the splitting off, also inside a word: a" "b is one
      // argument with a blank in it. There is no way to write a literal quote.
      quoted = !quoted;
      any = true;
    } else if ((ch == ' ' || ch == '\t') && !quoted) {
      // A run of blanks gives no empty arguments, as nothing has begun between them.
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += ch;
      any = true;
    }
  }
  // Takes the last argument, which has no blank after it. With an unclosed quote it holds the rest
  // of the line, blanks included.
  if (any) args.push_back(current);
  return args;
}

std::shared_ptr<plat::Process> StartFleetrun(std::string_view program, int32_t value) {
  std::vector<std::string> argv{std::string(program)};
  // Arguments are passed on as a list after the program name, so the splitting done here is final
  // and the text is read as it stands at this moment.
  for (std::string& a : BuildFleetrunArguments(g_fleetText, value)) argv.push_back(std::move(a));
  return plat::Process::Start(std::move(argv));
}
