// The MTESt tree: the mask test's settings (most of them only while the mask test is enabled,
// some only with a mask loaded: otherwise a settings conflict that changes nothing), the mask
// files, the run-until criteria, the counters and the probe impedance. What the mask test itself
// does is reached through remote/commands/mask_test_link.h.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "core/file_utils.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/user_messages.h"
#include "platform/os/vfs.h"
#include "probes/probe.h"
#include "probes/probe_manager.h"
#include "remote/commands/analysis_handlers.h"
#include "remote/commands/analysis_params.h"
#include "remote/commands/command_params.h"
#include "remote/commands/disk_directory.h"
#include "remote/commands/mask_test_link.h"
#include "remote/commands/meas_setup.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace {

// A handler shared by several headers tells them apart by these codes, so a code has to agree
// between the handler table, kSettings and the comparisons inside the handlers.
constexpr uint32_t kCodeAlign = 290, kCodeAuto = 291, kCodeAlignFit = 292,
                   kCodeAutomaskCreate = 294, kCodeAutomaskSource = 295, kCodeAutomaskUnits = 296,
                   kCodeAutomaskX = 297, kCodeAutomaskY = 298, kCodeFailEnable = 299,
                   kCodeCountFailures = 300, kCodeCountWaveforms = 301, kCodeCountFailed = 302,
                   kMaskCommandsCodeDelete = 303, kCodeRunUntil = 304, kCodeStopOnFailure = 305,
                   kMaskCommandsCodeSource = 306, kCodeScaleDelta = 307, kCodeScaleX1 = 308,
                   kCodeScaleY1 = 309, kCodeScaleY2 = 310, kCodeScaleBind = 311,
                   kMaskCommandsCodeLoad = 312, kCodeTitle = 313, kCodeStartStop = 315,
                   kCodeAutomaskSave = 316, kCodeInvert = 317, kCodeLowAmplitude = 318,
                   kCodeHighAmplitude = 319, kCodeSettlingTime = 320, kCodeImpedance = 321,
                   kCodeProbeImpedance = 322, kCodeRegions = 323, kCodeRunning = 324,
                   kCodeTriggerSource = 325, kCodeFolding = 343;

constexpr int32_t kMaskCommandsGroup = 23;
// Control ids within group 23. STOP has no name of its own: SetOne reaches it as kStartId plus
// one, so 68 and 69 have to stay neighbours.
constexpr int32_t kEnabled = 0, kMaskCommandsSourceId = 1, kUnitsId = 17, kDivisionsX = 18,
                  kDivisionsY = 19, kCurrentX = 20, kCurrentY = 21, kRunMode = 23,
                  kRunWaveforms = 26, kRunTime = 71, kStartId = 68, kTriggerSourceId = 79;
constexpr int32_t kUnitsCurrent = 1;
// Run-until modes.
constexpr int32_t kRunForever = 1, kRunWaveformCount = 2, kRunTimed = 32;
// Counter types: waveforms tested, failed waveforms, failures in region n (84 + n).
constexpr int32_t kCounterWaveforms = 81, kCounterFailed = 82, kCounterRegionBase = 84;
// Probe types that carry an impedance setting, and its codes.
constexpr int32_t kFirstImpedanceProbe = 23, kLastImpedanceProbe = 24;
// Signal ids below this, 0 to 3, are the analog channels, the only signals for which a probe is
// looked up.
constexpr int32_t kAnalogSignals = 4;
constexpr int32_t kMaskFiles = 7;
constexpr int kMaskCategory = 3;
constexpr int32_t kFileNotFoundMessage = 105;
constexpr pxl_status kNumericDataError = -67;
constexpr pxl_status kUndefinedHeader = PXL_ERR_UNDEFINED_HEADER;
// Serves both as the keyword's number and as the value stored in the trigger source control, so it
// is never put through the source mapping.
constexpr int32_t kDontCare = 36;
constexpr const char* kAutomaskTitle = "AUTOMASK";
// SetOne writes the chosen number straight into control 66, so these numbers are the control's own
// values and can't be renumbered on their own.
constexpr const char* kAlignFits =
    "NONE 0,EYENRZ 1,EYEAMI 2,EYECMI 3,PWIDth 4,NWIDth 5,FAPeriod 6,FYPWidth 7,FYNWidth 8,"
    "FAPWidth 9,FANWidth 10,TMAX 11,TMIN 12,FY1Peak 13,FY1NPeak 14,PCIE 15,FXEYENRZ 16";

// The gates of a setting: none, the mask test enabled, or enabled with a mask loaded.
enum eGate : uint8_t { kNoGate, kGateEnabled, kGateMask };

// A failed gate is a settings conflict; the command then changes nothing and ends well.
bool Passes(eGate gate) {
  // An ungated setting returns before the enable control is read, so it raises no conflict while
  // the mask test is off.
  if (gate == kNoGate) return true;
  // The order matters: whether a mask is loaded is asked only once the test is known to be
  // enabled, and only for kGateMask.
  const bool open = GetControlInt(kMaskCommandsGroup, kEnabled) != 0 &&
                    (gate == kGateEnabled || MaskTestNeighbours().IsMaskLoaded());
  if (!open) ReportEvent(kEventSettingsConflict);
  return open;
}

// ---- settings that set one control
// ---------------------------------------------------------------

enum eSettingKind : uint8_t { kSetBool, kSetChoice, kSetNumber, kSetSource, kPress };
// One row drives one header: the code picks the row, the gate decides whether it may act, and the
// kind decides how the parameter becomes a write to control id.
struct sSetting {
  uint32_t code;
  eGate gate;
  int32_t id;
  eSettingKind kind;
};
// A code bound to SetOne in MaskHandlers needs a row here, or the command ends with
// PXL_ERR_BAD_CALL. Two codes may name the same control, as fail enable and stop on failure do
// with 48.
constexpr sSetting kSettings[] = {
    {kCodeFailEnable, kGateEnabled, 48, kSetBool},
    {kCodeStopOnFailure, kGateEnabled, 48, kSetBool},
    {kCodeAlign, kGateMask, 77, kPress},
    {kCodeAuto, kGateEnabled, 52, kSetBool},
    {kCodeAlignFit, kGateEnabled, 66, kSetChoice},
    {kCodeStartStop, kGateMask, kStartId, kPress},
    {kMaskCommandsCodeDelete, kGateMask, 55, kPress},
    {kMaskCommandsCodeSource, kGateEnabled, kMaskCommandsSourceId, kSetSource},
    {kCodeScaleX1, kGateMask, 2, kSetNumber},
    {kCodeScaleDelta, kGateMask, 3, kSetNumber},
    {kCodeScaleY1, kGateMask, 4, kSetNumber},
    {kCodeScaleY2, kGateMask, 5, kSetNumber},
    {kCodeScaleBind, kGateMask, 67, kSetBool},
    {kCodeAutomaskSource, kGateEnabled, 16, kSetSource},
    {kCodeAutomaskUnits, kGateEnabled, kUnitsId, kSetChoice},
    {kCodeAutomaskCreate, kGateEnabled, 22, kPress},
    {kCodeInvert, kGateEnabled, 72, kSetBool},
    {kCodeLowAmplitude, kGateEnabled, 74, kSetNumber},
    {kCodeHighAmplitude, kGateEnabled, 75, kSetNumber},
    {kCodeSettlingTime, kGateEnabled, 73, kSetNumber},
    {kCodeImpedance, kGateEnabled, 76, kSetChoice},
    {kCodeFolding, kNoGate, 81, kSetBool},
};

// Finds the command's row, checks its gate and then writes or presses the control as the row's
// kind says. The gate comes before the parameter, so a gated command that is refused returns 0
// even when its parameter is missing or bad.
pxl_status SetOne(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sSetting* s = nullptr;
  for (const sSetting& e : kSettings)
    if (e.code == cmd->fcode->code) s = &e;
  if (!s) return PXL_ERR_BAD_CALL;
  if (!Passes(s->gate)) return 0;
  const sPxlParam* p = ParamAt(cmd, 0);
  switch (s->kind) {
    case kPress: {
      // STARt and STOP are one header: STOP presses the control after STARt's.
      const int32_t offset = s->code == kCodeStartStop
                                 ? std::max<int16_t>(0, HeaderValueAt(cmd, cmd->headerCount - 1))
                                 : 0;
      // For kCodeStartStop an offset of 0 presses control 68 and an offset of 1 presses 69. A
      // negative header value is raised to 0, so it presses 68 too; the other press rows add
      // nothing.
      return RemotePressControl(kMaskCommandsGroup, s->id + offset);
    }
    case kSetBool: return RemoteSetControl(BoolOn(p) ? 1 : 0, kMaskCommandsGroup, s->id);
    case kSetChoice:
      return p ? RemoteSetControl(p->choice, kMaskCommandsGroup, s->id) : PXL_ERR_BAD_CALL;
    case kSetSource: {
      // A missing parameter and a source that maps to no signal both give a negative number, so
      // one test refuses them before the control is touched.
      const int32_t signal = p ? SourceIndexToSignalId(p->choice) : -1;
      return signal < 0 ? kIllegalParameterValue
                        : RemoteSetControl(signal, kMaskCommandsGroup, s->id);
    }
    case kSetNumber: {
      double value = 0;
      // NumberFor is given the control as well as the parameter; if it fails, its status becomes
      // the command's and the control keeps its value.
      if (const pxl_status status = NumberFor(p, kMaskCommandsGroup, s->id, &value)) return status;
      return SetControlNumber(value, kMaskCommandsGroup, s->id);
    }
  }
  // Each kind returns from inside the switch, so this is reached only if a row carries a kind
  // without a case.
  return PXL_ERR_BAD_CALL;
}

// Answers for both fail enable and stop on failure, since the two headers share control 48:
// setting either one changes what both queries report.
pxl_status QueryFailEnable(sPxlParser* p, const sPxlCommand*, const char** reply) {
  if (!FindControl(kMaskCommandsGroup, 48)) return ReplyText(p, reply, nullptr);
  return ReplyText(p, reply, GetControlInt(kMaskCommandsGroup, 48) != 0 ? "1" : "0");
}

// Needs no enabled mask test, matching the ungated row for this setting. The 81 here is a control
// id and has nothing to do with kCounterWaveforms, which is a counter type.
pxl_status QueryFolding(sPxlParser* p, const sPxlCommand*, const char** reply) {
  return ReplyKeyword(p, reply, GetControlInt(kMaskCommandsGroup, 81) != 0 ? "1" : "0");
}

// ---- the automask's tolerances ------------------------------------------------------------------

// The tolerance control of the current units: -1 without the units control.
int32_t ToleranceId(bool y) {
  if (!FindControl(kMaskCommandsGroup, kUnitsId)) return -1;
  // Any units value other than 1 counts as divisions. With units 1, Y gives control 21 and X gives
  // 20; with units 0, Y gives 19 and X gives 18.
  const bool current = GetControlInt(kMaskCommandsGroup, kUnitsId) == kUnitsCurrent;
  return y ? (current ? kCurrentY : kDivisionsY) : (current ? kCurrentX : kDivisionsX);
}

// The units are read when the command runs, so they have to be set before the tolerance: a value
// sent first lands in the control of the old units and stays there after the change.
pxl_status SetTolerance(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!Passes(kGateEnabled)) return 0;
  const int32_t id = ToleranceId(cmd->fcode->code == kCodeAutomaskY);
  // Without the units control there is nothing to write to, and the command ends well without a
  // change.
  if (id < 0) return 0;
  double value = 0;
  if (const pxl_status s = NumberFor(ParamAt(cmd, 0), kMaskCommandsGroup, id, &value)) return s;
  return SetControlNumber(value, kMaskCommandsGroup, id);
}

// Reads the same control that SetTolerance would write under the current units, but without the
// gate, so it also answers while the mask test is off.
pxl_status QueryTolerance(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const int32_t id = ToleranceId(cmd->fcode->code == kCodeAutomaskY);
  if (id < 0) return ReplyText(p, reply, nullptr);
  return QueryControlById(p, kMaskCommandsGroup, id, reply);
}

// ---- run until ----------------------------------------------------------------------------------

pxl_status SetRunUntil(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!Passes(kGateEnabled)) return 0;
  const sPxlParam* mode = ParamAt(cmd, 0);
  // A missing mode, or one that is neither 2 nor 32, falls back to running forever.
  const int32_t value = mode && (mode->choice == kRunWaveformCount || mode->choice == kRunTimed)
                            ? mode->choice
                            : kRunForever;
  // The mode is written before the number is looked at. WAVeforms without a number therefore still
  // switches the mode and leaves the stored count as it was.
  RemoteSetControl(value, kMaskCommandsGroup, kRunMode);
  const sPxlParam* number = ParamAt(cmd, 1);
  if (!number || number->type != PXL_PARAM_NUMBER) return 0;
  const float n = static_cast<float>(meas::Number(cmd, 1));
  // The statuses of these writes are not the command's.
  switch (value) {
    case kRunWaveformCount: {
      // This is 2 to the power 31, one above the largest int32_t. A float can't hold 2147483647
      // exactly: it rounds up to this value, so the comparison has to include equality.
      constexpr float kLargest = 2147483648.0f;
      // The limits are tested before the cast because converting a float outside the int32_t range
      // is undefined. A count of 3000000000 becomes 2147483647, and 2.9 becomes 2.
      const int32_t count = n >= kLargest    ? std::numeric_limits<int32_t>::max()
                            : n <= -kLargest ? std::numeric_limits<int32_t>::min()
                                             : static_cast<int32_t>(std::trunc(n));
      RemoteSetControl(count, kMaskCommandsGroup, kRunWaveforms);
      return 0;
    }
    case kRunTimed: SetControlNumber(n, kMaskCommandsGroup, kRunTime); return 0;
    // A number after FORever is refused here, although the mode has already been changed to run
    // forever.
    default: return meas::kParameterNotAllowed;
  }
}

// Builds the reply in pieces: the mode's keyword, then a comma and the matching limit for the two
// modes that have one. A missing mode control or an unlisted mode adds nothing to the reply and
// still returns 0.
pxl_status QueryRunUntil(sPxlParser* p, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  if (!FindControl(kMaskCommandsGroup, kRunMode)) return 0;
  // The comma goes out before the control is looked up, so it appears even if the limit's control
  // doesn't exist.
  const auto append = [p](int32_t id) {
    AppendToReply(p, ",");
    if (sControl* c = FindControl(kMaskCommandsGroup, id)) QueryControlFolded(p, c);
  };
  switch (GetControlInt(kMaskCommandsGroup, kRunMode)) {
    case kRunForever: AppendResponseKeyword(p, "FORever"); break;
    case kRunWaveformCount:
      AppendResponseKeyword(p, "WAVeforms");
      append(kRunWaveforms);
      break;
    case kRunTimed:
      AppendResponseKeyword(p, "TIME");
      append(kRunTime);
      break;
    default: break;
  }
  return 0;
}

// ---- the mask and its files ---------------------------------------------------------------------

std::string MaskCommandsUpper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for characters beyond ASCII.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string NameParam(const sPxlCommand* cmd) {
  // The text is copied by its length instead of up to a terminator. A missing parameter gives an
  // empty name, which callers handle like any other name.
  const sPxlParam* p = ParamAt(cmd, 0);
  return p && p->text ? std::string(p->text, p->length) : std::string();
}

// A mask file is read or written only inside the user's folders (the message tells the user).
bool InUserFolders(const std::string& path) {
  // The status doubles as the number of the message to show, so a refused path is explained on the
  // screen while the caller only learns that it failed.
  const int status = CheckPathAllowed(path);
  if (status != 0) ShowUserMessageWith(status, path.c_str(), -1);
  return status == 0;
}

// Turns the name into a path, checks the extension and the folder, and only then hands it to the
// mask test. Refusals on the way show a message and return 0, so the remote status doesn't tell
// whether a mask was opened.
pxl_status MaskCommandsLoad(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Only the enabled gate applies: asking for a loaded mask would make it impossible to load the
  // first one.
  if (!Passes(kGateEnabled)) return 0;
  const std::string name = MaskCommandsUpper(NameParam(cmd));
  std::string path = name;
  // A name containing a colon and backslash, such as C:\MASKS\T1.MSK, is taken as a full path. A
  // bare T1.MSK is looked for in the mask directory first, then assumed to be in the
  // C:\scope\masks folder.
  if (name.find(":\\") == std::string::npos) {
    SelectDiskDirectory(kMaskFiles);
    path = GetDiskDirectory(kMaskFiles) + "\\" + name;
    if (!plat::vfs::Exists(path)) path = std::string("C:\\scope\\masks\\") + name;
  }
  if (CheckFileExtension(false, kMaskCategory, path, 0) != 0) {
    ShowUserMessageWith(kFileNotFoundMessage, path.c_str(), -1);
    return 0;
  }
  // Runs on the final path, so the fallback folder is held to the same rule as a path the sender
  // gave.
  if (!InUserFolders(path)) return 0;
  MaskTestNeighbours().OpenMaskFile(path);
  return 0;
}

// Only a mask the instrument made around a waveform can be saved.
pxl_status SaveAutomask(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Saving needs a loaded mask as well as an enabled test, unlike loading.
  if (!Passes(kGateMask)) return 0;
  cMaskTestNeighbours& mask = MaskTestNeighbours();
  const std::string title = MaskCommandsUpper(mask.MaskTitle());
  // The uppercase title is written back before it is compared, so the mask's title changes even
  // when the save is then refused.
  mask.SetMaskTitle(title);
  // The whole title has to match: Automask passes once uppercased, but a title such as AUTOMASK 2
  // ends in the conflict message.
  if (title != kAutomaskTitle) {
    ShowUserMessage(kSettingsConflictMessage);
    return 0;
  }
  SelectDiskDirectory(kMaskFiles);
  const std::string name = MaskCommandsUpper(NameParam(cmd));
  std::string full = name;
  // From here two forms are kept: name as the sender gave it, for the extension check, and full,
  // for the folder tests and the save itself.
  if (MakeFullPath(full) != 0) return kNumericDataError;
  // The searches below are case-sensitive, so the path is uppercased again in case making it full
  // added lowercase parts.
  full = MaskCommandsUpper(full);
  // One of the two texts has to occur in the path: C:\SCOPE\MASKS\T1.MSK goes on, while D:\T1.MSK
  // returns kNumericDataError. Unlike the later checks, this refusal reaches the sender as a
  // status.
  if (full.find("A:") == std::string::npos && full.find("SCOPE") == std::string::npos)
    return kNumericDataError;
  if (CheckFileExtension(false, kMaskCategory, name, 0) != 0) {
    ShowUserMessageWith(kFileNotFoundMessage, name.c_str(), -1);
    return 0;
  }
  if (!InUserFolders(full)) return 0;
  mask.SaveMaskFile(full);
  return 0;
}

pxl_status QueryTitle(sPxlParser* p, const sPxlCommand*, const char** reply) {
  // If the title comes back as a temporary string, it lives until the end of this statement, so
  // its c_str stays valid throughout the ReplyText call but must not be kept longer.
  return ReplyText(p, reply, MaskTestNeighbours().MaskTitle().c_str());
}

pxl_status QueryRegions(sPxlParser* p, const sPxlCommand*, const char** reply) {
  return ReplyText(p, reply, std::to_string(MaskTestNeighbours().RegionCount()).c_str());
}

pxl_status QueryRunning(sPxlParser* p, const sPxlCommand*, const char** reply) {
  return ReplyText(p, reply, MaskTestNeighbours().IsRunning() ? "1" : "0");
}

// One handler serves three headers: the code picks the counter type, and tested waveforms are the
// default.
pxl_status QueryCounter(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  int32_t type = kCounterWaveforms;
  if (cmd->fcode->code == kCodeCountFailed) type = kCounterFailed;
  if (cmd->fcode->code == kCodeCountFailures) {
    const sPxlParam* region = ParamAt(cmd, 0);
    // Region 3 asks for counter 87. Without a parameter region 1 is meant, which is counter 85;
    // the keywords allow 1 to 7, so types run from 85 to 91.
    type = kCounterRegionBase + (region ? region->choice : 1);
  }
  // While the mask test is off, the counters aren't asked for and the reply is the unavailable
  // text.
  const std::string text = GetControlInt(kMaskCommandsGroup, kEnabled) != 0
                               ? MaskTestNeighbours().QueryMaskCounter(type)
                               : std::string(kUnavailableText);
  return ReplyText(p, reply, text.c_str());
}

// ---- the trigger source and the probe impedance -------------------------------------------------

bool ChannelTheModelLacks(int32_t keyword) {
  // Keywords 2 and 3 are CHAN3 and CHAN4. EXTernal and DONTcare have numbers of their own and pass
  // on every model.
  return (keyword == 2 || keyword == 3) && !g_InstrumentInfo.IsFourChannel();
}

pxl_status SetTriggerSource(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!Passes(kGateEnabled)) return 0;
  sControl* control = FindControl(kMaskCommandsGroup, kTriggerSourceId);
  const sPxlParam* p = ParamAt(cmd, 0);
  // A channel the model lacks is answered as an undefined header, the same as when the control
  // itself is missing.
  if (!control || !p || ChannelTheModelLacks(p->choice)) return kUndefinedHeader;
  // DONTcare is no signal, so it skips the mapping and is stored as 36; the other keywords must
  // map to a signal id of 0 or more.
  const int32_t signal = p->choice == kDontCare ? kDontCare : SourceIndexToSignalId(p->choice);
  if (signal < 0) return kIllegalParameterValue;
  return SetControlForSession(&signal, control);
}

pxl_status QueryTriggerSource(sPxlParser* p, const sPxlCommand*, const char** reply) {
  const sControl* control = FindControl(kMaskCommandsGroup, kTriggerSourceId);
  if (!control) return ReplyText(p, reply, nullptr);
  // The buffer starts zeroed, so the reply is an empty text if formatting writes nothing.
  char text[kNumberTextSize] = {};
  FormatControlReply(p, control, text, sizeof text);
  return ReplyText(p, reply, text);
}

pxl_status QueryProbeImpedance(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const sPxlParam* source = ParamAt(cmd, 0);
  // Without a source in the query, the mask test's own source is used. That may be a function,
  // which the range test below turns into NONE.
  const int32_t signal = source && source->type == PXL_PARAM_ENUM
                             ? SourceIndexToSignalId(source->choice)
                             : GetControlInt(kMaskCommandsGroup, kMaskCommandsSourceId);
  const char* text = "NONE";
  // NONE stands unless each step succeeds: an analog signal, a probe manager, a probe on that
  // channel and a type of 23 or 24.
  if (signal >= 0 && signal < kAnalogSignals && g_ProbeManager) {
    const cProbe* probe = g_ProbeManager->GetProbe(signal);
    const int32_t type = probe ? probe->GetType() : -1;
    if (type >= kFirstImpedanceProbe && type <= kLastImpedanceProbe) {
      // Indexed by the impedance code, so the order is fixed: code 3 answers 110. Codes outside 1
      // to 4 answer NONE without touching the array.
      static const char* const kImpedances[] = {"NONE", "75", "100", "110", "120"};
      // A probe without the setting counts as code 1.
      int32_t code = 1;
      // The code is set to 1 again after a failure, since the call was given its address and may
      // have changed it; the reply is then 75.
      if (!probe->GetImpedanceSetting(&code)) code = 1;
      text = code >= 1 && code <= 4 ? kImpedances[code] : "NONE";
    }
  }
  return ReplyKeyword(p, reply, text);
}

}  // namespace

// The tables are function-local statics, built once on the first call. The returned span only
// points into kHandlers, which stays valid because it lives until the program ends.
std::span<const sCommandHandler> MaskHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kBool = BoolParams();
  // Short and long spellings share a number, so FUNC2 and FUNCTION2 both give 49. The numbers are
  // keyword choices, which SetOne still maps to signal ids.
  static const ParamList kSources =
      MakeParams({{kParamChoice,
                   "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,"
                   "CHANNEL4 3,FUNC1 48,FUNCTION1 48,FUNC2 49,FUNCTION2 49,FUNC3 50,"
                   "FUNCTION3 50,FUNC4 51,FUNCTION4 51"}});
  static const ParamList kTime = SetParams(kBindSetDouble, "S");
  static const ParamList kVolts = SetParams(kBindSetFloat, "V");
  static const ParamList kNumber = SetParams(kBindSetDouble, "");
  static const ParamList kName = StringParams();
  // Each row gives the code, the set handler, the query handler and then the parameter lists for
  // the two forms; a null handler means the header lacks that form. The lists above must be
  // declared first, because the rows take their values as the table is built.
  static const sCommandHandler kHandlers[] = {
      {kCodeFailEnable, SetOne, QueryFailEnable, kBool, kNone},
      {kCodeStopOnFailure, SetOne, QueryFailEnable, kBool, kNone},
      {kCodeAlign, SetOne, nullptr, kNone},
      {kCodeAuto, SetOne, nullptr, kBool},
      {kCodeAlignFit, SetOne, nullptr, SetParams(kBindSetChoice, kAlignFits)},
      {kCodeStartStop, SetOne, nullptr, kNone},
      {kMaskCommandsCodeDelete, SetOne, nullptr, kNone},
      {kMaskCommandsCodeSource, SetOne, nullptr, kSources},
      {kCodeScaleX1, SetOne, nullptr, kTime},
      {kCodeScaleDelta, SetOne, nullptr, kTime},
      {kCodeScaleY1, SetOne, nullptr, kVolts},
      {kCodeScaleY2, SetOne, nullptr, kVolts},
      {kCodeScaleBind, SetOne, nullptr, kBool},
      {kCodeAutomaskSource, SetOne, nullptr, MakeParams({{kParamChoice, kWaveformSources}})},
      {kCodeAutomaskUnits, SetOne, nullptr, SetParams(kBindSetChoice, "DIVisions 0,CURRent 1")},
      {kCodeAutomaskCreate, SetOne, nullptr, kNone},
      {kCodeInvert, SetOne, nullptr, kBool},
      {kCodeLowAmplitude, SetOne, nullptr, kVolts},
      {kCodeHighAmplitude, SetOne, nullptr, kVolts},
      {kCodeSettlingTime, SetOne, nullptr, IntParams()},
      {kCodeImpedance, SetOne, nullptr,
       SetParams(kBindSetChoice, "NONE 0,IMP75 1,IMP100 2,IMP110 3,IMP120 4")},
      {kCodeFolding, SetOne, QueryFolding, kBool, kNone},
      {kCodeAutomaskX, SetTolerance, QueryTolerance, kNumber, kNone},
      {kCodeAutomaskY, SetTolerance, QueryTolerance, kNumber, kNone},
      {kCodeRunUntil, SetRunUntil, QueryRunUntil,
       MakeParams({{kParamChoice, "FORever 1,WAVeforms 2,TIME 32"}, {kParamNumber, nullptr, true}}),
       kNone},
      {kMaskCommandsCodeLoad, MaskCommandsLoad, nullptr, kName},
      {kCodeAutomaskSave, SaveAutomask, nullptr, kName},
      {kCodeTitle, nullptr, QueryTitle, kNone, kNone},
      {kCodeRegions, nullptr, QueryRegions, kNone, kNone},
      {kCodeRunning, nullptr, QueryRunning, kNone, kNone},
      {kCodeCountWaveforms, nullptr, QueryCounter, kNone, kNone},
      {kCodeCountFailed, nullptr, QueryCounter, kNone, kNone},
      {kCodeCountFailures, nullptr, QueryCounter, kNone,
       MakeParams({{kParamChoice,
                    "REG1 1,REGION1 1,REG2 2,REGION2 2,REG3 3,REGION3 3,REG4 4,"
                    "REGION4 4,REG5 5,REGION5 5,REG6 6,REGION6 6,REG7 7,REGION7 7"}})},
      {kCodeTriggerSource, SetTriggerSource, QueryTriggerSource,
       MakeParams({{kParamChoice,
                    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,"
                    "CHAN4 3,CHANNEL4 3,EXTernal 39,DONTcare 36"}}),
       kNone},
      {kCodeProbeImpedance, nullptr, QueryProbeImpedance, kNone,
       MakeParams({{kParamChoice,
                    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,"
                    "CHAN4 3,CHANNEL4 3",
                    true}})},
  };
  return kHandlers;
}
