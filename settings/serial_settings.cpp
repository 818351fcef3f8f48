/*
 * Keeps the serial-data and jitter settings of the measurement setup as controls over three images
 * of one cell struct: current, pending and defaults. SerialDataControls takes the images and
 * builds the records once; LinkSerialDataControls runs later, when the other groups' controls can
 * be found. A change enters through a callback, which typically pauses acquisition, stores the
 * setting and then rebuilds internal measurements, internal functions 1-4, the histogram switches
 * or the trigger from the current cells. While g_ReapplyFlag is raised, as in a recall, callbacks
 * leave alone many of the controls that are restored on their own.
 */
#include "settings/serial_settings.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/analysis_requests.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "display/display_manager.h"
#include "display/screen_coords.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "measure/analysis_scheduling.h"
#include "measure/crossing_times.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "settings/autoscale.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_store.h"
#include "settings/control_values.h"
#include "settings/fft_callbacks.h"
#include "settings/function_controls.h"
#include "settings/histogram_settings.h"
#include "settings/measure_setup.h"
#include "settings/settings_bracket.h"

using namespace serial_id;

namespace {

cContract<cSerialSettingsNeighbours> g_serialSettingsNeighbours;
cSerialSettingsNeighbours& SerialSettingsN() { return g_serialSettingsNeighbours.Get(); }

// ---- Numbers of other groups the callbacks read and write

constexpr int32_t kMaskRun = 81;                         // (23, 81) real-time eye / mask run
constexpr int32_t kSerialSettingsDisplayMode = 7;                      // (24, 7) 0 "Normal"
constexpr int32_t kAnalyzeSet = 9;                       // (43, 9)
constexpr int32_t kMeasureKey = 0;                       // (43, 0)
constexpr int32_t kMeasContextId = 81;                   // (35, 81) measurement window context
constexpr int32_t kAcqModeControl = 13;                  // (2, 13)
constexpr int32_t kDelayedSweep = 2;                     // (4, 2)
constexpr int32_t kHistogramOn = 0, kHistogramMode = 1;  // (21, 0), (21, 1)
constexpr int32_t kFunctionOn = 0, kFunctionSource = 1, kFunctionOperator = 5;
constexpr int32_t kFunctionVScale = 6, kFunctionVOffset = 7, kFunctionVMode = 16;
constexpr int32_t kFunctionHMode = 18, kFunctionSlot = 23;
constexpr int32_t kOperatorClockRecovery = 26, kOperatorSpectrum = 19, kOperatorTrend = 22;
constexpr int32_t kOperatorSmoothing = 23;
constexpr int32_t kClockRecFlag = 0x200;                 // a definition based on clock recovery
// Turns a data rate into a loop bandwidth. At 2.5e9 b/s it gives about 1499700.06 Hz, which is
// also the factory bandwidth.
constexpr double kPerBandwidth = 0.0005998800239952009;  // 1 / 1667

// Internal functions 1-4 (groups 26-29) and their signals.
constexpr int32_t kClockFunctionGroup = 26, kTrendA = 27, kTrendB = 28, kSpectrumGroup = 29;
// Maps a function's control group to its signal id: group 26 gives kFirstFunction, group 29 gives
// kFirstFunction + 3.
constexpr int32_t FunctionSignal(int32_t group) { return kFirstFunction + group - 26; }
// The trend and spectrum signals have names of their own elsewhere, so moving these groups without
// moving those ids has to stop the build.
static_assert(FunctionSignal(kTrendB) == kJitterTrendSignal &&
              FunctionSignal(kSpectrumGroup) == kJitterSpectrumSignal);

// True while controls are being applied again as a set. The flag is a counter, so raising it
// inside a recall, as OnDisplayClock can, does not end the recall when it is lowered again.
bool Batch() { return g_ReapplyFlag.load() > 0; }

// ---- Cells and records

struct SerialSettingsStorage : sControlStore {
  SerialSettingsStorage() : sControlStore(kGroupMeasureSetup) {}
  // A deque does not move its elements when one is appended, so the limit pointers held by earlier
  // records stay valid while later controls are added.
  std::deque<sLimitsDouble> limitsD;
  std::deque<sLimitsInt> limitsI;
  // In the order current, shadow, defaults, which FieldOf relies on. Null until SerialDataControls
  // sets them.
  sSerialSettingsCells* cells[3] = {};
  // The switch before the latest store. ValidateJitterMode fills it in and OnJitterMode compares
  // it, to tell a real change from a repeated value.
  int32_t previousJitterMode = 0;
  // 1 when UpdateSerialDecodeEnable last found no serial analysis running. It starts at 0, so the
  // first call with everything off counts as a change and marks the signals once.
  int32_t idle = 0;
  // The serial-analysis state the channels' acquisition modes were last applied for.
  int32_t acquisitionModeState = 0;
  // Raised while the callbacks here program function and jitter controls; other code asks for it
  // through IsSerialSetupBusy.
  int32_t busy = 0;
  // Raised while OnJitterSlot switches trend and spectrum off and on for a newly chosen slot; read
  // through IsJitterReapplying.
  int32_t reapplying = 0;
};

// The storage is constructed at the first call, so it does not depend on the order in which global
// objects are initialized.
SerialSettingsStorage& SerialSettingsS() {
  static SerialSettingsStorage s;
  return s;
}

// Until the images are set, readers get the factory values from a private copy. Once they are set,
// the reference is to the live cells, so a write through it changes the control's value without
// running a callback.
sSerialSettingsCells& SerialSettingsCur() {
  static sSerialSettingsCells fallback = SerialSettingsFactory();
  return SerialSettingsS().cells[0] ? *SerialSettingsS().cells[0] : fallback;
}

// The same field of the three images.
template <typename T>
struct Field {
  T* current;
  T* shadow;
  T* defaults;
};
// Picks one member out of the three images, so a record's current, shadow and default pointers
// cannot end up on different settings. All three images must be set by then, which is why
// SerialDataControls stores them before it builds. For a double, T is the whole int32_t[2] pair.
template <typename M>
auto FieldOf(M sSerialSettingsCells::*member) {
  SerialSettingsStorage& st = SerialSettingsS();
  using T = std::remove_reference_t<decltype(st.cells[0]->*member)>;
  return Field<T>{&(st.cells[0]->*member), &(st.cells[1]->*member), &(st.cells[2]->*member)};
}

// Callers pass the text of temporary strings (SourceList, the MEAS names) and null for a missing
// second name, so this relies on the store keeping its own copy and accepting null.
const char* const* Name(const char* text) { return SerialSettingsS().Name(text); }

sControl* SerialSettingsAdd(int32_t id, int32_t kind, uint32_t flags, const char* name,
                            sControlValue* value, ControlNotifyFn notify) {
  return SerialSettingsS().Add(id, kind, flags, name, value, notify);
}

// One choice as written in the tables below; alt is null where the choice has no second name.
struct Entry {
  int32_t value;
  const char* name;
  const char* alt;
};

// Adds a control that holds one value out of a list. With a hook, the allowed set is rebuilt
// before a new value is checked against it; without an allowed set the record places no such limit
// on the entries.
sControl* SerialSettingsOneOfN(int32_t id, uint32_t flags, const char* name,
                               std::vector<sOneOfNEntry> entries,
                               int32_t sSerialSettingsCells::*member, ControlNotifyFn notify,
                               sSignalSet* allowed = nullptr, ControlValidateFn hook = nullptr) {
  SerialSettingsStorage& st = SerialSettingsS();
  // The record keeps a bare pointer to the entries, so they are moved into the storage and must
  // not be changed in size afterwards.
  auto& e = st.entries.emplace_back(std::move(entries));
  Field<int32_t> f = FieldOf(member);
  sOneOfNValue v{static_cast<int32_t>(e.size()),
                 0,
                 0,
                 f.current,
                 f.defaults,
                 e.data(),
                 allowed,
                 hook,
                 f.shadow};
  // Giving a hook also sets the flag, so a caller cannot pass one and forget the other.
  if (hook) flags |= kCtlPreValidate;
  return SerialSettingsAdd(id, kControlOneOfN, flags, name, &st.values.emplace_back(v), notify);
}

std::vector<sOneOfNEntry> SerialSettingsEntries(std::initializer_list<Entry> list) {
  std::vector<sOneOfNEntry> e;
  for (const Entry& x : list) e.push_back({x.value, 0, 0, Name(x.name), Name(x.alt)});
  return e;
}
std::vector<sOneOfNEntry> OffOn() {
  return SerialSettingsEntries({{0, "Off", "OFF"}, {1, "On", "ON"}});
}

// The common source list: the signal ids 0-54 in the model's order.
std::string SignalName(int32_t id) {
  // The tests run upwards through the id ranges, so each needs just its upper bound and their
  // order matters. Digital channels count from 0 and the others from 1: kFirstDigitalChannel gives
  // "Digital 0", kFirstBus gives "Bus 1".
  if (id < kFirstDigitalChannel) return "Channel " + std::to_string(id + 1);
  if (id < kFirstBus) return "Digital " + std::to_string(id - kFirstDigitalChannel);
  if (id < kFirstMemory) return "Bus " + std::to_string(id - kFirstBus + 1);
  if (id < kFirstFunction) return "Memory " + std::to_string(id - kFirstMemory + 1);
  if (id < kHistogramSignal) return "Function " + std::to_string(id - kFirstFunction + 1);
  if (id == kHistogramSignal) return "Histogram";
  if (id == kDatabaseSignal) return "Database";
  return "Digital Marker";
}
// Builds the entries in display order, which is not id order: functions come before memories, and
// memories before buses. An entry carries its signal id as its value, so its place in the list
// must not be used as a signal.
std::vector<sOneOfNEntry> SourceList(bool withNone) {
  std::vector<sOneOfNEntry> e;
  if (withNone) e.push_back({kNoChipSelect, 0, 0, Name("None"), Name("NONE")});
  auto add = [&](int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; ++id)
      e.push_back({id, 0, 0, Name(SignalName(id).c_str()), nullptr});
  };
  // One range covers the analog and the digital channels, since the digital ids end where the
  // buses begin.
  add(0, kFirstBus - 1);
  add(kFirstFunction, kHistogramSignal - 1);
  add(kFirstMemory, kFirstFunction - 1);
  add(kFirstBus, kFirstMemory - 1);
  add(kHistogramSignal, kDigitalMarkerSignal);
  return e;
}

sControl* SerialSettingsInt(int32_t id, const char* name, int32_t min, int32_t max, int32_t digits,
                            int32_t sSerialSettingsCells::*member, ControlNotifyFn notify,
                            ControlValidateFn hook = nullptr) {
  SerialSettingsStorage& st = SerialSettingsS();
  Field<int32_t> f = FieldOf(member);
  // The limits sit in the storage and the record points at them, so a hook can narrow them later,
  // as StartCycleLimits does.
  sLimitsInt* limits = &st.limitsI.emplace_back(sLimitsInt{min, max, 1, 1});
  sContinuousValue v{kSubtypeInt, 0,         digits,     0,        nullptr, limits,
                     hook,        f.current, f.defaults, f.shadow, nullptr, nullptr};
  return SerialSettingsAdd(id, kControlContinuous, hook ? kCtlPreValidate : 0, name,
                           &st.values.emplace_back(v), notify);
}

// The rates and bandwidths are kept as computed (resolution 0: no rounding on store); the step
// and digits serve the knob and the display.
sControl* SerialSettingsDouble(int32_t id, const char* name, double min, double max,
                               double resolution, int32_t digits,
                               int32_t (sSerialSettingsCells::*member)[2], ControlNotifyFn notify) {
  SerialSettingsStorage& st = SerialSettingsS();
  // A double is kept in a pair of 32-bit cells. The three pointers therefore point at whole pairs,
  // which LoadDouble and StoreDouble convert.
  Field<int32_t[2]> f = FieldOf(member);
  sLimitsDouble* limits = &st.limitsD.emplace_back(sLimitsDouble{min, max, resolution, 0, 0});
  sContinuousValue v{kSubtypeDouble, 0,         digits,     0,        nullptr, limits,
                     nullptr,        f.current, f.defaults, f.shadow, nullptr, nullptr};
  return SerialSettingsAdd(id, kControlContinuous, 0, name, &st.values.emplace_back(v), notify);
}

// A push button: it has no value cell, and pressing it just runs the callback.
sControl* Press(int32_t id, ControlNotifyFn notify) {
  return SerialSettingsAdd(id, kControlMomentary, kCtlSkip, nullptr, nullptr, notify);
}

double LoadDouble(const int32_t (&cell)[2]) { return LoadDoubleCell(cell); }
void StoreDouble(int32_t (&cell)[2], double v) { StoreDoubleCell(cell, v); }

// ---- Small helpers of the callbacks

sControl* SerialSettingsC(int32_t id) { return FindControl(kGroupMeasureSetup, id); }
// A control that is not registered reads as 0, so callbacks can ask about other groups without
// checking that they exist.
int32_t SerialSettingsValue(int32_t group, int32_t id) {
  return FindControl(group, id) ? GetControlInt(group, id) : 0;
}
bool SerialSettingsOn(int32_t group, int32_t id) { return SerialSettingsValue(group, id) != 0; }
// The shadow (pending) value of a OneofN control.
int32_t SerialSettingsPending(int32_t group, int32_t id) {
  // During a recall the new value may still be in the shadow while the current cell holds the old
  // one. Controls of another kind, or without a shadow, answer with their current value instead.
  sControl* c = FindControl(group, id);
  if (!IsOneOfN(c) || !c->value->oneofn.shadow) return SerialSettingsValue(group, id);
  return *c->value->oneofn.shadow;
}

// Common prologue: the analysis objects change only while acquisition and analysis are quiet.
void Prologue(int32_t id) {
  PauseAcquisition();
  SerialSettingsN().StoreSerialSetting(id);
  // Copies the changed cells into the global words before the rest of the callback reinstalls or
  // invalidates measurements, so those do not start from the old settings.
  KeepSerialPrepareWords();
}

// Accepts 0 up to, but not including, kMeasSourceNone. The helpers that add to signal sets test
// this first, so callers may hand them an unset source without checking it.
bool SerialSettingsIsSignal(int32_t s) { return s >= 0 && s < kMeasSourceNone; }
bool IsAnalogChannel(int32_t s) { return s >= 0 && s < kAnalogChannelCount; }
bool IsDigitalChannel(int32_t s) { return s >= kFirstDigitalChannel && s < kFirstBus; }
bool IsMemory(int32_t s) { return s >= kFirstMemory && s < kFirstFunction; }
bool IsFunction(int32_t s) { return s >= kFirstFunction && s < kHistogramSignal; }
// Channels, memories and functions carry decoded symbols.
bool CarriesSymbols(int32_t s) { return IsAnalogChannel(s) || IsMemory(s) || IsFunction(s); }

void SerialSettingsChanged(int32_t s) {
  if (SerialSettingsIsSignal(s)) g_AnalysisRequests.changedData.Add(s);
}
void SerialSettingsRedraw(int32_t s) {
  if (SerialSettingsIsSignal(s)) RedrawSignals().Add(s);
}
bool Displayed(int32_t s) { return SerialSettingsIsSignal(s) && IsSignalDisplayed(s) != 0; }

// The measurement context of the chosen window, forced into 0 to 1 because it is used to look up
// instances.
int32_t Context() {
  return std::clamp(SerialSettingsValue(kGroupMeasureSetup, kMeasContextId), 0, 1);
}

void SetDisplayFlag(int32_t s, uint32_t flag, bool on) {
  if (!SerialSettingsIsSignal(s)) return;
  for (int32_t w = 0; w < 2; ++w) {
    // Setting the flag skips the second window while that is hidden, but clearing it goes to both,
    // so no flag is left behind on a window that was closed in between.
    if (w == 1 && on && !SerialSettingsN().SecondWindowShown()) continue;
    const uint32_t f = DisplayFlags(s, w);
    SetDisplayFlags(s, w, on ? f | flag : f & ~flag);
  }
}

// Sets a control again to its current value with "use the stored value, force".
void SerialSettingsReapply(int32_t group, int32_t id) {
  if (sControl* c = FindControl(group, id)) {
    sControlRequest r{};
    r.flags = kReqUseStored | kReqForce;
    // The pending value is first made equal to the current one, so the request, which uses the
    // stored value, cannot bring in a different value left over in the shadow.
    if (c->kind == kControlOneOfN && c->value->oneofn.shadow)
      *c->value->oneofn.shadow = *c->value->oneofn.current;
    SetControl(c, &r);
  }
}
// Sets a control to its current value again (the allowed set is checked anew).
void SetAgain(int32_t group, int32_t id) {
  SetControlIntById(group, id, SerialSettingsValue(group, id));
}

// Runs the control's preparation alone, without setting a value. That brings its limits or allowed
// set up to date, as OnNCycles needs before it adjusts the start cycle.
void RunPreNotify(int32_t group, int32_t id) {
  if (sControl* c = FindControl(group, id)) {
    sControlRequest r{};
    PreNotifyControl(c, &r);
  }
}

// Store a value straight into a control's current cell (no callback).
void StoreCurrent(int32_t id, int32_t value) {
  // Lets a callback turn its own switch back off: setting the control the normal way would start
  // the same callback again from inside itself.
  if (sControl* c = SerialSettingsC(id); IsOneOfN(c)) *c->value->oneofn.current = value;
}

// ---- Internal measurement instances

void AddInternal(int32_t type, int32_t s0, int32_t s1 = kMeasSourceNone,
                 int32_t s2 = kMeasSourceNone, int32_t context = 0) {
  // A negative source is turned into kMeasSourceNone, so an unset second or third source counts as
  // absent. The instances are added as owned by kMeasOwnedByOther, apart from those of the
  // measurement slots.
  int32_t sources[4] = {s0, s1 < 0 ? kMeasSourceNone : s1, s2 < 0 ? kMeasSourceNone : s2,
                        kMeasSourceNone};
  AddMeasurement(sources, context, type, 0, kMeasOwnedByOther, 0, 0, -1, 0, 0, 0, nullptr, nullptr,
                 nullptr, nullptr);
}

void RemoveAllClockRecMeasurements() { RemoveAllOfType(kTypeClockRec); }

void RemoveSerialDecodeMeasurements(int32_t signal) {
  // Walks the signals, or just the one asked for; kMeasSourceNone stands for all of them. A signal
  // may carry several decode instances in a context, so removal repeats until none is found.
  for (int32_t s = 0; s < kMeasSourceNone; ++s) {
    if (signal != kMeasSourceNone && s != signal) continue;
    for (int32_t c = 0; c < kMeasContexts; ++c) {
      while (IsTypeOnSignal(s, c, kTypeSerialDecode)) {
        RemoveMeasurementInstance(s, c, kTypeSerialDecode);
        if (IsTypeOnSignal(s, c, kTypeSerialDecode)) {
          // Held by another owner: drop it as ours.
          if (sMeasInstance* i = FindInstanceOnSignal(s, c, kTypeSerialDecode))
            DropOwnedInstance(i);
          // If neither way of removing took the instance away, the loop has to end here or it
          // would never finish.
          if (IsTypeOnSignal(s, c, kTypeSerialDecode)) break;
        }
      }
    }
  }
}

// The low-speed decode parts: the bit lists and the parts that feed them.
constexpr int32_t kLowSpeedParts[] = {kTypeSpiBits, 183,          185, kTypeSpiNoSelectBits,
                                      187,          kTypeI2cBits, 190};

// Removes the decode parts when the given signal feeds the decode. kMeasSourceNone removes them
// unconditionally, and an unset clock or data source counts as affected. Chip select matters for
// SPI alone: with I2C chosen, a change on the chip-select channel returns false and leaves the
// decode in place.
bool RemoveLowSpeedDecodeMeasurements(int32_t signal) {
  const sSerialSettingsCells& v = SerialSettingsCur();
  bool affected = signal == kMeasSourceNone;
  if (!affected && (v.standard == kLowSpeedSpi || v.standard == kLowSpeedI2c)) {
    affected =
        v.clockSource == kUnsetSource || v.dataSource == kUnsetSource || signal == v.clockSource ||
        signal == v.dataSource ||
        (v.standard == kLowSpeedSpi && v.chipSelect != kNoChipSelect && signal == v.chipSelect);
  }
  if (!affected) return false;
  // The parts feed one another, so they are taken off all signals together and not just off the
  // one that changed.
  for (int32_t type : kLowSpeedParts) RemoveAllOfType(type);
  return true;
}

// Marks results that depend on the recovered clock as stale, without removing their instances. The
// first pass covers the Data TIE slots, and dataTieOnly narrows it to those with option 2. The
// second covers the clock instances themselves, and runs only if the clock display, the symbol
// decode or the real-time eye uses them.
void InvalidateClockRecovery(bool dataTieOnly) {
  for (const sMeasurementSlot& slot : g_MeasurementSettings.active.slots) {
    if (!slot.inUse || slot.w.kind != kTypeDataTie) continue;
    if (dataTieOnly && slot.w.option != 2) continue;
    SerialSettingsChanged(slot.w.source1);
    if (sMeasInstance* i = FindInstanceOnSignal(slot.w.source1, Context(), slot.w.kind))
      MarkRingStale(i);
  }
  const bool symbols = SerialSettingsCur().highSpeedDecode != 0;
  if (!(SerialSettingsCur().displayClock || symbols || IsRealTimeEyeOn())) return;
  const int32_t context = Context();
  for (int32_t s = 0; s < kMeasSourceNone; ++s) {
    for (int32_t c = 0; c < kMeasContexts; ++c) {
      // High-speed decode adds its measurement in context 0 whichever window is measured. With
      // context 1 selected and symbols on, context 0 must therefore be marked as well.
      if (c != context && !(symbols && context == 1 && c == 0)) continue;
      sMeasInstance* i = FindInstanceOnSignal(s, c, kTypeClockRecDep);
      if (!i) continue;
      MarkRingStale(i);
      if (symbols || IsRealTimeEyeOn()) SerialSettingsRedraw(s);
      if (Displayed(s)) SerialSettingsChanged(s);
    }
  }
}

// Brings one signal in line with the high-speed decode switch: the old decode measurement is
// replaced and the symbol flag set, or just the flag cleared. In a recall it goes by the pending
// switch, since the current cell may not be updated yet. The results 16 and -17 are bitwise
// complements; the callers here ignore them.
int32_t UpdateHighSpeedDecodeOnSignal(int32_t signal) {
  const bool on = Batch() ? SerialSettingsPending(kGroupMeasureSetup, kHighSpeedDecode) != 0
                          : SerialSettingsCur().highSpeedDecode != 0;
  if (on && CarriesSymbols(signal)) {
    RemoveSerialDecodeMeasurements(signal);
    // With an explicit clock the symbols are timed by that signal, otherwise by the clock
    // recovered from the data itself. If the explicit clock is unset, the signal serves as its own
    // clock in the call below.
    const int32_t clock = SerialSettingsCur().method == kMethodExplicitClock
                              ? SerialSettingsCur().explicitClock
                              : signal;
    AddInternal(kTypeHighSpeedDecode, signal, SerialSettingsIsSignal(clock) ? clock : signal);
    SerialSettingsChanged(clock);
    SerialSettingsChanged(signal);
    SerialSettingsRedraw(signal);
    SetDisplayFlag(signal, kSymbolDisplayFlag, true);
    return 16;
  }
  SetDisplayFlag(signal, kSymbolDisplayFlag, false);
  return -17;
}

// The clock source of the display clock: internal function 1's source, or the explicit clock.
int32_t DisplayClockSource() {
  return SerialSettingsCur().method == kMethodExplicitClock
             ? SerialSettingsCur().explicitClock
             : SerialSettingsValue(kClockFunctionGroup, kFunctionSource);
}

// The type is checked for validity before its definition is looked up, so a slot with an unknown
// kind is passed over.
bool AnySlotHasClockRecoveryType() {
  for (const sMeasurementSlot& slot : g_MeasurementSettings.active.slots)
    if (slot.inUse && IsValidMeasType(slot.w.kind) &&
        (GetMeasDef(slot.w.kind).flags & kClockRecFlag))
      return true;
  return false;
}

// Makes the recovered-clock measurement match the display-clock switch and the present clock
// source. It always removes the old instance first, because the source may have changed while the
// switch stayed on. OnDisplayClock calls it after programming function 1, and RefreshJitterSetup
// calls it when the source changes.
void UpdateClockRecMeasurement() {
  const int32_t clock = DisplayClockSource();
  SerialSettingsS().busy = 1;
  RemoveAllClockRecMeasurements();
  if (clock == kUnsetSource || !SerialSettingsIsSignal(clock) ||
      !SerialSettingsCur().displayClock) {
    SetControlIntById(kClockFunctionGroup, kFunctionOn, 0);
    const bool histogramOn = SerialSettingsOn(kGroupHistogram, kHistogramOn) &&
                             SerialSettingsValue(kGroupHistogram, kHistogramMode) == 0;
    // Jitter mode goes off with the clock display only when nothing else uses it. With the
    // measurement trend on, for example, hiding the clock leaves jitter mode on. A recall restores
    // the mode through its own control, so it is not touched then.
    if (!AnySlotHasClockRecoveryType() && !Batch() && !histogramOn &&
        !SerialSettingsCur().measHistogram && !SerialSettingsCur().measTrend &&
        !SerialSettingsCur().jitterSpectrum)
      SetControlIntById(kGroupMeasureSetup, kJitterMode, 0);
  } else {
    SetControlIntById(kClockFunctionGroup, kFunctionOn, 1);
    if (!Batch() && (GetMeasDef(kTypeClockRec).flags & kClockRecFlag))
      SetControlIntById(kGroupMeasureSetup, kJitterMode, 1);
    // The instance goes into the context of the window being measured, the same one OnClockEdge
    // later searches for clock instances.
    AddInternal(kTypeClockRec, clock, kMeasSourceNone, kMeasSourceNone, Context());
    SerialSettingsChanged(clock);
    MeasureSetupNeighbours().Remeasure();
    if (sControl* a = FindControl(kGroupRunActions, kAnalyzeSet)) MarkControlRefresh(a);
  }
  UpdateSerialDecodeEnable();
  SerialSettingsS().busy = 0;
}

// ---- Allowed sets and their rebuild hooks

sSignalSet g_jitterModeSet(2, 2), g_idealModeSet(3), g_jitterChoices(2), g_methodSet(7);
sSignalSet g_highSpeedSet(2), g_lowSpeedSet(2);
// The control records point at these sets, so the hooks refill them in place. The chip-select set
// has one place more than the others, for kNoChipSelect.
sSignalSet g_explicitClockSet(kMeasSourceNone), g_clockSet(kMeasSourceNone),
    g_dataSet(kMeasSourceNone), g_chipSelectSet(kMeasSourceNone + 1),
    g_searchSourceSet(kMeasSourceNone);

bool KandorModel() { return g_InstrumentInfo.IsKandorModel(); }
bool DisplayNormal() { return SerialSettingsValue(kGroupDisplay, kSerialSettingsDisplayMode) == 0; }

void JitterModeChoices(sControl*, sControlRequest*) { g_jitterModeSet = sSignalSet(2, 2); }
// "Ideal" (0) stays in the entry list, but it is left out of the allowed set, so just the constant
// and the variable clock can be chosen.
void IdealModeChoices(sControl*, sControlRequest*) {
  g_idealModeSet = sSignalSet(3);
  g_idealModeSet.Add(1).Add(2);
}
void MethodChoices(sControl*, sControlRequest*) { RebuildClockRecoveryMethods(); }
// Off is offered in any state. On is offered when the model supports it, the mask test is off and
// the display mode is normal.
void HighSpeedChoices(sControl*, sControlRequest*) {
  g_highSpeedSet = sSignalSet(2);
  g_highSpeedSet.Add(0);
  if (!KandorModel() && !IsMaskTestOn() && DisplayNormal()) g_highSpeedSet.Add(1);
}
// Unlike the high-speed decode this does not depend on the model, but it needs both a clock and a
// data source before it can be switched on.
void LowSpeedChoices(sControl*, sControlRequest*) {
  g_lowSpeedSet = sSignalSet(2);
  g_lowSpeedSet.Add(0);
  if (!IsMaskTestOn() && DisplayNormal() && SerialSettingsCur().clockSource != kUnsetSource &&
      SerialSettingsCur().dataSource != kUnsetSource)
    g_lowSpeedSet.Add(1);
}

void UpdateSerialSourceChoices(sControl*, sControlRequest*) {
  for (sSignalSet* s : {&g_explicitClockSet, &g_clockSet, &g_dataSet, &g_searchSourceSet})
    *s = sSignalSet(kMeasSourceNone);
  g_chipSelectSet = sSignalSet(kMeasSourceNone + 1);
  // In a recall the display state is not consulted, so a source can be restored before its signal
  // is shown.
  const bool all = Batch();
  for (int32_t s = 0; s < kMeasSourceNone; ++s) {
    if (!all && !Displayed(s)) continue;
    if (IsAnalogChannel(s) || IsDigitalChannel(s)) {
      g_clockSet.Add(s);
      g_dataSet.Add(s);
      g_chipSelectSet.Add(s);
    }
    // The first four functions are the internal ones of groups 26-29, which the callbacks here
    // reprogram. Offering them as a source would let a setting feed on itself.
    const bool userFunction = s >= kFirstFunction + 4 && s < kHistogramSignal;
    if (IsAnalogChannel(s) || IsMemory(s) || userFunction) {
      g_explicitClockSet.Add(s);
      g_searchSourceSet.Add(s);
    }
  }
  const sSerialSettingsCells& v = SerialSettingsCur();
  // The data source has priority: it is taken out of the clock and chip-select choices, and the
  // clock out of the chip-select choices. With data on Channel 2 and clock on Channel 1, the clock
  // may be any shown channel but 2 and the chip select any but 1 and 2. The data choices are not
  // reduced.
  if (v.dataSource != kUnsetSource) {
    g_chipSelectSet.Remove(v.dataSource);
    g_clockSet.Remove(v.dataSource);
  }
  if (v.clockSource != kUnsetSource) g_chipSelectSet.Remove(v.clockSource);
  // "None" is no signal, so the loop above does not add it. It stays available whatever is
  // displayed.
  g_chipSelectSet.Add(kNoChipSelect);
}

// The function whose sources are not all channels or memories rules the jitter functions out.
bool FunctionOfOtherSources(int32_t s) {
  // A source that is not a function, or a function without a record, does not count against the
  // jitter functions.
  if (!IsFunction(s)) return false;
  const sFuncSettings* r = FunctionRecord(s - kFirstFunction);
  if (r == nullptr) return false;
  std::vector<int32_t> used;
  // Which operands count depends on the operator: an operand it does not use may still hold an old
  // source and must not influence the answer.
  switch (FunctionOperandMode(*r)) {
    case kModeSignalSignal: used = {0, 1}; break;
    case kModeSignalConstant:
    case kModeOneSignal: used = {0}; break;
    case kModeConstantSignal: used = {1}; break;
    case kModeNSignals: used = {0, 1, 2, 3}; break;
    case kModeMeasurementSlot: return true;  // measurement results, not a waveform
    default: break;
  }
  for (int32_t k : used) {
    const int32_t source = r->sources[k];
    // The test goes one level deep: a function of Channel 1 and Function 6 gives true because
    // Function 6 is itself a function, whatever that one is made from.
    if (source != kMeasSourceNone && !IsAnalogChannel(source) && !IsMemory(source)) return true;
  }
  return false;
}

// Decides whether histogram, trend and spectrum may be switched on for the chosen slot. Off is
// offered in any case. On is withheld for a Data TIE slot with option 2 under the PCI Express
// method, and for a slot measuring a function of other functions. A slot that is unset or free
// does not withhold it. Some callers pass null for both parameters, so they must stay unused.
void UpdateJitterChoices(sControl*, sControlRequest*) {
  g_jitterChoices = sSignalSet(2);
  g_jitterChoices.Add(0);
  const int32_t slot = SerialSettingsCur().jitterSlot;
  bool allowed = true;
  if (slot >= 0 && slot < kMeasSlotCount) {
    const sMeasurementSlot& s = g_MeasurementSettings.active.slots[slot];
    if (s.inUse) {
      if (s.w.kind == kTypeDataTie && s.w.option == 2 &&
          SerialSettingsCur().method == kMethodPciExpress)
        allowed = false;
      if (FunctionOfOtherSources(s.w.source1) || FunctionOfOtherSources(s.w.source2))
        allowed = false;
    }
  }
  if (allowed) g_jitterChoices.Add(1);
}

void StartCycleLimits(sControl* c, sControlRequest*) {
  auto* limits = static_cast<sLimitsInt*>(c->value->continuous.limits);
  const int32_t n = SerialSettingsCur().nCycles;
  // The last cycle cannot be the start. With N = 5 the range is 1 to 4; with N = 1 it collapses to
  // 0 to 0, which is why the minimum drops to 0 as well.
  limits->max = n - 1;
  limits->min = n - 1 > 0 ? 1 : 0;
}

// ---- Change callbacks

void OnPlainCopy(sControl* c, uint32_t) { Prologue(c->id); }

void OnNCycles(sControl* c, uint32_t) {
  Prologue(c->id);
  // The start cycle follows the new range.
  RunPreNotify(kGroupMeasureSetup, kStartCycle);
  // The limits must be renewed before this clamp. When N goes from 5 to 3 with a start cycle of 4,
  // the range becomes 1 to 2 and the start cycle is pulled down to 2.
  if (sControl* start = SerialSettingsC(kStartCycle)) {
    auto* limits = static_cast<sLimitsInt*>(start->value->continuous.limits);
    SerialSettingsCur().startCycle =
        std::clamp(SerialSettingsCur().startCycle, limits->min, limits->max);
  }
}

// Serves both the method and the Fibre Channel rate, and stores the method setting for either.
void OnMethodOrRate(sControl*, uint32_t) {
  Prologue(kMethod);
  ReinstallClockRecoveryMeasurements();
  // In a recall the rate and bandwidth come back through their own controls; writing the
  // standard's values here could replace what the user had saved.
  if (Batch()) return;
  double rate = 0, bandwidth = 0;
  GetStandardClockParameters(SerialSettingsCur().method, SerialSettingsCur().fcRate, &rate,
                             &bandwidth);
  // A rate of 0 means the method has no standard rate, as with the PLL, constant and
  // explicit-clock methods, and the user's numbers stay. Fibre Channel with rate index 2 sets
  // 4.25e9 and its matching bandwidth.
  if (rate != 0) {
    SetControlDoubleById(kGroupMeasureSetup, kIdealDataRate, rate);
    SetControlDoubleById(kGroupMeasureSetup, kLoopBandwidth, bandwidth);
  }
}

// Derives the loop bandwidth from the present rate: 2.5e9 b/s gives about 1499700.06 Hz. The
// bandwidth control is set normally, so its own callback does the invalidating.
void OnSetToRate(sControl*, uint32_t) {
  PauseAcquisition();
  SetControlDoubleById(kGroupMeasureSetup, kLoopBandwidth,
                       LoadDouble(SerialSettingsCur().idealRate) * kPerBandwidth);
}

// True while a measurement slot is open for editing. The clock callbacks then store the new value
// but leave the installed measurements as they are.
bool SlotBeingEdited() {
  int32_t slot = -1;
  return SerialSettingsN().GetEditedMeasSlot(&slot);
}

void OnFixedClock(sControl* c, uint32_t) {
  Prologue(c->id);
  // The fixed-clock switch has an effect here under the constant-frequency method alone; with
  // another method the setting is just stored.
  if (SerialSettingsCur().method == kMethodConstant && !SlotBeingEdited())
    ReinstallClockRecoveryMeasurements();
}

// The rate passes false, so it makes every Data TIE slot stale. The loop settings below pass true,
// which narrows the first pass to slots with option 2.
void OnRate(sControl* c, uint32_t) {
  Prologue(c->id);
  if (!SlotBeingEdited()) InvalidateClockRecovery(false);
}
void OnLoopShape(sControl* c, uint32_t) {
  Prologue(c->id);
  if (!SlotBeingEdited()) InvalidateClockRecovery(true);
}
void OnLoopSwitch(sControl* c, uint32_t) {
  Prologue(c->id);
  InvalidateClockRecovery(true);
}
// Either control stores both settings. Neither is among the words KeepSerialPrepareWords copies,
// so the common prologue is not needed.
void OnMultiplierOrOrder(sControl*, uint32_t) {
  PauseAcquisition();
  SerialSettingsN().StoreSerialSetting(kMultiplier);
  SerialSettingsN().StoreSerialSetting(kFirstOrderPll);
  InvalidateClockRecovery(true);
}

void OnClockEdge(sControl* c, uint32_t) {
  Prologue(c->id);
  const int32_t source = SerialSettingsCur().explicitClock;
  if (SerialSettingsCur().method != kMethodExplicitClock || !SerialSettingsIsSignal(source)) return;
  if (sMeasInstance* i = FindInstanceOnSignal(source, Context(), kTypeClockRecDep)) {
    // The existing instance is given the new edge in place, which avoids removing and adding the
    // clock measurement. With another method than the explicit clock, the edge has nothing to act
    // on and is just stored.
    if (i->params) i->params->edgeDirection = SerialSettingsCur().clockEdge;
    SerialSettingsChanged(source);
  }
}

void OnLowSpeedSetting(sControl* c, uint32_t) {
  PauseAcquisition();
  // The standard is stored with each of these settings, and the changed control after it unless it
  // is the standard itself.
  SerialSettingsN().StoreSerialSetting(kStandard);
  if (c->id != kStandard) SerialSettingsN().StoreSerialSetting(c->id);
  KeepSerialPrepareWords();
  // The explicit clock shares this callback but belongs to clock recovery, so its measurements are
  // reinstalled and the low-speed decode is left alone.
  if (c->id == kExplicitClock) {
    ReinstallClockRecoveryMeasurements();
    return;
  }
  // Applying the switch again runs OnLowSpeedDecode, which removes the old parts and builds new
  // ones from the changed sources or format. With decoding off there is nothing to rebuild.
  if (SerialSettingsCur().lowSpeedDecode)
    SerialSettingsReapply(kGroupMeasureSetup, kLowSpeedDecode);
}

void OnEdgeSwitch(sControl* c, uint32_t) {
  Prologue(c->id);
  g_JitterInterpolation = GetControlInt(kGroupMeasureSetup, kEdgeSwitch);
  for (const sMeasurementSlot& slot : g_MeasurementSettings.active.slots) {
    if (!slot.inUse || !Displayed(slot.w.source1) || !Displayed(slot.w.source2)) continue;
    SerialSettingsChanged(slot.w.source1);
    SerialSettingsChanged(slot.w.source2);
  }
  MeasureSetupNeighbours().Remeasure();
}

void OnSymbolFormat(sControl* c, uint32_t) {
  Prologue(c->id);
  // The format changes how symbols are shown, so the decode measurements stay installed and the
  // signals are just analysed and drawn again.
  for (int32_t s = 0; s < kMeasSourceNone; ++s)
    if (CarriesSymbols(s) && Displayed(s)) {
      SerialSettingsChanged(s);
      SerialSettingsRedraw(s);
    }
}

void OnWordFormat(sControl*, uint32_t) {
  PauseAcquisition();
  SerialSettingsN().StoreSerialSetting(kWordFormat);
  SerialSettingsN().StoreSerialSetting(kWordSize);
  // The decoded words belong to the data source, so it is the one signal to refresh. The format
  // and the size share this callback, and both are stored each time.
  if (SerialSettingsCur().dataSource != kUnsetSource) {
    SerialSettingsChanged(SerialSettingsCur().dataSource);
    SerialSettingsRedraw(SerialSettingsCur().dataSource);
  }
}

void OnSearchSource(sControl* c, uint32_t) {
  Prologue(c->id);
  if (SerialSettingsIsSignal(SerialSettingsCur().searchSource)) {
    SerialSettingsChanged(SerialSettingsCur().searchSource);
    MarkSerialDecodeStale(SerialSettingsCur().searchSource);
  }
}

// Switching on the clock display or the high-speed decode calls this first, as they do not run
// beside the real-time eye. Both skip it in a recall.
void RealTimeEyeOff() {
  RunPreNotify(kGroupMaskTest, kMaskRun);
  SetControlIntById(kGroupMaskTest, kMaskRun, 0);
}

// Sets up internal function 1 as the recovered clock and then installs or removes its measurement.
// The operator is programmed before the source, and the measurement comes last because it turns
// the function itself on or off.
void OnDisplayClock(sControl* c, uint32_t) {
  Prologue(c->id);
  if (SerialSettingsCur().displayClock && !Batch()) RealTimeEyeOff();
  SerialSettingsReapply(kGroupAcquisition, kAcqModeControl);
  SetControlIntById(kClockFunctionGroup, kFunctionOperator, kOperatorClockRecovery);
  // Read before the source is written below: unless the clock is explicit, this value comes from
  // that same function control.
  const int32_t clock = DisplayClockSource();
  if (Batch()) RunPreNotify(kClockFunctionGroup, kFunctionSource);
  // With the flag raised, callbacks that ask Batch() treat this set as part of a recall and leave
  // out their side effects. It must be lowered before UpdateClockRecMeasurement, which changes
  // jitter mode only outside a recall.
  ++g_ReapplyFlag;
  SetControlIntById(kClockFunctionGroup, kFunctionSource, clock);
  --g_ReapplyFlag;
  UpdateClockRecMeasurement();
  ValidateFunctionSettings();
}

void OnHighSpeedDecode(sControl* c, uint32_t) {
  Prologue(c->id);
  if (SerialSettingsCur().highSpeedDecode && !Batch()) RealTimeEyeOff();
  UpdateSerialDecodeEnable();
  // The old decode measurements go from all signals, including those no longer displayed. The loop
  // then adds new ones, or clears the symbol flag where decoding is off.
  RemoveSerialDecodeMeasurements(kMeasSourceNone);
  for (int32_t s = 0; s < kMeasSourceNone; ++s)
    if (Displayed(s)) UpdateHighSpeedDecodeOnSignal(s);
}

void OnLowSpeedDecode(sControl* c, uint32_t) {
  Prologue(c->id);
  UpdateSerialDecodeEnable();
  // Comes before the decisions below, so switching off, changing the standard or losing a source
  // cannot leave parts of the earlier decode installed.
  RemoveLowSpeedDecodeMeasurements(kMeasSourceNone);
  sSerialSettingsCells& v = SerialSettingsCur();
  const int32_t data = v.dataSource, clock = v.clockSource, select = v.chipSelect;
  if (v.standard != kLowSpeedSpi && v.standard != kLowSpeedI2c) return;
  if (clock == kUnsetSource || data == kUnsetSource || !SerialSettingsIsSignal(clock) ||
      !SerialSettingsIsSignal(data)) {
    // Without both sources there is nothing to decode.
    StoreCurrent(kLowSpeedDecode, 0);
    SetDisplayFlag(data, kProtocolDecodeFlag, false);
    return;
  }
  if (!v.lowSpeedDecode) {
    SetDisplayFlag(data, kProtocolDecodeFlag, false);
    return;
  }
  SerialSettingsRedraw(data);
  SerialSettingsChanged(data);
  SerialSettingsChanged(clock);
  if (v.standard == kLowSpeedSpi) {
    // A chip select of "None", or one that is no signal, selects the SPI type without a select
    // line, so decoding still works with two wires.
    const bool withSelect = select != kNoChipSelect && SerialSettingsIsSignal(select);
    if (withSelect) SerialSettingsChanged(select);
    if (withSelect)
      AddInternal(kTypeSpiWithSelect, data, clock, select);
    else
      AddInternal(kTypeSpiNoSelect, data, clock);
  } else {
    AddInternal(kTypeI2c, data, clock);
  }
  // The decoded protocol is drawn on the data source, so the flag goes there and not on the clock
  // or chip select.
  SetDisplayFlag(data, kProtocolDecodeFlag, true);
}

// Trigger controls the setup programs (group 3).
constexpr int32_t kTrigMainMode = 0, kSerialSettingsTrigMode = 2, kTrigSource = 7, kTrigClock = 8;
constexpr int32_t kTrigTimeout = 10, kTrigPattern = 13, kTrigFirstQualifier = 14;
constexpr int32_t kTrigI2cMode = 64, kTrigSpiFrame = 89, kTrigSpiMode = 91;
constexpr int32_t kTrigAdvancedMode = 115, kTrigClockIdle = 117;
constexpr int32_t kChannelQualifier = 16, kDigitalQualifier = 35;
constexpr int32_t kAdvancedMode = 2, kEdgeMode = 0;
constexpr int32_t kSelectStateStart = 3;

void ProgramSpiClockTrigger() {
  const sSerialSettingsCells& v = SerialSettingsCur();
  SetControlValueById(kGroupTrigger, kSerialSettingsTrigMode, kAdvancedMode);
  SetControlValueById(kGroupTrigger, kTrigAdvancedMode, 3);
  SetControlValueById(kGroupTrigger, kTrigSpiMode, 3);
  SetControlValueById(kGroupTrigger, kTrigSpiFrame, 1);
  SetControlDoubleById(kGroupTrigger, kTrigTimeout, LoadDouble(v.spiTimeout));
  if (v.clockSource != kUnsetSource) SetControlValueById(kGroupTrigger, kTrigClock, v.clockSource);
  // The trigger control counts the idle level the other way round: idle low (0) here is written as
  // 1, and idle high (1) as 0.
  SetControlValueById(kGroupTrigger, kTrigClockIdle, v.clockIdle == 0 ? 1 : 0);
}

// Programs an edge trigger on the chip select, for the moment a transfer begins or ends. Without a
// select source it stops after setting the trigger mode.
void ProgramSpiSelectTrigger(bool start) {
  const sSerialSettingsCells& v = SerialSettingsCur();
  SetControlValueById(kGroupTrigger, kSerialSettingsTrigMode, kEdgeMode);
  if (v.chipSelect == kUnsetSource) return;
  SetControlValueById(kGroupTrigger, kTrigSource, v.chipSelect);
  const bool stateIsStart = v.chipSelectState == kSelectStateStart;
  // Start and stop want opposite values. With the select state "Low" (3), start gives 0 and stop
  // gives 1; with "High" (2), start gives 1 and stop gives 0.
  const int32_t qualifier = (start ? !stateIsStart : stateIsStart) ? 1 : 0;
  // An analog channel has this setting in its own group, while the digital channels share a single
  // control.
  if (IsAnalogChannel(v.chipSelect))
    SetControlValueById(ChannelGroup(v.chipSelect), kChannelQualifier, qualifier);
  else if (v.chipSelect >= kFirstDigitalChannel && v.chipSelect < 40)
    SetControlValueById(kGroupDigital, kDigitalQualifier, qualifier);
}

void ProgramI2cTrigger(bool start) {
  const sSerialSettingsCells& v = SerialSettingsCur();
  SetControlValueById(kGroupTrigger, kSerialSettingsTrigMode, kAdvancedMode);
  SetControlValueById(kGroupTrigger, kTrigAdvancedMode, 1);
  PressControlById(kGroupTrigger, kTrigPattern);
  SetControlValueById(kGroupTrigger, kTrigI2cMode, 1);
  UpdateControls(0, 44);
  // Each signal has its own qualifier control, at 14 plus the signal id: Channel 3, id 2, uses
  // control 16. The clock gets 0; the data line gets 4 for a start condition and 3 for a stop.
  if (SerialSettingsIsSignal(v.clockSource))
    SetControlValueById(kGroupTrigger, kTrigFirstQualifier + v.clockSource, 0);
  if (SerialSettingsIsSignal(v.dataSource))
    SetControlValueById(kGroupTrigger, kTrigFirstQualifier + v.dataSource, start ? 4 : 3);
}

// Scales the bus signals, programs the trigger for the start or stop of a transfer and then
// presses the measure key. Low-speed decoding is switched off meanwhile, so the many control
// changes do not each work on a live decode.
void SetupTrigger(bool start) {
  PauseAcquisition();
  // Remembered before the switch is turned off, as its cell no longer tells afterwards.
  const bool decodeWasOn = SerialSettingsCur().lowSpeedDecode != 0;
  if (decodeWasOn) {
    SetControlIntById(kGroupMeasureSetup, kLowSpeedDecode, 0);
    UpdateControls(0, 44);
  }
  const sSerialSettingsCells& v = SerialSettingsCur();
  // Just analog channels enter these sets, since the helper below drops digital ones. The set c
  // stays empty and is passed on that way.
  sSignalSet a(kAnalogChannelCount), b(kAnalogChannelCount), c(kAnalogChannelCount);
  auto add = [](sSignalSet& set, int32_t s) {
    if (IsAnalogChannel(s)) set.Add(s);
  };
  const bool spi = v.standard == kLowSpeedSpi;
  // For an SPI start with an analog select, a holds the select and b holds select, clock and data.
  // With a digital select or none, the clock takes the select's place in a.
  if (spi && start) {
    if (IsAnalogChannel(v.chipSelect)) {
      add(a, v.chipSelect);
      add(b, v.chipSelect);
      add(b, v.clockSource);
    } else {
      add(a, v.clockSource);
      add(b, v.clockSource);
    }
    add(b, v.dataSource);
  } else if (spi) {
    add(a, v.chipSelect);
    add(b, v.chipSelect);
    add(b, v.clockSource);
    add(b, v.dataSource);
  } else {
    for (int32_t s : {v.clockSource, v.dataSource}) {
      add(a, s);
      add(b, s);
    }
  }
  // With no analog channel in a, the scaling is skipped. An SPI stop with a digital chip select is
  // such a case, even if clock and data are analog.
  if (a.Count() > 0) AutoscaleVertical(c, a, b);

  SetControlValueById(kGroupTrigger, kTrigMainMode, 0);
  if (spi) {
    // A stop condition without a chip select has no chip-select edge to wait for: it triggers on
    // the clock as the start condition does (writing "none" into the source would be no source).
    if (v.chipSelect == kNoChipSelect)
      ProgramSpiClockTrigger();
    else
      ProgramSpiSelectTrigger(start);
  } else {
    ProgramI2cTrigger(start);
  }
  // The switch comes back on after the trigger is complete, and its callback then rebuilds the
  // decode for the final setup.
  if (decodeWasOn) SetControlIntById(kGroupMeasureSetup, kLowSpeedDecode, 1);
  PressControlById(kGroupRunActions, kMeasureKey);
}
void OnSetupStart(sControl*, uint32_t) { SetupTrigger(true); }
void OnSetupStop(sControl*, uint32_t) { SetupTrigger(false); }

// Notes the old mode before the new one is stored. By the time OnJitterMode runs, the cell already
// holds the new value and the old one could not be found out.
uint16_t ValidateJitterMode(sControl* c, sControlRequest* r) {
  SerialSettingsS().previousJitterMode = SerialSettingsCur().jitterMode;
  return StoreOneOfNValue(c, r);
}

void JitterFunctionsOff() {
  for (int32_t id : {kMeasHistogram, kMeasTrend, kJitterSpectrum})
    SetControlIntById(kGroupMeasureSetup, id, 0, kReqForce);
}

// The slots' instances are made anew in the new mode: an instance takes its every-edge mode
// when it is made, so one that stayed would go on measuring a single edge (and record no
// extremes) after jitter mode came on, or every edge after it went off.
void ReinstallInJitterMode() {
  UninstallMeasurements(kAllSignals);
  ReinstallMeasurements(kAllSignals);
}

void OnJitterMode(sControl* c, uint32_t) {
  PauseAcquisition();
  ShowJitterAnalysisTitle();
  SerialSettingsN().StoreSerialSetting(c->id);
  // The measurement engine's copies of the switch: measurements with markers, and every edge
  // measured by the types that can.
  g_MeasurementSettings.markersWithMeasurements = SerialSettingsCur().jitterMode;
  g_MeasAnalysisFlags.measureAllEdges = SerialSettingsCur().jitterMode;
  UpdateSerialDecodeEnable();
  // Setting the same mode again still refreshes the engine's flags above, but the costly
  // reinstalling of all measurements is left out.
  if (SerialSettingsCur().jitterMode == SerialSettingsS().previousJitterMode) return;
  SerialSettingsN().UpdateSlotReadouts(kAllSignals);
  // The order differs by direction. Switching on, the instances are made first and the histogram,
  // trend and spectrum that use them follow; switching off, those stop before their instances are
  // replaced.
  if (SerialSettingsCur().jitterMode) {
    ReinstallInJitterMode();
    for (int32_t id : {kMeasHistogram, kMeasTrend, kJitterSpectrum})
      SetAgain(kGroupMeasureSetup, id);
  } else {
    JitterFunctionsOff();
    ReinstallInJitterMode();
  }
  MeasureSetupNeighbours().Remeasure();
}

void OnJitterSlot(sControl*, uint32_t flags) {
  PauseAcquisition();
  // A newly chosen measurement can have quite different values, so the axis modes of trend and
  // spectrum return to 0. A recall or a quiet set keeps them, so saved scales survive.
  if (!Batch() && !(flags & kReqQuiet)) {
    SerialSettingsS().busy = 1;
    for (int32_t g : {kTrendB, kSpectrumGroup})
      for (int32_t id : {kFunctionHMode, kFunctionVMode}) SetControlIntById(g, id, 0);
    SerialSettingsS().busy = 0;
  }
  UpdateJitterChoices(nullptr, nullptr);
  // The new slot may not allow these functions, so each switch is set again to be checked against
  // the set just rebuilt.
  for (int32_t id : {kMeasHistogram, kJitterSpectrum, kMeasTrend}) SetAgain(kGroupMeasureSetup, id);
  if (SerialSettingsCur().jitterSlot == kUnsetSource) {
    for (int32_t id : {kMeasTrend, kJitterSpectrum, kMeasHistogram})
      SetControlIntById(kGroupMeasureSetup, id, 0);
  } else {
    SerialSettingsS().reapplying = 1;
    // A function that is on is switched off and on again, so its callback programs the new slot
    // into the trend functions.
    for (int32_t id : {kMeasTrend, kJitterSpectrum})
      if (SerialSettingsValue(kGroupMeasureSetup, id)) {
        SetControlIntById(kGroupMeasureSetup, id, 0);
        SetControlIntById(kGroupMeasureSetup, id, 1);
      }
    SerialSettingsS().reapplying = 0;
    // A recall re-applies the histogram's own group.
    if (!Batch()) HistogramFollowJitterSelection();
  }
  ShowJitterAnalysisTitle();
}

void OnMeasHistogram(sControl*, uint32_t) {
  PauseAcquisition();
  // A recall brings the histogram's own switches back: they are not overwritten here.
  if (Batch()) {
  } else if (SerialSettingsCur().measHistogram) {
    SetControlIntById(kGroupHistogram, kHistogramMode, 0);
    SetControlIntById(kGroupHistogram, kHistogramOn, 1);
  } else if (SerialSettingsValue(kGroupHistogram, kHistogramMode) == 0) {
    // Just a histogram in mode 0 is switched off, since that is the mode this switch turns on. One
    // the user runs in another mode is left alone.
    SetControlIntById(kGroupHistogram, kHistogramOn, 0);
  }
  ShowJitterAnalysisTitle();
}

// The group that holds the raw trend. With smoothing, the raw trend moves to kTrendA and kTrendB
// smooths it; without, kTrendB computes it directly. Either way kTrendB is the one displayed.
int32_t TrendGroup() { return SerialSettingsCur().smoothData ? kTrendA : kTrendB; }

void OnMeasTrend(sControl*, uint32_t) {
  PauseAcquisition();
  SerialSettingsS().busy = 1;
  // Without a slot there is nothing to plot, so the switch drops to off before it is passed to the
  // function below.
  if (SerialSettingsCur().jitterSlot == kUnsetSource) StoreCurrent(kMeasTrend, 0);
  const int32_t g = TrendGroup();
  SetControlIntById(g, kFunctionSlot, SerialSettingsCur().jitterSlot, kReqQuiet);
  SetControlIntById(g, kFunctionOperator, kOperatorTrend, kReqQuiet);
  SerialSettingsS().busy = 0;
  // Makes the chain: kTrendA computes the trend and kTrendB takes it as its source. Callers that
  // show or scale the trend need to know just kTrendB.
  if (SerialSettingsCur().smoothData) {
    SetControlIntById(kTrendB, kFunctionOperator, kOperatorSmoothing);
    SetControlIntById(kTrendB, kFunctionSource, FunctionSignal(kTrendA));
    SetControlIntById(kTrendA, kFunctionHMode, 0);
    SetControlIntById(kTrendA, kFunctionVMode, 0);
  }
  SetControlIntById(kTrendB, kFunctionOn, SerialSettingsCur().measTrend);
  ValidateFunctionSettings();
  ShowJitterAnalysisTitle();
}

void OnJitterSpectrum(sControl*, uint32_t) {
  PauseAcquisition();
  SerialSettingsS().busy = 1;
  if (SerialSettingsCur().jitterSlot == kUnsetSource) {
    StoreCurrent(kMeasTrend, 0);
    StoreCurrent(kJitterSpectrum, 0);
  }
  // The spectrum takes the raw trend in either arrangement, so smoothing does not alter it. Slot
  // and operator are programmed here too, because the spectrum can be on while the trend is off.
  const int32_t g = TrendGroup();
  SetControlIntById(g, kFunctionSlot, SerialSettingsCur().jitterSlot, kReqQuiet);
  SetControlIntById(g, kFunctionOperator, kOperatorTrend, kReqQuiet);
  if (SerialSettingsCur().jitterSpectrum) {
    SetControlIntById(kSpectrumGroup, kFunctionOperator, kOperatorSpectrum);
    SetControlIntById(kSpectrumGroup, kFunctionSource, FunctionSignal(g));
  }
  SetControlIntById(kSpectrumGroup, kFunctionOn, SerialSettingsCur().jitterSpectrum);
  SerialSettingsS().busy = 0;
  ResetHistogramGrid();
  ValidateFunctionSettings();
  ShowJitterAnalysisTitle();
}

void OnSmoothData(sControl* c, uint32_t flags) {
  Prologue(c->id);
  // Mode and scale are read before the two callbacks below reprogram kTrendB. A manual scale is
  // put back afterwards; otherwise switching the smoothing would lose it.
  const bool manual = SerialSettingsValue(kTrendB, kFunctionVMode) == 1;
  const double scale = GetControlDouble(kTrendB, kFunctionVScale);
  const double offset = GetControlDouble(kTrendB, kFunctionVOffset);
  // Smoothing moves the raw trend between two groups, so the trend and the spectrum that reads it
  // must both be programmed again.
  OnMeasTrend(c, flags);
  OnJitterSpectrum(c, flags);
  if (manual) {
    SetControlDoubleById(kTrendB, kFunctionVScale, scale, kReqForce);
    SetControlDoubleById(kTrendB, kFunctionVOffset, offset, kReqForce);
  }
}

// ---- Building the records

sControl* const* SerialSettingsBuild() {
  // Adds the records one by one. The images must already be set, since each record takes its
  // addresses from them.
  SerialSettingsStorage& st = SerialSettingsS();
  using V = sSerialSettingsCells;
  // Jitter analysis.
  SerialSettingsOneOfN(
      kUnits, kCtlSkip, nullptr,
      SerialSettingsEntries({{11, "Second", nullptr}, {31, "Unit Interval", nullptr}}), &V::units,
      OnPlainCopy);
  SerialSettingsInt(kNCycles, "N Cycles", 1, 1000, 4, &V::nCycles, OnNCycles);
  SerialSettingsInt(kStartCycle, "Start Cycle", 1, 999, 4, &V::startCycle, OnPlainCopy,
                    StartCycleLimits);
  sControl* jitter =
      SerialSettingsOneOfN(kJitterMode, kCtlDeferred, nullptr, OffOn(), &V::jitterMode,
                           OnJitterMode, &g_jitterModeSet, JitterModeChoices);
  // Replaces the store step of this one control, so the old mode is noted before it is
  // overwritten.
  jitter->apply = ValidateJitterMode;
  SerialSettingsOneOfN(kEdgeSwitch, 0, nullptr, OffOn(), &V::edgeSwitch, OnEdgeSwitch);
  {
    std::vector<sOneOfNEntry> slots;
    // The values count from 0 and the names from 1: slot 0 is "MEAS1".
    for (int32_t n = 0; n < kMeasSlotCount; ++n)
      slots.push_back({n, 0, 0, nullptr, Name(("MEAS" + std::to_string(n + 1)).c_str())});
    SerialSettingsOneOfN(kJitterSlot, kCtlSilent, nullptr, std::move(slots), &V::jitterSlot,
                         OnJitterSlot);
  }
  SerialSettingsOneOfN(kMeasHistogram, kCtlSilent, nullptr, OffOn(), &V::measHistogram,
                       OnMeasHistogram, &g_jitterChoices, UpdateJitterChoices);
  SerialSettingsOneOfN(kMeasTrend, kCtlSilent, nullptr, OffOn(), &V::measTrend, OnMeasTrend,
                       &g_jitterChoices, UpdateJitterChoices);
  SerialSettingsOneOfN(kSmoothData, 0, nullptr, OffOn(), &V::smoothData, OnSmoothData);
  SerialSettingsOneOfN(kJitterSpectrum, kCtlSilent, nullptr, OffOn(), &V::jitterSpectrum,
                       OnJitterSpectrum, &g_jitterChoices, UpdateJitterChoices);
  // Clock recovery.
  SerialSettingsOneOfN(kIdealClockMode, 0, "Ideal Clock Mode",
                       SerialSettingsEntries({{0, "Ideal", nullptr},
                                              {1, "Constant Freq Clock", "CUSTom"},
                                              {2, "Variable Freq Clock", "VARiable"}}),
                       &V::idealClockMode, OnPlainCopy, &g_idealModeSet, IdealModeChoices);
  // This control and the next share one cell and one callback: setting the frequency changes the
  // data rate as well, and the reverse.
  SerialSettingsDouble(kIdealFrequency, "Ideal Frequency", 1e6, 1e10, 0, 9, &V::idealRate, OnRate);
  SerialSettingsDouble(kIdealDataRate, "Ideal Data Rate", 1e6, 1e10, 0, 9, &V::idealRate, OnRate);
  SerialSettingsOneOfN(
      kMethod, kCtlSilent, nullptr,
      SerialSettingsEntries({{kMethodPciExpress, "PCI Express\xED (PCI SIG)", "PCIE"},
                             {kMethodSata, "Serial ATA", "SATA"},
                             {kMethodFibreChannel, "Fibre Channel", "FC"},
                             {kMethodFirstOrderPll, "First Order PLL", "FOPLL"},
                             {kMethodSecondOrderPll, "Second Order PLL", "SOPLL"},
                             {kMethodConstant, "Constant Frequency", "FIXed"},
                             {kMethodExplicitClock, "Explicit Clock", "SIGNal"}}),
      &V::method, OnMethodOrRate, &g_methodSet, MethodChoices);
  SerialSettingsDouble(kLoopBandwidth, "Loop Bandwidth", 100, 1e10, 0, 6, &V::loopBandwidth,
                       OnLoopShape);
  SerialSettingsOneOfN(
      kFcRate, 0, nullptr,
      SerialSettingsEntries(
          {{0, "1.063 Gb/s", "FC1063"}, {1, "2.125 Gb/s", "FC2125"}, {2, "4.25 Gb/s", "FC425"}}),
      &V::fcRate, OnMethodOrRate);
  SerialSettingsDouble(kDamping, "Damping Factor", 0, 1e10, 0, 6, &V::damping, OnLoopShape);
  SerialSettingsOneOfN(kFixedClock, 0, "Fixed Clock Mode", OffOn(), &V::fixedClock, OnFixedClock);
  Press(kSetToRate, OnSetToRate);
  SerialSettingsOneOfN(kPhaseAlign, 0, "PLL Phase Align", OffOn(), &V::phaseAlign, OnLoopSwitch);
  SerialSettingsOneOfN(
      kClockEdge, 0, nullptr,
      SerialSettingsEntries(
          {{2, "Rising", "POSitive"}, {3, "Falling", "NEGative"}, {1, "Either", "EITHer"}}),
      &V::clockEdge, OnClockEdge);
  SerialSettingsOneOfN(kExplicitClock, kCtlSilent, nullptr, SourceList(false), &V::explicitClock,
                       OnLowSpeedSetting, &g_explicitClockSet, UpdateSerialSourceChoices);
  SerialSettingsOneOfN(kSsc, 0, "Spread Spectrum", OffOn(), &V::ssc, OnLoopSwitch);
  SerialSettingsInt(kMultiplier, "Clock Multiplier", 1, 100, 3, &V::multiplier,
                    OnMultiplierOrOrder);
  SerialSettingsOneOfN(kFirstOrderPll, 0, "First Order PLL", OffOn(), &V::firstOrderPll,
                       OnMultiplierOrOrder);
  // High-speed display and low-speed decode.
  SerialSettingsOneOfN(kDisplayClock, 0, nullptr, OffOn(), &V::displayClock, OnDisplayClock);
  SerialSettingsOneOfN(kHighSpeedDecode, kCtlSilent, "High Speed Decode", OffOn(),
                       &V::highSpeedDecode, OnHighSpeedDecode, &g_highSpeedSet, HighSpeedChoices);
  SerialSettingsOneOfN(kLowSpeedDecode, kCtlSilent, "Low Speed Decode", OffOn(), &V::lowSpeedDecode,
                       OnLowSpeedDecode, &g_lowSpeedSet, LowSpeedChoices);
  SerialSettingsOneOfN(kClockSource, kCtlSilent, nullptr, SourceList(false), &V::clockSource,
                       OnLowSpeedSetting, &g_clockSet, UpdateSerialSourceChoices);
  SerialSettingsOneOfN(kDataSource, kCtlSilent, nullptr, SourceList(false), &V::dataSource,
                       OnLowSpeedSetting, &g_dataSet, UpdateSerialSourceChoices);
  // Of the source lists this one alone has a "None" entry, since SPI can be decoded without a chip
  // select.
  SerialSettingsOneOfN(kChipSelect, 0, nullptr, SourceList(true), &V::chipSelect, OnLowSpeedSetting,
                       &g_chipSelectSet, UpdateSerialSourceChoices);
  SerialSettingsOneOfN(kChipSelectState, 0, nullptr,
                       SerialSettingsEntries({{2, "High", "HIGH"}, {3, "Low", "LOW"}}),
                       &V::chipSelectState, OnLowSpeedSetting);
  SerialSettingsOneOfN(kSymbolFormat, 0, nullptr,
                       SerialSettingsEntries({{0, "Hexadeicmal", "HEX"},
                                              {1, "10 Bit", "BIT10"},
                                              {2, "Label", "LABel"},
                                              {3, "Decimal", "DECimal"}}),
                       &V::symbolFormat, OnSymbolFormat);
  SerialSettingsOneOfN(
      kWordFormat, 0, nullptr,
      SerialSettingsEntries(
          {{0, "Hexadeicmal", "HEX"}, {3, "Decimal", "DECimal"}, {4, "Binary", "BINary"}}),
      &V::wordFormat, OnWordFormat);
  Press(kSetupStart, OnSetupStart);
  Press(kSetupStop, OnSetupStop);
  SerialSettingsDouble(kSpiTimeout, "SPI Clock Timeout", 0, 10, 0, 9, &V::spiTimeout,
                       OnLowSpeedSetting);
  SerialSettingsOneOfN(kSearchSource, kCtlSilent, nullptr, SourceList(false), &V::searchSource,
                       OnSearchSource, &g_searchSourceSet, UpdateSerialSourceChoices);
  // The I2C name is split into two literals because a hex escape takes in all hex digits that
  // follow: written together, the C would become part of the escape.
  SerialSettingsOneOfN(
      kStandard, kCtlSilent, nullptr,
      SerialSettingsEntries({{kLowSpeedSpi, "Serial Peripheral Interface (SPI)", "SPI"},
                             {kLowSpeedI2c,
                              "Inter-Integrated Circuit (I\x8E"
                              "C)",
                              "ISC"}}),
      &V::standard, OnLowSpeedSetting);
  SerialSettingsOneOfN(kClockIdle, 0, "SPI Clock Idle",
                       SerialSettingsEntries({{0, "Low", "LOW"}, {1, "High", "HIGH"}}),
                       &V::clockIdle, OnLowSpeedSetting);
  SerialSettingsOneOfN(
      kSpiEdge, 0, nullptr,
      SerialSettingsEntries({{2, "Rising", "POSitive"}, {3, "Falling", "NEGative"}}), &V::spiEdge,
      OnLowSpeedSetting);
  SerialSettingsInt(kWordSize, "Word Size", 4, 32, 2, &V::wordSize, OnWordFormat);
  // The list is passed on as a bare pointer without a count, so it must end in null.
  st.list.push_back(nullptr);
  RebuildClockRecoveryMethods();
  IdealModeChoices(nullptr, nullptr);
  return st.list.data();
}

}  // namespace

sSerialSettingsCells SerialSettingsFactory() {
  // Fields not named below start at 0: the switches are off, the jitter slot is the first one and
  // the sources are Channel 1.
  sSerialSettingsCells v{};
  v.units = 11;
  v.nCycles = 5;
  v.startCycle = 1;
  v.edgeSwitch = 1;
  v.method = kMethodConstant;
  v.idealClockMode = 1;
  v.fcRate = 1;
  v.fixedClock = 1;
  v.phaseAlign = 1;
  v.clockEdge = 2;
  // "None": the chip select may not be the data source, whose default is channel 1 too, so a
  // default of channel 1 would be refused by every reset.
  v.chipSelect = kNoChipSelect;
  v.chipSelectState = 3;
  v.symbolFormat = 2;
  v.spiEdge = 2;
  v.wordSize = 8;
  v.ssc = 1;
  v.multiplier = 1;
  StoreDouble(v.idealRate, 2.5e9);
  // The default rate divided by 1667, the same value OnSetToRate computes, so the factory rate and
  // bandwidth agree.
  StoreDouble(v.loopBandwidth, 1499700.0599880023);
  StoreDouble(v.damping, 1.0);
  StoreDouble(v.spiTimeout, 1e-05);
  return v;
}

sControl* const* SerialDataControls(sSerialSettingsCells* current, sSerialSettingsCells* shadow,
                                    sSerialSettingsCells* defaults) {
  SerialSettingsStorage& st = SerialSettingsS();
  // A second call returns the existing list and ignores its arguments. The records point into the
  // images of the first call, which must therefore live as long as the controls.
  if (!st.list.empty()) return st.list.data();
  st.cells[0] = current;
  st.cells[1] = shadow;
  st.cells[2] = defaults;
  return SerialSettingsBuild();
}

// ---- Entry points

void KeepSerialPrepareWords() {
  // Copies the settings that measurement preparation reads into global words. A change written
  // straight to the cells reaches those words only once this has been called again.
  const sSerialSettingsCells& v = SerialSettingsCur();
  g_PrepareDefaults.nCycleWords[0] = v.nCycles;
  g_PrepareDefaults.nCycleWords[1] = v.startCycle;
  g_PrepareDefaults.tieWord = v.units;
  sClockRecoveryWords& w = g_ClockRecoveryWords;
  w.methodWord = v.idealClockMode;
  w.flagWord = v.fixedClock;
  w.clockFrequency = LoadDoubleCell(v.idealRate);
  w.method = v.method;
  w.explicitClockSource = v.explicitClock;
  w.edgeSetting = v.clockEdge;
}

bool IsMaskTestOn() { return SerialSettingsOn(kGroupMaskTest, kMaskRun); }
// The real-time eye and the mask test share one run switch, so both questions have the same
// answer.
bool IsRealTimeEyeOn() { return SerialSettingsOn(kGroupMaskTest, kMaskRun); }

bool AnySlotUsesMarkers() {
  for (const sMeasurementSlot& slot : g_MeasurementSettings.active.slots)
    if (slot.inUse && IsValidMeasType(slot.w.kind) &&
        SerialSettingsN().MeasurementUsesMarkers(slot.w.kind))
      return true;
  return false;
}

bool IsSerialAnalysisActive() {
  const sSerialSettingsCells& v = SerialSettingsCur();
  // Jitter mode by itself does not count: an in-use slot must also hold a measurement that uses
  // markers. The other switches each count alone.
  return (v.jitterMode && AnySlotUsesMarkers()) || v.displayClock || IsRealTimeEyeOn() ||
         v.highSpeedDecode || v.lowSpeedDecode;
}

bool IsClockRecoveryMethodValid() {
  return SerialSettingsCur().method >= 0 && SerialSettingsCur().method <= 6;
}

// Gives the fixed rate and bandwidth of a named standard, or 0 for both if the method has none,
// which callers use as the test. Either output pointer may be null.
void GetStandardClockParameters(int32_t method, int32_t fcRate, double* rate, double* bandwidth) {
  double r = 0, b = 0;
  switch (method) {
    case kMethodPciExpress:
      r = 2.5e9;
      b = 1499700.0599880023;
      break;
    case kMethodSata:
      r = 1.5e9;
      // Serial ATA takes a thousandth of its rate, not the 1/1667 used for PCI Express.
      b = 1.5e6;
      break;
    case kMethodFibreChannel:
      if (fcRate == 0) {
        r = 1.063e9;
        b = 638272.3455308938;
      } else if (fcRate == 2) {
        r = 4.25e9;
        b = 2549490.101979604;
      } else {
        // Index 1 and any unexpected index end up at 2.125 Gb/s, which is also the factory choice.
        r = 2.125e9;
        b = 1274745.050989802;
      }
      break;
    default: break;
  }
  if (rate) *rate = r;
  if (bandwidth) *bandwidth = b;
}

void UpdateSerialDecodeEnable() {
  const sSerialSettingsCells& v = SerialSettingsCur();
  // Nearly the question IsSerialAnalysisActive asks, except that jitter mode does not count here
  // while the delayed sweep is on.
  const bool busy =
      (v.jitterMode && AnySlotUsesMarkers() && !SerialSettingsOn(kGroupTimebase, kDelayedSweep)) ||
      v.displayClock || IsRealTimeEyeOn() || v.highSpeedDecode || v.lowSpeedDecode;
  const int32_t idle = busy ? 0 : 1;
  // Marking every signal is costly, so it happens when the state flips and not on each call. A
  // second decode switched on beside the first changes nothing here.
  if (idle != SerialSettingsS().idle) {
    SerialSettingsS().idle = idle;
    for (int32_t s = 0; s < kMeasSourceNone; ++s) {
      SerialSettingsRedraw(s);
      SerialSettingsChanged(s);
    }
  }
  if (SerialSettingsN().AcquisitionModesNeedReapply())
    SerialSettingsReapply(kGroupAcquisition, kAcqModeControl);
}

int32_t SerialAnalysisIdle() { return SerialSettingsS().idle; }

// Works out the jitter choices for the present slot and answers whether "On" is among them; it
// does not look at the decode switches.
bool IsSerialDecodeShown() {
  UpdateJitterChoices(nullptr, nullptr);
  return g_jitterChoices.Contains(1);
}

void ResetHistogramGrid() {
  if (SerialSettingsOn(kGroupTimebase, kDelayedSweep) &&
      SerialSettingsValue(kGroupHistogram, kHistogramMode) == 0 &&
      SerialSettingsOn(kGroupHistogram, kHistogramOn))
    SerialSettingsN().MoveSignalToGrid(kHistogramSignal, 0);
}

// Rebuilds what depends on the recovered clock after a change of method or explicit clock. Data
// TIE and de-emphasis slots with option 2 are placed again, or deleted if the method is out of
// range. Outside a recall the active decode, clock display and real-time eye are then restarted.
void ReinstallClockRecoveryMeasurements() {
  for (int32_t n = 0; n < kMeasSlotCount; ++n) {
    const sMeasurementSlot& slot = g_MeasurementSettings.active.slots[n];
    if (!slot.inUse || (slot.w.kind != kTypeDataTie && slot.w.kind != kTypeDeemphasis) ||
        slot.w.option != 2)
      continue;
    if (IsClockRecoveryMethodValid()) {
      // The slot's measurement becomes the current one and is placed again in its slot.
      const int32_t ideal = SerialSettingsCur().idealClockMode;
      // AddMeasurementSlot works from the current measurement, so the slot's own settings are
      // copied there first. The ideal clock mode is saved around the call, so placing the slot
      // again cannot change the user's choice.
      g_MeasurementSettings.current = slot.w;
      AddMeasurementSlot(n);
      SerialSettingsCur().idealClockMode = ideal;
    } else {
      DeleteMeasurementSlot(n);
    }
  }
  // A recall applies these switches by itself, so restarting them here would do the work twice.
  if (Batch()) return;
  for (int32_t id : {kHighSpeedDecode, kLowSpeedDecode, kDisplayClock}) {
    if (!SerialSettingsValue(kGroupMeasureSetup, id)) continue;
    // Off and then on makes the callback drop the old measurements and build new ones with the
    // changed clock.
    SetControlIntById(kGroupMeasureSetup, id, 0);
    sControl* c = SerialSettingsC(id);
    if (id != kDisplayClock && c && c->value->oneofn.allowed) {
      sControlRequest r{};
      PreNotifyControl(c, &r);
      // The new settings may rule the decode out. Its allowed set is renewed above, and if "On" is
      // missing the switch stays off.
      if (!c->value->oneofn.allowed->Contains(1)) continue;
    }
    SetControlIntById(kGroupMeasureSetup, id, 1);
  }
  if (IsRealTimeEyeOn()) {
    SetControlIntById(kGroupMaskTest, kMaskRun, 0);
    SetControlIntById(kGroupMaskTest, kMaskRun, 1);
  }
}

void ShowJitterAnalysisTitle() {
  const bool batch = Batch();
  // In a recall the title follows the pending values, as some of the current cells may still hold
  // the old setup.
  const int32_t mode = batch ? SerialSettingsPending(kGroupMeasureSetup, kJitterMode)
                             : SerialSettingsCur().jitterMode;
  const int32_t slot = batch ? SerialSettingsPending(kGroupMeasureSetup, kJitterSlot)
                             : SerialSettingsCur().jitterSlot;
  // With jitter mode off or no valid slot, null is passed in place of a title. The slot range must
  // be checked before the slot array is read below.
  if (!mode || slot < 0 || slot >= kMeasSlotCount) {
    SerialSettingsN().ShowWaveformTitle(nullptr);
    return;
  }
  std::string title = "Jitter Analysis";
  bool any = false;
  for (int32_t id : {kMeasHistogram, kMeasTrend, kJitterSpectrum})
    any = any || (batch ? SerialSettingsPending(kGroupMeasureSetup, id)
                        : SerialSettingsValue(kGroupMeasureSetup, id)) != 0;
  const sMeasurementSlot& s = g_MeasurementSettings.active.slots[slot];
  // The measurement's name is added when at least one of histogram, trend and spectrum is on;
  // otherwise the title is just "Jitter Analysis".
  if (any && IsValidMeasType(s.w.kind)) title += std::string(": ") + GetMeasDef(s.w.kind).name;
  SerialSettingsN().ShowWaveformTitle(title.c_str());
}

// Fills the allowed set of the method control. Four methods are offered on every model, PCI
// Express and Fibre Channel depend on it, and Serial ATA is an entry that this set does not offer.
void RebuildClockRecoveryMethods() {
  g_methodSet = sSignalSet(7);
  for (int32_t m :
       {kMethodFirstOrderPll, kMethodConstant, kMethodSecondOrderPll, kMethodExplicitClock})
    g_methodSet.Add(m);
  if (!KandorModel()) g_methodSet.Add(kMethodPciExpress).Add(kMethodFibreChannel);
}

void MarkSerialDecodeStale(int32_t signal) {
  if (!SerialSettingsIsSignal(signal)) return;
  for (int32_t c = 0; c < kMeasContexts; ++c)
    if (sMeasInstance* i = FindInstanceOnSignal(signal, c, kTypeSerialDecode)) MarkRingStale(i);
}

// Hangs on each control the list of controls linked to it. The other groups should be registered
// first: a linked control that cannot be found is silently left out and is not added later.
void LinkSerialDataControls() {
  SerialSettingsStorage& st = SerialSettingsS();
  struct Link {
    std::vector<int32_t> ids;
    std::vector<std::pair<int32_t, int32_t>> linked;
  };
  constexpr std::pair<int32_t, int32_t> A{kGroupRunActions, kAnalyzeSet};
  const Link links[] = {
      {{kUnits, kIdealFrequency, kEdgeSwitch, kDisplayClock, kLoopBandwidth, kIdealDataRate,
        kFcRate, kDamping, kExplicitClock, kChipSelect, kChipSelectState, kSpiTimeout, kClockIdle,
        kSpiEdge, kSsc, kMultiplier, kFirstOrderPll},
       {A}},
      {{kNCycles}, {{kGroupMeasureSetup, kStartCycle}}},
      {{kJitterMode},
       {A, {kGroupMeasureSetup, 24}, {kGroupMeasureSetup, 105}, {kGroupTimebase, 13}}},
      {{kJitterSlot},
       {A,
        {kGroupHistogram, kHistogramMode},
        {kGroupMeasureSetup, kMeasHistogram},
        {kGroupMeasureSetup, kJitterSpectrum},
        {kGroupMeasureSetup, kMeasTrend}}},
      {{kMethod, kClockEdge},
       {{kGroupMeasureSetup, kFcRate}, {kGroupSerialData, 11}, {kGroupSerialData, 12}, A}},
      {{kHighSpeedDecode, kLowSpeedDecode},
       {{kGroupDisplay, 6},
        A,
        {kGroupSerialData, 2},
        {kGroupDisplay, 27},
        {kGroupDisplay, 28},
        {kGroupAcquisition, 4}}},
      {{kClockSource},
       {{kGroupMeasureSetup, kChipSelect}, {kGroupMeasureSetup, kLowSpeedDecode}, A}},
      {{kDataSource},
       {{kGroupMeasureSetup, kClockSource},
        {kGroupMeasureSetup, kChipSelect},
        {kGroupMeasureSetup, kLowSpeedDecode},
        A}},
      {{kSymbolFormat, kWordFormat, kWordSize}, {A, {kGroupSerialData, 13}}},
      {{kSearchSource}, {A, {kGroupSerialData, 11}, {kGroupSerialData, 12}}},
      {{kStandard},
       {{kGroupMeasureSetup, kClockSource},
        {kGroupMeasureSetup, kDataSource},
        {kGroupMeasureSetup, kChipSelect},
        A}},
  };
  // The SPI clock time-out keeps to the trigger time-out's limits.
  sControl* timeout = FindControl(kGroupTrigger, 10);
  // Both controls then share one limits object, so a later change to the trigger's time-out range
  // applies here too. Both must be double controls, because the pointer has no type of its own.
  if (sControl* own = SerialSettingsC(kSpiTimeout);
      IsContinuousDouble(timeout) && IsContinuousDouble(own) && timeout->value->continuous.limits)
    own->value->continuous.limits = timeout->value->continuous.limits;
  for (const Link& l : links) {
    // Controls of one row share a single list. Its address is taken after the last entry is added,
    // since a growing vector may move its data.
    auto& list = st.links.emplace_back();
    for (const auto& [g, id] : l.linked)
      if (sControl* c = FindControl(g, id)) list.push_back(c);
    list.push_back(nullptr);
    for (int32_t id : l.ids)
      if (sControl* c = SerialSettingsC(id)) c->linked = list.data();
  }
  KeepSerialPrepareWords();
}

bool IsSerialSetupBusy() { return SerialSettingsS().busy != 0; }
bool IsJitterReapplying() { return SerialSettingsS().reapplying != 0; }

void RefreshJitterSetup() { UpdateClockRecMeasurement(); }

void RefreshSerialMeasurement() {
  SerialSettingsStorage& st = SerialSettingsS();
  if (!st.list.empty()) MarkControlsRefresh(st.list.data());
}

// Does the same rebuilding as OnHighSpeedDecode, but without storing a setting or touching the
// real-time eye. If decoding is off, it just clears the symbol flags.
void ResetSerialDecode() {
  UpdateSerialDecodeEnable();
  RemoveSerialDecodeMeasurements(kMeasSourceNone);
  for (int32_t s = 0; s < kMeasSourceNone; ++s)
    if (Displayed(s)) UpdateHighSpeedDecodeOnSignal(s);
}

bool InitSerialDecodeTables() { return SerialSettingsN().BuildDecodeTables(); }

// Reports the slot open for editing; a negative number means none. The output is written in both
// cases and may be null if the caller wants just the answer.
bool cSerialSettingsNeighbours::GetEditedMeasSlot(int32_t* slot) {
  const int32_t edited = FftNeighbours().EditedMeasSlot();
  if (slot) *slot = edited;
  return edited >= 0;
}

bool cSerialSettingsNeighbours::SecondWindowShown() {
  return SerialSettingsOn(kGroupTimebase, kDelayedSweep);
}

void cSerialSettingsNeighbours::MoveSignalToGrid(int32_t signal, int32_t grid) {
  ::MoveSignalToGrid(signal, 0, grid);
  RedrawSignals().Add(signal);
}

// The channels' acquisition modes follow the real-time eye and whether serial analysis is
// active: they are applied again once either changed since they last were.
bool cSerialSettingsNeighbours::AcquisitionModesNeedReapply() {
  constexpr int32_t kEyeOn = 1, kAnalysisActive = 2;
  // A running eye also counts as active analysis, so the states that occur are 0, 2 and 3.
  // Switching on a decode goes from 0 to 2 and returns true once; a second decode leaves it at 2
  // and returns false.
  const int32_t state =
      (IsRealTimeEyeOn() ? kEyeOn : 0) | (IsSerialAnalysisActive() ? kAnalysisActive : 0);
  int32_t& applied = SerialSettingsS().acquisitionModeState;
  if (state == applied) return false;
  // Recorded before the caller applies the modes, so a callback that asks again during that work
  // gets false and does not start it a second time.
  applied = state;
  return true;
}

bool cSerialSettingsNeighbours::MeasurementUsesMarkers(int32_t type) {
  return IsValidMeasType(type) && GetMeasDef(type).markerKind != 0;
}

cSerialSettingsNeighbours& SerialSettingsNeighbours() { return g_serialSettingsNeighbours.Get(); }
void InstallSerialSettingsNeighbours(std::unique_ptr<cSerialSettingsNeighbours> impl) {
  g_serialSettingsNeighbours.Install(std::move(impl));
}
