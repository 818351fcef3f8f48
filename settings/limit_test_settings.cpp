/*
 * Builds the limit test's settings group, hands slot limits to the measurement engine and turns
 * counted failures into events, actions and a stop. Descriptor has to run first, because it stores
 * the settings block and builds the controls. Four slot controls and four save controls are
 * shared: choosing a slot or signal aims their value pointers at that record. While the test is
 * on, AcqHook compares the engine's counts with those last seen and posts an evaluation, and
 * Evaluate then acts on them. The pending flag keeps further evaluations from being posted in
 * between.
 */
#include "settings/limit_test_settings.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "acquisition/acq_loop.h"
#include "core/contract.h"
#include "core/key_bindings.h"
#include "core/run_state.h"
#include "core/system_action.h"
#include "core/user_messages.h"
#include "display/text_win.h"
#include "measure/meas_instances.h"
#include "measure/meas_statistics.h"
#include "measure/measurement_slots.h"
#include "measure/readout_writers.h"
#include "measure/result_units.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/settings_bracket.h"

namespace limit_test_settings {

using namespace limit_test_item;

constexpr int32_t kGroup = kGroupResults;
constexpr int32_t kSlots = kMeasurementSlotCount;
constexpr int32_t kMemories = 4;
constexpr int32_t kReportNameSize = 64;
constexpr int32_t kFormatInternal = 2;
// The measurement setup's statistics display control, refreshed when the test goes on or off.
constexpr int32_t kStatisticsDisplayControl = 42;
constexpr const char* kPanelTitle = "Limit test";
// The status-area panel that counts the run towards its limit.
constexpr const char* kRunUntilPanel = "Run until";
constexpr const char* kStoppedText = "Limit Test";
// Letters, digits and the punctuation of paths.
constexpr uint32_t kFileNameCharSet = 1;

// The one state of the settings group. Controls keep pointers to its members, such as the slot
// choice and the name buffers, so the object must stay at one address for as long as the controls
// exist.
struct sState {
  sSettingsBlock block{nullptr, nullptr, nullptr, 0};
  sControlStore store{kGroup};
  int32_t slot = 0, slotShadow = 0, slotDefault = 0;
  int32_t source = 0, sourceShadow = 0, sourceDefault = 0;
  char summaryName[kReportNameSize] = {}, summaryShadow[kReportNameSize] = {};
  char statusName[kReportNameSize] = {}, statusShadow[kReportNameSize] = {};
  // The effective not-found mode of each slot as last handed over; 0 for a slot without a
  // measurement.
  int32_t notFound[kSlots] = {};
  // Whether the status report includes statistics. It is taken over when the test is switched on
  // or settings are reapplied, not whenever the setting changes.
  int32_t statisticsState = 0;
  void* hook = nullptr;
  // The run-until check between acquisitions, while the test runs.
  void* runUntilHook = nullptr;
  // Set to 1 when the hook posts an evaluation and back to 0 when that evaluation starts or the
  // test is switched.
  std::atomic<int32_t> pending{0};
  // The failure count the last evaluation saw: a higher count is a new failure.
  std::atomic<int32_t> seenFailures{0};
  sSignalSet sources{kSignalCount};
  // Handed to the units lookup for the limit controls, which keep the pointer it returns; a local
  // variable would be gone by the time they use it.
  sUnits units{};
  // The controls redirected to the selected slot and the selected signal's save record.
  sControl* slotControls[4] = {};
  // The order is destination, memory, format, name; RedirectSaveControls relies on these indices.
  sControl* saveControls[4] = {};
};
sState& LtState() {
  static sState s;
  return s;
}

cContract<cLimitTestNeighbours> g_neighbours;
cLimitTestNeighbours& LtNeighbours() { return g_neighbours.Get(); }

// The block arrives as raw storage and is viewed here as the limit test's own layout. The pointer
// is null until Descriptor has stored the block, so callers test it.
sLimitTestBlock* LtCurrent() { return reinterpret_cast<sLimitTestBlock*>(LtState().block.current); }
sLimitTestBlock* LtShadow() { return reinterpret_cast<sLimitTestBlock*>(LtState().block.shadow); }
sLimitTestBlock* LtDefaults() { return reinterpret_cast<sLimitTestBlock*>(LtState().block.defaults); }

bool TestOn() { return LtCurrent() != nullptr && LtCurrent()->test != 0; }

// ---- the engine's figures

struct sCounts {
  int32_t runs = 0;      // the largest number of tests of a slot: the acquisitions tested
  int32_t failures = 0;  // the failures of every slot
};

// Adds up the engine's figures afresh on each call. The runs are a maximum because the slots are
// tested side by side, the failures a sum: slots with 100 runs and 2 failures, and 80 runs and 3
// failures, give 100 runs and 5 failures.
sCounts Counts() {
  sCounts c;
  for (int32_t k = 0; k < MeasurementSlotCount(); ++k) {
    const sMeasLimitBlock* L = RunUntilNeighbours().SlotLimitBlock(k);
    if (L == nullptr) continue;
    c.runs = std::max(c.runs, L->total);
    c.failures += L->failureTotal;
  }
  return c;
}

// Each target counts only when its bit is set in the mode, and reaching either one is enough. A
// mode with neither bit never reaches a limit.
bool LimitReached(const sCounts& c) {
  const sLimitTestBlock* b = LtCurrent();
  if (b == nullptr) return false;
  return ((b->runUntil & kRunUntilWaveforms) && c.runs >= b->waveforms) ||
         ((b->runUntil & kRunUntilFailures) && c.failures >= b->failures);
}

// ---- slots

int32_t EffectiveMode(int32_t slot) {
  const sMeasurementSlot* s = GetMeasurementSlot(slot);
  return s != nullptr ? SlotLimitPolicy(s->limits) : 0;
}

// Each of the three readout ids is a base to which the slot number is added.
void ClearSlotReadouts(int32_t k) {
  BlankReadout(kReadoutLimitFailures + k);
  BlankReadout(kReadoutLimitTotal + k);
  BlankReadout(kReadoutLimitState + k);
}

// Hands slot k's mode and limits to its instances, or clears its readouts when a source is not
// shown.
void HandSlotToEngine(int32_t k) {
  // Recorded before the early returns, so LimitTestNotFoundMode also answers for a slot whose
  // signals are not shown.
  LtState().notFound[k] = EffectiveMode(k);
  const sMeasurementSlot* s = GetMeasurementSlot(k);
  if (s == nullptr) return;
  cMeasureSetupNeighbours& display = MeasureSetupNeighbours();
  // A negative second source means that the measurement has only one, so only the first has to be
  // displayed.
  const bool shown = display.IsSignalDisplayed(s->w.source1) &&
                     (s->w.source2 < 0 || display.IsSignalDisplayed(s->w.source2));
  if (!shown) {
    ClearSlotReadouts(k);
    return;
  }
  sLimitSettings limits;
  limits.upper = s->limits.upper;
  limits.lower = s->limits.lower;
  limits.failMode = s->limits.word1;
  SetLimitSettings(kMeasOwnedBySlot, k, nullptr, limits);
  SetLimitOutputs(kMeasOwnedBySlot, k, nullptr, LtState().notFound[k], 0);
  // The limits reach the engine even while the test is off; the signals are gathered only while it
  // is on.
  if (!TestOn()) return;
  LtState().sources.Add(s->w.source1);
  if (s->w.source2 >= 0) LtState().sources.Add(s->w.source2);
}

void EnableTest(bool on) {
  g_LimitTestSettings.running = on ? 1 : 0;
  // Statistics are cleared on switching on only, so switching off does not wipe the figures of the
  // finished test.
  if (on) ResetMeasurementStatistics(0);
  // Goes back to zero with the counts. A higher old value would hide new failures until the count
  // had passed it.
  LtState().seenFailures.store(0);
  // Clears all slots first and then fills those in use, so a slot that has lost its measurement
  // does not keep its old mode.
  for (int32_t k = 0; k < kSlots; ++k) LtState().notFound[k] = 0;
  for (int32_t k = 0; k < MeasurementSlotCount(); ++k) HandSlotToEngine(k);
}

// The engine's run-until check takes the mode and the limits and starts afresh; its panel counts
// while the test runs towards a limit.
void ArmRunUntil() {
  const sLimitTestBlock* b = LtCurrent();
  if (b != nullptr) {
    g_LimitTestSettings.runUntilFlags = b->runUntil;
    g_LimitTestSettings.failureTarget = b->failures;
    g_LimitTestSettings.waveformTarget = b->waveforms;
  }
  const bool counting =
      TestOn() && b != nullptr && (b->runUntil & (kRunUntilWaveforms | kRunUntilFailures)) != 0;
  // Replacing the whole state drops the progress made so far, so showCounts has to be set after
  // it.
  g_RunUntilState = sRunUntilState();
  g_RunUntilState.showCounts = counting ? 1 : 0;
  // The panel is shown and hidden only when that changes: its group's other windows follow it.
  sTextWin* panel = FindTextWin(kRunUntilPanel);
  if (panel == nullptr || counting == IsTextWinShown(panel)) return;
  if (counting) {
    // Emptied before it is shown, so that the counts of an earlier run do not appear.
    ClearTextWin(panel);
    ShowTextWin(panel);
  } else {
    HideTextWin(panel);
  }
}

// ---- the redirected controls

void PointAt(sControl* c, void* current, void* shadow, const void* defaults) {
  if (c == nullptr || c->value == nullptr) return;
  sControlValue& v = *c->value;
  switch (c->kind) {
    case kControlContinuous:
      v.continuous.current = current;
      v.continuous.shadow = shadow;
      v.continuous.defaultValue = defaults;
      break;
    case kControlOneOfN:
      v.oneofn.current = static_cast<int32_t*>(current);
      v.oneofn.shadow = static_cast<int32_t*>(shadow);
      v.oneofn.defaultValue = static_cast<const int32_t*>(defaults);
      break;
    case kControlText:
      v.text.buffer = static_cast<char*>(current);
      v.text.shadow = static_cast<char*>(shadow);
      break;
    default: break;
  }
}

// The slot fields the four slot controls stand for, with the values a new slot gets.
const double kUpperDefault = 10.0, kLowerDefault = -10.0;
// The controls keep the addresses of these values as their defaults, so they must not become local
// variables.
const int32_t kFailDefault = kFailOutside, kNotFoundDefault = kMissingFails;

void RedirectSlotControls() {
  sState& s = LtState();
  // Keeps the index inside the slot array whatever the choice holds.
  const int32_t k = std::clamp(s.slot, 0, kSlots - 1);
  sSlotLimits& L = g_MeasurementSettings.active.slots[k].limits;
  // The same order as slotControls and the defaults below: upper, lower, fail, not found. The
  // first two are doubles and the last two integers, as PointAt expects.
  void* cells[4] = {&L.upper, &L.lower, &L.word1, &L.word2};
  const void* defaults[4] = {&kUpperDefault, &kLowerDefault, &kFailDefault, &kNotFoundDefault};
  // The shadow is null because these fields belong to the measurement settings and not to this
  // group's block.
  for (int32_t i = 0; i < 4; ++i) PointAt(s.slotControls[i], cells[i], nullptr, defaults[i]);
  // The limits carry the measurement's units.
  const sMeasurementSlot* slot = GetMeasurementSlot(k);
  const sUnits* units = nullptr;
  if (slot != nullptr) {
    int32_t difference = 0, notation = 0;
    units = GetMeasurementUnits(slot->w.source1, slot->w.source2, slot->w.kind, nullptr, &s.units,
                                &difference, &notation);
  }
  // Only the two limits are continuous controls; the other two are one-of-N and carry no units. An
  // empty slot sets the units to null.
  for (int32_t i = 0; i < 2; ++i)
    if (s.slotControls[i] && s.slotControls[i]->value)
      s.slotControls[i]->value->continuous.units = units;
}

void RedirectSaveControls() {
  sState& s = LtState();
  if (LtCurrent() == nullptr) return;
  const int32_t n = std::clamp(s.source, 0, kLimitTestSignals - 1);
  // Index 0 is the current record, 1 the shadow and 2 the defaults. The last two may be null; the
  // current one has been tested above.
  sLimitTestSaveRecord* r[3] = {&LtCurrent()->save[n], LtShadow() ? &LtShadow()->save[n] : nullptr,
                                LtDefaults() ? &LtDefaults()->save[n] : nullptr};
  // Turns a missing record into a null pointer instead of taking a member's address through null.
  auto field = [&](int32_t which, auto member) -> void* {
    return r[which] ? static_cast<void*>(&(r[which]->*member)) : nullptr;
  };
  PointAt(s.saveControls[0], field(0, &sLimitTestSaveRecord::destination),
          field(1, &sLimitTestSaveRecord::destination), field(2, &sLimitTestSaveRecord::destination));
  PointAt(s.saveControls[1], field(0, &sLimitTestSaveRecord::memory),
          field(1, &sLimitTestSaveRecord::memory), field(2, &sLimitTestSaveRecord::memory));
  PointAt(s.saveControls[2], field(0, &sLimitTestSaveRecord::format),
          field(1, &sLimitTestSaveRecord::format), field(2, &sLimitTestSaveRecord::format));
  PointAt(s.saveControls[3], r[0]->name, r[1] ? r[1]->name : nullptr, nullptr);
}

// Expects exactly four controls. Redirecting changes what they stand for without applying a value,
// so their change has to be announced separately.
void Announce(sControl* const* controls) {
  for (int32_t i = 0; i < 4; ++i) NotifyControlChanged(controls[i]);
}

// ---- notifications

void OnLimitTestOnOff(sControl*, uint32_t) {
  sState& s = LtState();
  // Acquisition is paused before hooks, statistics and limits change.
  PauseAcquisition();
  HideTextWin(FindTextWin(kPanelTitle));
  // Emptied before EnableTest, which gathers the signals of the measured slots again. After
  // switching off, the set stays empty.
  s.sources.Clear();
  if (TestOn()) {
    // The null tests keep a hook from being added twice when the setting is announced as on while
    // the test already runs.
    if (s.hook == nullptr) s.hook = AddAcqHook(LimitTestAcqHook);
    if (s.runUntilHook == nullptr) s.runUntilHook = AddAcqHook(CheckRunUntil);
    EnableTest(true);
    s.statisticsState = LtCurrent()->statisticsReport == 1 ? 1 : 0;
  } else {
    // Both handles go back to null after removal, so that the next switch-on adds the hooks again.
    for (void** hook : {&s.hook, &s.runUntilHook}) {
      if (*hook != nullptr) RemoveAcqHook(*hook);
      *hook = nullptr;
    }
    EnableTest(false);
  }
  ArmRunUntil();
  // Forgets an evaluation posted before the switch; otherwise the hook would wait for it and post
  // no other.
  s.pending.store(0);
  MarkControlRefresh(FindControl(kGroupMeasureSetup, kStatisticsDisplayControl));
}

void SelectLimitTest(sControl*, uint32_t) {
  RedirectSlotControls();
  Announce(LtState().slotControls);
}

void OnLimitChanged(sControl*, uint32_t) {
  PauseAcquisition();
  const int32_t k = LtState().slot;
  // The selected slot may have no measurement, in which case there is nothing to restart or hand
  // over.
  if (k >= MeasurementSlotCount()) return;
  // Counts made against the old limits are dropped before HandSlotToEngine passes on the new ones.
  RestartLimitTest(kMeasOwnedBySlot, k, nullptr);
  if (TestOn()) MarkForRestart(kMeasOwnedBySlot, k, nullptr);
  HandSlotToEngine(k);
}

void OnMeasNotFoundChanged(sControl*, uint32_t) {
  const int32_t k = LtState().slot;
  if (k >= MeasurementSlotCount()) return;
  // Only the treatment of missing results changes, so the slot's counts go on and acquisition is
  // not paused.
  LtState().notFound[k] = EffectiveMode(k);
  if (TestOn()) SetLimitOutputs(kMeasOwnedBySlot, k, nullptr, LtState().notFound[k], 0);
}

void OnRunUntilChanged(sControl*, uint32_t) {
  const sLimitTestBlock* b = LtCurrent();
  if (b == nullptr) return;
  // A changed mode or target also starts the run-until progress afresh.
  ArmRunUntil();
  for (int32_t id = 0; id < kLimitTestSignals; ++id)
    if (MeasureSetupNeighbours().IsSignalDisplayed(id)) LtState().sources.Add(id);
}

// The records are swapped first, so that the announced controls already show the chosen signal.
void SelectSaveSource(sControl*, uint32_t) {
  RedirectSaveControls();
  Announce(LtState().saveControls);
}

void OnEvaluate(sControl*, uint32_t) { EvaluateLimitTest(); }

// ---- validation and applies

// The slot choice offers the measurements in use (at least one entry).
void RefreshSlotChoices(sControl* c, sControlRequest*) {
  // Sets the number of entries offered, not the entries themselves, which exist for all slots.
  // With no measurement in use, the first entry is still offered.
  if (c && c->value) c->value->oneofn.count = std::max(1, MeasurementSlotCount());
}

uint16_t ApplySlotLimit(sControl* c, sControlRequest* r) {
  // An empty slot has no limits to set, so the request is answered without storing anything.
  if (LtState().slot >= MeasurementSlotCount()) return kResultSetToMax;
  return ApplyContinuousDouble(c, r);
}

// A plain file name, or a path inside the data folder without a step up.
bool AllowedReportName(const char* name) {
  // No name at all is accepted.
  if (name == nullptr || *name == '\0') return true;
  const size_t prefix = std::strlen(kLimitTestDataFolder);
  const char* rest = name;
  // The folder prefix is compared without regard to case, and only stripped when something follows
  // it. The tests below then apply to the rest.
  if (std::strlen(name) > prefix && strncasecmp(name, kLimitTestDataFolder, prefix) == 0) rest = name + prefix;
  // Any separator left over is refused, so a subfolder of the data folder fails as well.
  if (std::strpbrk(rest, ":\\/") != nullptr) return false;
  // Only a rest that is exactly "." or ".." is refused here; a name such as "a..b" passes.
  return std::strcmp(rest, "..") != 0 && std::strcmp(rest, ".") != 0;
}

uint16_t ApplyReportName(sControl* c, sControlRequest* r) {
  // A request to use the stored value brings no new name, so the test is skipped.
  if (!(r->flags & kReqUseStored) && !AllowedReportName(r->value.text))
    return kResultNotValid;
  return StoreTextValue(c, r);
}

// ---- building

sControlValue* OneOfN(int32_t* current, int32_t* shadow, const int32_t* defaults,
                      sOneOfNEntry* entries, int32_t count, ControlValidateFn validate = nullptr) {
  // The control keeps this address, so adding later values to the store must not move earlier
  // ones.
  return &LtState().store.values.emplace_back(
      sOneOfNValue{count, kOneOfNShowAll, 0, current, defaults, entries, nullptr, validate, shadow});
}

template <size_t N>
sOneOfNEntry* Entries(const std::pair<int32_t, const char*> (&list)[N]) {
  // Each list gets a vector of its own. The pointer is taken after the last entry is added,
  // because growth may move the elements; nothing may be added to the list afterwards.
  std::vector<sOneOfNEntry>& e = LtState().store.entries.emplace_back();
  for (const auto& [value, name] : list) e.push_back({value, 0, 0, LtState().store.Name(name), nullptr});
  return e.data();
}

// Entries 0..count-1 without names (the slots, the signals).
sOneOfNEntry* NumberedEntries(int32_t count) {
  std::vector<sOneOfNEntry>& e = LtState().store.entries.emplace_back();
  for (int32_t i = 0; i < count; ++i) e.push_back({i, 0, 0, nullptr, nullptr});
  return e.data();
}

// Gives the address of one field in one copy of the block. A null copy gives null, so the control
// has no such value.
template <class T>
T* Field(uint8_t* base, T sLimitTestBlock::*member) {
  return base ? &(reinterpret_cast<sLimitTestBlock*>(base)->*member) : nullptr;
}

sLimitsDouble g_limitValues{-1e15, 1e15, 1e-15, 0.0, 0.0};
sLimitsInt g_countLimits{1, 2147483647, 1, 1};

// Takes its three addresses from the stored block at once, so the block has to be set before the
// control is built.
sControlValue* Count(int32_t sLimitTestBlock::*member) {
  const sSettingsBlock& b = LtState().block;
  return &LtState().store.values.emplace_back(sContinuousValue{
      kSubtypeInt, 0, 10, 0, nullptr, &g_countLimits, nullptr, Field(b.current, member),
      Field(b.defaults, member), Field(b.shadow, member), nullptr, nullptr});
}

sControlValue* Global(int32_t sLimitTestBlock::*member, sOneOfNEntry* entries, int32_t count) {
  const sSettingsBlock& b = LtState().block;
  return OneOfN(Field(b.current, member), Field(b.shadow, member), Field(b.defaults, member),
                entries, count);
}

sControlValue* Text(char* buffer, char* shadow, int32_t size) {
  return &LtState().store.values.emplace_back(sTextValue{size, kFileNameCharSet, buffer, "", shadow});
}

void WriteDefaults(sLimitTestBlock* b) {
  if (b == nullptr) return;
  // Zero is "off" for the test and for all report and save destinations, so only the fields that
  // start otherwise are set below.
  std::memset(b, 0, sizeof *b);
  b->runUntil = kRunForever;
  b->failures = 1;
  b->waveforms = 1000;
  for (sLimitTestSaveRecord& r : b->save) r.format = kFormatInternal;
}

sControl* const* BuildList() {
  sState& s = LtState();
  // All three copies start from the same defaults before any control is built on them.
  for (uint8_t* base : {s.block.current, s.block.shadow, s.block.defaults})
    WriteDefaults(reinterpret_cast<sLimitTestBlock*>(base));
  sControlStore& st = s.store;
  // clang-format off
  sOneOfNEntry* onOff = Entries({{0, "off"}, {1, "on"}});
  sOneOfNEntry* fail = Entries({{kFailInside, "inside"}, {kFailOutside, "outside"}, {kFailAlways, "always"}, {kFailNever, "never"}});
  sOneOfNEntry* notFound = Entries({{kMissingFails, "fail"}, {kMissingPasses, "pass"}, {kMissingIgnored, "ignore"}});
  sOneOfNEntry* runUntil = Entries({{kRunForever, "forever"}, {kRunUntilFailures, "failures"}, {kRunUntilWaveforms, "waveforms"}});
  sOneOfNEntry* summaryTo = Entries({{0, "off"}, {2, "printer"}, {1, "disk"}});
  // Printer and disk are numbered the other way round than in the summary's list.
  // LimitTestActionSettings translates both, so a change here has to be made there too.
  sOneOfNEntry* statusTo = Entries({{0, "off"}, {1, "printer"}, {2, "disk"}});
  sOneOfNEntry* saveTo = Entries({{0, "off"}, {1, "memory"}, {2, "disk"}});
  sOneOfNEntry* memories = Entries({{0, "m1"}, {1, "m2"}, {2, "m3"}, {3, "m4"}});
  sOneOfNEntry* formats = Entries({{kFormatInternal, "internal"}, {0, "text,verbose"}, {1, "text,Y values"}});
  st.Add(kTest, kControlOneOfN, 0, "test", Global(&sLimitTestBlock::test, onOff, 2), OnLimitTestOnOff);
  // Entries exist for all slots; the validation function cuts the count to the measurements in
  // use.
  st.Add(kSlot, kControlOneOfN, kCtlSkip | kCtlPreValidate, "measurement", OneOfN(&s.slot, &s.slotShadow, &s.slotDefault, NumberedEntries(kSlots), kSlots, RefreshSlotChoices), SelectLimitTest);
  // Built without storage: this control and the next three get their pointers from
  // RedirectSlotControls, which the end of this function calls once all four exist.
  s.slotControls[0] = st.Add(kUpper, kControlContinuous, kCtlSkip, "upper limit", &st.values.emplace_back(sContinuousValue{kSubtypeDouble, 0, 6, 0, nullptr, &g_limitValues, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}), OnLimitChanged, ApplySlotLimit);
  s.slotControls[1] = st.Add(kLower, kControlContinuous, kCtlSkip, "lower limit", &st.values.emplace_back(sContinuousValue{kSubtypeDouble, 0, 6, 0, nullptr, &g_limitValues, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}), OnLimitChanged, ApplySlotLimit);
  s.slotControls[2] = st.Add(kFail, kControlOneOfN, kCtlSkip, "fail", OneOfN(nullptr, nullptr, nullptr, fail, 4), OnLimitChanged);
  s.slotControls[3] = st.Add(kNotFound, kControlOneOfN, kCtlSkip, "meas not found", OneOfN(nullptr, nullptr, nullptr, notFound, 3), OnMeasNotFoundChanged);
  st.Add(kRunUntil, kControlOneOfN, 0, "mode", Global(&sLimitTestBlock::runUntil, runUntil, 3), OnRunUntilChanged);
  st.Add(kFailures, kControlContinuous, 0, "# failures", Count(&sLimitTestBlock::failures), OnRunUntilChanged);
  st.Add(kWaveforms, kControlContinuous, 0, "# waveforms", Count(&sLimitTestBlock::waveforms), OnRunUntilChanged);
  st.Add(kSummaryDestination, kControlOneOfN, 0, "destination", Global(&sLimitTestBlock::summaryDestination, summaryTo, 3), nullptr);
  st.Add(kSummaryName, kControlText, 0, "to .SUM file", Text(s.summaryName, s.summaryShadow, kReportNameSize), nullptr, ApplyReportName);
  st.Add(kStatusDestination, kControlOneOfN, 0, "destination", Global(&sLimitTestBlock::statusDestination, statusTo, 3), nullptr);
  st.Add(kStatusName, kControlText, 0, nullptr, Text(s.statusName, s.statusShadow, kReportNameSize), nullptr, ApplyReportName);
  st.Add(kSaveSource, kControlOneOfN, kCtlSkip, "source", OneOfN(&s.source, &s.sourceShadow, &s.sourceDefault, NumberedEntries(kLimitTestSignals), kLimitTestSignals), SelectSaveSource);
  s.saveControls[0] = st.Add(kSaveDestination, kControlOneOfN, kCtlSkip, "destination", OneOfN(nullptr, nullptr, nullptr, saveTo, 3), nullptr);
  s.saveControls[1] = st.Add(kSaveMemory, kControlOneOfN, kCtlSkip, "memory", OneOfN(nullptr, nullptr, nullptr, memories, kMemories), nullptr);
  s.saveControls[2] = st.Add(kSaveFormat, kControlOneOfN, kCtlSkip, "format", OneOfN(nullptr, nullptr, nullptr, formats, 3), nullptr);
  s.saveControls[3] = st.Add(kSaveName, kControlText, kCtlSkip, "file name", Text(nullptr, nullptr, kLimitTestSaveNameSize), nullptr, ApplyReportName);
  st.Add(kEvaluate, kControlMomentary, kCtlSkip, nullptr, nullptr, OnEvaluate);
  // clang-format on
  RedirectSlotControls();
  RedirectSaveControls();
  // The null entry ends the list. It is added before data() is taken, since adding may move the
  // list.
  st.list.push_back(nullptr);
  return st.list.data();
}

void BindEvaluateKey() { BindFrontPanelKey(kLimitTestKey, FindControl(kGroup, kEvaluate), kBindKey); }

// Puts both choices back to the first entry and clears the report names, then aims the shared
// controls again, as they would otherwise still stand for the earlier choice.
void AfterInit(int32_t) {
  sState& s = LtState();
  s.slot = s.slotShadow = 0;
  s.source = s.sourceShadow = 0;
  s.summaryName[0] = s.summaryShadow[0] = s.statusName[0] = s.statusShadow[0] = '\0';
  RedirectSlotControls();
  RedirectSaveControls();
  BindEvaluateKey();
}

void Reset(int32_t group) {
  sState& s = LtState();
  // The save controls reach only the selected signal's record, so the whole array is copied here
  // to reset every signal.
  if (LtShadow() && LtDefaults()) std::memcpy(LtShadow()->save, LtDefaults()->save, sizeof LtShadow()->save);
  if (LtCurrent() && LtDefaults()) std::memcpy(LtCurrent()->save, LtDefaults()->save, sizeof LtCurrent()->save);
  s.slot = s.slotShadow = 0;
  s.source = s.sourceShadow = 0;
  for (int32_t k = 0; k < kSlots; ++k) s.notFound[k] = 0;
  ResetGroupDefaults(group, 0);
  RedirectSlotControls();
  RedirectSaveControls();
  BindEvaluateKey();
}

void Reapply(int32_t group, int32_t force) {
  sState& s = LtState();
  // Copies the records of all signals from the shadow, again because the controls stand for only
  // one of them.
  if (LtShadow() && LtCurrent()) std::memcpy(LtCurrent()->save, LtShadow()->save, sizeof LtCurrent()->save);
  // The shadow is preferred because the group is marked as changed only at the end, so the current
  // test setting may still be the old one.
  const sLimitTestBlock* recalled = LtShadow() ? LtShadow() : LtCurrent();
  s.statisticsState = recalled && recalled->test != 0 && recalled->statisticsReport == 1 ? 1 : 0;
  RedirectSaveControls();
  MarkGroupChanged(group, 0, force);
}

void Evaluate() {
  sState& s = LtState();
  // Cleared before the counts are read, so that the hook can post again for a failure that arrives
  // while this evaluation is at work.
  s.pending.store(0);
  if (!TestOn()) return;
  const sCounts c = Counts();
  // Several failures since the last evaluation count as one: going from 4 to 6 gives one event and
  // one round of actions.
  const bool newFailure = c.failures > s.seenFailures.load();
  // Stored before the actions run, so the hook no longer sees these failures as new.
  s.seenFailures.store(c.failures);
  if (newFailure) {
    LtNeighbours().ReportEvent(kLimitTestFailureEvent);
    PauseAcquisition();
    LtNeighbours().RunFailureActions();
  }
  // Tested whether or not there was a new failure, since a waveform target can be reached without
  // one.
  if (!LimitReached(c)) return;
  PauseAcquisition();
  ShowUserMessageWith(kLimitTestStoppedMessage, kStoppedText, -1);
  PressControlById(kGroupRunActions, kRunCtlStop);
  LtNeighbours().ReportEvent(kLimitTestStoppedEvent);
}

// Runs as an acquisition hook, so it only compares and posts; the pausing, messages and actions
// are left to Evaluate. It does not update seenFailures, so without the pending test the same
// failure would be posted again at each call.
int32_t AcqHook() {
  sState& s = LtState();
  if (!TestOn() || s.pending.load() != 0) return 0;
  const sCounts c = Counts();
  if (c.failures > s.seenFailures.load() || LimitReached(c)) {
    // Set before posting: if the evaluation ran at once and cleared the flag, setting it
    // afterwards would leave it at 1 and block later ones.
    s.pending.store(1);
    LtNeighbours().PostEvaluation();
  }
  return 0;
}

const sGroupTag* Descriptor(sSettingsBlock block) {
  // Built on the first call only. Later calls return the same tags and ignore the block they pass.
  static const sGroupTag* descriptor = [&] {
    // Has to come before BuildList, which takes the addresses of its fields from the stored block.
    LtState().block = block;
    static sGroupTag tags[] = {GroupList(BuildList()), GroupAfterInit(AfterInit),
                               GroupReset(Reset), GroupReapply(Reapply), GroupEnd()};
    return tags;
  }();
  return descriptor;
}

}  // namespace limit_test_settings

// Posts the key that BindEvaluateKey ties to the evaluate control, whose handler runs the
// evaluation.
void cLimitTestNeighbours::PostEvaluation() { PostSystemAction(kLimitTestKey); }
void cLimitTestNeighbours::RefreshMeasurementResults() { MeasureSetupNeighbours().RefreshResults(); }

cLimitTestNeighbours& LimitTestNeighbours() { return limit_test_settings::LtNeighbours(); }
void InstallLimitTestNeighbours(std::unique_ptr<cLimitTestNeighbours> impl) {
  limit_test_settings::g_neighbours.Install(std::move(impl));
}

const sGroupTag* LimitTestGroupDescriptor(sSettingsBlock block) {
  return limit_test_settings::Descriptor(block);
}

// A slot number outside the array gives 0, as does a slot without a measurement.
int32_t LimitTestNotFoundMode(int32_t slot) {
  return slot >= 0 && slot < kMeasurementSlotCount ? limit_test_settings::LtState().notFound[slot]
                                                    : 0;
}

bool IsLimitTestOn() { return limit_test_settings::TestOn(); }

sLimitTestActionSettings LimitTestActionSettings() {
  using namespace limit_test_settings;
  sLimitTestActionSettings a;
  const sLimitTestBlock* b = LtCurrent();
  // Before the group is built, the caller gets the default-constructed settings.
  if (b == nullptr) return a;
  // The two destination controls list their choices in different orders.
  a.summaryTo = b->summaryDestination == 1   ? eLimitTestReportTo::kDisk
                : b->summaryDestination == 2 ? eLimitTestReportTo::kPrinter
                                             : eLimitTestReportTo::kOff;
  a.statusTo = b->statusDestination == 2   ? eLimitTestReportTo::kDisk
               : b->statusDestination == 1 ? eLimitTestReportTo::kPrinter
                                           : eLimitTestReportTo::kOff;
  a.summaryName = LtState().summaryName;
  a.statusName = LtState().statusName;
  // Copies the records of every signal, not just the one selected in the controls.
  std::copy(std::begin(b->save), std::end(b->save), std::begin(a.save));
  return a;
}

sSignalSet LimitTestSources() { return limit_test_settings::LtState().sources; }

bool LimitTestStatisticsReport() { return limit_test_settings::LtState().statisticsState != 0; }

void EvaluateLimitTest() { limit_test_settings::Evaluate(); }

int32_t LimitTestAcqHook() { return limit_test_settings::AcqHook(); }
