/*
 * Answers service queries that may ask for a control's number in decimal, hexadecimal, octal or
 * binary. QueryControlRadix begins the reply and reads two optional parameters, then
 * ReplyControlRadix appends either the control's own text or the digits FormatControlRadix builds.
 * The reply must be begun before text is appended to it. The remaining functions are small
 * helpers, among them the re-selection of a channel.
 */
#include "remote/commands/service_radix.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/instrument_info.h"
#include "remote/commands/setting_support.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/reply.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace service_radix {

constexpr int32_t kHexWidth = 8, kOctalWidth = 11, kBinaryWidth = 32;
constexpr size_t kRadixReplyText = 260;

// The last `count` characters of `digits` (all of them when the count is larger).
void AppendLast(const char* prefix, const char* digits, int32_t count, char* out, size_t size) {
  const size_t width = std::strlen(digits);
  // A negative count or one beyond the width keeps the whole text; from "0000012F" a count of 3
  // keeps "12F" behind the prefix.
  const size_t keep = count < 0 || static_cast<size_t>(count) > width ? width : count;
  std::snprintf(out, size, "%s%s", prefix, digits + (width - keep));
}

}  // namespace service_radix

using namespace service_radix;

pxl_status FormatControlRadix(int32_t group, int32_t id, int32_t radix, int32_t digits,
                              bool digitsGiven, char* out, size_t size) {
  if (!out || size == 0) return PXL_ERR_BAD_CALL;
  // The output is an empty string, not old contents, when the control cannot be read.
  out[0] = 0;
  sControl* control = nullptr;
  sControlRequest request{};
  if (const pxl_status status = QueryControlBinary(group, id, &control, &request)) return status;
  int64_t whole = 0;
  // A OneofN control answers with an integer and the others are read as a double, so the kind
  // decides which member of the value is used.
  if (IsOneOfN(control)) {
    whole = request.value.i;
  } else if (std::isfinite(request.value.d) && std::fabs(request.value.d) < 9.2e18) {
    // The bound lies just below 2 to the 63rd, because converting a larger double to int64_t is
    // undefined; such numbers, infinities and NaN leave the result 0.
    whole = static_cast<int64_t>(request.value.d);  // toward zero
  }
  // Only the low 32 bits are shown, so -1 becomes FFFFFFFF in hexadecimal and -1 again in decimal.
  const uint32_t low = static_cast<uint32_t>(whole);
  // Only the low byte of the count is used: -1 becomes 255, which is beyond each width and so
  // gives the full text.
  const int32_t count = digits & 0xFF;
  char text[kBinaryWidth + 1];
  switch (radix) {
    case kRadixHex:
      std::snprintf(text, sizeof text, "%08X", low);
      AppendLast("#H", text, digitsGiven ? count : kHexWidth, out, size);
      break;
    case kRadixOctal:
      std::snprintf(text, sizeof text, "%011o", low);
      AppendLast("#Q", text, digitsGiven ? count : kOctalWidth, out, size);
      break;
    case kRadixBinary:
      for (int32_t bit = 0; bit < kBinaryWidth; ++bit)
        text[bit] = (low >> (kBinaryWidth - 1 - bit)) & 1 ? '1' : '0';
      text[kBinaryWidth] = 0;
      AppendLast("#B", text, digitsGiven ? count : kBinaryWidth, out, size);
      break;
    default: std::snprintf(out, size, "%d", static_cast<int32_t>(low)); break;
  }
  return 0;
}

pxl_status ReplyControlRadix(sPxlParser* context, int32_t group, int32_t id, int32_t radix,
                             bool radixGiven, int32_t digits, bool digitsGiven) {
  char text[kRadixReplyText];
  if (!radixGiven) {
    sControl* control = FindControl(group, id);
    if (!control) return PXL_ERR_UNDEFINED_HEADER;
    sControlRequest request{};
    char* end = nullptr;
    if (const uint16_t status = QueryControl(control, &request, text, sizeof text, &end))
      return static_cast<pxl_status>(status);
    AppendToReply(context, text);
    return 0;
  }
  if (const pxl_status s = FormatControlRadix(group, id, radix, digits, digitsGiven, text,
                                              sizeof text))
    return s;
  AppendToReply(context, text);
  return 0;
}

ParamList RadixParams() {
  static const ParamList list =
      MakeParams({{kParamChoice, "DECimal 0,HEX 1,OCTal 2,BINary 3", true},
                  {kParamIntOrChoice, "MINimum 1,MAXimum 2", true}});
  return list;
}

pxl_status QueryControlRadix(sPxlParser* context, const sPxlCommand* command, const char** reply,
                             int32_t first, int32_t group, int32_t id) {
  if (!BeginQueryReply(reply, context)) return PXL_ERR_BAD_CALL;
  const sPxlParam* radix = ParamAt(command, first);
  const sPxlParam* digits = ParamAt(command, first + 1);
  // An omitted count is passed as 0, but it is the separate digitsGiven flag that makes
  // FormatControlRadix use the full width.
  const int32_t count =
      !ParamGiven(digits) ? 0 : digits->type == PXL_PARAM_ENUM ? digits->choice : digits->number.value.i32;
  return ReplyControlRadix(context, group, id, ParamGiven(radix) ? radix->choice : kRadixDecimal,
                           ParamGiven(radix), count, ParamGiven(digits));
}

pxl_status ForceChannelReselect(int32_t channel, int32_t group, int32_t id) {
  int32_t other = 0;
  // Channels count from 0. On a two-channel model 0 gives 1 and other values give 0; otherwise 1
  // gives 2 and other values give 1, so the result differs from the channel asked for.
  if (g_InstrumentInfo.IsTwoChannel())
    other = channel == 0 ? 1 : 0;
  else
    other = channel == 1 ? 2 : 1;
  return RemoteSetControl(other, group, id);
}

bool ParamGiven(const sPxlParam* p) { return p && p->type != PXL_PARAM_DEFAULT; }

int32_t LastHeaderValue(const sPxlCommand* cmd) {
  return cmd && cmd->headerCount > 0 ? HeaderValueAt(cmd, cmd->headerCount - 1) : -1;
}

pxl_status AcceptAndIgnore(sPxlParser*, const sPxlCommand*, const char**) { return 0; }

pxl_status HeaderOnlyReply(sPxlParser* context, const sPxlCommand*, const char** reply) {
  return BeginQueryReply(reply, context) ? 0 : PXL_ERR_BAD_CALL;
}
