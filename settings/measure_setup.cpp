#include "settings/measure_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/registry_values.h"
#include "core/settings_bracket.h"
#include "core/startup.h"
#include "platform/os/file.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "signals/signal_set.h"

sThresholdRecords g_Thresholds{}, g_ThresholdShadow{}, g_ThresholdDefaults{};
sMeasurementSettings g_MeasurementSettings{};

namespace {

int32_t NoMeasure(int32_t, int32_t, double*) { return -1; }
void NoRemeasure() {}
void NoPrint(int32_t, const char*) {}
sMeasureSetupNeighbours g_n{NoMeasure, NoRemeasure, NoPrint};

const char* const kLabels[kStatisticsRows] = {"  Current", "     Mean", "      Min", "      Max",
                                              "    Range", "  Std Dev", "# of Meas"};

// ---- Values of the group's own controls

int32_t g_source = kCommonThresholdEntry, g_sourceShadow = kCommonThresholdEntry,
        g_sourceDefault = kCommonThresholdEntry;
int32_t g_perSource = 0, g_perSourceShadow = 0, g_perSourceDefault = 0;
char g_fleetText[260], g_fleetShadow[260];
int32_t g_mode42 = 3, g_mode42Shadow = 3, g_mode42Default = 3, g_remembered42 = 3;
int32_t g_mode43 = 1, g_mode43Shadow = 1, g_mode43Default = 1;
int32_t g_measurementMode = 3;
sSignalSet g_allowed42 = sSignalSet(5, 0).Add(3);

const char* const nAuxA = "25";
const char* const nDefinition = "threshold";
const char* const nHysteresis = "Hysteresis";
const char* const nFleet = "Fleetexe Args";
const char* const nSource = "threshold source";
const char* const nPerSource = "per source";
const char* const eDef[] = {"standard", "20-50-80%", "custom %", "absolute", "hysteresis"};
const char* const eOff = "off";
const char* const eOn = "on";

sOneOfNEntry g_defEntries[] = {{0, 0, 0, &eDef[0], nullptr}, {1, 0, 0, &eDef[1], nullptr},
                               {2, 0, 0, &eDef[2], nullptr}, {3, 0, 0, &eDef[3], nullptr},
                               {4, 0, 0, &eDef[4], nullptr}};
sOneOfNEntry g_onOff[] = {{0, 0, 0, &eOff, nullptr}, {1, 0, 0, &eOn, nullptr}};
sOneOfNEntry g_auxEntries[] = {{0, 0, 0, nullptr, nullptr}, {1, 0, 0, nullptr, nullptr}};
sOneOfNEntry g_sourceEntries[kThresholdEntries] = {};

sLimitsFloat g_pctLim{0, 100, 0.1f, 1, 1};
sLimitsFloat g_absLim{-9.99e8f, 9.99e8f, 0, 0.01f, 0.01f};
sLimitsFloat g_hystLim{1e-13f, 1e9f, 0, 0.01f, 0.01f};
sLimitsFloat g_auxLim{-9.99e8f, 9.99e8f, 0, 0.1f, 0.1f};

sContinuousValue Float(sLimitsFloat* lim, int32_t stepMode) {
  // The cells are bound to an entry by RebindThresholdControls.
  return sContinuousValue{kSubtypeFloat, stepMode, 6, 0, nullptr, lim, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr};
}

sControlValue g_vAuxA = Float(&g_auxLim, 1), g_vAuxB = Float(&g_auxLim, 1);
sControlValue g_vLowerPct = Float(&g_pctLim, 1), g_vMiddlePct = Float(&g_pctLim, 1),
              g_vUpperPct = Float(&g_pctLim, 1);
sControlValue g_vLowerAbs = Float(&g_absLim, 1), g_vMiddleAbs = Float(&g_absLim, 1),
              g_vUpperAbs = Float(&g_absLim, 1);
sControlValue g_vHysteresis = Float(&g_hystLim, 1);
sControlValue g_vDefinition =
    sOneOfNValue{5, 0, 0, nullptr, nullptr, g_defEntries, nullptr, nullptr, nullptr};
sControlValue g_vAuxDef =
    sOneOfNValue{2, 0, 0, nullptr, nullptr, g_auxEntries, nullptr, nullptr, nullptr};
sControlValue g_vSource = sOneOfNValue{kThresholdEntries, 0, 0, &g_source, &g_sourceDefault,
                                       g_sourceEntries, nullptr, nullptr, &g_sourceShadow};
sControlValue g_vPerSource = sOneOfNValue{2, 0, 0, &g_perSource, &g_perSourceDefault, g_onOff,
                                          nullptr, nullptr, &g_perSourceShadow};
sOneOfNEntry g_entries42[] = {{0, 0, 0, nullptr, nullptr},
                              {1, 0, 0, nullptr, nullptr},
                              {2, 0, 0, nullptr, nullptr},
                              {3, 0, 0, nullptr, nullptr}};
sControlValue g_v42 = sOneOfNValue{4, 0, 0, &g_mode42, &g_mode42Default, g_entries42, &g_allowed42,
                                   nullptr, &g_mode42Shadow};
sControlValue g_v43 = sOneOfNValue{2, 0, 0, &g_mode43, &g_mode43Default, g_onOff, nullptr, nullptr,
                                   &g_mode43Shadow};
sControlValue g_vFleet = sTextValue{260, 1, g_fleetText, kFleetexeArgsDefault, g_fleetShadow};

// ---- Threshold application

bool Common() { return g_perSource == 0; }

// The levels of an entry's definition applied to one signal.
void ApplyEntryToSignal(int32_t entry, int32_t signal) {
  sMeasurementSettings& m = g_MeasurementSettings;
  const sThresholdRecords& t = g_Thresholds;
  float lo, mid, hi;
  int32_t absolute = 0;
  switch (t.definition[entry]) {
    case kThreshold205080: lo = 0.2f; mid = 0.5f; hi = 0.8f; break;
    case kThresholdCustomPercent:
      lo = t.lowerPct[entry] * 0.01f;
      mid = t.middlePct[entry] * 0.01f;
      hi = t.upperPct[entry] * 0.01f;
      break;
    case kThresholdAbsolute:
      lo = t.lowerAbs[entry];
      mid = t.middleAbs[entry];
      hi = t.upperAbs[entry];
      absolute = 1;
      break;
    case kThresholdHysteresis:
      lo = t.middleAbs[entry] - t.hysteresis[entry];
      mid = t.middleAbs[entry];
      hi = t.middleAbs[entry] + t.hysteresis[entry];
      absolute = 1;
      break;
    default:  // standard: the factory percentages
      lo = g_ThresholdDefaults.lowerPct[entry] * 0.01f;
      mid = g_ThresholdDefaults.middlePct[entry] * 0.01f;
      hi = g_ThresholdDefaults.upperPct[entry] * 0.01f;
      break;
  }
  m.lower[signal] = lo;
  m.middle[signal] = mid;
  m.upper[signal] = hi;
  m.absolute[signal] = absolute;
}

// Applies the entry in scope to its signals when its definition is one of `definitions` (bit n
// for definition n).
void ApplyToScope(uint32_t definitions) {
  const int32_t entry = ThresholdEntryIndex();
  if (entry < 0) return;
  if (!(definitions >> g_Thresholds.definition[entry] & 1u)) return;
  if (entry == kCommonThresholdEntry) {
    for (int32_t s = 0; s < kCommonThresholdEntry; ++s) ApplyEntryToSignal(entry, s);
  } else {
    ApplyEntryToSignal(entry, entry);
  }
  g_n.remeasure();
}

sControl* C(int32_t id) { return FindControl(kGroupMeasureSetup, id); }
float Value(int32_t id) {
  sControl* c = C(id);
  return c && c->value->continuous.current ? *static_cast<float*>(c->value->continuous.current)
                                           : 0.0f;
}
void SetFloat(int32_t id, float x, uint16_t flags = kReqQuiet) {
  sControl* c = C(id);
  if (!c) return;
  sControlRequest r{};
  r.value.f = x;
  r.flags = flags;
  SetControl(c, &r);
}
void StepOnce(int32_t id, int32_t clicks) {
  sControl* c = C(id);
  if (!c) return;
  sControlRequest r{};
  r.value.i = clicks;
  r.flags = kReqStep;
  SetControl(c, &r);
}

// Keeps lower < middle < upper: a value that reaches its neighbour takes it along, one click
// further.
void OrderLevels(int32_t lowerId, int32_t middleId, int32_t upperId, int32_t changed) {
  const float lo = Value(lowerId), mid = Value(middleId), hi = Value(upperId);
  if (changed == middleId) {
    if (mid >= hi) {
      SetFloat(upperId, mid, kReqQuiet | kReqSkipNotify);
      StepOnce(upperId, 1);
    }
    if (mid <= lo) {
      SetFloat(lowerId, mid, kReqQuiet | kReqSkipNotify);
      StepOnce(lowerId, -1);
    }
  } else if (changed == upperId && hi <= mid) {
    SetFloat(middleId, hi, kReqQuiet | kReqSkipNotify);
    StepOnce(middleId, -1);
  } else if (changed == lowerId && lo >= mid) {
    SetFloat(middleId, lo, kReqQuiet | kReqSkipNotify);
    StepOnce(middleId, 1);
  }
}

bool NoSource() { return !Common() && g_source < 0; }

void NotifyPercent(sControl* c, uint32_t) {
  if (NoSource()) return;
  PauseAcquisition();
  OrderLevels(30, 29, 31, c->id);
  ApplyToScope(1u << kThresholdCustomPercent);
}

void NotifyAbsolute(sControl* c, uint32_t) {
  if (NoSource()) return;
  PauseAcquisition();
  OrderLevels(33, 32, 34, c->id);
  ApplyToScope(1u << kThresholdAbsolute | 1u << kThresholdHysteresis);
}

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
  const int32_t entry = ThresholdEntryIndex();
  // A stays above B.
  if (g_Thresholds.auxA[entry] < g_Thresholds.auxB[entry]) {
    if (c->id == 25)
      g_Thresholds.auxB[entry] = g_Thresholds.auxA[entry];
    else
      g_Thresholds.auxA[entry] = g_Thresholds.auxB[entry];
  }
  const int32_t first = entry == kCommonThresholdEntry ? 0 : entry;
  const int32_t last = entry == kCommonThresholdEntry ? kCommonThresholdEntry - 1 : entry;
  for (int32_t s = first; s <= last; ++s) {
    g_MeasurementSettings.auxA[s] = g_Thresholds.auxA[entry];
    g_MeasurementSettings.auxB[s] = g_Thresholds.auxB[entry];
  }
  g_n.remeasure();
}

void NotifyAuxDefinition(sControl*, uint32_t) {
  if (NoSource()) return;
  RefreshStatisticsLabels();
  const int32_t entry = ThresholdEntryIndex();
  const int32_t first = entry == kCommonThresholdEntry ? 0 : entry;
  const int32_t last = entry == kCommonThresholdEntry ? kCommonThresholdEntry - 1 : entry;
  for (int32_t s = first; s <= last; ++s)
    g_MeasurementSettings.auxDefinition[s] = g_Thresholds.auxDefinition[entry];
  g_n.remeasure();
}

void NotifyScope(sControl* c, uint32_t) {
  RefreshStatisticsLabels();
  RebindThresholdControls();
  if (c->id != 85) return;
  // Recompute every source's levels.
  if (Common()) {
    for (int32_t s = 0; s < kCommonThresholdEntry; ++s) ApplyEntryToSignal(kCommonThresholdEntry, s);
  } else {
    for (int32_t s = 0; s < kCommonThresholdEntry; ++s) ApplyEntryToSignal(s, s);
  }
  g_n.remeasure();
}

void NotifyAutoHysteresis(sControl*, uint32_t) { AutoHysteresisThresholds(); }

// Controls 42 and 43 follow each other: 42 at 0 switches 43 off, 1-3 switch it on and are
// remembered; 43 on puts the remembered choice back into 42, off sets 42 to 0.
void Store(int32_t* cell, int32_t* shadow, int32_t value) {
  *cell = value;
  if (shadow) *shadow = value;
}
uint16_t Apply42(sControl* c, sControlRequest* r) {
  const uint16_t res = StoreOneOfNValue(c, r);
  if (g_mode42 == 0) {
    Store(&g_mode43, &g_mode43Shadow, 0);
  } else {
    Store(&g_mode43, &g_mode43Shadow, 1);
    g_remembered42 = g_mode42;
  }
  return res;
}
uint16_t Apply43(sControl* c, sControlRequest* r) {
  const uint16_t res = StoreOneOfNValue(c, r);
  Store(&g_mode42, &g_mode42Shadow, g_mode43 ? g_remembered42 : 0);
  return res;
}
void NotifyMeasurementMode(sControl* c, uint32_t) {
  PauseAcquisition();
  g_measurementMode = g_mode42 != 0 ? g_mode42 : (g_mode43 ? 4 : 1);
  g_n.remeasure();
  if (c->id == 43) NotifyControlChanged(FindControl(kGroupMeasureSetup, 42));
}

// clang-format off
sControl g_cAuxA{kControlContinuous, 0, 35, 25, nullptr, &g_vAuxA, NotifyAux, nullptr, 0, nullptr};
sControl g_cAuxB{kControlContinuous, 0, 35, 26, nullptr, &g_vAuxB, NotifyAux, nullptr, 0, nullptr};
sControl g_cAuxDef{kControlOneOfN, 0, 35, 27, nullptr, &g_vAuxDef, NotifyAuxDefinition, nullptr, 0, nullptr};
sControl g_cMiddlePct{kControlContinuous, 0, 35, 29, nullptr, &g_vMiddlePct, NotifyPercent, nullptr, 0, nullptr};
sControl g_cLowerPct{kControlContinuous, 0, 35, 30, nullptr, &g_vLowerPct, NotifyPercent, nullptr, 0, nullptr};
sControl g_cUpperPct{kControlContinuous, 0, 35, 31, nullptr, &g_vUpperPct, NotifyPercent, nullptr, 0, nullptr};
sControl g_cMiddleAbs{kControlContinuous, 0, 35, 32, nullptr, &g_vMiddleAbs, NotifyAbsolute, nullptr, 0, nullptr};
sControl g_cLowerAbs{kControlContinuous, 0, 35, 33, nullptr, &g_vLowerAbs, NotifyAbsolute, nullptr, 0, nullptr};
sControl g_cUpperAbs{kControlContinuous, 0, 35, 34, nullptr, &g_vUpperAbs, NotifyAbsolute, nullptr, 0, nullptr};
sControl g_cDefinition{kControlOneOfN, 0, 35, 35, &nDefinition, &g_vDefinition, NotifyDefinition, nullptr, 0, nullptr};
sControl g_cSource{kControlOneOfN, 0, 35, 84, &nSource, &g_vSource, NotifyScope, nullptr, 0, nullptr};
sControl g_cPerSource{kControlOneOfN, 0, 35, 85, &nPerSource, &g_vPerSource, NotifyScope, nullptr, 0, nullptr};
sControl g_cFleet{kControlText, 0, 35, 100, &nFleet, &g_vFleet, nullptr, nullptr, 0, nullptr};
sControl g_cHysteresis{kControlContinuous, 0, 35, 109, &nHysteresis, &g_vHysteresis, NotifyHysteresis, nullptr, 0, nullptr};
sControl g_c42{kControlOneOfN, 0, 35, 42, nullptr, &g_v42, NotifyMeasurementMode, Apply42, 0, nullptr};
sControl g_c43{kControlOneOfN, 0, 35, 43, nullptr, &g_v43, NotifyMeasurementMode, Apply43, 0, nullptr};
sControl g_cAutoHysteresis{kControlMomentary, kCtlSkip, 35, 112, nullptr, nullptr, NotifyAutoHysteresis, nullptr, 0, nullptr};
// clang-format on

sControl* const kOwn[] = {&g_cAuxA,      &g_cAuxB,      &g_cAuxDef,     &g_cMiddlePct,
                          &g_cLowerPct,  &g_cUpperPct,  &g_cMiddleAbs,  &g_cLowerAbs,
                          &g_cUpperAbs,  &g_cDefinition, &g_cSource,    &g_cPerSource,
                          &g_cFleet,     &g_cHysteresis, &g_cAutoHysteresis, &g_c42, &g_c43};

std::vector<sControl*> g_list;
std::vector<sGroupTag> g_descriptor;

void FillFactoryRecords() {
  sThresholdRecords& d = g_ThresholdDefaults;
  for (int32_t i = 0; i < kThresholdEntries; ++i) {
    d.definition[i] = 0;
    d.lowerPct[i] = 10;
    d.middlePct[i] = 50;
    d.upperPct[i] = 90;
    d.lowerAbs[i] = -1.0f;
    d.middleAbs[i] = 0.0f;
    d.upperAbs[i] = 1.0f;
    d.hysteresis[i] = 0.1f;
    d.auxDefinition[i] = 0;
    d.auxA[i] = 5.0f;
    d.auxB[i] = 0.0f;
    g_sourceEntries[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  }
  g_Thresholds = g_ThresholdShadow = d;
}

void MeasureSetupInit(int32_t) {
  RebindThresholdControls();
  NotifyScope(&g_cPerSource, 0);  // every source's levels from its entry
  // The registry and the instrument's files are touched only by a real start.
  if (g_StartupInProgress.load() != 0) InitFleetrunSettings();
}

void MeasureSetupReset(int32_t group) {
  g_Thresholds = g_ThresholdShadow = g_ThresholdDefaults;
  ResetGroupDefaults(group, 0);
  RebindThresholdControls();
  ApplyThresholdDefinition();
}

void MeasureSetupReapply(int32_t group, int32_t force) {
  RebindThresholdControls();
  MarkGroupChanged(group, 0, force);
}

}  // namespace

sMeasureSetupNeighbours& MeasureSetupNeighbours() { return g_n; }
void ResetMeasureSetupNeighbours() { g_n = {NoMeasure, NoRemeasure, NoPrint}; }

const sGroupTag* MeasureSetupGroupDescriptor(sControl* const* others) {
  if (!g_descriptor.empty()) return g_descriptor.data();
  FillFactoryRecords();
  InitMeasurementSettingsState();
  g_list.assign(std::begin(kOwn), std::end(kOwn));
  for (sControl* const* p = others; p && *p; ++p) {
    bool mine = false;
    for (sControl* c : kOwn) mine = mine || c->id == (*p)->id;
    if (!mine) g_list.push_back(*p);
  }
  g_list.push_back(nullptr);
  RebindThresholdControls();
  g_descriptor = {GroupList(g_list.data()), GroupAfterInit(MeasureSetupInit),
                  GroupReapply(MeasureSetupReapply), GroupReset(MeasureSetupReset), GroupEnd()};
  return g_descriptor.data();
}

void InitMeasurementSettingsState() {
  sMeasurementSettings& m = g_MeasurementSettings;
  m = sMeasurementSettings{};
  m.mode61 = 2;
  m.window56 = 40;
  m.window57 = 60;
  m.value71 = 1;
  m.value53 = 1;
  m.rangeMode = 1;
  m.toleranceLow = -8e-5;
  m.toleranceHigh = 8e-5;
  m.toleranceLowF = -8e-5f;
  m.toleranceHighF = 8e-5f;
  m.limitLow = -2.0f;
  m.limitHigh = 2.0f;
  m.unity = 1.0;
  m.largeLimit = 1.0e9f;
}

const char* StatisticsLabel(int32_t row) {
  return row >= 0 && row < kStatisticsRows ? kLabels[row] : "";
}

void RefreshStatisticsLabels() {
  for (int32_t row = 0; row < kStatisticsRows; ++row) g_n.printStatisticsLabel(row, kLabels[row]);
}

int32_t ThresholdEntryIndex() {
  if (Common()) return kCommonThresholdEntry;
  return g_source < 0 ? 0 : std::min(g_source, kCommonThresholdEntry);
}

void RebindThresholdControls() {
  const int32_t i = ThresholdEntryIndex();
  struct Bind {
    sControlValue* v;
    float* cur;
    float* shadow;
    float* def;
  } floats[] = {
      {&g_vAuxA, &g_Thresholds.auxA[i], &g_ThresholdShadow.auxA[i], &g_ThresholdDefaults.auxA[i]},
      {&g_vAuxB, &g_Thresholds.auxB[i], &g_ThresholdShadow.auxB[i], &g_ThresholdDefaults.auxB[i]},
      {&g_vLowerPct, &g_Thresholds.lowerPct[i], &g_ThresholdShadow.lowerPct[i],
       &g_ThresholdDefaults.lowerPct[i]},
      {&g_vMiddlePct, &g_Thresholds.middlePct[i], &g_ThresholdShadow.middlePct[i],
       &g_ThresholdDefaults.middlePct[i]},
      {&g_vUpperPct, &g_Thresholds.upperPct[i], &g_ThresholdShadow.upperPct[i],
       &g_ThresholdDefaults.upperPct[i]},
      {&g_vLowerAbs, &g_Thresholds.lowerAbs[i], &g_ThresholdShadow.lowerAbs[i],
       &g_ThresholdDefaults.lowerAbs[i]},
      {&g_vMiddleAbs, &g_Thresholds.middleAbs[i], &g_ThresholdShadow.middleAbs[i],
       &g_ThresholdDefaults.middleAbs[i]},
      {&g_vUpperAbs, &g_Thresholds.upperAbs[i], &g_ThresholdShadow.upperAbs[i],
       &g_ThresholdDefaults.upperAbs[i]},
      {&g_vHysteresis, &g_Thresholds.hysteresis[i], &g_ThresholdShadow.hysteresis[i],
       &g_ThresholdDefaults.hysteresis[i]},
  };
  for (const Bind& b : floats) {
    b.v->continuous.current = b.cur;
    b.v->continuous.shadow = b.shadow;
    b.v->continuous.defaultValue = b.def;
  }
  g_vDefinition.oneofn.current = &g_Thresholds.definition[i];
  g_vDefinition.oneofn.shadow = &g_ThresholdShadow.definition[i];
  g_vDefinition.oneofn.defaultValue = &g_ThresholdDefaults.definition[i];
  g_vAuxDef.oneofn.current = &g_Thresholds.auxDefinition[i];
  g_vAuxDef.oneofn.shadow = &g_ThresholdShadow.auxDefinition[i];
  g_vAuxDef.oneofn.defaultValue = &g_ThresholdDefaults.auxDefinition[i];
}

void ApplyThresholdDefinition() {
  RefreshStatisticsLabels();
  if (NoSource()) return;
  ApplyToScope(0x1Fu);
}

void SetMeasureThresholds(float lower, float middle, float upper) {
  SetControlIntById(kGroupMeasureSetup, 27, 0);
  SetControlIntById(kGroupMeasureSetup, 35, kThresholdCustomPercent);
  SetFloat(30, lower, 0);
  SetFloat(29, middle, 0);
  SetFloat(31, upper, 0);
}

void AutoHysteresisThresholds() {
  if (Common() || g_source < 0) return;
  PauseAcquisition();
  const bool maskOn = GetControlInt(kGroupMaskTest, 81) != 0;
  if (maskOn) {
    SetControlIntById(kGroupMaskTest, 81, 0);
    UpdateControls(0, 44);
  }
  double vmin = 0, vmax = 0;
  const int32_t r1 = g_n.measureOnce(g_source, 32, &vmin);
  const int32_t r2 = r1 == 0 ? g_n.measureOnce(g_source, 33, &vmax) : r1;
  if (r1 == 0 && r2 == 0) {
    double middle = vmin + (vmax - vmin) / 2;
    double hysteresis = (vmax - vmin) * 0.1;
    if (std::fabs(middle) < 0.01 && hysteresis > 0.01) middle = 0;
    middle = std::clamp(middle, -9.99e8, 9.99e8);
    hysteresis = std::clamp(hysteresis, 1e-13, 1e9);
    SetFloat(32, static_cast<float>(middle), 0);
    SetFloat(109, static_cast<float>(hysteresis), 0);
  }
  if (maskOn) SetControlIntById(kGroupMaskTest, 81, 1);
}

void ClearAnalysisSetup(int32_t mode) {
  PressControlById(kGroupMeasureSetup, 0);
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

void InitFleetrunSettings() {
  char text[sizeof g_fleetText];
  std::snprintf(text, sizeof text, "%s", kFleetexeArgsDefault);
  ReadOrCreateRegistryText(text, sizeof text, kFileDlgKey, kFleetexeArgsValue);
  std::memcpy(g_fleetText, text, sizeof text);
  std::memcpy(g_fleetShadow, text, sizeof text);
  plat::crt::File f;
  if (!f.Open(kFleetrunDataFile, "r")) {
    plat::crt::File created;
    if (created.Open(kFleetrunDataFile, "w")) created.Close();
  }
}

std::vector<std::string> BuildFleetrunArguments(const char* text, int32_t value) {
  std::string line = text ? text : "";
  // The value takes the place of the first "%d" only; any other "%" stays a plain character,
  // so a text set from outside can never act as a format.
  const size_t at = line.find("%d");
  if (at != std::string::npos) line.replace(at, 2, std::to_string(value));
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (char ch : line) {
    if (ch == '"') {
      quoted = !quoted;
      any = true;
    } else if ((ch == ' ' || ch == '\t') && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += ch;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}
