// The FUNCtion<n> and FSPecial trees: the operator definitions of the four user functions and of
// the instrument's own internal function, their definition query, vertical and horizontal
// scaling, the FFT centre frequency, the change flags remote programs keep on a definition, and
// the setup query. Display, the FFT window and resolution and the value queries are bound to the
// function controls directly (remote/commands/computed_bindings.cpp).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/operator_kinds.h"
#include "remote/commands/analysis_handlers.h"
#include "remote/commands/analysis_params.h"
#include "remote/commands/command_params.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "settings/settings_bracket.h"

namespace {

// The numbers that tie a command to its row in FunctionHandlers. Handlers shared by several
// commands (SetScaleMode, QueryScaleMode, SetChangeFlag) also compare cmd->fcode->code with them
// to learn which command arrived.
constexpr uint32_t kCodeDefinition = 177, kCodeTwoSource = 178, kCodeOneSource = 179,
                   kCodeDataChange = 180, kCodeFftFrequency = 182, kCodeHorizontal = 185,
                   kCodeHorizontalPosition = 186, kCodeHorizontalRange = 187,
                   kFunctionCommandsCodeOffset = 188, kFunctionCommandsCodeRange = 189,
                   kCodeSourceChange = 190, kCodeSourceDataChange = 191, kCodeValid = 192,
                   kCodeVertical = 193, kFunctionCommandsCodeSetup = 194, kCodeUser = 195,
                   kCodeAllocate = 556;

// The internal function's index; Function 1-4 are 4-7.
constexpr int32_t kSpecialFunction = 3;
// The value of an operand's source control that says the operand is the number in its constant
// control. It equals kManySources by number, but that one is compared with an operand count, so
// the two are not interchangeable.
constexpr int32_t kConstantSource = 55;
// The operand count that stands for up to four sources.
constexpr int32_t kManySources = 55;
// Marks a keyword value with no operator behind it, either a hole in a table or a value past its
// end; the define handlers answer it with kIllegalParameterValue.
constexpr int32_t kNoKind = -1;
// Vertical scales have eight divisions, horizontal ones ten.
constexpr float kVerticalRangeToScale = 0.125f;
// The inverse of kVerticalRangeToScale, used by the query. The two must change together, or a
// range would not read back as it was set: 4 is stored as a scale of 0.5 and reported as 4.
constexpr double kVerticalScaleToRange = 8.0;
// The horizontal pair works the same way: a range of 0.002 is stored as a scale of 0.0002, and the
// query multiplies by ten.
constexpr float kHorizontalRangeToScale = 0.1f;
constexpr double kHorizontalScaleToRange = 10.0;
// VERTical and HORizontal: MANual is 1, TSOurce and AUTO automatic.
constexpr int32_t kScaleManual = 1;
// Room for one control's formatted text, terminator included.
constexpr size_t kTextSize = 128;
// The setup query needs at most 95 characters and a terminator with a one-digit function number
// and both manual parts present.
constexpr size_t kSetupSize = 200;

// Operator kinds by the keyword's node value.
constexpr int32_t kOneSourceKinds[] = {
    kKindDifferentiate, kKindIntegrate,     kKindInvert,   kKindMagnify,  kKindMax,
    kKindMin,           kKindFftMagnitude,  kKindFftPhase, kKindAverage,  kNoKind,
    kKindSmoothing,     kKindClockRecovery, kKindLowPass,  kKindHighPass, kKindPathA,
    kKindPathB,         kKindSlice};
// Indexed like the table above, so the order is fixed by the keywords' node values: 0 selects
// kKindAdd and 4 kKindVersus. Moving an entry would make a command set a different operator.
constexpr int32_t kTwoSourceKinds[] = {kKindAdd,      kKindDivide, kKindMultiply,
                                       kKindSubtract, kKindVersus, kKindCommonMode};

// The first header value is already an internal index (3 for the internal function, 4 for Function
// 1), not the number the user typed.
int32_t FunctionIndex(const sPxlCommand* cmd) { return HeaderValueAt(cmd, 0); }
// The settings group that holds this function's controls; reads and writes of its settings go
// through it.
int32_t GroupOf(const sPxlCommand* cmd) { return FunctionGroup(FunctionIndex(cmd)); }
// The last header level is the operator keyword, whose value indexes the kind tables.
int16_t ItemValue(const sPxlCommand* cmd) { return HeaderValueAt(cmd, cmd->headerCount - 1); }

// The array is taken by reference so that N comes from the table itself and the bound follows when
// entries are added. In the one-source table, value 9 and anything from 17 up both give kNoKind.
template <size_t N>
int32_t KindAt(const int32_t (&table)[N], int32_t value) {
  return value >= 0 && static_cast<size_t>(value) < N ? table[value] : kNoKind;
}

// A function operand may name only a lower-numbered user function; the internal function may
// name any.
pxl_status CheckSourceOrder(int32_t function, const sPxlParam* operand) {
  // A number refers to no function, so it passes here; WriteOperand judges the operand's type
  // later.
  if (!IsChoice(operand) || function == kSpecialFunction) return 0;
  const int32_t word = operand->choice;
  if (word < kFirstFunctionSource || word > kLastFunctionSource) return 0;
  // Both numbers are brought to the user's 1-4 counting before they are compared. For Function 2
  // (index 5) self is 2: naming Function 1 passes, naming Function 2 or 3 is refused. As
  // references between user functions can only point downwards, they cannot form a loop.
  const int32_t named = word - kFirstFunctionSource + 1;
  const int32_t self = function - kSpecialFunction;
  return named >= self ? kIllegalParameterValue : 0;
}

// The parser stores a number in one of three union members, and numeric_type says which one is
// live. The caller must have checked that the parameter is a number; any type other than int32 or
// float is read as a double.
double NumberOf(const sPxlParam* p) {
  switch (p->number.numeric_type) {
    case PXL_NUM_INT32: return p->number.value.i32;
    case PXL_NUM_FLOAT: return p->number.value.f;
    default: return p->number.value.d;
  }
}

// Operand k (1 or 2): a source keyword sets the source control to its signal, a number the
// constant control and then the source control to the constant.
pxl_status WriteOperand(int32_t group, int32_t k, const sPxlParam* operand) {
  // The operand and constant controls are addressed as a base id plus k - 1, so the ids for
  // operands 1 and 2 must stay consecutive.
  if (IsChoice(operand)) {
    const int32_t signal = SourceIndexToSignalId(operand->choice);
    // A negative signal means the keyword has no signal behind it; it is refused before any
    // control is written.
    if (signal < 0) return kIllegalParameterValue;
    return RemoteSetControl(signal, group, kFnCtlOperand1 + k - 1);
  }
  if (!operand || operand->type != PXL_PARAM_NUMBER) return kIllegalParameterValue;
  // The constant goes in first: if the number is refused, the source control still names its
  // former signal instead of switching to a constant that was not stored.
  if (const pxl_status s = SetControlNumber(NumberOf(operand), group, kFnCtlConstant1 + k - 1))
    return s;
  return RemoteSetControl(kConstantSource, group, kFnCtlOperand1 + k - 1);
}

// A kind is available when its availability mask shares at least one bit with the model's flags; a
// kind without an entry counts as unavailable.
bool AvailableOnModel(int32_t kind) {
  const sOperatorKind* op = OperatorKind(kind);
  return op && (op->availability & g_InstrumentInfo.GetModelFlags()) != 0;
}

// The extra number of an operator: average count, smoothing points or a filter's cut-off.
pxl_status WriteExtra(int32_t group, int32_t kind, const sPxlParam* extra) {
  // Counts must pass WholeNumber before they reach their integer controls, while a cut-off is
  // written as the number it is.
  const double value = NumberOf(extra);
  int32_t whole = 0;
  switch (kind) {
    case kKindSmoothing:
    case kKindAverage:
      if (!WholeNumber(value, &whole)) return kIllegalParameterValue;
      return RemoteSetControl(whole, group,
                              kind == kKindSmoothing ? kFnCtlSmoothPoints : kFnCtlAverages);
    case kKindLowPass:
    case kKindHighPass: return SetControlNumber(value, group, kFnCtlBandwidth);
    default: return kIllegalParameterValue;
  }
}

// These four kinds must match the cases in WriteExtra and the extras QueryDefinition prints. A
// kind added here alone would be refused by the default case there.
bool TakesExtra(int32_t kind) {
  return kind == kKindAverage || kind == kKindSmoothing || kind == kKindLowPass ||
         kind == kKindHighPass;
}

// The keyword, the reference order and the extra number are dealt with before the model check, so
// errors in them are reported even for an operator this model lacks. The operator is written next
// and its operand last.
pxl_status DefineOneSource(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t function = FunctionIndex(cmd), group = GroupOf(cmd);
  const int32_t kind = KindAt(kOneSourceKinds, ItemValue(cmd));
  if (kind == kNoKind) return kIllegalParameterValue;
  const sPxlParam* operand = ParamAt(cmd, 0);
  if (const pxl_status s = CheckSourceOrder(function, operand)) return s;
  const sPxlParam* extra = ParamAt(cmd, 1);
  // An extra that was left out and one given as the default are treated alike: the stored count,
  // points or cut-off stays as it is.
  if (extra && extra->type != PXL_PARAM_DEFAULT) {
    if (!TakesExtra(kind) || extra->type != PXL_PARAM_NUMBER) return kIllegalParameterValue;
    if (const pxl_status s = WriteExtra(group, kind, extra)) return s;
  }
  // An operator the model does not offer is accepted without an error, and the present operator
  // and operand stay in place.
  if (!AvailableOnModel(kind)) return 0;
  if (const pxl_status s = RemoteSetControl(kind, group, kFnCtlOperator)) return s;
  return WriteOperand(group, 1, operand);
}

pxl_status DefineTwoSource(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t function = FunctionIndex(cmd), group = GroupOf(cmd);
  const int32_t kind = KindAt(kTwoSourceKinds, ItemValue(cmd));
  if (kind == kNoKind) return kIllegalParameterValue;
  // Both references are checked before the first write, so naming a function that is not
  // lower-numbered leaves the definition untouched, even when it is the second operand.
  for (int32_t k = 0; k < 2; ++k)
    if (const pxl_status s = CheckSourceOrder(function, ParamAt(cmd, k))) return s;
  if (const pxl_status s = RemoteSetControl(kind, group, kFnCtlOperator)) return s;
  if (const pxl_status s = WriteOperand(group, 1, ParamAt(cmd, 0))) return s;
  return WriteOperand(group, 2, ParamAt(cmd, 1));
}

// The text of a control as a reply shows it.
std::string ControlText(sPxlParser* p, int32_t group, int32_t id,
                        eReplyForm form = kReplyByControl) {
  // A control that does not exist gives empty text, so callers can join the result without a test
  // of their own.
  const sControl* c = FindControl(group, id);
  if (!c) return {};
  char text[kTextSize] = {};
  FormatControlAs(p, c, form, nullptr, text, sizeof text);
  return text;
}

// Operand k's text: its source, or the constant.
std::string OperandText(sPxlParser* p, int32_t group, int32_t k) {
  const int32_t source = GetControlInt(group, kFnCtlOperand1 + k - 1);
  // Constants are looked up for operands 1 and 2 alone, the two that WriteOperand can fill with a
  // number; operands 3 and 4 are shown as sources whatever they hold.
  if (source == kConstantSource && k <= 2) return ControlText(p, group, kFnCtlConstant1 + k - 1);
  return ControlText(p, group, kFnCtlOperand1 + k - 1, kReplySource);
}

// The definition, so that it reads as the command that makes it (":FUNC1:ADD CHAN1,0.5" with
// headers on).
pxl_status QueryDefinition(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const int32_t group = GroupOf(cmd);
  // The control is looked for before the reply is begun, so an undefined header leaves no
  // half-written reply.
  if (!FindControl(group, kFnCtlOperator)) return PXL_ERR_UNDEFINED_HEADER;
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  const int32_t kind = GetControlInt(group, kFnCtlOperator);
  // The operator keyword is part of the header, so it appears only with headers on; otherwise the
  // reply is just the operands.
  if (HeadersOn(p)) {
    char* end = ReplyPosition(p);
    // Steps back over the space that ends the header so the keyword joins it: ":FUNC1 " becomes
    // ":FUNC1" and then ":FUNC1:ADD ". Comparing end with *reply first keeps end[-1] inside the
    // reply.
    if (end && *reply && end > *reply && end[-1] == ' ') SetReplyPosition(p, end - 1);
    AppendToReply(p, ":");
    AppendResponseKeyword(p, OperatorKeyword(kind));
    AppendToReply(p, " ");
  }
  // The measurement control is passed along with the kind, because the count is looked up from
  // both. With no sources the reply ends after the keyword, if there was one.
  const int32_t count = GetOperatorSourceCount(kind, GetControlInt(group, kFnCtlMeasurement));
  if (count == 0) return 0;
  std::string text = OperandText(p, group, 1);
  if (count == 1) {
    // Stays at -1 for operators without an extra number. For an average of 16 on channel 1 the
    // text becomes "CHAN1,16", the parameter order DefineOneSource takes.
    int32_t extra = -1;
    if (kind == kKindAverage) extra = kFnCtlAverages;
    if (kind == kKindSmoothing) extra = kFnCtlSmoothPoints;
    if (kind == kKindLowPass || kind == kKindHighPass) extra = kFnCtlBandwidth;
    if (extra >= 0) text += "," + ControlText(p, group, extra);
  } else {
    text += "," + OperandText(p, group, 2);
    // Two operands are already in the text, so the many-source count adds the third and fourth.
    if (count == kManySources)
      for (int32_t k = 3; k <= 4; ++k) text += "," + OperandText(p, group, k);
  }
  AppendToReply(p, text.c_str());
  return 0;
}

// ---- scaling -------------------------------------------------------------------------------

pxl_status SetScaleMode(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // One handler serves both axes; the command code picks the mode control.
  const int32_t id = cmd->fcode->code == kCodeVertical ? kFnCtlVerticalMode : kFnCtlHorizontalMode;
  const sPxlParam* p = ParamAt(cmd, 0);
  // TSOurce (0) and AUTO (2) both store 0 and MANual stores 1, so the control does not remember
  // which automatic keyword was sent.
  return RemoteSetControl(p && p->choice == kScaleManual ? 1 : 0, GroupOf(cmd), id);
}

pxl_status QueryScaleMode(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  const int32_t id = cmd->fcode->code == kCodeVertical ? kFnCtlVerticalMode : kFnCtlHorizontalMode;
  if (!FindControl(GroupOf(cmd), id)) return PXL_ERR_UNDEFINED_HEADER;
  // The reply has just two forms, so a function set with TSOurce reads back as AUTO.
  return ReplyKeyword(p, reply, GetControlInt(GroupOf(cmd), id) != 0 ? "MANual" : "AUTO");
}

// A number for (group, id), MINimum and MAXimum its limits.
pxl_status ValueFor(const sPxlCommand* cmd, int32_t group, int32_t id, double* value) {
  return NumberFor(ParamAt(cmd, 0), group, id, value);
}

pxl_status FunctionCommandsSetOffset(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t group = GroupOf(cmd);
  double value = 0;
  // The number is resolved before the mode changes, so a refused value leaves an automatic scale
  // automatic. The mode then goes to manual ahead of the offset itself.
  if (const pxl_status s = ValueFor(cmd, group, kFnCtlOffset, &value)) return s;
  if (const pxl_status s = RemoteSetControl(1, group, kFnCtlVerticalMode)) return s;
  return SetControlNumber(static_cast<float>(value), group, kFnCtlOffset);
}

// A range as the scale it makes, at the scale control's resolution (a limit as it stands).
pxl_status SetScaleFromRange(const sPxlCommand* cmd, int32_t group, int32_t scaleId, int32_t modeId,
                             float rangeToScale) {
  const sPxlParam* p = ParamAt(cmd, 0);
  double value = 0;
  // MINimum and MAXimum resolve to limits of the scale control, so they are scales already and
  // must not be multiplied by rangeToScale; the type test below lets just a typed number through
  // the conversion.
  if (const pxl_status s = NumberFor(p, group, scaleId, &value)) return s;
  if (const pxl_status s = RemoteSetControl(1, group, modeId)) return s;
  if (p->type == PXL_PARAM_NUMBER) {
    // A vertical range of 4 gives 4 * 0.125 = 0.5 per division.
    const float scale = static_cast<float>(value) * rangeToScale;
    const double resolution = GetContinuousResolution(FindControl(group, scaleId));
    // Rounding is skipped when the scale is smaller than one resolution step, since it could then
    // collapse to zero. With a step of 0.01, a scale of 0.5 is rounded and 0.004 is passed on as
    // it stands.
    value =
        resolution <= std::fabs(scale) ? RoundToControlResolution(group, scaleId, scale) : scale;
  }
  return SetControlNumber(value, group, scaleId);
}

pxl_status SetVerticalRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetScaleFromRange(cmd, GroupOf(cmd), kFnCtlVerticalScale, kFnCtlVerticalMode,
                           kVerticalRangeToScale);
}

pxl_status QueryVerticalRange(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  if (!FindControl(GroupOf(cmd), kFnCtlVerticalScale)) return PXL_ERR_UNDEFINED_HEADER;
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  // The stored value is a scale; multiplying by eight divisions turns 0.5 back into a range of 4.
  return AppendScaledControl(p, GroupOf(cmd), kFnCtlVerticalScale, kVerticalScaleToRange);
}

// The unit a horizontal number may carry depends on the function's axis: time for magnify and
// the path and slice kinds, volts for versus, hertz for an FFT magnitude.
pxl_status CheckHorizontalUnit(int32_t group, const sPxlParam* p) {
  // A keyword such as MINimum carries no suffix, so there is nothing to check.
  if (!p || p->type != PXL_PARAM_NUMBER) return 0;
  const eHorizontalUnit unit = HorizontalSuffixUnit(p->number.suffix_index);
  // A number without a suffix is accepted for any operator and taken in the axis's own unit.
  if (unit == kHorizontalBare) return 0;
  eHorizontalUnit wanted = kHorizontalBare;
  // The unit is judged against the operator in force now, so a program has to define the function
  // before it sends a range or position with a suffix. Seconds pass for a magnify and give
  // PXL_ERR_INVALID_SUFFIX for an FFT magnitude.
  switch (GetControlInt(group, kFnCtlOperator)) {
    case kKindMagnify:
    case kKindPathA:
    case kKindPathB:
    case kKindSlice: wanted = kHorizontalSeconds; break;
    case kKindVersus: wanted = kHorizontalVolts; break;
    case kKindFftMagnitude: wanted = kHorizontalHertz; break;
    // Other operators have no unit rule here, so any suffix the parser let through is accepted.
    default: return 0;
  }
  return unit == wanted ? 0 : PXL_ERR_INVALID_SUFFIX;
}

pxl_status SetHorizontalRange(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t group = GroupOf(cmd);
  // The unit is checked before the shared range code runs, so a wrong suffix changes neither the
  // mode nor the scale.
  if (const pxl_status s = CheckHorizontalUnit(group, ParamAt(cmd, 0))) return s;
  return SetScaleFromRange(cmd, group, kFnCtlHorizontalScale, kFnCtlHorizontalMode,
                           kHorizontalRangeToScale);
}

pxl_status QueryHorizontalRange(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  if (!FindControl(GroupOf(cmd), kFnCtlHorizontalScale)) return PXL_ERR_UNDEFINED_HEADER;
  if (!BeginQueryReply(reply, p)) return PXL_ERR_BAD_CALL;
  return AppendScaledControl(p, GroupOf(cmd), kFnCtlHorizontalScale, kHorizontalScaleToRange);
}

// The horizontal position and the FFT centre frequency are the same control. Both commands come
// through here, and both make the horizontal axis manual once the value has been resolved.
pxl_status SetPositionOf(const sPxlCommand* cmd, bool checkUnit) {
  const int32_t group = GroupOf(cmd);
  if (checkUnit)
    if (const pxl_status s = CheckHorizontalUnit(group, ParamAt(cmd, 0))) return s;
  double value = 0;
  if (const pxl_status s = ValueFor(cmd, group, kFnCtlPosition, &value)) return s;
  if (const pxl_status s = RemoteSetControl(1, group, kFnCtlHorizontalMode)) return s;
  return SetControlNumber(value, group, kFnCtlPosition);
}

pxl_status SetHorizontalPosition(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return SetPositionOf(cmd, true);
}
pxl_status SetFftFrequency(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // No unit check is needed: the parameter list for this command offers HZ as its one suffix.
  return SetPositionOf(cmd, false);
}

// ---- change flags --------------------------------------------------------------------------

// The definition of the header's function; a missing one is a settings conflict the user sees.
sDerivedDef* DefinitionOf(const sPxlCommand* cmd) {
  // Acquisition is paused before the pointer is fetched, so callers read or write the definition's
  // fields after the pause.
  PauseAcquisition();
  sDerivedDef* d = FindDerived(FunctionIndex(cmd));
  if (!d) ShowUserMessage(kSettingsConflictMessage);
  return d;
}

pxl_status SetChangeFlag(sPxlParser*, const sPxlCommand* cmd, const char**) {
  sDerivedDef* d = DefinitionOf(cmd);
  // The user has already seen the conflict message, and the command ends without a remote error.
  if (!d) return 0;
  const int32_t value = BoolOn(ParamAt(cmd, 0)) ? 1 : 0;
  switch (cmd->fcode->code) {
    case kCodeValid: d->remoteValid = value; break;
    case kCodeSourceChange: d->remoteSourceChanged = value; break;
    // The table binds three codes to this handler, so the default is kCodeDataChange. A further
    // flag needs a case of its own or it would land here.
    default: d->remoteDataChanged = value; break;
  }
  return 0;
}

// Whether source M's data changed; "0" and the settings conflict without such a source.
pxl_status QuerySourceDataChange(sPxlParser* p, const sPxlCommand* cmd, const char** reply) {
  // The second header value is M, used directly as an index into the definition's sources,
  // counting from zero.
  const int32_t m = HeaderValueAt(cmd, 1);
  const sDerivedDef* d = DefinitionOf(cmd);
  // The order of the tests matters: M is bounded before it indexes sources, and the signal found
  // there is bounded before it indexes newData. A constant operand has no data that could change,
  // so it counts as unusable too.
  const bool usable = d && m >= 0 && m < d->sourceCount && d->sources[m] >= 0 &&
                      d->sources[m] < kSourceSlots && d->sources[m] != kConstantSource;
  if (!usable) {
    // The conflict is on the screen; the client still gets its answer.
    if (d) ShowUserMessage(kSettingsConflictMessage);
    return ReplyText(p, reply, "0");
  }
  // newData is indexed by signal, not by M: if source 1 is signal 6, the answer comes from
  // newData[6].
  return ReplyText(p, reply, d->newData[d->sources[m]] ? "1" : "0");
}

// ---- the rest ------------------------------------------------------------------------------

pxl_status FunctionCommandsQuerySetup(sPxlParser*, const sPxlCommand* cmd, const char** message) {
  // The caller receives a pointer to this buffer, so it must outlive the call. The next setup
  // query on the same thread overwrites it.
  static thread_local char text[kSetupSize];
  // Turns the internal index into the number used in the command, so index 4 becomes FUNC1.
  const int32_t number = FunctionIndex(cmd) - kSpecialFunction;
  // An axis that follows its sources replays only its mode: sending its position and range back
  // would switch it to manual; a horizontal axis that is the source's refuses them.
  const int32_t group = GroupOf(cmd);
  const bool manualX = GetControlInt(group, kFnCtlHorizontalMode) == kScaleManual &&
                       FunctionHasOwnHorizontalAxis(FunctionIndex(cmd));
  const bool manualY = GetControlInt(group, kFnCtlVerticalMode) == kScaleManual;
  // The text is a list of queries, not their answers. With both axes automatic, Function 1 gives
  // ":SYST:HEAD ON;LONG OFF;:FUNC1?;:FUNC1:DISP?;HOR?;:FUNC1:VERT?;". The vertical part starts
  // again from the root because "HOR:POS?" moves the parser's current path below HOR, where VERT
  // would not be found.
  std::snprintf(text, sizeof text, ":SYST:HEAD ON;LONG OFF;:FUNC%d?;:FUNC%d:DISP?;HOR?;%s:FUNC%d:VERT?;%s\n",
                number, number, manualX ? "HOR:POS?;RANG?;" : "", number,
                manualY ? "VERT:OFFS?;RANG?;" : "");
  *message = text;
  return 0;
}

// Accepted, and nothing changes.
pxl_status Accept(sPxlParser*, const sPxlCommand*, const char**) { return 0; }
pxl_status AnswerNothing(sPxlParser* p, const sPxlCommand*, const char** reply) {
  return ReplyText(p, reply, nullptr);
}

}  // namespace

// The lists and the table are static, built on the first call, so the returned span stays valid
// after it. A row gives the code, the set handler, the query handler and then the parameter lists
// for each, with nullptr where a direction has no handler.
std::span<const sCommandHandler> FunctionHandlers() {
  // The second parameter is optional: it is the extra number that DefineOneSource accepts for
  // averages, smoothing and filters and refuses for other kinds.
  static const ParamList kOperand =
      MakeParams({{kParamNumberOrChoice, kWaveformSources}, {kParamNumber, nullptr, true}});
  static const ParamList kOperands = MakeParams(
      {{kParamNumberOrChoice, kWaveformSources}, {kParamNumberOrChoice, kWaveformSources}});
  // The numbers here are what SetScaleMode receives as the choice, so MANual must stay equal to
  // kScaleManual.
  static const ParamList kMode = SetParams(kBindSetChoice, "TSOurce 0,MANual 1,AUTO 2");
  static const ParamList kVerticalNumber = SetParams(kBindSetFloat, "V,DB,W,DBM");
  // One source is required and up to three more may follow; Accept ignores them all.
  static const ParamList kSources = MakeParams({{kParamChoice, kWaveformSources},
                                                {kParamChoice, kWaveformSources, true},
                                                {kParamChoice, kWaveformSources, true},
                                                {kParamChoice, kWaveformSources, true}});
  static const ParamList kNone = nullptr;
  static const sCommandHandler kHandlers[] = {
      {kCodeDefinition, nullptr, QueryDefinition, kNone, kNone},
      {kCodeOneSource, DefineOneSource, nullptr, kOperand},
      {kCodeTwoSource, DefineTwoSource, nullptr, kOperands},
      {kCodeVertical, SetScaleMode, QueryScaleMode, kMode, kNone},
      {kCodeHorizontal, SetScaleMode, QueryScaleMode, kMode, kNone},
      {kFunctionCommandsCodeOffset, FunctionCommandsSetOffset, nullptr, kVerticalNumber},
      {kFunctionCommandsCodeRange, SetVerticalRange, QueryVerticalRange, kVerticalNumber, kNone},
      {kCodeHorizontalRange, SetHorizontalRange, QueryHorizontalRange,
       HorizontalNumberParams(false), kNone},
      {kCodeHorizontalPosition, SetHorizontalPosition, nullptr, HorizontalNumberParams(true)},
      {kCodeFftFrequency, SetFftFrequency, nullptr, SetParams(kBindSetDouble, "HZ")},
      {kCodeValid, SetChangeFlag, nullptr, BoolParams()},
      {kCodeSourceChange, SetChangeFlag, nullptr, BoolParams()},
      {kCodeDataChange, SetChangeFlag, nullptr, BoolParams()},
      {kCodeSourceDataChange, nullptr, QuerySourceDataChange, kNone, kNone},
      {kFunctionCommandsCodeSetup, nullptr, FunctionCommandsQuerySetup, kNone, kNone, false, true},
      {kCodeUser, Accept, nullptr, kSources},
      {kCodeAllocate, Accept, AnswerNothing, kNone, kNone},
  };
  return kHandlers;
}
