// The vertical settings of the analog inputs: the CHANnel<n> tree and the EXTernal tree, which
// addresses the fourth input where it serves as the external trigger input. The probe settings
// under both are in probe_commands.cpp.
#include <cstdio>
#include <iterator>
#include <string>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "probes/probe.h"
#include "probes/probe_blocks.h"
#include "probes/probe_lookups.h"
#include "remote/command_handlers.h"
#include "remote/commands/command_params.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_handlers.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/lang/pxl_reporter.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

// Function codes.
constexpr uint32_t kCodeBandwidth = 87, kCodeDisplay = 88, kCodeInput = 89, kCodeOffset = 90,
                   kCodeRange = 92, kCodeScale = 93, kCodeUnits = 94, kCodeSetup = 95,
                   kCodeExtSetup = 96, kCodeExtHfReject = 97, kCodeTtl = 98, kCodeEcl = 99,
                   kCodeExtRange = 102, kCodeExtBandwidth = 103, kCodeExtInput = 104,
                   kCodeExtUnits = 106, kCodeProtection = 109, kCodeProtectionClear = 110,
                   kCodeLabel = 129;

// Channel group controls.
constexpr int32_t kDisplayId = 0, kScaleId = 3, kOffsetId = 4, kBandwidthId = 12,
                  kCombinedInputId = 13, kCouplingId = 14, kImpedanceId = 15, kLevelId = 17,
                  kExtRangeId = 47, kLabelId = 48;
// Probe group controls.
constexpr int32_t kProbeUnitsId = 4, kExternalModeId = 23, kExternalUnitsId = 25;
// These match the values in kUnitChoices, where 0 stands for unknown units.
constexpr int32_t kUnitsVolt = 1, kUnitsWatt = 2, kUnitsAmpere = 3;

// A range spans the eight vertical divisions.
constexpr float kRangeToScale = 0.125f;
// The exact inverse of kRangeToScale, so a range that is set and then asked for comes back through
// the same scale control: 4 V is stored as 0.5 V per division and answered as 4.
constexpr double kScaleToRange = 8.0;

// INPut keyword values, and the coupling and impedance they select.
constexpr int32_t kInDc50 = 1, kInAc = 3, kInDc = 9, kInLfr1 = 11, kInLfr2 = 12, kInLfr3 = 13;
// A second value for AC that the combined input control can hold. It is understood when reading,
// but no INPut keyword sets it.
constexpr int32_t kCombinedAc = 10;
constexpr int32_t kChannelCommandsCouplingDc = 1, kCouplingAc = 3;
constexpr int32_t kImpedance50 = 0, kImpedance1M = 1;
constexpr const char* kInputChoices = "DC 9,DC50 1,DCFifty 1,AC 3,LFR1 11,LFR2 12,LFR3 13";
constexpr const char* kUnitChoices = "VOLT 1,WATT 2,AMPere 3,UNKNown 0";

// The header value under EXTernal that names COUPling (INPut is 1).
constexpr int16_t kExternalCouplingWord = 2;

// Logic-family presets: offset, range (eight divisions), trigger level.
struct sPreset {
  // All three are in volts. The range is turned into a scale when the preset is applied.
  float offset, range, level;
};
// A range of 8 V gives 1 V per division, and the ECL range of 1.6 V gives 0.2 V per division.
constexpr sPreset kTtl = {2.5f, 8.0f, 1.4f};
constexpr sPreset kEcl = {-1.3f, 1.6f, -1.3f};

// Overload register: bit i is input i.
constexpr int32_t kOverloadInputs = 4;

// Probe input-mode codes and the INPut keyword values they stand for.
struct sModePair {
  int32_t code, keyword;
};
// Codes and keyword values overlap without meaning the same: code 1 is DC, whose keyword value is
// 9, while keyword value 1 is DC50. Convert through the two functions below and never compare them
// directly. DC50 has no probe mode.
constexpr sModePair kModePairs[] = {
    {1, kInDc}, {2, kInAc}, {3, kInLfr1}, {4, kInLfr2}, {5, kInLfr3}};

// Gives -1 for a keyword without a probe mode, such as DC50, which SetProbeInputMode turns into a
// settings conflict.
int32_t ModeCodeOfKeyword(int32_t keyword) {
  for (const sModePair& m : kModePairs)
    if (m.keyword == keyword) return m.code;
  return -1;
}
// Gives -1 for a code outside the table, such as 6; QueryInputOf then finds no keyword text for
// it.
int32_t KeywordOfModeCode(int32_t code) {
  for (const sModePair& m : kModePairs)
    if (m.code == code) return m.keyword;
  return -1;
}

// ---- scale and range ----------------------------------------------------------------------

// A unit on the number must be the probe's units (no check for other units, a multiplier alone
// or no suffix).
pxl_status CheckUnits(const sPxlParam* p, int32_t n) {
  // MINimum, MAXimum and an absent argument pass here and are left to the code that reads the
  // number.
  if (!p || p->type != PXL_PARAM_NUMBER) return 0;
  const eSuffixUnit unit = VerticalSuffixUnit(p->number.suffix_index);
  if (unit == kSuffixNone) return 0;
  // The units are read from the probe at the time of the command, so the same text may be accepted
  // or refused after a units change: with the probe in amperes, "2V" gives an invalid-suffix
  // error. Unknown units fall to the default case and accept any suffix.
  switch (GetControlInt(ProbeGroup(n), kProbeUnitsId)) {
    case kUnitsVolt: return unit == kSuffixVolt ? 0 : PXL_ERR_INVALID_SUFFIX;
    case kUnitsWatt: return unit == kSuffixWatt ? 0 : PXL_ERR_INVALID_SUFFIX;
    case kUnitsAmpere: return unit == kSuffixAmpere ? 0 : PXL_ERR_INVALID_SUFFIX;
    default: return 0;
  }
}

// Sets (group, id) from the number, times `factor`; MINimum and MAXimum set the limit itself.
pxl_status SetScaled(const sPxlParam* p, int32_t group, int32_t id, float factor) {
  double value = 0;
  if (const pxl_status s = NumberFor(p, group, id, &value)) return s;
  // The factor applies to typed numbers alone. For a range, 8 becomes a scale of 1, while MINimum
  // sets the smallest scale as it stands, since the limit already belongs to the scale control.
  // The product is formed in single precision.
  if (p->type == PXL_PARAM_NUMBER) value = static_cast<float>(value) * factor;
  return SetControlNumber(value, group, id);
}

// The order of checks decides which error is reported: an input that is not installed is an
// undefined header, whatever the argument, and the suffix is looked at after that.
pxl_status SetScale(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (const pxl_status s = CheckUnits(p, n)) return s;
  return SetScaled(p, ChannelGroup(n), kScaleId, 1.0f);
}

pxl_status QueryScale(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlById(c, ChannelGroup(n), kScaleId, reply);
}

// There is no range control behind this command. It writes the scale with an eighth of the number,
// so setting the range also changes what the SCALe query answers.
pxl_status SetRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (const pxl_status s = CheckUnits(p, n)) return s;
  return SetScaled(p, ChannelGroup(n), kScaleId, kRangeToScale);
}

// The reply is begun here because AppendScaledControl takes no reply pointer and adds to one
// already begun. The scale query leaves that to QueryControlById.
pxl_status QueryRange(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  return AppendScaledControl(c, ChannelGroup(n), kScaleId, kScaleToRange);
}

pxl_status SetOffset(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  // The suffix is not compared with the probe's units here, unlike for scale and range; the
  // parameter list of this command is bound to "V".
  return SetNumberParam(ParamAt(cmd, 0), ChannelGroup(n), kOffsetId);
}

pxl_status QueryOffset(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlById(c, ChannelGroup(n), kOffsetId, reply);
}

// ---- display, bandwidth limit -------------------------------------------------------------

pxl_status SetDisplay(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, ChannelGroup(n), kDisplayId);
}

pxl_status QueryDisplay(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlAs(c, ChannelGroup(n), kDisplayId, kReplyBoolean, nullptr, reply);
}

// The bandwidth commands exist on models whose channel feature flag is set, and for an input that
// is valid by the rule of its tree. The setup queries test the same flag before they ask for BWL,
// so both must keep the same condition.
bool BandwidthGuard(int32_t n, bool external) {
  return (external ? ExternalValid(true) : ChannelValid(n)) &&
         g_InstrumentInfo.GetChannelFeatureFlag() != 0;
}

// Shared by the CHANnel and EXTernal trees; the flag `external` selects the validity rule, while
// the control is found from n in both cases. When the control does not exist, the user sees a
// message and the command still ends without an error status.
pxl_status SetBandwidthOf(int32_t n, const sPxlCommand* cmd, bool external) {
  if (!BandwidthGuard(n, external)) return PXL_ERR_UNDEFINED_HEADER;
  if (!FindControl(ChannelGroup(n), kBandwidthId)) {
    ShowUserMessage(kMissingControlMessage);
    return 0;
  }
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, ChannelGroup(n), kBandwidthId);
}

pxl_status QueryBandwidthOf(sPxlParser* c, int32_t n, const char** reply, bool external) {
  if (!BandwidthGuard(n, external)) return PXL_ERR_UNDEFINED_HEADER;
  const sControl* control = FindControl(ChannelGroup(n), kBandwidthId);
  if (!control) {
    ShowUserMessage(kMissingControlMessage);
    return 0;
  }
  // Any nonzero entry of the control is answered as 1, matching the set form, which writes either
  // 0 or 1.
  return ReplyText(c, reply, GetOneOfNValue(control) ? "1" : "0");
}

pxl_status SetBandwidth(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetBandwidthOf(InputOf(cmd), cmd, false);
}
pxl_status QueryBandwidth(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryBandwidthOf(c, InputOf(cmd), reply, false);
}
pxl_status SetExtBandwidth(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetBandwidthOf(kExternalInput, cmd, true);
}
pxl_status QueryExtBandwidth(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return QueryBandwidthOf(c, kExternalInput, reply, true);
}

// ---- input coupling and impedance ---------------------------------------------------------

// Through the probe's own input-mode group: the entry that holds the keyword's mode.
pxl_status SetProbeInputMode(const cProbe* probe, int32_t n, int32_t keyword) {
  const int32_t code = ModeCodeOfKeyword(keyword);
  sControl* control = GetProbeCtrlGrpControl(kGrpCoupling, n);
  const int32_t entry = code < 0 ? -1 : FindProbeCtrlGrpEntry(probe, control, code);
  if (entry < 0 || !control) return SettingsConflict();
  RemoteSetControl(entry, control->group, control->id);
  return 0;
}

// Sets the input in one of two ways. A probe that reports an input-mode code takes the keyword
// through its own group; otherwise the keyword is split into a coupling and an impedance, each
// with its own control. The LFR keywords have no such split, so without a probe of that kind they
// are illegal values.
pxl_status SetInputOf(int32_t n, const sPxlParam* p) {
  if (!IsChoice(p)) return kIllegalParameterValue;
  const int32_t keyword = p->choice;
  int32_t code = 0;
  // Here the code serves as a yes or no: its value is not used, and a successful call means the
  // probe has input modes of its own.
  if (const cProbe* probe = ProbeOfInput(n); probe && probe->GetInputModeCode(&code))
    return SetProbeInputMode(probe, n, keyword);
  const int32_t group = ChannelGroup(n);
  const sControl* coupling = FindControl(group, kCouplingId);
  const sControl* impedance = FindControl(group, kImpedanceId);
  if (!coupling || !impedance) {
    ShowUserMessage(kMissingControlMessage);
    return 0;
  }
  int32_t couplingValue = 0, impedanceValue = 0;
  switch (keyword) {
    case kInDc50: couplingValue = kChannelCommandsCouplingDc, impedanceValue = kImpedance50; break;
    case kInDc: couplingValue = kChannelCommandsCouplingDc, impedanceValue = kImpedance1M; break;
    case kInAc: couplingValue = kCouplingAc, impedanceValue = kImpedance1M; break;
    default: return kIllegalParameterValue;
  }
  // The Velmar and Tolvi inputs are 50 ohm inputs.
  if (keyword != kInDc50 && (g_InstrumentInfo.IsVelmarModel() || g_InstrumentInfo.IsTolviModel()))
    return kIllegalParameterValue;
  // Both values are checked before either is written, so a refusal leaves coupling and impedance
  // as they were and no half-applied pair can result.
  if (!ChoiceAllowed(coupling, couplingValue) || !ChoiceAllowed(impedance, impedanceValue))
    return kIllegalParameterValue;
  RemoteSetControl(couplingValue, group, kCouplingId);
  RemoteSetControl(impedanceValue, group, kImpedanceId);
  return 0;
}

// Reads from the place that SetInputOf chose: the probe's mode code where it has one, otherwise
// the combined input control, which holds coupling and impedance as one value.
pxl_status QueryInputOf(sPxlParser* c, int32_t n, const char** reply) {
  int32_t value = 0;
  int32_t code = 0;
  const cProbe* probe = ProbeOfInput(n);
  const bool probeMode = probe && probe->GetInputModeCode(&code);
  if (probeMode) {
    // The probe has input modes but reports a negative code, so there is no keyword to answer.
    if (code < 0) return SettingsConflict();
    value = KeywordOfModeCode(code);
  } else {
    value = GetControlInt(ChannelGroup(n), kCombinedInputId);
  }
  const char* text = nullptr;
  switch (value) {
    case kInDc50: text = "DC50"; break;
    case kInDc: text = "DC"; break;
    case kInAc:
    case kCombinedAc: text = "AC"; break;
    // The value 11 is LFR1 when it comes from a probe's mode code 3. From the combined control the
    // same value is answered as AC.
    case kInLfr1: text = probeMode ? "LFR1" : "AC"; break;
    case kInLfr2: text = "LFR2"; break;
    case kInLfr3: text = "LFR3"; break;
    default: break;
  }
  return ReplyKeyword(c, reply, text);
}

pxl_status SetInput(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!ChannelValid(n)) return PXL_ERR_UNDEFINED_HEADER;
  return SetInputOf(n, ParamAt(cmd, 0));
}
pxl_status QueryInput(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t n = InputOf(cmd);
  if (!ChannelValid(n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryInputOf(c, n, reply);
}
// EXTernal:INPut, EXTernal:PROBe:INPut and EXTernal:COUPling, which the model never has.
bool ExternalInputGuard(const sPxlCommand* cmd) {
  // INPut and COUPling share one function code, and the second header value tells them apart.
  // COUPling is refused before the external input is examined.
  return HeaderValueAt(cmd, 1) != kExternalCouplingWord && ExternalValid(true);
}
pxl_status SetExtInput(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!ExternalInputGuard(cmd)) return PXL_ERR_UNDEFINED_HEADER;
  return SetInputOf(kExternalInput, ParamAt(cmd, 0));
}
pxl_status QueryExtInput(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!ExternalInputGuard(cmd)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryInputOf(c, kExternalInput, reply);
}

// ---- units --------------------------------------------------------------------------------

pxl_status SetUnitsOf(int32_t n, const sPxlParam* p) {
  if (!IsChoice(p)) return kIllegalParameterValue;
  // The external mode must be on for the units to count: QueryUnitsOf answers VOLT whenever it is
  // 0, whatever units are stored. If this step fails, the units are not touched.
  if (const pxl_status s = RemoteSetControl(1, ProbeGroup(n), kExternalModeId)) return s;
  // Refreshes the controls after the mode change and before the units are written, so keep it
  // between the two settings.
  UpdateControls(0, kEveryControlGroup);
  return RemoteSetControl(p->choice, ProbeGroup(n), kExternalUnitsId);
}

pxl_status QueryUnitsOf(sPxlParser* c, int32_t n, const char** reply) {
  // With the external mode off, the stored external units are ignored and the answer is VOLT.
  if (GetControlInt(ProbeGroup(n), kExternalModeId) == 0) return ReplyKeyword(c, reply, "VOLT");
  return QueryControlAs(c, ProbeGroup(n), kExternalUnitsId, kReplyChoice, kUnitChoices, reply);
}

pxl_status SetUnits(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!ChannelValid(n)) return PXL_ERR_UNDEFINED_HEADER;
  return SetUnitsOf(n, ParamAt(cmd, 0));
}
pxl_status QueryUnits(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t n = InputOf(cmd);
  if (!ChannelValid(n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryUnitsOf(c, n, reply);
}
pxl_status SetExtUnits(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!ExternalValid(true)) return PXL_ERR_UNDEFINED_HEADER;
  return SetUnitsOf(kExternalInput, ParamAt(cmd, 0));
}
pxl_status QueryExtUnits(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!ExternalValid(true)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryUnitsOf(c, kExternalInput, reply);
}

// ---- external range -----------------------------------------------------------------------

pxl_status SetExtRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!ExternalValid(true)) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (const pxl_status s = CheckUnits(p, kExternalInput)) return s;
  return SetNumberParam(p, ChannelGroup(kExternalInput), kExtRangeId);
}

pxl_status QueryExtRange(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  if (!ExternalValid(true)) return PXL_ERR_UNDEFINED_HEADER;
  // Without a range control the query ends without an error and adds nothing to the reply already
  // begun.
  if (!FindControl(ChannelGroup(kExternalInput), kExtRangeId)) return 0;
  return QueryControlById(c, ChannelGroup(kExternalInput), kExtRangeId, reply);
}

// Serves both forms of the external HF-reject header, which is known to the command table but
// answered as undefined on every call.
pxl_status Undefined(sPxlParser*, const sPxlCommand*, const char**) {
  return PXL_ERR_UNDEFINED_HEADER;
}

// ---- label --------------------------------------------------------------------------------

pxl_status SetLabel(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Labels belong to mixed-signal models; on others the header counts as undefined. The input
  // itself is not checked here, and the text goes to the label control of its channel group.
  if (!g_InstrumentInfo.IsMixedSignal()) return PXL_ERR_UNDEFINED_HEADER;
  return SetTextControl(FindControl(ChannelGroup(InputOf(cmd)), kLabelId), ParamAt(cmd, 0));
}

pxl_status QueryLabel(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  if (!g_InstrumentInfo.IsMixedSignal()) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyQuotedText(c, reply, FindControl(ChannelGroup(InputOf(cmd)), kLabelId));
}

// ---- overload protection ------------------------------------------------------------------

// Reads (and so clears) the session's overload register, then raises again the overload of
// every other input that was set: only input n's bit is consumed.
uint16_t TakeOverload(sPxlParser* c, int32_t n) {
  uint16_t bits = 0;
  if (sPxlReporter* r = c ? c->scpiHapreporter : nullptr) r->read_event(r, PXL_REG_OVLR, &bits);
  for (int32_t i = 0; i < kOverloadInputs; ++i)
    if (i != n && (bits >> i & 1u)) ReportAcquisitionEvent(i);
  return bits;
}

pxl_status QueryProtection(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  const int32_t n = InputOf(cmd);
  // Asking consumes the overload, so a second query answers 0 unless the input was overloaded
  // again in between.
  const uint16_t bits = TakeOverload(c, n);
  AppendToReply(c, (bits >> n & 1u) ? "1" : "0");
  return 0;
}

pxl_status ClearProtection(sPxlParser* c, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  // Clearing is the same read with its result dropped; the overloads of the other inputs survive
  // it.
  TakeOverload(c, n);
  return 0;
}

// ---- logic-family presets -----------------------------------------------------------------

pxl_status ApplyPreset(int32_t n, const sPreset& preset) {
  const int32_t group = ChannelGroup(n);
  if (const pxl_status s = SetControlNumber(preset.offset, group, kOffsetId)) return s;
  // The control holds volts per division, so the preset's range is converted: 8 V becomes 1 and
  // 1.6 V becomes 0.2.
  if (const pxl_status s = SetControlNumber(preset.range * kRangeToScale, group, kScaleId))
    return s;
  const int32_t source = TriggerSourceToSignal(n);
  // The trigger level is skipped when the input maps to no trigger signal (a negative result) or
  // that signal has no level control. The preset goes on without it.
  if (source >= 0 && FindControl(ChannelGroup(source), kLevelId))
    if (const pxl_status s = SetControlNumber(preset.level, ChannelGroup(source), kLevelId))
      return s;
  // An input that lacks either control keeps its coupling and impedance, and the preset still
  // counts as done.
  if (!FindControl(group, kCouplingId) || !FindControl(group, kImpedanceId)) return 0;
  const pxl_status coupling = RemoteSetControl(kChannelCommandsCouplingDc, group, kCouplingId);
  const pxl_status impedance = RemoteSetControl(kImpedance1M, group, kImpedanceId);
  // Both settings are attempted even if the first fails. The coupling's error is returned first,
  // the impedance's if the coupling was accepted.
  return coupling ? coupling : impedance;
}

pxl_status HandleTtl(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  return ApplyPreset(n, kTtl);
}
pxl_status HandleEcl(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = InputOf(cmd);
  if (!InputInstalled(n)) return PXL_ERR_UNDEFINED_HEADER;
  return ApplyPreset(n, kEcl);
}

// ---- setup queries ------------------------------------------------------------------------

// The queries of an input's setup. The external probe's gain and offset are asked under
// PROBe:EXTernal, and the skew then from the input's own header; models without a
// bandwidth-limit filter are not asked for it.
constexpr const char* kSetupOptions = ":SYST:HEAD ON;LONG OFF;";
std::string BandwidthQuery() {
  return g_InstrumentInfo.GetChannelFeatureFlag() != 0 ? "BWL?;" : "";
}
// The order matters because a header after a semicolon continues from the path of the one before:
// OFFS? after PROB:EXT:GAIN? asks for the probe's external offset. The full input header in front
// of PROB:SKEW? leads back out of that path.
std::string ProbeQueries(const std::string& input) {
  return "UNIT?;PROB?;PROB:EXT:GAIN?;OFFS?;" + input + "PROB:SKEW?";
}

pxl_status QuerySetup(sPxlParser*, const sPxlCommand* cmd, const char** message) {
  const int32_t n = InputOf(cmd);
  // Input numbers start at 0, so this refuses the third and fourth inputs on models with an
  // external trigger channel.
  if (n >= 2 && g_InstrumentInfo.HasExtTriggerChannel()) return PXL_ERR_UNDEFINED_HEADER;
  static std::string text;  // handed over to the reply at once, on the GUI thread
  // For n = 0 the header is ":CHAN1:". The text then runs ":SYST:HEAD ON;LONG
  // OFF;:CHAN1:DISP?;BWL?;INP?;" and so on, without BWL? where the feature flag is 0.
  const std::string input = ":CHAN" + std::to_string(n + 1) + ":";
  text = kSetupOptions + input + "DISP?;" + BandwidthQuery() + "INP?;OFFS?;RANG?;SCAL?;" +
         ProbeQueries(input);
  *message = text.c_str();
  return 0;
}

pxl_status QueryExtSetup(sPxlParser*, const sPxlCommand*, const char** message) {
  static std::string text;
  // The external input is asked for fewer settings than a channel: display, offset and scale are
  // left out.
  text = kSetupOptions + std::string(":EXT:") + BandwidthQuery() + "INP?;RANG?;" +
         ProbeQueries(":EXT:");
  *message = text.c_str();
  return 0;
}

}  // namespace

std::span<const sCommandHandler> ChannelHandlers() {
  static const ParamList kVertical = VerticalNumberParams();
  static const ParamList kOffset = SetParams(kBindSetFloat, "V");
  static const ParamList kInput = SetParams(kBindSetChoice, kInputChoices);
  static const ParamList kUnits = SetParams(kBindSetChoice, kUnitChoices);
  static const ParamList kNone = nullptr;
  // The CHANnel and EXTernal rows share parameter lists where the arguments have the same form.
  // The two setup rows set one more flag than the others because their handlers hand back a text
  // of queries and not a value. The table is static, so the returned span stays valid after the
  // call.
  static const sCommandHandler kHandlers[] = {
      {kCodeBandwidth, SetBandwidth, QueryBandwidth, BoolParams(), kNone},
      {kCodeDisplay, SetDisplay, QueryDisplay, BoolParams(), kNone},
      {kCodeInput, SetInput, QueryInput, kInput, kNone},
      {kCodeOffset, SetOffset, QueryOffset, kOffset, kNone},
      {kCodeRange, SetRange, QueryRange, kVertical, kNone},
      {kCodeScale, SetScale, QueryScale, kVertical, kNone},
      {kCodeUnits, SetUnits, QueryUnits, kUnits, kNone},
      {kCodeSetup, nullptr, QuerySetup, kNone, kNone, false, true},
      {kCodeExtSetup, nullptr, QueryExtSetup, kNone, kNone, false, true},
      {kCodeExtHfReject, Undefined, Undefined, AnyParams(), kNone},
      {kCodeTtl, HandleTtl, nullptr, kNone},
      {kCodeEcl, HandleEcl, nullptr, kNone},
      {kCodeExtRange, SetExtRange, QueryExtRange, kVertical, kNone},
      {kCodeExtBandwidth, SetExtBandwidth, QueryExtBandwidth, BoolParams(), kNone},
      {kCodeExtInput, SetExtInput, QueryExtInput, kInput, kNone},
      {kCodeExtUnits, SetExtUnits, QueryExtUnits, kUnits, kNone},
      {kCodeProtection, nullptr, QueryProtection, kNone, kNone},
      {kCodeProtectionClear, ClearProtection, nullptr, kNone},
      {kCodeLabel, SetLabel, QueryLabel, StringParams(), kNone},
  };
  return kHandlers;
}
