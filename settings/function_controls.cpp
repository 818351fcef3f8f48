/*
 * Builds the controls of the math function groups and ties each one to the cells of the function
 * settings. Static initialisation binds them to storage of their own; InitFunctionControls later
 * rebinds them to the current, shadow and factory copies of the section. A change goes through a
 * validate, which stores the value and brings operand kinds and scale flags into line, and a
 * notify, which redefines the function and asks for a new analysis. A reset or recall runs the
 * other way: the pending record is copied into the current one and the scale controls are then set
 * quietly. The list builders, the callbacks and the re-validation share the per-function caches
 * and the re-apply depth.
 */
#include "settings/function_controls.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/source_names.h"
#include "core/user_messages.h"
#include "display/display_manager.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_definitions.h"
#include "math/function_lists.h"
#include "math/function_settings.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/fft_callbacks.h"
#include "settings/setup_slots.h"
#include "settings/function_measurement.h"
#include "settings/function_scales.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "signals/scope_signal.h"

namespace {

constexpr int32_t kOperandCount = 4;
constexpr int32_t kOperandEntries = 56;  // signals 0-54 and the constant entry
// Both ends count, so there is a place for each kind from kKindMagnify to kKindSlice;
// SetOperatorEntries clips longer lists to this size.
constexpr int32_t kOperatorEntries = kKindSlice - kKindMagnify + 1;
// OwnsHorizontalAxis refuses these two internal functions outright, whatever operator they hold.
constexpr int32_t kFunctionWithSourceAxis1 = 1, kFunctionWithSourceAxis2 = 2;
constexpr int32_t kKeyModeControl = 0x10000;
// Fills the operator cache until OperandValidate has written it, so a notify that runs first takes
// a different stored operator as a change and rebuilds the lists.
constexpr int32_t kNoPreviousOperator = 33;
constexpr int32_t kMsgHighPassNotice = 149;  // the high-pass filter's notice
// The answer for a request that is finished although nothing may have been stored. It equals
// kResultChanged, so a caller cannot tell the two apart.
constexpr uint16_t kRequestDone = kResultChanged;
// The measurement setup's trend and jitter switches: the trend and the jitter spectrum offer the
// internal functions 2 and 3 to the user functions; SwitchAllUserFunctionsOff clears them all.
constexpr int32_t kMeasureTrendSwitch = 117;
constexpr int32_t kJitterSpectrumSwitch = 119;
constexpr int32_t kDisplayClockSwitch = 120;
constexpr int32_t kHighSpeedDecodeSwitch = 134;
constexpr int32_t kMeasureSwitchesOff[] = {kMeasureTrendSwitch, kJitterSpectrumSwitch, 116,
                                           kDisplayClockSwitch};
constexpr int32_t kMaskTestSwitch = 81;     // the mask test's "test"
constexpr int32_t kMeasurementEntries = 5;  // one per measurement slot
// The terminator is included, which leaves six characters for the label.
constexpr int32_t kLabelBytes = 7;
constexpr uint32_t kLabelCharSet = 1;
// "smooth pts" and "# of averages" steps that stay at the end of their range.
constexpr uint16_t kStepStoppedUp = kResultSetToMax;
constexpr uint16_t kStepStoppedDown = kResultSetToMin;

// List entries hold the address of this pointer rather than the text, so it must live as long as
// the control tables do.
const char* const kConstantName = "constant";
const char* const kOffOn[2] = {"off", "on"};
const char* const kFunctionControlsModeNames[2] = {"automatic", "manual"};
const char* const kNames[] = {"display",          "",          "operand 2",      "operand 3",
                              "operand 4",        "operator",  "vertical scale", "offset",
                              "horizontal scale", "position",  "constant",       "vertical",
                              "horizontal",       "scaling",   "# of averages",  "smooth pts",
                              "rise time",        "Bandwidth", "serial offset",  "measurement"};
// Index into kNames: a name added to one must take the same place in the other.
enum eName {
  kNmDisplay,
  kNmOperand1,
  kNmOperand2,
  kNmOperand3,
  kNmOperand4,
  kNmOperator,
  kNmVScale,
  kNmOffset,
  kNmHScale,
  kNmPosition,
  kNmConstant,
  kNmVertical,
  kNmHorizontal,
  kNmScaling,
  kNmAverages,
  kNmSmooth,
  kNmRise,
  kNmBandwidth,
  kNmSerialOffset,
  kNmMeasurement
};
// Indexed by function number with the internal functions first, so index 4 is the user's Function
// 1.
const char* const kLabelNames[kMathFunctionCount] = {
    "Int Function 1 Label", "Int Function 2 Label", "Int Function 3 Label", "Int Function 4 Label",
    "Function 1 Label",     "Function 2 Label",     "Function 3 Label",     "Function 4 Label"};

// Caches kept beside the settings: the values before the last change of the operand controls
// and the scales (not saved).
struct sFunctionCaches {
  int32_t previousOperator = kNoPreviousOperator;
  int32_t previousSources[kOperandCount] = {-1, -1, -1, -1};
  // Matches neither off (0) nor on (1), so the first display change after the caches are cleared
  // takes the path that rebuilds function 0's list.
  int32_t previousDisplay = 2;  // none yet
};

// Index into sFunctionControls::values, whose initialiser follows this order; a new entry needs an
// initialiser of the right type at the same place.
enum eValue {
  kVDisplay,
  kVOperand1,
  kVOperand2,
  kVOperand3,
  kVOperand4,
  kVOperator,
  kVVerticalMode,
  kVHorizontalMode,
  kVScaling,
  kVVerticalScale,
  kVOffset,
  kVHorizontalScale,
  kVPosition,
  kVConstant1,
  kVConstant2,
  kVAverages,
  kVSmooth,
  kVRise,
  kVBandwidth,
  kVSerialOffset,
  kVMeasurement,
  kVLabel,
  kValueCount
};

// The "measurement" entries, one per slot, shared by the eight functions' controls.
struct sMeasurementEntries {
  sOneOfNEntry entries[kMeasurementEntries];
  char texts[kMeasurementEntries][sizeof(sMeasurementEntryText::text)] = {};
  // An entry points to one of these pointers, and the pointer to its text, so neither array may
  // move while the controls exist.
  const char* names[kMeasurementEntries] = {};
  sSignalSet allowed{kMeasurementEntries};
};
// Created on first use, because the static initialisation of g_built already needs the entries.
sMeasurementEntries& MeasurementEntries() {
  static sMeasurementEntries entries;
  return entries;
}

// The controls, values and entries of one function group. They hold pointers into the same object,
// so it must not be copied or moved once it has been built.
struct sFunctionControls {
  sFuncSettings own[3]{};  // current, shadow, factory until the section is bound
  int32_t ownAverages[3] = {16, 16, 16};
  int32_t ownSmooth[3] = {5, 5, 5};
  uint32_t ownScaling[3] = {1, 1, 1};
  char ownLabel[3][kLabelBytes] = {};
  sOneOfNEntry offOn[2];
  // Shared by the function's four operand controls; they differ in their cells and, for function
  // 0, in the allowed set.
  sOneOfNEntry operands[kOperandEntries];
  sOneOfNEntry operators[kOperatorEntries];
  sOneOfNEntry modes[2];
  sSignalSet operandAllowed{kOperandEntries};  // function 0's first operand
  sLimitsDouble constantLimits{-1e6, 1e12, 1e-12, 1e-12, 1e-12};
  sLimitsInt averageLimits{kMinAverages, kMaxAverages, 1, 1};
  sLimitsInt smoothLimits{kMinSmoothPoints, kMaxSmoothPoints, 2, 2};
  sLimitsFloat riseLimits{7e-12f, 7e-3f, 1e-13f, 1e-13f, 1e-13f};
  sLimitsFloat bandwidthLimits{50.0f, 5e10f, 1.0f, 1.0f, 1.0f};
  // One initialiser for each eValue: nine one-of-N, eleven continuous, then the measurement slot
  // as one-of-N and the label as text.
  std::array<sControlValue, kValueCount> values{
      sOneOfNValue{},     sOneOfNValue{},     sOneOfNValue{},     sOneOfNValue{},
      sOneOfNValue{},     sOneOfNValue{},     sOneOfNValue{},     sOneOfNValue{},
      sOneOfNValue{},     sContinuousValue{}, sContinuousValue{}, sContinuousValue{},
      sContinuousValue{}, sContinuousValue{}, sContinuousValue{}, sContinuousValue{},
      sContinuousValue{}, sContinuousValue{}, sContinuousValue{}, sContinuousValue{},
      sOneOfNValue{},     sTextValue{}};
  // Function 0 takes 25 places: 20 from kSpecs, its label and four controls of its own. The other
  // functions take 21. A longer kSpecs may need a larger array.
  std::array<sControl, 26> controls{};
  // Function 0 needs 29 places here: its 25 controls, the three FFT controls and the closing null.
  sControl* list[32] = {};
  sGroupTag descriptor[5] = {GroupEnd(), GroupEnd(), GroupEnd(), GroupEnd(), GroupEnd()};
  sFunctionCaches caches;
};

std::array<sFunctionControls, kMathFunctionCount>& All() {
  static std::array<sFunctionControls, kMathFunctionCount> all;
  return all;
}

// The index is used unchecked, so n must lie between 0 and kMathFunctionCount - 1.
sFunctionControls& Of(int32_t n) { return All()[static_cast<size_t>(n)]; }
// A control of another group gives a number outside the functions' range, so the result has to be
// tested before it is used as an index.
int32_t FunctionOf(const sControl* c) { return c ? c->group - kGroupFirstFunction : -1; }
// A horizontal scale or position is the function's own only where its axis is not its source's.
bool OwnsHorizontalAxis(int32_t n, const sFuncSettings& r) {
  // Without an operator, or for functions 1 and 2, the answer is no before
  // FunctionOwnsHorizontalScale is asked.
  return r.operatorKind != kNoOperator && n != kFunctionWithSourceAxis1 &&
         n != kFunctionWithSourceAxis2 && FunctionOwnsHorizontalScale(n, r);
}

// The depth forced while the operands are re-validated; recalls raise g_ReapplyFlag.
std::atomic<int32_t> g_forcedDepth{0};
// True during a recall and during ValidateFunctionSettings. Switches are then read from their
// shadow cells, function 0's first operand offers all listed signals, and rescaling and analysis
// requests are held back.
bool PendingDepth() { return g_ReapplyFlag.load() > 0 || g_forcedDepth.load() > 0; }

// Copy 0 is the current one, 1 the shadow and any other number the factory defaults. Null means
// that the section is not there yet, and callers must be ready for it.
sFunctionSection* SectionCopy(int32_t which) {
  // The block of the first function's group holds the records of all the functions, so the group
  // number does not depend on n.
  const sSettingsBlock b = GetGroupSettingsBlock(FunctionGroup(0));
  uint8_t* bytes = which == 0 ? b.current : which == 1 ? b.shadow : b.defaults;
  // A block shorter than the section is refused, since the cast below would let callers read and
  // write past its end.
  if (!bytes || b.size < sizeof(sFunctionSection)) return nullptr;
  return reinterpret_cast<sFunctionSection*>(bytes);
}
// Without a section the function's own record is used, the one g_built first binds the controls
// to.
sFuncSettings* Current(int32_t n) {
  sFunctionSection* s = SectionCopy(0);
  return s ? &s->functions[n] : &Of(n).own[0];
}
sFuncSettings* Pending(int32_t n) {
  sFunctionSection* s = SectionCopy(1);
  return s ? &s->functions[n] : &Of(n).own[1];
}
// The record a control change stores into: both copies take the value (the controls are not
// deferred).
void ForBothCopies(int32_t n, void (*fn)(sFuncSettings&, int32_t), int32_t arg) {
  // fn runs once on each record and works from that record's own fields, so the two results may
  // differ while the copies differ.
  fn(*Current(n), arg);
  fn(*Pending(n), arg);
}

bool FunctionControlsQuiet(const sControlRequest* r) {
  return (r->flags & (kReqQuiet | kReqNoMessage)) != 0;
}

// Sends the value through SetControl instead of writing the cell. The value counts as absolute
// unless `flags` says otherwise, and a missing control is answered with kResultNoControl.
uint16_t FunctionControlsSetFloat(int32_t group, int32_t id, float value, uint16_t flags) {
  sControl* c = FindControl(group, id);
  if (!c) return kResultNoControl;
  sControlRequest r{};
  r.flags = flags;
  r.value.f = value;
  return SetControl(c, &r);
}

void ShowNotPossible(int32_t n, const sFuncSettings& r) {
  // An operator kind without a table entry still gives a message, with an empty name in the label.
  const sOperatorKind* k = OperatorKind(r.operatorKind);
  char text[64];
  ShowUserMessageWith(kMsgFunctionNotPossible,
                      FormatFunctionLabel(k ? k->name : "", text, sizeof text, kFirstFunction + n),
                      -1);
}

// ---- list building

// A two-state setting of the measurement setup (the pending copy while settings are re-applied).
bool MeasureSetupSwitch(int32_t id) {
  const sControl* c = FindControl(kGroupMeasureSetup, id);
  // A control that is missing, of another kind or without cells counts as off.
  if (!IsOneOfN(c) || !c->value->oneofn.current) return false;
  const sOneOfNValue& v = c->value->oneofn;
  return *(PendingDepth() && v.shadow ? v.shadow : v.current) != 0;
}

// Fills the entries of function n's operand controls from the source ids its lists offer.
void BuildSourceEntries(int32_t n) {
  sFunctionControls& f = Of(n);
  const sFuncSettings& r = *Current(n);
  sSourceListInputs in;
  in.analogChannels = g_InstrumentInfo.GetAnalogChannelCount();
  // A count of zero or less falls back to the fixed number, so that the lists still offer
  // channels.
  if (in.analogChannels <= 0) in.analogChannels = kAnalogChannelCount;
  in.operatorKind = r.operatorKind;
  // While the jitter setup re-applies them, both analysis functions are offered.
  const bool reapplying = IsJitterReapplying();
  in.measTrendOn = reapplying || MeasureSetupSwitch(kMeasureTrendSwitch);
  in.jitterSpectrumOn = reapplying || MeasureSetupSwitch(kJitterSpectrumSwitch);
  const std::vector<int32_t> ids = BuildSourceIds(n, in);
  // Ids beyond the size of the entry array are dropped.
  const int32_t count = std::min<int32_t>(static_cast<int32_t>(ids.size()), kOperandEntries);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = ids[static_cast<size_t>(i)];
    // Starts out as the constant's entry; for a signal the table row below replaces its name and
    // colour.
    sOneOfNEntry e{id, 0, 0, &kConstantName, &kConstantName};
    if (id != kConstantEntry) {
      for (const sSourceEntry& s : g_SourceTable)
        if (s.sourceId == id) {
          e.word = s.colour;
          e.name = e.altName = s.name;
          break;
        }
    }
    f.operands[i] = e;
  }
  // The entries are shared, so only the counts are left to set. Entries past the count keep old
  // contents but are not part of the list.
  for (int32_t k = 0; k < kOperandCount; ++k) f.values[kVOperand1 + k].oneofn.count = count;
  // No other function has an allowed set for its operands.
  if (n != 0) return;
  // Function 0's first operand: every signal while settings are re-applied, else the shown ones.
  f.operandAllowed = sSignalSet(kOperandEntries);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = f.operands[i].value;
    // The constant stays out of this set even during a recall, because ids from kConstantEntry
    // upwards fail the first test.
    if (id < kConstantEntry && (PendingDepth() || FunctionDisplayNeighbours().IsSignalDisplayed(id)))
      f.operandAllowed.Add(id);
  }
}

// The "measurement" entries: the slots a measurement function may take get the measurement's
// name and sources and enter the allowed set; the others stay without text.
void BuildMeasurementEntries() {
  sMeasurementEntries& m = MeasurementEntries();
  sSignalSet slots;
  AllowedMeasurementSlots(kKindMeasurement, &slots);
  m.allowed = sSignalSet(kMeasurementEntries);
  // Each slot keeps an entry, so entry i is slot i whatever is allowed; a slot that may not be
  // taken is only missing from the allowed set.
  for (int32_t slot = 0; slot < kMeasurementEntries; ++slot) {
    const bool allowed = slots.Contains(slot);
    const sMeasurementEntryText e = allowed ? MeasurementEntryText(slot) : sMeasurementEntryText{};
    // Copies the whole array. The sizes match because texts takes its width from
    // sMeasurementEntryText::text.
    std::memcpy(m.texts[slot], e.text, sizeof m.texts[slot]);
    m.names[slot] = m.texts[slot];
    m.entries[slot] =
        sOneOfNEntry{slot, static_cast<uint16_t>(e.displayCode), 0, &m.names[slot], &m.names[slot]};
    if (allowed) m.allowed.Add(slot);
  }
}
// The list-building hook of the "measurement" controls.
void RebuildMeasurementEntriesHook(sControl*, sControlRequest*) { BuildMeasurementEntries(); }

// The operators' names, as the lists show them.
const char* const* OperatorEntryName(int32_t kind) {
  // Entries need the address of a name pointer that stays put, so the names are gathered once into
  // a static array. A kind outside the table gives null.
  static const std::array<const char*, kOperatorKindCount> names = [] {
    std::array<const char*, kOperatorKindCount> n{};
    for (int32_t k = 0; k < kOperatorKindCount; ++k) n[static_cast<size_t>(k)] = g_OperatorKinds[k].name;
    return n;
  }();
  return kind >= 0 && kind < kOperatorKindCount ? &names[static_cast<size_t>(kind)] : nullptr;
}

// The "operator" entries: the user list for Function 1-4, every kind for the internal functions.
void SetOperatorEntries() {
  const sOperatorLists lists =
      BuildOperatorLists(g_InstrumentInfo.GetModelFlags(), g_CmdSwitches.internalMode != 0);
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    sFunctionControls& f = Of(n);
    const std::vector<int32_t>& kinds = n >= kFirstUserFunction ? lists.user : lists.internal;
    // The list is cut to the size of the entry array if there are more kinds than places.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(kinds.size()), kOperatorEntries);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t kind = kinds[static_cast<size_t>(i)];
      f.operators[i] = sOneOfNEntry{kind, 0, 0, OperatorEntryName(kind), nullptr};
    }
    // The count is what hides the rest of the array, which FunctionControlsBuild filled with the
    // whole range of kinds.
    f.values[kVOperator].oneofn.count = count;
  }
}

// ---- notifies

bool InUse(int32_t n) {
  // A hidden function still counts while its definition exists, so changes to its operands are
  // carried through as well.
  const sFuncSettings* r = FunctionRecord(n);
  return r && (r->display != 0 || IsDerivedDefined(n));
}

// The channels the displayed functions rest on are acquired whether or not they are shown: when
// a change of a function's display or operands changes them, the acquisition ring is set up
// again over them in the update pass.
class cFunctionSourceWatch {
 public:
  // The channel set is taken here and compared in the destructor, so an object has to be made
  // before the definitions change and must live until they are complete.
  cFunctionSourceWatch() : before_(FunctionSourceChannels()) {}
  ~cFunctionSourceWatch() {
    // An unchanged channel set leaves the acquisition ring alone.
    if (FunctionSourceChannels() == before_) return;
    if (sControl* ring = FindControl(kGroupRunActions, kRunCtlConstructRing)) MarkControlRefresh(ring);
  }
  // A copy would compare a second time and could mark the ring control again.
  cFunctionSourceWatch(const cFunctionSourceWatch&) = delete;
  cFunctionSourceWatch& operator=(const cFunctionSourceWatch&) = delete;

 private:
  const sSignalSet before_;
};

// Brings the display into line with the stored on/off value. User functions are switched directly;
// internal ones go through the display neighbours and hold a definition only while shown. An
// internal function that cannot be shown is reported and set back to off.
void DisplayChanged(sControl* c, uint32_t) {
  const int32_t n = FunctionOf(c);
  sFuncSettings* r = FunctionRecord(n);
  if (r == nullptr) return;
  // Its destructor does the comparing, so the early return below is covered too.
  const cFunctionSourceWatch sources;
  PauseAcquisition();
  // The "Scales" panel lists every shown signal: like a channel's, the function's line comes or
  // goes in the update pass.
  MarkControlRefresh(FindControl(kGroupRunActions, kRunCtlShowScaling));
  sFunctionCaches& cache = Of(n).caches;
  if (static_cast<int32_t>(r->display) != cache.previousDisplay) {
    // Function 0's first operand offers the shown signals: it is applied again when its value
    // and the offer no longer go together.
    RebuildFunctionLists(0);
    const int32_t operand = Current(0)->sources[0];
    const bool none = Of(0).operandAllowed.IsEmpty();
    // Two states call for a new request: a stored source while no signal is offered, and no source
    // (-1) although one is. With source 2 and an empty set the 2 is sent again; with source 2 and
    // a set that is not empty nothing happens.
    if ((operand != -1 && none) || (operand == -1 && !none))
      SetControlValueById(FunctionGroup(0), kFnCtlOperand1, operand, kReqQuiet);
  }
  // Written after the comparison above, which needs the earlier value.
  cache.previousDisplay = static_cast<int32_t>(r->display);
  if (r->display == 0 && r->operatorKind == kKindHighPass) ShowUserMessage(-kMsgHighPassNotice);
  if (n >= kFirstUserFunction) {
    SetFunctionDisplayed(n, r->display != 0);
  } else if (r->display != 0) {
    // The recovered clock stays on for the mask test even where it cannot be shown.
    const int32_t signal = kFirstFunction + n;
    cFunctionDisplayNeighbours& display = FunctionDisplayNeighbours();
    if (!display.DisplaySignalOn(signal) && !(n == 0 && IsMaskTestOn())) {
      ShowNotPossible(n, *r);
      // Writing the cell directly does not run this notify a second time, as a request could.
      r->display = 0;
      display.DisplaySignalOff(signal, 1);
      return;
    }
    // Keeps a definition for the internal function while it is shown, even if no other function
    // uses it; the branch below takes it back.
    EnsureFunctionDefinition(kEnsureDefine, 0, signal);
  } else {
    EnsureFunctionDefinition(kEnsureRemove, 0, kFirstFunction + n);
  }
}

// A two-state control that is on, or null.
sControl* SwitchOn(int32_t group, int32_t id) {
  // A missing control, one of another kind and one without cells all count as off, so callers can
  // look up and test in one step.
  sControl* c = FindControl(group, id);
  return IsOneOfN(c) && c->value->oneofn.current && *c->value->oneofn.current != 0 ? c : nullptr;
}

// The analyses that rest on the functions' operands take them up again: the display clock
// through the jitter setup when the recovered clock's source changed, the high-speed decode and
// the mask test by switching them off and on.
void ReapplyAnalysisSwitches(int32_t n, int32_t id) {
  if (n == 0 && id == kFnCtlOperand1) {
    if (sControl* clock = SwitchOn(kGroupMeasureSetup, kDisplayClockSwitch)) {
      *clock->value->oneofn.current = 0;
      // The setup is refreshed after each write, so that it sees the clock go off and come on
      // again; one refresh at the end would find the value it already had.
      RefreshJitterSetup();
      *clock->value->oneofn.current = 1;
      RefreshJitterSetup();
    }
  }
  const std::pair<int32_t, int32_t> switches[] = {{kGroupMeasureSetup, kHighSpeedDecodeSwitch},
                                                  {kGroupMaskTest, kMaskTestSwitch}};
  for (const auto& [group, control] : switches) {
    // A switch that is off must stay off, so only those that are on are cycled.
    if (SwitchOn(group, control) == nullptr) continue;
    // Setting 1 over 1 would be no change, hence the step through 0.
    SetControlValueById(group, control, 0, 0);
    SetControlValueById(group, control, 1, 0);
  }
}

// Shared notify of the operands, the operator, the constants, the filter and averaging values and
// the measurement slot. The effects of a new operator come first, and the function is redefined
// last, so that the definition sees the adjusted operand kind and filter values.
void OperandChanged(sControl* c, uint32_t flags) {
  const int32_t n = FunctionOf(c);
  sFuncSettings* r = FunctionRecord(n);
  if (r == nullptr) return;
  sFunctionCaches& cache = Of(n).caches;
  const int32_t group = FunctionGroup(n);
  // A recall or re-validation touches many operands in turn, so the analyses are not cycled for
  // each of them.
  if (!PendingDepth()) ReapplyAnalysisSwitches(n, c->id);
  // OperandValidate stores the earlier operator just before it writes the new one, which is why
  // this comparison finds a real change. Sending the same operator again skips the block.
  if (c->id == kFnCtlOperator && r->operatorKind != cache.previousOperator) {
    // The sources on offer depend on the operator, so the lists are rebuilt before the operand
    // controls are marked for refresh.
    RebuildFunctionLists(n);
    for (int32_t k = 0; k < kOperandCount; ++k)
      MarkControlRefresh(FindControl(group, kFnCtlOperand1 + k));
    // A recall brings modes of its own, which this step would overwrite. Outside a recall the
    // operator's manual-scale flag decides: 1 selects manual and 0 automatic for both axes.
    if (n >= kFirstUserFunction && !PendingDepth()) {
      const int32_t mode = KindHasFlag(r->operatorKind, kKindFlagManualScale) ? 1 : 0;
      SetControlIntById(group, kFnCtlVerticalMode, mode, kReqQuiet);
      SetControlIntById(group, kFnCtlHorizontalMode, mode, kReqQuiet);
    }
    // Leaving a measurement operator turns a measurement operand back into a signal, while an
    // operand that is a constant is not touched.
    if (KindAllowsMode(r->operatorKind, kModeMeasurementSlot))
      r->operand1Kind = kOperandMeasurement;
    else if (r->operand1Kind == kOperandMeasurement)
      r->operand1Kind = kOperandSignal;
  }
  // The low-pass rise time and the high-pass bandwidth follow each other.
  if (c->id == kFnCtlRiseTime && !(flags & kReqQuiet))
    FunctionControlsSetFloat(group, kFnCtlBandwidth,
                             static_cast<float>(BandwidthForRiseTime(r->riseTime)), kReqQuiet);
  // Quiet requests end the exchange: a new rise time sets the bandwidth quietly, and a quiet
  // change does not set the rise time back. The same conversion serves both directions, so it has
  // to remain its own inverse.
  if (c->id == kFnCtlBandwidth && !(flags & kReqQuiet))
    FunctionControlsSetFloat(group, kFnCtlRiseTime,
                             static_cast<float>(BandwidthForRiseTime(r->bandwidth)), kReqQuiet);
  // For a function that is neither shown nor defined the new value is only stored; there is no
  // definition to renew.
  if (InUse(n)) {
    // Must stand before RedefineFunctionsAfterChange, so that it holds the channels of the old
    // definition for its comparison.
    const cFunctionSourceWatch sources;
    PauseAcquisition();
    RedefineFunctionsAfterChange(n);
    // The new definition is evaluated on the records the sources hold: a stopped instrument
    // shows and measures it without another acquisition, and its automatic scales follow.
    sControl* analyze = FindControl(kGroupRunActions, kRunCtlAnalyzeSet);
    if (analyze && !PendingDepth() && !IsRecallInProgress() && g_ReapplyFlag.load() == 0)
      MarkControlRefresh(analyze);
  }
}

// The label is the function signal's label wherever it is shown.
void LabelChanged(sControl* c, uint32_t) {
  const int32_t n = FunctionOf(c);
  if (n < 0 || n >= kMathFunctionCount || c->value->text.buffer == nullptr) return;
  const int32_t signal = kFirstFunction + n;
  // The function's signal may not exist, in which case only the mark below is set.
  if (cScopeSignal* f = MathSignal(signal)) {
    // The label is kept per window context, so both windows need it.
    f->SetLabel(c->value->text.buffer, kContextWindow1);
    f->SetLabel(c->value->text.buffer, kContextWindow2);
  }
  g_AnalysisRequests.changedData.Add(signal);
}

// ---- validates (the controls' apply overrides)

// A label loses its trailing blanks; one with nothing left reads "?". A stored label (a recalled
// setup's) may fill its bytes without a terminator: it is read no further than its length.
uint16_t LabelValidate(sControl* c, sControlRequest* request) {
  sTextValue& v = c->value->text;
  if (v.buffer == nullptr || v.maxLength <= 0) return kResultNoControl;
  const size_t bytes = static_cast<size_t>(v.maxLength);
  // Read before the store overwrites it, because ValidateLabelText also takes the earlier label.
  // With seven bytes at most six characters are read.
  const std::string previous(v.buffer, strnlen(v.buffer, bytes - 1));
  const uint16_t result = StoreTextValue(c, request);
  // A deferred request is left as it is, without the tidying below.
  if (result == kResultDeferred) return result;
  const std::string stored(v.buffer, strnlen(v.buffer, bytes - 1));
  const std::string label = ValidateLabelText(stored, previous, false, false);
  std::snprintf(v.buffer, static_cast<size_t>(v.maxLength), "%s", label.c_str());
  // The tidied text also goes to the shadow copy, unless the request is quiet. The comparison of
  // the pointers keeps snprintf from copying a buffer onto itself, which is undefined behaviour.
  if (v.shadow && v.shadow != v.buffer && !(request->flags & kReqQuiet))
    std::snprintf(v.shadow, static_cast<size_t>(v.maxLength), "%s", v.buffer);
  return result;
}

// A new operator or measurement slot asks for both scales anew.
void RequestRescale(int32_t n) {
  sFuncSettings& r = *Current(n);
  // Both requests are raised before the flags are recomputed for the two axes, so each computation
  // finds them set.
  r.scaleFlags |= kScaleHorizontalRequest | kScaleVerticalRequest;
  RecomputeScaleFlags(n, &r, true);
  RecomputeScaleFlags(n, &r, false);
  // The pending record takes the finished flags instead of a second computation, so both copies
  // agree.
  Pending(n)->scaleFlags = r.scaleFlags;
}

// A measurement function's operand is its slot.
uint16_t MeasurementSlotValidate(sControl* c, sControlRequest* request) {
  const int32_t n = FunctionOf(c);
  if (n < 0 || n >= kMathFunctionCount) return kResultNoControl;
  const uint16_t result = StoreOneOfNValue(c, request);
  // Runs whatever the store answered. Each copy is judged by its own operator, and a copy with
  // another kind of operator keeps its operand kind.
  ForBothCopies(
      n,
      [](sFuncSettings& r, int32_t) {
        if (KindAllowsMode(r.operatorKind, kModeMeasurementSlot))
          r.operand1Kind = kOperandMeasurement;
      },
      0);
  // Only a real change by an ordinary request asks for new scales; quiet requests and recalls keep
  // the scales they have.
  if (result == kResultChanged && !PendingDepth() && !(request->flags & kReqQuiet))
    RequestRescale(n);
  return result;
}

// The operand kinds follow the stored operand: a measurement operator takes a slot, the
// "constant" entry a constant, any other entry a signal.
void SetOperandKind(int32_t n, int32_t id) {
  // Only the first two operands have a kind, so for the operator and for operands 3 and 4 nothing
  // changes here.
  auto set = [](sFuncSettings& r, int32_t which) {
    if (which == kFnCtlOperand1) {
      const bool measurement = KindAllowsMode(r.operatorKind, kModeMeasurementSlot);
      // The measurement operator is tested first: its operand is a slot even where the stored
      // source is the constant entry.
      r.operand1Kind = measurement                      ? kOperandMeasurement
                       : r.sources[0] == kConstantEntry ? kOperandConstant
                                                        : kOperandSignal;
    } else if (which == kFnCtlOperand1 + 1) {
      r.operand2Kind = r.sources[1] == kConstantEntry ? kOperandConstant : kOperandSignal;
    }
  };
  ForBothCopies(n, set, id);
}

uint16_t OperandValidate(sControl* c, sControlRequest* request) {
  const int32_t n = FunctionOf(c);
  if (n < 0 || n >= kMathFunctionCount) return kResultNoControl;
  sFunctionCaches& cache = Of(n).caches;
  const sFuncSettings& cur = *Current(n);
  // Both caches must be filled before the store below, which overwrites the old values. Operand
  // ids 1 to 4 give the indexes 0 to 3.
  if (c->id == kFnCtlOperator)
    cache.previousOperator = cur.operatorKind;
  else
    cache.previousSources[c->id - kFnCtlOperand1] = cur.sources[c->id - kFnCtlOperand1];
  // Acquisition is paused before the operand cells change.
  PauseAcquisition();
  uint16_t result = StoreOneOfNValue(c, request);
  // Follows the store even when the request was refused, so the kind agrees with whatever source
  // the record now holds.
  SetOperandKind(n, c->id);
  // A new operand keeps the present scales; only a new operator asks for them anew.
  if (result == kResultChanged && !PendingDepth() && !(request->flags & kReqQuiet) &&
      c->id == kFnCtlOperator)
    RequestRescale(n);
  // For function 0 a refused or defaulted operand is reported as done. ValidateFunctionSettings
  // calls this method and switches a function off on those two answers, so function 0 stays on
  // there.
  if (result != kResultChanged && c->id != kFnCtlOperator && n == 0 &&
      (result == kResultNotValid || result == kResultSetToDefault))
    result = kRequestDone;
  return result;
}

// Serves both the horizontal scale and the position. If the axis belongs to the source nothing is
// stored, but the request is still answered as done.
uint16_t HorizontalControlValidate(sControl* c, sControlRequest* request) {
  const int32_t n = FunctionOf(c);
  if (n < 0 || n >= kMathFunctionCount) return kResultNoControl;
  const sFuncSettings& r = *Current(n);
  if (OwnsHorizontalAxis(n, r)) {
    // Kept before the apply, which may overwrite it; a position request saves the unchanged scale
    // in the same way.
    FunctionScaleState(n).previousHorizontalScale = r.horizontalScale;
    return ApplyContinuousBySubtype(c, request);
  }
  // Recalls and quiet requests send these values as a matter of course, so the message is kept for
  // direct operation.
  if (!PendingDepth() && !FunctionControlsQuiet(request)) ShowNotPossible(n, r);
  return kRequestDone;
}

uint16_t VerticalScaleValidate(sControl* c, sControlRequest* request) {
  const int32_t n = FunctionOf(c);
  if (n < 0 || n >= kMathFunctionCount) return kResultNoControl;
  // The scale has to be saved before the apply replaces it.
  FunctionScaleState(n).previousVerticalScale = Current(n)->verticalScale;
  return ApplyContinuousBySubtype(c, request);
}

// The same mode again still runs the notify (the scales are taken over anew).
uint16_t ScaleModeValidate(sControl* c, sControlRequest* request) {
  const uint16_t result = StoreOneOfNValue(c, request);
  return result == kResultUnchanged ? kResultChanged : result;
}

// For int cells only, since the pointers are untyped. The shadow value is taken if there is one,
// otherwise the current value.
int32_t StoredInt(const sControl* c) {
  const sContinuousValue& v = c->value->continuous;
  return *static_cast<const int32_t*>(v.shadow ? v.shadow : v.current);
}

// Applies `value` as an absolute request with the request's other flags.
uint16_t ApplyAbsoluteInt(sControl* c, sControlRequest* request, int32_t value) {
  // Works on a copy, so the caller's request keeps its flags. Without the step, stored and knob
  // flags the value is no longer read as a number of steps or replaced by the stored one.
  sControlRequest r = *request;
  r.flags = static_cast<uint16_t>(r.flags & ~(kReqStep | kReqUseStored | kReqKnob));
  r.value.i = value;
  return ApplyContinuousInt(c, &r);
}

// "smooth pts" stays odd.
uint16_t SmoothPointsValidate(sControl* c, sControlRequest* request) {
  const int32_t current = *static_cast<const int32_t*>(c->value->continuous.current);
  if (request->flags & kReqStep) {
    const int32_t steps = request->value.i;
    const int32_t next = SmoothPointsStep(current, steps);
    // At the end of the range the step is answered with the stop code for its direction and
    // nothing is stored. Zero steps are not a stop; they apply the current value again.
    if (next == current && steps != 0) return steps > 0 ? kStepStoppedUp : kStepStoppedDown;
    return ApplyAbsoluteInt(c, request, next);
  }
  // An even count goes down to the odd one below it: 8 becomes 7, while 7 stays 7. A 0 becomes -1
  // and is left to ApplyContinuousInt.
  const int32_t value = (request->flags & kReqUseStored) ? StoredInt(c) : request->value.i;
  return ApplyAbsoluteInt(c, request, value % 2 == 0 ? value - 1 : value);
}

// "# of averages" steps through its sequence.
uint16_t AveragesValidate(sControl* c, sControlRequest* request) {
  const int32_t current = *static_cast<const int32_t*>(c->value->continuous.current);
  if (request->flags & kReqStep) {
    const int32_t steps = request->value.i;
    const int32_t next = AveragesStep(current, steps);
    // The sequence has no further value in this direction, so the stop code is returned instead of
    // an apply.
    if (next == current && steps != 0) return steps > 0 ? kStepStoppedUp : kStepStoppedDown;
    return ApplyAbsoluteInt(c, request, next);
  }
  // The sequence binds steps only; an entered count is passed on as it is and need not be one of
  // its values.
  return ApplyContinuousInt(c, request);
}

void RunLimitReachedPressed(sControl*, uint32_t) { RunLimitReached(); }
void SwitchAllOffPressed(sControl*, uint32_t) { SwitchAllUserFunctionsOff(); }

// ---- building

sControlValue FunctionControlsOneOfN(int32_t count, sOneOfNEntry* entries,
                                     sSignalSet* allowed = nullptr) {
  // The cells stay null here, so a control built from this value must go through Bind before it is
  // used.
  return sControlValue(
      sOneOfNValue{count, 0, 0, nullptr, nullptr, entries, allowed, nullptr, nullptr});
}
sControlValue Continuous(int32_t subtype, int32_t digits, void* limits,
                         const sUnits* units = nullptr) {
  // Current, shadow and default cells are null until Bind sets them. The limits and units are kept
  // as pointers, so they must outlive the control.
  return sControlValue(sContinuousValue{subtype, 0, digits, 0, units, limits, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr});
}

// One row describes the same control for all functions. It holds only indexes and callbacks, and
// the pointers into a function's own data are added when the controls are built.
struct sSpec {
  int32_t kind, id;
  eValue value;
  eName name;
  uint32_t flags;
  ControlNotifyFn notify;
  ControlApplyFn apply;
};

// clang-format off
const sSpec kSpecs[] = {
    {kControlOneOfN, kFnCtlDisplay, kVDisplay, kNmDisplay, 0, DisplayChanged, nullptr},
    {kControlOneOfN, 1, kVOperand1, kNmOperand1, 0, OperandChanged, OperandValidate},
    {kControlOneOfN, 2, kVOperand2, kNmOperand2, 0, OperandChanged, OperandValidate},
    {kControlOneOfN, 3, kVOperand3, kNmOperand3, 0, OperandChanged, OperandValidate},
    {kControlOneOfN, 4, kVOperand4, kNmOperand4, 0, OperandChanged, OperandValidate},
    {kControlOneOfN, kFnCtlOperator, kVOperator, kNmOperator, 0, OperandChanged, OperandValidate},
    {kControlContinuous, kFnCtlVerticalScale, kVVerticalScale, kNmVScale, kCtlSkip,
     VerticalScaleNotify, VerticalScaleValidate},
    {kControlContinuous, kFnCtlOffset, kVOffset, kNmOffset, kCtlSkip, OffsetNotify, nullptr},
    {kControlContinuous, kFnCtlHorizontalScale, kVHorizontalScale, kNmHScale, kCtlSkip,
     HorizontalScaleNotify, HorizontalControlValidate},
    {kControlContinuous, kFnCtlPosition, kVPosition, kNmPosition, kCtlSkip, PositionNotify,
     HorizontalControlValidate},
    {kControlContinuous, kFnCtlConstant1, kVConstant1, kNmConstant, 0, OperandChanged, nullptr},
    {kControlContinuous, kFnCtlConstant2, kVConstant2, kNmConstant, 0, OperandChanged, nullptr},
    {kControlOneOfN, kFnCtlVerticalMode, kVVerticalMode, kNmVertical, kCtlSkip, ScaleModeNotify,
     ScaleModeValidate},
    {kControlOneOfN, kFnCtlHorizontalMode, kVHorizontalMode, kNmHorizontal, kCtlSkip,
     ScaleModeNotify, ScaleModeValidate},
    {kControlContinuous, kFnCtlAverages, kVAverages, kNmAverages, 0, OperandChanged,
     AveragesValidate},
    {kControlContinuous, kFnCtlSmoothPoints, kVSmooth, kNmSmooth, 0, OperandChanged,
     SmoothPointsValidate},
    {kControlContinuous, kFnCtlRiseTime, kVRise, kNmRise, 0, OperandChanged, nullptr},
    {kControlContinuous, kFnCtlBandwidth, kVBandwidth, kNmBandwidth, 0, OperandChanged, nullptr},
    {kControlContinuous, kFnCtlSerialOffset, kVSerialOffset, kNmSerialOffset,
     kCtlDeferred | kCtlPreValidate, SerialOffsetNotify, nullptr},
    {kControlOneOfN, kFnCtlMeasurement, kVMeasurement, kNmMeasurement,
     kCtlSilent | kCtlPreValidate, OperandChanged, MeasurementSlotValidate},
};
// clang-format on

void FunctionControlsBuild(sFunctionControls& f, int32_t n) {
  // Fills the entries and values first, then the controls that point to them, and the descriptor
  // last. Cells are still missing afterwards; Bind has to follow.
  const int32_t group = FunctionGroup(n);
  for (int32_t i = 0; i < 2; ++i) f.offOn[i] = sOneOfNEntry{i, 0, 0, &kOffOn[i], &kOffOn[i]};
  for (int32_t i = 0; i < 2; ++i)
    f.modes[i] =
        sOneOfNEntry{i, 0, 0, &kFunctionControlsModeNames[i], &kFunctionControlsModeNames[i]};
  // Placeholder entries without names, replaced when BuildSourceEntries runs.
  for (int32_t i = 0; i < kOperandEntries; ++i)
    f.operands[i] = sOneOfNEntry{i, 0, 0, nullptr, nullptr};
  for (int32_t i = 0; i < kOperatorEntries; ++i)
    f.operators[i] = sOneOfNEntry{kKindMagnify + i, 0, 0, OperatorEntryName(kKindMagnify + i), nullptr};
  f.values[kVDisplay] = FunctionControlsOneOfN(2, f.offOn);
  for (int32_t i = 0; i < kOperandCount; ++i)
    f.values[kVOperand1 + i] = FunctionControlsOneOfN(
        kOperandEntries, f.operands, n == 0 && i == 0 ? &f.operandAllowed : nullptr);
  f.values[kVOperator] = FunctionControlsOneOfN(kOperatorEntries, f.operators);
  f.values[kVVerticalMode] = FunctionControlsOneOfN(2, f.modes);
  f.values[kVHorizontalMode] = FunctionControlsOneOfN(2, f.modes);
  f.values[kVScaling] = FunctionControlsOneOfN(2, f.offOn);
  // Limits and number formats belong to the scale state. The controls only point to them, so a
  // change made there applies to the controls without a rebuild.
  sFunctionScaleState& scales = FunctionScaleState(n);
  sFunctionLimits& limits = scales.limits;
  const sUnits* vertical = &scales.verticalFormat;
  const sUnits* horizontal = &scales.horizontalFormat;
  f.values[kVVerticalScale] = Continuous(kSubtypeFloat, 3, &limits.verticalScale, vertical);
  f.values[kVOffset] = Continuous(kSubtypeFloat, 6, &limits.offset, vertical);
  f.values[kVHorizontalScale] = Continuous(kSubtypeFloat, 3, &limits.horizontalScale, horizontal);
  f.values[kVPosition] = Continuous(kSubtypeDouble, 6, &limits.position, horizontal);
  f.values[kVConstant1] = Continuous(kSubtypeDouble, 6, &f.constantLimits);
  f.values[kVConstant2] = Continuous(kSubtypeDouble, 6, &f.constantLimits);
  f.values[kVAverages] = Continuous(kSubtypeInt, 6, &f.averageLimits);
  f.values[kVSmooth] = Continuous(kSubtypeInt, 6, &f.smoothLimits);
  f.values[kVRise] = Continuous(kSubtypeFloat, 6, &f.riseLimits);
  f.values[kVBandwidth] = Continuous(kSubtypeFloat, 6, &f.bandwidthLimits);
  // Uses the limits and number format of the offset control, so a change to them affects both.
  f.values[kVSerialOffset] = Continuous(kSubtypeFloat, 6, &limits.offset, vertical);
  // All functions point to this one table, and a rebuild for one of them updates the others too.
  sMeasurementEntries& m = MeasurementEntries();
  f.values[kVMeasurement] = FunctionControlsOneOfN(kMeasurementEntries, m.entries, &m.allowed);
  f.values[kVMeasurement].oneofn.validate = RebuildMeasurementEntriesHook;
  f.values[kVLabel] =
      sControlValue(sTextValue{kLabelBytes, kLabelCharSet, nullptr, nullptr, nullptr});
  size_t k = 0;
  auto add = [&](int32_t kind, uint32_t flags, int32_t id, const char* const* name,
                 sControlValue* value, ControlNotifyFn notify, ControlApplyFn apply) {
    // Control and list entry share the index k, so all calls of add must come before the FFT
    // controls, which enter the list only.
    f.controls[k] = sControl{kind, flags, group, id, name, value, notify, apply, 0, nullptr};
    f.list[k] = &f.controls[k];
    ++k;
  };
  for (const sSpec& s : kSpecs)
    add(s.kind, s.flags, s.id, &kNames[s.name], &f.values[static_cast<size_t>(s.value)],
        s.notify, s.apply);
  add(kControlText, 0, kFnCtlLabel, &kLabelNames[n], &f.values[kVLabel], LabelChanged,
      LabelValidate);
  // The section has a single scaling cell and the three actions need just one control each, so the
  // first function's group carries them for all.
  if (n == 0) {
    add(kControlOneOfN, 0, kFnCtlScaling, &kNames[kNmScaling], &f.values[kVScaling], nullptr,
        nullptr);
    add(kControlMomentary, kCtlSkip, kFnCtlApplyAutoScales, nullptr, nullptr,
        ApplyAutoScalesToControls, nullptr);
    add(kControlMomentary, kCtlSkip, kFnCtlRunLimitReached, nullptr, nullptr,
        RunLimitReachedPressed, nullptr);
    add(kControlMomentary, kCtlSkip, kFnCtlSwitchAllOff, nullptr, nullptr, SwitchAllOffPressed,
        nullptr);
  }
  if (sControl* const* fft = FftFunctionControls(n))
    for (; *fft && k + 1 < std::size(f.list); ++fft) f.list[k++] = *fft;
  f.list[k] = nullptr;
  f.descriptor[0] = GroupList(f.list);
  f.descriptor[1] = GroupAfterInit(FunctionGroupAfterInit);
  f.descriptor[2] = GroupReapply(ReapplyFunctionGroup);
  f.descriptor[3] = GroupReset(ResetFunctionGroup);
  f.descriptor[4] = GroupEnd();
}

// The cells of one function in the three copies of the section (or the function's own storage
// before the section is bound).
struct sCells {
  // In each of these arrays index 0 is the current copy, 1 the shadow and 2 the factory one.
  sFuncSettings* rec[3];
  int32_t* averages[3];
  int32_t* smooth[3];
  uint32_t* scaling[3];
  char* label[3];
};

// Points the controls of one function at the copies of its record and side values.
void Bind(sFunctionControls& f, const sCells& c) {
  auto oneOfN = [&](eValue v, auto member) {
    sOneOfNValue& o = f.values[v].oneofn;
    // The casts require a field of exactly 32 bits, because the control reads and writes it as an
    // int32_t.
    o.current = reinterpret_cast<int32_t*>(&(c.rec[0]->*member));
    o.shadow = reinterpret_cast<int32_t*>(&(c.rec[1]->*member));
    o.defaultValue = reinterpret_cast<int32_t*>(&(c.rec[2]->*member));
  };
  auto continuous = [&](eValue v, void* cur, void* sh, void* def) {
    sContinuousValue& o = f.values[v].continuous;
    o.current = cur;
    o.shadow = sh;
    o.defaultValue = def;
  };
  auto field = [&](eValue v, auto member) {
    continuous(v, &(c.rec[0]->*member), &(c.rec[1]->*member), &(c.rec[2]->*member));
  };
  oneOfN(kVDisplay, &sFuncSettings::display);
  for (int32_t i = 0; i < kOperandCount; ++i) {
    // An element of the sources array cannot be named by a member pointer, so the operands are
    // bound by address.
    sOneOfNValue& o = f.values[kVOperand1 + i].oneofn;
    o.current = &c.rec[0]->sources[i];
    o.shadow = &c.rec[1]->sources[i];
    o.defaultValue = &c.rec[2]->sources[i];
  }
  oneOfN(kVOperator, &sFuncSettings::operatorKind);
  oneOfN(kVMeasurement, &sFuncSettings::measurementSlot);
  sTextValue& label = f.values[kVLabel].text;
  label.buffer = c.label[0];
  label.shadow = c.label[1];
  label.defaultText = c.label[2];
  oneOfN(kVVerticalMode, &sFuncSettings::verticalMode);
  oneOfN(kVHorizontalMode, &sFuncSettings::horizontalMode);
  sOneOfNValue& scaling = f.values[kVScaling].oneofn;
  // Once the section is bound, the scaling values of all functions point to the same cell.
  scaling.current = reinterpret_cast<int32_t*>(c.scaling[0]);
  scaling.shadow = reinterpret_cast<int32_t*>(c.scaling[1]);
  scaling.defaultValue = reinterpret_cast<int32_t*>(c.scaling[2]);
  field(kVVerticalScale, &sFuncSettings::verticalScale);
  field(kVOffset, &sFuncSettings::offset);
  field(kVHorizontalScale, &sFuncSettings::horizontalScale);
  field(kVPosition, &sFuncSettings::position);
  field(kVConstant1, &sFuncSettings::constant1);
  field(kVConstant2, &sFuncSettings::constant2);
  field(kVRise, &sFuncSettings::riseTime);
  field(kVBandwidth, &sFuncSettings::bandwidth);
  field(kVSerialOffset, &sFuncSettings::serialOffset);
  // Averages and smoothing points are kept beside the function records, so their cells come in
  // separately.
  continuous(kVAverages, c.averages[0], c.averages[1], c.averages[2]);
  continuous(kVSmooth, c.smooth[0], c.smooth[1], c.smooth[2]);
}

bool g_built = [] {
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    sFunctionControls& f = Of(n);
    FunctionControlsBuild(f, n);
    // A zero would name the first measurement slot, so the records start with -1 for none.
    for (sFuncSettings& r : f.own) r.measurementSlot = -1;
    Bind(f, sCells{{&f.own[0], &f.own[1], &f.own[2]},
                   {&f.ownAverages[0], &f.ownAverages[1], &f.ownAverages[2]},
                   {&f.ownSmooth[0], &f.ownSmooth[1], &f.ownSmooth[2]},
                   {&f.ownScaling[0], &f.ownScaling[1], &f.ownScaling[2]},
                   {f.ownLabel[0], f.ownLabel[1], f.ownLabel[2]}});
  }
  return true;
}();

// Gives the math code access to the section, the re-apply depth and the measurement slots through
// its neighbour interface, which spares it a dependency on the controls. It holds no state of its
// own.
class cFunctionSectionAnswers final : public cFunctionSettingsNeighbours {
 public:
  sFunctionSection* Current() override { return Section(SectionCopy(0)); }
  sFunctionSection* Pending() override { return Section(SectionCopy(1)); }
  // The leading :: selects the function of the surrounding file; the plain name would call this
  // method again without end.
  bool PendingDepth() override { return ::PendingDepth(); }
  bool MeasurementSlotSources(int32_t slot, int32_t* source1, int32_t* source2,
                              bool* twoSources) override {
    sFunctionSlot s;
    // On false the outputs are left as they were. A slot with one source reports it twice: source
    // 3 alone gives 3 and 3.
    if (!FunctionMeasurementSlot(slot, &s)) return false;
    *source1 = s.source1;
    *source2 = s.twoSources ? s.source2 : s.source1;
    *twoSources = s.twoSources;
    return true;
  }
  bool SerialDecodeShown() override { return IsSerialDecodeShown(); }
  bool MeasurementSlotAllowed(int32_t kind, int32_t slot) override {
    sSignalSet slots;
    AllowedMeasurementSlots(kind, &slots);
    return slots.Contains(slot);
  }

 private:
  sFunctionSection* Section(sFunctionSection* s) {
    // The base class answers while there is no section, so callers get its record instead of null.
    return s ? s : cFunctionSettingsNeighbours::Current();
  }
};

// Limits and number formats back to the control table's.
void RestoreLimits(int32_t n) { RestoreFunctionScaleDefaults(n); }

// Takes the pending record into the current one and the controls, then marks the group for the
// update pass.
void ApplyPendingFunctionSettings(int32_t group, int32_t refresh, bool restoreLimits) {
  const int32_t n = group - kGroupFirstFunction;
  if (n < 0 || n >= kMathFunctionCount) return;
  // Lists and limits are renewed first, so that the requests below meet those of this function and
  // not leftovers of earlier settings.
  RebuildFunctionLists(n);
  RestoreLimits(n);
  sFuncSettings& cur = *Current(n);
  const sFuncSettings& pend = *Pending(n);
  // These fields are copied straight across, without validates or notifies; the modes and scales
  // below go through their controls.
  std::memcpy(cur.shortName, pend.shortName, sizeof cur.shortName);
  cur.operatorKind = pend.operatorKind;
  cur.scaleFlags = pend.scaleFlags;
  cur.operand1Kind = pend.operand1Kind;
  cur.operand2Kind = pend.operand2Kind;
  std::copy(std::begin(pend.sources), std::end(pend.sources), std::begin(cur.sources));
  std::copy(std::begin(pend.signalFlagCopies), std::end(pend.signalFlagCopies),
            std::begin(cur.signalFlagCopies));
  // The scales are set after the modes, so the stored values have the last word if a change of
  // mode alters them.
  SetControlIntById(group, kFnCtlVerticalMode, static_cast<int32_t>(pend.verticalMode),
                    kReqQuiet);
  SetControlIntById(group, kFnCtlHorizontalMode, static_cast<int32_t>(pend.horizontalMode),
                    kReqQuiet);
  if (OwnsHorizontalAxis(n, pend)) {
    FunctionControlsSetFloat(group, kFnCtlHorizontalScale, pend.horizontalScale, kReqQuiet);
    SetControlDoubleById(group, kFnCtlPosition, pend.position, kReqQuiet);
  } else if (restoreLimits) {
    // Written directly, because HorizontalControlValidate would refuse both values for a function
    // whose axis is its source's. This applies to resets only; a recall keeps what the current
    // record holds.
    if (const sFunctionSection* defaults = SectionCopy(2)) {
      cur.horizontalScale = defaults->functions[n].horizontalScale;
      cur.position = defaults->functions[n].position;
    }
  }
  FunctionControlsSetFloat(group, kFnCtlVerticalScale, pend.verticalScale, kReqQuiet);
  FunctionControlsSetFloat(group, kFnCtlOffset, pend.offset, kReqQuiet);
  // Comes last, when the current record and the scale controls have their new values.
  MarkGroupChanged(group, 0, refresh);
}

}  // namespace

bool FunctionHasOwnHorizontalAxis(int32_t n) {
  // The range is tested first, since Current uses n as an index.
  return n >= 0 && n < kMathFunctionCount && OwnsHorizontalAxis(n, *Current(n));
}

sControl* const* FunctionGroupControls(int32_t n) {
  (void)g_built;
  // The list is in static storage and stays the property of the controls; callers must not free
  // it.
  return n >= 0 && n < kMathFunctionCount ? Of(n).list : nullptr;
}

const sGroupTag* FunctionGroupDescriptor(int32_t n) {
  (void)g_built;
  return n >= 0 && n < kMathFunctionCount ? Of(n).descriptor : nullptr;
}

void InitFunctionControls() {
  // Needs no section, so the operator lists are right even when the binding below is skipped.
  SetOperatorEntries();
  sFunctionSection* copies[3] = {SectionCopy(0), SectionCopy(1), SectionCopy(2)};
  // If one copy is missing, the controls stay on the functions' own storage instead of being bound
  // in part.
  if (!copies[0] || !copies[1] || !copies[2]) return;
  // Overwrites all three copies with factory values, so this has to happen before a setup is
  // recalled into them.
  for (sFunctionSection* s : copies) WriteFunctionDefaults(s);
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    sCells c{};
    for (int32_t i = 0; i < 3; ++i) {
      c.rec[i] = &copies[i]->functions[n];
      c.averages[i] = &copies[i]->averages[n];
      c.smooth[i] = &copies[i]->smoothPoints[n];
      c.scaling[i] = &copies[i]->scaling;
      c.label[i] = copies[i]->labels[n];
    }
    Bind(Of(n), c);
    // The cached operator and display values belong to the old cells and would hide the first
    // change in the new ones.
    Of(n).caches = sFunctionCaches();
    RestoreLimits(n);
    BuildSourceEntries(n);
  }
}

void RebuildFunctionLists(int32_t n) {
  if (n < 0 || n >= kMathFunctionCount) return;
  BuildSourceEntries(n);
  // The table is shared, so a rebuild for one function renews it for all of them.
  BuildMeasurementEntries();
}

void RebuildMeasurementEntries() { BuildMeasurementEntries(); }

void FunctionGroupAfterInit(int32_t group) {
  const int32_t n = group - kGroupFirstFunction;
  if (n < 0 || n >= kMathFunctionCount) return;
  Of(n).caches = sFunctionCaches();
  RestoreLimits(n);
  SetOperatorEntries();
  BuildSourceEntries(n);
  // Only the first function's group has these two controls, so the keys are bound once.
  if (n == 0) {
    BindFrontPanelKey(kActionRunLimitReached, FindControl(group, kFnCtlRunLimitReached),
                      kKeyModeControl);
    BindFrontPanelKey(kActionApplyAutoScales, FindControl(group, kFnCtlApplyAutoScales),
                      kKeyModeControl);
  }
}

void ReapplyFunctionGroup(int32_t group, int32_t refresh) {
  // With false, a function that follows its source's horizontal axis keeps its current scale and
  // position.
  ApplyPendingFunctionSettings(group, refresh, false);
}

void ResetFunctionGroup(int32_t group) {
  const int32_t n = group - kGroupFirstFunction;
  sFunctionSection* pending = SectionCopy(1);
  const sFunctionSection* defaults = SectionCopy(2);
  if (n < 0 || n >= kMathFunctionCount || !pending || !defaults) return;
  // There is one scaling cell for all functions, so it is reset with the first group only and not
  // by a reset of any other.
  if (n == 0) pending->scaling = 1;
  // The factory values go into the pending copy first, because ApplyPendingFunctionSettings takes
  // its values from there.
  pending->functions[n] = defaults->functions[n];
  pending->fft[n] = defaults->fft[n];
  pending->averages[n] = defaults->averages[n];
  pending->smoothPoints[n] = defaults->smoothPoints[n];
  ResetFftResolution(n);
  // With true, the horizontal values also return to the factory ones where the function does not
  // own its axis.
  ApplyPendingFunctionSettings(group, 1, true);
}

void ValidateFunctionSettings() {
  // The lists decide which operands are valid, so all of them are rebuilt first. The depth is
  // raised only afterwards: function 0's first operand is offered just the shown signals unless a
  // recall is running.
  for (int32_t n = 0; n < kMathFunctionCount; ++n) RebuildFunctionLists(n);
  std::vector<int32_t> off;
  // Keeps OperandValidate from treating the re-sent operands as ordinary changes.
  ++g_forcedDepth;
  for (int32_t n = 0; n < kMathFunctionCount; ++n) {
    const int32_t group = FunctionGroup(n);
    bool switchedOff = false;
    for (int32_t k = 0; k < 2; ++k) {
      sControl* c = FindControl(group, kFnCtlOperand1 + k);
      if (c == nullptr) continue;
      sControlRequest r{};
      r.flags = kReqQuiet;
      // Sends the stored operand back to its own control, so the answer tells whether the rebuilt
      // list still accepts it.
      r.value.i = Current(n)->sources[k];
      const uint16_t result = OperandValidate(c, &r);
      // A refused or defaulted answer for either operand switches the function off. If operand 1
      // has already done so, operand 2 adds no second entry, so each group is listed once at most.
      const bool refused =
          result == kResultNotValid || (result == kResultSetToDefault && (k == 0 || !switchedOff));
      if (refused && !switchedOff) {
        switchedOff = true;
        off.push_back(group);
      }
    }
  }
  // Lowered before the displays are switched off, so those requests no longer run under the forced
  // depth.
  --g_forcedDepth;
  // A decode may have been shown on a function switched off here.
  for (int32_t group : off) SetControlIntById(group, kFnCtlDisplay, 0, kReqQuiet);
  // With no function switched off the decode is left as it is.
  if (!off.empty()) ResetSerialDecode();
}

void SwitchAllUserFunctionsOff() {
  for (int32_t n = kFirstUserFunction; n < kMathFunctionCount; ++n)
    SetControlIntById(FunctionGroup(n), kFnCtlDisplay, 0);
  // The measurement switches go off as well, since the trend and the jitter spectrum would
  // otherwise go on offering their internal functions as sources.
  for (int32_t id : kMeasureSwitchesOff) SetControlIntById(kGroupMeasureSetup, id, 0);
  // The update pass over all control groups runs here at once, after the last switch is off.
  UpdateControls(0, kControlGroupCount);
}

std::unique_ptr<cFunctionSettingsNeighbours> MakeFunctionSectionAnswers() {
  // The caller owns the object. It is stateless, so several may exist side by side.
  return std::make_unique<cFunctionSectionAnswers>();
}
