/*
 * Builds the calibration group's control table once, over the setup records it is handed, and
 * passes changes and presses on to the group's owner. The first descriptor request fills the
 * records with defaults and creates controls whose values point straight into those records or
 * into one shared group object. Change handlers read the new value from there and forward it, so
 * the work itself happens behind the neighbour interface. Two refresh routines adjust what may be
 * chosen: one follows internal mode, the instrument and the diagnostics level, the other the
 * owner's log entries. Both run again after initialisation.
 */
#include "settings/cal_controls.h"

#include <deque>
#include <string>
#include <vector>

#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/signal_set.h"
#include "settings/cal_group.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace {

cContract<cCalGroupNeighbours> g_calGroupNeighbours;

constexpr int32_t kDiagnosticsChoices = 4;
constexpr int32_t kDiagnosticsOn = 1;
constexpr int32_t kSlotChoices = 8;
constexpr int32_t kIndivResultsChoices = 4;
constexpr int32_t kOffOnChoices = 2;
// Allowed choices outside internal mode: "Diagnostics" "off" only; "slot" "all", "3 4", "none".
constexpr uint32_t kDiagnosticsUserMask = 0x1, kDiagnosticsInternalMask = 0xF;
// 208 is 16 + 64 + 128, so bits 4, 6 and 7 are set; a bit's number is the index of the choice in
// kSlotNames.
constexpr uint32_t kSlotUserMask = 208, kSlotInternalMask = 255;
// "curve fit" points: fixed while the log shows at most "on", free in the deeper levels.
constexpr int32_t kFixedCurveFit = 24, kLeastCurveFit = 4, kMostCurveFit = 64;
constexpr int32_t kLastLogLine = 2980;
constexpr int32_t kMostDebugRuns = 1000;
// Indexed by the slot choice, in the order of kSlotNames: entry 5 ("1 2") is 0x3, entry 6 ("3 4")
// is 0xC and entry 7 ("none") selects no channel.
constexpr uint32_t kSlotMasks[kSlotChoices] = {0x1, 0x2, 0x4, 0x8, 0xF, 0x3, 0xC, 0x0};
constexpr double kLevelResolution = 1e-4;
constexpr int32_t kLevelDigits = 4;

const char* const kDiagnosticsNames[] = {"off", "on", "view wforms", "extended"};
const char* const kOutputNames[kCalOutputChoices] = {
    "DC",           "Probe comp",  "trig out",      "tb clock",     " 0 ",
    " 1 ",          "double pulse", "Holdoff Osc",  "Startable Osc", "150 MHz",
    "Timebase Clk", "Digital Input", "10Mhz Ref Clk"};
const char* const kDemoClockName = "Demo Clock";
const char* const kSlotNames[kSlotChoices] = {" 1 ", " 2 ", " 3 ", " 4 ", "all", "1 2", "3 4", "none"};
const char* const kIndivResultsNames[] = {"Debug", "Dbg/stats", "Stats", "Pass/Fail"};
const char* const kOffOnNames[] = {"off", "on"};

const char* const kControlNames[] = {"Diagnostics", "output", "level", "calibrate", "slot",
                                     "curve fit",  "details", "Cal Mem Protect", "line",
                                     "Cal To Log", "Count", "Indiv Results", "Start Cal Log",
                                     "Cal Stop On Failure", "Export Cal Def"};
// The enumerators index kControlNames, so a name inserted or moved there needs the same change
// here.
enum eName : size_t {
  kNameDiagnostics, kNameOutput, kNameLevel, kNameCalibrate, kNameSlot, kNameCurveFit,
  kNameDetails, kNameMemProtect, kNameLine, kNameCalToLog, kNameCount, kNameIndivResults,
  kNameStartLog, kNameStopOnFailure, kNameExportDef
};

// Storage that the control table points into for as long as the program runs. Values, entry lists
// and controls sit in deques because emplace_back on a deque leaves existing elements where they
// are; a growing vector could move them and break the pointers already handed out.
struct sCalControlsGroup {
  sCalGroupRecord* current = nullptr;
  sCalGroupRecord* shadow = nullptr;
  sCalGroupRecord* defaults = nullptr;
  // Kept here and not in sCalGroupRecord, so the record copies in CalControlsReset leave the level
  // and the service flag alone.
  double level = 0, levelShadow = 0, levelDefault = 0;
  int32_t serviceFlag = 0, serviceFlagShadow = 0, serviceFlagDefault = 0;
  std::deque<sControlValue> values;
  std::deque<std::vector<sOneOfNEntry>> entries;
  std::deque<sControl> controls;
  std::vector<sControl*> list;
  sLimitsDouble levelLimits{-kCalLevelLimit, kCalLevelLimit, kLevelResolution, kLevelResolution,
                            kLevelResolution};
  // Starts as the single value 24; RefreshCalChoices widens it to 4..64 for the deeper diagnostics
  // levels.
  sLimitsInt curveFitLimits{kFixedCurveFit, kFixedCurveFit, 1, 1};
  sLimitsInt lineLimits{0, kLastLogLine, 1, 1};
  sLimitsInt countLimits{1, kMostDebugRuns, 1, 1};
  sSignalSet diagnosticsAllowed{kDiagnosticsChoices, 0};
  sSignalSet slotAllowed{kSlotChoices, 0};
  sSignalSet outputAllowed{kCalOutputChoices, 0};
  // The "output" names the entries point at: choice 9's follows the instrument's family.
  const char* outputNames[kCalOutputChoices] = {};
  // The "Cal To Log" choices: the owner's entry names and the pointers the entries keep.
  std::vector<std::string> logNames;
  // An entry keeps the address of a name pointer, not of the text, so both this array and logNames
  // must stay unchanged while the entries that refer to them are in use.
  std::vector<const char*> logNamePointers;
  sControlValue* calToLogValue = nullptr;
  sControl* calToLog = nullptr;
};

sCalControlsGroup& CalControlsG() {
  static sCalControlsGroup g;
  return g;
}

// ---- values

std::vector<sOneOfNEntry>& CalControlEntries(int32_t count, const char* const* names) {
  // Each call appends a new list whose values are simply the indices 0 to count - 1. The names
  // array must outlive the list, since the entry stores &names[i]; changing the pointer in that
  // array later renames the choice without touching the entry.
  auto& e = CalControlsG().entries.emplace_back();
  for (int32_t i = 0; i < count; ++i)
    e.push_back(sOneOfNEntry{i, 0, 0, names ? &names[i] : nullptr, nullptr});
  return e;
}

sControlValue CalOneOfN(int32_t count, const char* const* names, int32_t* cur, int32_t* sh,
                        const int32_t* def, sSignalSet* allowed = nullptr) {
  return sControlValue(sOneOfNValue{count, 0, 0, cur, def, CalControlEntries(count, names).data(), allowed,
                                    nullptr, sh});
}

// The value structure takes the default before the shadow, the reverse of this parameter order.
sControlValue CalInteger(sLimitsInt* limits, int32_t* cur, int32_t* sh, const int32_t* def) {
  return sControlValue(sContinuousValue{kSubtypeInt, 0, 6, 0, nullptr, limits, nullptr, cur, def,
                                        sh, nullptr, nullptr});
}

// ---- handlers

void CalDiagnosticsChanged(sControl*, uint32_t) {
  // The curve-fit limits depend on the diagnostics level just stored, so they are brought up to
  // date before the owner is told.
  RefreshCalChoices();
  CalGroupNeighbours().DiagnosticsChanged();
}
void CalOutputChanged(sControl* c, uint32_t) {
  CalGroupNeighbours().SetCalOutputMode(*c->value->oneofn.current);
}
void CalLevelChanged(sControl* c, uint32_t) {
  CalGroupNeighbours().SetCalOutputLevel(*static_cast<double*>(c->value->continuous.current));
}
void CalStartPressed(sControl*, uint32_t) { CalGroupNeighbours().StartCalibration(false); }
void CalibratePressed(sControl*, uint32_t) { CalGroupNeighbours().StartCalibration(true); }
void CalDetailsChanged(sControl*, uint32_t) { CalGroupNeighbours().DetailsChanged(); }
void CalLineChanged(sControl*, uint32_t) { CalGroupNeighbours().ScrollCalLog(); }
void StartLogPressed(sControl*, uint32_t) { CalGroupNeighbours().StartCalLog(); }
void CalExportPressed(sControl*, uint32_t) { CalGroupNeighbours().ExportCalDef(); }

void CalControlsAfterInit(int32_t) {
  sCalControlsGroup& g = CalControlsG();
  // Repeated here because the answers can differ from those at build time: the instrument's family
  // may be known by now, and "Cal To Log" was built with no choices at all.
  RefreshCalChoices();
  RebuildCalLogChoices();
  // Both records are cleared so that the current value and its shadow agree. The control has no
  // change handler, so writing the fields directly skips nothing.
  if (CalGroupNeighbours().CalMemoryMarkerLost()) g.current->memProtect = g.shadow->memProtect = 0;
}

// Restores the eleven record settings in current and shadow alike. The refresh has to follow the
// copy: with diagnostics back at "off" the curve-fit range closes again to 24, which is also the
// default just restored.
void CalControlsReset(int32_t group) {
  sCalControlsGroup& g = CalControlsG();
  *g.current = *g.defaults;
  *g.shadow = *g.defaults;
  RefreshCalChoices();
  MarkGroupChanged(group, 0, 1);
}

// Writes defaults into all three records and then builds the controls over them, so the block must
// provide three writable records. It must run once only, because it appends to the group's
// containers.
void CalControlsBuild(sSettingsBlock block) {
  sCalControlsGroup& g = CalControlsG();
  g.current = reinterpret_cast<sCalGroupRecord*>(block.current);
  g.shadow = reinterpret_cast<sCalGroupRecord*>(block.shadow);
  g.defaults = reinterpret_cast<sCalGroupRecord*>(block.defaults);
  // Value initialisation makes the fields not set below zero: diagnostics, details and stop on
  // failure "off", the log line and log choice 0, the individual results "Debug".
  sCalGroupRecord d{};
  d.output = 1;  // "Probe comp"
  d.slot = kCalSlotAll;
  d.curveFit = kFixedCurveFit;
  d.memProtect = 1;
  d.count = 1;
  *g.defaults = *g.current = *g.shadow = d;
  sCalGroupRecord& c = *g.current;
  sCalGroupRecord& s = *g.shadow;
  sCalGroupRecord& f = *g.defaults;
  // The entries point at this writable copy, not at the constant table, so that RefreshCalChoices
  // can exchange the name of choice 9 afterwards.
  const char** outputNames = g.outputNames;
  for (int32_t i = 0; i < kCalOutputChoices; ++i) outputNames[i] = kOutputNames[i];

  // One row of the table below. For a momentary control the value is ignored, so those rows pass
  // an empty one.
  struct sSpec {
    int32_t kind, id;
    uint32_t flags;
    size_t name;
    sControlValue value;
    ControlNotifyFn notify;
  };
  const sControlValue level(sContinuousValue{kSubtypeDouble, 0, kLevelDigits, 0, nullptr,
                                             &g.levelLimits, nullptr, &g.level, &g.levelDefault,
                                             &g.levelShadow, nullptr, nullptr});
  // clang-format off
  const sSpec specs[] = {
      {kControlOneOfN, kCalDiagnostics, 0, kNameDiagnostics,
       CalOneOfN(kDiagnosticsChoices, kDiagnosticsNames, &c.diagnostics, &s.diagnostics, &f.diagnostics, &g.diagnosticsAllowed), CalDiagnosticsChanged},
      {kControlOneOfN, kCalOutput, kCtlDeferred, kNameOutput,
       CalOneOfN(kCalOutputChoices, outputNames, &c.output, &s.output, &f.output, &g.outputAllowed), CalOutputChanged},
      {kControlContinuous, kCalLevel, kCtlSkip, kNameLevel, level, CalLevelChanged},
      {kControlOneOfN, kCalServiceFlag, kCtlSkip, kNameCalibrate,
       CalOneOfN(kOffOnChoices, kOffOnNames, &g.serviceFlag, &g.serviceFlagShadow, &g.serviceFlagDefault), nullptr},
      {kControlMomentary, kCalStart, kCtlSkip, kNameCalibrate, sControlValue(sOneOfNValue{}), CalStartPressed},
      {kControlMomentary, kCalCalibrate, kCtlSkip, kNameCalibrate, sControlValue(sOneOfNValue{}), CalibratePressed},
      {kControlOneOfN, kCalSlot, kCtlDeferred, kNameSlot,
       CalOneOfN(kSlotChoices, kSlotNames, &c.slot, &s.slot, &f.slot, &g.slotAllowed), nullptr},
      {kControlContinuous, kCalCurveFit, 0, kNameCurveFit,
       CalInteger(&g.curveFitLimits, &c.curveFit, &s.curveFit, &f.curveFit), nullptr},
      {kControlOneOfN, kCalDetails, 0, kNameDetails,
       CalOneOfN(kOffOnChoices, kOffOnNames, &c.details, &s.details, &f.details), CalDetailsChanged},
      {kControlOneOfN, kCalMemProtect, 0, kNameMemProtect,
       CalOneOfN(kOffOnChoices, kOffOnNames, &c.memProtect, &s.memProtect, &f.memProtect), nullptr},
      {kControlContinuous, kCalLine, 0, kNameLine,
       CalInteger(&g.lineLimits, &c.line, &s.line, &f.line), CalLineChanged},
      {kControlOneOfN, kCalToLog, 0, kNameCalToLog,
       CalOneOfN(0, nullptr, &c.calToLog, &s.calToLog, &f.calToLog), nullptr},
      {kControlContinuous, kCalCount, 0, kNameCount,
       CalInteger(&g.countLimits, &c.count, &s.count, &f.count), nullptr},
      {kControlOneOfN, kCalIndivResults, 0, kNameIndivResults,
       CalOneOfN(kIndivResultsChoices, kIndivResultsNames, &c.indivResults, &s.indivResults, &f.indivResults), nullptr},
      {kControlMomentary, kCalStartLog, kCtlSkip, kNameStartLog, sControlValue(sOneOfNValue{}), StartLogPressed},
      {kControlOneOfN, kCalStopOnFailure, 0, kNameStopOnFailure,
       CalOneOfN(kOffOnChoices, kOffOnNames, &c.stopOnFailure, &s.stopOnFailure, &f.stopOnFailure), nullptr},
      {kControlMomentary, kCalExportDef, kCtlSkip, kNameExportDef, sControlValue(sOneOfNValue{}), CalExportPressed},
  };
  // clang-format on
  for (const sSpec& sp : specs) {
    // The value is copied into the group's deque, since the table row disappears when this
    // function returns; a press has nothing to store and gets a null value.
    sControlValue* value =
        sp.kind == kControlMomentary ? nullptr : &g.values.emplace_back(sp.value);
    // Remembered so that RebuildCalLogChoices can replace the count and entries, which the table
    // leaves empty.
    if (sp.id == kCalToLog) g.calToLogValue = value;
    // Control 6 is the dialog's Start button, control 5 a service flag: no names of their own.
    const char* const* name =
        sp.id == kCalStart || sp.id == kCalServiceFlag ? nullptr : &kControlNames[sp.name];
    g.list.push_back(&g.controls.emplace_back(sControl{sp.kind, sp.flags, kGroupCalibration,
                                                       sp.id, name, value, sp.notify, nullptr, 0,
                                                       nullptr}));
  }
  // Looked up once all controls are in place, to reach the flags that the log rebuild switches.
  for (sControl& c : g.controls)
    if (c.id == kCalToLog) g.calToLog = &c;
  // The group list is an array of pointers that ends with a null.
  g.list.push_back(nullptr);
}

}  // namespace

cCalGroupNeighbours& CalGroupNeighbours() { return g_calGroupNeighbours.Get(); }
void InstallCalGroupNeighbours(std::unique_ptr<cCalGroupNeighbours> impl) {
  g_calGroupNeighbours.Install(std::move(impl));
}

const sGroupTag* CalGroupDescriptor(sSettingsBlock block) {
  // The initialiser runs on the first call only, so that call's block is the one the controls use
  // from then on. Later calls return the same result and ignore their argument, also when the
  // first result was null.
  static const sGroupTag* descriptor = [&]() -> const sGroupTag* {
    if (block.current == nullptr || block.size < sizeof(sCalGroupRecord)) return nullptr;
    CalControlsBuild(block);
    // Static because the caller receives a pointer to it. The list's data pointer can be taken
    // now, as nothing is added to the list after the build.
    static sGroupTag tags[] = {GroupList(CalControlsG().list.data()),
                               GroupAfterInit(CalControlsAfterInit), GroupReset(CalControlsReset),
                               GroupEnd()};
    return tags;
  }();
  return descriptor;
}

// A slot outside 0..7 selects no channel, like "none". Slot 6 gives 0xC, bits 2 and 3, which are
// the channels labelled 3 and 4.
uint32_t CalSlotChannels(int32_t slot) {
  return slot >= 0 && slot < kSlotChoices ? kSlotMasks[slot] : 0;
}

// Clears and refills the allowed sets, so it can be called at any time and any number of times.
// Outside internal mode the masks leave diagnostics choice 0 and slot choices 4, 6 and 7.
void RefreshCalChoices() {
  sCalControlsGroup& g = CalControlsG();
  const bool internal = g_CmdSwitches.internalMode != 0;
  const uint32_t diagnostics = internal ? kDiagnosticsInternalMask : kDiagnosticsUserMask;
  const uint32_t slots = internal ? kSlotInternalMask : kSlotUserMask;
  g.diagnosticsAllowed.Clear();
  for (int32_t i = 0; i < kDiagnosticsChoices; ++i)
    if ((diagnostics >> i) & 1u) g.diagnosticsAllowed.Add(i);
  g.slotAllowed.Clear();
  for (int32_t i = 0; i < kSlotChoices; ++i)
    if ((slots >> i) & 1u) g.slotAllowed.Add(i);
  // The family is known only once the board is found, which may come after the group was built.
  g.outputNames[kCalOutputDemoClock] = g_InstrumentInfo.IsVelmarOrTolviModel()
                                           ? kDemoClockName
                                           : kOutputNames[kCalOutputDemoClock];
  g.outputAllowed.Clear();
  for (int32_t i = 0; i < kCalOutputChoices; ++i) {
    if (i == kCalOutputRefClock && !g_InstrumentInfo.HasKrnTrigger()) continue;
    g.outputAllowed.Add(i);
  }
  // Before the group is built there is no record to read, and the range is then treated as fixed.
  // Levels 0 and 1 give 24..24, levels 2 and 3 give 4..64. Only the limits change here, not the
  // stored number of points.
  const bool fixed = !g.current || g.current->diagnostics <= kDiagnosticsOn;
  g.curveFitLimits.min = fixed ? kFixedCurveFit : kLeastCurveFit;
  g.curveFitLimits.max = fixed ? kFixedCurveFit : kMostCurveFit;
}

void RebuildCalLogChoices() {
  sCalControlsGroup& g = CalControlsG();
  // Without a built group there is no value to update; the call after initialisation picks up the
  // names later.
  if (!g.calToLogValue) return;
  // The strings are stored first and their pointers taken afterwards, because assigning the vector
  // replaces the strings that the old pointers referred to.
  g.logNames = CalGroupNeighbours().LogEntryNames();
  g.logNamePointers.clear();
  for (const std::string& n : g.logNames) g.logNamePointers.push_back(n.c_str());
  const int32_t count = static_cast<int32_t>(g.logNames.size());
  std::vector<sOneOfNEntry>& e = CalControlEntries(count, g.logNamePointers.data());
  sOneOfNValue& v = g.calToLogValue->oneofn;
  v.count = count;
  v.entries = e.data();
  // A stored choice past the end of the new list falls back to the first: with five names, choice
  // 7 becomes 0. With no names at all it becomes 0 too.
  if (*v.current >= count) *v.current = 0;
  // A board whose calibration has no log entries offers nothing to choose: its stored choice
  // cannot be a wrong one, and re-applying it says nothing.
  if (g.calToLog)
    g.calToLog->flags = count > 0 ? g.calToLog->flags & ~kCtlSilent : g.calToLog->flags | kCtlSilent;
}
