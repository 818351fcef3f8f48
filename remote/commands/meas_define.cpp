// :MEASure:DEFine: the measurement definitions every measurement shares (thresholds, top-base
// method, edge window, delta-time edges) and their query.
#include <cmath>
#include <string>

#include "core/number_format.h"
#include "core/user_messages.h"
#include "remote/commands/meas_commands.h"
#include "remote/commands/meas_params.h"
#include "remote/commands/meas_setup.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"

namespace {

using namespace meas;

// Definitions (first parameter).
constexpr int32_t kDefTopBase = 1, kDefThresholds = 2, kDefWindow = 4, kDefDeltaTime = 5;
// Keywords of the second parameter.
constexpr int32_t kMethodStandard = 3, kMethodPercent = 4, kMethodVoltage = 5, kMethodT1090 = 6, kMethodT2080 = 7;
constexpr int32_t kHistogramOnly = 15, kMeasDefineMinMax = 16;
// Stored values.
constexpr int32_t kThrStandard = 0, kThr2080 = 1, kThrPercent = 2, kThrVolts = 3;
constexpr int32_t kMeasDefineTopBaseStandard = 0, kTopBaseUser = 1, kTopBaseHistogram = 2,
                  kMeasDefineTopBaseMinMax = 3;
constexpr int32_t kScopeAll = 0, kScopeOne = 1;

bool MeasDefineIsNumber(const sPxlCommand* cmd, int32_t n) {
  return Kind(cmd, n) == PXL_PARAM_NUMBER;
}
bool MeasDefineIsWord(const sPxlCommand* cmd, int32_t n) { return Kind(cmd, n) == PXL_PARAM_ENUM; }
// Sources are the keywords up to and including measkw::kAll, so a higher keyword or a number is
// turned down, while a parameter left out passes.
bool IsSourceOrAbsent(const sPxlCommand* cmd, int32_t n) {
  return !Given(cmd, n) || (MeasDefineIsWord(cmd, n) && Word(cmd, n) <= measkw::kAll);
}
// Drops the fraction toward zero, so 2.9 becomes 2 and -2.9 becomes -2. The range test comes
// before the cast because casting an out-of-range double is undefined; such values, and NaN, which
// fails the comparison, give 0.
int32_t Whole(double v) {
  const double t = std::trunc(v);
  return t >= INT32_MIN && t <= INT32_MAX ? static_cast<int32_t>(t) : 0;
}

pxl_status Refuse(int32_t id) {
  ShowUserMessageWith(kDefinitionMessage, id >= 0 ? Name(id).c_str() : "", -1);
  return kQuietFailure;
}

// The code of a direction keyword of the second parameter; false for the levels and the
// top-base methods.
bool DefineKeywordCode(int32_t word, int32_t* code) {
  // By keyword value: EITHer, RISing, FALLing, STANdard, PERCent, VOLTage, T1090, T2080, UPPer,
  // MIDDle, LOWer, PULSe, EYENRZ, EYEAMI, EYECMI, HISTONLY, MINMax.
  static constexpr int32_t kCodes[] = {2, 0, 1, 0, 0, 1, 0, 1, -1, -1, -1, 0, 1, 2, 3, -1, -1};
  if (word < 0 || word >= static_cast<int32_t>(sizeof kCodes / sizeof kCodes[0])) return false;
  // Entries of -1 mark keywords that name no direction; *code stays untouched then, so a caller
  // must test the result before using it.
  if (kCodes[word] < 0) return false;
  *code = kCodes[word];
  return true;
}
// Turns a code into the stored direction that QueryDefine reads back: 1 becomes 3 (FALLing), 2
// becomes 1 (EITHer), the rest become 2 (RISing). For a start edge, FALLing is keyword 2, kCodes
// gives 1, and 3 is stored.
int32_t MeasDefineEdgeKeywordDirection(int32_t code) { return code == 1 ? 3 : code == 2 ? 1 : 2; }
// Stored levels run from 2 upward, against the order of the argument: 0 becomes 4 (UPPer), 1
// becomes 3 (MIDDle) and other values 2 (LOWer), matching the level names in QueryDefine.
int32_t LevelKeywordValue(int32_t level) { return level == 0 ? 4 : level == 1 ? 3 : 2; }

// The scope of the thresholds and top-base definitions: ALL or a source.
pxl_status ApplyScope(const sPxlCommand* cmd, int32_t n) {
  // With no scope parameter, the stored scope and source stay as they were.
  if (!Given(cmd, n)) return 0;
  if (Word(cmd, n) == measkw::kAll) return Set(kDefinitionScope, kScopeAll);
  if (const pxl_status s = Set(kDefinitionScope, kScopeOne)) return s;
  return SetSource(Word(cmd, n), kDefinitionSource, true);
}

pxl_status DefineWindow(const sPxlCommand* cmd) {
  // Types and count are checked before anything is stored, so a malformed command leaves the
  // window as it was.
  if (!MeasDefineIsNumber(cmd, 1) || !MeasDefineIsNumber(cmd, 2)) return Refuse(-1);
  if (Given(cmd, 4)) return kParameterNotAllowed;
  if (Given(cmd, 3) && !MeasDefineIsNumber(cmd, 3)) return Refuse(-1);
  if (const pxl_status s = Set(kWindow1, Whole(Number(cmd, 1)))) return s;
  if (const pxl_status s = Set(kWindow2, Whole(Number(cmd, 2)))) return s;
  if (Given(cmd, 3)) return Set(kWindow3, Whole(Number(cmd, 3)));
  return 0;
}

pxl_status DefineDeltaTime(const sPxlCommand* cmd) {
  for (int32_t n = 1; n <= 6; ++n)
    if (!Given(cmd, n)) return kMissingParameter;
  if (!MeasDefineIsWord(cmd, 1) || !MeasDefineIsNumber(cmd, 2) || !MeasDefineIsWord(cmd, 3) ||
      !MeasDefineIsWord(cmd, 4) || !MeasDefineIsNumber(cmd, 5) || !MeasDefineIsWord(cmd, 6))
    return kIllegalParameterValue;
  int32_t start = 0;
  // The second parameter shares one keyword list with the other definitions, so its value needs
  // the table; the stop direction's keyword value further down serves as the code directly.
  if (!DefineKeywordCode(Word(cmd, 1), &start)) return Refuse(kDeltaStartDirection);
  // Building this table converts the six values before the first Set runs. The start level's
  // keyword is counted from kUpperLevel, while the stop level's is used as it comes.
  const struct {
    int32_t id, value;
  } sets[] = {{kDeltaStartDirection, MeasDefineEdgeKeywordDirection(start)},
              {kDeltaStartNumber, Whole(Number(cmd, 2))},
              {kDeltaStartLevel, LevelKeywordValue(Word(cmd, 3) - measkw::kUpperLevel)},
              {kDeltaStopDirection, MeasDefineEdgeKeywordDirection(Word(cmd, 4))},
              {kDeltaStopNumber, Whole(Number(cmd, 5))},
              {kDeltaStopLevel, LevelKeywordValue(Word(cmd, 6))}};
  // Stores in table order and stops at the first failure; settings already stored are not rolled
  // back.
  for (const auto& s : sets)
    if (const pxl_status status = Set(s.id, s.value)) return status;
  return 0;
}

// Takes two forms: a method keyword with an optional source, or top and base as numbers with an
// optional source. The first parameter's type decides which.
pxl_status DefineTopBase(const sPxlCommand* cmd) {
  if (MeasDefineIsWord(cmd, 1)) {
    if (!IsSourceOrAbsent(cmd, 2)) return kMissingParameter;
    if (Given(cmd, 3)) return kParameterNotAllowed;
    const int32_t word = Word(cmd, 1);
    // HISTONLY (15) is stored as 2 and MINMax (16) as 3; a keyword meant for another definition,
    // such as T2080, gives -1 and is refused before the scope changes.
    const int32_t method = word == kMethodStandard           ? kMeasDefineTopBaseStandard
                           : word == kHistogramOnly    ? kTopBaseHistogram
                           : word == kMeasDefineMinMax ? kMeasDefineTopBaseMinMax
                                                       : -1;
    if (method < 0) return Refuse(kTopBaseMethod);
    if (const pxl_status s = ApplyScope(cmd, 2)) return s;
    return Set(kTopBaseMethod, method);
  }
  if (!MeasDefineIsNumber(cmd, 1) || !MeasDefineIsNumber(cmd, 2) || !IsSourceOrAbsent(cmd, 3))
    return kMissingParameter;
  if (Given(cmd, 4)) return kParameterNotAllowed;
  if (const pxl_status s = ApplyScope(cmd, 3)) return s;
  if (const pxl_status s = Set(kTopBaseMethod, kTopBaseUser)) return s;
  if (const pxl_status s = SetNumber(kUserTop, Number(cmd, 1))) return s;
  return SetNumber(kUserBase, Number(cmd, 2));
}

// Accepts a method keyword, then either an optional source or up to three numbers and an optional
// source. The layout is checked without regard to the method, so numbers after STANdard pass and
// are ignored.
pxl_status DefineThresholds(const sPxlCommand* cmd) {
  if (!MeasDefineIsWord(cmd, 1)) return kMissingParameter;
  int32_t scope = 2;
  // A number in place 2 means that the levels fill places 2 to 4 and the source moves to place 5:
  // in THResholds,PERCent,90,50,10,CHAN2 the 90 is parameter 2 and CHAN2 is parameter 5.
  if (MeasDefineIsNumber(cmd, 2)) {
    if ((Given(cmd, 3) && !MeasDefineIsNumber(cmd, 3)) ||
        (Given(cmd, 4) && !MeasDefineIsNumber(cmd, 4)))
      return kMissingParameter;
    if (!IsSourceOrAbsent(cmd, 5)) return kMissingParameter;
    if (Given(cmd, 6)) return kParameterNotAllowed;
    scope = 5;
  } else {
    if (!IsSourceOrAbsent(cmd, 2)) return kMissingParameter;
    if (Given(cmd, 3)) return kParameterNotAllowed;
  }
  const int32_t method = Word(cmd, 1);
  if (method != kMethodStandard && method != kMethodT1090 && method != kMethodT2080 && method != kMethodPercent &&
      method != kMethodVoltage)
    return Refuse(kThresholdMethod);
  if (const pxl_status s = ApplyScope(cmd, scope)) return s;
  // T1090 is stored as the standard method, so a later query answers STANdard.
  if (method == kMethodStandard || method == kMethodT1090) return Set(kThresholdMethod, kThrStandard);
  if (method == kMethodT2080) return Set(kThresholdMethod, kThr2080);
  const bool percent = method == kMethodPercent;
  if (const pxl_status s = Set(kThresholdMethod, percent ? kThrPercent : kThrVolts)) return s;
  // The ids run upper, middle, lower, the order in which the numbers arrive, so ids[k] belongs to
  // parameter 2 + k.
  const int32_t ids[3] = {percent ? kUpperPercent : kUpperVolts,
                          percent ? kMiddlePercent : kMiddleVolts,
                          percent ? kLowerPercent : kLowerVolts};
  for (int32_t k = 0; k < 3; ++k) {
    // Absent levels are caught here, after the method is stored: PERCent,90 stores the upper
    // level, then names the middle one in the message and fails.
    if (!MeasDefineIsNumber(cmd, 2 + k)) {
      ShowUserMessageWith(kDefinitionMessage, Name(ids[k]).c_str(), -1);
      return kIllegalParameterValue;
    }
    if (const pxl_status s = SetNumber(ids[k], Number(cmd, 2 + k))) return s;
  }
  return 0;
}

pxl_status HandleDefine(sPxlParser*, const sPxlCommand* cmd, const char**) {
  switch (Word(cmd, 0)) {
    case kDefWindow: return DefineWindow(cmd);
    case kDefDeltaTime: return DefineDeltaTime(cmd);
    case kDefTopBase: return DefineTopBase(cmd);
    default: return DefineThresholds(cmd);
  }
}

// ---- the query ---------------------------------------------------------------------------

const char* Pick(int32_t value, int32_t first, std::initializer_list<const char*> names) {
  // Stored codes need not start at 0, so first is taken off: direction 3 with first 1 is index 2,
  // FALLing. A code outside the list gives an empty text. The returned pointer stays valid because
  // the callers pass string literals.
  const int32_t i = value - first;
  if (i < 0 || i >= static_cast<int32_t>(names.size())) return "";
  return names.begin()[i];
}

void Keyword(sPxlParser* p, const char* text) { AppendResponseKeyword(p, text); }
void Comma(sPxlParser* p) { AppendToReply(p, ","); }

// The source keyword of the one signal the definitions apply to ("CHAN2").
constexpr size_t kScopeSourceTextSize = 64;

void Scope(sPxlParser* p) {
  Comma(p);
  if (Stored(kDefinitionScope) == kScopeAll) {
    Keyword(p, "ALL");
    return;
  }
  char text[kScopeSourceTextSize] = {};
  FormatControlAs(p, FindControl(kGroup, kDefinitionSource), kReplySource, nullptr, text,
                  sizeof text);
  AppendToReply(p, text);
}

void Values(sPxlParser* p, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) {
    Comma(p);
    AppendToReply(p, Text(p, id).c_str());
  }
}

// Hysteresis thresholds: middle plus and minus the hysteresis, in the middle level's format.
void HysteresisValues(sPxlParser* p) {
  const sControl* middle = FindControl(kGroup, kMiddleVolts);
  const sControl* hyst = FindControl(kGroup, kHysteresis);
  if (!middle || !hyst || !IsContinuous(middle) || !IsContinuous(hyst)) return;
  const double m = *static_cast<const float*>(middle->value->continuous.current);
  // The current value is reached through an untyped pointer, so the subtype must pick the type to
  // read; reading a float as a double would take in bytes beyond it.
  const double h = hyst->value->continuous.subtype == kSubtypeDouble
                       ? *static_cast<const double*>(hyst->value->continuous.current)
                       : *static_cast<const float*>(hyst->value->continuous.current);
  double low = 0, high = 0;
  ControlLimits(middle, &low, &high);
  const int digits = middle->value->continuous.digits > 0 ? middle->value->continuous.digits : 6;
  const double resolution = GetContinuousResolution(middle);
  // Upper comes first, as in the other threshold replies: a middle of 0.5 with a hysteresis of 0.1
  // gives 0.6, 0.5, 0.4.
  for (double v : {m + h, m, m - h}) {
    char text[kNumberTextSize];
    FormatEngineering(v, text, sizeof text, digits, resolution, 0);
    Comma(p);
    AppendToReply(p, text);
  }
}

pxl_status QueryDefine(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const int32_t def = Word(cmd, 0);
  // Refused before BeginQueryReply, so no reply has been started when the error goes back.
  if (def != kDefWindow && def != kDefDeltaTime && def != kDefThresholds && def != kDefTopBase)
    return Refuse(-1);
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  const auto direction = [](int32_t v) { return Pick(v, 1, {"EITHer", "RISing", "FALLing"}); };
  const auto level = [](int32_t v) { return Pick(v, 2, {"LOWer", "MIDDle", "UPPer"}); };
  switch (def) {
    case kDefWindow:
      Keyword(p, "EWINdow");
      Values(p, {kWindow1, kWindow2, kWindow3});
      break;
    case kDefDeltaTime:
      Keyword(p, "DELTatime");
      Comma(p), Keyword(p, direction(Stored(kDeltaStartDirection)));
      Values(p, {kDeltaStartNumber});
      Comma(p), Keyword(p, level(Stored(kDeltaStartLevel)));
      Comma(p), Keyword(p, direction(Stored(kDeltaStopDirection)));
      Values(p, {kDeltaStopNumber});
      Comma(p), Keyword(p, level(Stored(kDeltaStopLevel)));
      break;
    case kDefThresholds:
      Keyword(p, "THResholds");
      Comma(p);
      switch (Stored(kThresholdMethod)) {
        case kThrStandard: Keyword(p, "STANdard"); break;
        case kThr2080: Keyword(p, "T2080"); break;
        case kThrPercent:
          Keyword(p, "PERCent");
          Values(p, {kUpperPercent, kMiddlePercent, kLowerPercent});
          break;
        case kThrVolts:
          Keyword(p, "VOLTage");
          Values(p, {kUpperVolts, kMiddleVolts, kLowerVolts});
          break;
        default:
          // DefineThresholds never stores a method that lands here; it is answered as VOLTage with
          // levels worked out from the hysteresis.
          Keyword(p, "VOLTage");
          HysteresisValues(p);
          break;
      }
      Scope(p);
      break;
    default:
      Keyword(p, "TOPBase");
      Comma(p);
      switch (Stored(kTopBaseMethod)) {
        case kMeasDefineTopBaseStandard: Keyword(p, "STANdard"); break;
        case kTopBaseHistogram: Keyword(p, "HISTONLY"); break;
        case kMeasDefineTopBaseMinMax: Keyword(p, "MINMax"); break;
        default:
          // The comma after TOPBase is already written, so the top goes out directly; Values would
          // put a second comma before it.
          AppendToReply(p, Text(p, kUserTop).c_str());
          Values(p, {kUserBase});
          break;
      }
      Scope(p);
      break;
  }
  return 0;
}

}  // namespace

// One entry serves both directions: HandleDefine stores and QueryDefine replies, each with its own
// parameter list.
sCommandHandler MeasDefineHandler() {
  return {kMeasDefineCode, HandleDefine, QueryDefine, MeasDefineParams(), MeasDefineQueryParams()};
}
