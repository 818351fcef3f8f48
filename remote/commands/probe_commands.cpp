// The PROBe trees under CHANnel<n> and EXTernal: the probe attenuation and its units, the
// external-probe mode with its gain, offset and units, the probe's own settings groups (gain,
// attenuation), its adapters (attenuators, AC coupler), the signal type, the skew and the
// identified probe's name. The settings are the controls of the input's probe group.
#include <string>

#include "core/user_messages.h"
#include "probes/probe.h"
#include "probes/probe_blocks.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_lookups.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "probes/probe_tables.h"
#include "remote/commands/command_params.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_handlers.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

// Function codes: under CHANnel<n>, and under EXTernal.
constexpr uint32_t kCodeAtten = 91, kCodeSkew = 100, kCodeId = 101, kCodeGain = 111,
                   kCodeAttenSetting = 112, kCodeAdapter = 113, kCodeCoupler = 114,
                   kCodeExternal = 130, kCodeExternalGain = 131, kCodeExternalOffset = 132,
                   kCodeSignalType = 138;
// Each of these codes must also be a case in External(). One left out there would be taken for a
// channel command, and its input would then come from InputOf. The external units code, 137, has
// no CHANnel counterpart above.
constexpr uint32_t kCodeExtAtten = 105, kCodeExtId = 107, kCodeExtSkew = 108, kCodeExtGain = 115,
                   kCodeExtAttenSetting = 116, kCodeExtAdapter = 117, kCodeExtCoupler = 118,
                   kCodeExtExternal = 134, kCodeExtExternalGain = 135, kCodeExtExternalOffset = 136,
                   kCodeExtExternalUnits = 137, kCodeExtSignalType = 139;

// Probe group controls.
constexpr int32_t kSignalTypeId = 3, kAttenDbId = 5, kAttenRatioId = 6, kAttenUnitsId = 7,
                  kProbeCommandsExternalModeId = 23, kExternalGainUnitsId = 24,
                  kProbeCommandsExternalUnitsId = 25, kExternalRatioId = 26, kExternalDbId = 27,
                  kExternalOffsetId = 28;
// The channel group's skew control.
constexpr int32_t kSkewId = 31;
// The slot control of adapter i is 29 + i (slot 0 is control 30).
constexpr int32_t kAdapterSlotBefore = kProbeAdapterSlotBase - 1;

// The units control holds this number when the gain is a ratio. SetGain and QueryGain treat every
// other value as decibels.
constexpr int32_t kUnitsRatio = 16;
// The numbers are the values stored in the units control: SetGain writes the parsed choice there
// unchanged, and QueryGain turns the stored value back into a keyword with this same list.
constexpr const char* kProbeCommandsUnitChoices = "RATio 16,DECibel 7";
constexpr const char* kSignalTypes = "SINGle 0,DIFFerential 1";
// These numbers go unchanged into the external units control and are looked up again for the
// reply, so they have to match that control's own values.
constexpr const char* kProbeCommandsProbeUnits = "VOLT 1,WATT 2,AMPere 3,UNKNown 0";
// The numbers are setting codes, not positions in the probe's group. SetOwnSetting looks up the
// entry that carries the code, so X10 is code 3 whatever its position.
constexpr const char* kGainChoices = "X1 1,X10 3";
constexpr const char* kAttenChoices = "DIV1 1,DIV10 2";
// The numbers are adapter type ids, compared with GetKind() in FindAdapter. NONE is looked up the
// same way, as type -1, so a probe that lists no adapter of that type answers it with a settings
// conflict.
constexpr const char* kAdapterChoices = "NONE -1,DIV10 2,DIV20 3,DIV100 5";
// NONE is left out because QueryAdapter answers a negative scan result itself, before this list is
// consulted.
constexpr const char* kAdapterReplies = "DIV10 2,DIV20 3,DIV100 5";
// Unlike the adapter choices these are no type ids: they just tell SetCoupler to select or clear,
// and the probe itself says which adapter is its coupler.
constexpr const char* kCouplerChoices = "NONE 0,AC 1";
constexpr int32_t kCouplerAc = 1;
// Adapter type ids a slot scan stops at.
constexpr int32_t kLastAttenuatorType = 5;

// Tells the two trees apart by function code alone, since both share the same handlers. A command
// without a function code counts as code 0, which is not listed, and so as a channel command.
bool External(const sPxlCommand* cmd) {
  switch (cmd->fcode ? cmd->fcode->code : 0) {
    case kCodeExtAtten:
    case kCodeExtId:
    case kCodeExtSkew:
    case kCodeExtGain:
    case kCodeExtAttenSetting:
    case kCodeExtAdapter:
    case kCodeExtCoupler:
    case kCodeExtExternal:
    case kCodeExtExternalGain:
    case kCodeExtExternalOffset:
    case kCodeExtExternalUnits:
    case kCodeExtSignalType: return true;
    default: return false;
  }
}

// The input a header names, when its guard passes: a channel that is there, or the external
// trigger input.
bool Guarded(const sPxlCommand* cmd, int32_t* n) {
  // The external input has no number in its header to read, so its index is fixed here and InputOf
  // is asked only for channel commands.
  if (External(cmd)) {
    *n = kExternalInput;
    return ExternalValid(true);
  }
  *n = InputOf(cmd);
  // *n is written even when the guard fails. Callers must test the result before using it, and
  // they answer a failure with an undefined header.
  return ChannelValid(*n);
}

// ---- attenuation and external gain --------------------------------------------------------

struct sGainControls {
  // The constants below fill these by position, so the order matters: kAttenuation is {7, 6, 5},
  // that is units in control 7, ratio in 6 and decibels in 5.
  int32_t units, ratio, decibels;
};
constexpr sGainControls kAttenuation = {kAttenUnitsId, kAttenRatioId, kAttenDbId};
// With this set, SetGain and QueryGain work on controls 24, 26 and 27 instead, and the
// attenuation's controls are not touched.
constexpr sGainControls kExternalGain = {kExternalGainUnitsId, kExternalRatioId, kExternalDbId};

// RATio given for a number in decibels.
bool RatioOfDecibels(const sPxlCommand* cmd) {
  // For example, a number with a decibel suffix followed by RATio is caught, while the same number
  // followed by DECibel passes. If the units parameter is left out the result is false, whatever
  // units are currently set.
  const sPxlParam* number = ParamAt(cmd, 0);
  const sPxlParam* units = ParamAt(cmd, 1);
  return IsChoice(units) && units->choice == kUnitsRatio && number &&
         number->type == PXL_PARAM_NUMBER && GainInDecibels(number->number.suffix_index);
}

// Stores the units first, when given, and then the number in the control that belongs to those
// units. With "10,RATio" on kAttenuation, 16 goes to control 7 and 10 to control 6; with
// "20,DECibel", 7 goes to control 7 and 20 to control 5.
pxl_status SetGain(int32_t n, const sPxlCommand* cmd, const sGainControls& ids) {
  if (RatioOfDecibels(cmd)) return PXL_ERR_INVALID_SUFFIX;
  const int32_t group = ProbeGroup(n);
  const sPxlParam* number = ParamAt(cmd, 0);
  const sPxlParam* units = ParamAt(cmd, 1);
  if (IsChoice(units)) {
    // This has to come before the number, because the units control decides below which of the two
    // value controls receives it. If the units are refused, the number is not written.
    if (const pxl_status s = RemoteSetControl(units->choice, group, ids.units)) return s;
    UpdateControls(0, kEveryControlGroup);
  }
  // The units are read back from the control rather than taken from the parameter, so a command
  // without units writes its number in the units already in force.
  const bool ratio = GetControlInt(group, ids.units) == kUnitsRatio;
  return SetNumberParam(number, group, ratio ? ids.ratio : ids.decibels);
}

// Replies with the value and its units keyword, separated by a comma. The value comes from the
// ratio or the decibel control, whichever the units control selects, so the two parts agree.
pxl_status QueryGain(sPxlParser* c, int32_t n, const char** reply, const sGainControls& ids) {
  const int32_t group = ProbeGroup(n);
  const sControl* units = FindControl(group, ids.units);
  const bool ratio = GetControlInt(group, ids.units) == kUnitsRatio;
  sControl* value = FindControl(group, ratio ? ids.ratio : ids.decibels);
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  // A missing control is not an error here: the reply stays as BeginQueryReply left it, without
  // value or units.
  if (!units || !value) return 0;
  if (const pxl_status s = QueryControlFolded(c, value)) return s;
  AppendToReply(c, ",");
  AppendResponseKeyword(
      c, ChoiceListKeyword(kProbeCommandsUnitChoices, GetOneOfNValue(units)).c_str());
  return 0;
}

pxl_status SetAtten(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  // SetGain makes the same test, but here it must run before the user-defined probe is switched
  // on. Otherwise a refused command would already have changed the input's probe.
  if (RatioOfDecibels(cmd)) return PXL_ERR_INVALID_SUFFIX;
  // An input without probe takes a user-defined one; an identified probe keeps its own.
  if (!IsProbeConnected(n) && g_ProbeManager) g_ProbeManager->ToggleUserProbe(n);
  // This catches an identified probe as well as an input on which the toggle above did not produce
  // a user-defined probe.
  if (!IsUserDefinedProbe(n)) return SettingsConflict();
  return SetGain(n, cmd, kAttenuation);
}

pxl_status QueryAtten(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryGain(c, n, reply, kAttenuation);
}

// Unlike SetAtten this needs no user-defined probe and never toggles one: the external gain is
// written whatever probe is connected.
pxl_status SetExternalGain(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  return SetGain(n, cmd, kExternalGain);
}

pxl_status QueryExternalGain(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryGain(c, n, reply, kExternalGain);
}

// ---- external-probe mode, offset, units; signal type; skew --------------------------------

pxl_status SetExternal(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  // An input whose probe group lacks the mode control gets a message on the instrument, while the
  // remote command itself still ends with status 0.
  if (!FindControl(ProbeGroup(n), kProbeCommandsExternalModeId)) {
    ShowUserMessage(kMissingControlMessage);
    return 0;
  }
  return RemoteSetControl(BoolOn(ParamAt(cmd, 0)) ? 1 : 0, ProbeGroup(n),
                          kProbeCommandsExternalModeId);
}

pxl_status QueryExternal(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  // Any nonzero control value is reported as 1, which matches the 1 or 0 that SetExternal writes.
  AppendToReply(c, GetControlInt(ProbeGroup(n), kProbeCommandsExternalModeId) ? "1" : "0");
  return 0;
}

pxl_status SetExternalOffset(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  return SetNumberParam(ParamAt(cmd, 0), ProbeGroup(n), kExternalOffsetId);
}

pxl_status QueryExternalOffset(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlById(c, ProbeGroup(n), kExternalOffsetId, reply);
}

// Common path of the external units and the signal type. The keyword's number is written to the
// control without translation, so it suits just those controls whose values equal the numbers in
// their choice list.
pxl_status SetChoiceOf(const sPxlCommand* cmd, int32_t id) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  // The number is read from p->choice below, which is meaningful only for a choice parameter;
  // anything else is refused before the control is touched.
  if (!IsChoice(p)) return kIllegalParameterValue;
  return RemoteSetControl(p->choice, ProbeGroup(n), id);
}

// `choices` should be the list the matching set command was parsed with, so that a queried keyword
// can be sent back and give the same control value.
pxl_status QueryChoiceOf(sPxlParser* c, const sPxlCommand* cmd, const char** reply, int32_t id,
                         const char* choices) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlAs(c, ProbeGroup(n), id, kReplyChoice, choices, reply);
}

pxl_status SetExternalUnits(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetChoiceOf(cmd, kProbeCommandsExternalUnitsId);
}
pxl_status QueryExternalUnits(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryChoiceOf(c, cmd, reply, kProbeCommandsExternalUnitsId, kProbeCommandsProbeUnits);
}
pxl_status SetSignalType(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetChoiceOf(cmd, kSignalTypeId);
}
pxl_status QuerySignalType(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryChoiceOf(c, cmd, reply, kSignalTypeId, kSignalTypes);
}

pxl_status SetSkew(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  // The skew belongs to the channel's control group, not to the probe group the other settings
  // use. For an EXTernal header n is kExternalInput, so the group is ChannelGroup of that index.
  return SetNumberParam(ParamAt(cmd, 0), ChannelGroup(n), kSkewId);
}

pxl_status QuerySkew(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  return QueryControlById(c, ChannelGroup(n), kSkewId, reply);
}

// ---- identity -----------------------------------------------------------------------------

pxl_status QueryId(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  const cProbe* probe = ProbeOfInput(n);
  // Without a probe object the name is that of the kProbeNone type. A null or empty name from
  // either source becomes NONE below, so the reply is never blank.
  const char* name = probe ? probe->GetModelName() : ProbeTypeName(kProbeNone);
  return ReplyText(c, reply, name && *name ? name : "NONE");
}

// ---- the probe's own settings groups ------------------------------------------------------

pxl_status SetOwnSetting(const sPxlCommand* cmd, int32_t kind) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  // The control depends on both the kind of group and the input, because the probe brings its own
  // groups. No probe, a probe without groups and a probe without this kind all end in the same
  // settings conflict.
  const cProbe* probe = ProbeOfInput(n);
  sControl* control = GetProbeCtrlGrpControl(kind, n);
  if (!probe || probe->GetCtrlGrpCount() == 0 || !control) return SettingsConflict();
  // The control holds an entry index while the keyword carries a setting code. If a gain group
  // listed the codes 1 and 3 in that order, X10 (code 3) would be stored as entry 1. A code the
  // probe does not offer gives a negative entry and is refused.
  const int32_t entry = FindProbeCtrlGrpEntry(probe, control, p->choice);
  if (entry < 0) return SettingsConflict();
  return RemoteSetControl(entry, control->group, control->id);
}

// Works SetOwnSetting backwards: the control's entry index is turned into a setting code, and the
// code into a keyword of `replies`.
pxl_status QueryOwnSetting(sPxlParser* c, const sPxlCommand* cmd, const char** reply, int32_t kind,
                           const char* replies) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  const cProbe* probe = ProbeOfInput(n);
  const sControl* control = GetProbeCtrlGrpControl(kind, n);
  if (!probe || probe->GetCtrlGrpCount() == 0 || !control) return SettingsConflict();
  // The probe's groups have consecutive control ids starting at kProbeOwnGroupControlBase, so the
  // distance from that base is the group's index in the probe.
  const cProbeCtrlGrp* g = probe->GetCtrlGrp(control->id - kProbeOwnGroupControlBase);
  // A group that cannot be found gives -1, a code that neither the gain nor the attenuation list
  // contains.
  const int32_t code = g ? g->GetSettingCode(GetControlInt(control->group, control->id)) : -1;
  return ReplyText(c, reply, ChoiceListKeyword(replies, code).c_str());
}

pxl_status SetGainSetting(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetOwnSetting(cmd, kGrpGain);
}
pxl_status QueryGainSetting(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryOwnSetting(c, cmd, reply, kGrpGain, kGainChoices);
}
pxl_status SetAttenSetting(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetOwnSetting(cmd, kGrpAtten);
}
pxl_status QueryAttenSetting(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryOwnSetting(c, cmd, reply, kGrpAtten, kAttenChoices);
}

// ---- adapters -----------------------------------------------------------------------------

// The first adapter of the probe of input n with type id `type`; -1 when none.
int32_t FindAdapter(const cProbe* probe, int32_t type) {
  // The test of `probe` in the loop condition lets callers pass null: the loop is skipped and the
  // result is -1, the same as for a probe without such an adapter.
  for (int32_t i = 0; probe && i < probe->GetAdapterCount(); ++i)
    if (probe->GetAdapter(i)->GetKind() == type) return i;
  return -1;
}

// Selects adapter i in its slot (adapter 0 is every slot's default: nothing to select).
pxl_status SelectAdapter(int32_t n, int32_t i) {
  // The adapter index serves twice, as the value written and as the offset of the control: adapter
  // 2 writes 2 to control 31. A missing slot control also returns 0 without a word, so a caller
  // that must report it has to check beforehand, as SetCoupler does.
  if (i == 0 || !FindControl(ProbeGroup(n), kAdapterSlotBefore + i)) return 0;
  return RemoteSetControl(i, ProbeGroup(n), kAdapterSlotBefore + i);
}

// Scans the slots for the first whose adapter `stops` the scan: its type id, or -1 when the
// scan ran through every slot (a find in the last slot counts as none). kNoAdapterSlot when a
// slot's control is missing.
template <typename Stop>
int32_t ScanSlots(int32_t n, Stop stops) {
  for (int32_t slot = 0; slot < kProbeAdapterSlots; ++slot) {
    const int32_t type = ProbeAdapterSlotType(n, slot);
    // A missing control ends the scan at once with its own result, so the queries can show a
    // message instead of answering NONE.
    if (type == kNoAdapterSlot) return kNoAdapterSlot;
    if (stops(type)) return slot + 1 < kProbeAdapterSlots ? type : -1;
  }
  return -1;
}

pxl_status SetAdapter(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  const cProbe* probe = ProbeOfInput(n);
  const int32_t i = FindAdapter(probe, p->choice);
  if (i < 0) return SettingsConflict();
  // Clearing waits until the requested adapter is known to exist, so a refused command leaves the
  // earlier selection in place. It must precede SelectAdapter, which would otherwise have its new
  // selection cleared again.
  ClearProbeAttenAdapters(n);
  return SelectAdapter(n, i);
}

pxl_status QueryAdapter(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  // The range covers the attenuators with a keyword, types 2, 3 and 5. Empty slots, with a
  // negative type, and types above 5 are passed over and the scan goes on.
  const int32_t type = ScanSlots(n, [](int32_t t) { return t >= 0 && t <= kLastAttenuatorType; });
  if (type == kNoAdapterSlot) {
    ShowUserMessage(kMissingControlMessage);
    return 0;
  }
  return ReplyText(c, reply, type < 0 ? "NONE" : ChoiceListKeyword(kAdapterReplies, type).c_str());
}

pxl_status SetCoupler(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!IsChoice(p)) return kIllegalParameterValue;
  const cProbe* probe = ProbeOfInput(n);
  // The probe is asked for its coupler before the choice is looked at, so even NONE is a settings
  // conflict on a probe that has no AC coupler.
  const int32_t i = probe ? probe->FindAcCoupler() : -1;
  if (i < 0) return SettingsConflict();
  if (p->choice != kCouplerAc) {
    ClearProbeAcCoupler(n);
    return 0;
  }
  // SelectAdapter would return 0 for both of these cases without selecting anything. Testing them
  // first turns a coupler that cannot be switched on into a settings conflict.
  if (i == 0 || !FindControl(ProbeGroup(n), kAdapterSlotBefore + i)) return SettingsConflict();
  return SelectAdapter(n, i);
}

pxl_status QueryCoupler(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t n = 0;
  if (!Guarded(cmd, &n)) return PXL_ERR_UNDEFINED_HEADER;
  const cProbe* probe = ProbeOfInput(n);
  // A probe that has no coupler is a conflict, not NONE. NONE therefore means that the probe lists
  // a coupler but the scan did not report it as selected.
  if (!probe || probe->FindAcCoupler() < 0) return SettingsConflict();
  const int32_t type = ScanSlots(n, [](int32_t t) { return t == kAccessoryAcCoupler; });
  if (type == kNoAdapterSlot) {
    ShowUserMessage(kMissingControlMessage);
    return 0;
  }
  return ReplyKeyword(c, reply, type < 0 ? "NONE" : "AC");
}

}  // namespace

// Builds the table that ties each function code to its set and query handlers and their parameter
// lists. CHANnel and EXTernal codes share handlers, and Guarded sorts them out by code at run
// time. A new command needs a row here and, if it is an EXTernal one, a case in External().
std::span<const sCommandHandler> ProbeHandlers() {
  static const ParamList kNone = nullptr;
  // Shared by the attenuation and the external gain, whose commands both take a number with
  // optional units and end in SetGain.
  static const ParamList kGain = GainParams(kProbeCommandsUnitChoices);
  static const ParamList kFloat = SetParams(kBindSetFloat, "");
  static const ParamList kSkew = SetParams(kBindSetFloat, "S");
  static const ParamList kProbeUnitList = SetParams(kBindSetChoice, kProbeCommandsProbeUnits);
  static const ParamList kTypes = SetParams(kBindSetChoice, kSignalTypes);
  static const ParamList kGainSettings = SetParams(kBindSetChoice, kGainChoices);
  static const ParamList kAttenSettings = SetParams(kBindSetChoice, kAttenChoices);
  static const ParamList kAdapters = SetParams(kBindSetChoice, kAdapterChoices);
  static const ParamList kCouplers = SetParams(kBindSetChoice, kCouplerChoices);
  // Each row holds the code, the set handler, the query handler and then the parameters of each.
  // The identity rows have a null set handler because the name can only be queried.
  static const sCommandHandler kHandlers[] = {
      {kCodeAtten, SetAtten, QueryAtten, kGain, kNone},
      {kCodeExtAtten, SetAtten, QueryAtten, kGain, kNone},
      {kCodeSkew, SetSkew, QuerySkew, kSkew, kNone},
      {kCodeExtSkew, SetSkew, QuerySkew, kSkew, kNone},
      {kCodeId, nullptr, QueryId, kNone, kNone},
      {kCodeExtId, nullptr, QueryId, kNone, kNone},
      {kCodeGain, SetGainSetting, QueryGainSetting, kGainSettings, kNone},
      {kCodeExtGain, SetGainSetting, QueryGainSetting, kGainSettings, kNone},
      {kCodeAttenSetting, SetAttenSetting, QueryAttenSetting, kAttenSettings, kNone},
      {kCodeExtAttenSetting, SetAttenSetting, QueryAttenSetting, kAttenSettings, kNone},
      {kCodeAdapter, SetAdapter, QueryAdapter, kAdapters, kNone},
      {kCodeExtAdapter, SetAdapter, QueryAdapter, kAdapters, kNone},
      {kCodeCoupler, SetCoupler, QueryCoupler, kCouplers, kNone},
      {kCodeExtCoupler, SetCoupler, QueryCoupler, kCouplers, kNone},
      {kCodeExternal, SetExternal, QueryExternal, BoolParams(), kNone},
      {kCodeExtExternal, SetExternal, QueryExternal, BoolParams(), kNone},
      {kCodeExternalGain, SetExternalGain, QueryExternalGain, kGain, kNone},
      {kCodeExtExternalGain, SetExternalGain, QueryExternalGain, kGain, kNone},
      {kCodeExternalOffset, SetExternalOffset, QueryExternalOffset, kFloat, kNone},
      {kCodeExtExternalOffset, SetExternalOffset, QueryExternalOffset, kFloat, kNone},
      {kCodeExtExternalUnits, SetExternalUnits, QueryExternalUnits, kProbeUnitList, kNone},
      {kCodeSignalType, SetSignalType, QuerySignalType, kTypes, kNone},
      {kCodeExtSignalType, SetSignalType, QuerySignalType, kTypes, kNone},
  };
  // The returned span does not own the rows. It stays valid after the call because the table and
  // the parameter lists are static and are built once, on the first call.
  return kHandlers;
}
