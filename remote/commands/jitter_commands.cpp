// The jitter side of :MEASure: the N-cycle jitter and time-interval-error measurements (through
// the procedures of the measurement keywords), the clock-recovery method and the recovered clock,
// the jitter trend and spectrum displays, and two internal settings of the edge search.
#include <cmath>
#include <string>
#include <utility>

#include "remote/commands/analysis_handlers.h"
#include "remote/commands/analysis_params.h"
#include "remote/commands/command_params.h"
#include "remote/commands/meas_engine_link.h"
#include "remote/commands/meas_params.h"
#include "remote/commands/meas_procedures.h"
#include "remote/commands/meas_setup.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

using namespace meas;

constexpr uint32_t kCodeNCycle = 243, kCodeTieClock = 239, kCodeTieData = 240,
                   kCodeStatistics = 263, kCodeJitterMeasurement = 264, kCodeJitterHistogram = 265,
                   kCodeTrend = 266, kCodeTrendVertical = 267, kCodeTrendOffset = 268,
                   kCodeTrendRange = 269, kCodeTrendSmooth = 270, kCodeTrendPoints = 271,
                   kCodeSpectrum = 272, kCodeSpectrumWindow = 273, kCodeSpectrumVertical = 274,
                   kCodeSpectrumOffset = 275, kCodeSpectrumRange = 276,
                   kCodeSpectrumHorizontal = 277, kCodeSpectrumPosition = 278,
                   kCodeSpectrumSpan = 279, kCodeInternalFrequency = 280, kCodeEdgeMode = 281,
                   kCodeClock = 284, kCodeClockVertical = 285, kCodeClockOffset = 286,
                   kCodeClockRange = 287, kCodeClockMethod = 288;

// Types.
constexpr int32_t kTypeNCycle = 145, kTypeTieClock = 153, kTypeTieData = 154;
// Measurement-setup controls (group 35).
constexpr int32_t kTieUnits = 52, kCycles = 69, kStartCycle = 70, kEdgeTime = 83,
                  kInternalFrequency = 86, kIdealClockMode = 107, kIdealClockFrequency = 108,
                  kEdgeByReference = 111, kJitterMeasurement = 115, kJitterHistogram = 116,
                  kJitterTrend = 117, kTrendSmoothing = 118, kJitterSpectrum = 119,
                  kRecoveredClock = 120, kClockMethod = 121, kLoopBandwidth = 125, kDataRate = 126,
                  kFibreChannelRate = 127, kDamping = 128, kFixedClockMode = 129,
                  kExplicitEdge = 133, kExplicitSource = 136, kClockMultiplier = 152;
// The PCI Express de-emphasis handling (mask-test group).
constexpr int32_t kMaskGroup = 23, kDeemphasis = 82;
// The internal function groups of the recovered clock, the jitter trend and its spectrum.
constexpr int32_t kClockGroup = 26, kTrendGroup = 28, kSpectrumGroup = 29;
// The recovered clock, the trend and the spectrum are separate groups that use the same control
// numbers, so one id serves them all and the group picks the display.
constexpr int32_t kJitterCommandsSourceId = 1, kJitterCommandsScaleId = 6,
                  kJitterCommandsOffsetId = 7, kPositionId = 9, kSpanId = 8, kVerticalModeId = 16,
                  kHorizontalModeId = 18, kWindowId = 19, kPointsId = 24;
constexpr double kJitterCommandsVerticalRangeToScale = 0.125;
constexpr double kJitterCommandsVerticalScaleToRange = 8.0;
constexpr double kJitterCommandsHorizontalRangeToScale = 0.1;
constexpr double kJitterCommandsHorizontalScaleToRange = 10.0;

// Keyword values.
constexpr int32_t kModeAuto = 0, kModeCustom = 1, kModeVariable = 2;
// Equals the number of FALLing in the edge keyword list, because it stands in for an edge keyword
// that was not given.
constexpr int32_t kJitterCommandsEdgeFalling = 1;
// The locked mode goes with a loop bandwidth. In the rate mode, kFixedClockMode then tells an
// automatic rate (1) from a given one (0).
constexpr int32_t kClockModeRate = 1, kClockModeLocked = 2;
constexpr int32_t kEdgeDefinitionGiven = 1, kEdgeDefinitionMarkers = 2, kEdgeDefinitionOwn = 0;
// The order must match the numbers in the keyword list of kMethod (FOPLL 0 to EXPlicit 6):
// SetMethod stores the keyword's number as it is and switches on it with these names.
enum eMethod : int32_t { kFopll, kPcie, kMethodFixed, kSata, kFc, kSopll, kExplicit };
// These words share a parameter with the signal sources, whose numbers run from 0 upwards. Being
// negative keeps the two apart, and SetMethod relies on that to refuse them as an explicit clock
// source. The three FC words must stay consecutive, as the stored rate is computed from them.
constexpr int32_t kWordDeemphasis = -1, kWordTransition = -2, kWordBoth = -3, kWordAuto = -4,
                  kWordFc1063 = -5, kWordFc2125 = -6, kWordFc425 = -7;
// The PCI Express bits the real-time eye shows, as the mask group keeps them (0 both, 1 the
// de-emphasis bits, 2 the transition bits; the dialog's radio order) against the keywords.
struct sEyeBitsWord {
  int32_t word;
  int32_t value;
  const char* reply;
};
// Read in both directions: SetMethod goes from the keyword's number to the stored value, and
// QueryMethod from the stored value to the reply.
constexpr sEyeBitsWord kEyeBitsWords[] = {
    {kWordBoth, 0, "BOTH"}, {kWordDeemphasis, 1, "DEEMphasis"}, {kWordTransition, 2, "TRANsition"}};
// These numbers belong to the third parameter of the clock method and differ from the general edge
// keywords, where RISing is 0 and FALLing 1.
constexpr int32_t kExplicitBoth = 1, kExplicitRising = 2, kExplicitFalling = 3;
constexpr size_t kJitterCommandsTextSize = 64;
// Matches the numbers of ENUMber, EREFerence and ETIMe in the parameter list, because SetEdgeMode
// casts the keyword's number to this type.
enum eEdgeMode : int32_t { kEdgeByNumber, kEdgeReference, kEdgeByTime };

// The edge-search mode the last EMODe chose (its query answers it even when the command failed
// on its value).
eEdgeMode g_edgeMode = kEdgeByNumber;

// Some parameters accept either a number or a keyword. These two tests tell which one arrived
// before the code reads it with Number or Word.
bool IsNumber(const sPxlCommand* cmd, int32_t n) { return Kind(cmd, n) == PXL_PARAM_NUMBER; }
bool IsWord(const sPxlCommand* cmd, int32_t n) { return Kind(cmd, n) == PXL_PARAM_ENUM; }

// ---- N-cycle jitter ----------------------------------------------------------------------------

// [src[,edge[,cycles[,start]]]].
sMeasure NCycle(const sPxlCommand* cmd) {
  sMeasure m;
  m.type = kTypeNCycle;
  // An edge without a source is refused. The lambdas hold the command's pointer, not a copy of it,
  // so the returned description must not be used after the command is gone.
  m.check = [cmd] { return Given(cmd, 1) && !Given(cmd, 0) ? kIllegalParameterValue : 0; };
  m.source = 0;
  m.after = [cmd](bool query) -> pxl_status {
    pxl_status s = 0;
    // A given edge applies to both forms. Without one, the set form goes back to the measurement's
    // own edge definition, while a query leaves the stored definition alone.
    if (Given(cmd, 1))
      s = ApplyEdgeKeyword(kTypeNCycle, Word(cmd, 1));
    else if (!query)
      s = Set(kEdgeDefinition, kEdgeDefinitionOwn);
    // Parameter 2 goes to the cycle count and parameter 3 to the start cycle. An omitted one keeps
    // its stored value, and the first failure skips whatever is left. The cycle count is stored
    // first, so it stays changed if the start cycle is then refused.
    for (const auto& [n, id] : {std::pair{2, kCycles}, std::pair{3, kStartCycle}}) {
      int32_t whole = 0;
      if (s || !Given(cmd, n)) continue;
      s = WholeNumber(Number(cmd, n), &whole) ? Set(id, whole) : kIllegalParameterValue;
    }
    return s;
  };
  return m;
}

// ---- time-interval error ---------------------------------------------------------------------

// TIEData src,units,mode[,rate[,bandwidth]].
pxl_status CheckTieData(const sPxlCommand* cmd) {
  // What must follow depends on the clock mode: AUTO finds the rate itself and allows none, CUSTom
  // needs the rate, and VARiable needs the loop bandwidth in the fifth place.
  switch (Word(cmd, 2)) {
    case kModeAuto: return Given(cmd, 3) ? kIllegalParameterValue : 0;
    case kModeCustom: return Given(cmd, 3) ? 0 : kIllegalParameterValue;
    default: return Given(cmd, 4) ? 0 : kIllegalParameterValue;
  }
}
// Turns the mode into the clock settings and stops at the first control that refuses its value;
// those set before it stay set. CheckTieData covers the parameters that are read here without a
// test: the rate of CUSTom and the bandwidth of VARiable.
pxl_status TieDataClock(const sPxlCommand* cmd) {
  switch (Word(cmd, 2)) {
    case kModeAuto:
      if (const pxl_status s = Set(kIdealClockMode, kClockModeRate)) return s;
      return Set(kFixedClockMode, 1);
    case kModeCustom:
      if (const pxl_status s = Set(kIdealClockMode, kClockModeRate)) return s;
      // Clearing the flag makes the given rate count. CUSTom with 2.5e9 ends with the rate mode,
      // the flag at 0 and a data rate of 2.5e9.
      if (const pxl_status s = Set(kFixedClockMode, 0)) return s;
      return SetNumber(kDataRate, Number(cmd, 3));
    default:
      if (const pxl_status s = Set(kIdealClockMode, kClockModeLocked)) return s;
      // VARiable doesn't insist on a rate: if the fourth parameter is no number, the stored rate
      // remains in use.
      if (IsNumber(cmd, 3))
        if (const pxl_status s = SetNumber(kDataRate, Number(cmd, 3))) return s;
      return SetNumber(kLoopBandwidth, Number(cmd, 4));
  }
}

// TIEClock src,units,mode[,edge or frequency[,edge]].
pxl_status CheckTieClock(const sPxlCommand* cmd) {
  // AUTO may be followed by an edge, so a fifth parameter is too many. CUSTom needs a frequency,
  // which must be a number because the same place also accepts an edge keyword. VARiable is in the
  // keyword list but is refused for a clock.
  switch (Word(cmd, 2)) {
    case kModeAuto: return Given(cmd, 4) ? kIllegalParameterValue : 0;
    case kModeCustom: return IsNumber(cmd, 3) ? 0 : kIllegalParameterValue;
    default: return kIllegalParameterValue;
  }
}
// The clock version of TieDataClock: it stays in the rate mode, uses kIdealClockFrequency in place
// of the data rate, and also sets the edge.
pxl_status TieClockSettings(const sPxlCommand* cmd) {
  if (const pxl_status s = Set(kIdealClockMode, kClockModeRate)) return s;
  const bool custom = Word(cmd, 2) == kModeCustom;
  if (const pxl_status s = Set(kFixedClockMode, custom ? 0 : 1)) return s;
  if (custom)
    if (const pxl_status s = SetNumber(kIdealClockFrequency, Number(cmd, 3))) return s;
  // The edge is in the fourth place after AUTO and in the fifth after CUSTom and its frequency, so
  // the first of the two that holds a keyword is taken. "CUSTom,1e6,RISing" has a number in the
  // fourth place and takes RISing from the fifth; with no keyword in either, the edge is FALLing.
  const int32_t edge = IsWord(cmd, 3)   ? Word(cmd, 3)
                       : IsWord(cmd, 4) ? Word(cmd, 4)
                                        : kJitterCommandsEdgeFalling;
  // A measurement type that works from markers keeps the marker definition, and otherwise the edge
  // counts as given. The direction is stored in both cases.
  if (const pxl_status s =
          Set(kEdgeDefinition,
              TypeUsesMarkers(kTypeTieClock) ? kEdgeDefinitionMarkers : kEdgeDefinitionGiven))
    return s;
  return Set(kEdgeDirection, EdgeKeywordDirection(edge));
}

// Builds the description for both time-interval errors. The function code decides which type,
// check and clock settings it gets, and the answer is captured by value for the lambdas.
sMeasure TimeIntervalError(const sPxlCommand* cmd) {
  const bool clock = cmd->fcode->code == kCodeTieClock;
  sMeasure m;
  m.type = clock ? kTypeTieClock : kTypeTieData;
  m.check = [cmd, clock] { return clock ? CheckTieClock(cmd) : CheckTieData(cmd); };
  m.source = 0;
  // The flag isn't named because the query makes the same settings as the set form, unlike in
  // NCycle.
  m.after = [cmd, clock](bool) -> pxl_status {
    if (const pxl_status s = Set(kAllEdges, 1)) return s;
    // The keyword's number (SECond 11, UNITinterval 31) is itself the value of the units control.
    if (const pxl_status s = Set(kTieUnits, Word(cmd, 1))) return s;
    return clock ? TieClockSettings(cmd) : TieDataClock(cmd);
  };
  return m;
}

// Any code other than N-cycle is taken for a time-interval error, so a further command needs its
// own case here before its row can use AddJitter or QueryJitter.
sMeasure Jitter(const sPxlCommand* cmd) {
  return cmd->fcode->code == kCodeNCycle ? NCycle(cmd) : TimeIntervalError(cmd);
}

// Both time-interval errors measure every edge, also while the type is chosen.
void AllEdgesFirst(const sPxlCommand* cmd) {
  // The status is dropped here because the description's own step sets the control again and
  // reports a refusal. N-cycle jitter leaves the setting as the user chose it.
  if (cmd->fcode->code != kCodeNCycle) Set(kAllEdges, 1);
}

pxl_status AddJitter(sPxlParser*, const sPxlCommand* cmd, const char**) {
  AllEdgesFirst(cmd);
  return Add(cmd, Jitter(cmd));
}
pxl_status QueryJitter(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  AllEdgesFirst(cmd);
  return Measure(p, cmd, reply, Jitter(cmd), false);
}

// ---- clock recovery ----------------------------------------------------------------------------

pxl_status SetMethod(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t method = Word(cmd, 0);
  // A method the instrument does not offer is refused; the statuses of the parameters' sets are
  // not the command's.
  if (const pxl_status s = Set(kClockMethod, method)) return s;
  // The new method is already stored at this point, so an illegal parameter below returns an error
  // with the method changed. What the optional parameters mean depends on the method, hence the
  // checks in each case.
  switch (method) {
    case kFopll:
    case kSopll:
      if (IsNumber(cmd, 1)) SetNumber(kDataRate, Number(cmd, 1));
      // This place also accepts edge keywords, for EXPlicit, so a keyword here has to be refused.
      // The rate before it is skipped quietly when it isn't a number.
      if (Given(cmd, 2)) {
        if (!IsNumber(cmd, 2)) return kIllegalParameterValue;
        SetNumber(kLoopBandwidth, Number(cmd, 2));
      }
      // Damping belongs to SOPLL alone; QueryMethod likewise adds it for that method only.
      if (method == kSopll && IsNumber(cmd, 3)) SetNumber(kDamping, Number(cmd, 3));
      return 0;
    case kPcie: {
      // A missing keyword becomes 0, which no row of the table holds, so it ends in the same error
      // as a wrong keyword.
      const int32_t word = IsWord(cmd, 1) ? Word(cmd, 1) : 0;
      for (const sEyeBitsWord& w : kEyeBitsWords) {
        if (w.word != word) continue;
        RemoteSetControl(w.value, kMaskGroup, kDeemphasis);
        return 0;
      }
      return kIllegalParameterValue;
    }
    case kMethodFixed:
      // The flag selects between the automatic rate (1) and a stored one (0). AUTO leaves the
      // stored rate alone, so a later FIXed without a rate picks it up again.
      if (IsWord(cmd, 1) && Word(cmd, 1) == kWordAuto) {
        Set(kFixedClockMode, 1);
        return 0;
      }
      if (Given(cmd, 1) && !IsNumber(cmd, 1)) return kIllegalParameterValue;
      // Without a rate the stored one is the fixed rate.
      Set(kFixedClockMode, 0);
      if (IsNumber(cmd, 1)) SetNumber(kDataRate, Number(cmd, 1));
      return 0;
    case kFc: {
      const int32_t word = IsWord(cmd, 1) ? Word(cmd, 1) : 0;
      // The words run downwards from -5 to -7, so the upper bound shuts out the other keywords,
      // the sources and the 0 of a missing word.
      if (word > kWordFc1063 || word < kWordFc425) return kIllegalParameterValue;
      // Turns the descending words into 0, 1 and 2: FC2125 is -6, and -5 - (-6) = 1.
      Set(kFibreChannelRate, kWordFc1063 - word);
      return 0;
    }
    case kExplicit: {
      int32_t multiplier = 1;
      // A source and an edge are both required. Negative words share the parameter but name no
      // signal. "EXPlicit,CHAN2,RISing,4" stores source 1, edge 2 and multiplier 4.
      if (!IsWord(cmd, 1) || Word(cmd, 1) < 0 || !IsWord(cmd, 2)) return kIllegalParameterValue;
      // Without a fourth parameter the multiplier goes back to 1 instead of keeping its stored
      // value.
      if (IsNumber(cmd, 3) && !WholeNumber(Number(cmd, 3), &multiplier))
        return kIllegalParameterValue;
      Set(kExplicitSource, Word(cmd, 1));
      Set(kExplicitEdge, Word(cmd, 2));
      Set(kClockMultiplier, multiplier);
      return 0;
    }
    // SATA takes no parameters, so storing the method was all there was to do.
    default: return 0;
  }
}

// Builds the reply piece by piece, with the parameters in the order SetMethod takes them: "SOPLL,
// " is followed by rate, bandwidth and damping. A stored method outside the list leaves the reply
// empty.
pxl_status QueryMethod(sPxlParser* p, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  const auto keyword = [p](const char* text) { AppendResponseKeyword(p, text); };
  const auto value = [p](int32_t id) { AppendToReply(p, Text(p, id).c_str()); };
  switch (Stored(kClockMethod)) {
    case kFopll:
    case kSopll: {
      const bool second = Stored(kClockMethod) == kSopll;
      keyword(second ? "SOPLL, " : "FOPLL, ");
      value(kDataRate);
      AppendToReply(p, ",");
      value(kLoopBandwidth);
      if (second) {
        AppendToReply(p, ",");
        value(kDamping);
      }
      break;
    }
    case kPcie: {
      keyword("PCIE, ");
      // Stays NONE if the mask group's control doesn't exist or holds a value that the table
      // doesn't list.
      const char* handling = "NONE";
      if (FindControl(kMaskGroup, kDeemphasis))
        for (const sEyeBitsWord& w : kEyeBitsWords)
          if (w.value == GetControlInt(kMaskGroup, kDeemphasis)) handling = w.reply;
      keyword(handling);
      break;
    }
    case kMethodFixed:
      keyword("FIXed, ");
      if (Stored(kFixedClockMode) == 1)
        keyword("AUTO");
      else
        value(kDataRate);
      break;
    case kSata: keyword("SATA"); break;
    case kFc:
      keyword("FC, ");
      value(kFibreChannelRate);
      break;
    case kExplicit: {
      keyword("EXPlicit, ");
      // The source is kept as its keyword's value, which is the number of the signal it names.
      char source[kJitterCommandsTextSize] = {};
      if (const sControl* c = FindControl(kGroup, kExplicitSource))
        FormatControlAs(p, c, kReplySource, nullptr, source, sizeof source);
      AppendToReply(p, source);
      // The comma is part of each keyword, so an edge value outside the three adds neither a
      // keyword nor a stray comma. The multiplier isn't part of the reply.
      const int32_t edge = Stored(kExplicitEdge);
      if (edge == kExplicitBoth) keyword(",BOTH");
      if (edge == kExplicitRising) keyword(",RISing");
      if (edge == kExplicitFalling) keyword(",FALLing");
      break;
    }
    default: break;
  }
  return 0;
}

// ON,src or OFF: the recovered clock's signal and its source keyword.
pxl_status SetClock(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The source goes with ON and is refused with OFF. The parameter list can't express this, so it
  // marks the source optional and the two tests here decide.
  const bool on = BoolOn(ParamAt(cmd, 0));
  if (on && !Given(cmd, 1)) return kMissingParameter;
  if (!on && Given(cmd, 1)) return kParameterNotAllowed;
  // The source is set before the clock is switched on, so a refused source leaves the recovered
  // clock in its earlier state.
  if (on)
    if (const pxl_status s = RemoteSetControl(Word(cmd, 1), kClockGroup, kJitterCommandsSourceId))
      return s;
  return Set(kRecoveredClock, on ? 1 : 0);
}

// ---- the displays ------------------------------------------------------------------------------

struct sDisplayControl {
  // Leads from a command's function code to the control behind it, so that one pair of handlers
  // can serve many commands.
  uint32_t code;
  int32_t group, id;
};
// Commands that set one control, and answer it as the generic query does.
constexpr sDisplayControl kJitterCommandsPlain[] = {
    {kCodeJitterMeasurement, 35, kJitterMeasurement},
    {kCodeJitterHistogram, 35, kJitterHistogram},
    {kCodeTrend, 35, kJitterTrend},
    {kCodeTrendSmooth, 35, kTrendSmoothing},
    {kCodeSpectrum, 35, kJitterSpectrum},
    {kCodeTrendPoints, kTrendGroup, kPointsId},
    {kCodeSpectrumWindow, kSpectrumGroup, kWindowId},
    {kCodeClockVertical, kClockGroup, kVerticalModeId},
    {kCodeTrendVertical, kTrendGroup, kVerticalModeId},
    {kCodeSpectrumVertical, kSpectrumGroup, kVerticalModeId},
    {kCodeSpectrumHorizontal, kSpectrumGroup, kHorizontalModeId},
    {kCodeInternalFrequency, 35, kInternalFrequency},
    {kCodeClock, 35, kRecoveredClock},
};
// Settings of a display that switch its scaling to manual first: the offsets, the vertical
// ranges (eight divisions of the scale), the spectrum's position and span (ten divisions).
struct sManualSetting {
  // `modeId` is the scaling switch of the same group, which SetManual puts to 1 before it writes
  // `id`.
  uint32_t code;
  int32_t group, id, modeId;
  double rangeToScale;  // 0: the value as it stands
  double scaleToRange;
};
// Offsets and the position have factors of 0 and pass unchanged. The ranges and the span are
// stored as a scale per division, so their rows carry a factor for each direction.
constexpr sManualSetting kManual[] = {
    {kCodeClockOffset, kClockGroup, kJitterCommandsOffsetId, kVerticalModeId, 0, 0},
    {kCodeTrendOffset, kTrendGroup, kJitterCommandsOffsetId, kVerticalModeId, 0, 0},
    {kCodeSpectrumOffset, kSpectrumGroup, kJitterCommandsOffsetId, kVerticalModeId, 0, 0},
    {kCodeClockRange, kClockGroup, kJitterCommandsScaleId, kVerticalModeId,
     kJitterCommandsVerticalRangeToScale, kJitterCommandsVerticalScaleToRange},
    {kCodeTrendRange, kTrendGroup, kJitterCommandsScaleId, kVerticalModeId,
     kJitterCommandsVerticalRangeToScale, kJitterCommandsVerticalScaleToRange},
    {kCodeSpectrumRange, kSpectrumGroup, kJitterCommandsScaleId, kVerticalModeId,
     kJitterCommandsVerticalRangeToScale, kJitterCommandsVerticalScaleToRange},
    {kCodeSpectrumPosition, kSpectrumGroup, kPositionId, kHorizontalModeId, 0, 0},
    {kCodeSpectrumSpan, kSpectrumGroup, kSpanId, kHorizontalModeId,
     kJitterCommandsHorizontalRangeToScale, kJitterCommandsHorizontalScaleToRange},
};

// Returns null for a code without a row. A command registered with SetPlain or QueryPlain
// therefore needs a row in the table; kCodeClock has one for its query, although SetClock does the
// setting.
const sDisplayControl* PlainOf(uint32_t code) {
  for (const sDisplayControl& c : kJitterCommandsPlain)
    if (c.code == code) return &c;
  return nullptr;
}
const sManualSetting* ManualOf(uint32_t code) {
  for (const sManualSetting& c : kManual)
    if (c.code == code) return &c;
  return nullptr;
}

// The type of the parsed parameter picks the path: numbers go through the numeric conversion, a
// boolean becomes 0 or 1, and a keyword gives its choice number.
pxl_status SetPlain(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sDisplayControl* c = PlainOf(cmd->fcode->code);
  const sPxlParam* p = ParamAt(cmd, 0);
  if (!c || !p) return PXL_ERR_BAD_CALL;
  if (p->type == PXL_PARAM_NUMBER) return SetNumberParam(p, c->group, c->id);
  return RemoteSetControl(p->type == PXL_PARAM_BOOL ? (BoolOn(p) ? 1 : 0) : p->choice, c->group,
                          c->id);
}
pxl_status QueryPlain(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const sDisplayControl* c = PlainOf(cmd->fcode->code);
  if (!c) return PXL_ERR_BAD_CALL;
  return QueryControlById(p, c->group, c->id, reply);
}

// The scaling switches and the spectrum's window answer the keywords they are set with: the
// function settings behind them name no remote keywords of their own, so the generic query
// answered nothing (or a letter).
constexpr const char* kScalingKeywords[] = {"AUTO", "MANual"};
// The position in this array is the stored value, so the order must follow the numbers in the
// command's keyword list: RECTangular 0, HANNing 1, FLATtop 2.
constexpr const char* kWindowKeywords[] = {"RECTangular", "HANNing", "FLATtop"};
// N is taken from the keyword array, so the bounds check follows when a keyword is added.
template <size_t N>
pxl_status ReplyChoiceKeyword(sPxlParser* p, const sPxlCommand* cmd, const char* const (&keywords)[N],
                              const char** reply) {
  const sDisplayControl* c = PlainOf(cmd->fcode->code);
  if (!c || !FindControl(c->group, c->id)) return PXL_ERR_UNDEFINED_HEADER;
  const int32_t value = GetControlInt(c->group, c->id);
  // A value without a keyword falls back to the generic query. The test for negative values must
  // come before the cast, which would turn them into huge numbers.
  if (value < 0 || static_cast<size_t>(value) >= N) return QueryPlain(p, cmd, reply);
  return ReplyKeyword(p, reply, keywords[value]);
}
pxl_status QueryScaling(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  return ReplyChoiceKeyword(p, cmd, kScalingKeywords, reply);
}
pxl_status QueryWindow(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  return ReplyChoiceKeyword(p, cmd, kWindowKeywords, reply);
}

pxl_status SetManual(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sManualSetting* c = ManualOf(cmd->fcode->code);
  if (!c) return PXL_ERR_BAD_CALL;
  double value = 0;
  // The number is read before the scaling is touched, so a bad parameter leaves automatic scaling
  // on.
  if (const pxl_status s = NumberFor(ParamAt(cmd, 0), c->group, c->id, &value)) return s;
  // Value 1 is MANual. If the switch is refused, the command ends here and the value isn't
  // written.
  if (const pxl_status s = RemoteSetControl(1, c->group, c->modeId)) return s;
  if (c->rangeToScale != 0) value *= c->rangeToScale;
  return SetControlNumber(value, c->group, c->id);
}
// Undoes the conversion of SetManual: settings without a factor use the generic query, and the
// others are answered as the stored scale times the number of divisions.
pxl_status QueryManual(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const sManualSetting* c = ManualOf(cmd->fcode->code);
  if (!c) return PXL_ERR_BAD_CALL;
  if (c->scaleToRange == 0) return QueryControlById(p, c->group, c->id, reply);
  if (!FindControl(c->group, c->id)) return PXL_ERR_UNDEFINED_HEADER;
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  return AppendScaledControl(p, c->group, c->id, c->scaleToRange);
}

// Uses the same control as the time-interval errors, which set it to 1. The query can therefore
// answer 1 after such a measurement although this command was never sent.
pxl_status SetStatistics(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return Set(kAllEdges, BoolOn(ParamAt(cmd, 0)) ? 1 : 0);
}
pxl_status QueryStatistics(sPxlParser* p, const sPxlCommand*, const char** reply) {
  return ReplyKeyword(p, reply, Stored(kAllEdges) > 0 ? "1" : "0");
}

// ---- internal settings -------------------------------------------------------------------------

pxl_status SetEdgeMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // The mode is remembered before the value is checked, so it changes even if an error follows.
  // EREFerence needs a keyword and ETIMe a number; both share one parameter that accepts either.
  g_edgeMode = static_cast<eEdgeMode>(Word(cmd, 0));
  switch (g_edgeMode) {
    case kEdgeReference:
      if (!Given(cmd, 1)) return kMissingParameter;
      if (!IsWord(cmd, 1)) return kIllegalParameterValue;
      return Set(kEdgeByReference, Word(cmd, 1));
    case kEdgeByTime:
      if (!Given(cmd, 1)) return kMissingParameter;
      if (!IsNumber(cmd, 1)) return kIllegalParameterValue;
      return SetNumber(kEdgeTime, Number(cmd, 1));
    // ENUMber takes no value and turns the search by reference off again.
    default:
      if (Given(cmd, 1)) return kParameterNotAllowed;
      return Set(kEdgeByReference, 0);
  }
}

// The mode comes from the variable in this file, which starts as ENUMber, and the value after it
// from the stored control. A control changed by other means shows up in the value but not in the
// mode.
pxl_status QueryEdgeMode(sPxlParser* p, const sPxlCommand*, const char** reply) {
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  switch (g_edgeMode) {
    case kEdgeReference:
      AppendResponseKeyword(p, "EREFerence");
      AppendToReply(p, ",");
      AppendResponseKeyword(p, Stored(kEdgeByReference) > 0 ? "ON" : "OFF");
      break;
    case kEdgeByTime:
      AppendResponseKeyword(p, "ETIMe");
      AppendToReply(p, ",");
      AppendToReply(p, Text(p, kEdgeTime).c_str());
      break;
    default: AppendResponseKeyword(p, "ENUMber"); break;
  }
  return 0;
}

}  // namespace

// The parameter lists are static because the rows refer to them and the caller keeps a view of the
// rows after the call. They are built once, on the first call.
std::span<const sCommandHandler> JitterHandlers() {
  static const ParamList kNone = nullptr;
  // Synonyms share a number, so the handlers needn't know which spelling was sent.
  static const char* const kEdges = "RISing 0,POSitive 0,FALLing 1,NEGative 1,EITHer 2,BOTH 2";
  // The same list serves the set and the query form, since the query also takes a source, edge and
  // cycles. `true` marks a parameter that may be omitted.
  static const ParamList kNCycle = MakeParams({{kParamChoice, kMeasurementSources, true},
                                               {kParamChoice, kEdges, true},
                                               {kParamNumber, nullptr, true},
                                               {kParamNumber, nullptr, true}});
  static const ParamList kTieData = MakeParams({{kParamChoice, kMeasurementSources},
                                                {kParamChoice, "SECond 11,UNITinterval 31"},
                                                {kParamChoice, "AUTO 0,CUSTom 1,VARiable 2"},
                                                {kParamNumber, nullptr, true},
                                                {kParamNumber, nullptr, true}});
  static const ParamList kTieClock = MakeParams({{kParamChoice, kMeasurementSources},
                                                 {kParamChoice, "SECond 11,UNITinterval 31"},
                                                 {kParamChoice, "AUTO 0,CUSTom 1,VARiable 2"},
                                                 {kParamNumberOrChoice, kEdges, true},
                                                 {kParamChoice, kEdges, true}});
  // One list has to cover what all the methods take, so it accepts combinations that make no sense
  // together, such as FC with a channel. SetMethod sorts these out for the method chosen.
  static const ParamList kMethod = MakeParams(
      {{kParamChoice, "FOPLL 0,PCIE 1,FIXed 2,SATA 3,FC 4,SOPLL 5,EXPlicit 6"},
       {kParamNumberOrChoice,
        "DEEMphasis -1,TRANsition -2,BOTH -3,AUTO -4,FC1063 -5,FC2125 -6,FC425 -7,"
        "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,CHANNEL4 3,"
        "WMEM1 40,WMEMORY1 40,WMEM2 41,WMEMORY2 41,WMEM3 42,WMEMORY3 42,WMEM4 43,WMEMORY4 43,"
        "FUNC1 48,FUNCTION1 48,FUNC2 49,FUNCTION2 49,FUNC3 50,FUNCTION3 50,FUNC4 51,FUNCTION4 51",
        true},
       {kParamNumberOrChoice, "RISing 2,FALLing 3,BOTH 1", true},
       {kParamNumber, nullptr, true}});
  static const ParamList kClock =
      MakeParams({{kParamBool}, {kParamChoice, kWaveformSources, true}});
  static const ParamList kScaling = SetParams(kBindSetChoice, "AUTO 0,MANual 1");
  static const ParamList kNumber = MakeParams({{kParamNumber}});
  static const ParamList kEdgeMode = MakeParams({{kParamChoice, "ENUMber 0,EREFerence 1,ETIMe 2"},
                                                 {kParamNumberOrChoice, "OFF 0,ON 1", true}});
  // The three measurements pass their parameter list for the query too; the settings below them
  // have queries without parameters.
  static const sCommandHandler kHandlers[] = {
      {kCodeNCycle, AddJitter, QueryJitter, kNCycle, kNCycle},
      {kCodeTieData, AddJitter, QueryJitter, kTieData, kTieData},
      {kCodeTieClock, AddJitter, QueryJitter, kTieClock, kTieClock},
      {kCodeClockMethod, SetMethod, QueryMethod, kMethod, kNone},
      {kCodeClock, SetClock, QueryPlain, kClock, kNone},
      {kCodeClockVertical, SetPlain, QueryScaling, kScaling, kNone},
      {kCodeTrendVertical, SetPlain, QueryScaling, kScaling, kNone},
      {kCodeSpectrumVertical, SetPlain, QueryScaling, kScaling, kNone},
      {kCodeSpectrumHorizontal, SetPlain, QueryScaling, kScaling, kNone},
      {kCodeClockOffset, SetManual, QueryManual, kNumber, kNone},
      {kCodeTrendOffset, SetManual, QueryManual, kNumber, kNone},
      {kCodeSpectrumOffset, SetManual, QueryManual, kNumber, kNone},
      {kCodeClockRange, SetManual, QueryManual, kNumber, kNone},
      {kCodeTrendRange, SetManual, QueryManual, kNumber, kNone},
      {kCodeSpectrumRange, SetManual, QueryManual, kNumber, kNone},
      {kCodeSpectrumPosition, SetManual, QueryManual, kNumber, kNone},
      {kCodeSpectrumSpan, SetManual, QueryManual, kNumber, kNone},
      {kCodeJitterMeasurement, SetPlain, QueryPlain,
       SetParams(kBindSetChoice, "MEAS1 0,MEAS2 1,MEAS3 2,MEAS4 3,MEAS5 4"), kNone},
      {kCodeJitterHistogram, SetPlain, QueryPlain, BoolParams(), kNone},
      {kCodeTrend, SetPlain, QueryPlain, BoolParams(), kNone},
      {kCodeTrendSmooth, SetPlain, QueryPlain, BoolParams(), kNone},
      {kCodeSpectrum, SetPlain, QueryPlain, BoolParams(), kNone},
      {kCodeTrendPoints, SetPlain, QueryPlain, MakeParams({{kParamInt}}), kNone},
      {kCodeSpectrumWindow, SetPlain, QueryWindow,
       SetParams(kBindSetChoice, "RECTangular 0,HANNing 1,FLATtop 2"), kNone},
      {kCodeStatistics, SetStatistics, QueryStatistics, BoolParams(), kNone},
      {kCodeInternalFrequency, SetPlain, QueryPlain, kNumber, kNone},
      {kCodeEdgeMode, SetEdgeMode, QueryEdgeMode, kEdgeMode, kNone},
  };
  return kHandlers;
}
