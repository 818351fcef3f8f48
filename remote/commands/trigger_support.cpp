/*
 * Reads the trigger's controls and turns them into the shared forms the trigger handlers work
 * with. The mode code comes from a descent through nested selections: the trigger mode, then the
 * advanced mode, then the delay, violation or TV type, each read through TriggerChoice. The source
 * keywords are built once as text, and the parameter lists point into that text. The remaining
 * helpers find the control behind an input's level and put an input's name into a reply.
 */
#include "remote/commands/trigger_support.h"

#include <string>

#include "remote/commands/command_params.h"
#include "remote/commands/setting_support.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "trigger/model/trig_group.h"

namespace {

constexpr int32_t kTriggerSupportAnalogInputs = 4;

// The sources' keywords and values, in the form of a parameter's choice list.
std::string SourceChoices() {
  std::string list;
  for (int32_t n = 0; n < kTriggerSupportAnalogInputs; ++n) {
    // Both spellings of a channel carry the same value: n = 0 adds "CHAN1 0,CHANNEL1 0,". The
    // trailing comma joins the next entry.
    const std::string v = " " + std::to_string(n) + ",";
    list += "CHAN" + std::to_string(n + 1) + v + "CHANNEL" + std::to_string(n + 1) + v;
  }
  for (int32_t d = 0; d < kDigitalSignalEnd - kFirstDigitalSignal; ++d) {
    // Names count from 0 but values start at the first digital signal, so d = 5 adds "DIG5
    // 9,DIGITAL5 9,".
    const std::string v = " " + std::to_string(d + kFirstDigitalSignal) + ",";
    list += "DIG" + std::to_string(d) + v + "DIGITAL" + std::to_string(d) + v;
  }
  list += "AUXiliary " + std::to_string(kAuxiliarySourceKeyword) + ",DONTcare " +
          std::to_string(kDontCareSource) + ",LINE " + std::to_string(kLineSourceKeyword) +
          ",EXTernal " + std::to_string(kExternalSourceKeyword);
  return list;
}

}  // namespace

const char* TriggerSourceChoices() {
  // Static because the parameter lists are built from the returned pointer, which has to stay
  // valid after the call.
  static const std::string list = SourceChoices();
  return list.c_str();
}

namespace {

int32_t ModeCodeOfDelay() {
  switch (TriggerChoice(kTrigDelayBy)) {
    case 0: return kModeCodeTimeDelay;
    case 1: return kModeCodeEventDelay;
    default: return kModeCodeOther;
  }
}

int32_t ModeCodeOfSetupHold() {
  switch (TriggerChoice(kTrigSetupHoldMode)) {
    case 0: return kModeCodeSetup;
    case 1: return kModeCodeHold;
    case 2: return kModeCodeSetupHold;
    default: return kModeCodeOther;
  }
}

int32_t ModeCodeOfViolation() {
  switch (TriggerChoice(kTrigViolType)) {
    case 0: return kModeCodeRunt;
    // Setup and hold is one violation type with three modes of its own, so it takes one more step:
    // type 1 with mode 2 ends as kModeCodeSetupHold, 16.
    case 1: return ModeCodeOfSetupHold();
    case 2: return kModeCodeTransition;
    case 3: return kModeCodePulseWidth;
    default: return kModeCodeOther;
  }
}

constexpr int32_t kTvLastLineStandard = 2, kTvUserDefined = 3;

int32_t ModeCodeOfAdvanced() {
  switch (TriggerChoice(kTrigAdvMode)) {
    case kAdvPattern: return kModeCodePattern;
    case kAdvState: return kModeCodeState;
    case kAdvDelay: return ModeCodeOfDelay();
    case kAdvViolation: return ModeCodeOfViolation();
    case kAdvTv: {
      const int32_t standard = TriggerChoice(kTrigTvStandard);
      // Standards 0 to 2 share one code and 3 has its own; a value outside 0-3 gives
      // kModeCodeOther.
      if (standard >= 0 && standard <= kTvLastLineStandard) return kModeCodeTvLines;
      return standard == kTvUserDefined ? kModeCodeTvUser : kModeCodeOther;
    }
    case kAdvComm: return kModeCodeComm;
    default: return kModeCodeOther;
  }
}

}  // namespace

int32_t TriggerChoice(int32_t id) { return StagedChoice(kGroupTrigger, id); }

int32_t GetTriggerModeCode() {
  switch (TriggerChoice(kTrigMode)) {
    case kTrigModeEdge: return kModeCodeEdge;
    case kTrigModeGlitch: return kModeCodeGlitch;
    case kTrigModeAdvanced: return ModeCodeOfAdvanced();
    // An unknown value at this or a deeper level ends as kModeCodeOther, so callers get a defined
    // code in any case.
    default: return kModeCodeOther;
  }
}

ParamList TriggerSourceParams() {
  static const ParamList list = MakeParams({{kParamChoice, TriggerSourceChoices()}});
  return list;
}

ParamList TriggerSourceLevelParams() {
  // The level is the second parameter, so handlers find the source at index 0 and the number at
  // index 1.
  static const ParamList list =
      MakeParams({{kParamChoice, TriggerSourceChoices()}, {kParamNumber, nullptr, false, "V"}});
  return list;
}

sControl* InputLevelControl(int32_t sourceKeyword, int32_t signal, int32_t id) {
  // The keyword is tested first: for the auxiliary input both `signal` and `id` are ignored, as
  // its one level lives in the trigger group.
  if (sourceKeyword == kAuxiliarySourceKeyword) return FindControl(kGroupTrigger, kTrigExtLevel);
  // The range test keeps digital and negative signals from being turned into a channel group;
  // callers must be ready for null.
  if (signal < 0 || signal >= kTriggerSupportAnalogInputs) return nullptr;
  return FindControl(ChannelGroup(signal), id);
}

void AppendInputName(sPxlParser* context, int32_t signal) {
  if (!HeadersOn(context)) return;
  const char* name = SignalSourceKeyword(signal);
  // Without a name the comma is left out too, so the reply gets no empty field.
  if (!name) return;
  AppendResponseKeyword(context, name);
  AppendToReply(context, ",");
}
