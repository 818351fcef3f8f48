// The WMEMory<n> tree: a memory shown or hidden, its ranges (ten horizontal and eight vertical
// divisions of its scales) and offsets, and a source saved into it.
#include <cstdio>
#include <string>

#include "remote/commands/command_params.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_support.h"
#include "remote/commands/waveform_handlers.h"
#include "remote/commands/waveform_sources.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/files_group.h"
#include "settings/memory_controls.h"

namespace {

// The display, scale and offset controls of the memories have consecutive ids, so the handlers
// below reach memory m by adding m (0-3) to the id of the first one in this group.
constexpr int32_t kWaveformMemoryCommandsGroup = kGroupFiles;
constexpr uint32_t kWaveformMemoryCommandsCodeDisplay = 544, kCodeSave = 545, kCodeXOffset = 546,
                   kWaveformMemoryCommandsCodeXRange = 547, kCodeYOffset = 548,
                   kWaveformMemoryCommandsCodeYRange = 549;

// The display's divisions.
constexpr float kWaveformMemoryCommandsHorizontalRangeToScale = 0.1f;
// Each query factor is the reciprocal of its set factor: 10 against 0.1 for ten divisions, 8
// against 0.125 for eight. They have to change in pairs, or a range would not read back as it was
// set.
constexpr double kWaveformMemoryCommandsHorizontalScaleToRange = 10.0;
constexpr float kWaveformMemoryCommandsVerticalRangeToScale = 0.125f;
constexpr double kWaveformMemoryCommandsVerticalScaleToRange = 8.0;

// Ample for one number: the longest finite double in this format, such as -1.79769E+308, takes 13
// characters and the terminator.
constexpr size_t kRangeText = 64;
constexpr int kRangeDecimals = 5;

// The save's range: the whole record, or the part the transfer view shows.
constexpr int32_t kWholeRecord = 0;
constexpr int32_t kShownPart = 1;
constexpr int32_t kViewAll = 0;

// The memory a header names (-1 outside 0-3).
int32_t MemoryOf(const sPxlCommand* cmd) {
  const int32_t m = InputOf(cmd);
  // The callers add the result to a control id, so a number past the last memory must not get
  // through: it would land on the id of some other control.
  return m >= 0 && m < kMemoryControlCount ? m : -1;
}

// A header with no valid memory, or one without its parameter, returns 0 and changes nothing. The
// other set handlers treat a bad memory number the same way.
pxl_status WaveformMemoryCommandsSetDisplay(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t m = MemoryOf(cmd);
  const sPxlParam* p = ParamAt(cmd, 0);
  if (m < 0 || !p) return 0;
  return RemoteSetControl(BoolOn(p) ? 1 : 0, kWaveformMemoryCommandsGroup, kMemCtlDisplay + m);
}

// For a memory outside the range it returns 0 before any reply is started; otherwise a nonzero
// control value reads as "1".
pxl_status WaveformMemoryCommandsQueryDisplay(sPxlParser* c, const sPxlCommand* cmd,
                                              const char** reply) {
  const int32_t m = MemoryOf(cmd);
  if (m < 0) return 0;
  return ReplyText(c, reply,
                   GetControlInt(kWaveformMemoryCommandsGroup, kMemCtlDisplay + m) ? "1" : "0");
}

// A range to its per-division scale.
pxl_status WaveformMemoryCommandsSetRangeOf(const sPxlCommand* cmd, int32_t id, float factor) {
  // The number is parsed against the scale control itself, although it is a whole range, and is
  // divided down to one division only afterwards. A parse error goes back to the caller and leaves
  // the scale as it was.
  const int32_t m = MemoryOf(cmd);
  if (m < 0) return 0;
  double value = 0;
  if (const pxl_status s = NumberFor(ParamAt(cmd, 0), kWaveformMemoryCommandsGroup, id + m, &value))
    return s;
  // The product is computed in float. A vertical range of 8 gives 8 * 0.125 = 1 per division, and
  // a horizontal range of 0.001 gives 0.0001 per division.
  return SetControlNumber(static_cast<float>(value) * factor, kWaveformMemoryCommandsGroup, id + m);
}

// The inverse of the set: reads the scale as a binary number, multiplies it by the division count
// and formats the product here, because the control's own formatter would answer the scale and not
// the range.
pxl_status QueryRangeOf(sPxlParser* c, const sPxlCommand* cmd, int32_t id, double factor,
                        const char** reply) {
  const int32_t m = MemoryOf(cmd);
  if (m < 0) return 0;
  sControl* control = FindControl(kWaveformMemoryCommandsGroup, id + m);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  sControlRequest request{};
  request.queryFlags = kQueryBinary;
  // A control that refuses the query passes its status on, and no reply text is written.
  if (const uint16_t status = QueryControl(control, &request))
    return static_cast<pxl_status>(status);
  // The scales carry no digit count of their own: a range shows six significant digits.
  char text[kRangeText];
  // Five decimals also hide the rounding of a float scale: 0.0001 held as a float is about
  // 9.9999997E-05, and ten times that still prints as 1.00000E-03.
  std::snprintf(text, sizeof text, "%.*E", kRangeDecimals, request.value.d * factor);
  return ReplyText(c, reply, text);
}

pxl_status SetXRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return WaveformMemoryCommandsSetRangeOf(cmd, kMemCtlHorizontalScale,
                                          kWaveformMemoryCommandsHorizontalRangeToScale);
}
pxl_status QueryXRange(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryRangeOf(c, cmd, kMemCtlHorizontalScale, kWaveformMemoryCommandsHorizontalScaleToRange,
                      reply);
}
pxl_status SetYRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return WaveformMemoryCommandsSetRangeOf(cmd, kMemCtlVerticalScale,
                                          kWaveformMemoryCommandsVerticalRangeToScale);
}
pxl_status QueryYRange(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  return QueryRangeOf(c, cmd, kMemCtlVerticalScale, kWaveformMemoryCommandsVerticalScaleToRange,
                      reply);
}

// Offsets are stored as given, without a division factor, and go through the double setter, so
// they keep the precision that a range loses in its float product.
pxl_status SetOffsetOf(const sPxlCommand* cmd, int32_t id) {
  const int32_t m = MemoryOf(cmd);
  if (m < 0) return 0;
  double value = 0;
  if (const pxl_status s = NumberFor(ParamAt(cmd, 0), kWaveformMemoryCommandsGroup, id + m, &value))
    return s;
  return RemoteSetControlDouble(value, kWaveformMemoryCommandsGroup, id + m);
}

pxl_status SetXOffset(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetOffsetOf(cmd, kMemCtlHorizontalPosition);
}
// No scaling is involved, so the control's own reply format serves, unlike the range queries
// above.
pxl_status QueryXOffset(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t m = MemoryOf(cmd);
  return m < 0 ? 0
               : QueryControlById(c, kWaveformMemoryCommandsGroup, kMemCtlHorizontalPosition + m,
                                  reply);
}
pxl_status SetYOffset(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetOffsetOf(cmd, kMemCtlVerticalOffset);
}
pxl_status QueryYOffset(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t m = MemoryOf(cmd);
  return m < 0
             ? 0
             : QueryControlById(c, kWaveformMemoryCommandsGroup, kMemCtlVerticalOffset + m, reply);
}

// Points the destination controls at memory m and the source control at the chosen signal, then
// starts the store. The first control that refuses its value ends the command with that status,
// before anything is stored; the controls set up to then keep their new values.
pxl_status Save(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t m = MemoryOf(cmd);
  const sPxlParam* p = ParamAt(cmd, 0);
  if (m < 0 || !p) return 0;
  if (const pxl_status s =
          RemoteSetControl(m, kWaveformMemoryCommandsGroup, kMemCtlLoadDestination))
    return s;
  if (const pxl_status s =
          RemoteSetControl(m, kWaveformMemoryCommandsGroup, kMemCtlStoreDestination))
    return s;
  if (const pxl_status s =
          RemoteSetControl(p->choice, kWaveformMemoryCommandsGroup, kMemCtlSaveSource))
    return s;
  // Runs after the three sets and before the reads below, so the store works from what the
  // controls hold after the update.
  UpdateControls(0, kEveryControlGroup);
  const int32_t range = GetControlInt(kWaveformMemoryCommandsGroup, kMemCtlTransferView) == kViewAll
                            ? kWholeRecord
                            : kShownPart;
  // Source and destination are read back from their controls and not taken from the parameter and
  // m, so a value the control has adjusted is the one used.
  FilesGroupNeighbours().StoreToMemory(
      range, GetControlInt(kWaveformMemoryCommandsGroup, kMemCtlSaveSource),
      GetControlInt(kWaveformMemoryCommandsGroup, kMemCtlStoreDestination));
  return 0;
}

}  // namespace

// The table and all it points to are function statics, built on the first call and kept until the
// program ends, so the returned span stays valid.
std::span<const sCommandHandler> WaveformMemoryHandlers() {
  static const ParamList kNone = nullptr;
  // Ranges bind as float and offsets as double, in step with the setters their handlers call.
  static const ParamList kRange = SetParams(kBindSetFloat, "S,V");
  static const ParamList kOffset = SetParams(kBindSetDouble, "S,V");
  // Must be declared before the table, which takes its c_str(): the pointer holds only while this
  // string lives unchanged. The argument leaves the pods out, while the histogram stays in by
  // default.
  static const std::string kChoices = WaveformSourceChoices(false);
  static const sCommandHandler kHandlers[] = {
      {kWaveformMemoryCommandsCodeDisplay, WaveformMemoryCommandsSetDisplay,
       WaveformMemoryCommandsQueryDisplay, BoolParams(), kNone},
      {kCodeSave, Save, nullptr, SetParams(kBindSetChoice, kChoices.c_str()), kNone},
      {kCodeXOffset, SetXOffset, QueryXOffset, kOffset, kNone},
      {kWaveformMemoryCommandsCodeXRange, SetXRange, QueryXRange, kRange, kNone},
      {kCodeYOffset, SetYOffset, QueryYOffset, kOffset, kNone},
      {kWaveformMemoryCommandsCodeYRange, SetYRange, QueryYRange, kRange, kNone},
  };
  return kHandlers;
}
