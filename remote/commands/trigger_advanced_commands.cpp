// The advanced trigger mode with the separate input patterns of the pattern and the state
// trigger, the violation triggers (setup/hold mode, transition, pulse width) and the
// communication trigger with its bit pattern.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/instrument_info.h"
#include "remote/commands/command_params.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_support.h"
#include "remote/commands/trigger_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_scan.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_pattern.h"
#include "trigger/model/trig_services.h"

namespace {

// Function codes.
constexpr uint32_t kCodeAdvancedMode = 395, kCodeSetupHoldMode = 433,
                   kCodeTransitionGreater = 448, kCodeTransitionLess = 449,
                   kCodeWidthDirection = 450, kCodeWidth = 451, kCodeWidthPolarity = 453,
                   kCodeCommPattern = 456, kCodeCommPolarity = 458, kCodeCommEncoding = 459,
                   kCodeCommBandwidth = 460;

// The number after a name is the value the parsed keyword carries. SetAdvancedMode compares it
// with the kAdv constants and then writes it to the control unchanged, so the numbers must agree
// with both.
constexpr const char* kAdvancedModeChoices =
    "PATTern 0,STATe 1,DELay 2,VIOLation 3,TV 4,COMM 5";
constexpr const char* kSetupHoldChoices = "SETup 0,HOLD 1,SHOLd 2";
constexpr const char* kDirectionChoices = "LTHan 0,GTHan 1";
// These numbers equal kPositive and kNegative, which SetPolarityOf compares against. The same list
// also turns the communication polarity back into a keyword in QueryCommPolarity.
constexpr const char* kPolarityChoices = "POSitive 1,NEGative 0";
constexpr const char* kEncodingChoices = "RZ 0,NRZ 1";
constexpr int32_t kPositive = 1, kNegative = 0;
constexpr int32_t kTransitionGreater = 1, kTransitionLess = 0;
// The transition time shares its control with the setup time.
constexpr int32_t kTransitionTime = kTrigSetupTime;

// ---- the pattern sets -----------------------------------------------------------------------

// The inputs of the pattern controls.
constexpr int32_t kPatternInputs = kTrigLastPattern - kTrigFirstPattern + 1;

// The saved input patterns of the pattern and the state trigger, for this run (not saved with
// the setup); both start with every input don't care.
struct sPatternSets {
  int32_t pattern[kPatternInputs];
  int32_t state[kPatternInputs];
  sPatternSets() {
    // The first change to the pattern or the state mode writes one of these arrays into the
    // controls before any command has filled it, so the entries need a defined start value.
    for (int32_t i = 0; i < kPatternInputs; ++i) pattern[i] = state[i] = kPatternDontCare;
  }
};
// The sets are built on the first call and live until the program ends, so a pattern kept by one
// command is still there for a later one.
sPatternSets& Sets() {
  static sPatternSets sets;
  return sets;
}

// Keeps the patterns in force in `keep` and brings `restore` back into the pattern controls;
// each write's status is not looked at.
void SwapPatterns(int32_t* keep, const int32_t* restore) {
  // The whole pattern is read before the first write, so `keep` is one snapshot of the old
  // controls. The two arrays must be different ones, otherwise this loop would overwrite the
  // values still to be restored.
  for (int32_t i = 0; i < kPatternInputs; ++i) keep[i] = TriggerChoice(kTrigFirstPattern + i);
  for (int32_t i = 0; i < kPatternInputs; ++i)
    RemoteSetControl(restore[i], kGroupTrigger, kTrigFirstPattern + i);
}

// A number of a parameter that takes one (a double), or false.
bool TriggerAdvancedCommandsNumberOf(const sPxlParam* p, double* value) {
  // The type and the numeric type are tested before the double is read from the number's value. On
  // false `*value` is left as it was, so callers must look at the result first.
  if (!p || p->type != PXL_PARAM_NUMBER || p->number.numeric_type != PXL_NUM_DOUBLE) return false;
  *value = p->number.value.d;
  return true;
}

// A number truncated toward zero, when an integer holds it.
bool Truncated(double value, int32_t* out) {
  const double whole = std::trunc(value);
  // The range is tested on the double, because casting a value an int32_t cannot hold is
  // undefined. Written as a negated condition it also refuses NaN, which fails both comparisons.
  if (!(whole >= INT32_MIN && whole <= INT32_MAX)) return false;
  *out = static_cast<int32_t>(whole);
  return true;
}

// A keyword's value, or a number truncated; -1 for anything else.
int32_t ChoiceOrNumber(const sPxlParam* p) {
  if (IsChoice(p)) return p->choice;
  double value = 0;
  int32_t whole = -1;
  // 1.9 gives 1 and -0.5 gives 0. The number -1 gives -1 as well, so a caller cannot tell it from
  // a parameter that is missing or of another type.
  return TriggerAdvancedCommandsNumberOf(p, &value) && Truncated(value, &whole) ? whole : -1;
}

// Choosing PATTern keeps the controls' values as the state set and loads the pattern set; choosing
// STATe does the reverse. The swap comes before the mode is written, so the new mode finds its own
// pattern in the controls. The status returned is that of the mode write.
pxl_status SetAdvancedMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  const int32_t mode = IsChoice(p) ? p->choice : -1;
  sPatternSets& sets = Sets();
  switch (mode) {
    case kAdvPattern: SwapPatterns(sets.state, sets.pattern); break;
    case kAdvState: SwapPatterns(sets.pattern, sets.state); break;
    // TV is refused on these models before anything is written, so the mode in force stays.
    case kAdvTv:
      if (g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel())
        return kIllegalParameterValue;
      break;
    // These modes leave the pattern controls and both saved sets as they are.
    case kAdvDelay:
    case kAdvViolation:
    case kAdvComm: break;
    // A missing parameter or one that is no keyword arrives here as -1, and nothing has been
    // written by then.
    default: return kIllegalParameterValue;
  }
  return RemoteSetControl(mode, kGroupTrigger, kTrigAdvMode);
}

// ---- violation triggers ---------------------------------------------------------------------

pxl_status TriggerAdvancedCommandsSetChoiceOf(const sPxlCommand* cmd, int32_t id) {
  // The keyword's number is written as the control's value, so the choice list a command is
  // registered with has to use the control's own values.
  const sPxlParam* p = ParamAt(cmd, 0);
  return IsChoice(p) ? RemoteSetControl(p->choice, kGroupTrigger, id) : kIllegalParameterValue;
}

pxl_status SetSetupHoldMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return TriggerAdvancedCommandsSetChoiceOf(cmd, kTrigSetupHoldMode);
}
pxl_status QuerySetupHoldMode(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlAs(c, kGroupTrigger, kTrigSetupHoldMode, kReplyChoice, kSetupHoldChoices,
                        reply);
}

pxl_status SetTransition(const sPxlCommand* cmd, int32_t direction) {
  // The direction goes first, and if it is refused the time stays untouched. If the time is
  // refused afterwards, the new direction remains set.
  if (const pxl_status s = RemoteSetControl(direction, kGroupTrigger, kTrigTransitionQual)) return s;
  return SetNumberParam(ParamAt(cmd, 0), kGroupTrigger, kTransitionTime);
}
pxl_status SetTransitionGreater(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetTransition(cmd, kTransitionGreater);
}
pxl_status SetTransitionLess(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetTransition(cmd, kTransitionLess);
}
// Both answer the transition time, whatever the direction.
pxl_status QueryTransitionTime(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlById(c, kGroupTrigger, kTransitionTime, reply);
}

// Polarities: POSitive (or the number 1) is positive, anything else negative.
pxl_status SetPolarityOf(const sPxlCommand* cmd, int32_t id) {
  // No parameter is refused here. 1.7 is truncated to 1 and means positive, while 2, NEGative and
  // a missing parameter (-1) all end up negative.
  const int32_t value = ChoiceOrNumber(ParamAt(cmd, 0)) == kPositive ? kPositive : kNegative;
  return RemoteSetControl(value, kGroupTrigger, id);
}

pxl_status SetWidthPolarity(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetPolarityOf(cmd, kTrigWidthPolarity);
}
pxl_status QueryWidthPolarity(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyKeyword(c, reply,
                      TriggerChoice(kTrigWidthPolarity) == kPositive ? "POSitive" : "NEGative");
}

pxl_status SetWidthDirection(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return TriggerAdvancedCommandsSetChoiceOf(cmd, kTrigWidthQual);
}
pxl_status QueryWidthDirection(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlAs(c, kGroupTrigger, kTrigWidthQual, kReplyChoice, kDirectionChoices, reply);
}

pxl_status SetWidth(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetNumberParam(ParamAt(cmd, 0), kGroupTrigger, kTrigWidth);
}
pxl_status QueryWidth(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlById(c, kGroupTrigger, kTrigWidth, reply);
}

// ---- communication trigger ------------------------------------------------------------------

constexpr int32_t kCommBits = kTrigSerialCount - kTrigSerialSymbol1;

// Each number n is stored as the symbol 1 - n (1 gives 0, 0 gives 1, -1 gives 2, as the bit
// controls' entries name them); then the count, and the pattern is made valid for its encoding.
pxl_status SetCommPattern(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The count is both the index of the next symbol control and, after the loop, the length of the
  // pattern.
  int32_t count = 0;
  for (; count < kCommBits; ++count) {
    const sPxlParam* p = ParamAt(cmd, count);
    // The first parameter left out ends the pattern, and parameters after it are not read.
    if (!p || p->type == PXL_PARAM_DEFAULT) break;
    double number = 0;
    if (!TriggerAdvancedCommandsNumberOf(p, &number)) return kIllegalParameterValue;
    int32_t symbol = 0;
    // The difference is truncated, not rounded: 0.4 gives 0.6 and so symbol 0, the same as the
    // number 1. A result an int32_t cannot hold is refused here; a smaller misfit such as 5, which
    // gives -4, is left to the control write.
    if (!Truncated(1.0f - static_cast<float>(number), &symbol)) return PXL_ERR_OUT_OF_RANGE;
    // Symbols are written while the parameters are read, so an error at the third number leaves
    // the first two changed and the old count in force.
    if (const pxl_status s = RemoteSetControl(symbol, kGroupTrigger, kTrigSerialSymbol1 + count))
      return s;
  }
  if (count == 0) return PXL_ERR_MISSING_PARAMETER;
  // The numbers 1, 0, -1 have written the symbols 0, 1, 2 by now and give the count 3.
  // CheckSerialPattern has to follow, since it looks at the pattern as stored, and its status
  // becomes the command's.
  if (const pxl_status s = RemoteSetControl(count, kGroupTrigger, kTrigSerialCount)) return s;
  return static_cast<pxl_status>(CheckSerialPattern());
}

// The names of the bits in use (at least one), separated by commas, without blanks.
pxl_status QueryCommPattern(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  int32_t count = GetControlRounded(kGroupTrigger, kTrigSerialCount);
  // The limits keep the index below within the symbol controls, whatever the count control holds.
  if (count < 1) count = 1;
  if (count > kCommBits) count = kCommBits;
  // The names are gathered here and not in the reply, so a bit that fails to answer leaves no
  // partial list behind.
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    sControl* bit = FindControl(kGroupTrigger, kTrigSerialSymbol1 + i);
    char name[kHeaderBufferSize] = "";
    sControlRequest request{};
    if (const uint16_t s = QueryControl(bit, &request, name, sizeof name))
      return static_cast<pxl_status>(s);
    if (i) text += ',';
    text += name;
  }
  std::string clean;
  for (char ch : text)
    if (ch != ' ' && ch != '\t') clean += ch;
  AppendToReply(c, clean.c_str());
  return 0;
}

pxl_status SetCommPolarity(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetPolarityOf(cmd, kTrigSerialPolarity);
}
pxl_status QueryCommPolarity(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlAs(c, kGroupTrigger, kTrigSerialPolarity, kReplyChoice, kPolarityChoices,
                        reply);
}

pxl_status SetCommEncoding(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return TriggerAdvancedCommandsSetChoiceOf(cmd, kTrigSerialKind);
}
pxl_status QueryCommEncoding(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlAs(c, kGroupTrigger, kTrigSerialKind, kReplyChoice, kEncodingChoices, reply);
}

pxl_status SetCommBandwidth(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The number goes into the bit time control without conversion and the query reads that control
  // back, so both commands speak of the same quantity.
  return SetNumberParam(ParamAt(cmd, 0), kGroupTrigger, kTrigSerialBitTime);
}
pxl_status QueryCommBandwidth(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlById(c, kGroupTrigger, kTrigSerialBitTime, reply);
}

ParamList Choice(const char* choices) { return MakeParams({{kParamChoice, choices}}); }
ParamList Seconds() { return MakeParams({{kParamNumber, nullptr, false, "S"}}); }

}  // namespace

std::span<const sCommandHandler> TriggerAdvancedHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kPolarity = MakeParams(
      {{kParamNumberOrChoice, kPolarityChoices}});
  // One number is required and the five after it may be left out; SetCommPattern takes the first
  // gap as the end of the pattern.
  static const ParamList kBits = MakeParams({{kParamNumber},
                                             {kParamNumber, nullptr, true},
                                             {kParamNumber, nullptr, true},
                                             {kParamNumber, nullptr, true},
                                             {kParamNumber, nullptr, true},
                                             {kParamNumber, nullptr, true}});
  // The table is static because the returned span points into it. The polarity commands take a
  // number or a keyword, which is why their setters go through ChoiceOrNumber, while the other
  // keyword commands accept a keyword alone.
  static const sCommandHandler kHandlers[] = {
      {kCodeAdvancedMode, SetAdvancedMode, nullptr, Choice(kAdvancedModeChoices)},
      {kCodeSetupHoldMode, SetSetupHoldMode, QuerySetupHoldMode, Choice(kSetupHoldChoices), kNone},
      {kCodeTransitionGreater, SetTransitionGreater, QueryTransitionTime, Seconds(), kNone},
      {kCodeTransitionLess, SetTransitionLess, QueryTransitionTime, Seconds(), kNone},
      {kCodeWidthPolarity, SetWidthPolarity, QueryWidthPolarity, kPolarity, kNone},
      {kCodeWidthDirection, SetWidthDirection, QueryWidthDirection, Choice(kDirectionChoices),
       kNone},
      {kCodeWidth, SetWidth, QueryWidth, Seconds(), kNone},
      {kCodeCommPattern, SetCommPattern, QueryCommPattern, kBits, kNone},
      {kCodeCommPolarity, SetCommPolarity, QueryCommPolarity, kPolarity, kNone},
      {kCodeCommEncoding, SetCommEncoding, QueryCommEncoding, Choice(kEncodingChoices), kNone},
      {kCodeCommBandwidth, SetCommBandwidth, QueryCommBandwidth,
       MakeParams({{kParamNumber}}), kNone},
  };
  return kHandlers;
}
