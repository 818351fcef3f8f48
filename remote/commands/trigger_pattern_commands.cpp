// The pattern and the state trigger: the logic value of each input, the pattern condition with
// its times, the state clock with its edge, and the state condition.
#include <string>

#include "core/instrument_info.h"
#include "remote/commands/channel_list.h"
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
#include "settings/control_db.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_pattern.h"

namespace {

// Function codes.
constexpr uint32_t kCodePatternCondition = 396, kCodePatternLogic = 397, kCodeStateLogic = 398,
                   kCodeStateClock = 410, kCodeStateCondition = 411, kCodeStateSlope = 412,
                   kCodeStateLogicType = 454;

// The keyword ALL of the logic commands (no source keyword has this value).
constexpr int32_t kAllInputs = 100;
// The number has to equal kAllInputs, since SetLogic and QueryLogic recognise ALL by it.
constexpr const char* kTriggerPatternCommandsAll = "ALL 100";

// The numbers are the values stored in an input's pattern control and also the indexes into
// kValueNames, so both lists must keep the same order: 2 is DONTcare in either.
constexpr const char* kValueChoices =
    "HIGH 0,LOW 1,DONTcare 2,RISing 3,FALLing 4,EITHer 5";
constexpr const char* kValueNames[] = {"HIGH",    "LOW",     "DONTcare",
                                       "RISing",  "FALLing", "EITHer"};
constexpr int32_t kValueCount = static_cast<int32_t>(sizeof kValueNames / sizeof kValueNames[0]);

// POSitive and NEGative are second names for the edges 3 and 4. The numbers are those of RISing
// and FALLing in kValueChoices, so an edge can be written straight into a pattern control.
constexpr const char* kEdgeChoices = "RISing 3,POSitive 3,FALLing 4,NEGative 4";

constexpr int32_t kCondEntered = 0, kCondExited = 1, kCondGreater = 2, kCondLess = 3,
                  kCondRange = 4;
// GT and GTHan, like LT and LTHan, share a number, so a query answers the short form whichever was
// sent.
constexpr const char* kConditionChoices =
    "ENTered 0,EXITed 1,GT 2,GTHan 2,LT 3,LTHan 3,RANGe 4";
constexpr const char* kConditionEndChoices = "PEXits 0,TIMeout 1";
constexpr int32_t kEndTimeout = 1, kEndPatternExits = 0;

constexpr const char* kStateConditionChoices = "FALSe 0,TRUe 1,NOTPresent 2,PRESent 3";
constexpr const char* kLogicTypeChoices = "NAND 0,AND 1";

// The state clock's values that name no input: none, and the external input of a two-channel
// model.
constexpr int32_t kNoClock = 36, kExternalClock = 39;
constexpr int32_t kAnalogInputs = 4;

bool TriggerPatternCommandsGiven(const sPxlParam* p) { return p && p->type != PXL_PARAM_DEFAULT; }

// ---- logic values ---------------------------------------------------------------------------

pxl_status SetInputValue(int32_t sourceKeyword, int32_t value) {
  // The keyword is mapped to a signal and the signal to its pattern control; if either step fails
  // the input is refused and nothing is written.
  const int32_t signal = TriggerSourceToSignalAlt(sourceKeyword);
  if (signal < 0) return kIllegalParameterValue;
  const sControl* control = GetPatternControl(signal);
  if (!control) return kIllegalParameterValue;
  return RemoteSetControl(value, control->group, control->id);
}

// Every input the pattern covers, in order, except `skip` (a signal; -1 for none).
pxl_status SetAllInputs(int32_t value, int32_t skip) {
  const bool two = g_InstrumentInfo.IsTwoChannel();
  // On a two-channel model the loop takes the first three entries, 0, 1 and the external keyword,
  // and the final 3 is not reached. Otherwise all four channels 0 to 3 are taken.
  const int32_t analog[] = {0, 1, two ? kExternalSourceKeyword : 2, 3};
  for (int32_t i = 0; i < (two ? 3 : kAnalogInputs); ++i) {
    const int32_t signal = TriggerSourceToSignalAlt(analog[i]);
    if (signal < 0) return kIllegalParameterValue;
    // The skipped input is compared in both forms, as mapped signal and as keyword, because the
    // external input can differ between the two.
    if (signal == skip || analog[i] == skip) continue;
    // The first failure ends the command, and the inputs before it keep the new value.
    if (const pxl_status s = SetInputValue(analog[i], value)) return s;
  }
  // Without digital channels the work is complete after the analog inputs, so this is a success; a
  // channel list, which can name digital channels alone, is refused in the same case.
  if (RequireMixedSignal() != 0) return 0;
  for (int32_t k = kFirstDigitalSignal; k < kDigitalSignalEnd; ++k) {
    const int32_t signal = TriggerSourceToSignalAlt(k);
    if (signal < 0) return kIllegalParameterValue;
    if (signal == skip) continue;
    if (const pxl_status s = SetInputValue(k, value)) return s;
  }
  return 0;
}

// The digital channels of a channel list.
pxl_status SetListedInputs(const sPxlParam* list, int32_t value) {
  if (RequireMixedSignal() != 0) return kIllegalParameterValue;
  // The parsed list is not passed between these calls but held elsewhere: this clears it,
  // ParseChannelList fills it and ForEachListedChannel walks it, so the order must stay.
  ResetChannelList();
  // The text is copied by its length because the parser wants a terminated string, and a null text
  // becomes an empty one.
  const std::string text(list->text ? list->text : "", list->text ? list->length : 0);
  if (const pxl_status s = ParseChannelList(text.c_str())) return s;
  // The list counts digital channels from 0, so channel 3 becomes the fourth digital signal.
  return ForEachListedChannel(
      [value](int32_t channel) { return SetInputValue(channel + kFirstDigitalSignal, value); });
}

// A string is taken as a channel list and a keyword as ALL or one input. `skip` has an effect with
// ALL alone; an input named directly or in a list is written even if it is the one to skip.
pxl_status SetLogic(const sPxlCommand* cmd, int32_t value, int32_t skip) {
  const sPxlParam* input = ParamAt(cmd, 0);
  if (input && input->type == PXL_PARAM_STRING) return SetListedInputs(input, value);
  if (!IsChoice(input)) return kIllegalParameterValue;
  if (input->choice == kAllInputs) return SetAllInputs(value, skip);
  return SetInputValue(input->choice, value);
}

int32_t ValueOf(const sPxlCommand* cmd) {
  const sPxlParam* p = ParamAt(cmd, 1);
  return IsChoice(p) ? p->choice : -1;
}

pxl_status SetPatternLogic(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The -1 as last argument means that ALL leaves out no input.
  return SetLogic(cmd, ValueOf(cmd), -1);
}

pxl_status SetStateLogic(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t value = ValueOf(cmd);
  // DONTcare and the edges pass unchanged, while a value outside the range, such as the -1 of a
  // missing keyword, becomes high.
  if (value < kPatternLow || value > kPatternEither) value = kPatternHigh;
  // The clock input's pattern control holds the clock's edge. Skipping it lets ALL set the other
  // inputs without destroying the clock.
  return SetLogic(cmd, value, TriggerChoice(kTrigClockSource));
}

void AppendValueName(sPxlParser* c, int32_t value) {
  // A value outside the name table adds nothing to the reply, which keeps the index within the
  // array.
  if (value >= 0 && value < kValueCount) AppendResponseKeyword(c, kValueNames[value]);
}

pxl_status QueryLogic(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const sPxlParam* input = ParamAt(cmd, 0);
  // A query answers for one input, so ALL is refused although the parameter list knows the
  // keyword.
  if (!IsChoice(input) || input->choice == kAllInputs) return kIllegalParameterValue;
  const int32_t signal = TriggerSourceToSignalAlt(input->choice);
  if (signal < 0) return kIllegalParameterValue;
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  AppendInputName(c, signal);
  // An input without a pattern control still gives a successful reply, which then has no value in
  // it.
  if (const sControl* control = GetPatternControl(signal))
    AppendValueName(c, TriggerChoice(control->id));
  return 0;
}

// ---- state clock, slope and condition -------------------------------------------------------

pxl_status SetStateClock(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The state mode is put in force first, and if that fails no input is touched.
  if (const pxl_status s = RemoteSetControl(kAdvState, kGroupTrigger, kTrigAdvMode)) return s;
  const sPxlParam* input = ParamAt(cmd, 0);
  const int32_t signal = TriggerSourceToSignalAlt(IsChoice(input) ? input->choice : -1);
  if (signal < 0) return kIllegalParameterValue;
  const sControl* control = GetPatternControl(signal);
  if (!control) return kIllegalParameterValue;
  const sPxlParam* edge = ParamAt(cmd, 1);
  // Without an edge in the command the clock takes the edge held in kTrigPatternLastEdge.
  const int32_t value = IsChoice(edge) ? edge->choice : TriggerChoice(kTrigPatternLastEdge);
  // The clock is chosen by writing an edge into the input's pattern control, not by writing
  // kTrigClockSource, which QueryStateClock reads.
  return RemoteSetControl(value, control->group, control->id);
}

pxl_status QueryStateClock(sPxlParser* c, const sPxlCommand*, const char** reply) {
  const int32_t clock = TriggerChoice(kTrigClockSource);
  std::string name;
  // The external input of a two-channel model is held as 39, or as the fourth input it stands for.
  const bool external = clock == kExternalClock || clock == kAnalogInputs - 1;
  // This test must precede the channel range: the value 3 is EXTernal on a two-channel model and
  // CHANnel4 on the others. A clock value of 1 gives CHANnel2 on either.
  if (external && g_InstrumentInfo.IsTwoChannel())
    name = "EXTernal";
  else if (clock == kNoClock)
    name = "DONTcare";
  else if (clock >= 0 && clock < kAnalogInputs)
    name = "CHANnel" + std::to_string(clock + 1);
  else
    name = "DIGital" + std::to_string(clock - kFirstDigitalSignal);
  return ReplyKeyword(c, reply, name.c_str());
}

// The clock input's pattern control (null without a clock).
const sControl* ClockControl() { return GetPatternControl(TriggerChoice(kTrigClockSource)); }

pxl_status SetStateSlope(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sControl* control = ClockControl();
  // Without a clock there is no control to hold the edge, and this is reported before the
  // parameter is checked.
  if (!control) return SettingsConflict();
  const sPxlParam* edge = ParamAt(cmd, 0);
  if (!IsChoice(edge)) return kIllegalParameterValue;
  return RemoteSetControl(edge->choice, control->group, control->id);
}

pxl_status QueryStateSlope(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  // Without a clock the reply stays without a value and the query still succeeds, unlike the set
  // command.
  if (const sControl* control = ClockControl()) AppendValueName(c, TriggerChoice(control->id));
  return 0;
}

constexpr int32_t kConditionValues = 2;  // TRUe and PRESent are 1, FALSe and NOTPresent 0

pxl_status SetStateCondition(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  // The remainder folds the two pairs of keywords onto one switch: PRESent is 3 and gives 1,
  // NOTPresent is 2 and gives 0.
  return RemoteSetControl(p->choice % kConditionValues, kGroupTrigger, kTrigStateLogic);
}

pxl_status QueryStateCondition(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // The control does not keep which pair was used, so PRESent reads back as TRUE.
  return ReplyKeyword(c, reply, TriggerChoice(kTrigStateLogic) != 0 ? "TRUE" : "FALSe");
}

pxl_status SetLogicType(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  // This is the control SetStateCondition writes too: AND stores the same 1 as TRUe and NAND the
  // same 0 as FALSe, so the later command of the two wins.
  return RemoteSetControl(p->choice, kGroupTrigger, kTrigStateLogic);
}

pxl_status QueryLogicType(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlAs(c, kGroupTrigger, kTrigStateLogic, kReplyChoice, kLogicTypeChoices, reply);
}

// ---- pattern condition ----------------------------------------------------------------------

pxl_status TriggerPatternCommandsSetTime(const sPxlParam* p, int32_t id) {
  return SetNumberParam(p, kGroupTrigger, id);
}

pxl_status SetPatternCondition(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* kind = ParamAt(cmd, 0);
  const sPxlParam* time = ParamAt(cmd, 1);
  const sPxlParam* third = ParamAt(cmd, 2);
  const int32_t condition = IsChoice(kind) ? kind->choice : -1;
  if (condition < kCondEntered || condition > kCondRange) return kIllegalParameterValue;
  // The condition is written before its times, so a time refused below leaves the new condition in
  // force with the earlier time.
  if (const pxl_status s = RemoteSetControl(condition, kGroupTrigger, kTrigPatternQual)) return s;
  switch (condition) {
    case kCondGreater: {
      // A condition without a time is complete: the stored time is kept and the command succeeds.
      if (!TriggerPatternCommandsGiven(time)) return 0;
      if (const pxl_status s = TriggerPatternCommandsSetTime(time, kTrigPatternGtTime)) return s;
      // For GT the third parameter counts when it is a keyword; a number in this place is passed
      // over without an error.
      if (!IsChoice(third)) return 0;
      const int32_t end = third->choice == kEndTimeout ? kEndTimeout : kEndPatternExits;
      return RemoteSetControl(end, kGroupTrigger, kTrigPatternTimeout);
    }
    case kCondLess:
      return TriggerPatternCommandsGiven(time)
                 ? TriggerPatternCommandsSetTime(time, kTrigPatternLtTime)
                 : 0;
    case kCondRange: {
      if (!TriggerPatternCommandsGiven(time)) return 0;
      if (const pxl_status s = TriggerPatternCommandsSetTime(time, kTrigPatternRangeMin)) return s;
      // With one time given, just the lower limit changes and the upper one keeps its value.
      if (!TriggerPatternCommandsGiven(third)) return 0;
      // The parameter list admits a keyword here for the sake of GT, so RANGe has to refuse it
      // itself.
      if (IsChoice(third)) return kIllegalParameterValue;
      return TriggerPatternCommandsSetTime(third, kTrigPatternRangeMax);
    }
    // ENTered and EXITed have no times, and any that were sent are ignored.
    default: return 0;
  }
}

// The keyword, and for the timed conditions a comma and the time(s).
pxl_status QueryPatternCondition(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  // Puts the comma before the time, so the replies take the form GT,time,PEXits or
  // RANGe,time,time. The reply must have been begun before the first use.
  const auto time = [c](int32_t id) {
    AppendToReply(c, ",");
    return QueryControlFolded(c, FindControl(kGroupTrigger, id));
  };
  switch (TriggerChoice(kTrigPatternQual)) {
    case kCondEntered: AppendResponseKeyword(c, "ENTered"); return 0;
    case kCondExited: AppendResponseKeyword(c, "EXITed"); return 0;
    case kCondGreater:
      AppendResponseKeyword(c, "GT");
      if (const pxl_status s = time(kTrigPatternGtTime)) return s;
      AppendToReply(c, ",");
      AppendResponseKeyword(c,
                            TriggerChoice(kTrigPatternTimeout) == kEndTimeout ? "TIMeout" : "PEXits");
      return 0;
    case kCondLess: AppendResponseKeyword(c, "LT"); return time(kTrigPatternLtTime);
    case kCondRange:
      AppendResponseKeyword(c, "RANGe");
      if (const pxl_status s = time(kTrigPatternRangeMin)) return s;
      return time(kTrigPatternRangeMax);
    default: return 0;
  }
}

}  // namespace

std::span<const sCommandHandler> TriggerPatternHandlers() {
  static const ParamList kNone = nullptr;
  // The string is static because the parameter lists below are static too and are given pointers
  // to its characters. It has to be built before them.
  static const std::string inputs =
      std::string(TriggerSourceChoices()) + "," + kTriggerPatternCommandsAll;
  static const ParamList kLogic =
      MakeParams({{kParamStringOrChoice, inputs.c_str()}, {kParamChoice, kValueChoices}});
  static const ParamList kInput = MakeParams({{kParamChoice, inputs.c_str()}});
  static const ParamList kClock = MakeParams(
      {{kParamChoice, TriggerSourceChoices()}, {kParamChoice, kEdgeChoices, true}});
  // The third parameter takes a number or a keyword because its meaning depends on the first: the
  // end condition for GT, the upper time for RANGe.
  static const ParamList kCondition =
      MakeParams({{kParamChoice, kConditionChoices},
                  {kParamNumber, nullptr, true, "S"},
                  {kParamNumberOrChoice, kConditionEndChoices, true, "S"}});
  // Both logic commands share QueryLogic, since the pattern and the state trigger use the same
  // input controls.
  static const sCommandHandler kHandlers[] = {
      {kCodePatternCondition, SetPatternCondition, QueryPatternCondition, kCondition, kNone},
      {kCodePatternLogic, SetPatternLogic, QueryLogic, kLogic, kInput},
      {kCodeStateLogic, SetStateLogic, QueryLogic, kLogic, kInput},
      {kCodeStateClock, SetStateClock, QueryStateClock, kClock, kNone},
      {kCodeStateCondition, SetStateCondition, QueryStateCondition,
       MakeParams({{kParamChoice, kStateConditionChoices}}), kNone},
      {kCodeStateLogicType, SetLogicType, QueryLogicType,
       MakeParams({{kParamChoice, kLogicTypeChoices}}), kNone},
      {kCodeStateSlope, SetStateSlope, QueryStateSlope, MakeParams({{kParamChoice, kEdgeChoices}}),
       kNone},
  };
  return kHandlers;
}
