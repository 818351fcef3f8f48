// The TV trigger's commands that depend on the model, and the trigger setup query: a message of
// trigger queries that fits the trigger in force, which the session's own parser answers.
#include <string>

#include "core/instrument_info.h"
#include "remote/commands/command_params.h"
#include "remote/commands/digital_support.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_support.h"
#include "remote/commands/trigger_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "trigger/model/trig_group.h"

namespace {

// Function codes.
constexpr uint32_t kCodeTvMode = 399, kCodeUserPulseLess = 421, kCodeUserEdge = 423,
                   kTriggerSetupCommandsCodeSetup = 455;

constexpr int32_t kTvL525 = 0, kTvL625 = 1, kTvL875 = 2, kTvUser = 3;
constexpr const char* kTvModeChoices = "L525 0,L625 1,L875 2,UDTV 3";
// Indexed by the control's value, so the order must follow kTvL525 to kTvUser and the numbers in
// kTvModeChoices: value 3 reads back as UDTV.
constexpr const char* kTvModeNames[] = {"L525", "L625", "L875", "UDTV"};
constexpr const char* kTriggerSetupCommandsEdgeChoices = "FALLing 0,RISing 1";

// ---- TV trigger -----------------------------------------------------------------------------

pxl_status SetTvMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The choice is checked before it is read. L875 is then refused on models where HasKrnTrigger()
  // is true, while the other three standards go straight to the control, which stores the choice's
  // own number.
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  if (p->choice == kTvL875 && g_InstrumentInfo.HasKrnTrigger()) return kIllegalParameterValue;
  return RemoteSetControl(p->choice, kGroupTrigger, kTrigTvStandard);
}

pxl_status QueryTvMode(sPxlParser* c, const sPxlCommand*, const char** reply) {
  const int32_t mode = TriggerChoice(kTrigTvStandard);
  // The range test guards the array index; a control value outside 0-3 passes a null keyword on
  // instead of reading past the names.
  return ReplyKeyword(c, reply, mode >= kTvL525 && mode <= kTvUser ? kTvModeNames[mode] : nullptr);
}

// The user-defined TV trigger's pulse time and edge: models with the secondary trigger chip have
// neither.
pxl_status SetUserPulseLess(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The model test comes before the parameter is looked at, so on these models the header itself
  // is reported as undefined whatever value follows it.
  if (g_InstrumentInfo.HasKrnTrigger()) return PXL_ERR_UNDEFINED_HEADER;
  return SetNumberParam(ParamAt(cmd, 0), kGroupTrigger, kTrigTvUserMaxTime);
}

pxl_status SetUserEdge(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (g_InstrumentInfo.HasKrnTrigger()) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  return RemoteSetControl(p->choice, kGroupTrigger, kTrigTvUserEdge);
}

pxl_status QueryUserEdge(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (g_InstrumentInfo.HasKrnTrigger()) return PXL_ERR_UNDEFINED_HEADER;
  // The reply uses the same choice list as the set command's parameter, so the edge is read back
  // with the keywords that set it.
  return QueryControlAs(c, kGroupTrigger, kTrigTvUserEdge, kReplyChoice,
                        kTriggerSetupCommandsEdgeChoices, reply);
}

// ---- the setup query ------------------------------------------------------------------------

constexpr int32_t kTriggerSetupCommandsAnalogInputs = 4;
// Signals 4 up to but not including 20, which makes 16 channels, named DIG0 to DIG15 in the
// queries.
constexpr int32_t kTriggerSetupCommandsDigitalChannels = kDigitalSignalEnd - kFirstDigitalSignal;

bool FourChannel() { return g_InstrumentInfo.IsFourChannel(); }

// "<query> CHAN1;<query> CHAN2;..." over the analog inputs (the external input last on a
// two-channel model), each followed by ";" except, with `last` false, the last one.
std::string OverInputs(const std::string& query, bool last = true) {
  std::string text;
  // Without four channels the three inputs are CHAN1, CHAN2 and EXT.
  const int32_t inputs = FourChannel() ? kTriggerSetupCommandsAnalogInputs : 3;
  for (int32_t n = 0; n < inputs; ++n) {
    const bool external = !FourChannel() && n == inputs - 1;
    text += query + (external ? std::string("EXT") : "CHAN" + std::to_string(n + 1));
    // With `last` false the final separator is dropped: "LTHR? " on a two-channel model gives
    // "LTHR? CHAN1;LTHR? CHAN2;LTHR? EXT".
    if (last || n + 1 < inputs) text += ";";
  }
  return text;
}

std::string Levels() { return OverInputs("LEV? "); }
std::string HighThresholds() { return OverInputs("HTHR? "); }
// The low thresholds close the messages they are used in, so they end without a separator; the
// high ones keep theirs because the low ones follow.
std::string LowThresholds() { return OverInputs("LTHR? ", false); }
std::string Coupling() { return g_InstrumentInfo.GetTriggerFeatureFlag() ? "COUP?;" : ""; }

// The logic queries of the analog inputs other than the clock `clock` (0-3), without the ";" of
// the last.
std::string AnalogLogic(int32_t clock) {
  std::string text;
  const int32_t inputs = FourChannel() ? kTriggerSetupCommandsAnalogInputs : 3;
  for (int32_t n = 0; n < inputs; ++n) {
    const bool external = !FourChannel() && n == inputs - 1;
    // On a two-channel model the external input is the third in the loop but has the clock value
    // 3, not 2. With clock 3, EXT is therefore the one skipped, leaving "LOG? CHAN1;LOG? CHAN2".
    const int32_t input = external ? kTriggerSetupCommandsAnalogInputs - 1 : n;
    if (input == clock) continue;
    // The separator goes in front of a query once there is text, so skipping the clock leaves no
    // stray ";" whether it is the first, a middle or the last input.
    if (!text.empty()) text += ";";
    text += external ? std::string("LOG? EXT") : "LOG? CHAN" + std::to_string(n + 1);
  }
  return text;
}

// The logic queries of the inputs by the state clock; `leaveClock` leaves a digital clock's own
// query out (the state trigger's list).
std::string LogicQueries(bool leaveClock) {
  const int32_t clock = TriggerChoice(kTrigClockSource);
  const bool analogClock = clock >= 0 && clock < kTriggerSetupCommandsAnalogInputs;
  // A nonzero result leaves the digital queries out: an analog clock still gets the other analog
  // inputs, and a clock outside 0-3 gets nothing.
  if (RequireMixedSignal() != 0) return analogClock ? AnalogLogic(clock) : "";
  std::string text;
  if (analogClock)
    text = AnalogLogic(clock) + ";";
  else if (clock >= kFirstDigitalSignal && clock < kDigitalSignalEnd)
    text = FourChannel() ? "LOG? CHAN1;LOG? CHAN2;LOG? CHAN3;LOG? CHAN4;" : "LOG? CHAN1;LOG? CHAN2;";
  else
    return "";
  // The clock is compared as a signal number, so clock 6 matches k = 2 and, with `leaveClock`,
  // DIG2 is left out. An analog clock matches no k, and all 16 digital queries are added.
  for (int32_t k = 0; k < kTriggerSetupCommandsDigitalChannels; ++k)
    if (!(leaveClock && clock == k + kFirstDigitalSignal))
      text += "LOG? DIG" + std::to_string(k) + ";";
  return text;
}

// A header without a leading colon continues at the level the one before it reached. After
// "ARM:SOUR?" the parser stands inside ARM, so the EVENt and TRIG parts have to start again from
// the root with their full path. An unknown delay type adds no queries.
std::string DelayQueries() {
  switch (TriggerChoice(kTrigDelayBy)) {
    case 0:
      return "ADV:MODE?;DEL:MODE?;TDLY:DEL?;ARM:SOUR?;SLOP?;"
             ":TRIG:ADV:DEL:TDLY:TRIG:SOUR?;SLOP?;";
    case 1:
      return "ADV:MODE?;DEL:MODE?;EDLY:ARM:SOUR?;SLOP?;"
             ":TRIG:ADV:DEL:EDLY:EVENt:DEL?;SOUR?;SLOP?;"
             ":TRIG:ADV:DEL:EDLY:TRIG:SOUR?;SLOP?;";
    default: return "";
  }
}

// The three modes share the head, the clock part and the thresholds, and differ in the time
// queries and the branch name. "CSO:EDGE?" leaves the parser inside CSO, where the level queries
// are asked; the thresholds belong to DSO, so the full path of the mode's branch is written out
// before them.
std::string SetupHoldQueries() {
  const std::string head = "ADV:MODE?;VIOL:MODE?;SET:MODE?;";
  const std::string tail = "CSO?;CSO:EDGE?;" + Levels();
  // "DSO:" is written once: the threshold queries after the first carry no path and stay at that
  // level.
  const std::string thresholds = "DSO:" + HighThresholds() + LowThresholds();
  switch (TriggerChoice(kTrigSetupHoldMode)) {
    case 0: return head + "SET:TIME?;" + tail + ":TRIG:ADV:VIOL:SET:SET:" + thresholds;
    case 1: return head + "HOLD:TIME?;" + tail + ":TRIG:ADV:VIOL:SET:HOLD:" + thresholds;
    case 2: return head + "SHOL:HTIM?;STIM?;" + tail + ":TRIG:ADV:VIOL:SET:SHOL:" + thresholds;
    default: return "";
  }
}

std::string ViolationQueries() {
  switch (TriggerChoice(kTrigViolType)) {
    case 0: return "ADV:MODE?;VIOL:MODE?;RUNT:DIR?;SOUR?;TQU?;";
    case 1: return SetupHoldQueries();
    case 2:
      // "SOUR?" asks for the source itself; "SOUR:" then goes down one level, where both sets of
      // thresholds are asked.
      return "ADV:MODE?;VIOL:MODE?;TRAN:GTH?;LTH?;TYPE?;SOUR?;SOUR:" + HighThresholds() +
             LowThresholds();
    case 3: return "ADV:MODE?;VIOL:MODE?;PWIDth:DIR?;POL?;SOUR?;WIDT?;";
    default: return "";
  }
}

// The three line standards share one list of queries, while the user-defined one has its own under
// UDTV.
std::string TvQueries() {
  const int32_t mode = TriggerChoice(kTrigTvStandard);
  if (mode >= kTvL525 && mode <= kTvL875)
    return "ADV:MODE?;TV:MODE?;STV:FIEL?;LINE?;SOUR?;SPOL?;STAN?;";
  if (mode == kTvUser) return "ADV:MODE?;TV:MODE?;UDTV:ENUM?;PGTH?;PLTH?;POL?;SOUR?;EDGE?;";
  return "";
}

// The edge trigger's general queries, its levels and its edge queries.
std::string EdgeBlock() {
  return "HOLD?;SWE?;" + Levels() + "EDGE:" + Coupling() + "SOUR?;SLOP?;";
}

std::string AdvancedQueries() {
  switch (TriggerChoice(kTrigAdvMode)) {
    case kAdvPattern:
      // "ADV:MODE?" has moved the parser into ADV, so ":TRIG:" brings it back for the edge queries
      // and ":TRIG:ADV:" returns it for the pattern's own. The state case works the same way.
      return "ADV:MODE?;:TRIG:" + EdgeBlock() + ":TRIG:ADV:MODE?;PATT:COND?;" + LogicQueries(false);
    case kAdvState:
      return "ADV:MODE?;:TRIG:" + EdgeBlock() + ":TRIG:ADV:MODE?;STAT:COND?;LTYP?;SLOP?;CLOC?;" +
             LogicQueries(true);
    case kAdvDelay: return DelayQueries();
    case kAdvViolation: return ViolationQueries();
    case kAdvTv: return TvQueries();
    case kAdvComm:
      // The serial source counts from 0 and the channel names from 1, so source 2 asks "LEV?
      // CHAN3".
      return "ADV:MODE?;:TRIG:HOLD?;SWE?;" +
             std::string(g_InstrumentInfo.GetTriggerFeatureFlag() ? "EDGE:COUP?;" : "") +
             ":TRIG:ADV:COMM:SOURCE?;POL?;LEV? CHAN" +
             std::to_string(TriggerChoice(kTrigSerialSource) + 1) + ";PATT?;BWID?;ENC?";
    default: return "";
  }
}

// The level query of the edge source; none for a source without a level (a digital input, the
// power line), whose query no level header accepts.
std::string EdgeLevel() {
  const int32_t source = TriggerChoice(kTrigEdgeSource);
  // The external input can appear as its keyword value or as its signal number; the latter counts
  // only where the model has an external trigger channel.
  const bool external = source == kExternalSourceKeyword ||
                        (source == kExternalInput && g_InstrumentInfo.HasExtTriggerChannel());
  if (source == kAuxiliarySourceKeyword) return "LEV? AUX;";
  // Tested before the channel range, so that an external source is asked for as EXT and not by a
  // channel number. On a four-channel model the value goes on to the range test instead.
  if (external && !FourChannel()) return "LEV? EXT;";
  if (source >= 0 && source < kTriggerSetupCommandsAnalogInputs)
    return "LEV? CHAN" + std::to_string(source + 1) + ";";
  return "";
}

// The level query stands before "EDGE:" because it belongs to the TRIG level. With source 0 and
// the feature flag set, this gives "HOLD?;SWE?;LEV? CHAN1;EDGE:COUP?;SOUR?;SLOP?;".
std::string EdgeQueries() {
  return "HOLD?;SWE?;" + EdgeLevel() +
         (g_InstrumentInfo.GetTriggerFeatureFlag() ? "EDGE:COUP?;SOUR?;SLOP?;" : "EDGE:SOUR?;SLOP?;");
}

pxl_status TriggerSetupCommandsQuerySetup(sPxlParser*, const sPxlCommand*, const char** message) {
  // The caller receives a pointer into this string, so it must outlive the call; the next call
  // overwrites it.
  static std::string text;  // handed over to the reply at once, on the GUI thread
  // The header settings come first so that the queries after them are answered with headers in
  // short form. ":TRIG" starts from the root again because "SYST:" has moved the parser down.
  text = ":SYST:HEAD ON;LONG OFF;:TRIG:MODE?;";
  switch (TriggerChoice(kTrigMode)) {
    case kTrigModeGlitch: text += "GLITch:POL?;SOUR?;WIDT?;"; break;
    case kTrigModeAdvanced: text += AdvancedQueries(); break;
    // A mode other than glitch or advanced is described as an edge trigger.
    default: text += EdgeQueries(); break;
  }
  text += "\n";
  *message = text.c_str();
  return 0;
}

}  // namespace

std::span<const sCommandHandler> TriggerSetupHandlers() {
  static const ParamList kNone = nullptr;
  // Built on the first call and kept, since the returned span refers to this array without owning
  // it. A null handler marks a direction the row does not provide: the setup command has no set
  // handler, the pulse time no query handler.
  static const sCommandHandler kHandlers[] = {
      {kCodeTvMode, SetTvMode, QueryTvMode, MakeParams({{kParamChoice, kTvModeChoices}}), kNone},
      {kCodeUserPulseLess, SetUserPulseLess, nullptr,
       MakeParams({{kParamNumber, nullptr, false, "S"}})},
      {kCodeUserEdge, SetUserEdge, QueryUserEdge,
       MakeParams({{kParamChoice, kTriggerSetupCommandsEdgeChoices}}), kNone},
      {kTriggerSetupCommandsCodeSetup, nullptr, TriggerSetupCommandsQuerySetup, kNone, kNone, false,
       true},
  };
  return kHandlers;
}
