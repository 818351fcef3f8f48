// Automation values: the variant the dispatch layer carries arguments and results in, with the
// standard coercions between its kinds.
#pragma once
#include <cstdint>
#include <string>

namespace com {

class IDispatch;

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);
inline bool Succeeded(HRESULT hr) { return hr >= 0; }

enum VarType : uint16_t {
  VT_EMPTY = 0,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_UI1 = 17,
  VT_BYREF = 0x4000,
};
// The automation booleans.
constexpr int16_t VARIANT_TRUE = -1;
constexpr int16_t VARIANT_FALSE = 0;

// One value. Strings are kept as UTF-8 text; a BSTR by reference points at a text the caller
// owns and keeps alive for the call.
struct Variant {
  uint16_t vt = VT_EMPTY;
  uint8_t ui1 = 0;
  int16_t i2 = 0;  // VT_I2 and VT_BOOL
  int32_t i4 = 0;
  double r8 = 0;  // VT_R8 and VT_DATE
  std::string bstr;
  std::string* pbstr = nullptr;  // VT_BSTR | VT_BYREF
  IDispatch* pdisp = nullptr;    // VT_DISPATCH: not owned; the caller keeps it for the call

  static Variant Empty() { return {}; }
  static Variant UI1(uint8_t v) { Variant r; r.vt = VT_UI1; r.ui1 = v; return r; }
  static Variant I2(int16_t v) { Variant r; r.vt = VT_I2; r.i2 = v; return r; }
  static Variant I4(int32_t v) { Variant r; r.vt = VT_I4; r.i4 = v; return r; }
  static Variant R8(double v) { Variant r; r.vt = VT_R8; r.r8 = v; return r; }
  static Variant Date(double v) { Variant r; r.vt = VT_DATE; r.r8 = v; return r; }
  static Variant Bool(bool v) { Variant r; r.vt = VT_BOOL; r.i2 = v ? VARIANT_TRUE : VARIANT_FALSE; return r; }
  static Variant Str(std::string v) { Variant r; r.vt = VT_BSTR; r.bstr = std::move(v); return r; }
  static Variant Dispatch(IDispatch* v) { Variant r; r.vt = VT_DISPATCH; r.pdisp = v; return r; }
  static Variant StrRef(std::string* v) { Variant r; r.vt = VT_BSTR | VT_BYREF; r.pbstr = v; return r; }
};

// The standard coercion of `in` to the kind `to` (one of the plain kinds above): references are
// followed; numbers convert with rounding half to even and fail with DISP_E_OVERFLOW outside the
// target's range; booleans are -1 and 0; texts parse as numbers (DISP_E_TYPEMISMATCH when they do
// not) and numbers print as texts; empty is 0 or ""; an object (or empty, a null object) stays
// an object. DISP_E_TYPEMISMATCH for anything else.
HRESULT ChangeType(const Variant& in, uint16_t to, Variant* out);

}  // namespace com
