/*
 * Gives the settings handlers their common steps: reading header values and parameters, checking
 * an input against the model, reading or setting controls and building replies. An index out of
 * range yields -1 or null, and IsChoice and BoolOn accept that null. A scaled number passes from
 * QueryControlBinary through FormatScaledControl to AppendScaledControl, which needs a reply
 * already begun; ReplyText and ReplyKeyword begin their own.
 */
#include "remote/commands/setting_support.h"

#include <cstring>
#include <string>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "remote/commands/numeric_params.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace {
// The form of a number in a reply: scientific, at the control's own digits.
constexpr uint32_t kScientificReply = 1;
constexpr int32_t kControlDigits = 0;
constexpr size_t kNumberText = 64;
}  // namespace

int32_t InputOf(const sPxlCommand* cmd) { return HeaderValueAt(cmd, 0); }

int16_t HeaderValueAt(const sPxlCommand* cmd, int32_t level) {
  if (!cmd || !cmd->headerValues || level < 0 || level >= cmd->headerCount) return -1;
  return cmd->headerValues[level];
}

bool InputInstalled(int32_t n) { return SourceKeywordToSignal(n) >= 0; }

// Without a known model the source lookup is not run at all.
bool ChannelValid(int32_t n) { return g_InstrumentInfo.IsModelKnown() && InputInstalled(n); }

bool ExternalValid(bool modelKnown) {
  return g_InstrumentInfo.HasExtTriggerChannel() &&
         (!modelKnown || g_InstrumentInfo.IsModelKnown());
}

pxl_status SettingsConflict() {
  ReportEvent(kEventSettingsConflict);
  return 0;
}

const sPxlParam* ParamAt(const sPxlCommand* cmd, int32_t n) {
  if (!cmd || !cmd->params || n < 0 || n >= cmd->paramCount) return nullptr;
  return cmd->params[n];
}

bool IsChoice(const sPxlParam* p) { return p && p->type == PXL_PARAM_ENUM; }

bool BoolOn(const sPxlParam* p) { return p && (p->choice & 0xFF) != 0; }

pxl_status NumberFor(const sPxlParam* p, int32_t group, int32_t id, double* value) {
  return NumberParamValue(p, group, id, value);
}

int32_t StagedChoice(int32_t group, int32_t id) {
  const sControl* c = FindControl(group, id);
  if (!IsOneOfN(c) || !c->value) return 0;
  const sOneOfNValue& v = c->value->oneofn;
  // The shadow, where there is one, holds the value still waiting for the update pass and takes
  // precedence over the control's current value.
  return v.shadow ? *v.shadow : GetOneOfNValue(c);
}

bool ChoiceAllowed(const sControl* control, int32_t value) {
  // The kind is checked before the oneofn member is read, since other kinds of control keep their
  // value in other members.
  if (!IsOneOfN(control) || !control->value) return false;
  const sOneOfNValue& v = control->value->oneofn;
  bool entry = false;
  for (int32_t i = 0; i < v.count && !entry; ++i) entry = v.entries[i].value == value;
  // A null allowed set means no restriction, so being in the entry list is then enough.
  return entry && (!v.allowed || v.allowed->Contains(value));
}

pxl_status SetTextControl(sControl* control, const sPxlParam* p) {
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  if (!p || p->type != PXL_PARAM_STRING) return kIllegalParameterValue;
  // The copy takes the length the parameter gives and adds the closing NUL that c_str() needs; a
  // null text becomes an empty string.
  const std::string text(p->text ? p->text : "", p->text ? p->length : 0);
  return SetControlForSession(text.c_str(), control);
}

pxl_status ReplyQuotedText(sPxlParser* context, const char** reply, const sControl* control) {
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  const char* text = control->value && control->value->text.buffer ? control->value->text.buffer : "";
  // The joined string is a temporary that lasts until ReplyText has returned, so the pointer holds
  // for the append.
  return ReplyText(context, reply, ("\"" + std::string(text) + "\"").c_str());
}

pxl_status ReplyText(sPxlParser* context, const char** reply, const char* text) {
  if (!BeginQueryReply(reply, context)) return PXL_ERR_BAD_CALL;
  // A null text leaves a reply of the header alone, and the call still succeeds.
  if (text) AppendToReply(context, text);
  return 0;
}

pxl_status ReplyKeyword(sPxlParser* context, const char** reply, const char* text) {
  if (!BeginQueryReply(reply, context)) return PXL_ERR_BAD_CALL;
  if (text) AppendResponseKeyword(context, text);
  return 0;
}

pxl_status QueryControlBinary(int32_t group, int32_t id, sControl** control,
                              sControlRequest* request) {
  *control = FindControl(group, id);
  if (!*control) return PXL_ERR_UNDEFINED_HEADER;
  *request = sControlRequest{};
  request->queryFlags = kQueryBinary;
  return static_cast<pxl_status>(QueryControl(*control, request));
}

pxl_status FormatScaledControl(sPxlParser* context, int32_t group, int32_t id, double factor,
                               char* text, size_t size) {
  if (!text || size == 0) return PXL_ERR_BAD_CALL;
  // Emptied first, so a caller finds an empty string after a failed query.
  text[0] = 0;
  sControl* control = nullptr;
  sControlRequest request{};
  if (const pxl_status status = QueryControlBinary(group, id, &control, &request)) return status;
  // The value is read as a double, so the control must be Continuous; a factor of 1000 turns 0.002
  // into 2.
  FormatContinuous(control, request.value.d * factor, text, size, kScientificReply, kControlDigits);
  FoldReplyCase(context, text);
  return 0;
}

pxl_status AppendScaledControl(sPxlParser* context, int32_t group, int32_t id, double factor) {
  char text[kNumberText];
  if (const pxl_status s = FormatScaledControl(context, group, id, factor, text, sizeof text))
    return s;
  AppendToReply(context, text);
  return 0;
}
