#include "remote/control_handlers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/instrument_info.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_session.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace {

constexpr const char* kNumericKind = "1,<numeric>";
constexpr const char* kEnumKind = "1,<enum>";
constexpr const char* kChannel4 = "CHANnel4";
constexpr const char* kExternal = "EXTernal";
constexpr int32_t kTextSize = 64;

// The control's low and high limits as doubles; false when it has no numeric limits.
bool Limits(const sControl* c, double* low, double* high) {
  if (!IsContinuous(c) || !c->value || !c->value->continuous.limits) return false;
  const void* l = c->value->continuous.limits;
  switch (c->value->continuous.subtype) {
    case kSubtypeDouble:
      *low = static_cast<const sLimitsDouble*>(l)->min;
      *high = static_cast<const sLimitsDouble*>(l)->max;
      return true;
    case kSubtypeFloat:
      *low = static_cast<const sLimitsFloat*>(l)->min;
      *high = static_cast<const sLimitsFloat*>(l)->max;
      return true;
    case kSubtypeInt:
      *low = static_cast<const sLimitsInt*>(l)->min;
      *high = static_cast<const sLimitsInt*>(l)->max;
      return true;
    case kSubtypeUInt:
      *low = static_cast<const sLimitsUInt*>(l)->min;
      *high = static_cast<const sLimitsUInt*>(l)->max;
      return true;
    default:
      return false;
  }
}

std::string Exponent(double v) {
  char t[kTextSize];
  std::snprintf(t, sizeof t, "%E", v);
  return t;
}

std::string Integer(int64_t v) { return std::to_string(v); }

pxl_status ReplyLimits(sPxlParser* context, const char** reply, const std::string& low,
                       const std::string& high) {
  if (!BeginQueryReply(reply, context)) return PXL_ERR_BAD_CALL;
  AppendToReply(context, (kNumericKind + low + ":" + high).c_str());
  return 0;
}

}  // namespace

pxl_status QueryControlById(sPxlParser* context, int32_t group, int32_t id, const char** reply) {
  const sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  char* at = BeginReplyAt(reply, context);
  if (!at) return PXL_ERR_BAD_CALL;
  // Formatted into a working text first: the reply buffer's room is the session's affair.
  char text[kReplyBufferSize / 8] = {};
  FormatControlReply(context, control, text, sizeof text);
  AppendToReply(context, text);
  return 0;
}

pxl_status RemoteSetControl(int32_t value, int32_t group, int32_t id) {
  sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  return static_cast<pxl_status>(SetControlValue(&value, control));
}

pxl_status RemoteSetControlDouble(double value, int32_t group, int32_t id) {
  sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  return static_cast<pxl_status>(SetControlValue(&value, control));
}

pxl_status RemotePressControl(int32_t group, int32_t id) { return RemoteSetControl(0, group, id); }

pxl_status QueryFloatLimits(sPxlParser* context, int32_t group, int32_t id, float factor,
                            const char** reply) {
  double low = 0, high = 0;
  if (!Limits(FindControl(group, id), &low, &high)) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyLimits(context, reply, Exponent(static_cast<float>(low) * factor),
                     Exponent(static_cast<float>(high) * factor));
}

pxl_status QueryDoubleLimits(sPxlParser* context, int32_t group, int32_t id, double factor,
                             const char** reply) {
  double low = 0, high = 0;
  if (!Limits(FindControl(group, id), &low, &high)) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyLimits(context, reply, Exponent(low * factor), Exponent(high * factor));
}

pxl_status QueryIntLimitsScaled(sPxlParser* context, int32_t group, int32_t id, int32_t factor,
                                const char** reply) {
  double low = 0, high = 0;
  if (!Limits(FindControl(group, id), &low, &high)) return PXL_ERR_UNDEFINED_HEADER;
  return ReplyLimits(context, reply, Integer(static_cast<int64_t>(low) * factor),
                     Integer(static_cast<int64_t>(high) * factor));
}

pxl_status QueryIntLimits(sPxlParser* context, int32_t group, int32_t id, const char** reply) {
  return QueryIntLimitsScaled(context, group, id, 1, reply);
}

pxl_status QueryEnumChoices(sPxlParser* context, int32_t group, int32_t id, const char** reply) {
  const sControl* control = FindControl(group, id);
  if (!IsOneOfN(control) || !control->value) return PXL_ERR_UNDEFINED_HEADER;
  const sOneOfNValue& v = control->value->oneofn;
  std::string list = kEnumKind;
  bool first = true;
  for (int32_t i = 0; i < v.count; ++i) {
    const sOneOfNEntry& e = v.entries[i];
    if (v.allowed && !v.allowed->Contains(e.value)) continue;
    const char* const* name = e.altName ? e.altName : e.name;
    if (!name || !*name) continue;
    const char* text = *name;
    if (g_InstrumentInfo.HasExtTriggerChannel() && std::strcmp(text, kChannel4) == 0)
      text = kExternal;
    if (!first) list += "|";
    list += text;
    first = false;
  }
  if (!BeginQueryReply(reply, context)) return PXL_ERR_BAD_CALL;
  AppendToReply(context, list.c_str());
  return 0;
}
