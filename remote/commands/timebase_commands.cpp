// The TIMebase tree's own handlers: the main and zoom-window ranges (ten divisions of their
// scales), the fixed answers of UNITs and WINDow:SOURce, and the setup query. The other headers
// are bound to the timebase controls directly.
#include <cmath>

#include "remote/commands/command_params.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_handlers.h"
#include "remote/commands/setting_support.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/timebase.h"

namespace {

constexpr uint32_t kTimebaseCommandsCodeRange = 362, kTimebaseCommandsCodeUnits = 365,
                   kCodeWindowRange = 368, kCodeWindowSource = 370,
                   kTimebaseCommandsCodeSetup = 371;

// The horizontal axis has ten divisions.
constexpr float kTimebaseCommandsRangeToScale = 0.1f;
constexpr double kTimebaseCommandsScaleToRange = 10.0;
constexpr size_t kTimebaseCommandsNumberText = 64;

constexpr const char* kTimebaseCommandsSetupMessage =
    ":SYST:HEAD ON;LONG OFF;:TIM:RANG?;DEL?;REF?;VIEW?;WIND:RANG?;DEL?";

// The scale of a range, at the scale control's resolution; MINimum and MAXimum are the scale's
// own limits. A resolution coarser than the scale itself (a zoom scale whose limits have not
// been worked out yet) would round it to nothing: the control's own limits decide then.
pxl_status SetRangeOf(const sPxlCommand* cmd, int32_t scaleId) {
  const sPxlParam* p = ParamAt(cmd, 0);
  double value = 0;
  if (const pxl_status s = NumberFor(p, kGroupTimebase, scaleId, &value)) return s;
  if (p->type == PXL_PARAM_NUMBER) {
    const float scale = static_cast<float>(value) * kTimebaseCommandsRangeToScale;
    const double resolution = GetContinuousResolution(FindControl(kGroupTimebase, scaleId));
    value = resolution <= std::fabs(scale)
                ? RoundToControlResolution(kGroupTimebase, scaleId, scale)
                : scale;
  }
  return SetControlNumber(value, kGroupTimebase, scaleId);
}

pxl_status TimebaseCommandsSetRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetRangeOf(cmd, kTbScale);
}

pxl_status TimebaseCommandsQueryRange(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  return AppendScaledControl(c, kGroupTimebase, kTbScale, kTimebaseCommandsScaleToRange);
}

pxl_status SetWindowRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetRangeOf(cmd, kTbDelayedScale);
}

pxl_status QueryWindowRange(sPxlParser* c, const sPxlCommand*, const char** reply) {
  char text[kTimebaseCommandsNumberText];
  if (const pxl_status s = FormatScaledControl(c, kGroupTimebase, kTbDelayedScale,
                                               kTimebaseCommandsScaleToRange, text, sizeof text))
    return s;
  return ReplyText(c, reply, text);
}

// Accepted, and nothing changes.
pxl_status TimebaseCommandsAccept(sPxlParser*, const sPxlCommand*, const char**) { return 0; }

pxl_status QueryWindowSource(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyKeyword(c, reply, "ALL");
}

pxl_status TimebaseCommandsQueryUnits(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, "N/A");
}

pxl_status TimebaseCommandsQuerySetup(sPxlParser*, const sPxlCommand*, const char** message) {
  *message = kTimebaseCommandsSetupMessage;
  return 0;
}

}  // namespace

std::span<const sCommandHandler> TimebaseHandlers() {
  static const ParamList kRange = SetParams(kBindSetFloat, "S,HZ");
  static const ParamList kNone = nullptr;
  static const sCommandHandler kHandlers[] = {
      {kTimebaseCommandsCodeRange, TimebaseCommandsSetRange, TimebaseCommandsQueryRange, kRange,
       kNone},
      {kTimebaseCommandsCodeUnits, TimebaseCommandsAccept, TimebaseCommandsQueryUnits,
       SetParams(kBindSetChoice, "BITS 1,TIME 2"), kNone},
      {kCodeWindowRange, SetWindowRange, QueryWindowRange, kRange, kNone},
      {kCodeWindowSource, TimebaseCommandsAccept, QueryWindowSource,
       SetParams(kBindSetChoice, "ALL 0"), kNone},
      {kTimebaseCommandsCodeSetup, nullptr, TimebaseCommandsQuerySetup, kNone, kNone, false, true},
  };
  return kHandlers;
}
