/*
 * Serves the bindings whose control depends on the header value or whose parameter must be
 * converted first. ServeComputed sends three set commands to Converted and looks up the others in
 * kComputed by code and form. The row says how the header value leads to a group and id, and Act
 * then queries or sets that control, or reports its choices or limits. Nothing is stored between
 * calls. ComputedChoices exposes the keyword lists of the set rows, so that the keywords of a
 * parameter can come from the same table that serves the command.
 */
#include "remote/commands/computed_bindings.h"

#include <cmath>
#include <string>

#include "remote/commands/command_codes.h"
#include "remote/commands/digital_support.h"
#include "remote/commands/numeric_params.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"

namespace {

constexpr float kPlain = 1.0f;
constexpr float kRange = 10.0f;
// Added to the header value to get a probe's control group: value 0 gives group 5, value 3 gives
// group 8.
constexpr int32_t kProbeGroupOffset = 5;
constexpr int32_t kMemoryGroup = 25;
constexpr int32_t kDigitalGroup = 13;
constexpr int32_t kDigitalSizeId = 27, kPodSkewId = 22;
constexpr int32_t kDisplayGroup = 24, kGraticuleIntensityId = 14;
constexpr int32_t kTriggerGroup = 3, kTvFieldId = 77, kTvStandardId = 79;
constexpr int32_t kSecondField = 2;
constexpr int32_t kStandard625 = 625, kStandard875 = 875;

// How a header's control is found: (group, id) from the header value n.
enum eGroupFrom { kFixed, kChannel, kProbe, kFunction, kMemory, kDigital };
// What the form does with it.
enum eAction {
  kQueryValue,
  kSetChoiceWord,
  kSetBoolValue,
  kChoices,
  kFloatLimits,
  kFloatLimits10,
  kDoubleLimits,
  kIntLimits,
  kSetFloat
};

// One row serves one form of a code, so a code that can be both set and queried has two. For
// channels, probes and functions the group column is a placeholder that ServeComputed overwrites.
struct sComputed {
  uint32_t code;
  bool query;
  eGroupFrom from;
  int32_t group;  // kFixed: the group
  int32_t id;     // kMemory: added to n
  eAction action;
  eReplyForm form = kReplyByControl;  // kQueryValue, kChoices: the form of the value's names
  const char* choices = nullptr;      // the keywords of a choice and their values
};

// Each keyword is followed by its control value, so the order of the words carries no meaning:
// UNKNown stands last among the probe units but has the value 0. The set, query and choices rows
// of a setting share one list, which keeps the accepted and the answered keywords the same.
constexpr const char* kFftWindows = "RECTangular 0,HANNing 1,FLATtop 2";
constexpr const char* kProbeUnits = "VOLT 1,WATT 2,AMPere 3,UNKNown 0";
constexpr const char* kDigitalSizes = "SMALl 0,MEDium 1,LARGe 2";

// clang-format off
const sComputed kComputed[] = {
    {119, true, kChannel, 0, 0, kChoices},      {120, true, kProbe, 0, 4, kChoices},
    {121, true, kChannel, 0, 3, kFloatLimits10}, {122, true, kChannel, 0, 3, kFloatLimits},
    {123, true, kChannel, 0, 12, kChoices},     {124, true, kChannel, 0, 4, kFloatLimits},
    {125, true, kChannel, 0, 13, kChoices},     {126, true, kProbe, 0, 6, kFloatLimits},
    {127, true, kProbe, 0, 29, kFloatLimits},
    {133, false, kProbe, 0, 25, kSetChoiceWord, kReplyChoice, kProbeUnits},
    {133, true, kProbe, 0, 25, kQueryValue, kReplyChoice, kProbeUnits},
    {181, false, kFunction, 0, 0, kSetBoolValue},
    {181, true, kFunction, 0, 0, kQueryValue, kReplyBoolean},
    {182, true, kFunction, 0, 9, kQueryValue},  {183, true, kFunction, 0, 20, kQueryValue},
    {184, false, kFunction, 0, 19, kSetChoiceWord, kReplyChoice, kFftWindows},
    {184, true, kFunction, 0, 19, kQueryValue, kReplyChoice, kFftWindows},
    {186, true, kFunction, 0, 9, kQueryValue},  {188, true, kFunction, 0, 7, kQueryValue},
    {196, true, kFunction, 0, 0, kChoices, kReplyBoolean},     {197, true, kFunction, 0, 9, kDoubleLimits},
    {198, true, kFunction, 0, 19, kChoices, kReplyChoice, kFftWindows},    {199, true, kFunction, 0, 18, kChoices},
    {200, true, kFunction, 0, 9, kDoubleLimits}, {201, true, kFunction, 0, 8, kFloatLimits},
    {202, true, kFunction, 0, 7, kFloatLimits}, {203, true, kFunction, 0, 6, kFloatLimits},
    {204, true, kFunction, 0, 16, kChoices},
    {551, true, kMemory, kMemoryGroup, 2, kChoices, kReplyBoolean},
    {552, true, kMemory, kMemoryGroup, 10, kDoubleLimits},
    {553, true, kMemory, kMemoryGroup, 6, kFloatLimits},
    {554, true, kMemory, kMemoryGroup, 18, kFloatLimits},
    {555, true, kMemory, kMemoryGroup, 14, kFloatLimits},
    {756, false, kDigital, kDigitalGroup, kDigitalSizeId, kSetChoiceWord, kReplyChoice, kDigitalSizes},
    {756, true, kDigital, kDigitalGroup, kDigitalSizeId, kQueryValue, kReplyChoice, kDigitalSizes},
    {768, true, kDigital, kDigitalGroup, kDigitalSizeId, kChoices, kReplyChoice, kDigitalSizes},
    {759, false, kDigital, kDigitalGroup, kPodSkewId, kSetFloat},
    {759, true, kDigital, kDigitalGroup, kPodSkewId, kQueryValue},
    {771, true, kDigital, kDigitalGroup, kPodSkewId, kFloatLimits},
};
// clang-format on

// The choice of a control that a keyword names: its remote name in the long form, or in the
// short form (the capitals and digits).
bool ChoiceOfWord(const sControl* control, const char* word, int32_t* value) {
  if (!IsOneOfN(control) || !control->value || !word) return false;
  const sOneOfNValue& v = control->value->oneofn;
  for (int32_t i = 0; i < v.count; ++i) {
    const sOneOfNEntry& e = v.entries[i];
    const char* const* name = e.altName ? e.altName : e.name;
    if (!name || !*name) continue;
    std::string full, brief;
    for (const char* c = *name; *c; ++c) {
      if (*c == ' ') continue;
      full += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
      if (!std::islower(static_cast<unsigned char>(*c))) brief += *c;
    }
    if (full == word || brief == word) {
      *value = e.value;
      return true;
    }
  }
  return false;
}

// A choice from its keyword: a parsed keyword of the form's own list (the parser takes the short
// and the long form), else a word matched against the control's names.
pxl_status SetChoiceWord(const sPxlCommand* cmd, const sComputed& c, int32_t group, int32_t id) {
  sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  const sPxlParam* p = cmd->paramCount > 0 ? cmd->params[0] : nullptr;
  if (c.choices) {
    // With a list in the row the parser has already turned the keyword into its value, so a
    // parameter of another type is refused and not converted.
    if (!p || p->type != PXL_PARAM_ENUM) return kIllegalParameterValue;
    return RemoteSetControl(p->choice, group, id);
  }
  int32_t value = 0;
  if (!p || p->type != PXL_PARAM_CHARACTER || !ChoiceOfWord(control, p->text, &value))
    return kIllegalParameterValue;
  return RemoteSetControl(value, group, id);
}

pxl_status Act(sPxlParser* parser, const sPxlCommand* cmd, const sComputed& c, int32_t group,
               int32_t id, const char** reply) {
  // Null when the command has no parameter. Queries do not use it, a Boolean set refuses it with
  // PXL_ERR_BAD_CALL, and kSetFloat passes it on to SetNumberParam.
  const sPxlParam* p = cmd->paramCount > 0 ? cmd->params[0] : nullptr;
  switch (c.action) {
    case kQueryValue: return QueryControlAs(parser, group, id, c.form, c.choices, reply);
    case kSetChoiceWord: return SetChoiceWord(cmd, c, group, id);
    case kSetBoolValue:
      // Looks at the low byte only, as the generic Boolean set does.
      return p ? RemoteSetControl(p->choice & 0xFF ? 1 : 0, group, id) : PXL_ERR_BAD_CALL;
    case kChoices: return QueryEnumChoicesAs(parser, group, id, c.form, c.choices, reply);
    case kFloatLimits: return QueryFloatLimits(parser, group, id, kPlain, reply);
    case kFloatLimits10: return QueryFloatLimits(parser, group, id, kRange, reply);
    case kDoubleLimits: return QueryDoubleLimits(parser, group, id, kPlain, reply);
    case kIntLimits: return QueryIntLimits(parser, group, id, reply);
    case kSetFloat: return SetNumberParam(p, group, id);
  }
  return PXL_ERR_UNDEFINED_HEADER;
}

// The converted sets: the value a parameter gives.
pxl_status Converted(const sPxlCommand* cmd, uint32_t code) {
  const sPxlParam* p = cmd->paramCount > 0 ? cmd->params[0] : nullptr;
  if (code == cmdcode::kGraticuleIntensity) {
    double v = 0;
    // A non-zero status ends the command before the control is touched.
    if (const pxl_status s = NumberParamValue(p, kDisplayGroup, kGraticuleIntensityId, &v))
      return s;
    // Cuts towards zero and does not round: 49.9 sets 49.
    const double whole = std::trunc(v);
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
    // well. The check must stay ahead of the cast, which is undefined for values that an int32_t
    // cannot hold.
    if (!(whole >= INT32_MIN && whole <= INT32_MAX)) return PXL_ERR_OUT_OF_RANGE;
    return RemoteSetControl(static_cast<int32_t>(whole), kDisplayGroup, kGraticuleIntensityId);
  }
  if (!p || p->type != PXL_PARAM_NUMBER) return kIllegalParameterValue;
  const int32_t n = p->number.value.i32;
  // Field 2 is stored as 1, and every other number as 0.
  if (code == cmdcode::kTvField)
    return RemoteSetControl(n == kSecondField ? 1 : 0, kTriggerGroup, kTvFieldId);
  // 625 is stored as 1 and 875 as 2; every other number falls back to 0. No code test is needed
  // here, because ServeComputed lets just three codes through and the other two have returned by
  // now.
  const int32_t standard = n == kStandard625 ? 1 : n == kStandard875 ? 2 : 0;
  return RemoteSetControl(standard, kTriggerGroup, kTvStandardId);
}

}  // namespace

pxl_status ServeComputed(sPxlParser* parser, const sPxlCommand* cmd, uint32_t code,
                         const char** reply) {
  if (!cmd) return PXL_ERR_BAD_CALL;
  // Only the set forms are converted. This comes before the table search, so a set row for one of
  // these codes in kComputed would not be reached.
  if (!cmd->query && (code == cmdcode::kGraticuleIntensity || code == cmdcode::kTvField ||
                      code == cmdcode::kTvStandard))
    return Converted(cmd, code);
  const bool query = cmd->query != 0;
  // A header without a value counts as 0, the same as the first member of a family that starts at
  // 0.
  const int32_t n = cmd->headerCount > 0 && cmd->headerValues ? cmd->headerValues[0] : 0;
  for (const sComputed& c : kComputed) {
    // Both must match: code 133, for example, has one row for the set and one for the query.
    if (c.code != code || c.query != query) continue;
    int32_t group = c.group, id = c.id;
    switch (c.from) {
      case kChannel:
      case kProbe:
        // A channel the model lacks is an undefined header (the mapper shows message 5).
        if (SourceKeywordToSignal(n) < 0) return PXL_ERR_UNDEFINED_HEADER;
        // The source test above comes first, so no group is worked out for a channel that is
        // refused. A probe with n = 2 gives group 7.
        group = c.from == kChannel ? ChannelGroup(n) : n + kProbeGroupOffset;
        break;
      case kFunction: group = FunctionGroup(n); break;
      // The group stays that of the row, and the id moves with n: code 552 with n = 1 reaches id
      // 11. The memory rows start at 2, 6, 10, 14 and 18, so n from 0 to 3 keeps each row within
      // its own four ids.
      case kMemory: id = c.id + n; break;
      case kDigital:
        // Any non-zero status is returned unchanged before a control is used. Group and id come
        // straight from the row; n plays no part.
        if (const pxl_status s = RequireMixedSignal()) return s;
        break;
      case kFixed: break;
    }
    return Act(parser, cmd, c, group, id, reply);
  }
  // Reached when no row has this code in this form, for instance a set for a code that is listed
  // only as a query.
  return PXL_ERR_UNDEFINED_HEADER;
}

// Looks at set rows that take a keyword: 133 gives the probe units, while 181, a Boolean set,
// gives null, as does a code that is only queried.
const char* ComputedChoices(uint32_t code) {
  for (const sComputed& c : kComputed)
    if (c.code == code && !c.query && c.action == kSetChoiceWord) return c.choices;
  return nullptr;
}
