// The MARKer tree's own handlers: the marker mode's reply, the marker positions (a position set
// while the markers track a measurement takes them over by hand), the marker sources, the Y
// positions and the cursor readouts as the markers show them, and the setup query. The deltas,
// the X positions' queries and the readout switch are bound to the marker controls directly.
#include <algorithm>
#include <string>

#include "core/number_format.h"
#include "remote/commands/analysis_handlers.h"
#include "remote/commands/analysis_params.h"
#include "remote/commands/command_params.h"
#include "remote/commands/marker_link.h"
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
#include "settings/control_values.h"

namespace {

constexpr uint32_t kCodeCursor = 212, kMarkerCommandsCodeMode = 214, kCodeX1 = 216, kCodeX2 = 217,
                   kCodeY1 = 219, kCodeY2 = 220, kCodeSource1 = 221, kCodeSource2 = 222,
                   kMarkerCommandsCodeSetup = 223;

constexpr int32_t kMarkerCommandsGroup = 20;
constexpr int32_t kModeId = 0, kSource1Id = 2, kSource2Id = 3, kX1Id = 4, kX2Id = 5, kY1Id = 6,
                  kY2Id = 7, kUpdateId = 16, kMarkerCommandsOverrideId = 22;
// Marker modes as the commands name them; the histogram and mask-test modes are the override
// control's (1 and 2), which stands above the mode control while it is on.
constexpr int32_t kModeManual = 1, kModeWaveform = 2, kModeMeasurement = 3, kModeHistogram = 4,
                  kMarkerCommandsModeMask = 5;
constexpr int32_t kOverrideHistogram = 1, kOverrideMask = 2;
// CURSor? parameters.
constexpr int32_t kCursorDelta = 0, kCursorStart = 1;
constexpr int kMaxDigits = 15;
constexpr size_t kMarkerCommandsTextSize = 64;

constexpr const char* kMarkerCommandsSetupMessage =
    ":SYST:HEAD ON;LONG OFF;:MARK:MODE?;:MARK:TSTA?;TSTO?;VSTA?;VSTO?;"
    ":MARK:X1P?;Y1P?;X1Y1?;:MARK:X2P?;Y2P?;X2Y2?;:MARK:MEAS:READ?;\n";

// The mode the markers are in: an override on stands above the mode control.
int32_t EffectiveMarkerMode() {
  if (FindControl(kMarkerCommandsGroup, kMarkerCommandsOverrideId)) {
    const int32_t override = GetControlInt(kMarkerCommandsGroup, kMarkerCommandsOverrideId);
    if (override == kOverrideHistogram) return kModeHistogram;
    if (override == kOverrideMask) return kMarkerCommandsModeMask;
  }
  return GetControlInt(kMarkerCommandsGroup, kModeId);
}

// HISTogram turns the histogram override on; any other mode goes to the mode control and then
// ends an override, so that the mode asked for is the one the markers are in.
pxl_status MarkerCommandsSetMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!p || !FindControl(kMarkerCommandsGroup, kModeId)) return kIllegalParameterValue;
  const bool overridden = FindControl(kMarkerCommandsGroup, kMarkerCommandsOverrideId) &&
                          GetControlInt(kMarkerCommandsGroup, kMarkerCommandsOverrideId) != 0;
  if (p->choice == kModeHistogram) {
    if (!FindControl(kMarkerCommandsGroup, kMarkerCommandsOverrideId)) return kIllegalParameterValue;
    return RemoteSetControl(kOverrideHistogram, kMarkerCommandsGroup, kMarkerCommandsOverrideId);
  }
  if (const pxl_status s = RemoteSetControl(p->choice, kMarkerCommandsGroup, kModeId)) return s;
  return overridden ? RemoteSetControl(0, kMarkerCommandsGroup, kMarkerCommandsOverrideId) : 0;
}

pxl_status MarkerCommandsQueryMode(sPxlParser* p, const sPxlCommand*, const char** reply) {
  if (!FindControl(kMarkerCommandsGroup, kModeId)) return PXL_ERR_UNDEFINED_HEADER;
  switch (EffectiveMarkerMode()) {
    case 0: return ReplyText(p, reply, "OFF");
    case kModeManual: return ReplyKeyword(p, reply, "MANual");
    case kModeWaveform: return ReplyKeyword(p, reply, "WAVeform");
    case kModeMeasurement: return ReplyKeyword(p, reply, "MEASurement");
    case kModeHistogram: return ReplyKeyword(p, reply, "HISTogram");
    default: return ReplyText(p, reply, nullptr);
  }
}

// A position set by hand: markers that track a measurement are taken over first.
pxl_status SetPosition(sPxlParser*, const sPxlCommand* cmd, const char**) {
  int32_t id = kX1Id;
  switch (cmd->fcode->code) {
    case kCodeX2: id = kX2Id; break;
    case kCodeY1: id = kY1Id; break;
    case kCodeY2: id = kY2Id; break;
    default: break;
  }
  double value = 0;
  if (const pxl_status s = NumberFor(ParamAt(cmd, 0), kMarkerCommandsGroup, id, &value)) return s;
  if (EffectiveMarkerMode() == kModeMeasurement)
    if (const pxl_status s = RemoteSetControl(kModeManual, kMarkerCommandsGroup, kModeId)) return s;
  return SetControlNumber(value, kMarkerCommandsGroup, id);
}

pxl_status MarkerCommandsSetSource(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  const int32_t signal = p ? SourceIndexToSignalId(p->choice) : -1;
  if (signal < 0) return kIllegalParameterValue;
  return RemoteSetControl(signal, kMarkerCommandsGroup,
                          cmd->fcode->code == kCodeSource2 ? kSource2Id : kSource1Id);
}

std::string YText(const sMarkerReadout& r) {
  if (r.status > kMarkerLastValidStatus || IsUnavailableValue(r.y)) return kUnavailableText;
  char text[kNumberTextSize];
  return FormatEngineeringExp(r.y, text, sizeof text, std::clamp(r.digits, 1, kMaxDigits),
                              r.exponent, kStyleScientific);
}
std::string XText(const sMarkerReadout& r) {
  return r.status > kMarkerLastValidStatus || r.xText.empty() ? kUnavailableText : r.xText;
}

// The tracked marker's Y in waveform mode, else the Y position as set.
pxl_status QueryY(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const bool second = cmd->fcode->code == kCodeY2;
  sControl* position = FindControl(kMarkerCommandsGroup, second ? kY2Id : kY1Id);
  if (!FindControl(kMarkerCommandsGroup, kModeId) || !position) return PXL_ERR_UNDEFINED_HEADER;
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  const int32_t mode = EffectiveMarkerMode();
  if (mode > kModeMeasurement) return 0;
  if (mode == kModeWaveform) {
    if (const pxl_status s = RemotePressControl(kMarkerCommandsGroup, kUpdateId)) return s;
    const sMarkerReadout r =
        MarkerCommandNeighbours().Readout(second ? kReadoutMarker2 : kReadoutMarker1);
    AppendToReply(p, YText(r).c_str());
    return 0;
  }
  return QueryControlFolded(p, position);
}

pxl_status QueryCursor(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  if (!MarkerCommandNeighbours().AnyMarkerCapableSignal()) {
    ReportEvent(kEventSettingsConflict);
    const std::string none = std::string(kUnavailableText) + "," + kUnavailableText;
    AppendToReply(p, none.c_str());
    return 0;
  }
  const pxl_status status = RemotePressControl(kMarkerCommandsGroup, kUpdateId);
  const sPxlParam* which = ParamAt(cmd, 0);
  const int32_t word = which ? which->choice : kCursorDelta;
  const eMarkerReadout readout = word == kCursorDelta   ? kReadoutDelta
                                 : word == kCursorStart ? kReadoutMarker1
                                                        : kReadoutMarker2;
  const sMarkerReadout r = MarkerCommandNeighbours().Readout(readout);
  AppendToReply(p, (XText(r) + "," + YText(r)).c_str());
  return status;
}

pxl_status MarkerCommandsQuerySetup(sPxlParser*, const sPxlCommand*, const char** message) {
  *message = kMarkerCommandsSetupMessage;
  return 0;
}

}  // namespace

std::span<const sCommandHandler> MarkerHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kTime = SetParams(kBindSetDouble, "S");
  static const ParamList kVolts = SetParams(kBindSetFloat, "V");
  static const ParamList kMode =
      SetParams(kBindSetChoice, "OFF 0,MANual 1,WAVeform 2,MEASurement 3,HISTogram 4");
  static const ParamList kSource = MakeParams({{kParamChoice, kMarkerSources}});
  static const ParamList kCursor = SetParams(kBindSetChoice, "DELTa 0,STARt 1,STOP 2");
  static const sCommandHandler kHandlers[] = {
      {kMarkerCommandsCodeMode, MarkerCommandsSetMode, MarkerCommandsQueryMode, kMode, kNone},
      {kCodeX1, SetPosition, nullptr, kTime},
      {kCodeX2, SetPosition, nullptr, kTime},
      {kCodeY1, SetPosition, QueryY, kVolts, kNone},
      {kCodeY2, SetPosition, QueryY, kVolts, kNone},
      {kCodeSource1, MarkerCommandsSetSource, nullptr, kSource},
      {kCodeSource2, MarkerCommandsSetSource, nullptr, kSource},
      {kCodeCursor, nullptr, QueryCursor, kNone, kCursor},
      {kMarkerCommandsCodeSetup, nullptr, MarkerCommandsQuerySetup, kNone, kNone, false, true},
  };
  return kHandlers;
}
