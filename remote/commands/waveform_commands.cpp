// The WAVeform tree's own handlers: the transfer source, the coupling and bandwidth queries, the
// scale queries that need data, the preamble and the data query. FORMat, BYTeorder, VIEW and the
// plain descriptive queries are bound to the memory group's transfer controls directly.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/date_text.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "files/waveform_transfer.h"
#include "measure/one_shot.h"
#include "remote/command_set.h"
#include "remote/commands/command_params.h"
#include "remote/commands/setting_support.h"
#include "remote/commands/waveform_handlers.h"
#include "remote/commands/waveform_sources.h"
#include "remote/control_handlers.h"
#include "remote/gui_execute.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/memory_controls.h"
#include "settings/settings_bracket.h"
#include "signals/base_signal.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kWaveformCommandsGroup = kGroupFiles;

constexpr uint32_t kCodeBandpass = 515, kCodeClipped = 539, kCodeCoupling = 519,
                   kWaveformCommandsCodeData = 520, kCodePreamble = 523,
                   kWaveformCommandsCodeSource = 524, kWaveformCommandsCodeStore = 543;
constexpr uint32_t kCodeXDisplay = 527, kCodeXIncrement = 528, kCodeXOrigin = 529,
                   kCodeXRange = 530, kCodeXReference = 531, kCodeYDisplay = 533,
                   kCodeYIncrement = 534, kCodeYOrigin = 535, kCodeYRange = 536,
                   kCodeYReference = 537;

// The transfer's query controls.
enum : int32_t {
  kIdAcqMode = 27,
  kIdByteOrder = 28,
  kIdComplete = 29,
  kIdCoupling = 30,
  kIdCount = 31,
  kIdFormat = 32,
  kIdPoints = 33,
  kIdType = 34,
  kIdBandMax = 35,
  kIdBandMin = 36,
  kIdXIncrement = 37,
  kIdXOrigin = 38,
  kIdXReference = 39,
  kIdXUnits = 40,
  kIdYIncrement = 41,
  kIdYOrigin = 42,
  kIdYReference = 43,
  kIdYUnits = 44,
  kIdXDisplay = 45,
  kIdXDisplayOrigin = 46,
  kIdYDisplay = 47,
  kIdYDisplayOrigin = 48,
};

constexpr int32_t kMessageDataNotValid = 41;
// A query that can never end well: "Query UNTERMINATED".
constexpr pxl_status kQueryUnterminated = -12;
constexpr const char kZeroNumber[] = "0.0E+00";
constexpr const char kZeroReference[] = "0";
constexpr size_t kFieldText = 96;
// Decimals of a scale factor's mantissa (ten significant digits).
constexpr int kNumberDecimals = 9;

// The preamble's wire codes of the waveform types (by the type control's value) and of the units
// (by unit value).
constexpr int32_t kTypeCodes[] = {7, 1, 6, 2, 3, 4, 5, 8, 9, 10};
struct sUnitCode {
  int32_t unit, code;
};
constexpr sUnitCode kUnitCodes[] = {{1, 1}, {2, 8}, {3, 4},  {4, 9},  {5, 10},
                                    {7, 5}, {9, 3}, {11, 2}, {15, 7}, {24, 6}};
// The acquisition-mode codes, by the control's value.
constexpr int32_t kAcqModeCodes[] = {1, 0, 2, 3};
constexpr int32_t kWaveformCommandsCouplingAc = 0, kCouplingLf2 = 3;

int32_t TransferSource() { return GetControlInt(kWaveformCommandsGroup, kMemCtlTransferSource); }
int32_t TransferView() { return GetControlInt(kWaveformCommandsGroup, kMemCtlTransferView); }

// A stopped instrument's acquisition memory may hold a later record than the one its channels
// show (a stop aborts the record the chips were writing). A measurement then takes one fresh
// record before it measures; the transfer does the same before it describes or sends the source,
// so that both see one record.
void TakeFreshRecord() {
  const int32_t source = TransferSource();
  const int32_t signal = IsPodSource(source) ? PodSourceToSignal(source) : source;
  if (signal >= 0) EnsureFreshAcquisition(signal, signal, kOneShotNoTimeout);
}

// The record to describe or send: the acquisition paused, a fresh record where the stopped
// memory holds a later one, and no analysis pass under way (a stopped record analysed again after
// a setting changed rewrites the channel and the functions on it).
void SettleTransferRecord() {
  PauseAcquisition();
  TakeFreshRecord();
  WaitForAnalysisPass();
}

bool SourceHoldsData() {
  const int32_t source = TransferSource();
  if (IsPodSource(source)) return PodSourceToSignal(source) >= 0;
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  return s && s->GetAcquiredDataCount() != 0 && s->GetValidFlag() != 0;
}

pxl_status ReadBinary(int32_t id, sControlRequest* request) {
  sControl* control = FindControl(kWaveformCommandsGroup, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  *request = {};
  request->queryFlags = kQueryBinary;
  return static_cast<pxl_status>(QueryControl(control, request));
}

// A choice's entry value, or a whole-number control's value.
pxl_status ReadEntry(int32_t id, int32_t* value) {
  sControlRequest request;
  if (const pxl_status s = ReadBinary(id, &request)) return s;
  const sControl* control = FindControl(kWaveformCommandsGroup, id);
  *value = control->kind == kControlContinuous ? static_cast<int32_t>(std::lround(request.value.d))
                                               : request.value.i;
  return 0;
}

// Text form 1: the number in scientific notation, with the digits a scale factor needs.
pxl_status AppendNumber(sPxlParser* c, int32_t id) {
  sControlRequest request;
  if (const pxl_status s = ReadBinary(id, &request)) return s;
  char text[kFieldText];
  std::snprintf(text, sizeof text, "%.*E", kNumberDecimals, request.value.d);
  AppendToReply(c, text);
  return 0;
}

// Text form 2: the number as a whole number.
pxl_status AppendWhole(sPxlParser* c, int32_t id) {
  sControlRequest request;
  if (const pxl_status s = ReadBinary(id, &request)) return s;
  char text[kFieldText];
  std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(request.value.d));
  AppendToReply(c, text);
  return 0;
}

pxl_status AppendCode(sPxlParser* c, int32_t code) {
  char text[kFieldText];
  std::snprintf(text, sizeof text, "%d", code);
  AppendToReply(c, text);
  return 0;
}

int32_t UnitCode(int32_t unit) {
  for (const sUnitCode& u : kUnitCodes)
    if (u.unit == unit) return u.code;
  return 0;
}

template <size_t N>
int32_t MappedCode(const int32_t (&codes)[N], int32_t value) {
  return value >= 0 && value < static_cast<int32_t>(N) ? codes[value] : 0;
}

// ---- source, coupling, bandwidth -------------------------------------------------------------

pxl_status WaveformCommandsSetSource(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!p) return PXL_ERR_BAD_CALL;
  return RemoteSetControl(p->choice, kWaveformCommandsGroup, kMemCtlTransferSource);
}

pxl_status WaveformCommandsQuerySource(sPxlParser* c, const sPxlCommand*, const char** reply) {
  const char* keyword = WaveformSourceKeyword(TransferSource());
  if (keyword == nullptr)
    return QueryControlById(c, kWaveformCommandsGroup, kMemCtlTransferSource, reply);
  return ReplyKeyword(c, reply, keyword);
}

pxl_status QueryCoupling(sPxlParser* c, const sPxlCommand*, const char** reply) {
  int32_t code = 0;
  if (const pxl_status s = ReadEntry(kIdCoupling, &code)) return s;
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  if (code == kWaveformCommandsCouplingAc)
    AppendResponseKeyword(c, "AC");
  else if (code == kCouplingLf2)
    AppendResponseKeyword(c, "LF2");
  else if (code > kWaveformCommandsCouplingAc && code < kCouplingLf2)
    AppendResponseKeyword(c, "DC");
  return 0;
}

pxl_status QueryBandpass(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  if (const pxl_status s = AppendNumber(c, kIdBandMin)) return s;
  AppendToReply(c, ",");
  return AppendNumber(c, kIdBandMax);
}

// ---- the scale queries ------------------------------------------------------------------------

// The control's answer when the source holds data; else message 41 and the zero placeholder.
pxl_status WaveformCommandsQueryScale(sPxlParser* c, int32_t id, bool reference,
                                      const char** reply) {
  if (!SourceHoldsData()) {
    ShowUserMessage(kMessageDataNotValid);
    return ReplyText(c, reply, reference ? kZeroReference : kZeroNumber);
  }
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  return reference ? AppendWhole(c, id) : AppendNumber(c, id);
}

template <int32_t Id, bool Reference = false>
pxl_status QueryScaleOf(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return WaveformCommandsQueryScale(c, Id, Reference, reply);
}

pxl_status QueryClipped(sPxlParser*, const sPxlCommand*, const char**) {
  return kQueryUnterminated;
}

pxl_status StoreRefused(sPxlParser*, const sPxlCommand*, const char**) {
  ReportEvent(kEventSettingsConflict);
  return 0;
}

// ---- the preamble ---------------------------------------------------------------------------

pxl_status AppendPlaceholders(sPxlParser* c, std::initializer_list<const char*> texts) {
  bool first = true;
  for (const char* t : texts) {
    if (!first) AppendToReply(c, ",");
    AppendToReply(c, t);
    first = false;
  }
  return 0;
}

pxl_status AppendNumbers(sPxlParser* c, std::initializer_list<int32_t> ids) {
  bool first = true;
  for (int32_t id : ids) {
    if (!first) AppendToReply(c, ",");
    first = false;
    const pxl_status s =
        id == kIdXReference || id == kIdYReference ? AppendWhole(c, id) : AppendNumber(c, id);
    if (s) return s;
  }
  return 0;
}

pxl_status QueryPreamble(sPxlParser* c, const sPxlCommand*, const char** reply) {
  SettleTransferRecord();
  const bool data = SourceHoldsData();
  if (!data) ShowUserMessage(kMessageDataNotValid);
  if (!BeginQueryReply(reply, c)) return PXL_ERR_BAD_CALL;
  int32_t value = 0;
  if (const pxl_status s = ReadEntry(kIdFormat, &value)) return s;
  AppendCode(c, value);
  AppendToReply(c, ",");
  if (const pxl_status s = ReadEntry(kIdType, &value)) return s;
  AppendCode(c, MappedCode(kTypeCodes, value));
  AppendToReply(c, ",");
  if (const pxl_status s = AppendWhole(c, kIdPoints)) return s;
  AppendToReply(c, ",");
  if (const pxl_status s = AppendWhole(c, kIdCount)) return s;
  AppendToReply(c, ",");
  if (data) {
    if (const pxl_status s = AppendNumbers(c, {kIdXIncrement, kIdXOrigin, kIdXReference,
                                               kIdYIncrement, kIdYOrigin, kIdYReference}))
      return s;
  } else {
    AppendPlaceholders(
        c, {kZeroNumber, kZeroNumber, kZeroReference, kZeroNumber, kZeroNumber, kZeroReference});
  }
  AppendToReply(c, ",");
  if (const pxl_status s = ReadEntry(kIdCoupling, &value)) return s;
  AppendCode(c, value);
  AppendToReply(c, ",");
  if (data) {
    if (const pxl_status s =
            AppendNumbers(c, {kIdXDisplay, kIdXDisplayOrigin, kIdYDisplay, kIdYDisplayOrigin}))
      return s;
  } else {
    AppendPlaceholders(c, {kZeroNumber, kZeroNumber, kZeroNumber, kZeroNumber});
  }
  // Date, time and frame of the record.
  const int32_t source = TransferSource();
  const int32_t signal = IsPodSource(source) ? PodSourceToSignal(source) : source;
  const cScopeSignal* s = g_pSignalMgr && signal >= 0 ? g_pSignalMgr->Signal(signal) : nullptr;
  const sTimeStamp stamp = s ? s->GetRecordStamp() : kInitialRecordStamp;
  char text[kFieldText];
  AppendToReply(c, ",\"");
  AppendToReply(c, FormatDate(stamp, text, sizeof text, true, ' '));
  AppendToReply(c, "\",\"");
  AppendToReply(c, FormatTime(stamp, text, sizeof text, true, true, true, true));
  AppendToReply(c, "\",\"");
  // The frame: the model that acquired the record (a loaded memory may come from another; no
  // record, this one), and this instrument's serial number.
  const char* model = cInstrumentInfo::ModelNameFromId(
      s ? s->GetSourceModel(kContextCurrent) : g_InstrumentInfo.GetModelId());
  AppendToReply(c, model ? model : "");
  AppendToReply(c, ":");
  AppendToReply(c, g_InstrumentInfo.GetSerialNumber());
  AppendToReply(c, "\",");
  if (const pxl_status st = ReadEntry(kIdAcqMode, &value)) return st;
  AppendCode(c, MappedCode(kAcqModeCodes, value));
  AppendToReply(c, ",");
  if (const pxl_status st = AppendWhole(c, kIdComplete)) return st;
  AppendToReply(c, ",");
  if (const pxl_status st = ReadEntry(kIdXUnits, &value)) return st;
  AppendCode(c, UnitCode(value));
  AppendToReply(c, ",");
  if (const pxl_status st = ReadEntry(kIdYUnits, &value)) return st;
  AppendCode(c, UnitCode(value));
  AppendToReply(c, ",");
  return AppendNumbers(c, {kIdBandMax, kIdBandMin});
}

// ---- the data query -------------------------------------------------------------------------

// The transfer's producer runs on the session's thread, after the handler, as the reply goes out.
// Reading the record may switch the acquisition's processing level for the read (and so pause
// and resume the acquisition), which only the GUI thread may do: each chunk is made there. Set by
// the handler before the reply is written.
pxl_producer_fn g_transferProducer = nullptr;

struct sTransferChunk {
  uint8_t** cursor;
  uint32_t room;
  int32_t separator;
  int32_t first;
  int32_t done;
};

// A remote unit's end resumes the analysis it paused, and on a stopped instrument the record is
// analysed again: each chunk waits for such a pass before it reads the record. (A running
// instrument's analyzer is rarely idle for long: a chunk does not wait for it.)
pxl_status MakeTransferChunk(void* context) {
  auto* chunk = static_cast<sTransferChunk*>(context);
  if (GetRunState() == 0) WaitForAnalysisPass();
  chunk->done = g_transferProducer ? g_transferProducer(chunk->cursor, chunk->room,
                                                        chunk->separator, chunk->first)
                                   : 1;
  return 0;
}

// The reply's producer: the transfer's own, run on the GUI thread. A chunk no GUI thread takes
// ends the data (the block still carries the count it announced).
int32_t ProduceOnGuiThread(uint8_t** cursor, uint32_t room, int32_t separator, int32_t first) {
  sTransferChunk chunk{cursor, room, separator, first, 1};
  if (RunOnGuiThread(MakeTransferChunk, &chunk) != 0) return 1;
  return chunk.done;
}

pxl_status QueryData(sPxlParser* c, const sPxlCommand* cmd, sStreamedBlockReply* reply) {
  *reply = {};
  const char* header = nullptr;
  if (!BeginQueryReply(&header, c)) return PXL_ERR_BAD_CALL;
  // Even a reply without data is whole: an empty block, or an empty line.
  reply->header = header;
  reply->headerLength = header ? static_cast<uint32_t>(std::strlen(header)) : 0;
  sTransferRequest request;
  request.format = GetControlInt(kWaveformCommandsGroup, kIdFormat);
  reply->ascii = request.format == kTransferAscii ? 1 : 0;
  if (HasParam(cmd, 0)) {
    reply->startGiven = 1;
    request.start = IntParam(cmd, 0);
    if (request.start < 1) return 0;
  }
  if (HasParam(cmd, 1)) {
    request.size = IntParam(cmd, 1);
    if (request.size < 1) return 0;
  }
  SettleTransferRecord();
  request.source = TransferSource();
  request.view = TransferView();
  request.byteOrder = GetControlInt(kWaveformCommandsGroup, kIdByteOrder);
  const sTransferSetup setup = PrepareWaveformTransfer(request);
  if (setup.outcome == kTransferRefused) {
    ReportEvent(kEventSettingsConflict);
    return 0;
  }
  if (setup.outcome != kTransferReady) return 0;
  reply->hasData = 1;
  reply->first = setup.first;
  reply->count = setup.count;
  reply->totalBytes = setup.totalBytes;
  reply->textRoom = setup.textRoom;
  g_transferProducer = setup.producer;
  reply->producer = ProduceOnGuiThread;
  return 0;
}

}  // namespace

std::span<const sCommandHandler> WaveformHandlers() {
  static const ParamList kNone = nullptr;
  static const std::string kChoices = WaveformSourceChoices(true);
  static const ParamList kSource = SetParams(kBindSetChoice, kChoices.c_str());
  static const sCommandHandler kHandlers[] = {
      {kWaveformCommandsCodeSource, WaveformCommandsSetSource, WaveformCommandsQuerySource, kSource,
       kNone},
      {kCodeCoupling, nullptr, QueryCoupling, kNone, kNone},
      {kCodeBandpass, nullptr, QueryBandpass, kNone, kNone},
      {kCodeClipped, nullptr, QueryClipped, kNone, kNone},
      {kWaveformCommandsCodeStore, StoreRefused, nullptr, AnyParams(), kNone},
      {kCodePreamble, nullptr, QueryPreamble, kNone, kNone},
      {kCodeXDisplay, nullptr, QueryScaleOf<kIdXDisplayOrigin>, kNone, kNone},
      {kCodeXIncrement, nullptr, QueryScaleOf<kIdXIncrement>, kNone, kNone},
      {kCodeXOrigin, nullptr, QueryScaleOf<kIdXOrigin>, kNone, kNone},
      {kCodeXRange, nullptr, QueryScaleOf<kIdXDisplay>, kNone, kNone},
      {kCodeXReference, nullptr, QueryScaleOf<kIdXReference, true>, kNone, kNone},
      {kCodeYDisplay, nullptr, QueryScaleOf<kIdYDisplayOrigin>, kNone, kNone},
      {kCodeYIncrement, nullptr, QueryScaleOf<kIdYIncrement>, kNone, kNone},
      {kCodeYOrigin, nullptr, QueryScaleOf<kIdYOrigin>, kNone, kNone},
      {kCodeYRange, nullptr, QueryScaleOf<kIdYDisplay>, kNone, kNone},
      {kCodeYReference, nullptr, QueryScaleOf<kIdYReference, true>, kNone, kNone},
      {kWaveformCommandsCodeData, nullptr, nullptr, kNone, OptionalTwoIntParams(), false, false,
       QueryData},
  };
  return kHandlers;
}
