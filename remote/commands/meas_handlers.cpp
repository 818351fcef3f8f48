// The measurement keywords of :MEASure: the command form adds the measurement to the measurement
// list, the query form takes one measurement at once and replies its value. Both select the type
// and sources through the measurement-setup controls and leave the selections as they found them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "core/number_format.h"
#include "measure/meas_keyword_types.h"
#include "remote/command_handlers.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/meas_commands.h"
#include "remote/commands/meas_engine_link.h"
#include "remote/commands/meas_params.h"
#include "remote/commands/meas_procedures.h"
#include "remote/commands/meas_setup.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"

namespace {

using namespace meas;

// Function codes.
constexpr uint32_t kCodeDeltaPhase = 235, kCodeSetupHold = 236, kCodeStandard = 237,
                   kCodeCycle = 238, kCodeFft = 241, kCodeInternal = 242, kCodeSendValid = 251,
                   kMeasHandlersCodeSource = 252, kCodeTedge = 254, kCodeTvolt = 255,
                   kMeasHandlersCodeUser = 256, kMeasHandlersCodeAverage = 257, kCodeRms = 258,
                   kCodeVtime = 259, kCodeArea = 262,
                   kMeasHandlersCodeQuickMeasure = 283;
// The Measure menu's quick measurement.
constexpr uint32_t kQuickMeasureMenuCommand = 32436;
// Fixed types.
constexpr int32_t kTypeVtime = 40, kTypeTvolt = 41, kTypeTedge = 42, kTypeDelta = 43, kTypeRms = 46,
                  kTypeAverage = 54, kTypeArea = 120, kTypePhase = 142, kTypeSetup = 158,
                  kTypeHold = 161;
// Header values of the shared codes.
constexpr int16_t kValueDelta = 50, kValuePhase = 51, kValueSetup = 52, kValueHold = 53;
// Edge controls.
constexpr int32_t kEdgeOwn = 0, kEdgeGiven = 1, kEdgeMarkers = 2;
constexpr int32_t kDirEither = 1, kDirRising = 2, kDirFalling = 3;
// Values of the edge-level control by level keyword (UPPer, MIDDle, LOWer).
constexpr int32_t kMeasHandlersLevelUpper = 4, kMeasHandlersLevelMiddle = 3,
                  kMeasHandlersLevelLower = 2;
// Equals the value that the CGRade keyword has in the source table of meas_params.cpp.
constexpr int32_t kColourGradeSignal = 53;
constexpr int32_t kNoResult = 4;
constexpr int kMeasHandlersMaxDigits = 15;
constexpr size_t kSourceTextSize = 64;

// The last value in the header tells apart the keywords that share one function code, for example
// 51 for phase in PairOf. A header without values gives -1.
int16_t HeaderValue(const sPxlCommand* cmd) {
  return cmd->headerCount > 0 && cmd->headerValues ? cmd->headerValues[cmd->headerCount - 1] : -1;
}

}  // namespace

// The procedures and replies every :MEASure keyword shares (remote/commands/meas_procedures.h).
namespace meas {

int32_t EdgeKeywordDirection(int32_t word) {
  // Any word other than falling and either, -1 included, ends as rising.
  return word == measkw::kFalling ? kDirFalling : word == measkw::kEither ? kDirEither : kDirRising;
}

// Selects the type; a histogram scale or offset measures the other axis when the histogram
// shows that one.
pxl_status SelectType(int32_t type, bool viaTable) {
  // Set can refuse the type, and then the stored axis is not looked at.
  if (const pxl_status s = Set(kType, type)) return s;
  if (viaTable && (type == kMeasTypeHistogramScale || type == kMeasTypeHistogramOffset)) {
    const sControlCells axis = GetControlCells(FindControl(kHistogramGroup, kHistogramAxis));
    int32_t value = 0;
    // Without a current cell the axis counts as 0, and the selected type stays as it is.
    if (axis.current) std::memcpy(&value, axis.current, sizeof value);
    // This relies on the type for the other axis directly following its partner in the numbering,
    // so the two must stay adjacent.
    if (value == 1) PutStored(kType, type + 1);
  }
  return 0;
}

// The edge number N (or MINimum / MAXimum, the edge-number control's limits) by the edge-number
// rule.
pxl_status ApplyEdgeNumber(const sPxlCommand* cmd, int32_t n) {
  // The sign of N carries the direction: 3 becomes edge 3 rising, -3 becomes edge 3 falling, and 0
  // counts as rising.
  int32_t number = 0;
  const uint32_t kind = Kind(cmd, n);
  // A limit can arrive as a parameter kind of its own or as an enumerated word, as in the mixed
  // edge-or-number list of the cycle keywords, so both forms are tested.
  if (kind == PXL_PARAM_MIN || kind == PXL_PARAM_MAX ||
      (kind == PXL_PARAM_ENUM &&
       (Word(cmd, n) == measkw::kMinimum || Word(cmd, n) == measkw::kMaximum))) {
    double low = 0, high = 0;
    if (!ControlLimits(FindControl(kGroup, kEdgeNumber), &low, &high))
      return kIllegalParameterValue;
    const bool max = kind == PXL_PARAM_MAX || Word(cmd, n) == measkw::kMaximum;
    number = static_cast<int32_t>(max ? high : low);
  } else {
    number = static_cast<int32_t>(Number(cmd, n));
  }
  // The magnitude of INT32_MIN does not fit an int32_t and std::abs would be undefined for it, so
  // the largest positive value takes its place.
  const int32_t magnitude = number == INT32_MIN ? INT32_MAX : std::abs(number);
  // The number goes first, so a refused one leaves the definition and the direction as they were.
  if (const pxl_status s = Set(kEdgeNumber, magnitude)) return s;
  if (const pxl_status s = Set(kEdgeDefinition, kEdgeGiven)) return s;
  return Set(kEdgeDirection, number >= 0 ? kDirRising : kDirFalling);
}

// An edge keyword in place of N.
pxl_status ApplyEdgeKeyword(int32_t type, int32_t word) {
  // A keyword names a direction but no particular edge, so this turns on the all-edges control
  // instead of setting an edge number. The definition then depends on whether the type tracks its
  // edges with markers.
  if (const pxl_status s = Set(kAllEdges, 1)) return s;
  if (const pxl_status s = Set(kEdgeDefinition, TypeUsesMarkers(type) ? kEdgeMarkers : kEdgeGiven))
    return s;
  return Set(kEdgeDirection, EdgeKeywordDirection(word));
}

// ---- replies -----------------------------------------------------------------------------

std::string ValueText(const sLastMeasResult& r, bool qualifiedToo) {
  // A status of 2 shows its value when qualified results are wanted and the unavailable text when
  // they are not; from 4 upwards neither mode shows a number.
  const bool shown = qualifiedToo ? r.status < kNoResult : r.status == 0;
  if (!shown || IsUnavailableValue(r.value)) return kUnavailableText;
  char buffer[kNumberTextSize];
  const int digits = std::clamp(r.digits, 1, kMeasHandlersMaxDigits);
  return FormatEngineeringExp(r.value, buffer, sizeof buffer, digits, r.resolutionExponent,
                              kStyleScientific);
}

// Builds the fields in a fixed order: value, then the status if asked for, then the residual for
// effective bits. With all of them the reply reads value,status,residual. Passing -1 as the type
// leaves the last field out.
std::string ResultText(const sLastMeasResult& r, bool sendValid, int32_t type) {
  std::string text = ValueText(r, sendValid);
  if (sendValid) text += "," + std::to_string(r.status);
  if (type == kMeasTypeEffectiveBits) {
    char second[kNumberTextSize];
    std::snprintf(second, sizeof second, "%e", r.second);
    text += std::string(",") + second;
  }
  return text;
}

pxl_status Reply(sPxlParser* p, const char** reply, const std::string& text) {
  // Text may be appended only after the reply has been opened, so a failure here ends the call
  // before anything is written.
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  AppendToReply(p, text.c_str());
  return 0;
}

pxl_status ReplyResult(sPxlParser* p, const char** reply, int32_t type) {
  // Reads the engine's last result, so the measurement must have been pressed and have succeeded
  // before this call.
  return Reply(p, reply, ResultText(LastMeasurementResult(), Stored(kSendValid) == 1, type));
}

pxl_status ReplyNothing(sPxlParser* p, const char** reply, pxl_status status) {
  // A default result has status 4, so the text is the unavailable value, followed by ",4" when the
  // status is sent too. The caller's status passes through unchanged, which lets a missing value
  // be reported without an error.
  sLastMeasResult none;
  Reply(p, reply, ResultText(none, Stored(kSendValid) == 1, -1));
  return status;
}

// ---- the two procedures ------------------------------------------------------------------

pxl_status Add(const sPxlCommand* cmd, const sMeasure& m) {
  // Borrows the menu's add controls for one measurement. Each step runs only if the one before it
  // succeeded, while the restoring at the end runs in either case.
  const int32_t savedSource = Stored(kAddSource), savedType = Stored(kType);
  // The query source serves as the default, so a command without a source adds its measurement on
  // the source chosen by :MEASure:SOURce.
  PutStored(kAddSource, Stored(kQuerySource));
  pxl_status status = SelectType(m.type, m.viaTable);
  if (!status && m.check) status = m.check();
  if (!status && m.before) status = m.before();
  if (!status && m.source >= 0 && Given(cmd, m.source)) {
    // Old remote arguments are cleared before the named source is set, and only when the command
    // names one.
    ResetMeasurementCommandArgs();
    status = SetSource(Word(cmd, m.source), kAddSource, false);
  }
  if (!status && m.after) status = m.after(false);
  if (!status) status = Press(kAdd);
  // The selections go back after a failure as well. The result of restoring the source is dropped,
  // so the caller gets the status of the add itself.
  PutStored(kType, savedType);
  // A saved -1 is taken as no source and is not written back.
  if (savedSource != -1) Set(kAddSource, savedSource);
  return status;
}

// Ends in one of three ways: a result text, the unavailable text together with an error status, or
// an error with no text at all. The replied member tells the last from the other two, and each way
// out restores the kept controls.
sMeasured MeasureToText(const sPxlCommand* cmd, const sMeasure& m, bool fixed) {
  // The query's edge is the query's own: a later query without one measures at its type's edges.
  static constexpr int32_t kKept[] = {kAddSource,    kAddSource2,    kQuerySource,
                                      kQuerySource2, kType,          kEdgeNumber,
                                      kEdgeLevel,    kEdgeDirection, kEdgeDefinition};
  int32_t saved[std::size(kKept)];
  // Saving and restoring both walk kKept, so a control added to that list is covered by both
  // without further changes.
  for (size_t i = 0; i < std::size(kKept); ++i) saved[i] = Stored(kKept[i]);
  const auto restore = [&] {
    for (size_t i = 0; i < std::size(kKept); ++i) PutStored(kKept[i], saved[i]);
  };
  const auto nothing = [&](pxl_status status) {
    restore();
    // The replied flag is true here although the status may be an error, so Measure sends the
    // unavailable text and then returns the error.
    return sMeasured{status, true, ResultText(sLastMeasResult{}, Stored(kSendValid) == 1, -1)};
  };
  const auto refused = [&](pxl_status status) {
    restore();
    return sMeasured{status, false, {}};
  };
  pxl_status status = SelectType(m.type, m.viaTable);
  if (!status && m.check) status = m.check();
  // A refused type or a failed check is an error in the command itself and gets no reply text.
  if (status) return refused(status);
  if (m.before) status = m.before();
  // The fixed keywords answer a refused argument, such as a voltage out of range, with the
  // unavailable text; the others only report the error.
  if (status) return fixed ? nothing(status) : refused(status);
  if (m.source >= 0 && Given(cmd, m.source))
    status = SetSource(Word(cmd, m.source), kQuerySource, false);
  // From here a bad source still yields a reply, unlike a bad edge in the next step.
  if (status) return nothing(status);
  if (m.after) status = m.after(true);
  if (status) return refused(status);
  status = Press(kMeasureNow);
  if (status) return nothing(status);
  // The text must be built before restore, because it reads the selected type from the control,
  // and restore overwrites that with the earlier one.
  sMeasured done{0, true,
                 ResultText(LastMeasurementResult(), Stored(kSendValid) == 1, Stored(kType))};
  restore();
  return done;
}

pxl_status Measure(sPxlParser* p, const sPxlCommand* cmd, const char** reply, const sMeasure& m,
                   bool fixed) {
  const sMeasured r = MeasureToText(cmd, m, fixed);
  if (!r.replied) return r.status;
  const pxl_status replied = Reply(p, reply, r.text);
  // An error from the measurement takes precedence over one from sending the reply.
  return r.status ? r.status : replied;
}

}  // namespace meas

namespace {

// ---- the keyword families ----------------------------------------------------------------

// [src[,N]]: the type by the keyword's header value.
sMeasure Standard(const sPxlCommand* cmd) {
  sMeasure m;
  m.type = MeasKeywordType(HeaderValue(cmd));
  m.viaTable = true;
  // An edge number without a source, as in an empty first argument followed by 2, is refused.
  m.check = [cmd] { return Given(cmd, 1) && !Given(cmd, 0) ? kIllegalParameterValue : 0; };
  m.source = 0;
  m.after = [cmd](bool query) -> pxl_status {
    if (Given(cmd, 1)) return ApplyEdgeNumber(cmd, 1);
    // Without N the add form goes back to the type's own edges, while the query form leaves the
    // edge definition alone.
    return query ? 0 : Set(kEdgeDefinition, kEdgeOwn);
  };
  return m;
}

// [src[,edge or N]].
sMeasure Cycle(const sPxlCommand* cmd) {
  // Takes the type, the check and the source position from Standard and replaces only the edge
  // step.
  sMeasure m = Standard(cmd);
  const int32_t type = m.type;
  m.after = [cmd, type](bool query) -> pxl_status {
    if (!Given(cmd, 1)) return query ? 0 : Set(kEdgeDefinition, kEdgeOwn);
    // The edge words have the values 0 to 2 in the parameter table, while MINimum and MAXimum have
    // 101 and 102, so the limits pass this test by and are handled as edge numbers.
    if (Kind(cmd, 1) == PXL_PARAM_ENUM && Word(cmd, 1) <= measkw::kEither)
      return ApplyEdgeKeyword(type, Word(cmd, 1));
    return ApplyEdgeNumber(cmd, 1);
  };
  return m;
}

// TVOLt voltage,N[,src] and TEDGe level,N[,src]: their controls, then the source.
sMeasure AtEdge(const sPxlCommand* cmd, bool voltage) {
  sMeasure m;
  m.type = voltage ? kTypeTvolt : kTypeTedge;
  m.before = [cmd, voltage]() -> pxl_status {
    if (voltage) {
      if (const pxl_status s = SetNumber(kVoltage, Number(cmd, 0))) return s;
    } else {
      // A level given as a number has no word and becomes -1, which selects the middle level just
      // as MIDDle does.
      const int32_t word = Kind(cmd, 0) == PXL_PARAM_ENUM ? Word(cmd, 0) : -1;
      const int32_t level = word == 0   ? kMeasHandlersLevelUpper
                            : word == 2 ? kMeasHandlersLevelLower
                                        : kMeasHandlersLevelMiddle;
      if (const pxl_status s = Set(kEdgeLevel, level)) return s;
    }
    // The edge number is required for both keywords, so it is read without a Given test.
    return ApplyEdgeNumber(cmd, 1);
  };
  m.source = 2;
  return m;
}

// VTIMe time[,src]; VAVerage and AREA [CYCLe|DISPlay[,src]]; VRMS CYCLe|DISPlay,AC|DC[,src].
sMeasure Fixed(const sPxlCommand* cmd, uint32_t code) {
  sMeasure m;
  switch (code) {
    case kCodeVtime:
      m.type = kTypeVtime;
      // The time goes into the same control that TVOLt fills with its voltage, so the meaning of
      // its content depends on the selected type.
      m.before = [cmd] { return SetNumber(kVoltage, Number(cmd, 0)); };
      m.source = 1;
      break;
    case kCodeRms:
      m.type = kTypeRms;
      m.before = [cmd]() -> pxl_status {
        // Keyword values go straight into the controls, CYCLe as 0 and DISPlay as 1, so the values
        // in the parameter table must match those of the controls.
        if (const pxl_status s = Set(kArea, Word(cmd, 0))) return s;
        return Set(kRmsCoupling, Word(cmd, 1));
      };
      m.source = 2;
      break;
    default:
      m.type = code == kCodeArea ? kTypeArea : kTypeAverage;
      // Without an area word the stored area setting stays in force.
      m.before = [cmd]() -> pxl_status { return Given(cmd, 0) ? Set(kArea, Word(cmd, 0)) : 0; };
      m.source = 1;
      break;
  }
  return m;
}

// The returned steps hold cmd by pointer, so they must run while the command still exists; both
// callers use them up within the same call. Codes without a case of their own, such as the FFT
// one, take the standard form.
sMeasure MeasHandlersKeyword(const sPxlCommand* cmd, uint32_t code) {
  switch (code) {
    case kCodeCycle: return Cycle(cmd);
    case kCodeTvolt:
    case kCodeTedge: return AtEdge(cmd, code == kCodeTvolt);
    case kCodeVtime:
    case kCodeRms:
    case kMeasHandlersCodeAverage:
    case kCodeArea: return Fixed(cmd, code);
    default: return Standard(cmd);
  }
}

// Affects only the query form, where it decides whether a failed preparation step still sends a
// reply.
bool IsFixed(uint32_t code) {
  return code == kCodeTvolt || code == kCodeTedge || code == kCodeVtime || code == kCodeRms ||
         code == kMeasHandlersCodeAverage || code == kCodeArea;
}

pxl_status AddMeasurement(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return Add(cmd, MeasHandlersKeyword(cmd, cmd->fcode->code));
}
pxl_status QueryMeasurement(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const uint32_t code = cmd->fcode->code;
  return Measure(p, cmd, reply, MeasHandlersKeyword(cmd, code), IsFixed(code));
}

// ---- two sources -------------------------------------------------------------------------

// DELTatime and PHASe [src1[,src2[,edge]]]; SETuptime and HOLDtime [src1[,edge1[,src2[,edge2]]]].
struct sPair {
  int32_t type;
  // Setup and hold place an edge after each source, which moves the second source from argument 1
  // to argument 2.
  bool setupHold;
  bool phase;
};
sPair PairOf(const sPxlCommand* cmd) {
  switch (HeaderValue(cmd)) {
    case kValuePhase: return {kTypePhase, false, true};
    case kValueSetup: return {kTypeSetup, true, false};
    case kValueHold: return {kTypeHold, true, false};
    case kValueDelta:
    // An unknown or missing header value is treated as delta time.
    default: return {kTypeDelta, false, false};
  }
}

// The edge controls of a pair: the phase's edge, or the setup/hold edges.
pxl_status PairEdges(const sPxlCommand* cmd, const sPair& pair, bool query) {
  // The edges of setup and hold were already set along with their sources, so changing the
  // definition here would undo them.
  if (pair.setupHold) return 0;
  if (pair.phase && Given(cmd, 2)) {
    if (const pxl_status s = Set(kEdgeDefinition, kEdgeMarkers)) return s;
    return Set(kEdgeDirection, EdgeKeywordDirection(Word(cmd, 2)));
  }
  return query ? 0 : Set(kEdgeDefinition, kEdgeOwn);
}

pxl_status AddPair(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPair pair = PairOf(cmd);
  const int32_t saved1 = Stored(kAddSource1), saved2 = Stored(kAddSource2),
                savedType = Stored(kType);
  // Both add sources start from the query sources, so a source that the command leaves out keeps
  // that default.
  PutStored(kAddSource1, Stored(kQuerySource));
  PutStored(kAddSource2, Stored(kQuerySource2));
  pxl_status status = Set(kType, pair.type);
  // For src1,edge1,src2,edge2 the second source is argument 2 and its edge argument 3; without
  // edges in between it is argument 1.
  const int32_t second = pair.setupHold ? 2 : 1;
  if (!status && Given(cmd, 0)) {
    ResetMeasurementCommandArgs();
    status = SetSource(Word(cmd, 0), kAddSource1, false);
    if (!status && pair.setupHold) {
      // A setup or hold source without its edge is refused in the add form.
      if (!Given(cmd, 1)) {
        status = kIllegalParameterValue;
      } else {
        status = Set(kEdgeDefinition, TypeUsesMarkers(pair.type) ? kEdgeMarkers : kEdgeGiven);
        if (!status) status = Set(kEdgeDirection, EdgeKeywordDirection(Word(cmd, 1)));
      }
    }
    if (!status && Given(cmd, second)) {
      status = SetSource(Word(cmd, second), kAddSource2, false);
      if (!status && pair.setupHold)
        status = Given(cmd, 3) ? Set(kSecondEdgeDirection, EdgeKeywordDirection(Word(cmd, 3)))
                               : kIllegalParameterValue;
    }
    // The pair is checked only after both sources are in place, and only when the command named at
    // least the first.
    if (!status) status = Press(kCheckAddSources);
  } else if (!status && pair.setupHold) {
    status = Set(kEdgeDefinition, kEdgeOwn);
  }
  if (!status) status = PairEdges(cmd, pair, false);
  if (!status) status = Press(kAdd);
  // Type and sources are restored whatever the outcome, and a source saved as -1 is skipped.
  PutStored(kType, savedType);
  if (saved1 != -1) Set(kAddSource1, saved1);
  if (saved2 != -1) Set(kAddSource2, saved2);
  return status;
}

pxl_status QueryPair(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const sPair pair = PairOf(cmd);
  // The order matters: restore pairs the first four entries with its own list of controls and
  // takes the fifth as the type.
  const int32_t saved[] = {Stored(kQuerySource1), Stored(kQuerySource2), Stored(kAddSource1),
                           Stored(kAddSource2), Stored(kType)};
  const auto restore = [&] {
    const int32_t ids[] = {kQuerySource1, kQuerySource2, kAddSource1, kAddSource2};
    for (int i = 0; i < 4; ++i)
      if (saved[i] != -1) Set(ids[i], saved[i]);
    PutStored(kType, saved[4]);
  };
  pxl_status status = Set(kType, pair.type);
  // A refused type ends the query without a reply; later failures do send one.
  if (status) {
    restore();
    return status;
  }
  const int32_t second = pair.setupHold ? 2 : 1;
  // Kept apart from status so that an incomplete setup or hold query can answer without a value
  // and still succeed.
  bool failed = false;
  if (Given(cmd, 0)) {
    status = SetSource(Word(cmd, 0), kQuerySource1, false);
    if (!status && pair.setupHold) {
      if (!Given(cmd, 1))
        failed = true;  // no value, but no error either
      else
        status = Set(kEdgeDirection, EdgeKeywordDirection(Word(cmd, 1)));
    }
    if (!status && !failed && Given(cmd, second)) {
      status = SetSource(Word(cmd, second), kQuerySource2, false);
      if (!status && pair.setupHold) {
        if (!Given(cmd, 3))
          failed = true;
        else
          status = Set(kSecondEdgeDirection, EdgeKeywordDirection(Word(cmd, 3)));
      }
    }
    if (!status && !failed) status = Press(kCheckQuerySources);
  }
  if (!status && !failed) status = PairEdges(cmd, pair, true);
  if (!status && !failed) status = Press(kMeasureNow);
  // For a setup query with src1 but no edge, failed is true and status is 0, so the unavailable
  // text is sent and the call reports success.
  const pxl_status result =
      status || failed ? ReplyNothing(p, reply, status) : ReplyResult(p, reply, pair.type);
  restore();
  return status ? status : result;
}

// ---- the other :MEASure commands ---------------------------------------------------------

pxl_status HandleSendValid(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Stored as exactly 0 or 1, because the replies test for equality with 1.
  return Set(kSendValid, ChoiceParam(cmd, 0) ? 1 : 0);
}

pxl_status HandleSource(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // A single source goes into both controls: CHAN3 alone makes channel 3 the first and the second
  // source. If the second is refused, the first has already changed.
  if (const pxl_status s = SetSource(Word(cmd, 0), kQuerySource1, true)) return s;
  return SetSource(Word(cmd, Given(cmd, 1) ? 1 : 0), kQuerySource2, true);
}

pxl_status MeasHandlersQuerySource(sPxlParser* p, const sPxlCommand*, const char** reply) {
  // Both controls are looked up before the reply is opened, so a missing one gives an error and
  // not half an answer.
  if (!FindControl(kGroup, kQuerySource1) || !FindControl(kGroup, kQuerySource2))
    return PXL_ERR_UNDEFINED_HEADER;
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  bool first = true;
  for (int32_t id : {kQuerySource1, kQuerySource2}) {
    if (!first) AppendToReply(p, ",");
    first = false;
    // The colour-grade source is written as its keyword, without going through the control
    // formatter, so that a script can send the reply back as a source.
    if (Stored(id) == kColourGradeSignal) {
      AppendResponseKeyword(p, "CGRade");
    } else {
      char text[kSourceTextSize] = {};
      FormatControlAs(p, FindControl(kGroup, id), kReplySource, nullptr, text, sizeof text);
      AppendToReply(p, text);
    }
  }
  return 0;
}

// The quick measurement, as the Measure menu's "Fleetmeas+" runs it.
pxl_status HandleQuickMeasure(sPxlParser*, const sPxlCommand*, const char**) {
  InstrumentCommandNeighbours().SendMainWindowCommand(kQuickMeasureMenuCommand);
  // Success only means that the menu command was handed on; its outcome is not looked at.
  return 0;
}

pxl_status HandleUser(sPxlParser*, const sPxlCommand*, const char**) { return 0; }
pxl_status QueryUser(sPxlParser* p, const sPxlCommand*, const char** reply) {
  // Opens a reply and appends nothing to it, so the query answers with empty text.
  return BeginQueryReply(reply, p) ? 0 : PXL_ERR_BAD_CALL;
}

}  // namespace

std::span<const sCommandHandler> MeasurementHandlers() {
  // The table must stay static, because the returned span points into it. A row lists the code,
  // the command handler, the query handler and then their parameter lists; a null query handler
  // leaves only the command form.
  static const sCommandHandler kHandlers[] = {
      MeasDefineHandler(),
      {kCodeStandard, AddMeasurement, QueryMeasurement, MeasStandardParams(), MeasStandardParams()},
      {kCodeFft, AddMeasurement, QueryMeasurement, MeasStandardParams(), MeasStandardParams()},
      {kCodeInternal, AddMeasurement, QueryMeasurement, MeasStandardParams(), MeasStandardParams()},
      {kCodeCycle, AddMeasurement, QueryMeasurement, MeasCycleParams(), MeasCycleParams()},
      {kCodeTvolt, AddMeasurement, QueryMeasurement, MeasTvoltParams(), MeasTvoltParams()},
      {kCodeTedge, AddMeasurement, QueryMeasurement, MeasTedgeParams(), MeasTedgeParams()},
      {kCodeVtime, AddMeasurement, QueryMeasurement, MeasVtimeParams(), MeasVtimeParams()},
      {kMeasHandlersCodeAverage, AddMeasurement, QueryMeasurement, MeasAreaParams(),
       MeasAreaParams()},
      {kCodeArea, AddMeasurement, QueryMeasurement, MeasAreaParams(), MeasAreaParams()},
      {kCodeRms, AddMeasurement, QueryMeasurement, MeasVrmsParams(), MeasVrmsParams()},
      {kCodeDeltaPhase, AddPair, QueryPair, MeasDeltaParams(), MeasDeltaParams()},
      {kCodeSetupHold, AddPair, QueryPair, MeasSetupHoldParams(), MeasSetupHoldParams()},
      {kCodeSendValid, HandleSendValid, nullptr, BoolParams()},
      {kMeasHandlersCodeSource, HandleSource, MeasHandlersQuerySource, MeasTwoSourceParams(),
       nullptr},
      {kMeasHandlersCodeUser, HandleUser, QueryUser, MeasTwoSourceParams(), nullptr},
      {kMeasHandlersCodeQuickMeasure, HandleQuickMeasure, nullptr},
  };
  return kHandlers;
}
