/*
 * Reads a control's value, limits, default and entry names from its value record, turns them into
 * text, and moves a control to a limit or its default through SetControl. Continuous values travel
 * as doubles: GetContinuousAsDouble widens the cell by its subtype, and SetToDoubleValue narrows a
 * double back into the matching request member. FormatControlValue and QueryControl first ask the
 * control's apply function whether the value is available, and answer an unavailable Continuous
 * value with a fixed number or text. The getters by group and id find the control and go through
 * QueryControl, so they ask the same question.
 */
#include "settings/control_values.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/number_format.h"
#include "core/units.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/neighbours.h"

namespace {

// Copies text into the buffer (always terminated); returns the end of the copy.
char* CopyText(const char* text, char* buffer, size_t size) {
  // A zero size must leave here, because size - 1 below would wrap to a huge limit. With size 4,
  // "Offset" is cut to "Off" and the result is buffer + 3, the place of the terminator, where a
  // caller can go on writing.
  if (!buffer || size == 0) return buffer;
  size_t n = text ? std::strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return buffer + n;
}

// Looks up the current value in the entry list; it is an entry value, not an index. Null covers
// another kind, a missing value or list, and a current value that no entry has, so callers need
// only one check.
const sOneOfNEntry* CurrentEntry(const sControl* c) {
  if (!IsOneOfN(c) || !c->value || !c->value->oneofn.current || !c->value->oneofn.entries)
    return nullptr;
  const sOneOfNValue& v = c->value->oneofn;
  const int32_t i = FindOneOfNEntry(v.entries, *v.current, v.count);
  return i >= 0 ? &v.entries[i] : nullptr;
}

// A name is reached through a pointer to a text pointer, so both levels are tested. A missing
// alternate name falls back to the ordinary one and a missing ordinary name to "", so the result
// is never null.
const char* EntryName(const sOneOfNEntry& e, bool alternate) {
  if (alternate && e.altName && *e.altName) return *e.altName;
  return e.name && *e.name ? *e.name : "";
}

// Asks a control's apply function whether its value is available (control flag 0x04): 0 when
// it is, else the result to report (2: quietly unavailable).
uint16_t AskAvailability(sControl* c, sControlRequest* request) {
  // Without the query flag or an apply function the control counts as available and nothing is
  // called.
  if (!c || !(c->flags & kCtlQueryApply) || !c->apply) return 0;
  sControlRequest local{};
  sControlRequest* r = request ? request : &local;
  // The query flag marks the call as a question. It is cleared straight afterwards because the
  // request may be the caller's own and must not go on looking like a query.
  r->flags = static_cast<uint16_t>(r->flags | kReqQuery);
  const uint16_t a = c->apply(c, r);
  r->flags = static_cast<uint16_t>(r->flags & ~kReqQuery);
  return a;
}

// The result itself serves as the message number. Deferred and no-control results show nothing.
void ReportUnavailable(uint16_t a) {
  if (a != 0 && a != kResultDeferred && a != kResultNoControl) ShowSettingsMessage(a, nullptr);
}

// Negative, zero or positive like strcmp, after upper-casing. The casts keep toupper defined for
// characters above 127. A text sorts after its own prefix: "ab" against "ABC" ends at 0 - 'C',
// which is negative.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = std::toupper(static_cast<unsigned char>(*a));
    const int y = std::toupper(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x - y;
  }
}

}  // namespace

void NotifyControlChanged(sControl* control) {
  if (control) SettingsNeighbours().BroadcastControlChanged(control);
}

// ---- Continuous values

bool GetContinuousAsDouble(const sControl* c, double* out) {
  if (!IsContinuous(c) || !c->value || !c->value->continuous.current || !out) return false;
  const sContinuousValue& v = c->value->continuous;
  // The subtype decides how the untyped cell is read, and whatever is not double, float or
  // unsigned is taken as signed. A double holds every 32-bit integer exactly, so widening loses
  // nothing.
  switch (v.subtype) {
    case kSubtypeDouble: *out = LoadDoubleCell(v.current); break;
    case kSubtypeFloat: *out = *static_cast<const float*>(v.current); break;
    case kSubtypeUInt: *out = *static_cast<const uint32_t*>(v.current); break;
    default: *out = *static_cast<const int32_t*>(v.current); break;
  }
  return true;
}

void GetContinuousLimits(const sControl* c, double out[3]) {
  // Zeros go in first, so callers can use the array without a success result to check.
  out[0] = out[1] = out[2] = 0;
  if (!IsContinuous(c) || !c->value || !c->value->continuous.limits) return;
  const sContinuousValue& v = c->value->continuous;
  switch (v.subtype) {
    case kSubtypeDouble: {
      const auto* l = static_cast<const sLimitsDouble*>(v.limits);
      out[0] = l->min, out[1] = l->max, out[2] = l->resolution;
      break;
    }
    case kSubtypeFloat: {
      const auto* l = static_cast<const sLimitsFloat*>(v.limits);
      out[0] = l->min, out[1] = l->max, out[2] = l->resolution;
      break;
    }
    case kSubtypeUInt: {
      const auto* l = static_cast<const sLimitsUInt*>(v.limits);
      out[0] = l->min, out[1] = l->max, out[2] = l->resolution;
      break;
    }
    default: {
      const auto* l = static_cast<const sLimitsInt*>(v.limits);
      out[0] = l->min, out[1] = l->max, out[2] = l->resolution;
      break;
    }
  }
}

double GetContinuousMax(const sControl* c) {
  double l[3];
  GetContinuousLimits(c, l);
  return l[1];
}

double GetContinuousMin(const sControl* c) {
  double l[3];
  GetContinuousLimits(c, l);
  return l[0];
}

namespace {
// Fills the request member that belongs to the control's subtype; integer subtypes lose the
// fraction, so 2.9 is requested as 2. Other kinds use the signed member, which for a OneofN
// control carries the entry value.
uint16_t SetToDoubleValue(sControl* c, double x) {
  if (!c) return kResultNoControl;
  sControlRequest r{};
  if (IsContinuous(c) && c->value) {
    switch (c->value->continuous.subtype) {
      case kSubtypeDouble: r.value.d = x; break;
      case kSubtypeFloat: r.value.f = static_cast<float>(x); break;
      case kSubtypeUInt: r.value.u = static_cast<uint32_t>(x); break;
      default: r.value.i = static_cast<int32_t>(x); break;
    }
  } else {
    r.value.i = static_cast<int32_t>(x);
  }
  return SetControl(c, &r);
}
}  // namespace

// A control that is not Continuous or has no limits reports a limit of 0, so this call then
// requests 0 instead of leaving the control alone.
uint16_t SetControlToMax(sControl* c) { return SetToDoubleValue(c, GetContinuousMax(c)); }
uint16_t SetControlToMin(sControl* c) { return SetToDoubleValue(c, GetContinuousMin(c)); }

// A result of 0 may be a stored default of 0 or the lack of one; the caller cannot tell them
// apart.
double GetDefaultValue(const sControl* c) {
  if (!c || !c->value) return 0;
  if (c->kind == kControlOneOfN)
    return c->value->oneofn.defaultValue ? *c->value->oneofn.defaultValue : 0;
  if (c->kind != kControlContinuous || !c->value->continuous.defaultValue) return 0;
  const sContinuousValue& v = c->value->continuous;
  switch (v.subtype) {
    case kSubtypeDouble: return LoadDoubleCell(v.defaultValue);
    case kSubtypeFloat: return *static_cast<const float*>(v.defaultValue);
    case kSubtypeUInt: return *static_cast<const uint32_t*>(v.defaultValue);
    default: return *static_cast<const int32_t*>(v.defaultValue);
  }
}

uint16_t SetControlToDefault(sControl* c) {
  if (!c) return kResultNoControl;
  // Text has no double form, so its default goes into the request as a pointer. Other controls
  // take the numeric path, where a missing default means a request for 0.
  if (IsText(c) && c->value) {
    sControlRequest r{};
    r.value.text = c->value->text.defaultText;
    return SetControl(c, &r);
  }
  return SetToDoubleValue(c, GetDefaultValue(c));
}

bool IsControlAdjustable(const sControl* c) {
  // A text control counts as adjustable even without a value record; other kinds need one.
  if (!c || !c->value) return c && c->kind == kControlText;
  switch (c->kind) {
    case kControlContinuous: {
      if (!c->value->continuous.limits) return false;
      return GetContinuousMax(c) > GetContinuousMin(c);
    }
    case kControlOneOfN: {
      const sOneOfNValue& v = c->value->oneofn;
      // With an allowed set, only entries whose value is in it count: five entries with one
      // allowed leave no choice, so the answer is false. Without a set the plain entry count
      // decides.
      if (v.allowed) {
        int32_t n = 0;
        for (int32_t i = 0; i < v.count && v.entries; ++i)
          if (v.allowed->Contains(v.entries[i].value)) ++n;
        return n > 1;
      }
      return v.count > 1;
    }
    case kControlText: return true;
    default: return false;
  }
}

// ---- Multiple-choice values and names

int32_t FindOneOfNEntry(const sOneOfNEntry* entries, int32_t value, int32_t count) {
  // A null list or a count of 0 or less skips the loop and gives -1. If two entries share a value,
  // the lower index wins.
  for (int32_t i = 0; entries && i < count; ++i)
    if (entries[i].value == value) return i;
  return -1;
}

// Gives the stored value even when no entry has it, unlike the getters built on CurrentEntry.
int32_t GetOneOfNValue(const sControl* c) {
  if (!IsOneOfN(c) || !c->value || !c->value->oneofn.current) return 0;
  return *c->value->oneofn.current;
}

const char* GetOneOfNText(const sControl* c, char* buffer, size_t size, int32_t alternate) {
  const sOneOfNEntry* e = CurrentEntry(c);
  if (!e || !buffer || size == 0) return nullptr;
  CopyText(EntryName(*e, alternate == 1), buffer, size);
  return buffer;
}

// An unknown value gives an empty text here, where GetOneOfNText would return null.
const char* GetOneOfNNameOf(const sControl* c, char* buffer, size_t size, int32_t value) {
  if (!buffer || size == 0) return buffer;
  const char* name = "";
  if (IsOneOfN(c) && c->value) {
    const sOneOfNValue& v = c->value->oneofn;
    const int32_t i = FindOneOfNEntry(v.entries, value, v.count);
    if (i >= 0) name = EntryName(v.entries[i], false);
  }
  CopyText(name, buffer, size);
  return buffer;
}

bool HasAlternateName(const sControl* c) {
  const sOneOfNEntry* e = CurrentEntry(c);
  return e && e->altName && *e->altName;
}

uint16_t GetOneOfNFlags(const sControl* c) {
  const sOneOfNEntry* e = CurrentEntry(c);
  return e ? e->flags : 0;
}

uint16_t GetOneOfNPictureId(const sControl* c) {
  const sOneOfNEntry* e = CurrentEntry(c);
  return e ? e->PictureId() : 0;
}

// Exchange sort: place i holds the smallest remaining name before i moves on. Unnamed entries are
// passed over on both sides, so "b", unnamed, "a" becomes "a", unnamed, "b". Indexes taken before
// the sort no longer hold afterwards, and entries with equal names may change their order.
void SortOneOfNEntriesByName(sOneOfNEntry* entries, int32_t count) {
  if (!entries) return;
  auto named = [](const sOneOfNEntry& e) { return e.name && *e.name; };
  for (int32_t i = 0; i < count; ++i) {
    if (!named(entries[i])) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      if (named(entries[j]) && CompareNoCase(*entries[j].name, *entries[i].name) < 0)
        std::swap(entries[i], entries[j]);
    }
  }
}

// ---- Text values

char* GetTextBuffer(const sControl* c) { return IsText(c) && c->value ? c->value->text.buffer : nullptr; }

const char* GetTextDefault(const sControl* c) {
  return IsText(c) && c->value ? c->value->text.defaultText : nullptr;
}

// ---- Formatting

char* FormatContinuous(const sControl* c, double value, char* buffer, size_t size,
                       uint32_t formatFlags, int32_t maxDigits) {
  if (!buffer || size == 0) return buffer;
  buffer[0] = '\0';
  if (!IsContinuous(c) || !c->value) return buffer;
  const sContinuousValue& v = c->value->continuous;
  std::string out;
  if (v.valueFlags & kValPlusMinus) out = "+/-";
  char num[kNumberTextSize];
  // The mask keeps the style bits for the number formatter and drops 0x02 and 0x80, which this
  // function handles itself as the trailing blank and the digit cap.
  const int style = static_cast<int>(formatFlags & 0x7D);
  if (v.subtype == kSubtypeDouble || v.subtype == kSubtypeFloat) {
    int digits = v.digits;
    if (maxDigits > 0 && digits > maxDigits) digits = maxDigits;
    // The cap follows the maxDigits limit, so it acts only when the count is still above
    // kDigitLimit - 2. A double then gets one digit more than a float.
    if ((formatFlags & 0x80) && digits > kDigitLimit - 2)
      digits = v.subtype == kSubtypeDouble ? kDigitLimit - 1 : kDigitLimit - 2;
    double l[3];
    GetContinuousLimits(c, l);
    if (v.subtype == kSubtypeDouble)
      FormatEngineering(value, num, sizeof num, digits, l[2], style);
    else
      FormatEngineeringFloat(static_cast<float>(value), num, sizeof num, digits,
                             static_cast<float>(l[2]), style);
  } else if (v.subtype == kSubtypeUInt) {
    // Integer subtypes ignore the digits, the resolution and the style bits; only the "+/-" prefix
    // and the trailing blank still apply.
    std::snprintf(num, sizeof num, "%u", static_cast<uint32_t>(value));
  } else {
    std::snprintf(num, sizeof num, "%d", static_cast<int32_t>(value));
  }
  out += num;
  if (formatFlags & 0x02) out += ' ';
  return CopyText(out.c_str(), buffer, size);
}

char* FormatContinuousValue(const sControl* c, char* buffer, size_t size, uint32_t formatFlags,
                            int32_t maxDigits) {
  double x = 0;
  if (!GetContinuousAsDouble(c, &x)) {
    // A failed read leaves an empty text, so the buffer does not keep its old contents.
    if (buffer && size) buffer[0] = '\0';
    return buffer;
  }
  return FormatContinuous(c, x, buffer, size, formatFlags, maxDigits);
}

void AppendUnits(const sControl* c, char* text, size_t size) {
  if (!IsContinuous(c) || !c->value || !text || size == 0) return;
  const sContinuousValue& v = c->value->continuous;
  const size_t used = strnlen(text, size);
  // No terminator within size bytes means there is no end to append at, so the text stays as it
  // is.
  if (used >= size) return;
  // Value fields write their units short ("1.00 V", "100 ns"); the unit option writes dBm as dB.
  if (v.units)
    FormatUnits(*v.units, text + used, size - used, (v.valueFlags & kValUnitOption) != 0, true);
  if (v.valueFlags & kValAppendSlash) {
    // The length is measured again because the units may have lengthened the text. The slash needs
    // room for itself and the terminator: with size 8, a text of 6 characters gets it and one of 7
    // does not.
    const size_t n = strnlen(text, size);
    if (n + 1 < size) {
      text[n] = '/';
      text[n + 1] = '\0';
    }
  }
}

char* FormatControlValue(const sControl* control, char* buffer, size_t size,
                         uint32_t formatFlags, int32_t alternate) {
  if (!control || !buffer || size == 0) return nullptr;
  sControl* c = const_cast<sControl*>(control);
  const uint16_t a = AskAvailability(c, nullptr);
  // Here the check covers every kind, so an unavailable OneofN or text control also reads as
  // kUnavailableText. QueryControl replaces only Continuous values.
  if (a != 0) {
    CopyText(kUnavailableText, buffer, size);
    ReportUnavailable(a);
    return buffer;
  }
  switch (c->kind) {
    case kControlContinuous: FormatContinuousValue(c, buffer, size, formatFlags, 0); return buffer;
    case kControlOneOfN: return const_cast<char*>(GetOneOfNText(c, buffer, size, alternate));
    case kControlText:
      CopyText(c->value ? c->value->text.buffer : "", buffer, size);
      return buffer;
    default: return nullptr;
  }
}

// ---- Query

uint16_t QueryControl(sControl* c, sControlRequest* request, char* buffer, size_t size,
                      char** end) {
  // Set before any return, so the caller has a usable end even when nothing is written.
  if (end) *end = buffer;
  if (!c || !request) return kResultNoControl;
  const uint16_t a = AskAvailability(c, request);
  // OneofN and text controls deliver their stored value even when the availability answer is not
  // 0, so the caller has to look at the returned result to know.
  if (request->queryFlags & kQueryBinary) {
    switch (c->kind) {
      case kControlContinuous: {
        double x = 0;
        if (a != 0) {
          request->value.d = kUnavailableValue;
          ReportUnavailable(a);
        } else if (GetContinuousAsDouble(c, &x)) {
          request->value.d = x;
        } else {
          request->value.d = kUnavailableValue;
        }
        break;
      }
      case kControlOneOfN: request->value.i = GetOneOfNValue(c); break;
      case kControlText:
        if (buffer && size) {
          char* e = CopyText(c->value ? c->value->text.buffer : "", buffer, size);
          if (end) *end = e;
        }
        break;
      default: break;
    }
    return a;
  }
  if (!buffer || size == 0) return a;
  buffer[0] = '\0';
  char* e = buffer;
  switch (c->kind) {
    case kControlOneOfN: {
      const sOneOfNEntry* entry = CurrentEntry(c);
      e = CopyText(entry ? EntryName(*entry, false) : "", buffer, size);
      // The hook may change the reply in place, so the end it returns replaces the one from the
      // copy.
      if (request->queryFlags & kQueryEnumHook)
        e = SettingsNeighbours().FoldEnumReply(buffer, size, e);
      break;
    }
    case kControlText: e = CopyText(c->value ? c->value->text.buffer : "", buffer, size); break;
    case kControlContinuous:
      if (a != 0) {
        e = CopyText(kUnavailableText, buffer, size);
        ReportUnavailable(a);
      } else {
        // The low byte of the query flags doubles as the format flags, so 0x02 in a query asks for
        // a trailing blank.
        FormatContinuousValue(c, buffer, size, request->queryFlags & 0xFF, 0);
        e = buffer + std::strlen(buffer);
      }
      break;
    default: break;
  }
  if (end) *end = e;
  return a;
}

int32_t GetControlInt(int32_t group, int32_t id) {
  sControl* c = FindControl(group, id);
  if (!c) return 0;
  sControlRequest r{};
  r.queryFlags = kQueryBinary;
  QueryControl(c, &r);
  if (c->kind == kControlContinuous) {
    const sContinuousValue* v = c->value ? &c->value->continuous : nullptr;
    // The low word of the value as the control keeps it.
    if (v && v->current && v->subtype != kSubtypeDouble && !(c->flags & kCtlQueryApply))
      return *static_cast<const int32_t*>(v->current);
    // Doubles, and controls with the availability flag, use the query's answer. Non-finite values
    // and magnitudes of 2147483648 or more give 0, as converting them could be undefined; 12.9
    // gives 12.
    const double d = r.value.d;
    return std::isfinite(d) && std::fabs(d) < 2147483648.0 ? static_cast<int32_t>(d) : 0;
  }
  return r.value.i;
}

int32_t GetControlRounded(int32_t group, int32_t id) {
  const double d = GetControlDouble(group, id);
  // The comparison is negated so that NaN, which fails every comparison, also gives 0. Inside the
  // range 2.7 becomes 2 and -2.7 becomes -2.
  if (!(std::fabs(d) < 2147483648.0)) return 0;
  return static_cast<int32_t>(d);  // truncation toward zero
}

double GetControlDouble(int32_t group, int32_t id) {
  sControl* c = FindControl(group, id);
  if (!c) return kUnavailableValue;
  sControlRequest r{};
  r.queryFlags = kQueryBinary;
  QueryControl(c, &r);
  // A OneofN reply is in the integer member of the request, so it must be read from there and
  // converted.
  if (c->kind == kControlOneOfN) return r.value.i;
  if (c->kind != kControlContinuous) return 0;
  return r.value.d;
}
