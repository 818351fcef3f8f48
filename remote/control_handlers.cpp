/*
 * Carries remote commands to the settings controls and their values, limits and choices back as
 * reply text. A query finds its control by group and id, makes its checks, then begins the reply
 * and appends the finished text in one piece; that order keeps a refused query from leaving half a
 * reply. The value queries end in FormatControlAs, which tries the requested form and falls back
 * on the control's own format. The remote setters all pass through SetControlForSession, which
 * tells a failure that was already reported from a new one.
 */
#include "remote/control_handlers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/instrument_info.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_report.h"
#include "remote/remote_session.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace {

// Reply prefixes that the limits or the choices are appended to directly, which is why they end
// without a separator.
constexpr const char* kNumericKind = "1,<numeric>";
constexpr const char* kEnumKind = "1,<enum>";
constexpr const char* kSourceLevelKind = "2,<enum>";
constexpr const char* kNumericTag = "<numeric>";
// The source control's entry for the auxiliary trigger input.
constexpr int32_t kAuxiliaryEntry = 4;
constexpr int32_t kPairDigits = 4;
constexpr uint32_t kScientificFormat = 1;
constexpr const char* kChannel4 = "CHANnel4";
constexpr const char* kControlHandlersExternal = "EXTernal";
constexpr int32_t kTextSize = 64;

}  // namespace

// Reads the limits of a continuous control as doubles, whatever type they are stored in. When it
// returns false the outputs are untouched. Callers hand in the result of FindControl unchecked, so
// the IsContinuous test has to stay ahead of the first dereference.
bool ControlLimits(const sControl* c, double* low, double* high) {
  if (!IsContinuous(c) || !c->value || !c->value->continuous.limits) return false;
  const void* l = c->value->continuous.limits;
  // The limits sit behind an untyped pointer and the subtype alone says which structure it is; a
  // new subtype needs its own case here, or its limits count as absent.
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

namespace {

bool Limits(const sControl* c, double* low, double* high) { return ControlLimits(c, low, high); }

// Six decimals in scientific form: 0.5 becomes 5.000000E-01.
std::string Exponent(double v) {
  char t[kTextSize];
  std::snprintf(t, sizeof t, "%E", v);
  return t;
}

std::string Integer(int64_t v) { return std::to_string(v); }

// Joins the limits with a colon, so 1 and 16 read "1,<numeric>1:16".
pxl_status ReplyLimits(sPxlParser* context, const char** reply, const std::string& low,
                       const std::string& high) {
  if (!BeginQueryReply(reply, context)) return PXL_ERR_BAD_CALL;
  AppendToReply(context, (kNumericKind + low + ":" + high).c_str());
  return 0;
}

// The remote name of a choice entry: its alternate name when it has one; "CHANnel4" reads
// "EXTernal" where the external trigger input works as a channel. Null without a name.
const char* RemoteName(const sOneOfNEntry& e) {
  // The name is reached through two pointers and either may be null, so both are tested before the
  // comparison.
  const char* const* name = e.altName ? e.altName : e.name;
  if (!name || !*name) return nullptr;
  if (g_InstrumentInfo.HasExtTriggerChannel() && std::strcmp(*name, kChannel4) == 0)
    return kControlHandlersExternal;
  return *name;
}

}  // namespace

// Splits a list such as "CHAN1 0,CHANNEL1 0" and calls back with ("CHAN1", 0), then ("CHANNEL1",
// 0). An item without a blank, or whose last word is not a whole decimal number, is passed over
// silently.
void ForEachChoiceListItem(const std::string& choices,
                           const std::function<void(std::string keyword, int32_t value)>& each) {
  size_t at = 0;
  while (at < choices.size()) {
    size_t end = choices.find(',', at);
    if (end == std::string::npos) end = choices.size();
    std::string item = choices.substr(at, end - at);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    // The last blank separates the value, so a keyword may itself contain blanks.
    const size_t blank = item.rfind(' ');
    if (blank != std::string::npos && blank + 1 < item.size()) {
      char* tail = nullptr;
      const long v = std::strtol(item.c_str() + blank + 1, &tail, 10);
      // The whole tail must have been consumed: "CHAN1 0x" stops at the x and is skipped.
      if (tail && *tail == 0) each(item.substr(0, blank), static_cast<int32_t>(v));
    }
    at = end + 1;
  }
}

// Several keywords may share a value and the first one listed wins: 0 in "CHAN1 0,CHANNEL1 0"
// gives "CHAN1". The order of a list therefore decides what a query answers. A null list or an
// unknown value gives an empty string.
std::string ChoiceListKeyword(const char* choices, int32_t value) {
  std::string found;
  ForEachChoiceListItem(choices ? choices : "", [&](std::string keyword, int32_t v) {
    if (found.empty() && v == value) found = std::move(keyword);
  });
  return found;
}

namespace {

// The value of a choice or a number as a whole number; false when the control answers that it
// is unavailable now, or holds neither.
bool WholeValue(const sControl* control, int32_t* value) {
  sControlRequest request{};
  request.queryFlags = kQueryBinary;
  // The binary form fills the integer member for a choice and the double member for a number; the
  // branches below read the one that fits.
  if (QueryControl(const_cast<sControl*>(control), &request) != 0) return false;
  if (IsOneOfN(control)) {
    *value = request.value.i;
    return true;
  }
  // Infinities, NaN and magnitudes from INT32_MAX up are refused before the conversion, which
  // could not represent them. What remains is rounded with halves away from zero, so 2.5 gives 3.
  if (!IsContinuous(control) || !std::isfinite(request.value.d) ||
      std::fabs(request.value.d) >= INT32_MAX)
    return false;
  *value = static_cast<int32_t>(std::lround(request.value.d));
  return true;
}

void CopyFolded(sPxlParser* context, const char* keyword, char* text, size_t size) {
  // Cuts a long keyword to the buffer and terminates it, so the case folding can work in place.
  std::snprintf(text, size, "%s", keyword);
  FoldReplyCase(context, text);
}

}  // namespace

// Writes the value in the requested form. If the control has no whole value now, or the value has
// no keyword in that form, the control's own format is used, so an unlisted choice still gets an
// answer.
void FormatControlAs(sPxlParser* context, const sControl* control, eReplyForm form,
                     const char* choices, char* text, size_t size) {
  if (!text || size == 0) return;
  text[0] = 0;
  int32_t value = 0;
  // The form is tested first, which spares a control answered in its own format the extra query.
  if (form != kReplyByControl && WholeValue(control, &value)) {
    switch (form) {
      case kReplyBoolean: CopyFolded(context, value ? "1" : "0", text, size); return;
      case kReplyChoice:
        if (const std::string k = ChoiceListKeyword(choices, value); !k.empty()) {
          CopyFolded(context, k.c_str(), text, size);
          return;
        }
        break;
      case kReplySource:
        if (const char* k = SignalSourceKeyword(value)) {
          CopyFolded(context, k, text, size);
          return;
        }
        break;
      case kReplyByControl: break;
    }
  }
  FormatControlReply(context, control, text, size);
}

pxl_status QueryControlAs(sPxlParser* context, int32_t group, int32_t id, eReplyForm form,
                          const char* choices, const char** reply) {
  const sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  // A press holds no value to answer: its header has no query form (no reply, an error).
  if (IsMomentary(control)) return PXL_ERR_NO_FORM;
  // The reply begins only after the control is found and known to hold a value.
  char* at = BeginReplyAt(reply, context);
  if (!at) return PXL_ERR_BAD_CALL;
  // Formatted into a working text first: the reply buffer's room is the session's affair.
  char text[kReplyBufferSize / 8] = {};
  FormatControlAs(context, control, form, choices, text, sizeof text);
  AppendToReply(context, text);
  return 0;
}

pxl_status QueryControlById(sPxlParser* context, int32_t group, int32_t id, const char** reply) {
  return QueryControlAs(context, group, id, kReplyByControl, nullptr, reply);
}

// The watch must exist before the value is set, since it has to see the reports made during that
// call. A failure already reported comes back as PXL_CTL_ALREADY_REPORTED, so the caller can avoid
// reporting it twice; other results pass through unchanged.
pxl_status SetControlForSession(const void* value, sControl* control) {
  cDeviceReportWatch watch;
  const uint16_t result = SetControlValue(value, control);
  return result != 0 && watch.Reported(result) ? PXL_CTL_ALREADY_REPORTED
                                               : static_cast<pxl_status>(result);
}

pxl_status RemoteSetControl(int32_t value, int32_t group, int32_t id) {
  sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  // A double control reads eight bytes: the word sits in a cell of that size.
  uint64_t cell = 0;
  // The copy fills the first four bytes, so a control that reads an int32_t from the start gets
  // the value on either byte order, and the other four stay zero.
  std::memcpy(&cell, &value, sizeof value);
  return SetControlForSession(&cell, control);
}

pxl_status RemoteSetControlDouble(double value, int32_t group, int32_t id) {
  sControl* control = FindControl(group, id);
  if (!control) return PXL_ERR_UNDEFINED_HEADER;
  return SetControlForSession(&value, control);
}

// A press is a set with the value 0, so it returns the same statuses.
pxl_status RemotePressControl(int32_t group, int32_t id) { return RemoteSetControl(0, group, id); }

pxl_status QueryFloatLimits(sPxlParser* context, int32_t group, int32_t id, float factor,
                            const char** reply) {
  double low = 0, high = 0;
  if (!Limits(FindControl(group, id), &low, &high)) return PXL_ERR_UNDEFINED_HEADER;
  // The product is formed in float, unlike the double version below: a limit of 0.001 with factor
  // 10 answers 1.000000E-02.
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
  // Multiplied in 64 bits, so a limit of 2000000000 with factor 4 gives 8000000000 and does not
  // overflow.
  return ReplyLimits(context, reply, Integer(static_cast<int64_t>(low) * factor),
                     Integer(static_cast<int64_t>(high) * factor));
}

pxl_status QueryIntLimits(sPxlParser* context, int32_t group, int32_t id, const char** reply) {
  return QueryIntLimitsScaled(context, group, id, 1, reply);
}

pxl_status QueryEnumChoices(sPxlParser* context, int32_t group, int32_t id, const char** reply) {
  return QueryEnumChoicesAs(context, group, id, kReplyByControl, nullptr, reply);
}

// Lists the choices open now, parted by bars: entries 0 and 1 in boolean form read "1,<enum>0|1".
// Keywords come from the same sources as in FormatControlAs, so the listing matches what a value
// query answers.
pxl_status QueryEnumChoicesAs(sPxlParser* context, int32_t group, int32_t id, eReplyForm form,
                              const char* choices, const char** reply) {
  const sControl* control = FindControl(group, id);
  if (!IsOneOfN(control) || !control->value) return PXL_ERR_UNDEFINED_HEADER;
  const sOneOfNValue& v = control->value->oneofn;
  std::string list = kEnumKind;
  bool first = true;
  for (int32_t i = 0; i < v.count; ++i) {
    const sOneOfNEntry& e = v.entries[i];
    // With no allowed set, every entry counts as permitted.
    if (v.allowed && !v.allowed->Contains(e.value)) continue;
    std::string keyword;
    switch (form) {
      case kReplyBoolean: keyword = e.value ? "1" : "0"; break;
      case kReplyChoice: keyword = ChoiceListKeyword(choices, e.value); break;
      case kReplySource:
        // Tested because a std::string must not be assigned a null pointer.
        if (const char* k = SignalSourceKeyword(e.value)) keyword = k;
        break;
      case kReplyByControl: break;
    }
    // An entry the form has no keyword for falls back on its remote name; with neither it is left
    // out, and no empty item or stray bar appears.
    const char* text = keyword.empty() ? RemoteName(e) : keyword.c_str();
    if (!text) continue;
    if (!first) list += "|";
    list += text;
    first = false;
  }
  if (!BeginQueryReply(reply, context)) return PXL_ERR_BAD_CALL;
  AppendToReply(context, list.c_str());
  return 0;
}

// Describes a level that belongs to a source: the name comes from the source control's entry and
// the limits from the level control. Channel 1 with limits of -5 and 5 and factor 1 reads
// "2,<enum>CHANnel1,<numeric>-5.000000E+00:5.000000E+00", given that entry name.
pxl_status QuerySourceLevelLimits(sPxlParser* context, int32_t group, int32_t id, int32_t source,
                                  int32_t levelGroup, int32_t levelId, float factor,
                                  const char** reply) {
  const sControl* control = FindControl(group, id);
  if (!IsOneOfN(control) || !control->value) return PXL_ERR_UNDEFINED_HEADER;
  double low = 0, high = 0;
  if (!Limits(FindControl(levelGroup, levelId), &low, &high)) return PXL_ERR_UNDEFINED_HEADER;
  // Everything is checked before the reply starts: a refused source leaves no partial reply.
  const int32_t signal = TriggerSourceToSignal(source);
  if (signal < 0) return kIllegalParameterValue;
  // The signal number doubles as the index into the entries, except for the auxiliary input, which
  // has a fixed entry.
  const int32_t entry = source == kAuxiliarySourceKeyword ? kAuxiliaryEntry : signal;
  const sOneOfNValue& v = control->value->oneofn;
  // The index is not negative by now, so the upper bound is the only one left to test.
  const char* name = entry < v.count ? RemoteName(v.entries[entry]) : nullptr;
  if (!name) return kIllegalParameterValue;
  if (!BeginQueryReply(reply, context)) return PXL_ERR_BAD_CALL;
  const std::string text = std::string(kSourceLevelKind) + name + "," + kNumericTag +
                           Exponent(static_cast<float>(low) * factor) + ":" +
                           Exponent(static_cast<float>(high) * factor);
  AppendToReply(context, text.c_str());
  return 0;
}

// Writes "low,high" and returns the position of the terminator, so a caller can go on writing
// there. A control without limits leaves an empty text and returns its start.
char* FormatControlPair(char* text, size_t size, const sControl* control) {
  if (!text || size == 0) return text;
  text[0] = 0;
  double low = 0, high = 0;
  if (!Limits(control, &low, &high)) return text;
  char lowText[kTextSize], highText[kTextSize];
  FormatContinuous(control, low, lowText, sizeof lowText, kScientificFormat, kPairDigits);
  FormatContinuous(control, high, highText, sizeof highText, kScientificFormat, kPairDigits);
  const int n = std::snprintf(text, size, "%s,%s", lowText, highText);
  // snprintf returns the length the full text would have had, so it is capped: 14 characters meant
  // for a buffer of 10 give text + 9, where the terminator is.
  return text + std::min<size_t>(n < 0 ? 0 : static_cast<size_t>(n), size - 1);
}

// Looks up the value at index n; a null table or an index outside 0 to count - 1 gives -1.
int32_t EnumIndexToValue(const int16_t* values, int32_t count, int32_t n) {
  if (!values || n < 0 || n >= count) return -1;
  return values[n];
}
