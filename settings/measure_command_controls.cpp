#include "settings/measure_command_controls.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "core/source_names.h"
#include "measure/meas_definitions.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "measure/one_shot.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/serial_settings.h"

namespace {

constexpr int32_t kGroup = 35;
constexpr int32_t kAddToList = -1;  // AddMeasurementSlot: the next free slot
constexpr int32_t kEdgeNumberMax = 1000000;
constexpr double kLevelLimit = 1e15;
// The source controls the checks apply again.
constexpr int32_t kAddSourceControl1 = 6, kAddSourceControl2 = 7;
constexpr int32_t kOneShotSourceControl1 = 8, kOneShotSourceControl2 = 9;

sMeasurementSettings& M() { return g_MeasurementSettings; }
sMeasEdgeSettings& Edges() { return g_PrepareDefaults.edgeSettings; }

// Records kept for the program's life.
struct sMade {
  std::deque<sControl> controls;
  std::deque<sControlValue> values;
  std::deque<std::vector<sOneOfNEntry>> entries;
  std::deque<int32_t> cells;
  std::deque<double> doubles;
  std::deque<sLimitsInt> intLimits;
  std::deque<sLimitsDouble> doubleLimits;
  std::vector<sControl*> list;
};

int32_t* Cell(sMade& m, int32_t value) { return &m.cells.emplace_back(value); }

void MeasureCommandControlsAdd(sMade& m, int32_t id, int32_t kind, const sControlValue* value,
                               ControlNotifyFn notify, ControlApplyFn apply = nullptr) {
  // The selection is the measurement settings' own: the group's marking, resets and recalls
  // pass these controls over (ResetMeasureCommandControls puts them back).
  m.controls.push_back(sControl{kind, kCtlSkip, kGroup, id, nullptr,
                                const_cast<sControlValue*>(value), notify, apply, 0, nullptr});
  m.list.push_back(&m.controls.back());
}

// The names the lists and buttons of the measurement screens show for a choice's values.
using ChoiceNameFn = const char* const* (*)(int32_t value);
const char* const* SourceChoiceName(int32_t signal) {
  for (const sSourceEntry& e : g_SourceTable)
    if (e.sourceId == signal) return e.name;
  return nullptr;
}
const char* const* TypeChoiceName(int32_t type) {
  static std::vector<const char*> names(static_cast<size_t>(kMeasTypeCount), "");
  if (type < 0 || type >= kMeasTypeCount) return nullptr;
  const char*& name = names[static_cast<size_t>(type)];
  name = GetMeasDef(type).name;
  return &name;
}
// The edge directions (1 either, 2 rising, 3 falling) and the levels (2 lower, 3 middle, 4 upper).
const char* const kDirectionNames[] = {"Either", "Rising", "Falling"};
const char* const* DirectionChoiceName(int32_t d) { return d >= 1 && d <= 3 ? &kDirectionNames[d - 1] : nullptr; }
const char* const kLevelNames[] = {"Lower", "Middle", "Upper"};
const char* const* LevelChoiceName(int32_t l) { return l >= 2 && l <= 4 ? &kLevelNames[l - 2] : nullptr; }

// A choice over `values` kept in `current`, named by `nameOf` when given.
void MeasureCommandControlsChoice(sMade& m, int32_t id, int32_t* current,
                                  std::vector<int32_t> values, int32_t def,
                                  ChoiceNameFn nameOf = nullptr) {
  auto& e = m.entries.emplace_back();
  for (int32_t v : values) e.push_back(sOneOfNEntry{v, 0, 0, nameOf ? nameOf(v) : nullptr, nullptr});
  sControlValue& v =
      m.values.emplace_back(sOneOfNValue{static_cast<int32_t>(e.size()), 0, 0, current,
                                         Cell(m, def), e.data(), nullptr, nullptr, Cell(m, def)});
  MeasureCommandControlsAdd(m, id, kControlOneOfN, &v, nullptr);
}
std::vector<int32_t> Range(int32_t first, int32_t count) {
  std::vector<int32_t> v(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) v[static_cast<size_t>(i)] = first + i;
  return v;
}

void Integer(sMade& m, int32_t id, int32_t* current, int32_t low, int32_t high, int32_t def) {
  sLimitsInt& l = m.intLimits.emplace_back(sLimitsInt{low, high, 1, 1});
  sControlValue& v =
      m.values.emplace_back(sContinuousValue{kSubtypeInt, 0, 10, 0, nullptr, &l, nullptr, current,
                                             Cell(m, def), Cell(m, def), nullptr, nullptr});
  MeasureCommandControlsAdd(m, id, kControlContinuous, &v, nullptr);
}

void Double(sMade& m, int32_t id, double* current) {
  sLimitsDouble& l = m.doubleLimits.emplace_back(sLimitsDouble{-kLevelLimit, kLevelLimit, 0, 0, 0});
  sControlValue& v = m.values.emplace_back(sContinuousValue{
      kSubtypeDouble, 0, 15, 0, nullptr, &l, nullptr, current, &m.doubles.emplace_back(0.0),
      &m.doubles.emplace_back(0.0), nullptr, nullptr});
  MeasureCommandControlsAdd(m, id, kControlContinuous, &v, nullptr);
}

void MeasureNow(sControl*, uint32_t) { MeasureSettingsOnce(); }
void RefreshSlotResults(sControl*, uint32_t) { MeasureAllSlotsOnce(); }
void AddToList(sControl*, uint32_t) { AddMeasurementSlot(kAddToList); }

// Applies a source control again with the value it holds; a refusal is returned.
uint16_t ApplyAgain(int32_t id) {
  sControl* c = FindControl(kGroup, id);
  if (c == nullptr || c->value == nullptr || c->value->oneofn.current == nullptr)
    return kResultNoControl;
  const uint16_t r = SetControlIntById(kGroup, id, *c->value->oneofn.current);
  return r == kResultChanged || r == kResultUnchanged ? kResultChanged : r;
}

// The sources must suit the type before anything is placed or measured: a refusal is the
// press's result (and its message), and the press's own action does not run.
uint16_t CheckedSources(bool twoSourcesAgain) {
  if (twoSourcesAgain)
    for (int32_t id : {kAddSourceControl1, kAddSourceControl2})
      if (const uint16_t r = ApplyAgain(id)) return r;
  return CheckSlotSettings(1) == 0 ? kResultChanged : static_cast<uint16_t>(kSlotSettingsRefused);
}
// The add press (48): a two-source type's sources are applied again first.
uint16_t CheckAdd(sControl*, sControlRequest*) {
  return CheckedSources(IsTwoSourceMeasurement(M().current.kind));
}
// The source-pair check (11).
uint16_t CheckSourcePair(sControl*, sControlRequest*) { return CheckedSources(true); }
// The one-shot source check (12): both one-shot source controls applied again.
uint16_t CheckOneShotSources(sControl*, sControlRequest*) {
  for (int32_t id : {kOneShotSourceControl1, kOneShotSourceControl2})
    if (const uint16_t r = ApplyAgain(id)) return r;
  return kResultChanged;
}

sMade& MeasureCommandControlsBuild() {
  static sMade m;
  const std::vector<int32_t> signals = Range(0, kMeasSourceNone + 1);
  // The sources of the measurement to add (5, 6, 46 and 131 share one value) and of the one-shot
  // measurement (8 and 47).
  for (int32_t id : {5, 6, 46, 131})
    MeasureCommandControlsChoice(m, id, &M().current.source1, signals, 0, SourceChoiceName);
  MeasureCommandControlsChoice(m, 7, &M().current.source2, signals, 0, SourceChoiceName);
  for (int32_t id : {8, 47})
    MeasureCommandControlsChoice(m, id, &M().oneShotSources[0], signals, 0, SourceChoiceName);
  MeasureCommandControlsChoice(m, 9, &M().oneShotSources[1], signals, 0, SourceChoiceName);
  MeasureCommandControlsChoice(m, 13, &M().current.kind, Range(0, kMeasTypeCount), 0, TypeChoiceName);
  // One cycle or the whole display; AC or DC rms.
  MeasureCommandControlsChoice(m, 18, &M().current.words[0], {0, 1}, 1);
  MeasureCommandControlsChoice(m, 19, &M().current.words[1], {0, 1}, 1);
  // The edge the type is measured at; 21 is the value a level-at-time or time-at-level type
  // measures at (the edge's time key is no control of this list).
  Double(m, 21, &Edges().auxValue1);
  Integer(m, 22, &Edges().edgeNumber, 1, kEdgeNumberMax, 1);
  MeasureCommandControlsChoice(m, 23, &Edges().level, {2, 3, 4}, 3, LevelChoiceName);
  // The edge choices list rising, falling, either: the "Edges" buttons' order.
  MeasureCommandControlsChoice(m, 24, &Edges().slope, {2, 3, 1}, 2, DirectionChoiceName);
  MeasureCommandControlsChoice(m, 113, &Edges().slopeMode, {0, 1, 2}, 0);
  // (103, jitter mode, is the serial data settings' own: settings/serial_settings.h.)
  MeasureCommandControlsChoice(m, 105, &M().secondSlope, {2, 3, 1}, 2, DirectionChoiceName);
  // The delta-time edges: start number, level, direction; stop direction, number, level.
  Integer(m, 36, &g_PrepareDefaults.deltaEdge[0], 1, kEdgeNumberMax, 1);
  MeasureCommandControlsChoice(m, 37, &g_PrepareDefaults.deltaLevel[0], {2, 3, 4}, 3, LevelChoiceName);
  MeasureCommandControlsChoice(m, 38, &g_PrepareDefaults.deltaSlope[0], {2, 3, 1}, 2, DirectionChoiceName);
  MeasureCommandControlsChoice(m, 39, &g_PrepareDefaults.deltaSlope[1], {2, 3, 1}, 2, DirectionChoiceName);
  Integer(m, 40, &g_PrepareDefaults.deltaEdge[1], 1, kEdgeNumberMax, 1);
  MeasureCommandControlsChoice(m, 41, &g_PrepareDefaults.deltaLevel[1], {2, 3, 4}, 3, LevelChoiceName);
  // Measure now, add to the list, and the two source-pair checks.
  MeasureCommandControlsAdd(m, 1, kControlMomentary, nullptr, MeasureNow);
  // Every placed measurement measured once into its result records (the result list's query).
  MeasureCommandControlsAdd(m, 3, kControlMomentary, nullptr, RefreshSlotResults);
  MeasureCommandControlsAdd(m, 48, kControlMomentary, nullptr, AddToList, CheckAdd);
  MeasureCommandControlsAdd(m, 11, kControlMomentary, nullptr, nullptr, CheckSourcePair);
  MeasureCommandControlsAdd(m, 12, kControlMomentary, nullptr, nullptr, CheckOneShotSources);
  m.list.push_back(nullptr);
  return m;
}

}  // namespace

sControl* const* MeasureCommandControls() {
  static sMade& made = MeasureCommandControlsBuild();
  return made.list.data();
}

void ResetMeasureCommandControls() {
  for (sControl* const* c = MeasureCommandControls(); *c != nullptr; ++c) {
    sControlValue* v = (*c)->value;
    if (v == nullptr) continue;
    if ((*c)->kind == kControlOneOfN && v->oneofn.defaultValue != nullptr)
      *v->oneofn.current = *v->oneofn.defaultValue;
    else if ((*c)->kind == kControlContinuous && v->continuous.defaultValue != nullptr)
      std::memcpy(v->continuous.current, v->continuous.defaultValue,
                  v->continuous.subtype == kSubtypeDouble ? sizeof(double) : sizeof(int32_t));
  }
  // The kept edge settings the hooks hand to every new measurement, with their time key unset;
  // the words the serial data settings keep are theirs again.
  g_PrepareDefaults = sPrepareDefaults{};
  KeepSerialPrepareWords();
}
