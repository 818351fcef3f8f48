// The trigger mode, the edge trigger, the trigger sources of every mode and the trigger levels
// and thresholds of the inputs.
#include <string>

#include "core/instrument_info.h"
#include "remote/commands/command_params.h"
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
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "trigger/model/trig_group.h"

namespace {

// Function codes.
constexpr uint32_t kCodeEdgeSlope = 382, kCodeEdgeSource = 383, kCodeGlitchSource = 385,
                   kCodeHysteresis = 388, kCodeEdgeCoupling = 389, kCodeLevel = 390,
                   kCodeLowThreshold = 391, kCodeLevelLimits = 392, kTriggerCommandsCodeMode = 393,
                   kCodeArmSource = 403, kCodeEventSource = 406, kCodeDelaySource = 407,
                   kCodeStvSource = 417, kCodeUdtvSource = 425, kCodeDataSource = 431,
                   kCodeWidthSource = 452, kCodeCommSource = 457, kCodeLevelTestLimits = 474,
                   kCodeLowThresholdTestLimits = 475, kCodeSetupClock = 435,
                   kCodeSetupClockLevel = 437, kCodeHoldClock = 439, kCodeHoldClockLevel = 441,
                   kCodeSetupHoldClock = 444, kCodeSetupHoldClockLevel = 446;

// Controls of an input's channel group: the edge slope, the level and the low threshold.
constexpr int32_t kChannelSlopeId = 16, kChannelLevelId = 17, kChannelLowThresholdId = 20;

// Keywords of the commands' parameters.
constexpr int32_t kModeRefused = 10;  // the mode keywords this command does not take
// Every mode but the first three shares the number 10. Those keywords are known to the parser and
// then refused by TriggerCommandsSetMode, which needs one comparison for all of them.
constexpr const char* kTriggerCommandsModeChoices =
    "EDGe 0,GLITch 1,ADVanced 2,PATTern 10,STATe 10,DELay 10,DTIMe 10,TDLY 10,DEVents 10,EDLY 10,"
    "GLTHan 10,GGTHan 10,TV 10,STV 10,UDTV 10";
// The numbers are the control's values and have a gap: 2 belongs to no keyword here.
constexpr const char* kHysteresisChoices = "NORMal 0,NREJect 1,HSENsitivity 3";
constexpr const char* kSlopeChoices = "NEGative 0,POSitive 1,EITHer 2";
// HFReject and BWLimit are two names for the value 2, so the control cannot tell which of them was
// sent.
constexpr const char* kCouplingChoices = "DC 0,AC 1,HFReject 2,BWLimit 2,LFReject 3";
constexpr int32_t kHysteresisNoiseReject = 1, kHysteresisHigh = 3, kHysteresisNormal = 0;
constexpr int32_t kSlopeNegative = 0, kSlopePositive = 1, kSlopeEither = 2;

// The mode codes in which the low threshold means nothing.
bool LowThresholdRefused() {
  // Modes not listed, such as runt, setup, hold and transition, fall to the default and allow the
  // low threshold. A new mode code is therefore allowed until it is added to this list.
  switch (GetTriggerModeCode()) {
    case kModeCodeEdge:
    case kModeCodeGlitch:
    case kModeCodePattern:
    case kModeCodeState:
    case kModeCodeEventDelay:
    case kModeCodeTimeDelay:
    case kModeCodeTvLines:
    case kModeCodeTvUser:
    case kModeCodePulseWidth:
    case kModeCodeComm: return true;
    default: return false;
  }
}

// The -1 for a missing or non-keyword parameter is handled by the callers in different ways: the
// mode and source commands refuse it, while hysteresis and edge slope turn it into their default
// value.
int32_t ChoiceOf(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = ParamAt(cmd, n);
  return IsChoice(p) ? p->choice : -1;
}

// ---- mode and hysteresis --------------------------------------------------------------------

pxl_status TriggerCommandsSetMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t mode = ChoiceOf(cmd, 0);
  // Both ends matter: a parameter that is no keyword comes in as -1, and the keywords of the
  // advanced modes come in as 10. EDGe, GLITch and ADVanced pass as 0, 1 and 2.
  if (mode < kTrigModeEdge || mode >= kModeRefused) return kIllegalParameterValue;
  return RemoteSetControl(mode, kGroupTrigger, kTrigMode);
}

pxl_status TriggerCommandsQueryMode(sPxlParser* c, const sPxlCommand*, const char** reply) {
  switch (TriggerChoice(kTrigMode)) {
    case kTrigModeEdge: return ReplyKeyword(c, reply, "EDGE");
    case kTrigModeGlitch: return ReplyKeyword(c, reply, "GLITch");
    case kTrigModeAdvanced: return ReplyKeyword(c, reply, "ADVanced");
    // A control value without a keyword gets a reply without text and no error of its own.
    default: return ReplyText(c, reply, nullptr);
  }
}

pxl_status SetHysteresis(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t k = ChoiceOf(cmd, 0);
  // The two special settings pass through, and any other input, including a missing keyword (-1),
  // selects normal and is not refused.
  const int32_t value = k == kHysteresisNoiseReject || k == kHysteresisHigh ? k : kHysteresisNormal;
  return RemoteSetControl(value, kGroupTrigger, kTrigSensitivity);
}

pxl_status QueryHysteresis(sPxlParser* c, const sPxlCommand*, const char** reply) {
  switch (TriggerChoice(kTrigSensitivity)) {
    case kHysteresisNormal: return ReplyKeyword(c, reply, "NORMal");
    case kHysteresisNoiseReject: return ReplyKeyword(c, reply, "NREJect");
    case kHysteresisHigh: return ReplyKeyword(c, reply, "HSENsitivity");
    default: return ReplyText(c, reply, nullptr);
  }
}

// ---- edge slope and coupling ----------------------------------------------------------------

// The slope control of the edge source: the shared digital slope, the AUX input's slope or the
// input's own; null for the power line (and a source without one).
sControl* EdgeSlopeControl(int32_t source) {
  // The digital range is tested first because those signals have no slope of their own: setting
  // the slope for one digital source changes it for all of them.
  if (source >= kFirstDigitalSignal && source < kDigitalSignalEnd)
    return FindControl(kGroupDigital, kDigSlope);
  if (source == kAuxiliarySourceKeyword) return FindControl(kGroupTrigger, kTrigExtSlope);
  if (source == kLineSourceKeyword) return nullptr;
  // The lookup can come back empty for a source without a slope, so both callers test the pointer
  // before they use its group and id.
  return FindControl(ChannelGroup(source), kChannelSlopeId);
}

pxl_status SetEdgeSlope(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t k = ChoiceOf(cmd, 0);
  // NEGative and a parameter that is no keyword both become the negative slope.
  const int32_t slope = k == kSlopePositive || k == kSlopeEither ? k : kSlopeNegative;
  const int32_t source = TriggerChoice(kTrigEdgeSource);
  // EdgeSlopeControl would give null for the power line too. Testing it here first makes the
  // answer a settings conflict instead of an undefined header.
  if (source == kLineSourceKeyword) return SettingsConflict();
  const sControl* control = EdgeSlopeControl(source);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  // The group comes from the control found, since it may be the digital, the trigger or a channel
  // group.
  return RemoteSetControl(slope, control->group, control->id);
}

pxl_status QueryEdgeSlope(sPxlParser* c, const sPxlCommand*, const char** reply) {
  const int32_t source = TriggerChoice(kTrigEdgeSource);
  if (source == kLineSourceKeyword) {
    // The conflict's status is dropped on purpose of the return below: the query still answers
    // with a keyword and the status of that reply.
    SettingsConflict();
    return ReplyKeyword(c, reply, "UNDefined");
  }
  const sControl* control = EdgeSlopeControl(source);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  // StagedChoice takes the group as well, which is needed because the slope may live outside the
  // trigger group that TriggerChoice reads.
  switch (StagedChoice(control->group, control->id)) {
    case kSlopeNegative: return ReplyKeyword(c, reply, "NEGative");
    case kSlopePositive: return ReplyKeyword(c, reply, "POSitive");
    case kSlopeEither: return ReplyKeyword(c, reply, "EITHer");
    default: return ReplyText(c, reply, nullptr);
  }
}

pxl_status SetEdgeCoupling(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The set and the query test the same flag, so on an instrument without it the header is unknown
  // in both directions.
  if (!g_InstrumentInfo.GetTriggerFeatureFlag()) return PXL_ERR_UNDEFINED_HEADER;
  return RemoteSetControl(ChoiceOf(cmd, 0), kGroupTrigger, kTrigEdgeCoupling);
}

pxl_status QueryEdgeCoupling(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!g_InstrumentInfo.GetTriggerFeatureFlag()) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlById(c, kGroupTrigger, kTrigEdgeCoupling, reply);
}

// ---- sources --------------------------------------------------------------------------------

using SourceMapper = int32_t (*)(int32_t);

// The source control a source command sets, and how it maps the keyword.
struct sSourceCommand {
  // The function code of the command, the key the table is searched by.
  uint32_t code;
  // The control's id within the trigger group.
  int32_t id;
  // Turns the keyword's number into a signal; a negative result means that the source cannot be
  // used.
  SourceMapper map;
  // Whether an update pass over the control groups follows the write.
  bool updatePass;
};
// Several commands share a control: STV and UDTV the TV source, data and width the violation
// source, and the three clock commands the setup/hold clock source. Setting one of a group
// therefore changes what the others refer to. The clock rows are the ones without an update pass.
constexpr sSourceCommand kSourceCommands[] = {
    {kCodeEdgeSource, kTrigEdgeSource, TriggerSourceToSignal, true},
    {kCodeGlitchSource, kTrigGlitchSource, TriggerSourceToSignalAlt, true},
    {kCodeArmSource, kTrigArmSource, TriggerSourceToSignalAlt, true},
    {kCodeEventSource, kTrigEventSource, TriggerSourceToSignalAlt, true},
    {kCodeDelaySource, kTrigDelaySource, TriggerSourceToSignalAlt, true},
    {kCodeStvSource, kTrigTvSource, TriggerSourceToSignalAlt, true},
    {kCodeUdtvSource, kTrigTvSource, TriggerSourceToSignalAlt, true},
    {kCodeDataSource, kTrigViolSource, TriggerSourceToSignal, true},
    {kCodeWidthSource, kTrigViolSource, TriggerSourceToSignal, true},
    {kCodeCommSource, kTrigSerialSource, TriggerSourceToSignal, true},
    {kCodeSetupClock, kTrigClockSourceSH, TriggerSourceToSignal, false},
    {kCodeHoldClock, kTrigClockSourceSH, TriggerSourceToSignal, false},
    {kCodeSetupHoldClock, kTrigClockSourceSH, TriggerSourceToSignal, false},
};

pxl_status TriggerCommandsSetSource(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Without a function code the lookup uses 0, which no row has, and the command ends as an
  // undefined header.
  const uint32_t code = cmd && cmd->fcode ? cmd->fcode->code : 0;
  for (const sSourceCommand& s : kSourceCommands) {
    if (s.code != code) continue;
    const int32_t signal = s.map(ChoiceOf(cmd, 0));
    // ChoiceOf gives -1 for a parameter that is no keyword, and the mapper's answer decides
    // whether it is refused. Nothing has been written at this point.
    if (signal < 0) return kIllegalParameterValue;
    const pxl_status status = RemoteSetControl(signal, kGroupTrigger, s.id);
    // The update pass runs even when the write was refused, and the status returned is still that
    // of the write.
    if (s.updatePass) UpdateControls(0, kEveryControlGroup);
    return status;
  }
  return PXL_ERR_UNDEFINED_HEADER;
}

// ---- levels and thresholds ------------------------------------------------------------------

bool ClockLevelCode(uint32_t code) {
  return code == kCodeSetupClockLevel || code == kCodeHoldClockLevel ||
         code == kCodeSetupHoldClockLevel;
}

// The source of the trigger in force: the signal its source control holds (the violation
// triggers' data source, the clock source for the setup/hold clock levels); the edge trigger's
// source where the trigger has no single source (pattern, state).
int32_t SelectedSourceSignal(uint32_t code) {
  // The clock level commands are recognised by their code before the mode is looked at, so they
  // refer to the clock source whichever trigger is in force.
  if (ClockLevelCode(code)) return TriggerChoice(kTrigClockSourceSH);
  switch (GetTriggerModeCode()) {
    case kModeCodeGlitch: return TriggerChoice(kTrigGlitchSource);
    case kModeCodeEventDelay:
    case kModeCodeTimeDelay: return TriggerChoice(kTrigDelaySource);
    case kModeCodeTvLines:
    case kModeCodeTvUser: return TriggerChoice(kTrigTvSource);
    case kModeCodeRunt:
    case kModeCodeSetup:
    case kModeCodeHold:
    case kModeCodeSetupHold:
    case kModeCodeTransition:
    case kModeCodePulseWidth: return TriggerChoice(kTrigViolSource);
    case kModeCodeComm: return TriggerChoice(kTrigSerialSource);
    // The edge trigger itself lands here too, together with the modes that have no single source.
    default: return TriggerChoice(kTrigEdgeSource);
  }
}

// The source keyword of parameter 0; a query that names no source asks for the source of the
// trigger in force (on a two-channel model the fourth input is the external one).
int32_t SourceKeywordOf(const sPxlCommand* cmd) {
  const sPxlParam* p = ParamAt(cmd, 0);
  // A parameter that is given but is no keyword yields -1 and fails later. It does not fall back
  // to the source of the trigger in force, which is reserved for a parameter left out.
  if (p && p->type != PXL_PARAM_DEFAULT) return ChoiceOf(cmd, 0);
  const int32_t signal = SelectedSourceSignal(cmd && cmd->fcode ? cmd->fcode->code : 0);
  // The callers expect a keyword, and the external input has its own one on a two-channel model.
  // Without this step the fourth input's signal would be passed on as if it were a channel. Other
  // signals are returned unchanged and serve as their own keyword.
  return signal == kExternalInput && g_InstrumentInfo.IsTwoChannel() ? kExternalSourceKeyword
                                                                     : signal;
}

// The level control (`id` of the input's channel group) of the source keyword of parameter 0;
// -57 for a source that does not map or has no level.
pxl_status SourceLevel(const sPxlCommand* cmd, int32_t id, int32_t* signal, sControl** control) {
  // The outputs are valid when the status is 0. If the source does not map, `*signal` is negative
  // and `*control` is not written, so callers start with a null pointer.
  const int32_t source = SourceKeywordOf(cmd);
  *signal = TriggerSourceToSignal(source);
  if (*signal < 0) return kIllegalParameterValue;
  *control = InputLevelControl(source, *signal, id);
  return *control ? 0 : kIllegalParameterValue;
}

pxl_status SetLevelOf(const sPxlCommand* cmd, int32_t id) {
  int32_t signal = 0;
  sControl* control = nullptr;
  if (const pxl_status s = SourceLevel(cmd, id, &signal, &control)) return s;
  // Parameter 0 named the source, and the level itself is parameter 1. The write goes to the group
  // of the control found, so the level belongs to the input and not to the trigger mode.
  return SetNumberParam(ParamAt(cmd, 1), control->group, control->id);
}

// The input's name (headers on) and the level; `refused` is the status of a source that does
// not map or has no level.
pxl_status QueryLevelOf(sPxlParser* c, const sPxlCommand* cmd, int32_t id, bool emptyWhenRefused,
                        const char** reply) {
  int32_t signal = 0;
  sControl* control = nullptr;
  // The source is resolved before a reply is begun, so a refusal can still choose between an empty
  // reply and an error status.
  if (SourceLevel(cmd, id, &signal, &control))
    return emptyWhenRefused ? ReplyText(c, reply, nullptr) : kIllegalParameterValue;
  // AppendInputName and QueryControlFolded add to a reply already begun, so this call must come
  // before them, and the name before the value.
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  AppendInputName(c, signal);
  return QueryControlFolded(c, control);
}

// This setter also serves the three clock level commands: they write the same level control of the
// named input, so a clock level and a trigger level of one input are the same setting.
pxl_status SetLevel(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetLevelOf(cmd, kChannelLevelId);
}
pxl_status QueryLevel(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryLevelOf(c, cmd, kChannelLevelId, true, reply);
}

// The clock level of the setup/hold violation: the unmappable source leaves an empty reply under
// SETup:SETup and answers -57 under HOLD and SHOLd.
pxl_status QueryClockLevel(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  // Without a function code this is false, and an unmappable source then answers with an error
  // status.
  const bool setup = cmd && cmd->fcode && cmd->fcode->code == kCodeSetupClockLevel;
  return QueryLevelOf(c, cmd, kChannelLevelId, setup, reply);
}

pxl_status QueryLevelLimits(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t signal = 0;
  sControl* control = nullptr;
  if (const pxl_status s = SourceLevel(cmd, kChannelLevelId, &signal, &control)) return s;
  char pair[kHeaderBufferSize];
  // The pair is formatted into a local buffer before the reply begins, and is appended after the
  // input's name.
  FormatControlPair(pair, sizeof pair, control);
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  AppendInputName(c, signal);
  AppendToReply(c, pair);
  return 0;
}

// The limits of the trigger level of the source (the low threshold's limits are the level's).
pxl_status QueryLevelTestLimits(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t source = SourceKeywordOf(cmd);
  // The external keyword is replaced by the signal of the external input, and other keywords stand
  // for their own signal. InputLevelControl gets both forms, and a null result refuses the source.
  int32_t signal = source == kExternalSourceKeyword ? kExternalInput : source;
  const sControl* control = InputLevelControl(source, signal, kChannelLevelId);
  if (!control) return kIllegalParameterValue;
  return QuerySourceLevelLimits(c, kGroupTrigger, kTrigEdgeSource, source, control->group,
                                control->id, 1.0f, reply);
}

pxl_status SetLowThreshold(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The mode is tested before the parameters, so in a mode without a low threshold the command
  // reports the conflict even if its source or value is wrong too.
  if (LowThresholdRefused()) return SettingsConflict();
  return SetLevelOf(cmd, kChannelLowThresholdId);
}

pxl_status QueryLowThreshold(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (LowThresholdRefused()) return SettingsConflict();
  // In contrast to QueryLevel, a source that does not map answers an error status here and not an
  // empty reply.
  return QueryLevelOf(c, cmd, kChannelLowThresholdId, false, reply);
}

}  // namespace

std::span<const sCommandHandler> TriggerHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kSource = TriggerSourceParams();
  static const ParamList kSourceLevel = TriggerSourceLevelParams();
  // The level queries name their source, or ask for the trigger's own.
  static const ParamList kLevelSource =
      MakeParams({{kParamChoice, TriggerSourceChoices(), true}});
  // The source commands share one function, which finds its row in kSourceCommands by the code. A
  // source command added here without a row there would answer an undefined header. A null set or
  // query function marks a direction with no function in this table, and the static storage keeps
  // the returned span valid.
  static const sCommandHandler kHandlers[] = {
      {kTriggerCommandsCodeMode, TriggerCommandsSetMode, TriggerCommandsQueryMode,
       MakeParams({{kParamChoice, kTriggerCommandsModeChoices}}), kNone},
      {kCodeHysteresis, SetHysteresis, QueryHysteresis,
       MakeParams({{kParamChoice, kHysteresisChoices}}), kNone},
      {kCodeEdgeSlope, SetEdgeSlope, QueryEdgeSlope, MakeParams({{kParamChoice, kSlopeChoices}}),
       kNone},
      {kCodeEdgeCoupling, SetEdgeCoupling, QueryEdgeCoupling,
       MakeParams({{kParamChoice, kCouplingChoices}}), kNone},
      {kCodeEdgeSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeGlitchSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeArmSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeEventSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeDelaySource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeStvSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeUdtvSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeDataSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeWidthSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeCommSource, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeSetupClock, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeHoldClock, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeSetupHoldClock, TriggerCommandsSetSource, nullptr, kSource},
      {kCodeLevel, SetLevel, QueryLevel, kSourceLevel, kLevelSource},
      {kCodeSetupClockLevel, SetLevel, QueryClockLevel, kSourceLevel, kLevelSource},
      {kCodeHoldClockLevel, SetLevel, QueryClockLevel, kSourceLevel, kLevelSource},
      {kCodeSetupHoldClockLevel, SetLevel, QueryClockLevel, kSourceLevel, kLevelSource},
      {kCodeLevelLimits, nullptr, QueryLevelLimits, kNone, kLevelSource},
      {kCodeLevelTestLimits, nullptr, QueryLevelTestLimits, kNone, kLevelSource},
      {kCodeLowThreshold, SetLowThreshold, QueryLowThreshold, kSourceLevel, kLevelSource},
      {kCodeLowThresholdTestLimits, nullptr, QueryLevelTestLimits, kNone, kLevelSource},
  };
  return kHandlers;
}
