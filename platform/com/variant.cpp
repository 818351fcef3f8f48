/*
 * Converts a variant to another kind. A text by reference is first read through and treated as a
 * text by value; an equal kind, an object, a text or an empty target is settled directly, and the
 * remaining targets go through a double. A double holds every 32-bit integer exactly, so that
 * detour costs integers nothing. When a conversion fails, the caller's result is left as it was.
 */
#include "platform/com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace com {
namespace com_variant {

// The value as a double for the numeric kinds; false for a kind that has none.
bool AsDouble(const Variant& v, double* out) {
  switch (v.vt) {
    case VT_EMPTY: *out = 0; return true;
    case VT_UI1: *out = v.ui1; return true;
    case VT_I2: *out = v.i2; return true;
    // Any nonzero value counts as true, and true is -1 as a number.
    case VT_BOOL: *out = v.i2 ? -1 : 0; return true;
    case VT_I4: *out = v.i4; return true;
    case VT_R8:
    case VT_DATE: *out = v.r8; return true;
    case VT_BSTR: {
      const char* text = v.bstr.c_str();
      while (*text == ' ') ++text;
      // An empty or blank text is no number, whereas VT_EMPTY counts as 0.
      if (!*text) return false;
      char* end = nullptr;
      // strtod sets errno on a range error but does not clear it, so an old value would look like
      // a failure.
      errno = 0;
      const double d = std::strtod(text, &end);
      while (end && *end == ' ') ++end;
      // The whole text must be used up: "12x" stops at the x, and "x" stops at its start.
      // Spellings such as "inf" parse but are refused as not finite.
      if (errno || !end || *end || !std::isfinite(d)) return false;
      *out = d;
      return true;
    }
    default: return false;
  }
}

std::string AsText(const Variant& v) {
  switch (v.vt) {
    case VT_EMPTY: return {};
    case VT_BSTR: return v.bstr;
    case VT_BOOL: return v.i2 ? "True" : "False";
    case VT_UI1: return std::to_string(v.ui1);
    case VT_I2: return std::to_string(v.i2);
    case VT_I4: return std::to_string(v.i4);
    // ChangeType lets only VT_R8 and VT_DATE get this far, so a date comes out as its number.
    // Fifteen digits print 0.1 as "0.1".
    default: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v.r8);
      return buf;
    }
  }
}

// Rounds half to even into the integer range [lo, hi].
HRESULT ToInteger(double d, double lo, double hi, int64_t* out) {
  const double r = std::nearbyint(d);  // the default rounding mode rounds half to even
  // The range is tested after rounding: for a byte, 255.4 becomes 255 and fits, while 255.5
  // becomes 256 and overflows.
  if (!std::isfinite(r) || r < lo || r > hi) return DISP_E_OVERFLOW;
  *out = static_cast<int64_t>(r);
  return S_OK;
}

}  // namespace com_variant

HRESULT ChangeType(const Variant& in, uint16_t to, Variant* out) {
  using namespace com_variant;
  if (!out) return E_POINTER;
  if (in.vt == (VT_BSTR | VT_BYREF)) {
    if (!in.pbstr) return E_POINTER;
    // Goes one level deep, since the new variant holds its text by value.
    return ChangeType(Variant::Str(*in.pbstr), to, out);
  }
  if (in.vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  if (to == in.vt) {
    *out = in;
    return S_OK;
  }
  if (to == VT_DISPATCH) {
    // Only an empty value turns into an object, and that object is null.
    if (in.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    *out = Variant::Dispatch(nullptr);
    return S_OK;
  }
  if (to == VT_BSTR) {
    if (in.vt != VT_EMPTY && in.vt != VT_UI1 && in.vt != VT_I2 && in.vt != VT_I4 && in.vt != VT_R8 &&
        in.vt != VT_DATE && in.vt != VT_BOOL)
      return DISP_E_TYPEMISMATCH;
    *out = Variant::Str(AsText(in));
    return S_OK;
  }
  if (to == VT_EMPTY) {
    *out = Variant::Empty();
    return S_OK;
  }
  double d = 0;
  if (!AsDouble(in, &d)) {
    // Reached only when the text is not a number, so "0" and "2" have already been taken as
    // numbers and give false and true.
    if (in.vt == VT_BSTR && to == VT_BOOL) {
      if (in.bstr == "True" || in.bstr == "true") { *out = Variant::Bool(true); return S_OK; }
      if (in.bstr == "False" || in.bstr == "false") { *out = Variant::Bool(false); return S_OK; }
    }
    return DISP_E_TYPEMISMATCH;
  }
  int64_t n = 0;
  HRESULT hr = S_OK;
  switch (to) {
    case VT_R8: *out = Variant::R8(d); return S_OK;
    case VT_DATE: *out = Variant::Date(d); return S_OK;
    case VT_BOOL: *out = Variant::Bool(d != 0); return S_OK;
    case VT_UI1:
      hr = ToInteger(d, 0, 255, &n);
      if (hr == S_OK) *out = Variant::UI1(static_cast<uint8_t>(n));
      return hr;
    case VT_I2:
      hr = ToInteger(d, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), &n);
      if (hr == S_OK) *out = Variant::I2(static_cast<int16_t>(n));
      return hr;
    case VT_I4:
      hr = ToInteger(d, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &n);
      if (hr == S_OK) *out = Variant::I4(static_cast<int32_t>(n));
      return hr;
    default: return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace com
