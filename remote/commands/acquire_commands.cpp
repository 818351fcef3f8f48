// The ACQuire tree's own handlers: sampling mode and decimation, averaging and its counts,
// completion, the acquisition filter, interpolation, memory depth and sample rate with their
// automatic modes, the bandwidths and the channel pairing of the highest sample rate. The plain
// settings are bound to the acquisition controls directly.
#include <string>

#include "acquisition/board_id.h"
#include "core/instrument_info.h"
#include "remote/commands/command_params.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_handlers.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/acquisition_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "trigger/model/trig_services.h"

namespace {

// kAcquireCommandsCodeCount is itself a function code, 65, bound to SetCount and QueryCount in the
// table below; it is not the number of codes and must not be used as a bound.
constexpr uint32_t kCodeAverage = 61, kCodeBandwidthLimit = 62, kCodeComplete = 63,
                   kAcquireCommandsCodeCount = 65, kCodeInterpolate = 66, kCodeMode = 67,
                   kCodePoints = 68, kCodePointsAuto = 69, kCodePointsMax = 70,
                   kCodeSampleRate = 71, kCodeSampleRateAuto = 72, kCodeMaxRatePairing = 73,
                   kCodeEnhanced = 74, kCodeDigitalBandwidth = 75, kCodeModeLimits = 82;

constexpr int32_t kAcquireCommandsGroup = kGroupAcquisition;
// Sampling (control 4) and real-time decimation (control 6).
constexpr int32_t kEquivalentTime = 0, kRealTime = 1;
// Decimation values index kDecimationKeywords, with high resolution as 2. They differ from the
// MODE keyword values, where peak detect is 3 and high resolution 4, so SetMode has to translate.
constexpr int32_t kNormal = 0, kPeakDetect = 1;
// MODE keyword values.
constexpr int32_t kModeEquivalent = 0, kModeRealTime = 1, kModePeakDetect = 3,
                  kModeHighResolution = 4;
// ETIMe and REPetitive share value 0, so the handler cannot tell which was sent, and QueryMode
// answers ETIMe for both.
constexpr const char* kModeChoices = "ETIMe 0,REPetitive 0,RTIMe 1,PDETect 3,HRESolution 4";
// The decimations' keywords, by decimation value.
constexpr const char* kDecimationKeywords[] = {"RTIMe", "PDETect", "HRESolution"};
// Must equal the length of kDecimationKeywords: it guards the lookups there, and SetMode takes
// count - 1 as the high-resolution decimation.
constexpr int32_t kDecimationCount = 3;
// Acquisition filter modes.
constexpr int32_t kFilterTest = 3, kFilterIsi = 5, kFilterOff = 6, kFilterOn = 7;
constexpr const char* kFilterChoices = "OFF 6,ON 7,TEST 3,ISI 5";
// POINts and SRATe keywords: both switch to automatic.
constexpr const char* kAutoChoices = "AUTO 0,MAX 1";
constexpr const char* kEnhancedChoices = "INCRease 0,STANdard 1,NREDuction 2";
// Same values as the setting list, but 0 is answered as INCReased where the command takes
// INCRease. Keep the numbers of both lists in step.
constexpr const char* kEnhancedReplies = "INCReased 0,STANdard 1,NREDuction 2";
constexpr const char* kPairingChoices = "CHAN1 0,CHAN2 1,CHAN3 2,CHAN4 3,NONE 4";
constexpr int32_t kPairChannel1 = 0, kPairChannel3 = 2;
// Boards whose highest sample rate pairs channels.
constexpr int32_t kPairingBoardA = 4, kPairingBoardB = 6;
// The communication trigger: advanced mode, sub-mode 5.
constexpr int32_t kCommunicationTrigger = 5;

bool ModelKnown() { return g_InstrumentInfo.IsModelKnown(); }
bool SerialTriggerActive() { return IsAdvancedTrigMode(kCommunicationTrigger); }
// The setters test the staged sampling mode through this, while QueryMode reads its control with
// GetControlInt.
bool RealTime() { return StagedChoice(kAcquireCommandsGroup, kAcqSamplingMode) == kRealTime; }

// ---- mode ---------------------------------------------------------------------------------

pxl_status SetMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // While the model is unknown, the handlers with this test answer as if the header did not exist,
  // before they look at the parameter.
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  const int32_t mode = p->choice;
  const bool halfBoard = g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel();
  // These two models take only RTIMe and PDETect; the other modes are refused before any control
  // is touched.
  if (halfBoard && (mode == kModeEquivalent || mode == kModeHighResolution))
    return kIllegalParameterValue;
  // Equivalent time sets the sampling control alone and leaves the decimation as it was, which is
  // why QueryMode ignores decimation in this mode.
  if (mode == kModeEquivalent) return RemoteSetControl(kEquivalentTime, kAcquireCommandsGroup, kAcqSamplingMode);
  // Real-time modes need two controls. Sampling goes first, and if it is refused the decimation is
  // not touched.
  if (const pxl_status s = RemoteSetControl(kRealTime, kAcquireCommandsGroup, kAcqSamplingMode)) return s;
  // Translates MODE values to decimation values: 3 (PDETect) gives 1, 1 (RTIMe) gives 0, and the
  // remaining 4 (HRESolution) gives 2.
  const int32_t decimation = mode == kModePeakDetect ? kPeakDetect
                             : mode == kModeRealTime ? kNormal
                                                     : kDecimationCount - 1;
  return RemoteSetControl(decimation, kAcquireCommandsGroup, kAcqDecimation);
}

// Rebuilds the single MODE keyword from two controls: sampling 1 with decimation 2 answers
// HRESolution, and sampling 0 answers ETIMe whatever the decimation. A combination with no keyword
// hands ReplyKeyword a null text.
pxl_status QueryMode(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  const int32_t sampling = GetControlInt(kAcquireCommandsGroup, kAcqSamplingMode);
  const int32_t decimation = GetControlInt(kAcquireCommandsGroup, kAcqDecimation);
  const char* text = nullptr;
  if (sampling == kEquivalentTime) text = "ETIMe";
  if (sampling == kRealTime && decimation >= 0 && decimation < kDecimationCount)
    text = kDecimationKeywords[decimation];
  return ReplyKeyword(c, reply, text);
}

// Lists the modes that can be chosen now. ETIMe is always in the text; the others come from the
// decimation control's entries, kept only if they have a keyword and are currently allowed. With
// normal and peak detect allowed, in that order, the answer is 1,<enum>ETIMe|RTIMe|PDETect.
pxl_status QueryModeLimits(sPxlParser* c, const sPxlCommand*, const char** reply) {
  std::string text = "1,<enum>ETIMe|";
  const sControl* control = FindControl(kAcquireCommandsGroup, kAcqDecimation);
  if (IsOneOfN(control) && control->value) {
    const sOneOfNValue& v = control->value->oneofn;
    for (int32_t i = 0; i < v.count; ++i) {
      const int32_t value = v.entries[i].value;
      if (value >= 0 && value < kDecimationCount && ChoiceAllowed(control, value))
        text += std::string(kDecimationKeywords[value]) + "|";
    }
  }
  // The text ends in a separator here even if no decimation was added, because the opening text
  // has one too, so exactly one character has to go.
  text.pop_back();
  return ReplyText(c, reply, text.c_str());
}

// ---- averaging and completion -------------------------------------------------------------

pxl_status SetAverage(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Peak detect excludes averaging only in real time; in equivalent time the stored decimation has
  // no effect on this test.
  if (RealTime() && StagedChoice(kAcquireCommandsGroup, kAcqDecimation) == kPeakDetect) return SettingsConflict();
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, kAcquireCommandsGroup, kAcqAveraging);
}

pxl_status SetCount(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // One command keeps two controls at the same count. The answer to the sender is the status of
  // the average count, set second, which is also the control QueryCount reads.
  SetNumberParam(ParamAt(cmd, 0), kAcquireCommandsGroup, kAcqEnsembleCount);
  return SetNumberParam(ParamAt(cmd, 0), kAcquireCommandsGroup, kAcqAverageCount);
}

pxl_status QueryCount(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlById(c, kAcquireCommandsGroup, kAcqAverageCount, reply);
}

pxl_status SetComplete(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  return SetNumberParam(ParamAt(cmd, 0), kAcquireCommandsGroup, kAcqCompletion);
}

pxl_status QueryComplete(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlById(c, kAcquireCommandsGroup, kAcqCompletion, reply);
}

// ---- acquisition filter and interpolation -------------------------------------------------

pxl_status SetBandwidthLimit(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  // The filter can be set in real time only. This comes before the parameter is read, so in
  // equivalent time even a malformed parameter answers a settings conflict.
  if (!RealTime()) return SettingsConflict();
  const sPxlParam* p = ParamAt(cmd, 0);
  int32_t mode = 0;
  // A keyword already carries the filter mode, such as TEST for 3. A number is only an on/off
  // switch: 0 gives kFilterOff (6) and any other value kFilterOn (7), so a plain 3 means on and
  // not TEST.
  if (IsChoice(p)) {
    mode = p->choice;
  } else {
    double value = 0;
    if (const pxl_status s = NumberFor(p, kAcquireCommandsGroup, kAcqProcessingMode, &value)) return s;
    mode = value != 0 ? kFilterOn : kFilterOff;
  }
  return RemoteSetControl(mode, kAcquireCommandsGroup, kAcqProcessingMode);
}

pxl_status QueryBandwidthLimit(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  // On and off are answered as 1 and 0, the numeric form the command accepts, and the test mode as
  // ROFF. A mode without a case hands ReplyKeyword a null text.
  switch (GetControlInt(kAcquireCommandsGroup, kAcqProcessingMode)) {
    case kFilterTest: return ReplyKeyword(c, reply, "ROFF");
    case kFilterOff: return ReplyKeyword(c, reply, "0");
    case kFilterOn: return ReplyKeyword(c, reply, "1");
    default: return ReplyKeyword(c, reply, nullptr);
  }
}

pxl_status SetInterpolate(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  if (!RealTime()) return SettingsConflict();
  // The processing level serves as the interpolation switch: this writes only 0 or 1, and the
  // query answers 1 for any nonzero level.
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, kAcquireCommandsGroup, kAcqProcessingLevel);
}

pxl_status QueryInterpolate(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyText(c, reply, GetControlInt(kAcquireCommandsGroup, kAcqProcessingLevel) ? "1" : "0");
}

// ---- memory depth and sample rate ---------------------------------------------------------

// A number sets the value control; AUTO or MAX switches the automatic mode on.
pxl_status SetValueOrAuto(const sPxlCommand* cmd, int32_t valueId, int32_t autoId) {
  // While the communication trigger is active, memory depth and sample rate cannot be changed from
  // here, neither by value nor through their automatic modes.
  if (SerialTriggerActive()) return SettingsConflict();
  const sPxlParam* p = ParamAt(cmd, 0);
  // Either keyword switches the automatic mode on; the choice's own value (AUTO 0, MAX 1) is not
  // looked at, so the two act alike. A number goes to the value control, and this function leaves
  // the automatic control alone.
  if (IsChoice(p)) return RemoteSetControl(1, kAcquireCommandsGroup, autoId);
  return SetNumberParam(p, kAcquireCommandsGroup, valueId);
}

pxl_status SetPoints(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetValueOrAuto(cmd, kAcqMemoryDepth, kAcqDepthMode);
}

pxl_status SetPointsAuto(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (SerialTriggerActive()) return SettingsConflict();
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, kAcquireCommandsGroup, kAcqDepthMode);
}

pxl_status QueryPointsMax(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // The limit comes from a calculation and not from a control. The temporary string lives until
  // the full call has returned, so its text is valid while the reply is written.
  return ReplyText(c, reply, std::to_string(GetMaxMemoryDepth()).c_str());
}

pxl_status SetSampleRate(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  // Shares the value-or-automatic logic with SetPoints, on the rate controls. The trigger conflict
  // is tested in there, after the model check.
  return SetValueOrAuto(cmd, kAcqSampleRate, kAcqRateMode);
}

pxl_status QuerySampleRate(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlById(c, kAcquireCommandsGroup, kAcqSampleRate, reply);
}

pxl_status SetSampleRateAuto(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!ModelKnown()) return PXL_ERR_UNDEFINED_HEADER;
  if (SerialTriggerActive()) return SettingsConflict();
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, kAcquireCommandsGroup, kAcqRateMode);
}

pxl_status QuerySampleRateAuto(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlAs(c, kAcquireCommandsGroup, kAcqRateMode, kReplyBoolean, nullptr, reply);
}

// ---- bandwidths and channel pairing -------------------------------------------------------

pxl_status SetEnhanced(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  // The keyword values 0 to 2 are the control's own values, so the choice is stored without
  // translation.
  return RemoteSetControl(p->choice, kAcquireCommandsGroup, kAcqEnhancedBandwidth);
}

pxl_status QueryEnhanced(sPxlParser* c, const sPxlCommand*, const char** reply) {
  // Names the reply list explicitly because its spelling of value 0 differs from the setting list.
  return QueryControlAs(c, kAcquireCommandsGroup, kAcqEnhancedBandwidth, kReplyChoice, kEnhancedReplies, reply);
}

pxl_status SetDigitalBandwidth(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetNumberParam(ParamAt(cmd, 0), kAcquireCommandsGroup, kAcqFilterBandwidth);
}

pxl_status QueryDigitalBandwidth(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryControlById(c, kAcquireCommandsGroup, kAcqFilterBandwidth, reply);
}

pxl_status SetMaxRatePairing(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  const int32_t board = GetAcqBoardId();
  const bool pairs = board == kPairingBoardA || board == kPairingBoardB;
  // Pairing is switched on only on board ids 4 and 6, and only for CHAN1 or CHAN3. CHAN2, CHAN4,
  // NONE and other boards are accepted, answer success and leave the muxing control as it is; this
  // handler does not switch pairing off.
  if (pairs && IsChoice(p) && (p->choice == kPairChannel1 || p->choice == kPairChannel3))
    return RemoteSetControl(1, kAcquireCommandsGroup, kAcqMuxing);
  return 0;
}

}  // namespace

// Binds each function code to its setter, its query and the parameter list of each form. A null
// handler marks a form that has no handler here, as with the setter of the points limit. A new
// command needs a row here with a code matching the one in the command tree.
std::span<const sCommandHandler> AcquireHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kInt = SetParams(kBindSetInt, nullptr);
  // Has to be static: the returned span only points at this array. The rows and their parameter
  // lists are built once, on the first call.
  static const sCommandHandler kHandlers[] = {
      {kCodeAverage, SetAverage, nullptr, BoolParams()},
      {kCodeBandwidthLimit, SetBandwidthLimit, QueryBandwidthLimit,
       NumberOrChoiceParams(kBindSetDouble, "", kFilterChoices), kNone},
      {kCodeComplete, SetComplete, QueryComplete, kInt, kNone},
      {kAcquireCommandsCodeCount, SetCount, QueryCount, kInt, kNone},
      {kCodeInterpolate, SetInterpolate, QueryInterpolate, BoolParams(), kNone},
      {kCodeMode, SetMode, QueryMode, SetParams(kBindSetChoice, kModeChoices), kNone},
      {kCodeModeLimits, nullptr, QueryModeLimits, kNone, kNone},
      {kCodePoints, SetPoints, nullptr, NumberOrChoiceParams(kBindSetInt, nullptr, kAutoChoices)},
      {kCodePointsAuto, SetPointsAuto, nullptr, BoolParams()},
      {kCodePointsMax, nullptr, QueryPointsMax, kNone, kNone},
      {kCodeSampleRate, SetSampleRate, QuerySampleRate,
       NumberOrChoiceParams(kBindSetFloat, "S", kAutoChoices), kNone},
      {kCodeSampleRateAuto, SetSampleRateAuto, QuerySampleRateAuto, BoolParams(), kNone},
      {kCodeMaxRatePairing, SetMaxRatePairing, nullptr, SetParams(kBindSetChoice, kPairingChoices)},
      {kCodeEnhanced, SetEnhanced, QueryEnhanced, SetParams(kBindSetChoice, kEnhancedChoices),
       kNone},
      {kCodeDigitalBandwidth, SetDigitalBandwidth, QueryDigitalBandwidth,
       SetParams(kBindSetFloat, "HZ"), kNone},
  };
  return kHandlers;
}
