// The result lists of :MEASure: every placed measurement with its statistics and limit test in
// one reply, the measurement of one slot, the legacy summary of eighteen measurements of one
// waveform, and the measurements of a histogram and of the colour-grade eye. They take their
// measurements through the procedures of the measurement keywords (meas_procedures.h).
#include <iterator>
#include <string>

#include "measure/meas_keyword_types.h"
#include "remote/commands/analysis_handlers.h"
#include "remote/commands/analysis_params.h"
#include "remote/commands/command_params.h"
#include "remote/commands/meas_engine_link.h"
#include "remote/commands/meas_params.h"
#include "remote/commands/meas_procedures.h"
#include "remote/commands/meas_setup.h"
#include "remote/commands/setting_support.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control_values.h"

namespace {

using namespace meas;

// MeasureResultHandlers registers these codes. The three eye codes share one pair of handlers, and
// EyeMeasure tells them apart by the code again, so a new eye keyword needs an entry in both
// places.
constexpr uint32_t kCodeResults = 249, kCodeInternalResults = 282, kCodeSlot = 260, kCodeAll = 261,
                   kCodeHistogram = 248, kCodeHistogramScale = 247, kCodeColourGrade = 231,
                   kCodeDistortion = 232, kCodeEyeJitter = 233;

// Statistics on, and the limit test's switch (group 22).
constexpr int32_t kStatistics = 43;
constexpr int32_t kLimitGroup = 22, kLimitTestOn = 0;
// Sub-results of a slot's record.
constexpr int32_t kFirstStatistic = 1, kLastStatistic = 5, kFirstLimit = 8, kLastLimit = 10;
// The font's digit glyphs and the delta sign of a label.
constexpr unsigned char kFirstDigitGlyph = 165, kLastDigitGlyph = 174, kDeltaGlyph = 180;

// Signals measured without a source: the histogram and the colour-grade database.
constexpr int32_t kMeasureResultCommandsHistogramSignal = 52,
                  kMeasureResultCommandsDatabaseSignal = 53;
// Fixed types and their parameter controls.
constexpr int32_t kTypeEyeJitter = 100, kTypeDistortion = 118;
// Each takes the command's keyword value as it is: RMS 0 or PP 1 for the jitter, TIME 0 or PERCent
// 1 for the distortion.
constexpr int32_t kEyeJitterForm = 68, kDistortionForm = 64;
constexpr int32_t kMeasureResultCommandsEdgeOwn = 0;

// Turns a screen label into reply text: digit glyphs become ASCII digits and a leading delta sign
// goes. The bytes 180, 'X', 166 give "X1", since 166 - 165 is 1. The loop starts at index 1, so a
// digit glyph in first place stays as it is.
std::string PlainLabel(std::string label) {
  for (size_t i = 1; i < label.size(); ++i) {
    // The glyph codes lie above 127 and would compare as negative where char is signed.
    const auto c = static_cast<unsigned char>(label[i]);
    if (c >= kFirstDigitGlyph && c <= kLastDigitGlyph)
      label[i] = static_cast<char>('0' + (c - kFirstDigitGlyph));
  }
  if (!label.empty() && static_cast<unsigned char>(label[0]) == kDeltaGlyph) label.erase(0, 1);
  return label;
}

// Builds one comma-separated list, slot after slot: label, value (with its status if send-valid is
// on), then five statistics and three limit results where those are switched on. With both on and
// send-valid off, a slot takes 2 + 5 + 3 = 10 fields. Without slots the text appended is empty.
pxl_status QueryResults(sPxlParser* p, const sPxlCommand*, const char** reply) {
  // Comes before any slot is read, and a failure ends the query before a reply is begun.
  if (const pxl_status s = Press(kRefreshResults)) return s;
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  const bool sendValid = Stored(kSendValid) == 1;
  const bool statistics = Stored(kStatistics) > 0 || StatisticsShownInFull();
  const bool limits = GetControlInt(kLimitGroup, kLimitTestOn) != 0;
  std::string text;
  for (int32_t slot = 0; slot < MeasurementCount(); ++slot) {
    std::string label;
    // The first slot without a label ends the whole list. The test stands before the comma, so the
    // reply never ends in one.
    if (!SlotLabel(slot, &label)) break;
    if (slot > 0) text += ",";
    int32_t type = 0, source1 = 0, source2 = 0;
    SlotMeasurement(slot, &type, &source1, &source2);
    text += PlainLabel(label) + "," + ResultText(SlotResult(slot, 0), sendValid, type);
    // A statistic that is only qualified shows its value just when send-valid is on; otherwise it
    // reads "9.99999E+37".
    if (statistics)
      for (int32_t k = kFirstStatistic; k <= kLastStatistic; ++k)
        text += "," + ValueText(SlotResult(slot, k), sendValid);
    // Limit results show a qualified value whatever send-valid says.
    if (limits)
      for (int32_t k = kFirstLimit; k <= kLastLimit; ++k)
        text += "," + ValueText(SlotResult(slot, k), true);
  }
  AppendToReply(p, text.c_str());
  return 0;
}

std::string SourceName(sPxlParser* p, int32_t signal) {
  const char* keyword = SignalSourceKeyword(signal);
  std::string name = keyword ? keyword : "";
  FoldReplyCase(p, name.data());
  // The case folding works in the string's own buffer and cannot change its length, so the copy
  // through c_str() ends the name at the first terminator.
  return name.c_str();
}

// The slot's measurement: its name, a blank and its source (or sources).
pxl_status QuerySlot(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  int32_t type = 0, source1 = 0, source2 = 0;
  // The slot number comes from the header. A slot without a measurement passes a null text on and
  // sets no error status of its own.
  if (!SlotMeasurement(HeaderValueAt(cmd, 0), &type, &source1, &source2))
    return ReplyText(p, reply, nullptr);
  std::string text = MeasurementTypeName(type) + " " + SourceName(p, source1);
  if (IsTwoSourceType(type)) text += "," + SourceName(p, source2);
  return ReplyText(p, reply, text.c_str());
}

// ---- the eighteen measurements of one waveform -----------------------------------------------

struct sSummaryItem {
  // Goes into the reply only with headers on.
  const char* name;
  uint32_t code;  // the keyword family
  // Not read for the average and VRMS rows, whose types SummaryMeasure sets itself.
  int32_t value;  // the keyword's header value (the type through the keyword table)
  int32_t rms;    // VRMS: its coupling
};
// Lies outside the coupling values, AC 0 and DC 1.
constexpr int32_t kNotRms = -1;
constexpr uint32_t kMeasureResultCommandsCodeStandard = 237, kMeasureResultCommandsCodeCycle = 238,
                   kMeasureResultCommandsCodeAverage = 257, kMeasureResultCommandsCodeRms = 258;
constexpr int32_t kMeasureResultCommandsTypeRms = 46, kMeasureResultCommandsTypeAverage = 54;
// The row order is the reply order. With headers off, position alone tells a client which value is
// which, so rows must not be moved, inserted or dropped.
constexpr sSummaryItem kSummary[] = {
    {"FREQUENCY", kMeasureResultCommandsCodeCycle, 2, kNotRms},
    {"PERIOD", kMeasureResultCommandsCodeCycle, 5, kNotRms},
    {"NWIDTH", kMeasureResultCommandsCodeStandard, 3, kNotRms},
    {"PWIDTH", kMeasureResultCommandsCodeStandard, 7, kNotRms},
    {"RISETIME", kMeasureResultCommandsCodeStandard, 8, kNotRms},
    {"FALLTIME", kMeasureResultCommandsCodeStandard, 1, kNotRms},
    {"VAMPLITUDE", kMeasureResultCommandsCodeStandard, 9, kNotRms},
    {"VPP", kMeasureResultCommandsCodeStandard, 14, kNotRms},
    {"PRESHOOT", kMeasureResultCommandsCodeStandard, 6, kNotRms},
    {"OVERSHOOT", kMeasureResultCommandsCodeStandard, 4, kNotRms},
    {"DUTYCYCLE", kMeasureResultCommandsCodeCycle, 0, kNotRms},
    {"VACRMS", kMeasureResultCommandsCodeRms, 0, measkw::kAc},
    {"VMAX", kMeasureResultCommandsCodeStandard, 12, kNotRms},
    {"VMIN", kMeasureResultCommandsCodeStandard, 13, kNotRms},
    {"VTOP", kMeasureResultCommandsCodeStandard, 16, kNotRms},
    {"VBASE", kMeasureResultCommandsCodeStandard, 11, kNotRms},
    {"VAVERAGE", kMeasureResultCommandsCodeAverage, 0, kNotRms},
    {"VDCRMS", kMeasureResultCommandsCodeRms, 0, measkw::kDc},
};

// Leaves the source index at -1, so each item is measured on the query source already selected.
sMeasure SummaryMeasure(const sSummaryItem& item) {
  sMeasure m;
  switch (item.code) {
    case kMeasureResultCommandsCodeRms:
      m.type = kMeasureResultCommandsTypeRms;
      // Runs only later, inside the query procedure, so the coupling is captured by value. The
      // area is set to whole cycles first, which makes both VRMS items cycle measurements.
      m.before = [coupling = item.rms]() -> pxl_status {
        if (const pxl_status s = Set(kArea, measkw::kCycle)) return s;
        return Set(kRmsCoupling, coupling);
      };
      break;
    case kMeasureResultCommandsCodeAverage: m.type = kMeasureResultCommandsTypeAverage; break;
    default:
      m.type = MeasKeywordType(item.value);
      m.viaTable = true;
      break;
  }
  return m;
}

// With headers on the reply reads as commands (":MEASURE:FREQUENCY 1.00E+03;:PERIOD ..."), with
// them off it is the eighteen values, each ended by ";". A source given is the query source of
// every later query too.
pxl_status QueryAll(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  // Read once at the start, because the session option is cleared during the measurements and is
  // set again only if headers were on.
  const bool headers = HeadersOn(p);
  if (const sPxlParam* source = ParamAt(cmd, 0); source && source->type != PXL_PARAM_DEFAULT) {
    ResetMeasurementCommandArgs();
    // A refused source returns while the session option is still untouched, so there is nothing to
    // put back.
    if (const pxl_status s = SetSource(source->choice, kQuerySource, false)) return s;
  }
  // From here to the restoring step there must be no early return, or the session would keep the
  // option cleared.
  ClearSessionOption1(p);
  std::string text = headers ? ":MEASURE" : "";
  for (const sSummaryItem& item : kSummary) {
    // The null command keeps this query's own parameter away from the items. With `fixed` on, an
    // item whose controls fail still gives "9.99999E+37", and the status is not looked at, so one
    // failure does not stop the rest.
    const sMeasured r = MeasureToText(nullptr, SummaryMeasure(item), true);
    if (headers) text += std::string(":") + item.name + " ";
    text += r.text + ";";
  }
  const bool begun = BeginQueryReply(reply, p) != nullptr;
  if (begun) AppendToReply(p, text.c_str());
  // Done even if the reply could not be begun.
  if (headers) SetSessionOption1(p);
  return begun ? 0 : PXL_ERR_BAD_CALL;
}

// ---- histograms and the colour-grade eye -------------------------------------------------------

// [src]: a memory's histogram or the histogram; without one the histogram signal.
sMeasure HistogramMeasure(const sPxlCommand* cmd, bool query) {
  sMeasure m;
  // The last header value picks the type, so the command must carry at least one.
  m.type = MeasKeywordType(HeaderValueAt(cmd, cmd->headerCount - 1));
  m.viaTable = true;
  // Selects the source itself, which is why the source index stays at -1. It holds the command by
  // pointer, so the measure must be used while the command exists; both callers pass it on at
  // once.
  m.before = [cmd, query]() -> pxl_status {
    const int32_t target = query ? kQuerySource : kAddSource;
    if (Given(cmd, 0)) {
      // Only an add with a written source resets the arguments, and it does so before the source
      // is set.
      if (!query) ResetMeasurementCommandArgs();
      return SetSource(Word(cmd, 0), target, false);
    }
    return Set(target, kMeasureResultCommandsHistogramSignal);
  };
  // A query leaves the edge definition alone.
  if (!query) m.after = [](bool) { return Set(kEdgeDefinition, kMeasureResultCommandsEdgeOwn); };
  return m;
}

pxl_status AddHistogram(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return Add(cmd, HistogramMeasure(cmd, false));
}
pxl_status QueryHistogram(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  return Measure(p, cmd, reply, HistogramMeasure(cmd, true), true);
}

// Always on the colour-grade database; the eye jitter and the distortion take their form first.
sMeasure EyeMeasure(const sPxlCommand* cmd, bool query) {
  sMeasure m;
  // Negative means that the keyword has no form control to set.
  int32_t form = -1;
  switch (cmd->fcode->code) {
    case kCodeEyeJitter:
      m.type = kTypeEyeJitter;
      form = kEyeJitterForm;
      break;
    case kCodeDistortion:
      m.type = kTypeDistortion;
      form = kDistortionForm;
      break;
    default: m.type = MeasKeywordType(HeaderValueAt(cmd, cmd->headerCount - 1)); break;
  }
  // All the eye's controls are set here in a fixed order: argument reset (add only), database
  // source, form, edge definition (add only). The first failure skips the rest.
  m.before = [cmd, query, form]() -> pxl_status {
    if (!query) ResetMeasurementCommandArgs();
    if (const pxl_status s =
            Set(query ? kQuerySource : kAddSource, kMeasureResultCommandsDatabaseSignal))
      return s;
    if (form >= 0)
      if (const pxl_status s = Set(form, Word(cmd, 0))) return s;
    return query ? 0 : Set(kEdgeDefinition, kMeasureResultCommandsEdgeOwn);
  };
  return m;
}

pxl_status AddEye(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return Add(cmd, EyeMeasure(cmd, false));
}
pxl_status QueryEye(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  return Measure(p, cmd, reply, EyeMeasure(cmd, true), true);
}

}  // namespace

// The table and its parameter lists are static because the returned span only points at them. An
// entry gives the code, the set and query handlers, then their parameter lists; a null set handler
// marks a query-only keyword.
std::span<const sCommandHandler> MeasureResultHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kSource = MakeParams({{kParamChoice, kMeasurementSources, true}});
  // Long and short spellings share a value: WMEM1 and WMEMORY1 both give 40. SetSource then turns
  // it into a signal.
  static const ParamList kHistogramSource = MakeParams(
      {{kParamChoice,
        "WMEM1 40,WMEMORY1 40,WMEM2 41,WMEMORY2 41,WMEM3 42,WMEMORY3 42,WMEM4 43,WMEMORY4 43,"
        "HISTogram 52",
        true}});
  static const ParamList kJitterForm = MakeParams({{kParamChoice, "RMS 0,PP 1"}});
  static const ParamList kDistortionForm = MakeParams({{kParamChoice, "TIME 0,PERCent 1"}});
  static const sCommandHandler kHandlers[] = {
      {kCodeResults, nullptr, QueryResults, kNone, kNone},
      {kCodeInternalResults, nullptr, QueryResults, kNone, kNone},
      {kCodeSlot, nullptr, QuerySlot, kNone, kNone},
      {kCodeAll, nullptr, QueryAll, kNone, kSource},
      {kCodeHistogram, AddHistogram, QueryHistogram, kHistogramSource, kHistogramSource},
      {kCodeHistogramScale, nullptr, QueryHistogram, kNone, kHistogramSource},
      {kCodeColourGrade, AddEye, QueryEye, kNone, kNone},
      {kCodeEyeJitter, AddEye, QueryEye, kJitterForm, kJitterForm},
      {kCodeDistortion, AddEye, QueryEye, kDistortionForm, kDistortionForm},
  };
  return kHandlers;
}
