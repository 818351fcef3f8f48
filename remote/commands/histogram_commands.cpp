// The HISTogram tree's own handlers: the mode (off, or on with its kind) and the window's source.
// The axis, the window limits and the scale size are bound to the histogram controls directly.
#include "remote/commands/analysis_handlers.h"
#include "remote/commands/analysis_params.h"
#include "remote/commands/command_params.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/source_mappers.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

constexpr uint32_t kHistogramCommandsCodeMode = 558, kCodeSource = 561;

constexpr int32_t kHistogramCommandsGroup = 21;
constexpr int32_t kOnId = 0, kKindId = 1, kSourceId = 4;
// OFF needs a value outside the kinds, because 0 already means MEASurement and 1 the waveform
// kind.
constexpr int32_t kModeOff = -1, kHistogramCommandsKindMeasurement = 0;

// The keyword's number carries both settings: -1 turns the histogram off, while 0 or 1 turns it on
// with that kind. A missing parameter counts as OFF. OFF leaves the stored kind as it was.
pxl_status HistogramCommandsSetMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  const int32_t mode = p ? p->choice : kModeOff;
  if (mode == kModeOff) return RemoteSetControl(0, kHistogramCommandsGroup, kOnId);
  // If switching on is refused, its status is returned and the kind isn't touched. MEASurement,
  // for example, sets control 0 to 1 and then control 1 to 0.
  if (const pxl_status s = RemoteSetControl(1, kHistogramCommandsGroup, kOnId)) return s;
  return RemoteSetControl(mode, kHistogramCommandsGroup, kKindId);
}

// Puts the two controls back into one keyword. The on control is looked at first, since the kind
// says nothing while the histogram is off; a kind other than 0 answers as the waveform kind.
pxl_status HistogramCommandsQueryMode(sPxlParser* p, const sPxlCommand*, const char** reply) {
  if (!FindControl(kHistogramCommandsGroup, kOnId)) return PXL_ERR_UNDEFINED_HEADER;
  if (GetControlInt(kHistogramCommandsGroup, kOnId) == 0) return ReplyText(p, reply, "OFF");
  return ReplyKeyword(
      p, reply,
      GetControlInt(kHistogramCommandsGroup, kKindId) == kHistogramCommandsKindMeasurement
          ? "MEASurement"
          : "WAVeform");
}

pxl_status HistogramCommandsSetSource(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  // The keyword's number is a source index, not the signal id that the control stores, so it is
  // mapped first. A missing parameter and an index without a signal both end up negative and are
  // refused.
  const int32_t signal = p ? SourceIndexToSignalId(p->choice) : -1;
  if (signal < 0) return kIllegalParameterValue;
  return RemoteSetControl(signal, kHistogramCommandsGroup, kSourceId);
}

pxl_status QuerySource(sPxlParser* p, const sPxlCommand*, const char** reply) {
  return QueryControlAs(p, kHistogramCommandsGroup, kSourceId, kReplySource, nullptr, reply);
}

}  // namespace

std::span<const sCommandHandler> HistogramHandlers() {
  static const ParamList kNone = nullptr;
  static const sCommandHandler kHandlers[] = {
      {kHistogramCommandsCodeMode, HistogramCommandsSetMode, HistogramCommandsQueryMode,
       SetParams(kBindSetChoice, "OFF -1,MEASurement 0,WAVEFORM 1,WAVeforms 1"), kNone},
      {kCodeSource, HistogramCommandsSetSource, QuerySource,
       MakeParams({{kParamChoice, kWaveformSources}}), kNone},
  };
  return kHandlers;
}
